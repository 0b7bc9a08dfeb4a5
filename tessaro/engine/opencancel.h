#pragma once
// Whether the user stopped the last photo open in its busy box (Engine::open then returned
// OpenFailed): the window does not report that as a file it cannot load. GUI thread only.

#include <functional>

class RawCancel;

namespace EngineOpen {

bool lastOpenCancelled();

// Runs `work` in a thread of its own while the window keeps answering: a quick job ends before a
// box would only flash, a longer one waits behind the window's busy box with Cancel. Cancel
// raises `cancel` (the RAW helpers the job runs end at once) and waits for the job to return.
// True when the user cancelled. GUI thread only.
bool runWithCancel(const std::function<void()> &work, const RawCancel &cancel);

} // namespace EngineOpen
