#include "app/memorypolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

// Any C library header names the library; without one the checks below saw no __GLIBC__ unless a
// precompiled header came first, and the policy did nothing.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryPolicy {

void apply()
{
#if defined(__GLIBC__)
    // Fixed values: the sliding ones start at 128 KB and move with each freed block, so the first
    // pictures of a session were fresh mappings and a freed one near the heap's top was returned
    // and faulted in again by the next.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Each heap keeps what its threads freed; with one per thread (up to eight a core) a 24 MP
    // session held some 250 MB more at its peak than with two shared by all. Pixel work allocates
    // once per band, not per pixel, so the threads seldom wait for a heap.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void release()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseSoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        release();
        return;
    }
    static QPointer<QTimer> pending;
    if (!pending) {
        pending = new QTimer(app);
        pending->setSingleShot(true);
        pending->setInterval(1000);
        QObject::connect(pending, &QTimer::timeout, [] { QThreadPool::globalInstance()->start([] { release(); }); });
    }
    // Work comes in bursts (a tool left bakes, renders and packs the history): one release a second
    // after the first call serves the burst, and a long run of them still gets one each second.
    if (!pending->isActive())
        pending->start();
}

} // namespace MemoryPolicy
