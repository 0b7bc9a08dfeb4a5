// The text and clipart tools in the real main window: the decor group adds a text layer that the
// CPU preview and the full-resolution result show, and the clipart hub lists the catalogue the
// loader delivered and adds a layer from a tile.
#include "testsupport.h"
#include "documents.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QStackedLayout>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/colordialog.h"
#include "loaders/tonetexturesloader.h"
#include "panels/clipartwidget.h"
#include "panels/labelwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "ui_clipartwidget.h"
#include "ui_labelwidget.h"
#include "ui_mainwindow.h"
#include "ui_modepanel.h"

namespace {

// Pixels brighter than 200 in every channel.
int brightPixels(const QImage &image)
{
    int n = 0;
    // One conversion up front gives pixelColor() a single known format, whatever the view or the
    // clipboard delivered.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            // The limit is strict and holds for all three channels: (201, 201, 201) counts, (255,
            // 255, 200) does not.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++n;
        }
    return n;
}

} // namespace

// One window and one document serve both tests, set up in initTestCase() and taken down in
// cleanupTestCase(). The text layer added by the first test is still in the document when the
// second runs, so new checks should compare with a count taken beforehand instead of assuming an
// empty document.
class TestDecorWindow : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Document *openDarkPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("dark.png"));
        // A grey of 40 lies far below the limit of 200 in brightPixels(), so the photo itself adds
        // nothing to the count and bright pixels must come from a layer.
        TestSupport::solidImage(600, 400, QColor(40, 40, 40)).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        window->viewLayout->setCurrentWidget(window->cpuView);
        window->form()->modePanel->setGroupButtonsEnabled(true);
        window->form()->controlWidget->setEnabled(true);
        // Pending resizes and queued signals are delivered before the photo is fitted into the
        // view.
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // The data folders (cliparts, stickers, text styles) lie beside the executable.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // Set before the window is constructed, because the tests read their images from the CPU
        // view.
        AppConfig::instance().useGpu = false;
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        // The window filters the events of the whole application from here on; cleanupTestCase()
        // takes the filter out again before the window is destroyed.
        qApp->installEventFilter(window.get());
        window->showNormal();
        window->resize(1200, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(openDarkPhoto());
    }

    void cleanupTestCase()
    {
        Engine *engine = Engine::instance();
        // The order matters: rendering ends first, the tool is left while its panel still exists,
        // then the documents close and the window goes last.
        engine->waitRenderer();
        engine->setMode(ToolMode::ColorCorrection);
        qApp->removeEventFilter(window.get());
        closeAllDocuments();
        window.reset();
        QDir::setCurrent(savedCurrent);
    }

    void textFromTheDecorGroupShowsInPreviewAndResult()
    {
        Engine *engine = Engine::instance();
        Document *doc = engine->currentDocument();
        window->form()->modePanel->form()->decorButton->click();
        QCOMPARE(engine->mode(), int(ToolMode::Label));
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->labelWidget));
        // The text size offered is a tenth of the visible height in image pixels.
        QCOMPARE(window->labelWidget->form()->sizeSpinBox->value(),
                 int(doc->mainVisibleRect.height() * 0.1 / doc->viewScale));
        engine->waitRenderer();
        // The pointer can be null when no image is there yet; the baseline then counts as zero.
        const QImage *before = window->cpuView->currentImage();
        const int brightBefore = before ? brightPixels(*before) : 0;

        window->labelWidget->form()->addButton->click();
        QCOMPARE(doc->preset.labelPresets.size(), 1);
        // The layer is in the preset at once, but its picture comes with a later render. The image
        // pointer is therefore fetched anew at each poll, and more than 20 extra bright pixels are
        // asked for.
        QTRY_VERIFY_WITH_TIMEOUT(window->cpuView->currentImage()
                                     && brightPixels(*window->cpuView->currentImage()) > brightBefore + 20,
                                 10000);

        // Emptied first, so a picture left from before cannot pass for the result.
        QGuiApplication::clipboard()->clear();
        engine->copyImageToClipboard();
        const QImage result = QGuiApplication::clipboard()->image();
        // The copied picture has the photo's own size, not that of the fitted preview.
        QCOMPARE(result.size(), QSize(600, 400));
        QVERIFY(brightPixels(result) > 20);
    }

    void catalogueTileAddsAClipart()
    {
        Engine *engine = Engine::instance();
        Document *doc = engine->currentDocument();
        engine->clipartsLoader()->wait();
        // The end of the loader does not mean that the panel has its entries yet; polling keeps
        // the event loop running until they are delivered.
        QTRY_VERIFY_WITH_TIMEOUT(window->clipartWidget->categories().value(QStringLiteral("All")).size() >= 5,
                                 10000);
        window->enterClipartFromCatalog();
        QCOMPARE(engine->mode(), int(ToolMode::Clipart));
        QListWidget *list = window->clipartWidget->form()->previewWidget;
        // "Choose from file" and the four catalogue pictures under "All".
        QCOMPARE(list->count(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 10000);
        const int before = doc->preset.clipartPresets.size();
        // Item rectangles are in viewport coordinates, so the viewport gets the click. Row 0 is
        // the file chooser, which makes row 1 the first catalogue picture.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(doc->preset.clipartPresets.size(), before + 1);
        // The new layer must come with a real size, since an empty one would show nothing.
        QVERIFY(!doc->preset.clipartPresets.last().size.isEmpty());
    }
};

TESSARO_TEST_MAIN(TestDecorWindow)
#include "tst_decorwindow.moc"
