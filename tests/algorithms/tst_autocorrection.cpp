/*
 * Checks the automatic photo corrections on small synthetic images whose results can be worked out
 * by hand, and on a generated photo where only directions and bounds are tested. Data functions
 * supply the pictures and expected numbers, and the matching test runs a step that measures an
 * image, writes its finding into a preset and, in many cases, corrects the image in place. Because
 * of that in-place change, tests copy the picture first when they need the original later. Later
 * tests rebuild the engine's chain and the renderers' passes by hand and require equal results.
 * Tuning values are shared static state, so they are put back before each run.
 */
#include "testsupport.h"
#include "autofixture.h"
#include "../render/renderfixture.h"

#include <QtConcurrent>

#include <functional>

#include "algorithms/autocorrection.h"
#include "engine/engine.h"
#include "render/blur.h"
#include "render/colorroutines.h"

using namespace AutoFixture;

using ImageMaker = std::function<QImage()>;
using PresetStep = std::function<void(QImage &, Preset &)>;
// QTest keeps the values of a data row as meta-types, so std::function types must be declared
// before a column can hold them. The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ImageMaker)
Q_DECLARE_METATYPE(PresetStep)

namespace {

// Half the rows in one grey, half in another: both tails of the histogram are one bin wide.
QImage split(int size, int top, int bottom)
{
    // The second colour starts at row size / 2 and runs to the bottom, so split(10, 0, 255) has 50
    // black pixels above 50 white ones.
    QImage image = grey(size, top);
    paintRows(image, size / 2, bottom, bottom, bottom);
    return image;
}

// Lets a test ask whether a pixel became lighter without depending on what happened to its hue or
// saturation.
int lightnessOf(const uchar *p)
{
    int h, s, l;
    rgbToHsl(p, h, s, l);
    return l;
}

// Every pixel through HSL and back without a change: what a pass that shifts nothing leaves.
QImage reencoded(const QImage &image)
{
    // The deep copy keeps the caller's picture intact, so it can still serve as the "before" side
    // of a comparison.
    QImage out = image.copy();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Each row is addressed through scanLine because rows are padded to a multiple of four
            // bytes; walking the buffer with 3 * width would drift out of step on widths such as
            // 61.
            uchar *p = out.scanLine(y) + 3 * x;
            int h, s, l;
            rgbToHsl(p, h, s, l);
            // The modulo folds a hue of 360 back to 0, and the two bounds keep saturation and
            // lightness within a byte. The integer round trip may lose a level, which is why this
            // result and not the source is the reference.
            AutoCorrection::hslToRgb(h % 360, qBound(0, s, 255), qBound(0, l, 255), p);
        }
    return out;
}

// Reads three bytes as red, green, blue, so the image must be RGB888 and the coordinates inside
// it; neither is checked here.
QRgb at(const QImage &image, int x, int y)
{
    const uchar *p = image.constScanLine(y) + 3 * x;
    return qRgb(p[0], p[1], p[2]);
}

// Takes the mean from the 256-bin histogram: two pixels in bin 10 and two in bin 20 give 60 / 4 =
// 15. Needs at least one pixel, since the division has no guard for an empty histogram.
double meanLuma(const QImage &image)
{
    qint64 bins[256];
    AutoCorrection::lumaHistogram(image, bins);
    qint64 sum = 0, n = 0;
    for (int i = 0; i < 256; ++i) {
        sum += bins[i] * i;
        n += bins[i];
    }
    return double(sum) / double(n);
}

// Keeps the preset's own order, which is highlights, shadows, whites, blacks; expected lists must
// be written in the same order.
QVector<int> partExpValues(const Preset &p)
{
    return {p.partExp[0].value, p.partExp[1].value, p.partExp[2].value, p.partExp[3].value};
}

} // namespace

// QTest pairs a slot with the slot of the same name plus "_data" and runs it once for each row.
// The rows share no state except the static tuning values.
class TestAutoCorrection : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so a weight set by one row
    // cannot reach the next, even when a failed check leaves the test early.
    void init() { Tuning::restoreInitialValues(); }
    void cleanupTestCase() { Tuning::restoreInitialValues(); }

    // --- Building blocks ---

    void luma_data()
    {
        // The single-channel results add up to 54 + 182 + 18 = 254, yet white must give 255. The
        // fractions therefore have to be summed before rounding: 54.2 + 182.4 + 18.4 = 255 with
        // the Rec. 709 weights.
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("expected");
        QTest::newRow("black") << QColor(0, 0, 0) << 0;
        QTest::newRow("white") << QColor(255, 255, 255) << 255;
        QTest::newRow("red") << QColor(255, 0, 0) << 54;
        QTest::newRow("green") << QColor(0, 255, 0) << 182;
        QTest::newRow("blue") << QColor(0, 0, 255) << 18;
        QTest::newRow("mid grey") << QColor(128, 128, 128) << 128;
    }
    void luma()
    {
        QFETCH(QColor, color);
        QFETCH(int, expected);
        const uchar p[3] = {uchar(color.red()), uchar(color.green()), uchar(color.blue())};
        QCOMPARE(AutoCorrection::luma(p), expected);
    }

    void lightnessShift_data()
    {
        // The flag matters only for small darkening: -9 still keeps the extra saturation, while
        // -10 already gives the same result as the plain form. The two rows pin both sides of that
        // boundary.
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("exposureKeepsMore"); // at a bright pixel
        QTest::newRow("small darkening") << -5 << true;
        QTest::newRow("darkening -9") << -9 << true;
        QTest::newRow("darkening -10: both forms agree") << -10 << false;
        QTest::newRow("brightening") << 20 << false;
        QTest::newRow("no shift") << 0 << false;
    }
    void lightnessShift()
    {
        QFETCH(int, delta);
        QFETCH(bool, exposureKeepsMore);
        // Both pairs start from the same saturated, nearly white colour and are changed in place,
        // so any difference afterwards comes from the flag alone.
        int sPlain = 200, lPlain = 250, sExposure = 200, lExposure = 250;
        AutoCorrection::lightnessShift(sPlain, lPlain, delta, false);
        AutoCorrection::lightnessShift(sExposure, lExposure, delta, true);
        // The lightness is shifted without a clamp: a delta of 20 gives 270. Whoever converts back
        // to RGB has to bound it first, as the re-encoding helper above does.
        QCOMPARE(lPlain, 250 + delta);
        QCOMPARE(lExposure, 250 + delta);
        if (exposureKeepsMore)
            QVERIFY2(sExposure > sPlain + 100, qPrintable(QString("%1 %2").arg(sExposure).arg(sPlain)));
        else
            QCOMPARE(sExposure, sPlain);
        if (delta == 0)
            QCOMPARE(sPlain, 200);
        else
            QVERIFY(sPlain < 200); // every shift takes out saturation at this lightness
    }

    // A large photo is block-averaged before the smooth scale: nearly the same picture.
    void analysisImage_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QSize>("size");
        QTest::newRow("many times larger") << photo(1700, 1100) << QSize(96, 96);
        // Shrinks by about 14 across (900 / 64) but only 1.4 down (90 / 64), so the two axes need
        // different treatment before the smooth scale.
        QTest::newRow("only one axis larger") << photo(900, 90) << QSize(64, 64);
        QTest::newRow("RGB32 source") << photo(1000, 800).convertToFormat(QImage::Format_RGB32)
                                      << QSize(100, 50);
        // This source has to grow, so there is nothing to average and the smooth scale does the
        // whole job.
        QTest::newRow("smaller than the size") << photo(60, 40) << QSize(96, 96);
    }
    void analysisImage()
    {
        QFETCH(QImage, source);
        QFETCH(QSize, size);
        // The reference is Qt's smooth scale in one go. The aspect ratio is ignored because the
        // analysis image must have exactly the requested size.
        const QImage direct = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB888);
        const QImage image = AutoCorrection::analysisImage(source, size);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // Steep colour ramps may move a few levels; on the whole the pictures agree.
        QVERIFY2(TestSupport::maxChannelDifference(image, direct) <= 4,
                 qPrintable(QString::number(TestSupport::maxChannelDifference(image, direct))));
        // The limit of 4 bounds the worst single channel; the mean below half a level also rules
        // out a slight shift spread over the whole picture. The sum stops at width * 3 so that
        // padding bytes at the row ends are not compared.
        qint64 total = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int i = 0; i < size.width() * 3; ++i)
                total += qAbs(image.constScanLine(y)[i] - direct.constScanLine(y)[i]);
        QVERIFY(double(total) / (size.width() * size.height() * 3) < 0.5);
        // A null source or a size with a zero side gives a null image, which callers can test for.
        QVERIFY(AutoCorrection::analysisImage(QImage(), size).isNull());
        QVERIFY(AutoCorrection::analysisImage(source, QSize(0, 5)).isNull());
    }

    // --- Automatic improvement ---

    void contrast_data()
    {
        // The expected widths fit the smaller tail plus one. Grey 128 has bins 128 to 255 above
        // it, 128 of them, giving 129; black and white has one bin at each end, giving 2. The
        // first case comes to (96.75 - 25) * 0.5 = 35.875 and is cut to 35.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QRgb>("firstPixel");
        // Low tail 130 bins wide, high tail 129: (0.75 · 129 − 25) · 0.5.
        QTest::newRow("grey 128") << grey(768, 128) << 25 << 129 << 35 << qRgb(128, 128, 128);
        QTest::newRow("grey 127, tails mirrored") << grey(768, 127) << 25 << 129 << 35
                                                  << qRgb(127, 127, 127);
        // Doubling the weight doubles the factor from 0.5 to 1, and (96.75 - 25) * 1 = 71.75 is
        // cut to 71. The cut comes after the weight, otherwise the result would be 70.
        QTest::newRow("grey 128, weight 50") << grey(768, 128) << 50 << 129 << 71 << qRgb(128, 128, 128);
        // Both tails a single bin: trunc((1.5 − 25) · 0.5); black moves to 127 − 127 · 0.945.
        QTest::newRow("black and white") << split(10, 0, 255) << 25 << 2 << -11 << qRgb(6, 6, 6);
    }
    void contrast()
    {
        QFETCH(QImage, image);
        QFETCH(int, weight);
        QFETCH(int, width);
        QFETCH(int, expected);
        QFETCH(QRgb, firstPixel);
        Tuning::autoContrastCoefficient = weight;
        // The width has to be read before the correction, which rewrites the pixels it is measured
        // from.
        QCOMPARE(AutoCorrection::tailWidth(image), width);
        Preset preset;
        autoContrast(image, &preset);
        QCOMPARE(preset.contrast.value, expected);
        QCOMPARE(at(image, 0, 0), firstPixel);
    }

    void vibrance_data()
    {
        // Both results fit counts that start at one. For 768 * 768 = 589824 grey pixels the ratio
        // is (589825 - 1) / 589826, just under 1, so 25 times it is cut to 24. A hundred red
        // pixels give -24.5, cut to -24. The red pixel's mean stays close: 85 before, 254 / 3 =
        // 84.7 after.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QRgb>("firstPixel");
        // Every pixel in bin 0: trunc(25 · N / (N + 2)).
        QTest::newRow("grey") << grey(768, 128) << 24 << qRgb(128, 128, 128);
        // All saturated: trunc(25 · (1 − 101) / 102), and the pass takes colour out.
        QTest::newRow("pure red") << solid(10, 10, 255, 0, 0) << -24 << qRgb(214, 20, 20);
    }
    void vibrance()
    {
        QFETCH(QImage, image);
        QFETCH(int, expected);
        QFETCH(QRgb, firstPixel);
        Preset preset;
        autoVibrance(image, &preset);
        QCOMPARE(preset.vibrance.value, expected);
        QCOMPARE(at(image, 0, 0), firstPixel);
    }

    void vibrancePass()
    {
        const QImage source = photo();
        // A strength of zero must return the same bytes, not merely similar ones, so no rounding
        // may creep in on this path.
        QImage unchanged = source.copy();
        AutoCorrection::applyVibrancePass(unchanged, 0);
        QVERIFY(samePixels(unchanged, source));

        // Grey has no spread between its channels, so even a strong setting finds nothing to
        // enlarge.
        QImage greys = grey(8, 90);
        AutoCorrection::applyVibrancePass(greys, 80);
        QCOMPARE(at(greys, 3, 3), qRgb(90, 90, 90));

        // Muted colours gain more than reds; the average is kept; nothing leaves 0..255.
        QImage muted = solid(2, 1, 100, 150, 200);
        // Bytes 3 to 5 are the second pixel. It mirrors the first, 200, 150, 100 against 100, 150,
        // 200, so both begin with a spread of 100 and a mean of 150 and differ only in hue.
        muted.scanLine(0)[3] = 200;
        muted.scanLine(0)[4] = 150;
        muted.scanLine(0)[5] = 100;
        AutoCorrection::applyVibrancePass(muted, 60);
        const QColor blue = QColor::fromRgb(at(muted, 0, 0));
        const QColor red = QColor::fromRgb(at(muted, 1, 0));
        const int blueSpread = blue.blue() - blue.red();
        const int redSpread = red.red() - red.blue();
        QVERIFY2(blueSpread > 100 && redSpread > 100 && blueSpread > redSpread,
                 qPrintable(QString("%1 %2").arg(blueSpread).arg(redSpread)));
        QVERIFY(qAbs((blue.red() + blue.green() + blue.blue()) / 3 - 150) <= 1);

        // Blue starts five levels below the top and is pushed up. Without a clamp a value past 255
        // would wrap round to a small byte, which the check for at least 250 would catch.
        QImage bright = solid(1, 1, 60, 200, 250);
        AutoCorrection::applyVibrancePass(bright, 100);
        const QColor b = QColor::fromRgb(at(bright, 0, 0));
        QVERIFY(b.blue() >= 250 && b.red() < 60);
    }

    void exposure_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("expected");
        // (117 − mean) · 0.33, halves away from zero.
        QTest::newRow("black") << grey(64, 0) << 25 << 39;
        QTest::newRow("white") << grey(64, 255) << 25 << -46;
        QTest::newRow("at the target") << grey(64, 117) << 25 << 0;
        // Rounding comes before the weight: 117 * 0.33 = 38.61 becomes 39, and 39 * 50 / 25 = 78.
        // Applying the weight first would give 77.22 and so 77.
        QTest::newRow("black, weight 50") << grey(64, 0) << 50 << 78;
        // Here -45.54 rounds to -46, and -46 * 10 / 25 = -18.4 ends at -18.
        QTest::newRow("white, weight 10") << grey(64, 255) << 10 << -18;
    }
    void exposure()
    {
        QFETCH(QImage, image);
        QFETCH(int, weight);
        QFETCH(int, expected);
        Tuning::autoExposureCoefficient = weight;
        Preset preset;
        autoExposure(image, &preset);
        QCOMPARE(preset.exposure.value, expected);
    }

    // With the shipped response tables the measured exposure is applied to the image.
    void exposureBrightensADarkPhoto()
    {
        Preset preset;
        QVERIFY(applyShippedTuning(preset));
        QImage image = photo();
        // The photo is darkened first so that its mean lies well below the target of 117 and the
        // measured exposure has to be positive.
        AutoCorrection::applyContrastPass(image, -60, 30); // darker, flatter
        const double before = meanLuma(image);
        autoExposure(image, &preset);
        // A value above 10 needs a mean about 32 levels under the target, as 32 * 0.33 = 10.56
        // rounds to 11.
        QVERIFY(preset.exposure.value > 10);
        QVERIFY(preset.exposure.lut[100] > 0);
        QVERIFY2(meanLuma(image) > before + 3,
                 qPrintable(QString("%1 -> %2").arg(before).arg(meanLuma(image))));
    }

    void dynamicRange_data()
    {
        // The strength falls as the tails widen. A picture that already reaches both ends gets the
        // full 39, and one whose tails span half the range gets 0.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("expected");
        QTest::newRow("grey: tails 129 wide") << grey(768, 128) << 0;
        QTest::newRow("one bin at each end: the most") << split(10, 0, 255) << 39;
    }
    void dynamicRange()
    {
        QFETCH(QImage, image);
        QFETCH(int, expected);
        Preset preset;
        autoDynamicRange(image, &preset);
        QCOMPARE(preset.autoImprove.hdrValue, expected);
        QVERIFY(preset.autoImprove.hdrValue <= 39);
    }

    // Without response curves nothing is shifted: the pixels only go through HSL and back.
    void dynamicRangeWithoutCurves()
    {
        QImage image = solid(10, 10, 20, 30, 90);
        paintRows(image, 5, 250, 200, 120);
        const QImage before = image.copy();
        Preset preset;
        // States the precondition: a fresh preset carries no response curves. If it did, the
        // comparison with the plain HSL round trip would no longer hold.
        QVERIFY(preset.exposure.up.isEmpty());
        autoDynamicRange(image, &preset);
        QVERIFY(preset.autoImprove.hdrValue > 0);
        QVERIFY(samePixels(image, reencoded(before)));

        // With the shipped curves dark pixels are lifted and bright ones lowered.
        QImage shifted = before.copy();
        Preset tuned;
        QVERIFY(applyShippedTuning(tuned));
        autoDynamicRange(shifted, &tuned);
        // The curves decide only how pixels are shifted, not what is measured, so both presets
        // must report the same strength.
        QCOMPARE(tuned.autoImprove.hdrValue, preset.autoImprove.hdrValue);
        // Row 1 lies in the dark part, lightness (20 + 90) / 2 = 55, and row 8 in the bright part,
        // (250 + 120) / 2 = 185. They should move towards each other.
        QVERIFY(lightnessOf(shifted.constScanLine(1)) > lightnessOf(before.constScanLine(1)));
        QVERIFY(lightnessOf(shifted.constScanLine(8)) < lightnessOf(before.constScanLine(8)));
    }

    void curvesWithEqualChannels()
    {
        // The gradient supplies only the size and format; the loop overwrites each of its pixels.
        QImage image = TestSupport::gradientImage(64, 16);
        // A grey ramp: the three channels have the same means.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                uchar *p = image.scanLine(y) + 3 * x;
                p[0] = p[1] = p[2] = uchar(x * 4);
            }
        CurvePreset curves;
        autoCurves(image, curves);
        // Equal channel means leave the master curve on the diagonal. Its two inner points are
        // still present, so callers can rely on four points here.
        QCOMPARE(curves.rgb, QPolygonF(QVector<QPointF>{{0, 0}, {0.25, 0.25}, {0.75, 0.75}, {1, 1}}));
        QCOMPARE(curves.r.size(), 2);
        QCOMPARE(curves.r, curves.g);
        QCOMPARE(curves.g, curves.b);
        // Only the outputs are pinned to 0 and 1. The inputs stay open because the ramp covers 0
        // to 252, not the whole range.
        QCOMPARE(curves.r.at(0).y(), 0.0);
        QCOMPARE(curves.r.at(1).y(), 1.0);
    }

    // A one-valued channel has nothing to stretch: it keeps the identity curve, in the image
    // and in the curves the renderers will apply.
    void curvesOfAFlatImage()
    {
        QImage image = solid(32, 32, 128, 90, 200);
        CurvePreset curves;
        autoCurves(image, curves);
        for (const QPolygonF *channel : {&curves.r, &curves.g, &curves.b})
            QCOMPARE(*channel, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
        // The channels' means differ, so only the master curve changes the pixels.
        std::vector<unsigned char> master;
        // The channel curves are the identity here, so the table can be indexed with the source
        // values 128, 90 and 200 directly. Any other channel curve would need its own lookup as
        // well.
        curveToLut(curves.rgb, master, 256);
        QCOMPARE(at(image, 5, 5), qRgb(master[128], master[90], master[200]));
        QImage greys = grey(16, 128);
        autoCurves(greys, curves);
        QCOMPARE(at(greys, 5, 5), qRgb(128, 128, 128));
    }

    void curvesStretchACast()
    {
        QImage image(128, 8, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                uchar *p = image.scanLine(y) + 3 * x;
                // Red runs from 60 to 60 + 127 * 140 / 127 = 200, while green and blue run from 0
                // to 254. That gives red a raised floor and a lowered ceiling for the curve to
                // stretch.
                p[0] = uchar(60 + x * 140 / 127);
                p[1] = uchar(x * 2);
                p[2] = uchar(x * 2);
            }
        CurvePreset curves;
        autoCurves(image, curves);
        // Red is stretched from its darkest to its brightest few values.
        QVERIFY(curves.r.at(0).x() >= 55 / 255.0 && curves.r.at(1).x() <= 200 / 255.0);
        // Red starts near 60 / 255 = 0.235 and green near 0, which leaves a gap a little over 0.2.
        QVERIFY(curves.r.at(0).x() > curves.g.at(0).x() + 0.2);
        // The channels' means differ, so the master curve gains contrast.
        QVERIFY(curves.rgb.at(1).x() < 0.25 && curves.rgb.at(2).x() > 0.75);
        QVERIFY(qRed(at(image, 0, 0)) <= 10);
        QCOMPARE(qRed(at(image, 127, 0)), 255);
    }

    void sky_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("lightness");
        // The base grey of 40 is dark and colourless, so it adds nothing that could pass for sky.
        // Painting runs to the bottom edge, hence the second call that turns the lower half back
        // to grey.
        QImage skyAbove = grey(768, 40);
        paintRows(skyAbove, 0, 135, 160, 195);
        paintRows(skyAbove, 384, 40, 40, 40);
        QImage skyBelow = grey(768, 40);
        paintRows(skyBelow, 384, 135, 160, 195);
        // A sky strip too small: 100 rows of 768 pixels weigh 76800.
        QImage strip = grey(768, 40);
        paintRows(strip, 0, 135, 160, 195);
        paintRows(strip, 100, 40, 40, 40);
        // Hue 215, saturation 85, lightness 165, each pixel adding trunc(38.5) to the lightness
        // sum: trunc((100 − 85) · 3) and trunc((38 − 45) · 3).
        QTest::newRow("sky-blue upper half") << skyAbove << 45 << -21;
        // The pair 7 and -3 is what the test puts into the preset beforehand, so expecting it
        // means that the values were left alone. This is also the result for the strip and for
        // plain grey.
        QTest::newRow("sky in the lower half") << skyBelow << 7 << -3;
        QTest::newRow("strip") << strip << 7 << -3;
        QTest::newRow("grey") << grey(768, 200) << 7 << -3;
    }
    void sky()
    {
        QFETCH(QImage, image);
        QFETCH(int, saturation);
        QFETCH(int, lightness);
        Preset preset;
        // Non-zero starting values separate "not written" from "written as zero".
        preset.autoImprove.skySaturation = 7;
        preset.autoImprove.skyLightness = -3;
        const QImage before = image.copy();
        const QImage mask = autoSky(image, &preset);
        QCOMPARE(preset.autoImprove.skySaturation, saturation);
        QCOMPARE(preset.autoImprove.skyLightness, lightness);
        // This step only measures: it returns a mask and leaves the picture as it was.
        QVERIFY(samePixels(image, before));
        QCOMPARE(mask.size(), image.size());
        QCOMPARE(mask.format(), QImage::Format_Grayscale8);
        for (int y : {0, 767}) {
            // The mask follows colour alone. A sky in the lower half or a thin strip is marked
            // with 255 although it was not enough to set the preset's values.
            const bool isSky = qBlue(at(image, 0, y)) == 195;
            QCOMPARE(int(mask.constScanLine(y)[0]), isSky ? 255 : 0);
        }
    }

    // --- The improvement as the engine runs it ---

    void autoImproveWritesOnlyItsResults()
    {
        Preset preset;
        QVERIFY(applyShippedTuning(preset));
        preset.mainImg = photo(120, 90);
        // The edit state gets distinct non-zero values, so a reset to the defaults or a mix-up
        // between fields would show.
        preset.exposure.value = 33;
        preset.contrast.value = -12;
        preset.vibrance.value = 8;
        // This is a reference into the preset, so after the call the same name reads what the
        // engine left there.
        AutoImprovePreset &a = preset.autoImprove;
        a.value = 40;
        a.hdrValue = 17;
        a.skySaturation = 5;
        a.skyLightness = 6;
        a.exposureOld = 1;
        a.contrastOld = 2;
        a.vibranceOld = 3;
        a.curveOld.rgb = QPolygonF(QVector<QPointF>{{0, 0.1}, {1, 1}});
        const Preset before = preset;

        Engine::computeAutoImprove(&preset, QSize(96, 96), nullptr);

        // Putting the old improvement block back into a copy lets the whole preset be compared:
        // any remaining difference lies outside the block.
        Preset outside = preset;
        outside.autoImprove = before.autoImprove;
        QVERIFY(outside.isEqual(before, true, true));
        const AutoImprovePreset &b = before.autoImprove;
        QCOMPARE(a.value, b.value);
        QCOMPARE(a.hdrValue, b.hdrValue);
        QCOMPARE(a.skySaturation, b.skySaturation);
        QCOMPARE(a.skyLightness, b.skyLightness);
        QCOMPARE(a.exposureOld, b.exposureOld);
        QCOMPARE(a.contrastOld, b.contrastOld);
        QCOMPARE(a.vibranceOld, b.vibranceOld);
        QVERIFY(a.curveOld.isEqual(b.curveOld));
        QVERIFY(a.isEqual(b));
        // The analysed values are the photo's, not the edit state's.
        QVERIFY(a.exposureValue != 33 || a.contrastValue != -12 || a.vibranceValue != 8);
        // A default curve here would mean that the analysis stored nothing, and the checks above
        // would then pass without proving much.
        QVERIFY(!a.curveValue.isEqual(CurvePreset()));
    }

    // Each step measures the image the step before it corrected.
    void autoImproveChainsItsSteps()
    {
        Preset preset;
        QVERIFY(applyShippedTuning(preset));
        preset.mainImg = photo(120, 90);
        AutoCorrection::applyContrastPass(preset.mainImg, -50, 40);
        Engine::computeAutoImprove(&preset, QSize(64, 64), nullptr);

        // Repeats the engine's chain by hand with the same size and no explicit source, so the
        // engine reads the preset's main image.
        QImage working = preset.mainImg.scaled(64, 64, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
        Preset copy = preset;
        CurvePreset curves;
        autoCurves(working, curves);
        // The blur comes after the curves and before the other measurements, and works in place.
        // Moving it would change what the later steps measure.
        blurImage(working, working, 20);
        // The order of these calls is part of the contract. The earlier ones rewrite the working
        // image, so swapping two of them can change the numbers the next one finds.
        autoDynamicRange(working, &copy);
        autoExposure(working, &copy);
        autoContrast(working, &copy);
        autoVibrance(working, &copy);
        autoSky(working, &copy);
        const AutoImprovePreset &a = preset.autoImprove;
        QVERIFY(a.curveValue.isEqual(curves));
        // Run alone, the step writes its result to the strength the user can edit. The engine
        // files it under the reference field instead and leaves the editable one untouched, so the
        // two names differ on purpose.
        QCOMPARE(a.hdrRef, copy.autoImprove.hdrValue);
        QCOMPARE(a.exposureValue, copy.exposure.value);
        QCOMPARE(a.contrastValue, copy.contrast.value);
        QCOMPARE(a.vibranceValue, copy.vibrance.value);
        QCOMPARE(a.skySaturationRef, copy.autoImprove.skySaturation);
        QCOMPARE(a.skyLightnessRef, copy.autoImprove.skyLightness);

        // Measured on the uncorrected copy, the exposure would differ: the curves stretched the
        // dark, flat photo first.
        QImage raw = preset.mainImg.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        blurImage(raw, raw, 20);
        Preset alone = preset;
        autoExposure(raw, &alone);
        QVERIFY2(alone.exposure.value != a.exposureValue,
                 qPrintable(QString::number(a.exposureValue)));
    }

    void autoImproveAnalysesAGivenSource()
    {
        Preset preset;
        preset.mainImg = grey(40, 250);
        const QImage dark = grey(40, 0);
        // An explicit source wins over the preset's main image: black gives 117 * 0.33 = 38.61,
        // rounded to 39, while the nearly white main image would give a negative value. Passing
        // null afterwards switches back to the main image.
        Engine::computeAutoImprove(&preset, QSize(32, 32), &dark);
        QCOMPARE(preset.autoImprove.exposureValue, 39);
        Engine::computeAutoImprove(&preset, QSize(32, 32), nullptr);
        QVERIFY(preset.autoImprove.exposureValue < 0);
    }

    // Loaders analyse their previews on several threads at once.
    void autoImproveConcurrently()
    {
        Preset base;
        QVERIFY(applyShippedTuning(base));
        QVector<Preset> presets;
        // The width alternates between 100 and 107, so neighbouring tasks work on different sizes
        // while results of the same parity must agree.
        for (int i = 0; i < 8; ++i) {
            Preset p = base;
            p.mainImg = photo(100 + 7 * (i % 2), 80);
            presets.append(p);
        }
        // The std::function type spells out the result type, which QtConcurrent needs to know to
        // build the result vector. Each task changes its own copy of the preset, leaving the input
        // vector read-only.
        std::function<Preset(const Preset &)> analyse = [](const Preset &p) {
            Preset out = p;
            Engine::computeAutoImprove(&out, QSize(128, 128), nullptr);
            return out;
        };
        const QVector<Preset> results = QtConcurrent::blockingMapped(presets, analyse);
        // Results 0 and 1 are the references for their parity, so the loop starts at 2. Equal
        // inputs giving unequal results would point to state shared between the threads.
        for (int i = 2; i < results.size(); ++i) {
            const AutoImprovePreset &a = results[i].autoImprove;
            const AutoImprovePreset &b = results[i % 2].autoImprove;
            QCOMPARE(a.exposureValue, b.exposureValue);
            QCOMPARE(a.contrastValue, b.contrastValue);
            QCOMPARE(a.vibranceValue, b.vibranceValue);
            QCOMPARE(a.hdrRef, b.hdrRef);
            QVERIFY(a.curveValue.isEqual(b.curveValue));
        }
    }

    // --- Light and colour steps ---

    void lightTones_data()
    {
        QTest::addColumn<QImage>("image");
        // highlights, shadows, whites, blacks
        QTest::addColumn<QVector<int>>("expected");
        // Fewer than 15 pixels: no band, only the offsets.
        QTest::newRow("12 pixels") << grey(4, 128).copy(0, 0, 4, 3) << QVector<int>{-50, 20, -20, 50};
        // 10 of 100 pixels black: the darkest 7 % fill bin 0.
        QImage darkCorner = grey(10, 128);
        // Row 9 is the last of ten, so exactly 10 pixels turn black, more than the 7 that the
        // darkest band takes.
        paintRows(darkCorner, 9, 0, 0, 0);
        QTest::newRow("darkest 7 % in bin 0") << darkCorner << QVector<int>{78, -100, 100, 49};
    }
    void lightTones()
    {
        QFETCH(QImage, image);
        QFETCH(QVector<int>, expected);
        Preset preset;
        QVERIFY(applyShippedTuning(preset));
        autoLightTones(image, &preset);
        QCOMPARE(partExpValues(preset), expected);
    }

    // The tones are applied with the renderers' partial exposure against the blurred surround.
    void lightTonesApplyTheStage()
    {
        Preset preset;
        QVERIFY(applyShippedTuning(preset));
        QImage image = photo();
        const QImage before = image.copy();
        // This call both fills in the four tone values and applies them. The stage below is then
        // built from those values, so only the application is compared, not the measurement.
        autoLightTones(image, &preset);
        QVERIFY(!samePixels(image, before));

        PartialExposure stage;
        for (int i = 0; i < PartExpPreset::Count; ++i)
            stage.setRange(PartialExposure::Range(i), preset.partExp[i].value,
                           preset.partExp[i].level, preset.partExp[i].saturation,
                           preset.partExp[i].compression);
        // Has to follow the last range and come before the first pixel, as the stage is applied
        // with what was set up to this point.
        stage.prepare();
        QImage surround;
        // The surround is blurred from the untouched picture and stays fixed while pixels change.
        // Blurring a half-corrected image would make the result depend on the order of the pixels.
        blurImage(before, surround, Tuning::partExpRadius);
        QImage expected = before.copy();
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                stage.apply(expected.scanLine(y) + 3 * x, surround.constScanLine(y) + 3 * x);
        QVERIFY(samePixels(image, expected));
    }

    void lightExposure_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("improve");
        QTest::addColumn<int>("light");
        QImage halves = grey(16, 115);
        paintRows(halves, 8, 116, 116, 116);
        // Mean 115.5: the improvement rounds 0.495 to 0, the light step's whole mean gives 0.66.
        QTest::newRow("mean between levels") << halves << 0 << 1;
        QTest::newRow("black") << grey(16, 0) << 39 << 39;
    }
    void lightExposure()
    {
        QFETCH(QImage, image);
        QFETCH(int, improve);
        QFETCH(int, light);
        Tuning::autoExposureCoefficient = 25;
        // Both steps must measure the same pixels, and the first may rewrite its image, so the
        // second gets a copy made beforehand.
        QImage copy = image.copy();
        Preset a, b;
        autoExposure(image, &a);
        autoLightExposure(copy, &b);
        QCOMPARE(a.exposure.value, improve);
        QCOMPARE(b.exposure.value, light);
        // The light step has no weight.
        Tuning::autoExposureCoefficient = 50;
        // With this weight the improvement step gives 78 for black; the light step must stay at
        // 39.
        QImage again = grey(16, 0);
        autoLightExposure(again, &b);
        QCOMPARE(b.exposure.value, 39);
    }

    void lightContrast_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("expected");
        // 200 pixels, T = 1: two black and two white pixels fill one bin at each end.
        QImage ends = solid(20, 10, 128, 128, 128);
        // Two pixels at each end are needed because a bin counts only above T = 1; a single black
        // pixel would be passed over.
        ends.scanLine(0)[0] = ends.scanLine(0)[1] = ends.scanLine(0)[2] = 0;
        ends.scanLine(0)[3] = ends.scanLine(0)[4] = ends.scanLine(0)[5] = 0;
        paintRows(ends, 9, 128, 128, 128);
        ends.scanLine(9)[0] = ends.scanLine(9)[1] = ends.scanLine(9)[2] = 255;
        ends.scanLine(9)[3] = ends.scanLine(9)[4] = ends.scanLine(9)[5] = 255;
        QTest::newRow("bins 0 and 255 above T") << ends << -21;
        QTest::newRow("flat grey") << solid(20, 10, 128, 128, 128) << 100;
    }
    void lightContrast()
    {
        QFETCH(QImage, image);
        QFETCH(int, expected);
        Preset preset;
        autoLightContrast(image, &preset);
        QCOMPARE(preset.contrast.value, expected);
    }

    void whiteBalanceOfANeutralPhoto()
    {
        QImage image(64, 8, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                uchar *p = image.scanLine(y) + 3 * x;
                p[0] = p[1] = p[2] = uchar(x * 4);
            }
        const QImage before = image.copy();
        Preset preset;
        // The preset starts with a temperature and a tint so that the zeros afterwards prove that
        // the step replaces old values and does not add to them.
        preset.temp.value = 30;
        preset.tintPreset.value = -10;
        autoWhiteBalance(image, &preset);
        QCOMPARE(preset.temp.value, 0);
        QCOMPARE(preset.tintPreset.value, 0);
        QVERIFY(samePixels(image, before));
    }

    void whiteBalanceOfAWarmPhoto()
    {
        QImage image = photo();
        const QImage before = image.copy();
        Preset preset;
        autoWhiteBalance(image, &preset);
        // A warm cast calls for a negative temperature, that is, a shift towards blue.
        QVERIFY2(preset.temp.value < -5, qPrintable(QString::number(preset.temp.value)));
        QVERIFY(preset.temp.r || preset.temp.g || preset.temp.b); // a reference colour picked
        // Mid-tones grow cooler.
        const int x = 30, y = 32;
        // Blue minus red is compared, not blue alone, so a mere change in brightness does not
        // count as cooling.
        QVERIFY(qBlue(at(image, x, y)) - qRed(at(image, x, y))
                > qBlue(at(before, x, y)) - qRed(at(before, x, y)));
    }

    void whiteBalanceWithoutBands()
    {
        // A range of zero leaves no pixels to measure. The step then keeps the old temperature of
        // 12, unlike a neutral photo, for which it writes 0.
        Tuning::whiteBalanceRange = 0.0f;
        QImage image = photo();
        const QImage before = image.copy();
        Preset preset;
        preset.temp.value = 12;
        autoWhiteBalance(image, &preset);
        QCOMPARE(preset.temp.value, 12);
        QVERIFY(samePixels(image, before));
    }

    // The step's pass and the colour pipeline's temperature stage give the same bytes.
    void whiteBalanceParity_data()
    {
        QTest::addColumn<int>("temperature");
        QTest::newRow("warm") << 40;
        QTest::newRow("cool") << -65;
        QTest::newRow("slight") << 3;
    }
    void whiteBalanceParity()
    {
        QFETCH(int, temperature);
        Preset preset;
        preset.temp.value = temperature;
        // The colour is derived from the value, and preparing the preset comes after that; both
        // have to be done before the pipeline or the pass uses the preset.
        preset.temp.updateColor();
        preset.prepare();
        // At 61 pixels a row holds 183 bytes and is padded to 184, so an error in row addressing
        // would show up as a difference.
        const QImage source = photo(61, 47);
        const QImage rendered = RenderFixture::bandPipeline(source, preset, 3);
        QImage pass = source.copy();
        AutoCorrection::applyWhiteBalancePass(pass, preset.temp, 0);
        // Without this check the parity test would also pass if neither path did anything.
        QVERIFY(!samePixels(pass, source));
        QVERIFY(samePixels(pass, rendered));
    }

    void colorBalance()
    {
        QImage flat = solid(12, 12, 90, 120, 60);
        ColorBalancePreset balance;
        autoColorBalance(flat, balance);
        QVERIFY(balance.dark == (rgb8{90, 120, 60}));
        QVERIFY(balance.light == (rgb8{90, 120, 60}));
        // Dark and light coincide in a flat picture, so the true range would be 0. It is held at 1
        // to keep the division valid, and each pixel, less its dark value, ends at black.
        QVERIFY(balance.range == (rgb8{1, 1, 1}));
        QCOMPARE(at(flat, 6, 6), qRgb(0, 0, 0));

        QImage image = photo();
        ColorBalancePreset stretched;
        autoColorBalance(image, stretched);
        QVERIFY(stretched.dark.r < stretched.light.r && stretched.dark.b < stretched.light.b);
        QVERIFY(stretched.range.r == stretched.light.r - stretched.dark.r);
        // The darkest rows end near black.
        QVERIFY(qGreen(at(image, 10, 0)) < qGreen(at(photo(), 10, 0)));
    }

    // An empty image is measured as nothing: every step leaves its target alone.
    void emptyImage_data()
    {
        QTest::addColumn<PresetStep>("step");
        // The parameter type turns each lambda into a PresetStep. Streaming a lambda directly
        // would give a type that does not match the column.
        const auto row = [](const char *name, PresetStep step) { QTest::newRow(name) << step; };
        row("tones", [](QImage &i, Preset &p) { autoLightTones(i, &p); });
        row("light exposure", [](QImage &i, Preset &p) { autoLightExposure(i, &p); });
        row("light contrast", [](QImage &i, Preset &p) { autoLightContrast(i, &p); });
        row("white balance", [](QImage &i, Preset &p) { autoWhiteBalance(i, &p); });
        row("colour balance", [](QImage &i, Preset &p) { autoColorBalance(i, p.colorBalancePreset); });
        row("curves", [](QImage &i, Preset &p) { autoCurves(i, p.curvePreset); });
        row("dynamic range", [](QImage &i, Preset &p) { autoDynamicRange(i, &p); });
        row("exposure", [](QImage &i, Preset &p) { autoExposure(i, &p); });
        row("contrast", [](QImage &i, Preset &p) { autoContrast(i, &p); });
        row("vibrance", [](QImage &i, Preset &p) { autoVibrance(i, &p); });
        // Without pixels there is no mask either. A failed check here leaves only the lambda, but
        // QTest still records the failure.
        row("sky", [](QImage &i, Preset &p) { QVERIFY(autoSky(i, &p).isNull()); });
        // Covers both ways to end up without pixels: an empty source with an empty size, then no
        // source at all with an empty main image.
        row("improvement", [](QImage &i, Preset &p) {
            Engine::computeAutoImprove(&p, QSize(0, 0), &i);
            p.mainImg = QImage();
            Engine::computeAutoImprove(&p, QSize(16, 16), nullptr);
        });
    }
    void emptyImage()
    {
        QFETCH(PresetStep, step);
        Preset preset;
        // Each field gets its own non-zero value, so a step that writes a measured zero or
        // restores a default is caught.
        preset.exposure.value = 5;
        preset.contrast.value = 6;
        preset.temp.value = 7;
        preset.partExp[0].value = 8;
        preset.autoImprove.exposureValue = 9;
        const Preset before = preset;
        QImage empty;
        step(empty, preset);
        QVERIFY(empty.isNull());
        QVERIFY(preset.isEqual(before, true, true));
        // The analysed value is checked on its own, so the test does not depend on the preset
        // comparison covering it.
        QCOMPARE(preset.autoImprove.exposureValue, 9);
    }
};

TESSARO_TEST_MAIN(TestAutoCorrection)
#include "tst_autocorrection.moc"
