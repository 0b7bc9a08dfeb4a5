#pragma once
// Waiting for a worker thread on the GUI thread without blocking it: the event loop keeps turning
// (repaints, timers), while input is held back and delivered once the wait is over, so nothing the
// user types meanwhile is lost and no second command starts in the middle of the first.
//
// Drops, timers, socket events and queued calls still run inside such a wait, and inside every
// other loop nested in a command: a modal dialog or message box, a menu, a command's own event
// turns. Whatever would open, replace or close the photo goes through `BusyWait::whenFree`, which
// holds it until control is back in the program's own event loop: the work keeps writing into the
// photo it started on.

#include <functional>

class QObject;
class QThread;

namespace BusyWait {

// Waits up to `ms` (no limit when negative) for `thread` to finish; true when it has. Short jobs
// end here, before any busy box would show. Off the GUI thread it simply waits.
bool quietly(QThread *thread, int ms);

// Runs `work` in a thread of its own and returns once it has, the window painting meanwhile. Off
// the GUI thread, or with no event loop to turn, `work` runs right here. `work` must not touch
// what the window's paints and timers use.
void aside(const std::function<void()> &work);

// True while a wait of the GUI thread turns the event loop.
bool active();

// True while a request handed over now would be queued: a wait of the GUI thread turns the event
// loop, another request runs, a command turns the loop (`settle`), or a loop is nested in the
// program's own (a modal dialog, a message box, a menu, a local event loop).
bool holdsRequests();

// The level of the program's own event loop, as QThread::loopLevel counts it: 1 once
// QApplication::exec runs. Without it (tests that turn the loop by hand) the level is 0.
void setMainLoopLevel(int level);

// A command's own turn of the event loop (a repaint before long work, the settling after it):
// paints and timers run, user input stays queued for the program's loop, and requests wait.
void settle();

// When nothing holds requests, runs the queued ones and then `request`, and returns true; requests
// arriving meanwhile queue. Otherwise returns false and runs nothing.
bool runIfFree(const std::function<void()> &request);

// Runs `request` as `runIfFree` does, or else queues it. Queued requests run in order, each once
// the command that held it back has returned to its event loop (so not inside a processEvents
// that follows a wait), and not at all once `context` is gone. For whatever opens, replaces or
// closes the photo.
void whenFree(QObject *context, std::function<void()> request);

// Requests queued and not yet run.
int pendingRequests();

// On X, a close the window manager asks of a window that a busy box (a splash-type modal window)
// blocks goes through `whenFree` (Qt alone drops it); behind any other modal window it is dropped.
// Takes effect once, after the application exists.
void holdBlockedCloses();

// For its lifetime marks a command on the GUI thread that turns the event loop itself while its
// worker runs (a poll of its own): requests queue meanwhile, as they do in `quietly`.
class Holding {
public:
    Holding();
    ~Holding();
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

private:
    bool counted;
};

} // namespace BusyWait
