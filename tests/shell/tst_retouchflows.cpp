// The patch, spot-removal and noise-reduction tools used through the real main window: the
// group pages, the view's mouse and the panels' controls.
#include "algorithms/patchtool/patchtool.h"
#include "testsupport.h"
#include "toolrig.h"
#include "mainwindowfixture.h"

#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/header.h"
#include "panels/compositionwidget.h"
#include "panels/denoisewidget.h"
#include "panels/miniview.h"
#include "panels/patchwidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "tools/denoise.h"
#include "tools/patch.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Noise over a gradient, so both the denoise and a moved patch show.
QImage noisyPhoto(int width, int height)
{
    // The fixed seed makes the photo the same on every run, so results can be compared between
    // runs.
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 99;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            // A linear congruential step modulo 2^32; the unsigned wrap-around is part of it. It
            // advances for each byte, so the three channels of a pixel get separate noise.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the noise runs from -48 to 45 over a ramp that
            // climbs from 40 at the left edge to 189 at the right of a 400 pixel wide image. The
            // clamp matters at the dark edge, where 40 - 48 would wrap to a bright 248.
            row[x] = uchar(std::clamp(40 + (x / 3) * 150 / width + int(seed >> 27) * 3 - 48, 0, 255));
        }
    }
    return image;
}

// A sample of a Grayscale8 image.
int sample(const QImage &grey, int x, int y)
{
    // No bounds check here: callers keep x and y inside the image, testing the rectangle first
    // where a point may fall outside.
    return grey.constScanLine(y)[x];
}

// One of the real photos of the test data, as the editor holds it; null when missing.
QImage realPhoto(const QString &name)
{
    // A file that cannot be loaded gives a null image, which the conversion passes on, so callers
    // can test isNull() and skip.
    return QImage(QStringLiteral(TEST_PHOTO_DIR "/") + name).convertToFormat(QImage::Format_RGB888);
}

} // namespace

// Drives the retouch and denoise tools by mouse and key events and reads the outcome from the
// document's preset. Each test starts in a fresh window with the noisy photo open; tests that need
// a real photo open it over that one. The mouse helpers take image coordinates, so the tests do
// not depend on how the view is scaled.
class TestRetouchFlows : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    // Made anew by init() and torn down by cleanup(), so pointers to its panels are good for one
    // test only.
    std::unique_ptr<MainWindow> window;
    QList<QStringList> reports;

    Ui::MainWindow *form() const { return window->form(); }
    Ui::ModePanel *bar() const { return form()->modePanel->form(); }
    // The panel the user has in front of him now; the tests compare it with the window's members
    // to see where a click led.
    QWidget *page() const { return window->controlLayout->currentWidget(); }
    Engine *engine() const { return Engine::instance(); }
    Document *doc() const { return engine()->currentDocument(); }

    // The noisy photo is written once and reused, as the folder outlives the single tests.
    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("noisy.png"));
        if (!QFile::exists(path))
            noisyPhoto(400, 300).save(path);
        return openFile(path);
    }
    Document *openImage(const QImage &image, const QString &name)
    {
        // The names passed in end in .png, which is lossless, so the pixels the tests later
        // compare with are the ones that were saved.
        const QString path = folder.filePath(name);
        if (!image.save(path))
            return nullptr;
        return openFile(path);
    }
    Document *openFile(const QString &path)
    {
        // The engine opens the file directly, without the window's open action, so the view page,
        // the group buttons and the control panel are brought up by hand below.
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        window->viewLayout->setCurrentWidget(window->cpuView);
        form()->modePanel->setGroupButtonsEnabled(true);
        form()->controlWidget->setEnabled(true);
        // Pending layout events are handled before the photo is fitted, and the renderer is waited
        // for, so that the transform used by viewPoint() belongs to the view as it now stands.
        QCoreApplication::processEvents();
        engine()->fitInView();
        engine()->waitRenderer();
        return doc();
    }

    // View position of an image point.
    QPoint viewPoint(QPointF imagePoint) const { return doc()->mainTransform.map(imagePoint).toPoint(); }
    // The image point is mapped at the moment of the call and rounded to a whole view pixel, so
    // the tool may see a position slightly off the one asked for.
    void press(QPointF p) { QTest::mousePress(window->cpuView, Qt::LeftButton, Qt::NoModifier, viewPoint(p)); }
    void drag(QPointF p) { GuiTest::sendDrag(window->cpuView, viewPoint(p)); }
    void release(QPointF p) { QTest::mouseRelease(window->cpuView, Qt::LeftButton, Qt::NoModifier, viewPoint(p)); }

    void openDenoise()
    {
        // The denoise button sits on the composition page, so that group is opened first.
        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->compositionWidget, "denoiseButton"), Qt::LeftButton);
    }
    // One keyboard step on the strength slider, then the settled full pass.
    void stepStrength()
    {
        auto *slider = GuiTest::child<QSlider>(window->denoiseWidget, "valueSlider");
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        // Both conditions are needed: a pass may still be waiting on the timer with nothing
        // running yet, or be running after the timer has stopped. A timeout returns from this
        // helper only; the calling test goes on to its own checks.
        QTRY_VERIFY_WITH_TIMEOUT(!window->denoiseWidget->computeTimer.isActive() && !TestTools::tools()->denoise()->isRunning(),
                                 10000);
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // The sink captures this object, so cleanupTestCase() has to replace it before the object
        // goes away.
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }
    void cleanupTestCase()
    {
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        reports.clear();
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
        QVERIFY(openPhoto());
    }
    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    void patchThroughTheView()
    {
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->patchButtonClicked();
        QCOMPARE(page(), static_cast<QWidget *>(window->patchWidget));
        QCOMPARE(engine()->mode(), int(ToolMode::Patch));

        // The closed outline is 60 by 50 pixels. The second press, at (130, 125), is its centre: a
        // press inside the region drags it, and the shift of (130, 35) keeps the copy within the
        // 400 by 300 photo.
        const QVector<QPointF> outline{{100, 100}, {160, 100}, {160, 150}, {100, 150}};
        press(outline.first());
        for (const QPointF &p : outline)
            drag(p);
        release(outline.last());
        QVERIFY(!doc()->preset.currentRegion.path.isEmpty());
        press({130, 125});
        drag({200, 140});
        drag({260, 160});
        release({260, 160});
        engine()->waitRenderer();
        QTRY_COMPARE_WITH_TIMEOUT(doc()->preset.patchPreset.size(), 1, 10000);
        const RegionPreset &patch = doc()->preset.patchPreset.first();
        QVERIFY(!patch.heal.isNull());
        // The noise makes the moved area differ from what it covers, so a heal equal to the photo
        // there would mean that nothing was replaced.
        QVERIFY(patch.heal != doc()->preset.mainImg.copy(PatchTool::healRect(patch.bound)));

        // Cancel signals twice; the window leaves the tool once, back on the retouch page.
        QSignalSpy done(window->patchWidget, &PatchWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->patchWidget, "cancelButton"), Qt::LeftButton);
        QCOMPARE(done.size(), 2);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        // Cancelling also drops the patch already made. The reference taken to it above must not
        // be used from here on.
        QVERIFY(doc()->preset.patchPreset.isEmpty());
    }

    // The round mission patch on the astronaut's suit, circled and dragged onto plain suit higher
    // up: the patch takes the suit's texture with the suit's colour, blended at the outline.
    void patchReplacesTheObjectWithTheSource()
    {
        const QImage photo = realPhoto(QStringLiteral("astronaut.png"));
        if (photo.isNull())
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        QVERIFY(openImage(photo, QStringLiteral("astronaut.png")));
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->patchButtonClicked();
        QCOMPARE(engine()->mode(), int(ToolMode::Patch));

        const QPointF centre(171, 385);
        // The shift is about 102 pixels long, more than twice the radius of 44, so the source
        // circle does not overlap the object's.
        const QPoint shift(-56, -85);
        const double radius = 44;
        QVector<QPointF> outline;
        // Steps of ten degrees; the 37th point falls on the first again and closes the circle.
        for (int i = 0; i <= 36; ++i)
            outline << centre + radius * QPointF(std::cos(i * M_PI / 18), std::sin(i * M_PI / 18));
        press(outline.first());
        for (const QPointF &p : outline)
            drag(p);
        release(outline.last());
        QVERIFY(!doc()->preset.currentRegion.path.isEmpty());
        press(centre);
        drag(centre + shift / 2);
        drag(centre + shift);
        release(centre + shift);
        engine()->waitRenderer();
        QTRY_COMPARE_WITH_TIMEOUT(doc()->preset.patchPreset.size(), 1, 10000);

        // Where the dragged copy landed, in whole pixels as the patch reads it.
        const RegionPreset &patch = doc()->preset.patchPreset.first();
        // Both rectangles are widened to whole pixels before they are subtracted, which gives the
        // whole-pixel offset used below to find the source of each output pixel.
        const QPoint moved = patch.boundCopy.boundingRect().toAlignedRect().topLeft()
            - patch.bound.boundingRect().toAlignedRect().topLeft();
        // The press and the release are each rounded to view pixels, so the landing place may miss
        // the asked shift a little.
        QVERIFY((moved - shift).manhattanLength() <= 2);
        // The patches are drawn onto a deep copy, which leaves the document's own image as it was.
        QImage result = doc()->preset.mainImg.copy();
        engine()->applyPatch(result, doc()->preset);
        // Away from the blended outline the patch shows the source, neither shifted to the
        // object's colours nor lighter than the object, the source and the suit around all were.
        QVector<int> around;
        // Collects the greys of a ring from 47 to 54 pixels off the centre, just outside the
        // outline.
        for (int y = int(centre.y() - radius - 10); y <= int(centre.y() + radius + 10); ++y)
            for (int x = int(centre.x() - radius - 10); x <= int(centre.x() + radius + 10); ++x) {
                const double d = std::hypot(x - centre.x(), y - centre.y());
                if (d > radius + 3 && d < radius + 10)
                    around << qGray(photo.pixel(x, y));
            }
        std::sort(around.begin(), around.end());
        // The 99th percentile rather than the maximum, so a few bright specks in the ring do not
        // raise the limit. For 2200 samples it is the one at index 2178.
        const int aroundLight = around.at(around.size() * 99 / 100);
        double toSource = 0, toObject = 0;
        int inner = 0, brighter = 0;
        for (int y = int(centre.y() - radius); y <= int(centre.y() + radius); ++y)
            for (int x = int(centre.x() - radius); x <= int(centre.x() + radius); ++x) {
                const double d = std::hypot(x - centre.x(), y - centre.y());
                // Only the inner 26 pixels or so count, well clear of the blending at the outline.
                if (d > radius * 0.6)
                    continue;
                const QRgb out = result.pixel(x, y);
                const QRgb object = photo.pixel(x, y);
                const QRgb source = photo.pixel(x + moved.x(), y + moved.y());
                // A pixel counts as too light when it is over 12 grey levels above the lightest of
                // the three: object, source and surroundings.
                if (qGray(out) > std::max({qGray(object), qGray(source), aroundLight}) + 12)
                    ++brighter;
                toSource += std::abs(qRed(out) - qRed(source)) + std::abs(qGreen(out) - qGreen(source))
                    + std::abs(qBlue(out) - qBlue(source));
                toObject += std::abs(qRed(out) - qRed(object)) + std::abs(qGreen(out) - qGreen(object))
                    + std::abs(qBlue(out) - qBlue(object));
                ++inner;
            }
        // The sums run over three channels, so this gives the mean difference per channel in
        // levels.
        toSource /= 3.0 * inner;
        toObject /= 3.0 * inner;
        QVERIFY2(brighter == 0, qPrintable(QStringLiteral("%1 pixels lighter than object and source").arg(brighter)));
        // Two limits hold together: with the object off by 45 the source must be within 15, and
        // from 60 upwards the fixed 20 is the stricter one.
        QVERIFY2(toSource < 20 && toSource < toObject / 3,
                 qPrintable(QStringLiteral("off the source by %1, off the object by %2").arg(toSource).arg(toObject)));
    }

    // A long black scratch runs across the wood from the upper right down to the left, so the
    // usual source of a stroke painted on it there (two brush sizes down and to the left) lies on
    // the scratch itself. The source must come from clean wood and the scratch must go.
    void spotRemovalLeavesTheScratchBehind()
    {
        const QImage clean = realPhoto(QStringLiteral("coffee.png"));
        if (clean.isNull())
            QSKIP("coffee.png missing: run scripts/install-deps.sh");
        QImage scratched = clean.copy();
        QImage scratch(clean.size(), QImage::Format_Grayscale8);
        scratch.fill(0);
        // Every point of this line has x + y = 600, and so do the stroke's points below, such as
        // (560, 40): the stroke runs exactly along the scratch.
        const QLineF line(QPointF(600, 0), QPointF(420, 180));
        {
            // Both painters end with this block, so the images are finished before they are saved
            // or read.
            QPainter painter(&scratched);
            painter.setPen(QPen(Qt::black, 3));
            painter.drawLine(line);
            QPainter marks(&scratch);
            // The marking is wider than the 3 pixel scratch, so about two pixels on each side
            // count as scratch too, its soft or rounded edge included.
            marks.setPen(QPen(Qt::white, 7));
            marks.drawLine(line);
        }
        QVERIFY(openImage(scratched, QStringLiteral("scratched.png")));
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->spotRemovalButtonClicked();
        QCOMPARE(engine()->mode(), int(ToolMode::SpotRemoval));

        // No paint of the view is waited for: the stroke reaches the tool before its overlay
        // was ever drawn, as on a view whose first frame is still pending.
        const QVector<QPointF> stroke{{560, 40}, {545, 55}, {530, 70}, {515, 85}};
        press(stroke.first());
        for (const QPointF &p : stroke)
            drag(p);
        release(stroke.last());
        // No waiting here: the region has to be in the preset by the time the release returns.
        QCOMPARE(doc()->preset.spotRemovalPreset.size(), 1);
        const RegionPreset &region = doc()->preset.spotRemovalPreset.first();
        QVERIFY(!region.mask.isNull());

        // Nothing the region copies comes from the scratch.
        const QPoint target = region.bound.boundingRect().topLeft().toPoint();
        // The mask's top left corner lies on both corners, so mask pixel (x, y) is copied from
        // source + (x, y) to target + (x, y).
        const QPoint source = region.boundCopy.boundingRect().toRect().topLeft();
        int fromScratch = 0;
        for (int y = 0; y < region.mask.height(); ++y)
            for (int x = 0; x < region.mask.width(); ++x) {
                const QPoint q = source + QPoint(x, y);
                // Even a faint mask value counts, since it would still blend some of the scratch
                // in. The rectangle test comes before sample(), which does not check its bounds.
                if (sample(region.mask, x, y) && scratch.rect().contains(q) && sample(scratch, q.x(), q.y()))
                    ++fromScratch;
            }
        QCOMPARE(fromScratch, 0);

        // Under the stroke's core the scratch is replaced by wood as light as the clean photo's.
        QImage result = doc()->preset.mainImg.copy();
        engine()->applyPatch(result, doc()->preset);
        double resultLight = 0, cleanLight = 0;
        int counted = 0;
        for (int y = 0; y < region.mask.height(); ++y)
            for (int x = 0; x < region.mask.width(); ++x) {
                const QPoint p = target + QPoint(x, y);
                // Only the nearly opaque core of the mask is compared; at its soft rim part of the
                // scratch may rightly show through.
                if (sample(region.mask, x, y) < 250 || !scratch.rect().contains(p) || !sample(scratch, p.x(), p.y()))
                    continue;
                resultLight += qGray(result.pixel(p));
                cleanLight += qGray(clean.pixel(p));
                ++counted;
            }
        // Guards against a verdict drawn from a handful of pixels, and keeps the averages in the
        // message from dividing by zero.
        QVERIFY(counted > 100);
        // Both sums cover the same pixels, so comparing them equals comparing the averages: clean
        // wood at 120 asks for more than 96.
        QVERIFY2(resultLight > 0.8 * cleanLight, qPrintable(QStringLiteral("scratch kept: %1 against %2")
                                                                 .arg(resultLight / counted)
                                                                 .arg(cleanLight / counted)));
    }

    // Each panel's "Hide markers" box writes its own preference at once.
    void markerBoxesWriteTheirOwnKeys()
    {
        QSettings settings;
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->spotRemovalButtonClicked();
        QCOMPARE(page(), static_cast<QWidget *>(window->spotRemovalWidget));
        auto *spotBox = GuiTest::child<QCheckBox>(window->spotRemovalWidget, "markersCheckBox");
        // The box says "hide" while the preference says "show", so one is the negation of the
        // other.
        QCOMPARE(spotBox->isChecked(), !AppConfig::instance().spotRemovalMarkers);
        const bool healingBefore = AppConfig::instance().healingBrushMarkers;
        // The box is put in a known state first and the key removed after that, so a value found
        // later can only come from the click.
        spotBox->setChecked(false);
        settings.remove(QStringLiteral("Preferences/spotRemovalMarkers"));
        // Clicks near the left edge, on the box's indicator, since the widget may be wider than
        // its label.
        QTest::mouseClick(spotBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, spotBox->height() / 2));
        QVERIFY(spotBox->isChecked());
        settings.sync();
        // The default is the opposite of the expected value, so a key that was never written fails
        // the check.
        QCOMPARE(settings.value(QStringLiteral("Preferences/spotRemovalMarkers"), true).toBool(), false);
        QCOMPARE(AppConfig::instance().healingBrushMarkers, healingBefore);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->spotRemovalWidget, "applyButton"), Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));

        emit window->retouchWidget->healingBrushButtonClicked();
        auto *healBox = GuiTest::child<QCheckBox>(window->healingBrushWidget, "markersCheckBox");
        // The other direction this time: the click unticks the box, so the stored preference must
        // turn true, while the spot-removal key keeps its false.
        healBox->setChecked(true);
        QTest::mouseClick(healBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, healBox->height() / 2));
        QVERIFY(!healBox->isChecked());
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("Preferences/healingBrushMarkers"), false).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Preferences/spotRemovalMarkers"), true).toBool(), false);
    }

    void denoiseAppliedBecomesTheBase()
    {
        openDenoise();
        QCOMPARE(page(), static_cast<QWidget *>(window->denoiseWidget));
        QCOMPARE(engine()->mode(), int(ToolMode::Denoise));
        // The view's press reaches the panel's one-to-one view: after its region button the press
        // picks the region.
        MiniView *mini = window->denoiseWidget->miniView();
        QTest::mouseClick(GuiTest::child<QPushButton>(window->denoiseWidget, "minizoomButton"), Qt::LeftButton);
        QVERIFY(mini->isSelecting());
        window->cpuView->repaint();
        QTest::mouseMove(window->cpuView, viewPoint({60, 60}));
        press({60, 60});
        release({60, 60});
        QVERIFY(!mini->isSelecting());
        const QImage before = doc()->preset.mainImg;
        stepStrength();
        // The result already shows in the document's image while the tool is open; the button
        // below makes it permanent.
        QVERIFY(doc()->preset.mainImg != before);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->denoiseWidget, "completeButton"), Qt::LeftButton);
        QVERIFY(doc()->preset.denoiseUsed);
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        const QImage denoised = doc()->preset.mainImg;
        QVERIFY(denoised != before);
        // The origin and file images must hold the denoised pixels too, or a step that starts from
        // either would bring the noise back.
        QCOMPARE(doc()->preset.originImg, denoised);
        QCOMPARE(doc()->preset.mainFileImg, denoised);
    }

    // The header's arrow keeps the denoise through later edits.
    void denoiseArrowSurvivesTheNextEdit()
    {
        openDenoise();
        const QImage before = doc()->preset.mainImg;
        stepStrength();
        const QImage denoised = doc()->preset.mainImg;
        QVERIFY(denoised != before);
        emit GuiTest::child<Header>(window->denoiseWidget, "header")->arrowButtonClicked();
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        QVERIFY(doc()->preset.denoiseUsed);
        // The exposure is set straight in the preset and recomputed without its panel; the
        // denoised image must come through that pass pixel for pixel.
        doc()->preset.exposure.value = 20;
        engine()->precompute(true);
        engine()->waitRenderer();
        QCOMPARE(doc()->preset.mainImg, denoised);
    }
};

TESSARO_TEST_MAIN(TestRetouchFlows)
#include "tst_retouchflows.moc"
