/*
 * Checks the white balance stage, which pulls a pixel's colour towards what it would be if a
 * reference colour were white, by comparing its byte output with known cases and with a second
 * calculation written out here. Most tests go through adapt(), which turns colours into byte
 * triples and back around the in-place pixel call; others build the matrix with
 * whiteBalanceAdaptation() and read or apply it directly. The blend runs through the expectations:
 * a pixel keeps its input with weight w = (2·|m − 0.5|)², where m is its channel mean from 0 to 1,
 * and takes the adapted colour for the rest.
 */
#include "testsupport.h"

#include "render/colorroutines.h"

#include <array>
#include <cmath>

namespace {

// The pixel call overwrites its third argument, so the colour is copied into a local array and
// read back from there. Both arrays are in red, green, blue order.
QColor adapt(int value, QColor reference, QColor pixel)
{
    const uchar ref[3] = {uchar(reference.red()), uchar(reference.green()), uchar(reference.blue())};
    uchar px[3] = {uchar(pixel.red()), uchar(pixel.green()), uchar(pixel.blue())};
    adaptWhiteBalancePixel(value, ref, px);
    return QColor(px[0], px[1], px[2]);
}

} // namespace

class TestWhiteBalance : public QObject {
    Q_OBJECT
private slots:
    void leftUnchanged_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("reference");
        QTest::addColumn<QColor>("pixel");
        QTest::newRow("value 0") << 0 << QColor(255, 160, 80) << QColor(100, 120, 140);
        // Mean 0 gives w = (2·0.5)² = 1, so nothing of the adapted colour comes in. The white row
        // below reaches the same weight from the other end, with mean 1.
        QTest::newRow("black pixel") << 60 << QColor(255, 160, 80) << QColor(0, 0, 0);
        QTest::newRow("white pixel keeps its weight 1") << 60 << QColor(255, 160, 80)
                                                         << QColor(255, 255, 255);
        // A black reference has no chromaticity; the stage is skipped instead of writing NaN.
        QTest::newRow("black reference, grey") << 40 << QColor(0, 0, 0) << QColor(128, 128, 128);
        QTest::newRow("black reference, colour") << -40 << QColor(0, 0, 0) << QColor(30, 200, 90);
    }
    void leftUnchanged()
    {
        QFETCH(int, value);
        QFETCH(QColor, reference);
        QFETCH(QColor, pixel);
        QCOMPARE(adapt(value, reference, pixel), pixel);
    }

    // Reads the flag itself, where leftUnchanged() sees only its effect on pixels.
    void blackReferenceIsInvalid()
    {
        const uchar black[3] = {0, 0, 0};
        QVERIFY(!whiteBalanceAdaptation(black).valid);
        const uchar warm[3] = {255, 160, 80};
        QVERIFY(whiteBalanceAdaptation(warm).valid);
    }

    // The adaptation written out in double precision with the same constants; the single-precision
    // form may land one level off where a value sits near a whole number.
    void matchesTheAdaptationFormula_data()
    {
        // Black can't be a row here: the formula divides by the sum of X, Y and Z, which is 0 for
        // it.
        QTest::addColumn<QColor>("reference");
        QTest::newRow("white") << QColor(255, 255, 255);
        QTest::newRow("warm") << QColor(255, 180, 100);
        QTest::newRow("cool") << QColor(150, 190, 255);
        QTest::newRow("dark brown") << QColor(90, 60, 30);
    }
    void matchesTheAdaptationFormula()
    {
        QFETCH(QColor, reference);
        using M = std::array<std::array<double, 3>, 3>;
        // Plain matrix product a·b; the result applied to a colour acts as b first, then a.
        auto mul = [](const M &a, const M &b) {
            M r{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            return r;
        };
        const M rgbToXyz{{{0.4124564, 0.3575761, 0.1804375},
                          {0.2126729, 0.7151522, 0.0721750},
                          {0.0193339, 0.1191920, 0.9503041}}};
        const M xyzToLms{{{0.40024, 0.7076, -0.0881}, {-0.2263, 1.16532, 0.0457}, {0, 0, 0.91822}}};
        const M lmsToXyz{{{1.86, -1.1293817, 0.2198974},
                          {0.361, 0.6388125, -6.370597e-06},
                          {0, 0, 1.0890636}}};
        const M xyzToRgb{{{3.240455, -1.5371388, -0.49853155},
                          {-0.9692664, 1.8760109, 0.04155608},
                          {0.05564342, -0.20402585, 1.0572251}}};
        const double ref[3] = {reference.red() / 255.0, reference.green() / 255.0,
                               reference.blue() / 255.0};
        double xyz[3];
        for (int i = 0; i < 3; ++i)
            xyz[i] = rgbToXyz[i][0] * ref[0] + rgbToXyz[i][1] * ref[1] + rgbToXyz[i][2] * ref[2];
        const double sum = xyz[0] + xyz[1] + xyz[2];
        const double x = xyz[0] / sum, y = xyz[1] / sum;
        // Scales the reference to Y = 100, so only its hue and saturation count, not its
        // brightness. For white, xs is about 95.05 and zs about 108.88.
        const double xs = 100 * x / y, zs = 100 * (1 - x - y) / y;
        // Each gain is a fixed target divided by the reference's own cone response, with Y = 100
        // already multiplied in (0.7076 · 100 = 70.76). For white the first divisor is about
        // 99.21, so the gain is close to 1 and the whole matrix close to identity.
        const M gains{{{99.20648 / (0.40024 * xs + 70.76 - 0.0881 * zs), 0, 0},
                       {0, 100.00027 / (-0.2263 * xs + 116.532005 + 0.0457 * zs), 0},
                       {0, 0, 99.97579 / (0.91822 * zs)}}};
        // Read from right to left: RGB to XYZ, to LMS, the gains, then back to XYZ and RGB. The
        // gains only make sense in LMS, so the order can't change.
        const M a = mul(mul(mul(mul(xyzToRgb, lmsToXyz), gains), xyzToLms), rgbToXyz);

        int worst = 0;
        // The uneven steps give 11 · 9 · 7 = 693 pixels, mixing greys, saturated colours and
        // values near both ends.
        for (int r = 5; r < 256; r += 25) {
            for (int g = 0; g < 256; g += 31) {
                for (int b = 3; b < 256; b += 37) {
                    const int in[3] = {r, g, b};
                    const double m = (r + g + b) / 3.0 / 255.0;
                    const double w = (2 * std::fabs(m - 0.5)) * (2 * std::fabs(m - 0.5));
                    // The expected value has no term for the 10, so the comparison holds only
                    // while a non-zero value switches the stage on without scaling it.
                    const QColor out = adapt(10, reference, QColor(r, g, b));
                    const int got[3] = {out.red(), out.green(), out.blue()};
                    for (int c = 0; c < 3; ++c) {
                        const double adapted = a[c][0] * r / 255.0 + a[c][1] * g / 255.0
                            + a[c][2] * b / 255.0;
                        // The cast drops the fraction before the clamp, so 99.9 is expected as 99.
                        const int expected = qBound(0, int(in[c] * w + adapted * (1 - w) * 255), 255);
                        worst = qMax(worst, qAbs(got[c] - expected));
                    }
                }
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    }

    // A warm reference is taken for white, so the picture turns cooler, and the other way round;
    // the mid-grey takes the correction almost wholly.
    void referenceShiftsMidTones_data()
    {
        QTest::addColumn<QColor>("reference");
        QTest::addColumn<int>("sign"); // sign of blue − red after adaptation
        QTest::newRow("warm reference cools") << QColor(255, 180, 100) << 1;
        QTest::newRow("cool reference warms") << QColor(150, 190, 255) << -1;
    }
    void referenceShiftsMidTones()
    {
        QFETCH(QColor, reference);
        QFETCH(int, sign);
        const QColor mid = adapt(30, reference, QColor(128, 128, 128));
        // Multiplying by sign lets one check serve both rows: blue must lead red by more than 20
        // for the warm reference, and trail it by more than 20 for the cool one.
        QVERIFY2((mid.blue() - mid.red()) * sign > 20,
                 qPrintable(QString("%1 %2 %3").arg(mid.red()).arg(mid.green()).arg(mid.blue())));
        // Near black and near white the input weighs more: the shift is smaller.
        const QColor dark = adapt(30, reference, QColor(20, 20, 20));
        // Grey 20 has m = 0.078 and w of about 0.71, so only some 29 % of the correction reaches
        // it.
        QVERIFY(qAbs(dark.blue() - dark.red()) < qAbs(mid.blue() - mid.red()));
    }

    // A channel mean of 127 or 128 weighs the input below 0.0001: the pixel takes the adapted
    // colour almost wholly.
    void midTonesTakeTheAdaptedColour_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::newRow("grey 127") << QColor(127, 127, 127);
        QTest::newRow("grey 128") << QColor(128, 128, 128);
        QTest::newRow("colour, mean 127") << QColor(100, 150, 131);
        QTest::newRow("colour, mean 128") << QColor(90, 160, 134);
    }
    void midTonesTakeTheAdaptedColour()
    {
        QFETCH(QColor, pixel);
        const double m = (pixel.red() + pixel.green() + pixel.blue()) / 3.0 / 255.0;
        // Guards the rows themselves: a mean of 128 gives (2 · 0.00196)², about 0.000015, while a
        // row with a mean further from the middle would fail here first.
        QVERIFY((2 * std::fabs(m - 0.5)) * (2 * std::fabs(m - 0.5)) < 0.0001);
        const uchar ref[3] = {255, 170, 90};
        const WhiteBalanceAdaptation a = whiteBalanceAdaptation(ref);
        const float in[3] = {pixel.red() / 255.0f, pixel.green() / 255.0f, pixel.blue() / 255.0f};
        const QColor out = adapt(35, QColor(255, 170, 90), pixel);
        const int got[3] = {out.red(), out.green(), out.blue()};
        for (int c = 0; c < 3; ++c) {
            // The matrix is stored flat, row by row, so output channel c starts at index 3 · c.
            // The blend is left out because the input's share is far below one level.
            const float adapted = qBound(0.0f, (a.m[3 * c] * in[0] + a.m[3 * c + 1] * in[1]
                                                + a.m[3 * c + 2] * in[2]) * 255.0f, 255.0f);
            QVERIFY2(std::fabs(got[c] - adapted) <= 1.0f,
                     qPrintable(QString("%1 %2").arg(got[c]).arg(adapted)));
        }
        // Comparing with the pixel's own difference makes this work for colours too: (90, 160,
        // 134) starts at 44 and must end above 64.
        QVERIFY(out.blue() - out.red() > pixel.blue() - pixel.red() + 20);
    }

    // The overload taking a prepared matrix has no value argument, yet must match the one that
    // takes 25 and the raw reference byte for byte. Each overload gets its own copy because both
    // write in place.
    void preparedMatrixGivesSameBytes()
    {
        const uchar ref[3] = {240, 190, 120};
        const WhiteBalanceAdaptation prepared = whiteBalanceAdaptation(ref);
        for (int r = 0; r < 256; r += 17) {
            for (int g = 0; g < 256; g += 23) {
                for (int b = 0; b < 256; b += 29) {
                    uchar a[3] = {uchar(r), uchar(g), uchar(b)};
                    uchar c[3] = {uchar(r), uchar(g), uchar(b)};
                    adaptWhiteBalancePixel(prepared, a);
                    adaptWhiteBalancePixel(25, ref, c);
                    QCOMPARE(QColor(a[0], a[1], a[2]), QColor(c[0], c[1], c[2]));
                }
            }
        }
    }
};

TESSARO_TEST_MAIN(TestWhiteBalance)
#include "tst_whitebalance.moc"
