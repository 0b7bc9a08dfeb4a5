#include "app/busywait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <climits>
#include <memory>

namespace BusyWait {

bool quietly(QThread *thread, int ms)
{
    // Not started, already ended or no worker at all: nothing to wait for.
    if (!thread || !thread->isRunning())
        return true;
    // Off the GUI thread there is no window to keep painting: a plain wait.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return thread->wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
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
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    quietly(worker.get(), -1);
    worker->wait();
}

} // namespace BusyWait
