/*
 * Checks the blur, the row filter and the scaling routines byte for byte, mostly against slow
 * reference versions written here or against Qt's own smooth scaling. Test pictures come from a
 * seeded generator, so a given size yields the same pixels on both sides of a comparison. Most
 * tests build a source, compute the expected image, call the routine and compare the two with
 * sameBytes. The baseline tests flip a process-wide switch and run the same checks again, so that
 * switch has to be put back before another test starts. Smaller tests pin down rounding, alpha,
 * in-place calls, null input and buffer reuse.
 */
#include "testsupport.h"

#include "render/blur.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTransform>

#include <cmath>

namespace {

// The weights are symmetric about index 8 and add up to 0.999998. A flat value of 255 therefore
// sums to about 254.9995 and rounds back to 255, which the flat-image and zero-radius tests rely
// on. Changing a weight changes the expected bytes throughout.
const float kWeights[17] = {0.003924f, 0.008962f, 0.018331f, 0.033585f, 0.055119f, 0.081029f,
                            0.106701f, 0.125858f, 0.13298f,  0.125858f, 0.106701f, 0.081029f,
                            0.055119f, 0.033585f, 0.018331f, 0.008962f, 0.003924f};

// The horizontal pass written straight from its definition, one pixel and channel at a time.
QImage referenceRows(const QImage &src, float r, bool withAlpha)
{
    QImage dst(src.size(), src.format());
    const int w = src.width();
    for (int y = 0; y < src.height(); ++y) {
        const uchar *in = src.constScanLine(y);
        uchar *out = dst.scanLine(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // In the variant without alpha the fourth byte is carried over from the source
                // unfiltered. The colour sums don't weigh by alpha in either variant.
                if (c == 3 && !withAlpha) {
                    out[x * 4 + 3] = in[x * 4 + 3];
                    continue;
                }
                float sum = 0.0f;
                for (int k = 0; k < 17; ++k) {
                    // t runs from -1 to 1 in steps of 1/8, so the 17 samples span x - r to x + r
                    // whatever the radius. With r = 4 they lie half a pixel apart, with r = 0 they
                    // all fall on x itself.
                    const float t = float(k - 8) / 8.0f;
                    const float pos = float(x) + r * t;
                    float v;
                    // Positions past an edge take the edge pixel. Testing for the right edge with
                    // >= also guarantees that i + 1 below stays inside the row, and a row of one
                    // pixel never reaches the interpolation.
                    if (pos >= float(w - 1)) {
                        v = in[(w - 1) * 4 + c];
                    } else if (pos < 0.0f) {
                        v = in[c];
                    } else {
                        const int i = int(std::floor(pos));
                        const float f = pos - float(i);
                        // Linear interpolation between two neighbours: pos 2.25 gives 0.75 of
                        // pixel 2 plus 0.25 of pixel 3.
                        v = (1.0f - f) * in[i * 4 + c] + f * in[(i + 1) * 4 + c];
                    }
                    sum += kWeights[k] * v;
                }
                // Rounding to nearest happens once per pass, so the second pass works on bytes
                // already rounded by the first. The order of the two passes therefore matters for
                // an exact match.
                out[x * 4 + c] = uchar(qBound(0L, std::lround(sum), 255L));
            }
        }
    }
    return dst;
}

// The pyramid blur in its plain form: halve while the radius is above 8, filter the rows, turn the
// image, filter again, turn back, scale back.
QImage referenceBlur(const QImage &src, float radius, bool withAlpha)
{
    QImage w = src.convertToFormat(QImage::Format_RGBA8888);
    float r = radius;
    if (r > 8) {
        // The size test comes before each halving, so a small image can leave the loop with r
        // still above 8. For 19 x 11 and radius 30 the sizes go 10 x 6 and 5 x 3 while r goes 15
        // and 7.5, which ends it. A 4 x 40 image isn't halved and keeps r = 40.
        while (w.width() > 4 && w.height() >= 5) {
            w = w.scaled(qRound(w.width() * 0.5), qRound(w.height() * 0.5), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
            // The radius shrinks with the picture so that the blur covers the same share of it.
            r /= 2;
            if (r <= 8)
                break;
        }
    }
    QImage t = referenceRows(w, r, withAlpha);
    // The quarter turn makes columns into rows, so the same row filter does the vertical pass. The
    // 270 degree turn afterwards restores the orientation.
    t = t.transformed(QTransform().rotate(90));
    w = referenceRows(t, r, withAlpha);
    w = w.transformed(QTransform().rotate(270));
    // The sizes differ only if the loop halved at least once; a full-size result skips this
    // resampling, which would otherwise be needless work.
    if (w.size() != src.size())
        w = w.scaled(src.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return w.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

// Random bytes with some structure, so that rounding and edge rules show.
QImage noiseImage(int w, int h, QImage::Format format, bool randomAlpha = false)
{
    // The seed depends on the size alone: 37 x 23 gives 1234 + 1147 + 23 = 2404. Repeated calls
    // with the same size, format and alpha choice return identical images.
    QRandomGenerator rng(1234u + quint32(w * 31 + h));
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Red is a ramp from 0 to 255 across the width. The qMax avoids a division by zero for
            // an image one pixel wide.
            line[x * 4] = uchar((x * 255) / qMax(1, w - 1));
            line[x * 4 + 1] = uchar(rng.bounded(256));
            // Blue alternates between 230 and 20 in blocks three pixels wide and two high, which
            // gives hard edges in both directions.
            line[x * 4 + 2] = uchar(((x / 3 + y / 2) % 2) ? 230 : 20);
            line[x * 4 + 3] = randomAlpha ? uchar(rng.bounded(256)) : 255;
        }
    }
    return img.convertToFormat(format);
}

// Strict equality of size, format and pixel bytes, with no tolerance. A result that looks the same
// but uses another format fails.
bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Counts the bytes that hold pixels, leaving out row padding. QImage aligns rows to 4 bytes,
    // so an RGB888 row of 37 pixels has 111 bytes of data in a stride of 112, and the last byte
    // may differ between equal images.
    const int n = a.width() * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(n)) != 0)
            return false;
    return true;
}

} // namespace

// Qt Test runs the private slots one by one. Where a slot has a partner ending in _data, it runs
// once per row of that table and reads the row with QFETCH.
class TestBlur : public QObject {
    Q_OBJECT
private slots:
    // This table also feeds the baseline test, so a row added here is checked with the switch off
    // and on.
    void matchesPlainForm_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("withAlpha");
        QTest::newRow("radius 0") << 37 << 23 << 0.0f << false;
        QTest::newRow("small radius") << 37 << 23 << 1.3f << false;
        QTest::newRow("fractional radius") << 64 << 41 << 3.7f << false;
        // These two rows sit on either side of the limit: 8 isn't above 8 and stays at full size,
        // while 8.5 is halved to 4.25.
        QTest::newRow("radius 8 stays full size") << 50 << 30 << 8.0f << false;
        QTest::newRow("radius 8.5 halves once") << 51 << 33 << 8.5f << false;
        QTest::newRow("radius 40 halves three times") << 160 << 120 << 40.0f << false;
        QTest::newRow("radius larger than the image") << 19 << 11 << 30.0f << false;
        QTest::newRow("four pixels wide") << 4 << 40 << 40.0f << false;
        QTest::newRow("four pixels high") << 40 << 4 << 20.0f << false;
        QTest::newRow("one row") << 50 << 1 << 5.0f << false;
        QTest::newRow("one column") << 1 << 50 << 5.0f << false;
        QTest::newRow("with alpha") << 45 << 27 << 2.6f << true;
        QTest::newRow("with alpha halved") << 45 << 27 << 12.0f << true;
        QTest::newRow("wide image, all threads") << 700 << 90 << 6.3f << false;
        QTest::newRow("even sides, halved twice") << 64 << 48 << 20.0f << false;
        // Odd sides round up when halved: 65 becomes 33 and then 17, while 48 becomes 24 and 12.
        // The radius goes from 20 to 10 to 5.
        QTest::newRow("odd width, halved twice") << 65 << 48 << 20.0f << false;
        QTest::newRow("odd height, halved once") << 64 << 47 << 12.0f << false;
        QTest::newRow("even sides with alpha, halved twice") << 64 << 48 << 20.0f << true;
        // The radius falls through 45, 22.5 and 11.25 to 5.625 while the image shrinks to 30 x 20.
        QTest::newRow("large, halved four times") << 480 << 320 << 90.0f << false;
        QTest::newRow("radius below one") << 23 << 9 << 0.351f << false;
        QTest::newRow("three pixels wide") << 3 << 17 << 2.0f << false;
        QTest::newRow("one pixel") << 1 << 1 << 3.0f << false;
        QTest::newRow("rows not a multiple of eight, alpha") << 29 << 19 << 7.0f << true;
        QTest::newRow("wider than a tile of columns") << 611 << 13 << 1.3f << false;
        QTest::newRow("taller than a strip of rows") << 300 << 400 << 1.3f << false;
        QTest::newRow("taller than a strip of rows, alpha") << 260 << 300 << 5.0f << true;
    }
    void matchesPlainForm()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, radius);
        QFETCH(bool, withAlpha);
        // The source has no alpha channel, so in the rows with alpha the fourth channel starts at
        // 255 and must come back as 255. Varying alpha is covered by the row pass tests.
        const QImage src = noiseImage(width, height, QImage::Format_RGB888);
        QImage dst;
        if (withAlpha)
            blurImageRgba(src, dst, radius);
        else
            blurImage(src, dst, radius);
        // Size and format are compared before the bytes because sameBytes returns a bare false; a
        // mismatch here is reported with both values.
        QCOMPARE(dst.size(), src.size());
        QCOMPARE(dst.format(), withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QVERIFY(sameBytes(dst, referenceBlur(src, radius, withAlpha)));
    }

    // Going down, going up and both at once, with exact halvings, odd ratios, single pixels and
    // large ratios, over opaque and translucent premultiplied pixels and over a format Qt scales
    // itself.
    void smoothScaledMatchesQt_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("translucent");
        // The column holds a plain int, so the image format is cast on the way in and cast back
        // when the row is read.
        const int argb = int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("exact half") << QSize(64, 48) << QSize(32, 24) << argb << false;
        QTest::newRow("exact half, translucent") << QSize(64, 48) << QSize(32, 24) << argb << true;
        QTest::newRow("half of odd sides") << QSize(65, 47) << QSize(33, 24) << argb << true;
        QTest::newRow("half of 375 x 250") << QSize(375, 250) << QSize(188, 125) << argb << false;
        QTest::newRow("down a lot") << QSize(1000, 700) << QSize(13, 9) << argb << true;
        QTest::newRow("down to one pixel") << QSize(37, 23) << QSize(1, 1) << argb << false;
        QTest::newRow("down by less than two") << QSize(100, 90) << QSize(99, 61) << argb << true;
        QTest::newRow("up twice") << QSize(20, 10) << QSize(40, 20) << argb << true;
        QTest::newRow("up by odd ratios") << QSize(37, 23) << QSize(500, 311) << argb << true;
        QTest::newRow("up from one pixel") << QSize(1, 1) << QSize(7, 5) << argb << false;
        QTest::newRow("up from one column") << QSize(1, 20) << QSize(30, 60) << argb << true;
        QTest::newRow("up from one row") << QSize(20, 1) << QSize(61, 3) << argb << false;
        QTest::newRow("up a lot") << QSize(5, 4) << QSize(1600, 1200) << argb << true;
        QTest::newRow("preview back up") << QSize(480, 270) << QSize(1920, 1080) << argb << false;
        QTest::newRow("preview halved") << QSize(1920, 1080) << QSize(960, 540) << argb << true;
        QTest::newRow("same size") << QSize(30, 20) << QSize(30, 20) << argb << true;
        QTest::newRow("wider and lower") << QSize(60, 10) << QSize(20, 40) << argb << true;
        QTest::newRow("straight RGBA8888") << QSize(50, 40) << QSize(25, 20)
                                           << int(QImage::Format_RGBA8888) << true;
    }
    void smoothScaledMatchesQt()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(int, format);
        QFETCH(bool, translucent);
        const QImage src = noiseImage(from.width(), from.height(), QImage::Format(format), translucent);
        const QImage expected = src.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(sameBytes(::smoothScaled(src, to), expected));
    }

    // Random sizes in both directions, including the sides of one to three pixels.
    void smoothScaledMatchesQtAtRandomSizes()
    {
        // A fixed seed makes a failure come back on the next run.
        QRandomGenerator rng(99);
        for (int i = 0; i < 300; ++i) {
            // About one side in eight is forced to 1, 2 or 3 pixels; the rest are spread over 1 to
            // 150. Without this split, tiny sides would hardly turn up in 300 rounds.
            auto side = [&] { return rng.bounded(8) == 0 ? 1 + int(rng.bounded(3)) : 1 + int(rng.bounded(150)); };
            const QSize from(side(), side());
            const QSize to(side(), side());
            // Even rounds use random alpha and odd rounds are opaque, so both kinds of pixel meet
            // growing and shrinking sizes.
            const QImage src = noiseImage(from.width(), from.height(),
                                          QImage::Format_ARGB32_Premultiplied, i % 2 == 0);
            const QImage expected = src.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY2(sameBytes(::smoothScaled(src, to), expected),
                     qPrintable(QStringLiteral("%1 x %2 to %3 x %4")
                                    .arg(from.width()).arg(from.height()).arg(to.width()).arg(to.height())));
        }
    }

    // Without AVX2 the same table gives the same bytes.
    void baselineMatchesPlainForm_data() { matchesPlainForm_data(); }
    // Reuses the body of the ordinary test on the current data row, which works because both
    // tables have the same columns.
    void baselineMatchesPlainForm()
    {
        setBlurBaselineOnly(true);
        // QVERIFY and QCOMPARE return from the function they fail in, so a reset written as the
        // last statement could be skipped. The guard runs on that path too and keeps the switch
        // from leaking into later tests.
        const auto restore = qScopeGuard([] { setBlurBaselineOnly(false); });
        matchesPlainForm();
    }

    void baselineRowPassAndScaling()
    {
        setBlurBaselineOnly(true);
        const auto restore = qScopeGuard([] { setBlurBaselineOnly(false); });
        const QImage src = noiseImage(301, 67, QImage::Format_RGBA8888, true);
        // The row functions take the radius as given, without halving. At 150 the samples are
        // 18.75 pixels apart and reach far past both edges of the 301-pixel rows.
        for (float radius : {2.2f, 150.0f}) {
            for (bool withAlpha : {false, true}) {
                QImage out;
                if (withAlpha)
                    blurRowsRgba(src, out, radius);
                else
                    blurRowsRgb(src, out, radius);
                QVERIFY(sameBytes(out, referenceRows(src, radius, withAlpha)));
            }
        }
        const QImage argb = noiseImage(37, 23, QImage::Format_ARGB32_Premultiplied, true);
        // One target enlarges the 37 x 23 source, one shrinks it strongly and one is close to half
        // its size.
        for (const QSize &to : {QSize(500, 311), QSize(13, 9), QSize(18, 12)})
            QVERIFY(sameBytes(::smoothScaled(argb, to),
                              argb.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }

    void radiusZeroIsIdentity_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    }
    // At radius 0 the 17 samples all read the same pixel, so the sum is the value times 0.999998
    // and rounds back to it.
    void radiusZeroIsIdentity()
    {
        QFETCH(int, format);
        const QImage src = noiseImage(33, 17, QImage::Format(format));
        QImage dst;
        blurImage(src, dst, 0.0f);
        QVERIFY(sameBytes(dst, src.convertToFormat(QImage::Format_RGB888)));
        // dst still holds the RGB888 result of the call before, so this call must also replace a
        // destination of the wrong format.
        blurImageRgba(src, dst, 0.0f);
        QVERIFY(sameBytes(dst, src.convertToFormat(QImage::Format_RGBA8888)));
    }

    // Radius 8.5 is filtered with 4.25 on the half-size image, then scaled back.
    void radiusAboveEightHalvesOnce()
    {
        // 61 x 45 halves to 30.5 x 22.5, which rounds to 31 x 23. The expected image is built from
        // the row function under test, so this checks the sequence of steps and the radius used,
        // not the filter's arithmetic.
        const QImage src = noiseImage(61, 45, QImage::Format_RGB888);
        QImage w = src.convertToFormat(QImage::Format_RGBA8888)
                       .scaled(31, 23, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage h, v;
        blurRowsRgb(w, h, 4.25f);
        blurRowsRgb(h.transformed(QTransform().rotate(90)), v, 4.25f);
        const QImage expected = v.transformed(QTransform().rotate(270))
                                    .scaled(src.size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB888);
        QImage dst;
        blurImage(src, dst, 8.5f);
        QVERIFY(sameBytes(dst, expected));
    }

    // However large the radius, a 4-pixel-wide image is filtered at its own size.
    void fourPixelsWideIsNeverHalved()
    {
        const QImage src = noiseImage(4, 30, QImage::Format_RGB888);
        QImage h, v;
        blurRowsRgb(src.convertToFormat(QImage::Format_RGBA8888), h, 100.0f);
        blurRowsRgb(h.transformed(QTransform().rotate(90)), v, 100.0f);
        const QImage expected = v.transformed(QTransform().rotate(270))
                                    .convertToFormat(QImage::Format_RGB888);
        QImage dst;
        blurImage(src, dst, 100.0f);
        QVERIFY(sameBytes(dst, expected));
    }

    void rowPassVariantsAgree_data()
    {
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("withAlpha");
        QTest::newRow("rgb 2.2") << 2.2f << false;
        QTest::newRow("rgb 7.9") << 7.9f << false;
        QTest::newRow("rgba 5.5") << 5.5f << true;
        // Positions and weights are both symmetric, so -3 samples the same places as 3 in reverse
        // order.
        QTest::newRow("negative radius") << -3.0f << false;
        QTest::newRow("radius wider than a tile") << 150.0f << true;
    }
    void rowPassVariantsAgree()
    {
        QFETCH(float, radius);
        QFETCH(bool, withAlpha);
        // Alpha is random here, so the variants without alpha must pass those bytes through
        // untouched to match the reference.
        const QImage src = noiseImage(301, 67, QImage::Format_RGBA8888, true);
        const QImage expected = referenceRows(src, radius, withAlpha);
        QImage parallel, serial;
        if (withAlpha)
            blurRowsRgba(src, parallel, radius);
        else
            blurRowsRgb(src, parallel, radius);
        blurRowsSerial(src, serial, radius, withAlpha);
        QVERIFY(sameBytes(parallel, expected));
        QVERIFY(sameBytes(serial, expected));
    }

    void flatImageStaysFlat()
    {
        for (int level : {0, 1, 128, 254, 255}) {
            const QImage src = TestSupport::solidImage(40, 30, QColor(level, level, level));
            // Radii 1 and 7.5 filter at full size; 25 is halved twice to 6.25, so scaling down and
            // up must keep a flat grey exact as well.
            for (float r : {1.0f, 7.5f, 25.0f}) {
                QImage dst;
                blurImage(src, dst, r);
                QCOMPARE(TestSupport::maxChannelDifference(dst, src), 0);
            }
        }
    }

    void alphaHandling()
    {
        QImage src(20, 10, QImage::Format_RGBA8888);
        src.fill(QColor(200, 100, 50, 255));
        // Both halves have the same colour and differ in alpha alone: opaque on the left, fully
        // transparent from column 10 on.
        for (int y = 0; y < 10; ++y)
            for (int x = 10; x < 20; ++x)
                src.setPixelColor(x, y, QColor(200, 100, 50, 0));
        QImage rgb, rgba;
        blurImage(src, rgb, 3.0f);
        QCOMPARE(rgb.format(), QImage::Format_RGB888);
        // The colour next to the border stays exact because transparent pixels contribute their
        // colour with full weight.
        QCOMPARE(rgb.pixelColor(10, 5), QColor(200, 100, 50));
        blurImageRgba(src, rgba, 3.0f);
        QCOMPARE(rgba.format(), QImage::Format_RGBA8888);
        // Pixel 10 samples from 7 to 13. By the weights above, about 0.328 of the total falls on
        // the opaque side, so its alpha comes to about 84.
        const int edgeAlpha = rgba.pixelColor(10, 5).alpha();
        QVERIFY2(edgeAlpha > 0 && edgeAlpha < 255, qPrintable(QString::number(edgeAlpha)));
        QCOMPARE(rgba.pixelColor(0, 5).alpha(), 255);
        QCOMPARE(rgba.pixelColor(19, 5).alpha(), 0);
    }

    void inPlaceAndNull()
    {
        QImage img = noiseImage(40, 30, QImage::Format_RGB888);
        // Must be computed first, since the next call overwrites img.
        const QImage expected = referenceBlur(img, 9.0f, false);
        blurImage(img, img, 9.0f);
        QVERIFY(sameBytes(img, expected));

        // A copy sharing the pixels keeps them.
        QImage shared = img;
        // copy() makes a deep copy, whereas shared points at the same pixels as img. Comparing
        // against a second shared image would prove nothing if the buffer were overwritten in
        // place.
        const QImage before = img.copy();
        blurImage(img, img, 3.0f);
        QVERIFY(sameBytes(shared, before));
        QVERIFY(sameBytes(img, referenceBlur(before, 3.0f, false)));

        // dst starts out filled, so a null result shows that a null source clears the destination
        // instead of leaving old pixels there.
        QImage dst = img;
        blurImage(QImage(), dst, 5.0f);
        QVERIFY(dst.isNull());
        // A NaN radius must give the picture back unfiltered, into a destination that the call
        // above left null.
        blurImage(img, dst, std::nanf(""));
        QVERIFY(sameBytes(dst, img));
    }

    // A destination that already fits keeps its buffer, on both the full-size and the halving
    // path.
    void fittingDestinationIsReused_data()
    {
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("withAlpha");
        QTest::newRow("full size") << 4.0f << false;
        QTest::newRow("halved") << 20.0f << false;
        QTest::newRow("full size, alpha") << 4.0f << true;
        QTest::newRow("halved, alpha") << 20.0f << true;
    }
    void fittingDestinationIsReused()
    {
        QFETCH(float, radius);
        QFETCH(bool, withAlpha);
        const QImage src = noiseImage(80, 60, QImage::Format_RGB888);
        QImage dst(src.size(), withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        const uchar *buffer = dst.constBits();
        // The second round writes into a destination that already holds a result, so leftovers
        // from the first would show.
        for (int i = 0; i < 2; ++i) {
            if (withAlpha)
                blurImageRgba(src, dst, radius);
            else
                blurImage(src, dst, radius);
            QCOMPARE(dst.constBits(), buffer);
            QVERIFY(sameBytes(dst, referenceBlur(src, radius, withAlpha)));
        }
    }

    void downscaleHalf_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("even") << 8 << 6;
        QTest::newRow("odd") << 7 << 5;
        QTest::newRow("two by two") << 2 << 2;
    }
    void downscaleHalf()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QImage src = noiseImage(width, height, QImage::Format_RGBA8888);
        // The leading :: selects the free function; without it the name would mean this slot.
        const QImage out = ::downscaleHalf(src);
        // Sides are rounded down here, 7 x 5 to 3 x 2, unlike the halving inside the blur, which
        // rounds to nearest.
        QCOMPARE(out.size(), QSize(width / 2, height / 2));
        QCOMPARE(out.format(), QImage::Format_RGBA8888);
        const float sy = float(height) / float(height / 2);
        const float sx = float(width) / float(width / 2);
        for (int i = 0; i < out.height(); ++i) {
            for (int j = 0; j < out.width(); ++j) {
                // Four source pixels feed each output pixel. With height 5 and output height 2, sy
                // is 2.5: output row 0 reads rows 0 and 1, output row 1 reads rows 3 and 4, and
                // row 2 is skipped. The qMin keeps the second index inside the image.
                const int r0 = int(std::lround(sy * i));
                const int r1 = qMin(int(std::lround(sy * 0.5f + sy * i)), height - 1);
                const int c0 = int(std::lround(sx * j));
                const int c1 = qMin(int(std::lround(sx * 0.5f + sx * j)), width - 1);
                for (int c = 0; c < 3; ++c) {
                    const int sum = src.constScanLine(r0)[c0 * 4 + c] + src.constScanLine(r0)[c1 * 4 + c]
                        + src.constScanLine(r1)[c0 * 4 + c] + src.constScanLine(r1)[c1 * 4 + c];
                    QCOMPARE(int(out.constScanLine(i)[j * 4 + c]), int(std::lround(sum * 0.25f)));
                }
                QCOMPARE(int(out.constScanLine(i)[j * 4 + 3]), 255);
            }
        }
    }

    void downscaleHalfRoundsHalvesUp()
    {
        QImage src(2, 2, QImage::Format_RGBA8888);
        const uchar values[4][3] = {{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 2}};
        for (int p = 0; p < 4; ++p) {
            uchar *px = src.scanLine(p / 2) + (p % 2) * 4;
            px[0] = values[p][0];
            px[1] = values[p][1];
            px[2] = values[p][2];
            // Alpha 0 goes in and 255 is expected out, so alpha is set to opaque and not averaged.
            px[3] = 0;
        }
        // Sums 5, 6 and 7 quarter to 1.25, 1.5 and 1.75.
        const QImage out = ::downscaleHalf(src);
        QCOMPARE(int(out.constBits()[0]), 1);
        QCOMPARE(int(out.constBits()[1]), 2);
        QCOMPARE(int(out.constBits()[2]), 2);
        QCOMPARE(int(out.constBits()[3]), 255);
        // A width of 1 halves to 0, and the result is a null image.
        QVERIFY(::downscaleHalf(QImage(1, 9, QImage::Format_RGBA8888)).isNull());
    }

    void smoothImage_data()
    {
        QTest::addColumn<float>("strength");
        QTest::addColumn<int>("width");
        QTest::newRow("off") << 0.0f << 9;
        QTest::newRow("neighbours only") << 1.5f << 9;
        QTest::newRow("partial") << 0.6f << 9;
        QTest::newRow("partial, wide") << 0.6f << 47;
        QTest::newRow("overdriven") << 2.7f << 47;
        QTest::newRow("two pixels wide") << 1.0f << 2;
    }
    void smoothImage()
    {
        QFETCH(float, strength);
        QFETCH(int, width);
        const QImage src = noiseImage(width, 6, QImage::Format_RGB888);
        QImage dst;
        ::smoothImage(src, dst, strength);
        QCOMPARE(dst.size(), src.size());
        QCOMPARE(dst.format(), QImage::Format_RGB888);

        // a is the share taken from the two neighbours. Strength 1.5 gives 1, so the centre drops
        // out; 0.6 gives 0.4; 2.7 gives 1.8, where the centre counts -0.8 and results can leave
        // the byte range.
        const float a = strength / 3.0f * 2.0f;
        auto mix = [a](int l, int m, int r) {
            // The int conversion truncates before the clamp: with a = 0.4 and values 10, 20, 13
            // the sum 4.6 + 12 = 16.6 becomes 16. Rounding to nearest would break the match.
            return qBound(0, int(a * (l + r) / 2.0f + (1.0f - a) * m), 255);
        };
        const int bytes = src.width() * 3;
        QVector<QVector<int>> c(src.height(), QVector<int>(bytes));
        for (int y = 0; y < src.height(); ++y) {
            const uchar *s = src.constScanLine(y);
            // An offset of 3 bytes is the same channel of the next pixel. The first and last
            // pixels are copied, so an image two pixels wide passes through this step unchanged.
            for (int j = 0; j < bytes; ++j)
                c[y][j] = (j >= 3 && j < bytes - 3) ? mix(s[j - 3], s[j], s[j + 3]) : s[j];
        }
        for (int y = 0; y < src.height(); ++y) {
            for (int j = 0; j < bytes; ++j) {
                // The vertical step reads the truncated results of the horizontal one. The top and
                // bottom rows lack a neighbour and keep their horizontal result.
                const int expected = (y == 0 || y == src.height() - 1)
                    ? c[y][j]
                    : mix(c[y - 1][j], c[y][j], c[y + 1][j]);
                QCOMPARE(int(dst.constScanLine(y)[j]), expected);
            }
        }
        if (strength == 0.0f)
            QVERIFY(sameBytes(dst, src));
    }

    void qtBlurPaintsOverDestination()
    {
        QImage src(40, 40, QImage::Format_RGB888);
        src.fill(Qt::black);
        // The temporary painter ends with this statement, so src is no longer being painted on
        // when it is copied below.
        QPainter(&src).fillRect(20, 0, 20, 40, Qt::white);
        // dst shares its pixels with src at this point, so the blur has to detach before painting;
        // the check on src further down depends on it.
        QImage dst = src;
        blurImageQt(src, dst, 6.0f);
        QCOMPARE(dst.size(), src.size());
        QCOMPARE(dst.format(), QImage::Format_RGB888);
        const int edge = qGray(dst.pixel(20, 20));
        QVERIFY2(edge > 10 && edge < 245, qPrintable(QString::number(edge)));
        QCOMPARE(qGray(src.pixel(20, 20)), 255); // the source is left alone

        // Passing one image as both source and destination must give the same pixels as the
        // separate destination above.
        QImage same = src;
        blurImageQt(same, same, 6.0f);
        QCOMPARE(TestSupport::maxChannelDifference(same, dst), 0);
    }
};

TESSARO_TEST_MAIN(TestBlur)
#include "tst_blur.moc"
