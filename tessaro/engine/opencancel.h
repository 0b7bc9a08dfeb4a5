#pragma once
// Whether the user stopped the last photo open in its busy box (Engine::open then returned
// OpenFailed): the window does not report that as a file it cannot load. GUI thread only.

namespace EngineOpen {

bool lastOpenCancelled();

} // namespace EngineOpen
