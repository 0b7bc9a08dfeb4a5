/*
 * Checks how a thread pool runs a list of threads: all are started before the first wait, they
 * take the pool's priority, and empty lists and null entries do no harm. The workers note what
 * they see while running, and the tests read these notes only after the pool has finished, so the
 * plain fields need no lock.
 */
#include "testsupport.h"

#include "render/threadpool.h"

#include <QAtomicInt>
#include <QSemaphore>

namespace {

// A worker that records its priority and, when asked, waits until all its siblings run at once.
class Worker : public QThread {
public:
    Worker(QSemaphore *arrived = nullptr, int siblings = 0)
        : m_arrived(arrived), m_siblings(siblings)
    {
    }
    void run() override
    {
        // Has to be read from inside run(): QThread reports InheritPriority once a thread is no
        // longer running.
        seenPriority = priority();
        if (m_arrived) {
            // Each worker adds one permit, then asks for all of them at once and gives them back
            // for the next. With three workers started one at a time, the first would find 1
            // permit of 3, give up after ten seconds and record the failure instead of hanging.
            m_arrived->release();
            // All siblings must be running together; the pool starts them before waiting.
            if (m_arrived->tryAcquire(m_siblings, 10000))
                m_arrived->release(m_siblings);
            else
                metSiblings = false;
        }
        ran.storeRelaxed(1);
    }
    Priority seenPriority = InheritPriority;
    bool metSiblings = true;
    QAtomicInt ran;

private:
    QSemaphore *m_arrived;
    int m_siblings;
};

} // namespace

class TestThreadPool : public QObject {
    Q_OBJECT
private slots:
    void emptyOrMissingListReturnsAtOnce()
    {
        ThreadPool pool;
        pool.startAndWait(); // no list yet
        QVector<Worker *> none;
        pool.setThreads(&none);
        pool.startAndWait();
        pool.start();
        // The limit turns a pool that does not end into a failed check.
        QVERIFY(pool.wait(10000));
    }

    void startsAllBeforeWaiting_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("eight") << 8;
    }
    void startsAllBeforeWaiting()
    {
        QFETCH(int, count);
        QSemaphore arrived;
        QVector<Worker *> workers;
        for (int i = 0; i < count; ++i)
            workers.append(new Worker(&arrived, count));
        ThreadPool pool;
        pool.setThreads(&workers);
        pool.startAndWait();
        for (Worker *w : workers) {
            QVERIFY(w->isFinished());
            QCOMPARE(w->ran.loadRelaxed(), 1);
            QVERIFY(w->metSiblings);
        }
        // The same list runs again on the next start.
        pool.startAndWait();
        for (Worker *w : workers)
            QVERIFY(w->metSiblings);
        qDeleteAll(workers);
    }

    void workersInheritThePoolPriority_data()
    {
        QTest::addColumn<int>("priority");
        QTest::newRow("low") << int(QThread::LowPriority);
        QTest::newRow("idle") << int(QThread::IdlePriority);
        QTest::newRow("normal") << int(QThread::NormalPriority);
    }
    void workersInheritThePoolPriority()
    {
        QFETCH(int, priority);
        QVector<Worker *> workers{new Worker, new Worker};
        ThreadPool pool;
        // Passes the list itself, where the other tests pass its address; both forms have to work.
        pool.setThreads(workers);
        pool.start(QThread::Priority(priority));
        QVERIFY(pool.wait(10000));
        for (Worker *w : workers)
            QCOMPARE(int(w->seenPriority), priority);
        qDeleteAll(workers);
    }

    void nullEntriesAreSkipped()
    {
        Worker a, b;
        // The null sits between two real workers, so the pool has to pass over it and still run
        // the one behind it.
        QVector<QThread *> list{&a, nullptr, &b};
        ThreadPool pool;
        pool.setThreads(&list);
        pool.startAndWait();
        QCOMPARE(a.ran.loadRelaxed(), 1);
        QCOMPARE(b.ran.loadRelaxed(), 1);
    }
};

TESSARO_TEST_MAIN(TestThreadPool)
#include "tst_threadpool.moc"
