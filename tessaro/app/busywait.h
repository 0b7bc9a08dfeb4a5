#pragma once
// Waiting for a worker thread on the GUI thread without blocking it: the event loop keeps turning
// (repaints, timers), while input is held back and delivered once the wait is over, so nothing the
// user types meanwhile is lost and no second command starts in the middle of the first.

#include <functional>

class QThread;

namespace BusyWait {

// Waits up to `ms` (no limit when negative) for `thread` to finish; true when it has. Short jobs
// end here, before any busy box would show. Off the GUI thread it simply waits.
bool quietly(QThread *thread, int ms);

// Runs `work` in a thread of its own and returns once it has, the window painting meanwhile. Off
// the GUI thread, or with no event loop to turn, `work` runs right here. `work` must not touch
// what the window's paints and timers use.
void aside(const std::function<void()> &work);

} // namespace BusyWait
