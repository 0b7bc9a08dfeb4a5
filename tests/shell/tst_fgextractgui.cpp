// Foreground extraction and red-eye removal driven through the real main window: strokes and
// clicks on the CPU view, the panels' own buttons, the engine and the renderer.

#include "testsupport.h"
#include "toolrig.h"
#include "mainwindowfixture.h"

#include "algorithms/facerecognize.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "panels/colorsheetwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/retouchwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/fgextracttool.h"
#include "tools/redeyestool.h"
#include "ui_mainwindow.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>

#include <memory>

namespace {

// Left half dark blue, right half light yellow.
QImage twoRegions(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Rows are reached through scanLine because QImage pads them to a multiple of four bytes,
        // so a width not divisible by four would shift pixels if the buffer were walked as one
        // run.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // At the 400 pixels used here, columns 0 to 199 are dark and 200 to 399 light, so the
            // strokes at x 60 to 100 and 300 to 340 stay clear of the edge.
            const bool left = x < width / 2;
            row[3 * x] = left ? 20 : 230;
            row[3 * x + 1] = left ? 30 : 220;
            row[3 * x + 2] = left ? 90 : 120;
        }
    }
    return image;
}

} // namespace

// Qt Test runs init() and cleanup() around each test, so every test gets its own window, while the
// temporary folder, the working folder and the usage sink are set up once for the whole class.
class TestFgExtractGui : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    QWidget *page() const { return window->controlLayout->currentWidget(); }
    Engine *engine() const { return Engine::instance(); }

    // Returns null when the photo can't be saved or opened, so callers check the result before
    // going on. The tests ask the engine for the current document again after editing steps
    // instead of relying on this pointer.
    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        // PNG is lossless, which the exact colour comparisons after the composite depend on.
        if (!twoRegions(400, 300).save(path))
            return nullptr;
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        window->viewLayout->setCurrentWidget(window->cpuView);
        window->form()->controlWidget->setEnabled(true);
        // Pending events are handled before the fit, so that it works on the window as it now
        // stands.
        QCoreApplication::processEvents();
        engine()->fitInView();
        engine()->waitRenderer();
        if (FaceRecognize *faces = engine()->faceRecognize())
            faces->setFilled(true);
        return engine()->currentDocument();
    }

    // Where an image pixel shows on the view, in widget pixels.
    QPoint onView(QPointF image) const
    {
        // The transform yields device pixels, and dividing by dpiFactor turns them into widget
        // pixels: device 300 at a factor of 2 is widget 150. toPoint() rounds, so mapping back may
        // miss the original pixel slightly.
        const QPointF device = engine()->currentDocument()->mainTransform.map(image);
        return (device / double(dpiFactor)).toPoint();
    }

    // Needs at least one point, since first() and last() are not valid on an empty vector. The
    // last point of a longer stroke gets both a move and the release; a single point gives just a
    // press and a release.
    void stroke(const QVector<QPointF> &imagePoints)
    {
        CpuView *view = window->cpuView;
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, onView(imagePoints.first()));
        for (const QPointF &p : imagePoints.mid(1))
            QTest::mouseMove(view, onView(p));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, onView(imagePoints.last()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // Widget and device pixels coincide at this factor.
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // This sink discards what it receives; cleanupTestCase() replaces it with an empty one.
        UsageTracker::setSink([](const QStringList &) {});
    }

    void cleanupTestCase()
    {
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        // Settings left by an earlier test are wiped before the window is built, and the dialog's
        // key has to be written after the wipe to survive it.
        QSettings().clear();
        // The how-to dialog of the extraction is not shown again.
        QSettings().setValue(QStringLiteral("MediaInfoDialog/Foreground Extraction"), true);
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
    }

    void cleanup()
    {
        // Qt Test calls this after a failed test too, so the next init() doesn't start with the
        // old window.
        MainWindowStage::tearDown(window);
    }

    void extractionFromStrokesToComposite()
    {
        Document *doc = openPhoto();
        QVERIFY(doc);
        window->enterFgExtract();
        QCOMPARE(engine()->mode(), int(ToolMode::FgExtract));
        FgExtractWidget *panel = window->fgExtractWidget;
        QCOMPARE(page(), static_cast<QWidget *>(panel));
        FgExtract *tool = TestTools::tools()->fgExtract();
        // The tool's view is not assumed to be set once the mode has changed, so a repaint is
        // requested and the test polls for up to ten seconds before sending strokes.
        window->cpuView->update();
        QTRY_VERIFY_WITH_TIMEOUT(tool->view, 10000);

        doc = engine()->currentDocument();
        // Baseline for the history check below, taken after entering the tool so that entries made
        // earlier don't count.
        const int entries = doc->history.size();
        const auto info = [panel] { return panel->findChild<QLabel *>(QStringLiteral("infoLabel"))->text(); };
        auto *smoothing = panel->findChild<QSlider *>(QStringLiteral("s1EdgeSmoothSlider"));
        stroke({QPointF(60, 100), QPointF(100, 150), QPointF(60, 200)});
        // The tool's strokes reach the panel's hint and stroke controls.
        QCOMPARE(info(), QStringLiteral("Choose the \"Background\" brush."));
        // One kind of stroke is not enough: smoothing stays disabled until the background has been
        // marked as well.
        QVERIFY(!smoothing->isEnabled());
        panel->findChild<QPushButton *>(QStringLiteral("s1BgRadioButton"))->click();
        stroke({QPointF(340, 100), QPointF(300, 150), QPointF(340, 200)});
        QCOMPARE(info(), QStringLiteral("Click \"Next\" and fix the shortcomings"));
        QVERIFY(smoothing->isEnabled());
        doc = engine()->currentDocument();
        // The two strokes add one history entry apiece.
        QCOMPARE(doc->history.size(), entries + 2);
        const FgExtractPreset &fg = doc->preset.fgExtractPreset;
        // The segmentation split the photo at its edge.
        const QImage &mask = fg.mask;
        // Positions are fractions of the mask's own size, so the check doesn't assume it matches
        // the photo. In a mask 400 wide these are columns 50 and 350, on either side of the edge:
        // 255 marks the object, 0 the background.
        QCOMPARE(int(mask.constScanLine(mask.height() / 2)[mask.width() / 8]), 255);
        QCOMPARE(int(mask.constScanLine(mask.height() / 2)[7 * mask.width() / 8]), 0);

        auto *next = panel->findChild<QPushButton *>(QStringLiteral("nextButton"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(panel->step(), 1);
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(panel->step(), 2);
        QVERIFY(!engine()->currentDocument()->preset.fgExtractPreset.object.isNull());

        auto *sheet = panel->findChild<ColorSheetWidget *>(QStringLiteral("colorWidget"));
        auto *grey = sheet->findChild<QFrame *>(QStringLiteral("c2"));
        // geometry() is in the parent's coordinates, which is what a click sent to the sheet
        // rather than to the swatch needs.
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, grey->geometry().center());
        QCOMPARE(engine()->currentDocument()->preset.fgExtractPreset.bgColor, (rgb8{127, 127, 127}));

        QTest::mouseClick(next, Qt::LeftButton); // Apply
        doc = engine()->currentDocument();
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        QVERIFY(doc->preset.fgExtractUsed);
        const QImage &photo = doc->preset.mainImg;
        QCOMPARE(photo.size(), QSize(400, 300));
        // Both samples lie far from the edge at x 200, so blending there can't disturb the exact
        // colours: the light side has become the chosen grey, and the dark side is unchanged.
        QCOMPARE(photo.pixelColor(380, 150), QColor(127, 127, 127));
        QCOMPARE(photo.pixelColor(60, 150), QColor(20, 30, 90));
        // Applying replaces the original image too, not just the working one.
        QCOMPARE(doc->preset.originImg, photo);
        // No history entry keeps extraction masks.
        for (const Preset &entry : doc->history)
            QVERIFY(entry.fgExtractPreset.cLines.isNull());
    }

    void redEyesByClick()
    {
        Document *doc = openPhoto();
        QVERIFY(doc);
        // The retouch hub hides the red-eye button: the engine's mode signal opens the tool.
        if (QWidget *button = window->retouchWidget->findChild<QWidget *>(QStringLiteral("redEyesButton")))
            QVERIFY(button->isHidden());
        emit engine()->toolRequested(ToolMode::RedEyes);
        QCOMPARE(engine()->mode(), int(ToolMode::RedEyes));
        QCOMPARE(page(), static_cast<QWidget *>(window->redEyesWidget));
        window->cpuView->update();
        QTRY_VERIFY_WITH_TIMEOUT(TestTools::tools()->redEyesTool()->view, 10000);

        const QPoint at = onView(QPointF(120, 80));
        QTest::mouseClick(window->cpuView, Qt::LeftButton, Qt::NoModifier, at);
        doc = engine()->currentDocument();
        const QVector<RedEyesRegion> &regions = doc->preset.redEyesPreset.regions;
        QCOMPARE(regions.size(), 1);
        // The click was rounded to a whole widget pixel, so the expected centre is found by
        // mapping that rounded point back, not by taking (120, 80) itself.
        const QPointF expected = doc->mainTransform.inverted().map(QPointF(at) * double(dpiFactor)).toPoint();
        QCOMPARE(regions[0].mask.pos, expected);
        // Ties the mapped point to the intended pixel, as the comparison above would also pass if
        // the transform were wrong in both directions.
        QVERIFY(std::abs(expected.x() - 120) <= 2 && std::abs(expected.y() - 80) <= 2);
        QCOMPARE(regions[0].mask.mask.size(), QSize(30, 30));

        QTest::mouseClick(window->redEyesWidget->findChild<QPushButton *>(QStringLiteral("completeButton")),
                          Qt::LeftButton);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        // Completing the tool returns to the retouch page and keeps the region in the preset.
        QCOMPARE(engine()->currentDocument()->preset.redEyesPreset.regions.size(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here.
TESSARO_TEST_MAIN(TestFgExtractGui)
#include "tst_fgextractgui.moc"
