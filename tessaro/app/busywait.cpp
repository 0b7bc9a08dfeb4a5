#include "gui/busywait.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace BusyWait {

bool quietly(QThread *thread, int ms)
{
    // Not started, already ended or no worker at all: nothing to wait for.
    if (!thread || !thread->isRunning())
        return true;
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    poll.start(10);
    limit.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return thread->isFinished();
}

} // namespace BusyWait
