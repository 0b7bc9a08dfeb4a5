/*
 * Checks the colour conversions and the PartialExposure tone adjustment against fixed values, a
 * double-precision reference and each other. The conversion tests run from RGB to HSL and back,
 * and from RGB through XYZ to Lab, with tolerances where rounding enters. The exposure tests set
 * up ranges, call prepare() and then apply a pixel together with its blurred counterpart, editing
 * the pixel in place. The last test takes the single-pixel form as the reference for the row form,
 * in two builds of the loops chosen by a process-wide switch that has to be put back afterwards.
 */
#include "testsupport.h"

#include "render/colorroutines.h"

#include <cmath>
#include <vector>

// Qt Test runs the private slots in turn, and a slot named like a test plus _data fills the table
// that the test then runs through row by row. Column names are looked up as strings at run time,
// so a renamed column must be changed in QFETCH and QTEST too.
class TestColorRoutines : public QObject {
    Q_OBJECT
private slots:
    void hueRangeWeight_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("smooth");
        QTest::addColumn<int>("hue");
        QTest::addColumn<float>("weight");
        // An end above 360 means the range wraps through 0. Hue 5 counts as 365 here, 35 past the
        // start and 25 before the end, so it clears both feathers of 10 and weighs 1.
        QTest::newRow("range across 360 catches 5") << 330 << 390 << 10 << 5 << 1.0f;
        QTest::newRow("range across 360, feather near start") << 330 << 390 << 10 << 335 << 0.5f;
        // Hue 28 counts as 388, two degrees before the end at 390, and 2 / 10 gives 0.2.
        QTest::newRow("range across 360, feather near end") << 330 << 390 << 10 << 28 << 0.2f;
        // The feather lies inside the range and starts from zero at its edge, so the two limits
        // themselves weigh nothing.
        QTest::newRow("exactly start") << 30 << 90 << 10 << 30 << 0.0f;
        QTest::newRow("exactly end") << 30 << 90 << 10 << 90 << 0.0f;
        QTest::newRow("outside") << 30 << 90 << 10 << 200 << 0.0f;
        QTest::newRow("rising feather") << 30 << 90 << 10 << 33 << 0.3f;
        QTest::newRow("falling feather") << 30 << 90 << 10 << 86 << 0.4f;
        QTest::newRow("middle") << 30 << 90 << 10 << 60 << 1.0f;
        // With no feather there is no ramp to climb: one degree inside the range must already
        // weigh 1, although the feather width is 0.
        QTest::newRow("no feather inside") << 30 << 90 << 0 << 31 << 1.0f;
        // Hue 350 stands for -10, ten degrees inside both ends of -20 to 20 and so past the
        // feather of 5.
        QTest::newRow("negative start catches 350") << -20 << 20 << 5 << 350 << 1.0f;
        // The weight is 0 whichever way 360 is read: as 0 it sits exactly on the start, as 360 it
        // lies beyond 40.
        QTest::newRow("hue 360 in a range from 0") << 0 << 40 << 5 << 360 << 0.0f;
    }
    void hueRangeWeight()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, smooth);
        QFETCH(int, hue);
        QFETCH(float, weight);
        // The leading :: is needed because the slot of the same name hides the global function.
        // QCOMPARE allows floats a small relative error, which shrinks to nothing at zero, so the
        // rows expecting 0.0f need an exact zero.
        QCOMPARE(::hueRangeWeight(start, end, smooth, hue), weight);
    }

    void rgbToHsl_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("l");
        // Hue is in whole degrees, saturation and lightness run from 0 to 255. The lightness of a
        // pure primary is 255 / 2 = 127.5, truncated to 127.
        QTest::newRow("red") << 255 << 0 << 0 << 0 << 255 << 127;
        QTest::newRow("green") << 0 << 255 << 0 << 120 << 255 << 127;
        QTest::newRow("blue") << 0 << 0 << 255 << 240 << 255 << 127;
        QTest::newRow("yellow") << 255 << 255 << 0 << 60 << 255 << 127;
        // Without a difference between the channels neither hue nor saturation is defined; both
        // must come out as 0 for black, white and the greys.
        QTest::newRow("black") << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("white") << 255 << 255 << 255 << 0 << 0 << 255;
        QTest::newRow("grey") << 90 << 90 << 90 << 0 << 0 << 90;
        QTest::newRow("light grey") << 200 << 200 << 200 << 0 << 0 << 200;
    }
    void rgbToHsl()
    {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        const uchar rgb[3] = {uchar(r), uchar(g), uchar(b)};
        // Starting at -1, which no row expects, makes an output that was left unwritten show up as
        // a failure.
        int h = -1, s = -1, l = -1;
        ::rgbToHsl(rgb, h, s, l);
        QTEST(h, "h");
        QTEST(s, "s");
        QTEST(l, "l");
    }

    // Against the textbook HSL conversion in double precision: the truncating single-precision
    // form may be one step below it, never more.
    void rgbToHslAgreesWithTextbook()
    {
        int worst = 0;
        // Steps of 15 and 17 both land on 255, so full red and full green are included; blue stops
        // at 247. That makes 18 × 16 × 20 = 5760 colours.
        for (int r = 0; r < 256; r += 15) {
            for (int g = 0; g < 256; g += 17) {
                for (int b = 0; b < 256; b += 13) {
                    const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
                    const double mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
                    const double c = mx - mn;
                    const double light = (mx + mn) / 2;
                    // Black and white would make the divisor zero, but their c is zero as well, so
                    // the test for c covers them.
                    const double sat = c == 0 ? 0 : c / (1 - std::fabs(2 * light - 1));
                    double hue = 0;
                    if (c > 0) {
                        // Exact comparison of doubles works here because mx is a copy of one of
                        // the three values. In the red sector (g - b) / c can be negative; adding
                        // 6 before fmod brings it into 0 to 6, so -0.5 becomes 5.5, or 330
                        // degrees.
                        if (mx == rf)
                            hue = std::fmod((gf - bf) / c + 6, 6);
                        else if (mx == gf)
                            hue = (bf - rf) / c + 2;
                        else
                            hue = (rf - gf) / c + 4;
                        hue *= 60;
                    }
                    const uchar rgb[3] = {uchar(r), uchar(g), uchar(b)};
                    int h, s, l;
                    ::rgbToHsl(rgb, h, s, l);
                    // Hue is a circle, so the shorter way round counts: 359 against 0 is one
                    // degree apart, not 359. The 1e-6 keeps a value that should be whole, but came
                    // out a hair below in double precision, from being floored one step too low.
                    const int dh = std::min(std::abs(h - int(std::floor(hue + 1e-6))),
                                            360 - std::abs(h - int(std::floor(hue + 1e-6))));
                    worst = std::max({worst, dh, std::abs(s - int(std::floor(sat * 255 + 1e-6))),
                                      std::abs(l - int(std::floor(light * 255 + 1e-6)))});
                }
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    }

    void hslToRgbExtremes_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("s");
        // Hue 360 is included beside 0 because both ends of the circle must be accepted as input.
        for (int h : {0, 45, 180, 300, 360})
            for (int s : {0, 128, 255})
                QTest::addRow("h%d s%d", h, s) << h << s;
    }
    void hslToRgbExtremes()
    {
        QFETCH(int, h);
        QFETCH(int, s);
        uchar rgb[3];
        ::hslToRgb(h, s, 255, rgb);
        // At full lightness hue and saturation must have no influence, and the same holds for
        // black at zero lightness.
        QCOMPARE(QColor(rgb[0], rgb[1], rgb[2]), QColor(255, 255, 255));
        ::hslToRgb(h, s, 0, rgb);
        QCOMPARE(QColor(rgb[0], rgb[1], rgb[2]), QColor(0, 0, 0));
    }

    void hslRoundTrip()
    {
        int worst = 0;
        // The three different steps give 52 × 37 × 86 = 165464 colours, greys as well as strongly
        // saturated ones.
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 7) {
                for (int b = 0; b < 256; b += 3) {
                    const uchar rgb[3] = {uchar(r), uchar(g), uchar(b)};
                    int h, s, l;
                    ::rgbToHsl(rgb, h, s, l);
                    uchar back[3];
                    ::hslToRgb(h, s, l, back);
                    // The error is taken per channel, so the limit below applies to the worst
                    // single channel and not to a sum over three.
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(back[c]) - int(rgb[c])));
                }
            }
        }
        // Whole degrees of hue are worth up to 4.25 levels of a saturated channel; S, L and the
        // way back truncate once more each.
        QVERIFY2(worst <= 7, qPrintable(QString::number(worst)));
    }

    void xyzAndLab_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("z");
        QTest::addColumn<float>("labL");
        // XYZ is scaled so that white has Y = 100, which makes this row the reference white and
        // its L exactly 100.
        QTest::newRow("white") << 255 << 95.05f << 100.0f << 108.9f << 100.0f;
        QTest::newRow("black") << 0 << 0.0f << 0.0f << 0.0f << 0.0f;
        // 119 / 255 = 0.467 becomes 0.18447 once the sRGB curve is undone. Multiplied by white's
        // 95.05, 100 and 108.9 this gives the three XYZ values, and 116 × cbrt(0.18447) - 16 =
        // 50.04 gives L.
        QTest::newRow("mid grey") << 119 << 17.534f << 18.447f << 20.089f << 50.04f;
    }
    void xyzAndLab()
    {
        QFETCH(int, grey);
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, z);
        QFETCH(float, labL);
        const uchar rgb[3] = {uchar(grey), uchar(grey), uchar(grey)};
        float X, Y, Z;
        ::rgbToXyz(rgb, X, Y, Z);
        QVERIFY2(std::fabs(X - x) < 0.02f, qPrintable(QString::number(X)));
        QVERIFY2(std::fabs(Y - y) < 0.02f, qPrintable(QString::number(Y)));
        QVERIFY2(std::fabs(Z - z) < 0.02f, qPrintable(QString::number(Z)));
        float L, a, b;
        ::xyzToLab(X, Y, Z, L, a, b);
        QVERIFY2(std::fabs(L - labL) < 0.1f, qPrintable(QString::number(L)));
        // Greys are neutral up to the four-digit matrix against the five-digit white.
        QVERIFY2(std::fabs(a) < 0.05f && std::fabs(b) < 0.05f,
                 qPrintable(QString("%1 %2").arg(a).arg(b)));
    }

    void labOfPrimaries()
    {
        // Greys leave a and b near zero, so a saturated colour is needed to notice swapped or
        // wrongly scaled axes.
        const uchar red[3] = {255, 0, 0};
        float X, Y, Z, L, a, b;
        ::rgbToXyz(red, X, Y, Z);
        ::xyzToLab(X, Y, Z, L, a, b);
        QVERIFY(std::fabs(L - 53.24f) < 0.1f);
        QVERIFY(std::fabs(a - 80.09f) < 0.2f);
        QVERIFY(std::fabs(b - 67.20f) < 0.2f);
    }

    void partialExposureOffChangesNothing()
    {
        PartialExposure pe;
        // No range has been set, so this also fixes what a default-constructed object does: it is
        // inactive, and apply() is still allowed and must leave the pixel as it was.
        pe.prepare();
        QVERIFY(!pe.isActive());
        const uchar pixels[][3] = {{0, 0, 0}, {0, 128, 255}, {12, 200, 7}, {255, 255, 255}, {1, 2, 3}};
        const uchar blurred[][3] = {{0, 0, 0}, {255, 255, 255}, {30, 30, 30}, {90, 10, 200}};
        for (const auto &p : pixels) {
            for (const auto &bl : blurred) {
                uchar px[3] = {p[0], p[1], p[2]};
                pe.apply(px, bl);
                QCOMPARE(QColor(px[0], px[1], px[2]), QColor(p[0], p[1], p[2]));
            }
        }
    }

    void blacksTable()
    {
        PartialExposure pe;
        pe.setRange(PartialExposure::Blacks, -100, 0, 0, 0);
        pe.prepare();
        const uchar *t = pe.blacksTable();
        // (0 - 127) × 1.3 + 127 = -38.1 is clamped to 0; at the other end 255 gives 293.4 and is
        // clamped to 255. 127 is the pivot and stays put.
        QCOMPARE(int(t[0]), 0);
        QCOMPARE(int(t[100]), 91);  // (100 - 127) × 1.3 + 127 = 91.9
        QCOMPARE(int(t[127]), 127);
        QCOMPARE(int(t[200]), 221); // 73 × 1.3 + 127 = 221.9
        QCOMPARE(int(t[255]), 255);
        // Going back to 0 on the same object must rebuild the table as the identity, with nothing
        // left over from the crushed blacks.
        pe.setRange(PartialExposure::Blacks, 0, 0, 0, 0);
        pe.prepare();
        for (int k = 0; k < 256; ++k)
            QCOMPARE(int(pe.blacksTable()[k]), k);
    }

    // Each range moves the tones it is named after, in the direction of its sign, and leaves the
    // opposite end nearly alone.
    void partialExposureDirections_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("grey");
        QTest::addColumn<int>("direction"); // +1 lighter, -1 darker
        QTest::newRow("shadows + lift dark") << int(PartialExposure::Shadows) << 100 << 40 << 30 << 1;
        QTest::newRow("shadows - deepen dark") << int(PartialExposure::Shadows) << -100 << 40 << 30 << -1;
        QTest::newRow("highlights - darken bright") << int(PartialExposure::Highlights) << -100 << 40 << 220 << -1;
        QTest::newRow("highlights + brighten bright") << int(PartialExposure::Highlights) << 100 << 40 << 200 << 1;
        QTest::newRow("whites - darken bright") << int(PartialExposure::Whites) << -100 << 40 << 230 << -1;
        QTest::newRow("whites + brighten bright") << int(PartialExposure::Whites) << 100 << 40 << 200 << 1;
        QTest::newRow("blacks - deepen dark") << int(PartialExposure::Blacks) << -100 << 40 << 40 << -1;
        QTest::newRow("blacks + lift dark") << int(PartialExposure::Blacks) << 100 << 40 << 30 << 1;
    }
    void partialExposureDirections()
    {
        QFETCH(int, range);
        QFETCH(int, value);
        QFETCH(int, level);
        QFETCH(int, grey);
        QFETCH(int, direction);
        PartialExposure pe;
        pe.setRange(PartialExposure::Range(range), value, level, 100, 10);
        pe.prepare();
        QVERIFY(pe.isActive());
        // The blurred pixel equals the pixel itself, as in an evenly toned area, so the result
        // depends on the tone alone and not on local contrast.
        const uchar bl[3] = {uchar(grey), uchar(grey), uchar(grey)};
        uchar px[3] = {uchar(grey), uchar(grey), uchar(grey)};
        pe.apply(px, bl);
        // Multiplying by the direction turns both cases into one test; a pixel that did not move
        // gives 0 and fails.
        QVERIFY2((int(px[0]) - grey) * direction > 0, qPrintable(QString::number(px[0])));
        // A neutral pixel must stay neutral even though the saturation parameter is 100.
        QCOMPARE(px[1], px[0]);
        QCOMPARE(px[2], px[0]);
    }

    // A zero in a denominator gives an infinity that the caps turn into the largest factor.
    void partialExposureCapsDivisionByZero()
    {
        {
            // Shadows: 3 × mean − 10 = 0 for the mean 10/3; the lift is capped at amplitude + 2.
            PartialExposure pe;
            pe.setRange(PartialExposure::Shadows, 50, 0, 0, 0);
            pe.prepare();
            uchar px[3] = {3, 3, 4};
            const uchar bl[3] = {3, 3, 4};
            // The mean is 3.33, so the channels reach 6.33 and 7.33, stored as 6 and 7.
            pe.apply(px, bl);
            // k = 1 + 2 × 0.5 = 2: each channel gains the mean once.
            QCOMPARE(QColor(px[0], px[1], px[2]), QColor(6, 6, 7));
        }
        {
            // Highlights: 255 − vfx + 10 = 0 for vfx = 265 (15 + (140 − 15) × 2); the factor is
            // capped at (amplitude + 1) / 3.
            PartialExposure pe;
            pe.setRange(PartialExposure::Highlights, 50, 200, 0, 0);
            pe.prepare();
            uchar px[3] = {15, 15, 15};
            // The blurred value has to differ from the pixel for the divisor to vanish: with 15
            // here too, vfx would stay at 15.
            const uchar bl[3] = {140, 140, 140};
            pe.apply(px, bl);
            // 15 × (1 + 40 / 15) = 55, give or take the float rounding.
            QVERIFY2(px[0] >= 54 && px[0] <= 55, qPrintable(QString::number(px[0])));
        }
    }

    void partialExposureFromRecords()
    {
        struct Record {
            int value, level, saturation, amplitude;
        };
        const Record records[4] = {{-40, 30, 0, 5}, {60, 20, 50, 5}, {0, 0, 0, 0}, {-30, 0, 0, 0}};
        PartialExposure fromRecords, byHand;
        // No prepare() follows for this object, unlike byHand below, so setParameters() must leave
        // it ready for use.
        fromRecords.setParameters(records);
        // The position in the array selects the range, so the order of the records has to match
        // the values of the Range enum.
        for (int i = 0; i < 4; ++i)
            byHand.setRange(PartialExposure::Range(i), records[i].value, records[i].level,
                            records[i].saturation, records[i].amplitude);
        byHand.prepare();
        QCOMPARE(int(fromRecords.blacksTable()[50]), int(byHand.blacksTable()[50]));
        for (int v = 0; v < 256; v += 5) {
            // The channels differ from each other and from the blurred ones, so a mixed-up
            // parameter has more chances to show: v = 100 gives 100, 155, 50 over 33, 100, 128.
            uchar a[3] = {uchar(v), uchar(255 - v), uchar(v / 2)};
            uchar b[3] = {a[0], a[1], a[2]};
            const uchar bl[3] = {uchar(v / 3), uchar(v), 128};
            fromRecords.apply(a, bl);
            byHand.apply(b, bl);
            QCOMPARE(QColor(a[0], a[1], a[2]), QColor(b[0], b[1], b[2]));
        }
    }
    // The row form against the pixel form: every pixel byte beside every blurred byte, then mixed
    // colours, cut into rows of widths around the vector and chunk sizes.
    void partialExposureRowMatchesPixels_data()
    {
        QTest::addColumn<QVector<int>>("values"); // highlights, shadows, whites, blacks
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("amplitude");
        QTest::newRow("all four") << QVector<int>{-40, 45, 20, -25} << 30 << 40 << 5;
        QTest::newRow("signs swapped") << QVector<int>{60, -70, -35, 80} << 60 << 90 << 12;
        QTest::newRow("shadows lift only") << QVector<int>{0, 100, 0, 0} << 0 << 0 << 0;
        QTest::newRow("blacks crushed") << QVector<int>{0, 0, 0, -100} << 100 << 100 << 50;
        QTest::newRow("blacks lifted") << QVector<int>{0, 0, 0, 100} << 20 << 0 << 1;
        QTest::newRow("extreme tuning") << QVector<int>{100, -100, 100, -100} << 300 << 250 << 100;
        QTest::newRow("negative tuning") << QVector<int>{-100, 100, -100, 100} << -60 << -90 << -30;
    }
    void partialExposureRowMatchesPixels()
    {
        QFETCH(QVector<int>, values);
        QFETCH(int, level);
        QFETCH(int, saturation);
        QFETCH(int, amplitude);
        PartialExposure pixelWise;
        for (int i = 0; i < 4; ++i)
            pixelWise.setRange(PartialExposure::Range(i), values[i], level, saturation, amplitude);
        pixelWise.prepare();
        // Copied after prepare(), so the copy has to carry the prepared state along. Being const,
        // it also requires applyRow() to leave the object unchanged.
        const PartialExposure rowWise = pixelWise;

        std::vector<uchar> pixels, blurred;
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 256; ++b) {
                pixels.insert(pixels.end(), {uchar(v), uchar(v), uchar(v)});
                blurred.insert(blurred.end(), {uchar(b), uchar(b), uchar(b)});
                pixels.insert(pixels.end(), {uchar(v), uchar(255 - v), uchar(b)});
                blurred.insert(blurred.end(), {uchar(b), uchar(v), uchar((v + b) / 2)});
            }
        // A fixed seed gives the same colours on each run, so a failure can be reproduced. The
        // unsigned arithmetic wraps at 32 bits by design, and the top byte is taken because the
        // low bits of such a generator repeat soonest.
        quint32 state = 12345;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return uchar(state >> 24);
        };
        for (int i = 0; i < 3 * 40000; ++i) {
            pixels.push_back(next());
            blurred.push_back(next());
        }

        // Both forms write in place, so the reference is computed on a copy; the untouched pixels
        // are needed again for each pass and for the failure message.
        std::vector<uchar> expected = pixels;
        const int total = int(pixels.size() / 3);
        for (int x = 0; x < total; ++x)
            pixelWise.apply(&expected[size_t(x) * 3], &blurred[size_t(x) * 3]);

        // Both the AVX2 build of the loops (where the processor has it) and the baseline one.
        struct Baseline {
            // QFAIL returns from the test at once, so the switch is reset in a destructor;
            // otherwise a failure in the baseline pass would leave it set for whatever runs next.
            ~Baseline() { setColorRoutinesBaselineOnly(false); }
        } restore;
        // The twelve widths add up to 1578, so rows start at many different offsets. The index k %
        // 12 below has to follow the length of this list.
        const int widths[] = {1, 2, 7, 8, 9, 31, 63, 64, 65, 127, 200, 1001};
        for (bool baseline : {false, true}) {
            setColorRoutinesBaselineOnly(baseline);
            std::vector<uchar> row = pixels;
            int x = 0;
            for (int k = 0; x < total; ++k) {
                // The last row is cut to what remains: of 171072 pixels, 108 full rounds and
                // eleven more widths leave 71 in place of 1001.
                const int width = std::min(widths[k % 12], total - x);
                rowWise.applyRow(&row[size_t(x) * 3], &blurred[size_t(x) * 3], width);
                x += width;
            }
            // Compared by hand so that the message can name the pixel, its blurred partner and the
            // channel: byte i belongs to pixel i / 3, channel i % 3.
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i] != expected[i])
                    QFAIL(qPrintable(QStringLiteral("%11pixel %1 %2,%3,%4 over %5,%6,%7: byte %8 "
                                                    "is %9, pixel by pixel %10")
                                         .arg(i / 3)
                                         .arg(pixels[i / 3 * 3])
                                         .arg(pixels[i / 3 * 3 + 1])
                                         .arg(pixels[i / 3 * 3 + 2])
                                         .arg(blurred[i / 3 * 3])
                                         .arg(blurred[i / 3 * 3 + 1])
                                         .arg(blurred[i / 3 * 3 + 2])
                                         .arg(i % 3)
                                         .arg(row[i])
                                         .arg(expected[i])
                                         .arg(baseline ? QStringLiteral("baseline: ") : QString())));
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included here, after the class definition it refers to.
TESSARO_TEST_MAIN(TestColorRoutines)
#include "tst_colorroutines.moc"
