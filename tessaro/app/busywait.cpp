#include "app/busywait.h"

#include "app/memorypolicy.h"
#include "app/xconnection.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QBasicTimer>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace {

// All of this belongs to the GUI thread.
int waitDepth = 0;
int requestDepth = 0;
int settleDepth = 0;
int mainLevel = 0;
// A turn that left user input queued has ended since the loop last took its input.
bool inputHeld = false;

struct Request {
    QPointer<QObject> context;
    std::function<void()> run;
};
std::deque<Request> queued;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A loop runs inside the program's own: a dialog's or a menu's exec, a local QEventLoop. A modal
// window or a popup counts too, as its owner may turn the loop by hand.
bool nested()
{
    if (QThread::currentThread()->loopLevel() > mainLevel)
        return true;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    return QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

bool busy()
{
    return waitDepth > 0 || requestDepth > 0 || settleDepth > 0;
}

// Runs the queued requests when control is back in the loop that was running when they were
// asked for. A deferred delete is the event Qt holds exactly so: processEvents() called by the
// command (or a dialog's loop inside it) does not deliver it; only the return to that loop does.
// The object takes the event for its signal and stays.
class Drain : public QObject {
public:
    using QObject::QObject;

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return QObject::event(event);
        posted = false;
        runNext();
        return true;
    }

    void post()
    {
        if (posted)
            return;
        posted = true;
        QCoreApplication::postEvent(this, new QDeferredDeleteEvent);
    }

    bool posted = false;

protected:
    // Inside a nested loop nothing says when it ends: look again shortly, and post anew from
    // there, so the requests still run only once that look's own event has returned.
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != retry.timerId())
            return QObject::timerEvent(event);
        retry.stop();
        if (!nested())
            post();
        else
            retry.start(25, this);
    }

private:
    void runNext();

    QBasicTimer retry;
};

void runQueued();

QPointer<Drain> drain;

void scheduleDrain()
{
    if ((queued.empty() && !inputHeld) || busy())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!drain)
        drain = new Drain(app);
    drain->post();
}

void runRequest(const std::function<void()> &request)
{
    struct Depth {
        Depth() { ++requestDepth; }
        ~Depth()
        {
            --requestDepth;
            scheduleDrain();
        }
    } depth;
    request();
}

void runQueued()
{
    while (!queued.empty()) {
        Request next = std::move(queued.front());
        queued.pop_front();
        if (next.context)
            runRequest(next.run);
    }
}

void Drain::runNext()
{
    // The end of that wait, request or settling posts the drain again.
    if (busy())
        return;
    if (nested()) {
        if (!retry.isActive())
            retry.start(25, this);
        return;
    }
    runQueued();
    // The X connection keeps the input a turn left aside (a window manager's close among it)
    // until the dispatcher is woken again, which may be never on an idle window: wake it now
    // that the program's loop takes input.
    if (inputHeld) {
        inputHeld = false;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }
}

// Qt drops a window manager's close of a window that a modal one blocks. Behind a busy box (a
// splash-type modal window: nothing to answer, it ends with the work) the close would be lost
// for good, so it waits for the gate instead and is carried out once the program's loop runs
// again. Behind a dialog the user answers it is dropped, as on any desktop.
class BlockedCloses : public QAbstractNativeEventFilter {
public:
    BlockedCloses(xcb_atom_t protocols, xcb_atom_t deleteWindow) : protocols(protocols), deleteWindow(deleteWindow) {}

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *request = static_cast<const xcb_client_message_event_t *>(message);
        if (request->format != 32 || request->type != protocols || request->data.data32[0] != deleteWindow)
            return false;
        QWidget *target = QWidget::find(request->window);
        if (!target || !target->isWindow() || !blocked(target))
            return false;
        held.erase(std::remove_if(held.begin(), held.end(), [](const QPointer<QWidget> &w) { return w.isNull(); }),
                   held.end());
        // Asked again meanwhile: one close waits.
        if (std::find(held.begin(), held.end(), target) != held.end())
            return true;
        held.emplace_back(target);
        const QPointer<QWidget> window(target);
        BusyWait::whenFree(target, [this, window] {
            held.erase(std::remove(held.begin(), held.end(), window), held.end());
            if (window)
                window->close();
        });
        return true;
    }

private:
    // By a busy box, as Qt decides blocking: an application-modal window blocks every other
    // window, a window-modal one the windows it stands on.
    static bool blocked(QWidget *target)
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == target || modal->windowType() != Qt::SplashScreen)
            return false;
        if (modal->windowModality() == Qt::ApplicationModal)
            return true;
        for (QWidget *w = modal->parentWidget(); w; w = w->parentWidget())
            if (w->window() == target)
                return true;
        return false;
    }

    xcb_atom_t protocols;
    xcb_atom_t deleteWindow;
    std::vector<QPointer<QWidget>> held;
};

} // namespace

namespace BusyWait {

bool quietly(QThread *thread, int ms)
{
    // Not started, already ended or no worker at all: nothing to wait for.
    if (!thread || !thread->isRunning())
        return true;
    // Off the GUI thread there is no window to keep painting: a plain wait.
    if (!onGuiThread())
        return thread->wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
    const Holding hold;
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The end ends the wait at once; the poll covers an end before this connection.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    poll.start(10);
    if (ms >= 0)
        limit.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return thread->isFinished();
}

void aside(const std::function<void()> &work)
{
    if (!onGuiThread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    quietly(worker.get(), -1);
    worker->wait();
    // Work long enough to be set aside frees large pictures.
    MemoryPolicy::releaseSoon();
}

bool active()
{
    return waitDepth > 0;
}

bool holdsRequests()
{
    return onGuiThread() && (busy() || nested());
}

void setMainLoopLevel(int level)
{
    mainLevel = level;
}

void settle()
{
    if (!onGuiThread()) {
        QCoreApplication::processEvents();
        return;
    }
    struct Depth {
        Depth() { ++settleDepth; }
        ~Depth()
        {
            --settleDepth;
            inputHeld = true;
            scheduleDrain();
        }
    } depth;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool runIfFree(const std::function<void()> &request)
{
    if (holdsRequests())
        return false;
    if (!onGuiThread()) {
        if (request)
            request();
        return true;
    }
    // The ones queued earlier first, so requests keep their order.
    runQueued();
    if (request)
        runRequest(request);
    return true;
}

void whenFree(QObject *context, std::function<void()> request)
{
    if (!request || runIfFree(request))
        return;
    queued.push_back({context, std::move(request)});
    scheduleDrain();
}

int pendingRequests()
{
    return int(queued.size());
}

Holding::Holding() : counted(onGuiThread())
{
    if (counted)
        ++waitDepth;
}

Holding::~Holding()
{
    if (!counted)
        return;
    --waitDepth;
    inputHeld = true;
    scheduleDrain();
}

void holdBlockedCloses()
{
    static bool installed = false;
    if (installed || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const XConnection x;
    const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");
    if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE) {
        // Lives as long as the process: the application holds a plain pointer to it.
        QCoreApplication::instance()->installNativeEventFilter(new BlockedCloses(protocols, deleteWindow));
        installed = true;
    }
}

} // namespace BusyWait
