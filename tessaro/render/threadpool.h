#pragma once
// A thread that starts a list of worker threads at its own priority and waits for all of them.

#include <QThread>
#include <QVector>

#include <type_traits>

class ThreadPool : public QThread {
    Q_OBJECT
public:
    explicit ThreadPool(QObject *parent = nullptr);

    // The list used by the next start. The pool keeps the pointer: the owner keeps the list (and
    // its threads) alive and unchanged while the pool runs. Works for a list of any QThread
    // subclass, so the pool needs no knowledge of the workers' type.
    template <class T>
    void setThreads(QVector<T *> *threads)
    {
        static_assert(std::is_base_of<QThread, T>::value, "ThreadPool runs QThreads");
        m_list = threads;
        m_count = [](const void *list) { return static_cast<const QVector<T *> *>(list)->size(); };
        m_at = [](const void *list, int i) -> QThread * {
            return static_cast<const QVector<T *> *>(list)->at(i);
        };
    }

    template <class T>
    void setThreads(QVector<T *> &threads)
    {
        setThreads(&threads);
    }

    // Starts every listed thread in order at this thread's priority, then waits for each of them.
    // Null entries are skipped. Returns at once without a list.
    void startAndWait();

protected:
    void run() override;

private:
    const void *m_list = nullptr;
    int (*m_count)(const void *) = nullptr;
    QThread *(*m_at)(const void *, int) = nullptr;
};
