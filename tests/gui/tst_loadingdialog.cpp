/*
 * Checks the waiting box that watches a worker thread: it must close as accepted once the thread
 * has ended, as rejected on cancel, and not on a key. Where a test needs a running thread, a
 * semaphore holds the worker until the test releases it. Every exec is paired with a 10 second
 * timer that ends the dialog with the opposite result, so a box that fails to close fails the test
 * instead of hanging it. The last test covers the busy box that appears only after a delay.
 */
#include "testsupport.h"

#include "app/busywait.h"
#include "gui/loadingdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>

namespace {
// Runs `action` once exec's own event loop runs (showing the box processes events earlier).
void onceExecRuns(std::function<void()> action)
{
    // exec runs a nested loop one level deeper than the caller, while processEvents adds no level.
    // Called at level 0, the action therefore waits for level 1.
    const int outer = QThread::currentThread()->loopLevel();
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, outer, action] {
        if (QThread::currentThread()->loopLevel() <= outer)
            return;
        // The timer is stopped and handed to deleteLater before the action, so the action runs
        // only once even if it turns the event loop itself.
        timer->deleteLater();
        timer->stop();
        action();
    });
    timer->start(5);
}
} // namespace

class TestLoadingDialog : public QObject {
    Q_OBJECT
private slots:
    void freshDialog()
    {
        LoadingDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("LoadingDialog"));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        // Window types share bits, so the whole type field is compared instead of testing for one
        // flag.
        QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::SplashScreen);
        auto *label = dialog.findChild<QLabel *>("label");
        QCOMPARE(label->text(), QStringLiteral("Processing..."));
        QCOMPARE(label->font().pixelSize(), 14);
        dialog.setText("Estimating size...");
        QCOMPARE(label->text(), QStringLiteral("Estimating size..."));
        auto *cancel = dialog.findChild<QPushButton *>("pushButton");
        QCOMPARE(cancel->size(), QSize(100, 37));
        // The dialog has not been shown yet, so isVisible() would be false in any case. isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(!cancel->isHidden());
        dialog.setCancelVisible(false);
        QVERIFY(cancel->isHidden());
    }

    void closesWhenTheThreadEnds()
    {
        QSemaphore go;
        QThread *worker = QThread::create([&go] { go.acquire(); });
        worker->start();

        LoadingDialog dialog;
        dialog.setCancelVisible(false);
        dialog.watchThread(worker);
        bool finishedAtClose = false;
        // Noted at the moment of closing, because after exec returns the thread might have ended
        // in the meantime.
        connect(&dialog, &QDialog::finished, [&] { finishedAtClose = worker->isFinished(); });
        QTimer::singleShot(60, [&go] { go.release(); });
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(finishedAtClose);
        worker->wait();
        delete worker;
    }

    void finishedThreadClosesOnTheFirstPoll_data()
    {
        QTest::addColumn<int>("delayBeforeExec");
        QTest::newRow("exec at once") << 0;
        // The first poll is already due when exec shows the box.
        QTest::newRow("poll due before exec") << 60;
    }
    // The thread is already over when watching starts, so the box cannot rely on seeing it finish.
    void finishedThreadClosesOnTheFirstPoll()
    {
        QFETCH(int, delayBeforeExec);
        QThread *worker = QThread::create([] {});
        worker->start();
        QVERIFY(worker->wait(10000));
        LoadingDialog dialog;
        dialog.watchThread(worker);
        // Sleeping blocks the event loop, so a timer that falls due now can fire only once exec
        // runs.
        QThread::msleep(delayBeforeExec);
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        delete worker;
    }

    void shownWithoutExecClosesToo()
    {
        QThread *worker = QThread::create([] {});
        worker->start();
        QVERIFY(worker->wait(10000));
        LoadingDialog dialog;
        dialog.show();
        // Without exec there is no loop of the dialog's own to leave, so closing must both hide it
        // and set the result.
        dialog.watchThread(worker);
        QTRY_VERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        delete worker;
    }

    void noKeyEndsIt_data()
    {
        QTest::addColumn<bool>("cancelVisible");
        QTest::addColumn<int>("key");
        QTest::newRow("escape, no cancel") << false << int(Qt::Key_Escape);
        QTest::newRow("escape, cancel shown") << true << int(Qt::Key_Escape);
        QTest::newRow("enter, no cancel") << false << int(Qt::Key_Return);
    }
    void noKeyEndsIt()
    {
        QFETCH(bool, cancelVisible);
        QFETCH(int, key);
        QSemaphore go;
        QThread *worker = QThread::create([&go] { go.acquire(); });
        worker->start();

        LoadingDialog dialog;
        dialog.setCancelVisible(cancelVisible);
        dialog.watchThread(worker);
        bool stillOpen = false;
        onceExecRuns([&] {
            QTest::keyClick(&dialog, Qt::Key(key));
            // The key is sent to the focused widget as well, since Return could otherwise press a
            // focused button unnoticed.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                            Qt::Key(key));
            stillOpen = dialog.isVisible();
            // Released only after the state was noted, so the thread cannot be what closed the box
            // before then.
            go.release();
        });
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted)); // ended by the poll, not by the key
        QVERIFY(stillOpen);
        worker->wait();
        delete worker;
    }

    void escapeIsSwallowedWithoutCancel()
    {
        LoadingDialog dialog;
        dialog.setCancelVisible(false);
        dialog.show();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // A key event starts out accepted. Clearing that first means the acceptance below must
        // come from the dialog.
        press.ignore();
        QApplication::sendEvent(&dialog, &press);
        QVERIFY(press.isAccepted());
        QVERIFY(dialog.isVisible());
    }

    void cancelRejectsWhileTheThreadRuns()
    {
        QSemaphore go;
        QThread *worker = QThread::create([&go] { go.acquire(); });
        worker->start();
        LoadingDialog dialog;
        dialog.watchThread(worker);
        onceExecRuns([&] {
            QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        });
        QTimer::singleShot(10000, &dialog, &QDialog::accept);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(worker->isRunning()); // stopping it is the caller's business
        go.release();
        worker->wait();
        delete worker;
    }

    // No thread is being watched, and that must not be taken for one that has finished.
    void withoutAThreadItStaysOpen()
    {
        LoadingDialog dialog;
        dialog.show();
        QTest::qWait(100);
        QVERIFY(dialog.isVisible());
    }

    void deletedThreadCountsAsFinished()
    {
        QThread *worker = QThread::create([] {});
        worker->start();
        worker->wait();
        LoadingDialog dialog;
        dialog.watchThread(worker);
        // The dialog still watches this thread, so it must notice the deletion and not use the old
        // pointer.
        delete worker;
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void delayedBusyBox_data()
    {
        QTest::addColumn<bool>("longWork");
        QTest::newRow("long work shows the box") << true;
        QTest::newRow("short work shows nothing") << false;
    }

    // Work waited for with the loop turning gets the busy box once it outlasts the delay; the box
    // is gone when the wait is over.
    void delayedBusyBox()
    {
        QFETCH(bool, longWork);
        QWidget window;
        window.setGeometry(100, 100, 800, 600);
        // The busy box is reached through the application's window list, which also allows
        // checking at the end that none is left.
        const auto visibleBox = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<LoadingDialog *>(w) && w->isVisible())
                    return qobject_cast<LoadingDialog *>(w);
            return static_cast<LoadingDialog *>(nullptr);
        };
        // Atomic because the timer sets it while the work that runs aside reads it.
        std::atomic<bool> boxUp{false};
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (LoadingDialog *box = visibleBox()) {
                QVERIFY(box->findChild<QPushButton *>("pushButton")->isHidden());
                boxUp = true;
            }
        });
        watch.start(5);
        bool shown = false;
        {
            // The long work lasts until the box is up; the short one ends long before its delay.
            DelayedBusyBox busy(&window, longWork ? 50 : 600000);
            BusyWait::aside([&] {
                // Ends the work after 20 seconds even if the box never appears, so the test fails
                // instead of waiting forever.
                const QDeadlineTimer guard(20000);
                while (longWork && !boxUp && !guard.hasExpired())
                    QThread::msleep(5);
            });
            // Read inside the block, because the busy object is destroyed at its end and must take
            // the box with it.
            shown = busy.shown();
        }
        watch.stop();
        QCOMPARE(shown, longWork);
        QCOMPARE(bool(boxUp), longWork);
        QVERIFY(!visibleBox());
    }
};

TESSARO_TEST_MAIN(TestLoadingDialog)
#include "tst_loadingdialog.moc"
