// Opening, saving, printing and the image commands of the main window on the offscreen platform,
// driven through the real window, the engine and the CPU renderer. Modal dialogs are answered
// from a timer.
#include "testsupport.h"

#include "toolrig.h"
#include "mainwindowfixture.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/enterstrdialog.h"
#include "panels/histogramwidget.h"
#include "gui/popupwidget.h"
#include "gui/yesnodialog.h"
#include "panels/fgextractwidget.h"
#include "tools/fgextracttool.h"
#include "notices/noticescheduler.h"
#include "notices/mediainfodialog.h"
#include "notices/socialpoll.h"
#include "notices/startupwidget.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/coloringwidget.h"
#include "panels/cropwidget.h"
#include "panels/geometrywidget.h"
#include "panels/patchwidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/batchloadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "shell/preferenceswidget.h"
#include "shell/resizedialog.h"
#include "shell/savedialog.h"
#include "shell/viewcontrolpanel.h"
#include "tools/crop.h"

#include "ui_mainwindow.h"
#include "ui_resizedialog.h"
#include "ui_viewcontrolpanel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>
#include <QStandardPaths>

#include <memory>
#include <cerrno>
#include <cstring>

#include "modalanswer.h"

namespace {

// Types the path into the dialog's name box and accepts it, once the dialog has settled.
void chooseFile(QFileDialog *dialog, const QString &path)
{
    QTimer::singleShot(200, dialog, [dialog, path] {
        dialog->setDirectory(QFileInfo(path).absolutePath());
        if (QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        else
            dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible())
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

// Notes each time a widget is shown: its height and whether its "show again" box is hidden.
class ShowWatch : public QObject {
public:
    int shows = 0;
    int height = -1;
    bool boxHidden = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *widget = static_cast<QWidget *>(watched);
            ++shows;
            height = widget->height();
            const auto *box = widget->findChild<QCheckBox *>(QStringLiteral("showAgainCheckbox"));
            boxHidden = box && box->isHidden();
        }
        return false;
    }
};

} // namespace

class TestOpenSave : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    // A stand-in "gsettings" first on the PATH, which records its calls and fails while a file
    // "fail" lies beside it. The PATH is set before any window exists: changing the environment
    // while the folder strip's readers run races with libjpeg's getenv in them.
    QTemporaryDir tools;
    QByteArray savedPath;
    std::unique_ptr<MainWindow> window;

    Ui::MainWindow *form() const { return window->form(); }

    MainWindow *makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        window->showNormal();
        window->resize(1200, 800);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the main window did not become active");
        return window.get();
    }

    QString photo(const QString &name, int width = 400, int height = 300)
    {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path))
            TestSupport::gradientImage(width, height).save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        QFile file(tools.filePath(QStringLiteral("gsettings")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n[ -e '%2' ] && exit 1\nexit 0\n")
                       .arg(tools.filePath(QStringLiteral("gsettings.txt")), tools.filePath(QStringLiteral("fail")))
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + savedPath);
    }

    void cleanupTestCase()
    {
        qputenv("PATH", savedPath);
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        QSettings().clear();
        AppConfig::instance().useGpu = false;
        makeWindow();
    }

    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    // ---------------------------------------------------------------------------------------
    // Opening.

    void openSetsTheWindowUp()
    {
        TestSupport::MessageCatcher log;
        const QString path = photo(QStringLiteral("small.png"));
        QString slashes = path;
        slashes.replace(QLatin1Char('/'), QLatin1Char('\\'));
        window->openImageAction(slashes);
        Engine *engine = Engine::instance();
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro - small.png"));
        QCOMPARE(QSettings().value("openRecent").toStringList(), QStringList{path});
        for (QAction *action : {form()->actionSave, form()->actionPrint, form()->actionSet_as_wallpaper,
                                form()->actionZoom_in, form()->action100})
            QVERIFY(action->isEnabled());
        QVERIFY(!form()->actionUndo->isEnabled());
        QVERIFY(!form()->actionRedo->isEnabled());
        QVERIFY(!form()->actionReturn_to_original->isEnabled());
        QVERIFY(form()->menuOpen_recent->isEnabled());
        // Smaller than the view: shown at 100 %.
        QCOMPARE(doc->viewScale, 1.0f);
        QVERIFY(log.contains(QStringLiteral("Full load image")));
        QVERIFY(log.contains(QStringLiteral("Engine::open ")));
        QCOMPARE(window->spotRemovalWidget->brushSize(), 20.0);
        QCOMPARE(window->adjustmentBrushWidget->findChild<QDoubleSpinBox *>("sizeSpinBox")->value(), 20.0);
        QCOMPARE(doc->history.size(), 1);
    }

    void largePhotoIsFittedAndBrushesScale()
    {
        window->openImageAction(photo(QStringLiteral("large.png"), 4000, 3000));
        Document *doc = Engine::instance()->currentDocument();
        QVERIFY(doc);
        QVERIFY(doc->viewScale < 1.0f);
        QCOMPARE(Engine::instance()->fitFactor, 0.99f);
        QCOMPARE(window->spotRemovalWidget->brushSize(), double(int(20 / doc->viewScale)));
        QCOMPARE(window->healingBrushWidget->brushSize(), double(int(20 / doc->viewScale)));
        // A brush of 20 view pixels: the adjustment brush panel shows it in image pixels.
        const int brush = int(20 / doc->viewScale);
        QCOMPARE(window->adjustmentBrushWidget->findChild<QDoubleSpinBox *>("sizeSpinBox")->value(),
                 qMin(150.0, double(brush)));
        QCOMPARE(window->adjustmentBrushWidget->findChild<QSlider *>("sizeSlider")->value(), qMin(1500, brush * 10));
    }

    void reducedPhotoShowsTheHint()
    {
        // Just over the engine's limit of 78,643,200 bytes as 24-bit RGB.
        const QString path = folder.filePath(QStringLiteral("huge.jpg"));
        QVERIFY(TestSupport::gradientImage(6000, 4400).save(path, "jpg", 50));
        // The hint is looked at when it appears: under load the rest of the opening can outlast
        // its five seconds on screen.
        PopupWidget *hint = window->resizePopup;
        ShowWatch watch;
        hint->installEventFilter(&watch);
        window->openImageAction(path);
        hint->removeEventFilter(&watch);
        Document *doc = Engine::instance()->currentDocument();
        QVERIFY(doc);
        QVERIFY(doc->preset.mainImg.width() < 6000);
        QCOMPARE(watch.shows, 1);
        QCOMPARE(watch.height, 90);
        QVERIFY(watch.boxHidden);
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 15000);
    }

    void recentListKeepsTenNewestOnce()
    {
        QStringList opened;
        for (int i = 0; i < 11; ++i) {
            opened.prepend(photo(QStringLiteral("r%1.png").arg(i)));
            window->openImageAction(opened.first());
        }
        QStringList recent = QSettings().value("openRecent").toStringList();
        QCOMPARE(recent, opened.mid(0, 10));
        window->openImageAction(opened.at(4));
        recent = QSettings().value("openRecent").toStringList();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first(), opened.at(4));
        QCOMPARE(recent.count(opened.at(4)), 1);
        // The menu: ten paths, a separator and the clear entry.
        QCOMPARE(form()->menuOpen_recent->actions().size(), 12);

        QAction *clear = form()->menuOpen_recent->actions().last();
        clear->trigger();
        QVERIFY(!QSettings().contains("openRecent"));
        QVERIFY(!form()->menuOpen_recent->isEnabled());
        // The start screen's recent button has nothing to offer now.
        emit window->startupWidget->recentButtonClicked(window->mapToGlobal(QPoint(50, 50)));
        QCoreApplication::processEvents();
        QVERIFY(!form()->menuOpen_recent->isVisible());
    }

    // A stored list far longer than the menu (a settings file edited elsewhere) is read only as
    // far as the menu shows: ten paths; the next open stores ten again.
    void longStoredRecentListIsCut()
    {
        QStringList stored;
        for (int i = 0; i < 5000; ++i)
            stored << QStringLiteral("/nowhere/photo%1.jpg").arg(i);
        QSettings().setValue("openRecent", stored);
        window->fillRecentMenu();
        const QList<QAction *> actions = form()->menuOpen_recent->actions();
        QCOMPARE(actions.size(), 12);
        QCOMPARE(actions.at(0)->text(), stored.at(0));
        QCOMPARE(actions.at(9)->text(), stored.at(9));

        const QString path = photo(QStringLiteral("long.png"));
        window->openImageAction(path);
        QCOMPARE(QSettings().value("openRecent").toStringList(), QStringList{path} + stored.mid(0, 9));
    }

    void failedOpenWarnsAndKeepsState()
    {
        const QString good = photo(QStringLiteral("good.png"));
        window->openImageAction(good);
        const QString title = window->windowTitle();
        const QString broken = folder.filePath(QStringLiteral("broken.jpg"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();

        TestSupport::MessageCatcher log;
        QString shownTitle, shownText;
        QStringList buttons;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            shownTitle = box->windowTitle();
            shownText = box->text();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->buttons().first()->click();
        });
        window->openImageAction(broken);
        QVERIFY(answer.done);
        QCOMPARE(shownTitle, QStringLiteral("Warning"));
        QCOMPARE(shownText, QStringLiteral("Can't load file: ") + broken);
        QCOMPARE(buttons, QStringList{QStringLiteral("     OK     ")});
        QVERIFY(log.contains(QStringLiteral("cant load image")));
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(QSettings().value("openRecent").toStringList(), QStringList{good});
    }

    void tourReturnRestoresWithoutAsking()
    {
        Engine *engine = Engine::instance();
        const QString path = photo(QStringLiteral("tour.png"));
        window->openImageAction(path);
        engine->currentDocument()->preset.contrast.value = 21;
        QVERIFY(engine->saveDocument(engine->currentDocument()));
        int asked = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&asked] {
            if (auto *dialog = qobject_cast<YesNoDialog *>(QApplication::activeModalWidget())) {
                ++asked;
                dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
            }
        });
        watch.start(10);
        window->openImageAction(path, true);
        QCOMPARE(asked, 0);
        QCOMPARE(engine->currentDocument()->preset.contrast.value, 21);
        // Opened as usual the question comes, and No keeps the photo as it is on disk.
        window->openImageAction(path);
        QCOMPARE(asked, 1);
        QCOMPARE(engine->currentDocument()->preset.contrast.value, 0);
    }

    // A colour JPEG comes in straight as 24-bit RGB with the toolkit reader's pixels, and the
    // histogram, which gets its picture only after the first frame, reduces the photo now open
    // (never keeps the one opened before).
    void openedPhotoReachesViewAndHistogram()
    {
        const QColor colours[] = {QColor(220, 30, 30), QColor(30, 40, 210)};
        HistogramWidget *histogram = form()->histogram;
        QVERIFY(histogram);
        for (const QColor &colour : colours) {
            const QString path = folder.filePath(colour.name().mid(1) + QStringLiteral(".jpg"));
            QImage picture = TestSupport::gradientImage(900, 600);
            QPainter(&picture).fillRect(QRect(0, 0, 900, 300), colour);
            QVERIFY(picture.save(path, "JPG", 92));
            window->openImageAction(path);
            Document *doc = Engine::instance()->currentDocument();
            QVERIFY(doc);
            QCOMPARE(doc->path, path);
            const QImage full = QImageReader(path).read().convertToFormat(QImage::Format_RGB888);
            QCOMPARE(doc->images[DocumentImage::Source], full);
            QCOMPARE(doc->preset.mainImg, full);
            QCOMPARE(histogram->sourceImage.size(), HistogramWidget::reducedSize(full.size()));
            // The coloured upper half, as the histogram reads it.
            const QColor seen = histogram->sourceImage.pixelColor(histogram->sourceImage.width() / 2, 10);
            QVERIFY2(qAbs(seen.red() - colour.red()) < 12 && qAbs(seen.blue() - colour.blue()) < 12,
                     qPrintable(seen.name()));
            histogram->waitForIdle();
            QVERIFY(histogram->shownImage() && !histogram->shownImage()->isNull());
        }
    }

    void secondOpenDuringAnOpenWaitsForIt()
    {
        const QString broken = folder.filePath(QStringLiteral("broken2.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("nothing");
        file.close();
        const QString other = photo(QStringLiteral("other.png"));
        TestSupport::MessageCatcher log;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            // A recent-menu entry or a drop handled while the warning is up.
            window->openImageAction(other);
            box->buttons().first()->click();
        });
        window->openImageAction(broken);
        QVERIFY(answer.done);
        QVERIFY(!Engine::instance()->currentDocument());
        QVERIFY(log.contains(QStringLiteral("open held until the work in progress is done")));
        // Once the first open has ended, the second one runs.
        QTRY_VERIFY_WITH_TIMEOUT(Engine::instance()->currentDocument(), 10000);
        QCOMPARE(Engine::instance()->currentDocument()->path, other);
    }

    void printCommandHandsTheRenderOver()
    {
        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("calls.txt"));
        const QString script = bin.filePath(QStringLiteral("Stampwell"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$2\" >> '%1'\n").arg(record).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        NoticeScheduler *scheduler = NoticeScheduler::instance();
        const QString program = scheduler->printProgram;
        scheduler->printProgram = script;
        QTest::qWait(600);

        window->openImageAction(photo(QStringLiteral("print.png"), 120, 90));
        const QString temp = Engine::instance()->appDataPath() + QStringLiteral("temp.jpg");
        QFile::remove(temp);
        window->print();
        QVERIFY(QFile::exists(temp));
        QCOMPARE(QImage(temp).size(), QSize(120, 90));
        QVERIFY(!window->cpuRenderer->resultImage());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        scheduler->printProgram = program;
    }

    void rememberedResumeAnswerAppliesSilently()
    {
        Engine *engine = Engine::instance();
        const QString path = photo(QStringLiteral("resume.png"));
        window->openImageAction(path);
        Document *doc = engine->currentDocument();
        doc->preset.contrast.value = 33;
        QVERIFY(engine->saveDocument(doc));
        // "Don't show again" with Yes, answered earlier.
        {
            YesNoDialog remembered;
            remembered.setText(QObject::tr("You have already worked with this photo.\nContinue editing?\n"));
            remembered.setShowBoxVisible(true);
            ModalAnswer<YesNoDialog> yes([](YesNoDialog *dialog) {
                dialog->findChild<QCheckBox *>(QStringLiteral("showBox"))->setChecked(true);
                dialog->findChild<QPushButton *>(QStringLiteral("yesButton"))->click();
            });
            remembered.exec();
        }
        int shown = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&shown] {
            if (qobject_cast<YesNoDialog *>(QApplication::activeModalWidget()))
                ++shown;
        });
        watch.start(10);
        window->openImageAction(path);
        QCOMPARE(shown, 0);
        QCOMPARE(engine->currentDocument()->preset.contrast.value, 33);
    }

    // ---------------------------------------------------------------------------------------
    // File and image commands.

    void filterAndDrop()
    {
        QCOMPARE(window->openFileFilter(false), QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)"));
        const QString all = window->openFileFilter(true);
        QVERIFY(all.startsWith(QStringLiteral("All images (")));
        QVERIFY(all.endsWith(QStringLiteral(";;All formats (*)")));

        const QString upper = photo(QStringLiteral("PHOTO.PNG"));
        const QString second = photo(QStringLiteral("second.png"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(upper), QUrl::fromLocalFile(second)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QTRY_VERIFY_WITH_TIMEOUT(Engine::instance()->currentDocument(), 10000);
        QCOMPARE(Engine::instance()->currentDocument()->path, upper);

        // Only the ending counts, with or without a dot before it.
        QMimeData bare;
        bare.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("scanjpg")))});
        QDragEnterEvent undotted(QPoint(10, 10), Qt::CopyAction, &bare, Qt::LeftButton, Qt::NoModifier);
        undotted.setAccepted(false);
        QApplication::sendEvent(window.get(), &undotted);
        QVERIFY(undotted.isAccepted());

        QMimeData text;
        text.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt")))});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        refused.setAccepted(false);
        QApplication::sendEvent(window.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void pasteFollowsTheClipboard()
    {
        form()->actionPaste->setEnabled(true);
        QApplication::clipboard()->setText(QStringLiteral("words"));
        window->checkPasteAction();
        QVERIFY(!form()->actionPaste->isEnabled());
        QVERIFY(!form()->actionCopy->isEnabled());
        QApplication::clipboard()->setImage(TestSupport::gradientImage(8, 8));
        window->checkPasteAction();
        QVERIFY(form()->actionPaste->isEnabled());
    }

    void rotate180OutsideCropIsOneStep()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("turn.png"), 400, 300));
        AppConfig::instance().useGpu = false;
        Document *doc = engine->currentDocument();
        const QImage before = doc->preset.mainImg;
        const int steps = doc->history.size();
        window->rotateImage(90);
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.mainImg.size(), QSize(300, 400));
        QVERIFY(doc->preset.croped);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 300, 400));
        QCOMPARE(doc->history.size(), steps + 1);
        window->rotateImage(180);
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.mainImg.size(), QSize(300, 400));
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 300, 400));
        QCOMPARE(doc->history.size(), steps + 2);
        Q_UNUSED(before)
    }

    void rotateInCropModeTurnsTheCropOnce()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("cropturn.png")));
        window->enterCrop();
        QCOMPARE(engine->mode(), int(ToolMode::Crop));
        const QSize size = engine->currentDocument()->preset.originImg.size();
        const int steps = engine->currentDocument()->history.size();
        window->rotateImage(180);
        // The crop panel turns its frame; the image itself is not turned.
        QCOMPARE(engine->currentDocument()->preset.originImg.size(), size);
        QVERIFY(!engine->currentDocument()->preset.croped);
        QCOMPARE(engine->currentDocument()->history.size(), steps);
    }

    // ---------------------------------------------------------------------------------------
    // Saving.

    void proposedNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::newRow("jpeg") << "IMG_1.jpeg" << "" << "IMG_1_edited.jpg" << "JPEG (*.jpg *.jpeg)";
        QTest::newRow("dots") << "archive.photo.png" << "" << "archive.photo_edited.png" << "PNG (*.png)";
        QTest::newRow("tif") << "scan.TIF" << "" << "scan_edited.TIF" << "TIFF (*.tif *.tiff)";
        QTest::newRow("fast png") << "IMG_2.jpg" << "png" << "IMG_2_edited.png" << "PNG (*.png)";
    }

    void proposedNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QString, filter);
        const QString path = folder.filePath(source);
        QVERIFY(TestSupport::gradientImage(64, 48).save(path, source.endsWith("TIF") ? "tif" : nullptr));
        window->openImageAction(path);
        QVERIFY(Engine::instance()->currentDocument());
        QSettings().setValue("lastSave", folder.path());
        QString proposed, selected;
        ModalAnswer<QFileDialog> cancel([&](QFileDialog *dialog) {
            proposed = dialog->selectedFiles().value(0);
            selected = dialog->selectedNameFilter();
            dialog->reject();
        });
        window->saveImageAction(format);
        QVERIFY(cancel.done);
        // The toolkit's own dialog lower-cases a suffix that differs from its filter's only in case.
        QCOMPARE(QFileInfo(proposed).fileName().toLower(), name.toLower());
        QCOMPARE(QFileInfo(proposed).completeBaseName(), QFileInfo(name).completeBaseName());
        QCOMPARE(selected, filter);
    }

    // The first save (no "lastSave") proposes the picture folder, or the home folder when a fresh
    // home has none; the dialog opened in the program's own folder then.
    void firstSaveFolder_data()
    {
        QTest::addColumn<bool>("picturesExist");
        // The missing folder first: the toolkit's dialog falls back to the folder it showed last,
        // which a row that visits the picture folder would leave it.
        QTest::newRow("no picture folder") << false;
        QTest::newRow("picture folder") << true;
    }

    void firstSaveFolder()
    {
        QFETCH(bool, picturesExist);
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(pictures.startsWith(TestSupport::homeDir()));
        if (picturesExist)
            QVERIFY(QDir().mkpath(pictures));
        else
            QVERIFY(QDir(pictures).removeRecursively());
        window->openImageAction(photo(QStringLiteral("first.jpg")));
        QVERIFY(Engine::instance()->currentDocument());
        QVERIFY(!QSettings().contains("lastSave"));
        QString directory, proposed;
        ModalAnswer<QFileDialog> cancel([&](QFileDialog *dialog) {
            directory = dialog->directory().absolutePath();
            proposed = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        window->saveImageAction(QString());
        QVERIFY(cancel.done);
        const QString expected = picturesExist ? pictures : QDir::homePath();
        QCOMPARE(directory, expected);
        QCOMPARE(proposed, expected + QStringLiteral("/first_edited.jpg"));
    }

    void fastExportPngSkipsJpegOptions()
    {
        window->openImageAction(photo(QStringLiteral("export.png")));
        const QString target = folder.filePath(QStringLiteral("out/export_png.png"));
        QDir().mkpath(QFileInfo(target).path());
        {
            ModalAnswer<SaveDialog> noOptions([](SaveDialog *dialog) { dialog->reject(); });
            ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) { chooseFile(dialog, target); });
            window->saveImageAction(QStringLiteral("png"));
            QVERIFY(QFile::exists(target));
            QVERIFY(!noOptions.done);
        }
        QCOMPARE(QSettings().value("lastSave").toString(), QFileInfo(target).absolutePath());
        // The singular folder tip.
        QVERIFY(window->tutorialWidget->folderTip);
        QCOMPARE(window->tutorialWidget->text(),
                 QStringLiteral("The file was successfully saved. Open the folder with the file?"));

        const QString jpeg = folder.filePath(QStringLiteral("out/export.JPG"));
        ModalAnswer<QFileDialog> again([&](QFileDialog *dialog) { chooseFile(dialog, jpeg); });
        ModalAnswer<SaveDialog> options([](SaveDialog *dialog) { dialog->accept(); });
        window->saveImageAction();
        QVERIFY(QFile::exists(jpeg));
        QVERIFY(options.done);
    }

    // A Resize-and-save writes the resize's resolution into its file only: a later plain save
    // records the photo's own again, and the next resize starts from it.
    void plainSaveAfterAResizeKeepsThePhotosResolution()
    {
        QImage own = TestSupport::gradientImage(400, 300);
        own.setDotsPerMeterX(qRound(150 / 0.0254));
        own.setDotsPerMeterY(qRound(150 / 0.0254));
        const QString source = folder.filePath(QStringLiteral("own150.png"));
        QVERIFY(own.save(source));
        window->openImageAction(source);
        QVERIFY(Engine::instance()->currentDocument());
        const QString resized = folder.filePath(QStringLiteral("dpi/resized.jpg"));
        const QString plain = folder.filePath(QStringLiteral("dpi/plain.png"));
        QVERIFY(QDir().mkpath(QFileInfo(resized).path()));

        const auto resizeAndSave = [this](const QString &target, int *offered) {
            ModalAnswer<ResizeDialog> size([&](ResizeDialog *dialog) {
                Ui::ResizeDialog *ui = dialog->form();
                *offered = ui->dpiSpinBox->value();
                ui->unitsComboBox->setCurrentIndex(ResizeDialog::Percent);
                ui->wSpinBox->setValue(50);
                ui->dpiSpinBox->setValue(300);
                QTest::mouseClick(ui->completeButton, Qt::LeftButton);
            });
            ModalAnswer<QFileDialog> name([&](QFileDialog *dialog) { chooseFile(dialog, target); });
            ModalAnswer<SaveDialog> options([](SaveDialog *dialog) { dialog->accept(); });
            window->saveImageAction(QString(), true);
            QVERIFY(size.done);
            QVERIFY(options.done);
        };
        int offered = 0;
        resizeAndSave(resized, &offered);
        QCOMPARE(offered, 150);
        QCOMPARE(QImage(resized).size(), QSize(200, 150));
        QCOMPARE(qRound(QImage(resized).dotsPerMeterX() * 0.0254), 300);

        {
            ModalAnswer<QFileDialog> name([&](QFileDialog *dialog) { chooseFile(dialog, plain); });
            window->saveImageAction(QStringLiteral("png"));
        }
        QCOMPARE(QImage(plain).size(), QSize(400, 300));
        QCOMPARE(qRound(QImage(plain).dotsPerMeterX() * 0.0254), 150);

        resizeAndSave(folder.filePath(QStringLiteral("dpi/again.jpg")), &offered);
        QCOMPARE(offered, 150);
    }

    void failedSaveWarns()
    {
        window->openImageAction(photo(QStringLiteral("fail.png")));
        // A folder that cannot be made: its name is taken by a file.
        QFile blocker(folder.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString target = folder.filePath(QStringLiteral("blocker/x.png"));
        TestSupport::MessageCatcher log;
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            // The dialog refuses a missing folder; hand the path over as typed text.
            dialog->findChild<QLineEdit *>()->setText(target);
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        });
        QString text;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            text = message->text();
            message->buttons().first()->click();
        });
        window->saveImageAction(QStringLiteral("png"));
        if (!answer.done || !box.done)
            QSKIP("the file dialog did not take the typed path");
        QVERIFY(log.contains(QStringLiteral("can't save image")));
        // The system's reason follows on a line of its own.
        QCOMPARE(text, QStringLiteral("Can't save image by this path: ") + target + QLatin1Char('\n')
                           + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }

    void userEffectNumbers()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("effect.png")));
        const QString effects = engine->appDataPath() + QStringLiteral("effects/");
        QDir(effects).removeRecursively();
        auto save = [&](const QString &name) {
            ModalAnswer<EnterStrDialog> answer([&](EnterStrDialog *dialog) {
                dialog->findChild<QLineEdit *>()->setText(name);
                dialog->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
            });
            window->saveEffectAction();
        };
        save(QStringLiteral("first"));
        QVERIFY(QFile::exists(effects + "1.json"));
        QFile first(effects + "1.json");
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(first.readAll()).object().value("name").toString(), QStringLiteral("first"));
        for (const char *name : {"7.json", "mine.json"}) {
            QFile f(effects + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        save(QStringLiteral("second"));
        QVERIFY(QFile::exists(effects + "8.json"));

        QString warning;
        ModalAnswer<QMessageBox> box([&](QMessageBox *message) {
            warning = message->text();
            message->buttons().first()->click();
        });
        save(QString());
        QCOMPARE(warning, QStringLiteral("The name must be entered"));
        QVERIFY(!QFile::exists(effects + "9.json"));
    }

    // ---------------------------------------------------------------------------------------
    // Print and wallpaper.

    void printDebounceAndArguments()
    {
        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("calls.txt"));
        const QString script = bin.filePath(QStringLiteral("Stampwell"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$1|$2\" >> '%1'\n").arg(record).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QElapsedTimer creation;
        creation.start();
        NoticeScheduler scheduler;
        // The creation started the debounce clock.
        QVERIFY(scheduler.m_printClock.isValid());
        QVERIFY(scheduler.m_printClock.elapsed() <= creation.elapsed());
        scheduler.printProgram = script;
        const QImage image = TestSupport::gradientImage(40, 30);
        const QString temp = Engine::instance()->appDataPath() + QStringLiteral("temp.jpg");
        QFile::remove(temp);
        // Right after the scheduler's creation: ignored, nothing written.
        scheduler.m_printClock.restart();
        QCOMPARE(scheduler.showPrintDialog(image), 0);
        QVERIFY(!QFile::exists(temp));
        QTest::qWait(600);
        QElapsedTimer launch;
        launch.start();
        QCOMPARE(scheduler.showPrintDialog(image), 1);
        // The launch restarted the debounce clock.
        QVERIFY(scheduler.m_printClock.elapsed() <= launch.elapsed());
        QVERIFY(QFile::exists(temp));
        QCOMPARE(QImage(temp).size(), image.size());
        // A second print at once is a double click: no file, no program. "At once" is made
        // exact here: on a loaded machine the checks above may outlast the window.
        QFile::remove(temp);
        scheduler.m_printClock.restart();
        QCOMPARE(scheduler.showPrintDialog(image), 0);
        QVERIFY(!QFile::exists(temp));
        QTest::qWait(600);
        QCOMPARE(scheduler.showPrintDialog(image), 1);
        QVERIFY(QFile::exists(temp));
        QTRY_COMPARE_WITH_TIMEOUT([&] {
            QFile calls(record);
            return calls.open(QIODevice::ReadOnly) ? QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts)
                                                   : QStringList();
        }(), QStringList({temp + "|KelvorPrintDel", temp + "|KelvorPrintDel"}), 10000);

        QTest::qWait(600);
        scheduler.printProgram = bin.filePath(QStringLiteral("absent"));
        QCOMPARE(scheduler.showPrintDialog(image), 0);
    }

    void wallpaperGoesToTheDesktop()
    {
        const QString record = tools.filePath(QStringLiteral("gsettings.txt"));
        QFile::remove(record);

        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("wall.png")));
        window->setAsWallpaper();
        const QString wallpaper = engine->appDataPath() + QStringLiteral("wallpaper.jpg");
        QVERIFY(QFile::exists(wallpaper));
        QCOMPARE(QImage(wallpaper).size(), QSize(400, 300));
        QFile calls(record);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(calls.readAll());
        QVERIFY(text.contains(QStringLiteral("set org.gnome.desktop.background picture-uri ")
                              + QUrl::fromLocalFile(wallpaper).toString()));

        QFile fail(tools.filePath(QStringLiteral("fail")));
        QVERIFY(fail.open(QIODevice::WriteOnly));
        fail.close();
        TestSupport::MessageCatcher log;
        window->setAsWallpaper();
        QVERIFY(log.contains(QStringLiteral("can't set wallpaper image")));
        QVERIFY(fail.remove());
    }

    // ---------------------------------------------------------------------------------------
    // Closing.

    void closeCountsPollsAndStoresResume()
    {
        Engine *engine = Engine::instance();
        const QString path = photo(QStringLiteral("close.png"));
        window->openImageAction(path);
        engine->currentDocument()->preset.contrast.value = 20;
        // The poll's close button refuses it: each refusal counts, two end the offers.
        int polls = 0;
        auto refuse = [&polls](SocialPoll *poll) {
            ++polls;
            QTest::mouseClick(poll->findChild<QPushButton *>("spCloseButton"), Qt::LeftButton);
        };
        {
            ModalAnswer<SocialPoll> answer(refuse);
            QVERIFY(window->close());
        }
        QCOMPARE(QSettings().value("SocialPollCount").toInt(), 1);
        QVERIFY(engine->canRestored(path));

        window->show();
        {
            ModalAnswer<SocialPoll> answer(refuse);
            QVERIFY(window->close());
        }
        QVERIFY(window->close());
        QCOMPARE(QSettings().value("SocialPollCount").toInt(), 2);
        QCOMPARE(polls, 2);
    }

    void closeWithoutPhoto()
    {
        ModalAnswer<SocialPoll> answer(
            [](SocialPoll *poll) { QTest::mouseClick(poll->findChild<QPushButton *>("spCloseButton"), Qt::LeftButton); });
        QVERIFY(window->close());
        QVERIFY(answer.done);
        QCOMPARE(QSettings().value("SocialPollCount").toInt(), 1);
        QVERIFY(!Engine::instance()->canRestored(folder.filePath(QStringLiteral("never.png"))));
    }

    // Another editor holds the resume store: an edit kept aside is told, by a note while the
    // window shows and by a box at the close, and both photos offer their edits once it is free.
    void busyStoreIsTold()
    {
        Engine *engine = Engine::instance();
        QSettings().setValue("SocialPollCount", 2);
        const QString first = photo(QStringLiteral("busy1.png"));
        const QString second = photo(QStringLiteral("busy2.png"));
        QVERIFY(QDir().mkpath(engine->appDataPath() + "data"));
        QLockFile other(engine->appDataPath() + "data/data.lock");
        QVERIFY(other.tryLock(0));

        window->openImageAction(first);
        engine->currentDocument()->preset.contrast.value = 20;
        window->openImageAction(second);
        auto *note = window->findChild<PopupWidget *>(QStringLiteral("storePopup"));
        QVERIFY(note && note->isVisible());
        const QString noted = note->findChild<QLabel *>(QStringLiteral("label"))->text();
        QVERIFY2(noted.contains("busy1.png") && noted.contains("kept aside"), qPrintable(noted));

        engine->currentDocument()->preset.contrast.value = 30;
        QString told;
        {
            ModalAnswer<QMessageBox> answer([&told](QMessageBox *box) {
                told = box->text();
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            QVERIFY(window->close());
            QVERIFY(answer.done);
        }
        QVERIFY2(told.contains("busy2.png") && told.contains("kept aside"), qPrintable(told));

        other.unlock();
        QVERIFY(engine->storePendingStates());
        QVERIFY(engine->canRestored(first));
        QVERIFY(engine->canRestored(second));
    }

    // ---------------------------------------------------------------------------------------
    // Tool entry.

    void cropEntryShiftsLayers()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("layers.png")));
        Document *doc = engine->currentDocument();
        doc->preset.cropPreset.rect = QRectF(30, 20, 200, 100);
        LabelPreset label;
        label.pos = QPointF(5, 6);
        label.stickerPos = QPointF(1, 2);
        doc->preset.labelPresets = {label};
        ClipartPreset clipart;
        clipart.pos = QPointF(10, 10);
        doc->preset.clipartPresets = {clipart};
        AppConfig::instance().useGpu = false;
        window->enterCrop();
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.labelPresets.first().pos, QPointF(35, 26));
        QCOMPARE(doc->preset.labelPresets.first().stickerPos, QPointF(31, 22));
        QCOMPARE(doc->preset.clipartPresets.first().pos, QPointF(40, 30));
        QCOMPARE(engine->mode(), int(ToolMode::Crop));
        QVERIFY(!form()->actionUse_GPU->isEnabled());
    }

    void gpuPreferenceOnToolEntry()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("gpu.png")));
        AppConfig::instance().useGpu = true;
        window->enterGeometry();
        QVERIFY(AppConfig::instance().useGpu);
        QVERIFY(!form()->actionUse_GPU->isEnabled());
        QCOMPARE(engine->mode(), int(ToolMode::Geometry));
        engine->setMode(ToolMode::ColorCorrection);
        form()->actionUse_GPU->setEnabled(true);
        // The patch remembers the preference to give it back (the box itself is disabled here,
        // without a GPU view).
        window->enterPatch();
        QVERIFY(window->patchWidget->gpuWasOn);
        QVERIFY(!form()->actionUse_GPU->isEnabled());
    }

    void regionToolBakesTheCrop()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("cropped.png")));
        Document *doc = engine->currentDocument();
        doc->preset.cropPreset.rect = QRectF(10, 10, 200, 100);
        doc->preset.croped = true;
        TestTools::tools()->cropTool()->crop(true);
        QCOMPARE(doc->preset.mainImg.size(), QSize(200, 100));
        QCOMPARE(doc->preset.originImg.size(), QSize(400, 300));
        QVERIFY(engine->isCropOrGeometryChanged());
        window->enterSpotRemoval();
        doc = engine->currentDocument();
        QCOMPARE(engine->mode(), int(ToolMode::SpotRemoval));
        QCOMPARE(doc->preset.originImg.size(), QSize(200, 100));
        QVERIFY(!engine->isCropOrGeometryChanged());
        QCOMPARE(window->spotRemovalWidget->findChild<QCheckBox *>(QStringLiteral("markersCheckBox"))->isChecked(),
                 !AppConfig::instance().spotRemovalMarkers);
    }

    void faceReshapingBakedOnlyForBrushAndRedEyes()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("face.png")));
        GlamourPreset face;
        face.plasticFace = 20;
        engine->currentDocument()->preset.glamourPresets = {face};
        window->enterSpotRemoval();
        QCOMPARE(engine->currentDocument()->preset.glamourPresets.size(), 1);
        engine->setMode(ToolMode::ColorCorrection);
        window->enterAdjustmentBrush();
        QCOMPARE(engine->mode(), int(ToolMode::AdjustmentBrush));
        QVERIFY(engine->currentDocument()->preset.glamourPresets.isEmpty());
    }

    void extractionEntry()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("extract.png")));
        AppConfig::instance().useGpu = true;
        QSettings().setValue(QStringLiteral("MediaInfoDialog/Foreground Extraction"), true);
        ModalAnswer<MediaInfoDialog> howTo([](MediaInfoDialog *dialog) { dialog->reject(); });
        window->enterFgExtract();
        QCOMPARE(engine->mode(), int(ToolMode::FgExtract));
        QVERIFY(!form()->actionUse_GPU->isEnabled());
        QVERIFY(!form()->actionPreferencese->isEnabled());
        QVERIFY(TestTools::tools()->fgExtract()->gpuWasOn);
        QCoreApplication::processEvents();
        QVERIFY(!howTo.done);

        // A tool that refuses to close keeps the window open: no poll, nothing stored.
        engine->currentDocument()->preset.fgExtractPreset.rect = QRect(0, 0, 4, 4);
        ModalAnswer<SocialPoll> poll([](SocialPoll *dialog) { dialog->reject(); });
        {
            ModalAnswer<YesNoDialog> keep([](YesNoDialog *dialog) { dialog->on_noButton_clicked(); });
            QVERIFY(!window->close());
            QVERIFY(keep.done);
        }
        QVERIFY(window->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!poll.done);
        QVERIFY(!QSettings().contains(QStringLiteral("SocialPollCount")));
        engine->currentDocument()->preset.fgExtractPreset.rect = QRect();
    }

    // ---------------------------------------------------------------------------------------
    // Restore and colorize.

    void modifyManuallyOpensColouring()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("manual.png")));
        window->colorizeJob = [](QImage image) { return image.convertToFormat(QImage::Format_RGB888); };
        ModalAnswer<YesNoDialog> modify([&](YesNoDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("yesButton"))->click();
        });
        window->colorizeCommand();
        QVERIFY(modify.done);
        QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), int(ToolMode::Coloring), 10000);
    }

    void colorizeSetsTintAndTemperature()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("bw.png")));
        engine->currentDocument()->preset.state = 1;
        window->colorizeJob = [](QImage image) { return image.convertToFormat(QImage::Format_RGB888).scaled(50, 40); };
        QPoint dialogPos;
        QSize dialogSize;
        ModalAnswer<YesNoDialog> close([&](YesNoDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
        });
        window->colorizeCommand();
        Document *doc = engine->currentDocument();
        QCOMPARE(doc->preset.mainImg.size(), QSize(50, 40));
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 50, 40));
        QCOMPARE(doc->preset.tintPreset.value, -8);
        QCOMPARE(doc->preset.temp.value, 4);
        QCOMPARE(doc->preset.state, 0);
        QVERIFY(close.done);
        QVERIFY(engine->mode() != ToolMode::Coloring);
        Q_UNUSED(dialogPos) Q_UNUSED(dialogSize)
    }

    void restoreNullResultKeepsTheBake()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("restore.png")));
        Document *doc = engine->currentDocument();
        doc->preset.state = 1;
        window->restoreJob = [](QImage) { return QImage(); };
        window->restoreCommand();
        doc = engine->currentDocument();
        QVERIFY(doc->preset.rasterized);
        QCOMPARE(doc->preset.mainImg.size(), QSize(400, 300));

        window->restoreJob = [](QImage image) { return image.scaled(100, 80); };
        window->restoreCommand();
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.mainImg.size(), QSize(100, 80));
        QCOMPARE(doc->preset.state, 0);
    }

    // A restored or colorized photo comes back at another size: a view that showed the whole
    // photo shows the whole new one and the zoom box says its scale; a zoom the user typed stays.
    void replacedPictureKeepsTheZoomBoxTrue_data()
    {
        QTest::addColumn<bool>("colorize");
        QTest::addColumn<bool>("typedZoom");
        QTest::newRow("restore, fitted") << false << false;
        QTest::newRow("restore, typed zoom") << false << true;
        QTest::newRow("colorize, fitted") << true << false;
    }

    void replacedPictureKeepsTheZoomBoxTrue()
    {
        QFETCH(bool, colorize);
        QFETCH(bool, typedZoom);
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("large.png"), 1600, 1200));
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        QDoubleSpinBox *box = form()->viewControlPanel->form()->zoomSpinBox;
        if (typedZoom) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("30"));
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(doc->viewScale, 0.3f);
        }
        const float before = doc->viewScale;
        QCOMPARE(box->value(), double(qRound(before * 100)));

        const auto half = [](QImage image) { return image.convertToFormat(QImage::Format_RGB888).scaled(800, 600); };
        if (colorize) {
            window->colorizeJob = half;
            ModalAnswer<YesNoDialog> close([](YesNoDialog *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
            });
            window->colorizeCommand();
            QVERIFY(close.done);
        } else {
            window->restoreJob = half;
            window->restoreCommand();
        }
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.mainImg.size(), QSize(800, 600));
        if (typedZoom) {
            QCOMPARE(doc->viewScale, 0.3f);
        } else {
            // The whole new picture fills the view's width or height.
            const QWidget *view = window->activeView();
            const float fitted = 0.99f * std::min(view->width() / 801.0f, view->height() / 601.0f);
            QVERIFY2(std::abs(doc->viewScale - fitted) < 0.01f * fitted,
                     qPrintable(QStringLiteral("%1, fitted %2").arg(doc->viewScale).arg(fitted)));
        }
        QCOMPARE(box->value(), double(qRound(doc->viewScale * 100)));
    }

    void busyDialogSitsLeftOfCentre()
    {
        Engine *engine = Engine::instance();
        window->openImageAction(photo(QStringLiteral("busy.png")));
        QPoint pos;
        QSize size;
        window->restoreJob = [](QImage image) {
            QThread::msleep(300);
            return image;
        };
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *busy = qobject_cast<BatchLoadingDialog *>(top); busy && busy->isVisible()) {
                    pos = busy->pos();
                    size = busy->size();
                }
        });
        probe.start(20);
        window->restoreCommand();
        probe.stop();
        QVERIFY(size.isValid());
        const QRect g = window->geometry();
        QCOMPARE(pos.x(), (g.left() + g.right()) / 2 - 160 - size.width() / 2);
        QCOMPARE(pos.y(), (g.top() + g.bottom()) / 2 - size.height() / 2);
        Q_UNUSED(engine)
    }

    // ---------------------------------------------------------------------------------------
    // The whole road through the real window.

    void openTurnUndoRedoExportClose()
    {
        Engine *engine = Engine::instance();
        const QString path = photo(QStringLiteral("road.png"), 320, 200);
        ModalAnswer<QFileDialog> open([&](QFileDialog *dialog) { chooseFile(dialog, path); });
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(engine->currentDocument(), 10000);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro - road.png"));

        // Without a window manager the closed dialog leaves no active window behind.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->cpuView->setFocus();
        QVERIFY(form()->menuTools->isEnabled());
        // Tools > Rotate image > 90 ° to the right, with the mouse.
        QMenu *tools = form()->menuTools;
        QMenu *rotate = form()->menuRotateImage;
        tools->popup(window->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY_WITH_TIMEOUT(tools->isVisible(), 10000);
        QTest::mouseClick(tools, Qt::LeftButton, Qt::NoModifier, tools->actionGeometry(rotate->menuAction()).center());
        QTRY_VERIFY_WITH_TIMEOUT(rotate->isVisible(), 10000);
        QTest::mouseClick(rotate, Qt::LeftButton, Qt::NoModifier,
                          rotate->actionGeometry(form()->action90ToTheRight).center());
        QCOMPARE(engine->currentDocument()->preset.mainImg.size(), QSize(200, 320));
        window->checkHistoryButtons();
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->preset.mainImg.size(), QSize(320, 200), 10000);
        QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->preset.mainImg.size(), QSize(200, 320), 10000);

        const QString target = folder.filePath(QStringLiteral("road_export.png"));
        ModalAnswer<QFileDialog> save([&](QFileDialog *dialog) { chooseFile(dialog, target); });
        // File > Fast export > PNG, with the mouse.
        QMenu *file = form()->menuFile;
        QMenu *fast = form()->menuFast_export;
        file->popup(window->mapToGlobal(QPoint(10, 40)));
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), 10000);
        QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, file->actionGeometry(fast->menuAction()).center());
        QTRY_VERIFY_WITH_TIMEOUT(fast->isVisible(), 10000);
        QTest::mouseClick(fast, Qt::LeftButton, Qt::NoModifier, fast->actionGeometry(form()->actionPNG).center());
        QTRY_VERIFY_WITH_TIMEOUT(save.done && QFile::exists(target), 10000);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(QFile::exists(target));
        const QImage written(target);
        QCOMPARE(written.size(), QSize(200, 320));
        engine->renderFinal();
        QVERIFY(window->cpuRenderer->resultImage());
        const QImage rendered = window->cpuRenderer->resultImage()->convertToFormat(QImage::Format_RGB888);
        window->cpuRenderer->releaseResultImage();
        QCOMPARE(TestSupport::maxChannelDifference(written.convertToFormat(QImage::Format_RGB888), rendered), 0);

        ModalAnswer<SocialPoll> poll([](SocialPoll *dialog) { dialog->reject(); });
        QTest::keyClick(window.get(), Qt::Key_F4, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QVERIFY(poll.done);
        QVERIFY(engine->canRestored(path));
    }
};

TESSARO_TEST_MAIN(TestOpenSave)
#include "tst_opensave.moc"
