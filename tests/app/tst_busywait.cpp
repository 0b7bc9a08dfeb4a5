// The quiet wait for a worker: the event loop turns while it waits (a timer fires, which here is
// what lets the worker end), it reports whether the worker has ended, and a worker that has not
// started or is gone counts as done. Work set aside runs the same way.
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

    // Work set aside runs on a thread of its own while the loop turns (here a timer is what lets
    // it end); off the GUI thread the work runs in place.
    void asideRunsOnAThreadWithTheLoopTurning()
    {
        QSemaphore go;
        QThread *ranOn = nullptr;
        bool fired = false;
        QTimer::singleShot(0, [&] {
            fired = true;
            go.release();
        });
        BusyWait::aside([&] {
            ranOn = QThread::currentThread();
            go.acquire();
        });
        QVERIFY(fired);
        QVERIFY(ranOn && ranOn != QThread::currentThread());

        QThread *inner = nullptr;
        std::unique_ptr<QThread> worker(QThread::create([&] { BusyWait::aside([&] { inner = QThread::currentThread(); }); }));
        worker->start();
        QVERIFY(worker->wait(120000));
        QCOMPARE(inner, worker.get());
    }

    // Requests handed over during a wait queue in order and run once the command that waited has
    // returned to the loop: not inside the wait, nor in the processEvents after it. A request whose
    // context is gone is dropped; one handed over while nothing holds runs at once, after those
    // still queued.
    void requestsWaitForTheWork()
    {
        QStringList ran;
        auto request = [&ran](const QString &name) { return [&ran, name] { ran << name; }; };
        auto gone = std::make_unique<QObject>();
        QObject context;
        QSemaphore go;
        bool ranInside = true;
        QTimer::singleShot(0, [&] {
            struct Release {
                QSemaphore &go;
                ~Release() { go.release(); }
            } release{go};
            QVERIFY(BusyWait::active());
            QVERIFY(BusyWait::holdsRequests());
            QVERIFY(!BusyWait::runIfFree(request(QStringLiteral("never"))));
            BusyWait::whenFree(&context, request(QStringLiteral("first")));
            BusyWait::whenFree(gone.get(), request(QStringLiteral("gone")));
            BusyWait::whenFree(&context, [&] {
                ran << QStringLiteral("second");
                // A request handed over by a running one waits for it.
                BusyWait::whenFree(&context, request(QStringLiteral("third")));
                ran << QStringLiteral("second ends");
            });
            ranInside = !ran.isEmpty();
        });
        BusyWait::aside([&] { go.acquire(); });
        QVERIFY(!ranInside);
        QVERIFY(!BusyWait::active());
        gone.reset();
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        QCOMPARE(BusyWait::pendingRequests(), 3);

        QTRY_COMPARE(BusyWait::pendingRequests(), 0);
        QCOMPARE(ran, (QStringList{"first", "second", "second ends", "third"}));

        // Nothing holds: at once, behind what was still queued.
        ran.clear();
        QTimer::singleShot(0, [&] {
            BusyWait::whenFree(&context, request(QStringLiteral("queued")));
            go.release();
        });
        BusyWait::aside([&] { go.acquire(); });
        QVERIFY(BusyWait::runIfFree(request(QStringLiteral("now"))));
        QCOMPARE(ran, (QStringList{"queued", "now"}));
        QCOMPARE(BusyWait::pendingRequests(), 0);
    }
};

TESSARO_TEST_MAIN(TestBusyWait)
#include "tst_busywait.moc"
