// The photo behind the editor's dialogs, through the real main window: while a dialog is open the
// view keeps the zoom and the position the user chose and shows the very pixels it showed before.
#include "testsupport.h"
#include "mainwindowfixture.h"
#include "modalanswer.h"

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "shell/batchcommand.h"
#include "notices/aboutdialog.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/batchloadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/resizedialog.h"
#include "shell/savedialog.h"

#include "ui_mainwindow.h"

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QSettings>

#include <atomic>
#include <memory>

namespace {

enum Dialog { SaveChoice, SaveOptions, Resize, About, BatchChoice, Busy };
enum Zoom { Fit, Actual, Moved };

// How the view shows the photo.
struct ViewState {
    // The zero scale, origin position and null picture are what remain when no dialog was seen, so
    // the test has to check the result of duringDialog before it compares anything.
    float scale = 0;
    QPointF pos;
    QImage picture;
};

} // namespace

// Each data row pairs one dialog with one zoom. The test opens an enlarged photo, sets the zoom,
// takes a ViewState, takes a second one from inside the open dialog and a third after it has
// closed, and expects scale and pixels to match exactly. Every row gets its own window from init,
// while the temporary folder lasts for the whole run.
class TestViewUnderDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Document *doc() const { return engine()->currentDocument(); }

    void settle() { MainWindowStage::settle(window->cpuRenderer); }

    ViewState state()
    {
        // Settling comes first so that the scale, position and grabbed pixels all describe the
        // same finished frame. This also runs inside an open dialog, through note. The current
        // document is dereferenced unchecked, so a photo must be open.
        settle();
        return {doc()->viewScale, doc()->viewPos, window->cpuView->grab().toImage()};
    }

    // Opens the dialog through the window's own command and notes the view while it is open.
    bool duringDialog(int which, ViewState &during)
    {
        // Turns true only when an answer callback has really run, so a command that returns
        // without showing the expected dialog makes the function return false.
        bool seen = false;
        const auto note = [&] {
            during = state();
            seen = true;
        };
        switch (which) {
        case SaveChoice: {
            // The answer is set up before the command because its callback has to act while the
            // command is still waiting on the dialog.
            ModalAnswer<QFileDialog> choice([&](QFileDialog *dialog) {
                note();
                dialog->reject();
            });
            window->saveImageAction();
            break;
        }
        case SaveOptions: {
            const QString target = folder.filePath(QStringLiteral("saved.jpg"));
            // Two dialogs follow each other here. The file choice is accepted without a note, and
            // only the SaveDialog after it is measured, so seen stays false if the second one
            // never appears.
            ModalAnswer<QFileDialog> choice([&](QFileDialog *dialog) {
                dialog->selectFile(target);
                // QFileDialog declares accept as protected, whereas it is public in QDialog. The
                // call is virtual, so the file dialog's own version still runs.
                static_cast<QDialog *>(dialog)->accept();
            });
            ModalAnswer<SaveDialog> options([&](SaveDialog *dialog) {
                note();
                dialog->reject();
            });
            window->saveImageAction(QStringLiteral("jpg"));
            break;
        }
        case Resize: {
            ModalAnswer<ResizeDialog> resize([&](ResizeDialog *dialog) {
                note();
                dialog->reject();
            });
            window->saveImageAction(QString(), true);
            break;
        }
        case About: {
            ModalAnswer<AboutDialog> about([&](AboutDialog *dialog) {
                note();
                dialog->reject();
            });
            window->form()->actionAboute->trigger();
            break;
        }
        case BatchChoice: {
            ModalAnswer<QFileDialog> choice([&](QFileDialog *dialog) {
                note();
                dialog->reject();
            });
            BatchCommand::run(engine(), mainWindowInstance);
            break;
        }
        case Busy: {
            // The restoration runs until the busy dialog has been looked at, and gives the photo
            // back as it was.
            std::atomic<bool> looked{false};
            // The job waits for looked while the callback sets it, hence the atomic. The 60 second
            // limit ends the wait if the busy dialog never shows; the row then fails because seen
            // is still false.
            window->restoreJob = [&looked](QImage image) {
                const QDeadlineTimer limit(60000);
                while (!looked && !limit.hasExpired())
                    QThread::msleep(5);
                return image;
            };
            ModalAnswer<BatchLoadingDialog> busy([&](BatchLoadingDialog *) {
                note();
                looked = true;
            });
            window->restoreCommand();
            // The job holds a reference to the local looked, so it must be dropped before this
            // scope ends.
            window->restoreJob = nullptr;
            break;
        }
        }
        return seen;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        // Remembered before the change so that cleanupTestCase can put the working directory back.
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        qputenv("TESSARO_NO_FACE_DETECTION", "1");
    }
    void cleanupTestCase()
    {
        engine()->waitAllProcess(true);
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        // Clearing comes before the two writes, so each row starts with only these folders set and
        // nothing left over from the previous row.
        QSettings().clear();
        QSettings().setValue(QStringLiteral("lastSave"), folder.path());
        QSettings().setValue(QStringLiteral("lastBatch"), folder.path());
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
    }
    void cleanup()
    {
        // Engine work has to finish before the window it may still concern is torn down.
        engine()->waitAllProcess(true);
        MainWindowStage::tearDown(window);
    }

    void viewKeepsItsPictureBehindDialogs_data()
    {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<int>("zoom");
        // Six dialogs and three zooms give 18 rows, with names such as "about, fit". The enum
        // values travel as int, matching the column types.
        const std::pair<const char *, int> dialogs[] = {
            {"save file choice", SaveChoice}, {"save options", SaveOptions}, {"resize and save", Resize},
            {"about", About},                 {"batch choice", BatchChoice}, {"restoring", Busy}};
        const std::pair<const char *, int> zooms[] = {{"fit", Fit}, {"100 %", Actual}, {"zoomed and moved", Moved}};
        for (const auto &dialog : dialogs)
            for (const auto &zoom : zooms)
                QTest::addRow("%s, %s", dialog.first, zoom.first) << dialog.second << zoom.second;
    }
    void viewKeepsItsPictureBehindDialogs()
    {
        QFETCH(int, dialog);
        QFETCH(int, zoom);
        // A real photo larger than the view, so the fitted view shows it reduced.
        const QImage coffee(QStringLiteral(TEST_PHOTO_DIR "/coffee.png"));
        if (coffee.isNull())
            QSKIP("coffee.png missing: run scripts/install-deps.sh");
        const QString path = folder.filePath(QStringLiteral("coffee.png"));
        // Each side grows fourfold, so a 600 by 400 picture would become 2400 by 1600. The file is
        // written by the first row that needs it and reused by the later ones.
        if (!QFile::exists(path))
            QVERIFY(coffee.scaled(coffee.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path));
        window->openImageAction(path);
        QVERIFY(doc());
        settle();
        if (zoom == Actual) {
            engine()->view100();
        } else if (zoom == Moved) {
            // A scale that is neither fitted nor 1, together with an offset, would expose a dialog
            // that resets the view to either standard zoom or recentres it.
            engine()->setScale(0.8f);
            engine()->addPos(QPointF(60, -40));
        }
        const ViewState before = state();
        // The limit matters only for Fit: it proves the photo is shown at less than half size, so
        // the row really covers a reduced picture.
        QVERIFY(before.scale < 0.5f || zoom != Fit);
        QVERIFY(!before.picture.isNull());

        ViewState during;
        QVERIFY(duringDialog(dialog, during));
        QCOMPARE(during.scale, before.scale);
        QCOMPARE(during.pos, before.pos);
        QCOMPARE(during.picture.size(), before.picture.size());
        // A largest channel difference of 0 means identical pixels. The sizes are compared first,
        // so a resized view is reported as such.
        QCOMPARE(TestSupport::maxChannelDifference(during.picture, before.picture), 0);

        // And it is the same once the dialog is gone.
        const ViewState after = state();
        QCOMPARE(after.scale, before.scale);
        QCOMPARE(TestSupport::maxChannelDifference(after.picture, before.picture), 0);
    }
};

TESSARO_TEST_MAIN(TestViewUnderDialogs)
#include "tst_viewunderdialogs.moc"
