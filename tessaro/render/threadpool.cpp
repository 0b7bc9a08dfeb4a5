/*
 * Starts all listed threads before waiting on the first, so they overlap, whether startAndWait is
 * called directly or through start() and run().
 */
#include "render/threadpool.h"

ThreadPool::ThreadPool(QObject *parent)
    : QThread(parent)
{
}

void ThreadPool::startAndWait()
{
    if (!m_list)
        return;
    const int n = m_count(m_list);
    const Priority p = priority();
    for (int i = 0; i < n; ++i) {
        if (QThread *t = m_at(m_list, i))
            t->start(p);
    }
    for (int i = 0; i < n; ++i) {
        if (QThread *t = m_at(m_list, i))
            t->wait();
    }
}

void ThreadPool::run()
{
    startAndWait();
}
