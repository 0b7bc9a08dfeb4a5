/*
 * Checks that local corrections (brush, graduated and radial) change the pixels they should and
 * leave the others alone. One group of tests runs mask workers directly through correct(), with a
 * hand-made mask, and pins down what a worker does with its input images. The other group puts
 * regions into the preset of a RegionRig and runs the renderer thread with five of its eleven
 * stage switches on. There the output of correct() under a full mask mostly serves as the expected
 * colour inside a region, and the source as the expected colour outside it.
 */
#include "testsupport.h"
#include "renderfixture.h"

#include "render/colorroutines.h"
#include "render/cpurendererthread.h"
#include "render/fxthread.h"
#include "render/maskcorrectionthread.h"
#include "presets/preset.h"

#include <QPainter>

#include <memory>

using RenderFixture::bandPipeline;

namespace {

// Hue runs once around the circle from left to right, 0 in the first column and 359 in the last,
// while rows get more saturated and darker downwards. At 48 × 32 the last row has saturation 70 +
// 145 = 215 and value 220 − 135 = 85. As no row is grey, a hue shift shows in each of them. The
// width must be at least 2 because the hue divides by width − 1; a height of 1 is fine.
QImage photo(int width = 48, int height = 32)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Each row is fetched anew because QImage pads its lines to a multiple of four bytes: 7
        // RGB888 pixels take 21 bytes but the line is 24 long.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QColor c = QColor::fromHsv(x * 359 / (width - 1), 70 + y * 150 / height,
                                             220 - y * 140 / height);
            row[3 * x] = uchar(c.red());
            row[3 * x + 1] = uchar(c.green());
            row[3 * x + 2] = uchar(c.blue());
        }
    }
    return image;
}

// For an 8-bit image fill() takes the byte itself, so the level is the mask strength, from 0
// (leave alone) to 255 (full correction).
QImage fullMask(const QSize &size, int level = 255)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(uint(level));
    return mask;
}

// Response tables of the exposure, so that a region's exposure table is not all zeros.
void giveExposureCurves(ExposurePreset &exposure)
{
    exposure.up = QVector<float>(ExposurePreset::LutSize, 0.4f);
    exposure.down = QVector<float>(ExposurePreset::LutSize, 0.4f);
    // Comes after both curves are set, so that the table is built from them and not from the
    // defaults.
    exposure.updateLut();
}

// The region's correction on `source` by `workers` mask workers, into a copy of `work`.
QImage correct(const RegionPreset &region, const QImage &source, const QImage &mask,
               int workers = 3, const QImage &blurred = QImage(), const QImage &sharp = QImage(),
               QImage work = QImage())
{
    // copy() is deep in both branches, so the workers write into pixels that no other QImage
    // shares. Neither the source nor the caller's work image changes.
    if (work.isNull())
        work = source.copy();
    else
        work = work.copy();
    // The workers are given the addresses of the region, the work image and the inputs. All of
    // these must outlive the threads, which is why nothing is returned before the wait loop has
    // ended.
    std::vector<std::unique_ptr<MaskCorrectionThread>> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back(new MaskCorrectionThread);
        // The index runs from 0 to workers − 1 and tells a worker which share of the rows is its
        // own; all of them write into the one work image.
        threads.back()->setParameters(&region, &work, &blurred, &mask, &sharp, &source, i, workers);
    }
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    return work;
}

// A CPU render of the region stages alone into the preset's working image.
struct RegionRig {
    // The thread is given the addresses of images and preset. They are declared before it, so they
    // are destroyed after it.
    DocumentImages images;
    Preset preset;
    CpuRendererThread thread;

    // The source goes in twice, as the document's source and as the preset's working image, which
    // receives the result. Tests fill the region lists after construction and before render().
    explicit RegionRig(const QImage &source, const QTransform &transform = QTransform())
    {
        images[DocumentImage::Source] = source;
        preset.sourceImg = source;
        thread.setParameters(&images, &preset, transform, nullptr, source.width(),
                             source.height(), true, QRectF());
        // The last six switches stay off, so that only the region stages can alter the picture and
        // the result can be compared pixel by pixel.
        thread.setStages(true, true, true, true, true, false, false, false, false, false, false);
    }
    QImage render()
    {
        // The working image is read only after wait(), since the thread writes to it while it
        // runs.
        thread.start();
        thread.wait();
        return preset.sourceImg;
    }
};

// Everything except the hue keeps its default, and a default region changes nothing, so a
// difference from the source comes from the shift alone.
RegionPreset hueRegion(int shift)
{
    RegionPreset r;
    r.hue.value = shift;
    return r;
}

// The correction has full strength up to the start point, fades along the line between the points
// and is gone from the finish point on. Both points are in image coordinates, before the view
// transform.
RegionPreset graduated(QPointF start, QPointF finish, int hue)
{
    RegionPreset r = hueRegion(hue);
    r.startPoint = start;
    r.finishPoint = finish;
    return r;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class TestRegionStages : public QObject {
    Q_OBJECT
private slots:
    // --- the mask worker ---

    void hueShiftWraps_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("expected");
        // 300 + 200 = 500 wraps to 140. In the rows below, 5 − 10 = −5 wraps to 355, and a full
        // turn of −360 ends at 300 again.
        QTest::newRow("300 + 200") << QColor(255, 0, 255) << 300 << 200 << 140;
        QTest::newRow("5 - 10") << QColor(240, 20, 0) << 5 << -10 << 355;
        QTest::newRow("120 + 40") << QColor(0, 255, 0) << 120 << 40 << 160;
        QTest::newRow("300 - 360") << QColor(255, 0, 255) << 300 << -360 << 300;
    }
    void hueShiftWraps()
    {
        QFETCH(QColor, colour);
        QFETCH(int, hue);
        QFETCH(int, shift);
        QFETCH(int, expected);
        QImage source(1, 1, QImage::Format_RGB888);
        source.setPixelColor(0, 0, colour);
        int h, s, l;
        // The source hue is checked before the correction, so a change in the conversion is not
        // mistaken for a wrong shift. The expected colour reuses the pixel's own saturation and
        // lightness and replaces only the hue, which gives it the same rounding as the worker's.
        rgbToHsl(source.constScanLine(0), h, s, l);
        QCOMPARE(h, hue);

        const QImage result = correct(hueRegion(shift), source, fullMask(source.size()), 1);
        uchar want[3];
        hslToRgb(expected, s, l, want);
        QCOMPARE(result.pixelColor(0, 0), QColor(want[0], want[1], want[2]));
    }

    void maskGatesTheCorrection()
    {
        const QImage source = photo();
        // Column 0 gets mask 1, columns 1 to 9 get 255 and the rest 0, so the checks at x = 9 and
        // x = 10 sit on either side of the edge.
        QImage mask = fullMask(source.size(), 0);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < 10; ++x)
                mask.scanLine(y)[x] = uchar(x == 0 ? 1 : 255);
        QImage work(source.size(), QImage::Format_RGB888);
        // The photo cannot contain this colour, since the brightest channel of each of its pixels
        // is about 85 or more. A work pixel that was kept can therefore be told from one copied
        // from the source.
        work.fill(QColor(1, 2, 3));
        const QImage result = correct(hueRegion(90), source, mask, 2, QImage(), QImage(), work);
        for (int y = 0; y < source.height(); ++y) {
            QVERIFY(result.pixelColor(0, y) != source.pixelColor(0, y));
            QVERIFY(result.pixelColor(9, y) != source.pixelColor(9, y));
            // Under mask 0 the work image keeps its own pixel.
            QCOMPARE(result.pixelColor(10, y), QColor(1, 2, 3));
            QCOMPARE(result.pixelColor(47, y), QColor(1, 2, 3));
        }
    }

    // Even with nothing to adjust, a worker writes the source pixels over the black work image. It
    // takes its input from the source, and an early exit for an empty region would leave the work
    // image black.
    void zeroRegionCopiesTheSource()
    {
        const QImage source = photo();
        QImage work(source.size(), QImage::Format_RGB888);
        work.fill(Qt::black);
        const QImage result =
            correct(RegionPreset(), source, fullMask(source.size()), 3, QImage(), QImage(), work);
        QCOMPARE(result, source);
    }

    void moreWorkersThanRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("workers");
        // With 3 rows and 8 workers at least five workers have no row, while 7 rows among 3
        // workers cannot be shared equally.
        QTest::newRow("3 rows, 8 workers") << 3 << 8;
        QTest::newRow("1 row, 5 workers") << 1 << 5;
        QTest::newRow("7 rows, 3 workers") << 7 << 3;
    }
    void moreWorkersThanRows()
    {
        QFETCH(int, rows);
        QFETCH(int, workers);
        const QImage source = photo(20, rows);
        const RegionPreset region = hueRegion(120);
        const QImage alone = correct(region, source, fullMask(source.size()), 1);
        const QImage shared = correct(region, source, fullMask(source.size()), workers);
        QCOMPARE(shared, alone);
        // The comparison above would also hold if neither run did anything, so each row is checked
        // for a real change.
        for (int y = 0; y < rows; ++y)
            QVERIFY(alone.pixelColor(3, y) != source.pixelColor(3, y));
    }

    // Contrast, white balance, tint, saturation and exposure are the steps of the colour pipeline
    // with the region's values.
    void stepsMatchTheColourPipeline_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("contrast") << 0;
        QTest::newRow("white balance") << 1;
        QTest::newRow("tint") << 2;
        QTest::newRow("saturation down") << 3;
        QTest::newRow("saturation up") << 4;
        QTest::newRow("exposure up") << 5;
        QTest::newRow("exposure down") << 6;
        QTest::newRow("all together") << 7;
    }
    void stepsMatchTheColourPipeline()
    {
        QFETCH(int, step);
        const QImage source = photo();
        Preset p;
        giveExposureCurves(p.exposure);
        p.contrast.mean = 110;
        if (step == 0 || step == 7)
            p.contrast.value = 45;
        if (step == 1 || step == 7)
            p.temp.value = -40;
        if (step == 2 || step == 7)
            p.tintPreset.value = 30;
        // Saturation and exposure hold one value each, so "all together" takes their upward
        // settings and leaves out steps 3 and 6.
        if (step == 3)
            p.saturation.value = -60;
        if (step == 4 || step == 7)
            p.saturation.value = 35;
        if (step == 5 || step == 7)
            p.exposure.value = 50;
        if (step == 6)
            p.exposure.value = -70;
        // Runs after the last value is set and before the fields are copied, so the region
        // receives them in the same state in which the pipeline uses them.
        p.prepare();

        RegionPreset r;
        r.contrast = p.contrast;
        r.temp = p.temp;
        r.tintPreset = p.tintPreset;
        r.saturation = p.saturation;
        r.exposure = p.exposure;

        const QImage expected = bandPipeline(source, p, 2);
        // Rules out a pass in which both sides left the picture as it was. The comparison that
        // follows allows no tolerance.
        QVERIFY(expected != source);
        QCOMPARE(correct(r, source, fullMask(source.size())), expected);
    }

    // The shadows correction takes a blurred copy of the picture as its base. If that copy has
    // another size, such as 10 × 10 against 48 × 32, or is null, the correction is left out and
    // the source comes back unchanged.
    void blurredBaseMustMatchTheSource()
    {
        const QImage source = photo();
        RegionPreset r;
        r.partExp[1].value = 80; // shadows
        r.partExp[1].level = 50;
        r.partExp[1].saturation = 20;
        r.partExp[1].compression = 10;
        QImage blurred = TestSupport::solidImage(source.width(), source.height(), QColor(20, 20, 20));
        const QImage withBase = correct(r, source, fullMask(source.size()), 2, blurred);
        QVERIFY(withBase != source);

        const QImage wrongSize = TestSupport::solidImage(10, 10, QColor(20, 20, 20));
        QCOMPARE(correct(r, source, fullMask(source.size()), 2, wrongSize), source);
        QCOMPARE(correct(r, source, fullMask(source.size()), 2, QImage()), source);
    }

    // An unsharp mask works from the difference between the picture and its blurred copy. Flat
    // grey stands in for that copy here, as it differs clearly from the photo, and the threshold
    // of 0 lets small differences count. With a null copy the step is skipped, and as nothing else
    // is set the source comes back.
    void unsharpNeedsItsBlurredCopy()
    {
        const QImage source = photo();
        RegionPreset r;
        r.unsharpMask.amount = 80;
        r.unsharpMask.treshold = 0;
        QImage soft(source.size(), QImage::Format_RGB888);
        soft.fill(QColor(128, 128, 128));
        QVERIFY(correct(r, source, fullMask(source.size()), 2, QImage(), soft) != source);
        QCOMPARE(correct(r, source, fullMask(source.size()), 2, QImage(), QImage()), source);
    }

    // --- the render stages ---

    void emptyListsChangeNothing()
    {
        const QImage source = photo();
        // The preset has no regions yet. This is the ground for the tests below: what changes
        // there comes from the region they add and not from the rig.
        RegionRig rig(source);
        QCOMPARE(rig.render(), source);
    }

    void brushWithoutStrokeMaskChangesNothing()
    {
        const QImage source = photo();
        RegionRig rig(source);
        RegionPreset r = hueRegion(150);
        r.path.moveTo(10, 10);
        r.path.lineTo(30, 20);
        r.updateStrokes();
        // Cleared after updateStrokes(), so that nothing the call may have set remains. With a
        // path but no mask, neither the hue shift nor the tone layer at full opacity may show.
        r.mask = QImage();
        r.tonePreset.opacity = 100;
        rig.preset.spotAdjustmentPreset = {r};
        QCOMPARE(rig.render(), source);
    }

    void brushCorrectsInsideItsRectangle()
    {
        const QImage source = photo();
        RegionRig rig(source);
        RegionPreset r = hueRegion(150);
        r.bound.addRect(QRectF(10, 8, 20, 12));
        r.mask = fullMask(QSize(5, 3)); // any size: it is stretched over the rectangle
        rig.preset.spotAdjustmentPreset = {r};
        const QImage result = rig.render();

        const QImage expected = correct(r, source, fullMask(source.size()));
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // The rectangle starts at (10, 8) and measures 20 × 12, so it covers x 10 to 29
                // and y 8 to 19. Since all pixels are compared, a shift by a single pixel fails.
                const bool inside = x >= 10 && x < 30 && y >= 8 && y < 20;
                QCOMPARE(result.pixelColor(x, y),
                         (inside ? expected : source).pixelColor(x, y));
            }
    }

    void brushToneLayer()
    {
        const QImage source = photo();
        RegionRig rig(source);
        RegionPreset r;
        r.bound.addRect(QRectF(4, 4, 8, 8));
        r.mask = fullMask(QSize(8, 8));
        // The region has no correction of its own. Source-over at opacity 100 under a full mask
        // replaces the pixel, so the tone colour itself is expected.
        r.tonePreset.opacity = 100;
        r.tonePreset.blend = QPainter::CompositionMode_SourceOver;
        r.tonePreset.color = rgb8{200, 10, 40};
        rig.preset.spotAdjustmentPreset = {r};
        const QImage result = rig.render();
        QCOMPARE(result.pixelColor(6, 6), QColor(200, 10, 40));
        QCOMPARE(result.pixelColor(2, 6), source.pixelColor(2, 6));
        // The rectangle runs from 4 to 12 with the end excluded, so (12, 12) is the first pixel
        // beyond its corner.
        QCOMPARE(result.pixelColor(12, 12), source.pixelColor(12, 12));
    }

    void graduatedLeavesTheFarSideAlone()
    {
        const QImage source = photo();
        RegionRig rig(source);
        rig.preset.graduatedPreset = {graduated(QPointF(10, 0), QPointF(30, 0), 150)};
        const QImage result = rig.render();
        const QImage corrected =
            correct(rig.preset.graduatedPreset[0], source, fullMask(source.size()));
        // Columns 0 to 9 lie before the start point and take the full correction; from 30 on the
        // source is kept. Halfway, at x = 20, only the fact of a change is checked, as the exact
        // colour depends on the fade.
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < 10; ++x)
                QCOMPARE(result.pixelColor(x, y), corrected.pixelColor(x, y));
            for (int x = 30; x < source.width(); ++x)
                QCOMPARE(result.pixelColor(x, y), source.pixelColor(x, y));
        }
        QVERIFY(result.pixelColor(20, 5) != source.pixelColor(20, 5));
    }

    void graduatedFiltersCompound()
    {
        const QImage source = photo();
        const RegionPreset first = graduated(QPointF(0, 0), QPointF(40, 0), 60);
        // Runs upwards: full strength from y = 30 down and nothing above y = 5, so it crosses the
        // first filter and overlaps with it.
        const RegionPreset second = graduated(QPointF(0, 30), QPointF(0, 5), 70);

        RegionRig both(source);
        both.preset.graduatedPreset = {first, second};
        const QImage together = both.render();

        // The second filter has to work on the output of the first and not on the source. The
        // reference makes that order explicit by feeding the result of one rig into another.
        RegionRig one(source);
        one.preset.graduatedPreset = {first};
        RegionRig two(one.render());
        two.preset.graduatedPreset = {second};
        QCOMPARE(together, two.render());
        QVERIFY(together != source);
    }

    void invertedRadialLeavesTheInsideAlone_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::newRow("inverted") << true;
        QTest::newRow("not inverted") << false;
    }
    void invertedRadialLeavesTheInsideAlone()
    {
        QFETCH(bool, invert);
        const QImage source = photo();
        RegionRig rig(source);
        RegionPreset r = hueRegion(120);
        // Centre (24, 16), radii 10 and 8. The farthest corner of the block checked below is 4 and
        // 3 pixels away, and (4 / 10)² + (3 / 8)² ≈ 0.30 is well under 1. The picture's corners
        // are more than two radii away.
        r.ellipse = QRectF(14, 8, 20, 16);
        // Without a feather there is no fade to account for, so both areas can be compared
        // exactly.
        r.feather = 0;
        r.invert = invert;
        rig.preset.radialPreset = {r};
        const QImage result = rig.render();
        const QImage corrected = correct(r, source, fullMask(source.size()));
        // Inverting swaps the areas: the ellipse is left alone and the correction covers
        // everything around it.
        const QImage &atCentre = invert ? source : corrected;
        const QImage &atCorner = invert ? corrected : source;
        for (int y = 13; y < 19; ++y)
            for (int x = 20; x < 28; ++x)
                QCOMPARE(result.pixelColor(x, y), atCentre.pixelColor(x, y));
        QCOMPARE(result.pixelColor(0, 0), atCorner.pixelColor(0, 0));
        QCOMPARE(result.pixelColor(47, 31), atCorner.pixelColor(47, 31));
    }

    // lastCorrected is a column still at full strength and firstUntouched one past the fade, both
    // counted in render pixels.
    void transformsPlaceTheRegion_data()
    {
        QTest::addColumn<QTransform>("view");
        QTest::addColumn<QTransform>("overlay");
        QTest::addColumn<int>("lastCorrected");
        QTest::addColumn<int>("firstUntouched");
        // The filter runs from image x 40 to 60.
        QTest::newRow("half-size view") << QTransform::fromScale(0.5, 0.5) << QTransform() << 19
                                        << 30;
        // The overlay transform alone scales the filter just as the view does: 40 becomes 20 and
        // 60 becomes 30, so column 19 is still fully corrected and column 30 is untouched.
        QTest::newRow("half-size overlay") << QTransform() << QTransform::fromScale(0.5, 0.5)
                                           << 19 << 30;
        // A view moved right and down: the render starts at the image's corner.
        QTest::newRow("shifted view") << QTransform::fromTranslate(15, 5) << QTransform() << 39
                                      << 60;
        // A view moved left: the render's left edge cuts into the image.
        QTest::newRow("view moved left") << QTransform::fromTranslate(-30, 0) << QTransform()
                                         << 9 << 30;
    }
    void transformsPlaceTheRegion()
    {
        QFETCH(QTransform, view);
        QFETCH(QTransform, overlay);
        QFETCH(int, lastCorrected);
        QFETCH(int, firstUntouched);
        const QImage render = photo();
        // The picture already stands for the rendered view, so its pixels stay where they are. The
        // transforms only decide where the filter's image coordinates fall on it.
        RegionRig rig(render, view);
        rig.thread.setOverlayTransform(overlay);
        rig.preset.graduatedPreset = {graduated(QPointF(40, 0), QPointF(60, 0), 150)};
        const QImage result = rig.render();
        // correct() knows nothing of the filter's position, so its full-mask result is the right
        // reference for any transform.
        const QImage corrected =
            correct(rig.preset.graduatedPreset[0], render, fullMask(render.size()));
        for (int y = 0; y < render.height(); ++y) {
            QCOMPARE(result.pixelColor(lastCorrected, y), corrected.pixelColor(lastCorrected, y));
            QCOMPARE(result.pixelColor(firstUntouched, y), render.pixelColor(firstUntouched, y));
        }
    }

    void brushFollowsTheView()
    {
        // A stroke over image pixels 20..60 × 16..40 lands on 10..30 × 8..20 of a half-size view.
        const QImage render = photo();
        RegionRig rig(render, QTransform::fromScale(0.5, 0.5));
        RegionPreset r = hueRegion(150);
        r.bound.addRect(QRectF(20, 16, 40, 24));
        // Given in image pixels and shrunk to 20 × 12 by the view. It is 255 throughout, so the
        // scaling cannot soften it.
        r.mask = fullMask(QSize(40, 24));
        rig.preset.spotAdjustmentPreset = {r};
        const QImage result = rig.render();
        const QImage expected = correct(r, render, fullMask(render.size()));
        for (int y = 0; y < render.height(); ++y)
            for (int x = 0; x < render.width(); ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 8 && y < 20;
                QCOMPARE(result.pixelColor(x, y),
                         (inside ? expected : render).pixelColor(x, y));
            }
    }

    void fewerRowsThanWorkers()
    {
        // One row for all the renderer's workers.
        const QImage source = photo(40, 1);
        RegionRig rig(source);
        // The fade lies between x = 39 and x = 40, so the 39 columns before it have full strength.
        // A single row cannot be divided, and workers without a row must not disturb it.
        rig.preset.graduatedPreset = {graduated(QPointF(39, 0), QPointF(40, 0), 150)};
        const QImage result = rig.render();
        const QImage corrected =
            correct(rig.preset.graduatedPreset[0], source, fullMask(source.size()), 1);
        for (int x = 0; x < 39; ++x)
            QCOMPARE(result.pixelColor(x, 0), corrected.pixelColor(x, 0));
        QVERIFY(corrected != source);
    }

    void regionBlur_data()
    {
        QTest::addColumn<int>("blend");
        QTest::newRow("blend 100") << 100;
        QTest::newRow("blend 50") << 50;
    }
    void regionBlur()
    {
        QFETCH(int, blend);
        // Black and white stripes: a blurred region mixes them towards grey. The radius grows
        // with the render's size: 100² / 500 × (400 + 100) / 5000 = 2 pixels.
        QImage source(400, 100, QImage::Format_RGB888);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                source.setPixelColor(x, y, (x / 2) % 2 ? Qt::white : Qt::black);
        RegionRig rig(source);
        // The filter starts at the right edge, x = 400, so the whole picture lies before it and
        // gets the full effect. Hue 0 leaves the blur as the only change.
        RegionPreset r = graduated(QPointF(400, 0), QPointF(401, 0), 0);
        r.blur.value = 100;
        r.blur.blend = blend;
        rig.preset.graduatedPreset = {r};
        const QImage result = rig.render();
        QImage full = source;
        CpuRendererThread::applyBlurTo(full, 100, 100, 1.0f, 500);
        // Column 20 is black in the source, as 20 / 2 = 10 is even. The range check then proves
        // that the reference blur really mixed the stripes.
        const int blurredGrey = full.pixelColor(20, 10).red();
        QVERIFY2(blurredGrey > 40 && blurredGrey < 215, qPrintable(QString::number(blurredGrey)));
        // Half the blend goes half the way from the black pixel to the blurred grey.
        const int grey = result.pixelColor(20, 10).red();
        // The source pixel is 0, so the blend is a plain share of the blurred grey: 120 would give
        // 60 at blend 50. Two levels are allowed for rounding.
        QVERIFY2(qAbs(grey - blurredGrey * blend / 100) <= 2, qPrintable(QString::number(grey)));
        QCOMPARE(result.size(), source.size());
        QCOMPARE(result.format(), QImage::Format_RGB888);
    }
};

// The test class is declared in a source file, so its moc output has to be included after it.
TESSARO_TEST_MAIN(TestRegionStages)
#include "tst_regionstages.moc"
