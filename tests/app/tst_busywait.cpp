// The quiet wait for a worker: the event loop turns while it waits (a timer fires, which here is
// what lets the worker end), it reports whether the worker has ended, and a worker that has not
// started or is gone counts as done.
#include "testsupport.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <memory>

#include "app/busywait.h"

class TestBusyWait : public QObject {
    Q_OBJECT

private slots:
    void waitsWithTheEventLoopTurning_data()
    {
        QTest::addColumn<bool>("releasedByTimer");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("ended");
        // Generous limit: only the timer, fired from inside the wait, ends the worker.
        QTest::newRow("ends while waiting") << true << 120000 << true;
        // The worker is held until after the wait: the limit ends it.
        QTest::newRow("still running at the limit") << false << 30 << false;
    }
    void waitsWithTheEventLoopTurning()
    {
        QFETCH(bool, releasedByTimer);
        QFETCH(int, limitMs);
        QFETCH(bool, ended);
        QSemaphore go;
        std::unique_ptr<QThread> worker(QThread::create([&go] { go.acquire(); }));
        worker->start();
        bool fired = false;
        if (releasedByTimer)
            QTimer::singleShot(0, [&] {
                fired = true;
                go.release();
            });
        QCOMPARE(BusyWait::quietly(worker.get(), limitMs), ended);
        QCOMPARE(fired, releasedByTimer);
        if (!ended) {
            QVERIFY(worker->isRunning());
            go.release();
        }
        QVERIFY(worker->wait(120000));
    }

    void nothingToWaitFor()
    {
        QVERIFY(BusyWait::quietly(nullptr, 50));
        std::unique_ptr<QThread> idle(QThread::create([] {}));
        QVERIFY(BusyWait::quietly(idle.get(), 50));
        idle->start();
        QVERIFY(idle->wait(120000));
        QVERIFY(BusyWait::quietly(idle.get(), 50));
    }
};

TESSARO_TEST_MAIN(TestBusyWait)
#include "tst_busywait.moc"
