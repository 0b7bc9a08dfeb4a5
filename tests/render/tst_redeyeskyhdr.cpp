/*
 * Renders small synthetic images through a StageRig and checks red-eye correction, the sky
 * adjustment and HDR separately. Each test builds its own rig, fills rig.preset, calls render()
 * and then reads rig.preset.sourceImg, which the red-eye and sky steps rewrite, or
 * rig.destination, the finished picture. Expected destinations start from bandPipeline, run on the
 * source or on the image after the sky step, so that a difference points to the step under test.
 * The preset has to be complete before render().
 */
#include "testsupport.h"
#include "renderfixture.h"
#include "stagerig.h"

#include "render/colorroutines.h"
#include "app/tuning.h"

using RenderFixture::bandPipeline;

namespace {

// A strongly coloured mid-light pixel whose converted hue is exactly `hue`.
QColor colourOfHue(int hue)
{
    // Blue stays at 230 while red and green are scanned, which reaches the sky hues with two loops
    // instead of three. Red starts at 0 in the outer loop, so hue 225 is met at about (0, 57,
    // 230).
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            const uchar rgb[3] = {uchar(r), uchar(g), 230};
            int h, s, l;
            rgbToHsl(rgb, h, s, l);
            if (h == hue && s > 150 && l > 90 && l < 165)
                return QColor(r, g, 230);
        }
    // No match gives an invalid colour; skyWeightByHue checks for that before it renders.
    return QColor();
}

// Hue ranges as the tuning panel lays them out: eight ranges 45 degrees apart.
void tunedRanges(Preset &p)
{
    // Centres run from 0 to 315, so entry 0 sits on red and entry 5 on 225, the blue used by the
    // sky tests.
    for (int i = 0; i < HslPreset::Count; ++i) {
        p.hsl[i].position = i * 45;
        p.hsl[i].range = 20;
        p.hsl[i].smooth = 10;
    }
}

QImage redEyeMask(int size)
{
    // Full strength everywhere: with no soft rim, a pixel is clearly inside or outside the square.
    QImage mask(size, size, QImage::Format_Grayscale8);
    mask.fill(255);
    return mask;
}

int saturationOf(const QColor &c)
{
    const uchar rgb[3] = {uchar(c.red()), uchar(c.green()), uchar(c.blue())};
    int h, s, l;
    rgbToHsl(rgb, h, s, l);
    return s;
}

} // namespace

class TestRedEyeSkyHdr : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row, so a changed tuning value cannot
    // reach the next one.
    void cleanup() { Tuning::restoreInitialValues(); }

    // --- red eyes ---

    void redEyeRegionOutsideTheImageIsSkipped_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("maskSize");
        // The mask is centred on pos: a side of 10 at x = -30 spans about -35 to -25, wholly left
        // of column 0.
        QTest::newRow("left of the image") << QPointF(-30, 15) << 10;
        QTest::newRow("below the image") << QPointF(20, 60) << 10;
        // 45 - 5 = 40 is the first column past a width of 40, so an off-by-one in the clipping
        // would show here.
        QTest::newRow("right of the image, touching nothing") << QPointF(45, 15) << 10;
        // Size 0 leaves the region's mask image null although its position is well inside.
        QTest::newRow("no mask") << QPointF(20, 15) << 0;
    }
    void redEyeRegionOutsideTheImageIsSkipped()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, maskSize);
        const QImage source = TestSupport::solidImage(40, 30, QColor(200, 30, 30));
        StageRig rig(source);
        tunedRanges(rig.preset);
        RedEyesRegion region;
        region.mask.pos = pos;
        if (maskSize)
            region.mask.mask = redEyeMask(maskSize);
        rig.preset.redEyesPreset.regions.append(region);
        rig.render();
        QCOMPARE(rig.preset.sourceImg, source);
    }

    void redEyeOverlappingTheBorderIsCorrectedThere()
    {
        const QColor red(200, 30, 30);
        const QImage source = TestSupport::solidImage(40, 30, red);
        StageRig rig(source);
        tunedRanges(rig.preset);
        RedEyesRegion region;
        // Centred on x = 0 with a side of 10, the mask covers columns -5 to 4 and rows 10 to 19;
        // only columns 0 to 4 exist.
        region.mask.pos = QPointF(0, 15);
        region.mask.mask = redEyeMask(10);
        rig.preset.redEyesPreset.regions.append(region);
        rig.render();

        const QImage &img = rig.preset.sourceImg;
        const QColor fixed = img.pixelColor(2, 15);
        QVERIFY2(fixed.red() < red.red() - 40, qPrintable(fixed.name()));
        QVERIFY(saturationOf(fixed) < saturationOf(red));
        // Column 7 lies right of the mask and row 25 below it, so both keep the exact source
        // colour.
        QCOMPARE(img.pixelColor(7, 15), red);
        QCOMPARE(img.pixelColor(2, 25), red);
    }

    void redEyeLeavesGreyAndOtherHues()
    {
        // Columns: grey, blue, red, black, white.
        const QColor colours[] = {QColor(128, 128, 128), QColor(30, 60, 200), QColor(200, 30, 30),
                                  QColor(0, 0, 0), QColor(255, 255, 255)};
        QImage source(20, 8, QImage::Format_RGB888);
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 8; ++y)
                source.setPixelColor(x, y, colours[x / 4]);
        StageRig rig(source);
        tunedRanges(rig.preset);
        RedEyesRegion region;
        region.mask.pos = QPointF(10, 4);
        // A side of 24 around (10, 4) reaches past all four borders of the 20 x 8 image, so the
        // mask admits every pixel and only the colour decides what is corrected.
        region.mask.mask = redEyeMask(24);
        rig.preset.redEyesPreset.regions.append(region);
        rig.render();

        const QImage &img = rig.preset.sourceImg;
        for (int x = 0; x < 20; ++x) {
            if (x / 4 == 2)
                QVERIFY(img.pixelColor(x, 4) != colours[2]);
            else
                QCOMPARE(img.pixelColor(x, 4), colours[x / 4]);
        }
    }

    void redEyeFollowsTheViewTransform()
    {
        // A half-size preview: the region at image (20, 14) lands at (10, 7) with half its size.
        const QColor red(200, 30, 30);
        // The source is already the preview, while the region is given in full-size image points.
        const QImage source = TestSupport::solidImage(20, 15, red);
        StageRig rig(source);
        tunedRanges(rig.preset);
        rig.configure(QTransform::fromScale(0.5, 0.5), QRectF());
        RedEyesRegion region;
        region.mask.pos = QPointF(20, 14);
        region.mask.mask = redEyeMask(8);
        rig.preset.redEyesPreset.regions.append(region);
        rig.render();

        const QImage &img = rig.preset.sourceImg;
        // The side of 8 shrinks to 4, covering columns 8 to 11 and rows 5 to 8.
        QVERIFY(img.pixelColor(9, 7) != red);
        QVERIFY(img.pixelColor(11, 8) != red);
        // If only the position were scaled, the mask would span columns 6 to 13 and change both of
        // these pixels.
        QCOMPARE(img.pixelColor(13, 7), red);
        QCOMPARE(img.pixelColor(6, 7), red);
    }

    // --- sky ---

    void skyValuesZeroLeaveEverything()
    {
        // Hue 225 has the full sky weight, so a sky step that ran or held back vibrance by mistake
        // would show on this colour.
        const QImage source = TestSupport::solidImage(16, 12, colourOfHue(225));
        StageRig rig(source);
        tunedRanges(rig.preset);
        rig.preset.vibrance.value = 60;
        rig.render();
        QCOMPARE(rig.preset.sourceImg, source);
        // No vibrance mask: the bands alone.
        QCOMPARE(rig.destination, bandPipeline(source, rig.preset, 1));
    }

    void skyWeightByHue_data()
    {
        // The weight follows the distance from 225: up to 13 degrees is full, 14 to 31 partial, 32
        // or more none. The rows sit on both sides of each limit, as 211 and 212 are 14 and 13
        // degrees away.
        QTest::addColumn<int>("hue");
        QTest::addColumn<QString>("weight");
        QTest::newRow("180") << 180 << "none";
        QTest::newRow("193") << 193 << "none";
        QTest::newRow("194") << 194 << "part";
        QTest::newRow("211") << 211 << "part";
        QTest::newRow("212") << 212 << "full";
        QTest::newRow("225") << 225 << "full";
        QTest::newRow("238") << 238 << "full";
        QTest::newRow("239") << 239 << "part";
        QTest::newRow("256") << 256 << "part";
        QTest::newRow("257") << 257 << "none";
        QTest::newRow("270") << 270 << "none";
    }
    void skyWeightByHue()
    {
        QFETCH(int, hue);
        QFETCH(QString, weight);
        const QColor colour = colourOfHue(hue);
        QVERIFY(colour.isValid());
        const QImage source = TestSupport::solidImage(16, 12, colour);
        StageRig rig(source);
        // One wide blues range, so every tested hue would be fully desaturated without the
        // sky weight.
        tunedRanges(rig.preset);
        rig.preset.hsl[5].position = 225;
        rig.preset.hsl[5].range = 90;
        rig.preset.autoImprove.skySaturation = -100;
        rig.render();

        const QColor got = rig.preset.sourceImg.pixelColor(8, 6);
        if (weight == "none") {
            QCOMPARE(got, colour);
        } else if (weight == "full") {
            // Full weight at -100 removes all saturation, which leaves three equal channels.
            QCOMPARE(got.red(), got.green());
            QCOMPARE(got.green(), got.blue());
        } else {
            QVERIFY(got != colour);
            QVERIFY(saturationOf(got) > 0);
            QVERIFY(saturationOf(got) < saturationOf(colour));
        }
    }

    void skyHoldsBackVibrance()
    {
        const QImage source = TestSupport::solidImage(16, 12, colourOfHue(225));
        StageRig rig(source);
        tunedRanges(rig.preset);
        rig.preset.autoImprove.skyLightness = 30;
        rig.preset.vibrance.value = 80;
        rig.render();
        const QImage sky = rig.preset.sourceImg;
        QVERIFY(sky != source);

        // Full sky weight: the bands give the colour before vibrance.
        Preset without = rig.preset;
        // Changed on a copy, because the last check needs the preset with its vibrance. The
        // reference starts from the image after the sky step, so the sky change itself cancels
        // out.
        without.vibrance.value = 0;
        QCOMPARE(rig.destination, bandPipeline(sky, without, 1));
        // Proves that vibrance 80 would alter this colour; otherwise the equality above could hold
        // merely because vibrance had no effect.
        QVERIFY(rig.destination != bandPipeline(sky, rig.preset, 1));
    }

    // --- HDR ---

    void hdrZeroSkips()
    {
        const QImage source = TestSupport::gradientImage(24, 16);
        StageRig rig(source);
        // With these curves HDR can move the lightness, so the equality below shows that the step
        // did not run, not that it had nothing to do.
        rig.preset.exposure.up = QVector<float>(256, 1.0f);
        rig.preset.exposure.down = QVector<float>(256, 1.0f);
        rig.render();
        QCOMPARE(rig.destination, bandPipeline(source, rig.preset, 1));
    }

    void hdrWithoutCurvesOnlyLowersSaturation_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("50") << 50;
        QTest::newRow("100") << 100;
    }
    void hdrWithoutCurvesOnlyLowersSaturation()
    {
        QFETCH(int, value);
        const QImage source = TestSupport::gradientImage(24, 16);
        StageRig rig(source);
        rig.preset.autoImprove.hdrValue = value;
        rig.render();

        const QImage bands = bandPipeline(source, rig.preset, 1);
        for (int y = 0; y < source.height(); y += 3)
            for (int x = 0; x < source.width(); x += 2) {
                const uchar *p = bands.constScanLine(y) + 3 * x;
                int h, s, l;
                rgbToHsl(p, h, s, l);
                uchar expected[3];
                // The factor is 0.8 at value 50 and 0.6 at 100. A saturation of 101 at 50 gives
                // 80.8, cut to 80; the comparison is exact, so the float arithmetic and the
                // truncation matter.
                hslToRgb(h, int((100.0f - float(value) * 0.4f) / 100.0f * float(s)), l, expected);
                const uchar *got = rig.destination.constScanLine(y) + 3 * x;
                QCOMPARE(QColor(got[0], got[1], got[2]),
                         QColor(expected[0], expected[1], expected[2]));
            }
    }

    void hdrLiftsDarkAndLowersBright_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<int>("expected");
        // m = (127 - 40) / 127 * 50 = 34.25: the lightness rises by trunc(0.3425 * 255) = 87.
        QTest::newRow("dark") << 40 << 127;
        // m = (127 - 220) / 127 * 50 = -36.6: it falls by 93.
        QTest::newRow("bright") << 220 << 127;
        // m = 0 at 127, the level towards which both other rows move.
        QTest::newRow("middle") << 127 << 127;
    }
    void hdrLiftsDarkAndLowersBright()
    {
        QFETCH(int, grey);
        QFETCH(int, expected);
        // Grey has no saturation to lower, so the lightness shift is seen alone.
        const QImage source = TestSupport::solidImage(20, 14, QColor(grey, grey, grey));
        StageRig rig(source);
        rig.preset.exposure.up = QVector<float>(256, 1.0f);
        rig.preset.exposure.down = QVector<float>(256, 1.0f);
        rig.preset.autoImprove.hdrValue = 100;
        rig.render();
        QCOMPARE(rig.destination.pixelColor(10, 7), QColor(expected, expected, expected));
    }
};

TESSARO_TEST_MAIN(TestRedEyeSkyHdr)
#include "tst_redeyeskyhdr.moc"
