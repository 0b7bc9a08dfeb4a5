/*
 * Checks the batch progress dialog in two ways. Some tests call timeout(), setProgress() or
 * setBusyMode() directly and compare the shown value, the target and the labels; others run a
 * batch through exec() and check that the dialog accepts itself at the end. The exec() tests go
 * through execGuarded(), so a dialog that never ends becomes a failure. The working directory and
 * the plugins folder are set once for the class, while the global Tuning values are reset before
 * each test.
 */
#include "testsupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "algorithms/restorelib.h"
#include "app/tuning.h"
#include "shell/batchloadingdialog.h"

namespace {

// These finders go by object name. A name that no longer matches the form gives null, which the
// callers use straight away, so the names here must follow the form.
QProgressBar *bar(BatchLoadingDialog &d)
{
    return d.findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

QPushButton *button(BatchLoadingDialog &d)
{
    return d.findChild<QPushButton *>(QStringLiteral("pushButton"));
}

QLabel *percent(BatchLoadingDialog &d)
{
    return d.findChild<QLabel *>(QStringLiteral("label_2"));
}

// Runs the dialog with exec(). Should it end without leaving its loop (hidden while exec() still
// runs, where a reject does nothing), the guard shows and rejects it after `limitMs`: the test
// fails instead of hanging.
int execGuarded(BatchLoadingDialog &dialog, int limitMs)
{
    // Lives on the stack: when exec() returns in time, the timer is destroyed with this function
    // and never fires.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] {
        if (!dialog.isVisible())
            dialog.show();
        dialog.reject();
    });
    guard.start(limitMs);
    // After the guard has stepped in, the result is Rejected, which differs from the Accepted the
    // callers expect.
    return dialog.exec();
}

// Holds up the showing of a window until the batch thread has ended, so a short batch always
// ends while its dialog is still being shown (under load it sometimes did by itself).
class EndBatchWhileShowing : public QObject {
public:
    // The batch belongs to the dialog, so this object must be made after the dialog and be
    // destroyed before it.
    explicit EndBatchWhileShowing(BatchColorize *batch) : batch(batch) { qApp->installEventFilter(this); }
    ~EndBatchWhileShowing() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isWindowType() is true for a QWindow, not for a QWidget, so this reacts to the native
        // window behind the dialog, and child widgets do not count.
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            ++shows;
            // Blocks the GUI thread inside the show event, for ten seconds at most, so whatever
            // the thread has queued for the dialog is delivered only afterwards.
            batch->wait(10000);
        }
        return false;
    }

private:
    BatchColorize *batch;
};

} // namespace

class TestBatchLoadingDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previous;

private slots:
    void initTestCase()
    {
        // Has to be in the environment before OpenCV is loaded and reads it.
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(previous);
    }

    // Tuning is global and busyModeCreepsTowardTheEnd() changes its rate; animationStep() counts
    // on the initial 0.0014.
    void init() { Tuning::restoreInitialValues(); }

    void form()
    {
        BatchLoadingDialog dialog;
        QCOMPARE(dialog.size(), QSize(425, 165));
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.windowFlags().testFlag(Qt::SplashScreen));
        QCOMPARE(button(dialog)->geometry(), QRect(140, 100, 141, 41));
        QCOMPARE(button(dialog)->text(), QStringLiteral("Cancel"));
        auto *caption = dialog.findChild<QLabel *>(QStringLiteral("label"));
        QCOMPARE(caption->text(), QStringLiteral("Processing"));
        QCOMPARE(caption->font().pixelSize(), 16);
        QCOMPARE(caption->font().family(), QStringLiteral("Roboto"));
        QCOMPARE(bar(dialog)->maximum(), 100);
        QCOMPARE(bar(dialog)->value(), 0);
        QVERIFY(!bar(dialog)->isTextVisible());
        QCOMPARE(dialog.shownValue(), 0.0);
        dialog.setText(QStringLiteral("Restoring..."));
        QCOMPARE(caption->text(), QStringLiteral("Restoring..."));
    }

    void escapeIsSwallowed()
    {
        BatchLoadingDialog dialog;
        dialog.setBusyMode();
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        // Zero is also the value of Rejected, so it is the visibility check above that proves the
        // key did not close the dialog.
        QCOMPARE(dialog.result(), 0);
        dialog.close();
    }

    void busyModeCreepsTowardTheEnd()
    {
        BatchLoadingDialog dialog;
        dialog.speed = 0.5;
        dialog.setBusyMode();
        QVERIFY(dialog.isBusyMode());
        // Busy mode has no Cancel button and is lower, 114 instead of 165, at the same width.
        QCOMPARE(dialog.height(), 114);
        QCOMPARE(dialog.width(), 425);
        dialog.show();
        QVERIFY(!button(dialog)->isVisible());
        // Many steps at a fast rate: close to the end, never at it.
        Tuning::busyProgressRate = 0.05;
        // By the step checked in animationStep(), each call covers 0.05 × 0.5 = 2.5 % of what is
        // left. After 200 calls about 0.63 of the 100 remains, so the value stands near 99.37 and
        // shows as 99.
        for (int i = 0; i < 200; ++i)
            dialog.timeout();
        QVERIFY(dialog.shownValue() > 99.0);
        QVERIFY(dialog.shownValue() < 100.0);
        QCOMPARE(bar(dialog)->value(), 99);
        QCOMPARE(percent(dialog)->text(), QStringLiteral("99%"));
        // The timer runs while shown.
        Tuning::busyProgressRate = 0.0014;
        dialog.close();
    }

    void animationStep()
    {
        BatchLoadingDialog dialog;
        dialog.setBatch({QStringLiteral("a"), QStringLiteral("b")}, dir.path(), true);
        // No photo is done yet, so the target is 100, and at the initial speed the first step is
        // 100 × 0.0014 = 0.14.
        dialog.timeout();
        // 100 × rate × speed from 0.
        QCOMPARE(dialog.shownValue(), 100 * 0.0014);
        dialog.speed = 0.5;
        const double before = dialog.shownValue();
        // The step shrinks with the distance: (100 - 0.14) × 0.0014 × 0.5 is about 0.0699, which
        // brings the value to about 0.2099.
        dialog.timeout();
        QCOMPARE(dialog.shownValue(), before + (100 - before) * 0.0014 * 0.5);
    }

    void batchProgressTargets()
    {
        BatchLoadingDialog dialog;
        dialog.setBatch({"1", "2", "3", "4"}, dir.path(), true);
        QCOMPARE(bar(dialog)->minimum(), 0);
        // Each photo takes 100 units of the bar, so four photos make 400.
        QCOMPARE(bar(dialog)->maximum(), 400);
        QCOMPARE(dialog.targetValue(), 100.0f);
        dialog.setProgress(2, 4);
        // The target is the end of the photo being worked on: with 2 done it is (2 + 1) × 100 =
        // 300, while the bar itself stands at 200 of 400, or 50%.
        QCOMPARE(dialog.targetValue(), 300.0f);
        QCOMPARE(bar(dialog)->value(), 200);
        QCOMPARE(percent(dialog)->text(), QStringLiteral("50%"));
        dialog.setProgress(3, 4);
        QCOMPARE(dialog.targetValue(), 400.0f);
        // The thread is handed the job.
        QCOMPARE(dialog.batchThread().files.size(), 4);
        QCOMPARE(dialog.batchThread().outDir, dir.path());
        QVERIFY(dialog.batchThread().useNew);
    }

    void cancelFreezesTheBar()
    {
        BatchLoadingDialog dialog;
        dialog.setBatch({"1", "2"}, dir.path(), true);
        dialog.timeout();
        const double shown = dialog.shownValue();
        QTest::mouseClick(button(dialog), Qt::LeftButton);
        QVERIFY(dialog.batchThread().cancel);
        QVERIFY(!button(dialog)->isEnabled());
        QCOMPARE(dialog.cursor().shape(), Qt::BusyCursor);
        // A tick after the cancel must leave the value alone, even though the target is still
        // ahead.
        dialog.timeout();
        QCOMPARE(dialog.shownValue(), shown);
    }

    // The batch of nothing ends at once, as early as while the dialog is being shown: exec()
    // returns all the same.
    void emptyListIsAcceptedAtOnce()
    {
        BatchLoadingDialog dialog;
        dialog.setBatch({}, dir.path(), true);
        // Declared after the dialog, whose thread it waits for; locals are destroyed in reverse
        // order, so the filter goes first.
        EndBatchWhileShowing early(&dialog.batchThread());
        QCOMPARE(execGuarded(dialog, 30000), int(QDialog::Accepted));
        // Proves that the filter did see the window being shown. Otherwise the test could pass
        // without the early end it is about.
        QVERIFY(early.shows > 0);
        QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
    }

    void batchRunsToTheEnd()
    {
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << dir.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(TestSupport::gradientImage(30, 20).save(files.last()));
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        BatchLoadingDialog dialog;
        dialog.setBatch(files, out, true);
        QCOMPARE(execGuarded(dialog, 60000), int(QDialog::Accepted));
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
        // With all three photos done the target rests at 3 × 100, the bar's maximum, and does not
        // move on to a fourth photo.
        QCOMPARE(dialog.targetValue(), 300.0f);
    }

    void failedSavesAreShown()
    {
        const QString file = dir.filePath(QStringLiteral("f.png"));
        QVERIFY(TestSupport::gradientImage(30, 20).save(file));
        // A plain file stands where the output folder should be. Nothing can be saved beneath it,
        // whatever rights the user running the tests has.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BatchLoadingDialog dialog;
        dialog.setBatch({file}, blocker.fileName(), true);
        QString shownText;
        QTimer poll;
        // The message box comes up while exec() is still running, so a timer has to read and close
        // it. The text is copied before accept(), as the box may not outlive it.
        connect(&poll, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shownText = box->text();
                box->accept();
            }
        });
        poll.start(20);
        // A failed save is reported but does not change the outcome: the dialog still ends as
        // accepted.
        QCOMPARE(execGuarded(dialog, 60000), int(QDialog::Accepted));
        QCOMPARE(shownText, QStringLiteral("1 colorized photo(s) could not be saved in the chosen folder."));
    }
};

TESSARO_TEST_MAIN(TestBatchLoadingDialog)
#include "tst_batchloadingdialog.moc"
