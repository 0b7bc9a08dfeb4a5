#pragma once
// Waiting for a worker thread on the GUI thread without blocking it: the event loop keeps turning
// (repaints, timers), while input is held back and delivered once the wait is over, so nothing the
// user types meanwhile is lost and no second command starts in the middle of the first.

class QThread;

namespace BusyWait {

// Waits up to `ms` for `thread` to finish; true when it has. Short jobs end here, before any busy
// box would show.
bool quietly(QThread *thread, int ms);

} // namespace BusyWait
