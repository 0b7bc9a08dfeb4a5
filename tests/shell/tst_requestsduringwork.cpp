// Requests that open, replace or close the photo arriving while work is set aside: the work keeps
// the photo it started on (its document is read and written after the wait, which ASan watches),
// and the request is carried out once the work's command has returned to the event loop, not in
// the processEvents that follows the wait.
#include "testsupport.h"
#include "mainwindowfixture.h"
#include "modalanswer.h"

#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/loadingdialog.h"
#include "gui/yesnodialog.h"
#include "panels/colorcorrectionwidget.h"
#include "shell/mainwindow.h"

#include "ui_mainwindow.h"

#include <QClipboard>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>

#include <functional>
#include <memory>

class TestRequestsDuringWork : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    QString photo(const QString &name, int width, int height)
    {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path))
            TestSupport::gradientImage(width, height).save(path);
        return path;
    }

    // Runs `during` inside the wait of a stand-in slow work, which ends only once the request
    // has reached the gate; then does what a command does after its wait.
    void slowWork(Document *doc, const std::function<void()> &during)
    {
        QSemaphore go;
        bool asked = false;
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!asked) {
                asked = true;
                during();
            }
            // A drop's open is still on its timer; a request that never queues ends the work
            // too, and the checks after it fail.
            if (BusyWait::pendingRequests() == 0 && !QTest::currentTestFailed() && ++ticks < 400)
                return;
            tick.stop();
            go.release();
        });
        // Not a zero timer: the drop's own timer must get its turn.
        tick.start(5);
        int width = 0;
        BusyWait::aside([&] {
            go.acquire();
            width = doc->preset.mainImg.width();
        });
        QVERIFY(asked);
        QCOMPARE(width, 300);
        QCOMPARE(Engine::instance()->currentDocument(), doc);
        // The command's own tail: events once, then its history step.
        QCoreApplication::processEvents();
        QCOMPARE(Engine::instance()->currentDocument(), doc);
        doc->preset.contrast.value = 7;
        Engine::instance()->addToHistory();
        QVERIFY(window->form()->actionUndo->isEnabled());
    }

    void drop(QMimeData &mime)
    {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        QVERIFY(folder.isValid());
        // The program's data (the face model among it) lies beside the executables.
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }

    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void init()
    {
        QSettings().clear();
        // No poll on closing.
        QSettings().setValue(QStringLiteral("SocialPollCount"), 2);
        QVERIFY(MainWindowStage::show(window, QSize(1000, 700)));
    }

    void cleanup() { MainWindowStage::tearDown(window); }

    void heldUntilTheWorkIsDone_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("after"); // the photo's file name afterwards; empty: none
        QTest::newRow("drop") << "drop" << "dropped.png";
        QTest::newRow("open") << "open" << "dropped.png";
        QTest::newRow("recent file") << "recent" << "dropped.png";
        QTest::newRow("paste") << "paste" << "clipboard";
        QTest::newRow("end of the tour") << "tour end" << QString();
        QTest::newRow("close window") << "close" << "close window.png";
    }
    void heldUntilTheWorkIsDone()
    {
        QFETCH(QString, request);
        QFETCH(QString, after);
        Engine *engine = Engine::instance();
        const QString other = photo(QStringLiteral("dropped.png"), 120, 90);
        QSettings().setValue(QStringLiteral("openRecent"), QStringList{other});
        // A photo of its own per row: an earlier row's left the resume store a record.
        const QString first = QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png");
        window->openImageAction(photo(first, 300, 200));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        QApplication::clipboard()->setImage(TestSupport::gradientImage(80, 60));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(other)});
        slowWork(doc, [&] {
            if (request == QLatin1String("drop")) {
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(window.get(), &enter);
                QVERIFY(enter.isAccepted());
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(window.get(), &drop);
            } else if (request == QLatin1String("open")) {
                window->openImageAction(other);
            } else if (request == QLatin1String("recent")) {
                const QList<QAction *> entries = window->form()->menuOpen_recent->actions();
                const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                                [&](QAction *a) { return a->text() == other; });
                QVERIFY(entry != entries.cend());
                (*entry)->trigger();
            } else if (request == QLatin1String("paste")) {
                window->checkPasteAction();
                QVERIFY(window->form()->actionPaste->isEnabled());
                window->form()->actionPaste->trigger();
            } else if (request == QLatin1String("tour end")) {
                window->tutorialFinished();
            } else {
                // Asked twice (the title bar's button clicked again): one close waits.
                QVERIFY(!window->close());
                QVERIFY(!window->close());
                QCOMPARE(BusyWait::pendingRequests(), 1);
            }
        });
        QVERIFY(window->isVisible());

        // Back in the loop: the request is carried out, without the work's history step.
        QTRY_COMPARE_WITH_TIMEOUT(BusyWait::pendingRequests(), 0, 60000);
        Document *now = engine->currentDocument();
        if (request == QLatin1String("close")) {
            QVERIFY(!window->isVisible());
            QCOMPARE(now, doc);
        } else if (after.isEmpty()) {
            QVERIFY(!now);
        } else {
            QVERIFY(now && now != doc);
            QVERIFY2(QFileInfo(now->path).fileName().startsWith(after), qPrintable(now->path));
            QCOMPARE(now->preset.contrast.value, 0);
            QVERIFY(!window->form()->actionUndo->isEnabled());
        }
    }

    // RESTORE and Colorize poll their worker with the loop turning: a drop arriving meanwhile
    // waits, the result lands on the photo it was made from, and the dropped photo opens after,
    // untouched by it.
    void replacementKeepsItsPhoto_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("restore") << "restore";
        QTest::newRow("colorize") << "colorize";
    }
    void replacementKeepsItsPhoto()
    {
        QFETCH(QString, command);
        Engine *engine = Engine::instance();
        const QString other = photo(QStringLiteral("dropped.png"), 120, 90);
        window->openImageAction(photo(command + QStringLiteral(".png"), 300, 200));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);

        // The stand-in work ends once the drop has been queued or has opened its photo.
        QSemaphore go;
        const auto job = [&go](QImage image) {
            go.acquire();
            image.invertPixels();
            return image;
        };
        (command == QLatin1String("restore") ? window->restoreJob : window->colorizeJob) = job;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(other)});
        bool dropped = false;
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!dropped) {
                dropped = true;
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(window.get(), &enter);
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(window.get(), &drop);
                return;
            }
            // A drop's open is on a timer of its own before it reaches the gate.
            if (BusyWait::pendingRequests() == 0 && engine->currentDocument() == doc && ++ticks < 400)
                return;
            tick.stop();
            go.release();
        });
        tick.start(5);
        ModalAnswer<YesNoDialog> close([](YesNoDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
        });
        auto *button = GuiTest::child<QPushButton>(window->colorCorrectionWidget, qPrintable(command + QStringLiteral("Button")));
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), 10000);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(dropped);
        QCOMPARE(engine->currentDocument(), doc);
        QCOMPARE(doc->preset.mainImg.size(), QSize(300, 200));
        QVERIFY(window->form()->actionUndo->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(BusyWait::pendingRequests(), 0, 60000);
        Document *now = engine->currentDocument();
        QVERIFY(now && now != doc);
        QCOMPARE(QFileInfo(now->path).fileName(), QStringLiteral("dropped.png"));
        QCOMPARE(now->preset.mainImg.size(), QSize(120, 90));
        QCOMPARE(now->preset.mainImg.pixel(0, 0), QImage(other).convertToFormat(now->preset.mainImg.format()).pixel(0, 0));
        QVERIFY(!window->form()->actionUndo->isEnabled());
    }

    // The turn on a large photo, with an open arriving while the turned image is made aside: the
    // turn finishes on its own photo with its history step, and the new photo opens after it.
    void openDuringTheTurn()
    {
        Engine *engine = Engine::instance();
        const QString other = photo(QStringLiteral("next.png"), 160, 120);
        window->openImageAction(photo(QStringLiteral("large.png"), 4000, 3000));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        // The turn's wait is the one after the bake, which marks the state rasterized.
        bool landed = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (landed || !BusyWait::active() || !doc->preset.rasterized)
                return;
            landed = true;
            window->openImageAction(other);
            QCOMPARE(engine->currentDocument(), doc);
        });
        tick.start(1);
        window->rotateImage(90);
        tick.stop();
        QVERIFY(landed);
        QCOMPARE(engine->currentDocument(), doc);
        QCOMPARE(doc->preset.mainImg.size(), QSize(3000, 4000));
        QVERIFY(window->form()->actionUndo->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(BusyWait::pendingRequests(), 0, 60000);
        Document *now = engine->currentDocument();
        QVERIFY(now && now->path == other);
        QCOMPARE(now->preset.mainImg.size(), QSize(160, 120));
        QVERIFY(!window->form()->actionUndo->isEnabled());
    }

    // A drop while a loop runs nested in the program's own (the healing brush's busy box, a
    // message box, a menu, a local wait) opens only once that loop has ended: the command that
    // started it goes on with its own photo.
    void heldWhileALoopIsNested_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::newRow("busy box") << "busy box";
        QTest::newRow("message box") << "message box";
        QTest::newRow("menu") << "menu";
        QTest::newRow("local loop") << "local loop";
    }
    void heldWhileALoopIsNested()
    {
        QFETCH(QString, loop);
        Engine *engine = Engine::instance();
        const QString other = photo(QStringLiteral("dropped.png"), 120, 90);
        window->openImageAction(photo(loop + QStringLiteral(".png"), 300, 200));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(other)});
        bool dropped = false;
        bool stillItsOwn = false;
        int ticks = 0;
        std::function<void()> end;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!dropped) {
                dropped = true;
                drop(mime);
                return;
            }
            // The drop's open is on a timer of its own before it reaches the gate.
            if (BusyWait::pendingRequests() == 0 && engine->currentDocument() == doc && ++ticks < 200)
                return;
            stillItsOwn = engine->currentDocument() == doc;
            tick.stop();
            end();
        });
        tick.start(5);
        if (loop == QLatin1String("busy box")) {
            QSemaphore go;
            std::unique_ptr<QThread> worker(QThread::create([&go] { go.acquire(); }));
            worker->start();
            LoadingDialog box(window.get());
            box.watchThread(worker.get());
            end = [&go] { go.release(); };
            QCOMPARE(box.exec(), int(QDialog::Accepted));
            worker->wait();
        } else if (loop == QLatin1String("message box")) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("Text"), QMessageBox::Ok,
                            window.get());
            end = [&box] { box.done(QMessageBox::Ok); };
            box.exec();
        } else if (loop == QLatin1String("menu")) {
            QMenu menu(window.get());
            menu.addAction(QStringLiteral("Entry"));
            end = [&menu] { menu.close(); };
            menu.exec(window->mapToGlobal(QPoint(20, 20)));
        } else {
            QEventLoop wait;
            end = [&wait] { wait.quit(); };
            wait.exec();
        }
        tick.stop();
        QVERIFY(dropped);
        QVERIFY(stillItsOwn);
        QCOMPARE(engine->currentDocument(), doc);

        QTRY_COMPARE_WITH_TIMEOUT(BusyWait::pendingRequests(), 0, 60000);
        Document *now = engine->currentDocument();
        QVERIFY(now && now != doc);
        QCOMPARE(QFileInfo(now->path).fileName(), QStringLiteral("dropped.png"));
    }

    // A drop while the save's file dialog is up waits for the save: the file has the saved photo's
    // pixels and its metadata (here its resolution), and the dropped photo opens after.
    void saveTakesItsOwnPhoto()
    {
        Engine *engine = Engine::instance();
        QImage first = TestSupport::gradientImage(300, 200);
        first.setDotsPerMeterX(3780); // 96 dpi
        first.setDotsPerMeterY(3780);
        const QString firstPath = folder.filePath(QStringLiteral("saved from.png"));
        QVERIFY(first.save(firstPath));
        QImage second(120, 90, QImage::Format_RGB32);
        second.fill(Qt::red);
        second.setDotsPerMeterX(11811); // 300 dpi
        second.setDotsPerMeterY(11811);
        const QString secondPath = folder.filePath(QStringLiteral("dropped during save.png"));
        QVERIFY(second.save(secondPath));
        window->openImageAction(firstPath);
        Document *doc = engine->currentDocument();
        QVERIFY(doc);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(secondPath)});
        const QString target = folder.filePath(QStringLiteral("saved.png"));
        bool stillItsOwn = false;
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            drop(mime);
            // The drop's open comes on a timer of its own: let it reach the gate.
            for (int i = 0; i < 100 && BusyWait::pendingRequests() == 0 && engine->currentDocument() == doc; ++i)
                QTest::qWait(10);
            stillItsOwn = engine->currentDocument() == doc;
            dialog->setDirectory(QFileInfo(target).absolutePath());
            if (QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(target).fileName());
            else
                dialog->selectFile(target);
            static_cast<QDialog *>(dialog)->accept();
        });
        window->saveImageAction(QStringLiteral("png"));
        QVERIFY(answer.done);
        QVERIFY(stillItsOwn);

        const QImage saved(target);
        QCOMPARE(saved.size(), QSize(300, 200));
        QCOMPARE(saved.dotsPerMeterX(), 3780);
        QCOMPARE(saved.pixel(150, 100), first.convertToFormat(saved.format()).pixel(150, 100));

        QTRY_COMPARE_WITH_TIMEOUT(BusyWait::pendingRequests(), 0, 60000);
        Document *now = engine->currentDocument();
        QVERIFY(now && now != doc);
        QCOMPARE(now->path, secondPath);
    }

    // An undo that arrives in the turn's own event turn, after its wait (a Ctrl+Z typed while the
    // photo turned), takes back this turn: the turn was recorded before it ran.
    void undoRightAfterTheTurn()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("turned twice.png"), 300, 200));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        window->rotateImage(90);
        QCOMPARE(doc->preset.mainImg.size(), QSize(200, 300));
        const QImage once = doc->preset.mainImg.copy();

        bool undone = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            // The first turn of the loop once the turned picture is in (it is put in after the wait).
            if (undone || doc->preset.mainImg.size() != QSize(300, 200))
                return;
            undone = true;
            window->form()->actionUndo->trigger();
        });
        tick.start(0);
        window->rotateImage(90);
        tick.stop();
        QVERIFY(undone);
        QCOMPARE(engine->currentDocument(), doc);
        QCOMPARE(doc->preset.mainImg.size(), QSize(200, 300));
        QCOMPARE(doc->preset.mainImg.convertToFormat(once.format()), once);
        QVERIFY(window->form()->actionRedo->isEnabled());
        window->form()->actionRedo->trigger();
        QCOMPARE(doc->preset.mainImg.size(), QSize(300, 200));
        QCOMPARE(doc->preset.mainImg.convertToFormat(once.format()),
                 once.transformed(QTransform().rotate(90), Qt::FastTransformation));
    }
};

TESSARO_TEST_MAIN(TestRequestsDuringWork)
#include "tst_requestsduringwork.moc"
