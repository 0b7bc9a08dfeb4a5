/*
 * Checks the vignette and the film grain at the level of single pixels. Positions are frame
 * coordinates, with (0, 0) at the centre and −1 to 1 across the full frame, so a result does not
 * depend on how a render is cropped or split. Vignette tests compare colours with values worked
 * out by hand and the strength with a slower reference formula. Grain tests hold the row routine
 * to the value of each pixel on its own, down to the last bit.
 */
#include "testsupport.h"

#include "render/vignettegrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Falloff 0.5 + atan(...) / π, a typical tuning.
VignetteParams vignette(int amount, int roundness = 0, int highlights = 0, float threshold = 0.5f,
                        float aspect = 1.0f)
{
    // 0.3183 is about 1 / π, so the arctangent's range of −π/2 to π/2 becomes −0.5 to 0.5, and the
    // offset 0.5 moves it to 0 to 1. Midpoint and feather stay at 50.
    return vignetteParams(amount, 50, roundness, 50, highlights, 0.5f, 0.3183f, threshold, aspect);
}

QColor vignetteAt(const VignetteParams &v, QColor c, float x, float y)
{
    // vignettePixel() changes the three bytes in place, so the colour is taken apart into a local
    // pixel and put together again.
    uchar px[3] = {uchar(c.red()), uchar(c.green()), uchar(c.blue())};
    vignettePixel(v, px, x, y);
    return QColor(px[0], px[1], px[2]);
}

// Only the tone weights vary between tests; scale, seed and aspect are fixed so that the same
// position gives the same grain.
GrainParams grain(float dark, float gray, float light)
{
    GrainParams g;
    g.amount = 0.3f;
    g.dark = dark;
    g.gray = gray;
    g.light = light;
    g.scale = 640.0f;
    g.seed = 0.37f;
    g.aspect = 1.5f;
    return g;
}

// The strength as it was worked out at every pixel, shape terms included: the oracle for the
// terms vignetteParams() now derives once.
float referenceFactor(const VignetteParams &v, float x, float y)
{
    // Cuts a flat zone out of both coordinates and stretches the rest so that 1 still maps to 1.
    // With r = 0.8 and no slack, 0.5 becomes 0 and 0.9 becomes (0.9 − 0.8) / 0.2 = 0.5. The slack
    // makes the zone smaller along one axis; where it exceeds r, that zone is empty and the
    // coordinate stays as it is.
    auto squareUp = [](float &withSlack, float &other, float r, float slack) {
        float o = r - slack;
        float k;
        if (o < 0.0f) {
            o = 0.0f;
            k = 1.0f;
        } else {
            k = 1.0f / (1.0f - o);
        }
        withSlack = std::max(withSlack - o, 0.0f) * k;
        other = std::max(other - r, 0.0f) / (1.0f - r);
    };
    const float rnd = v.roundness;
    const float aspect = v.aspect;
    if (rnd > 0.0f) {
        // Blends between a circle (a = 1) and the frame's own shape (a = aspect). With full
        // roundness and aspect 1.5, n is about 1.275, so (0.7, 0) lands 0.89 from the centre and
        // (0, 0.7) only 0.59.
        const float a = aspect * rnd + (1.0f - rnd);
        y = y / a;
        const float n = std::sqrt(a * a + 1.0f) / 1.4142f;
        x = x * n;
        y = y * n;
    } else if (rnd < 0.0f) {
        // The flat zone reaches 0.8 at most, for a roundness of −1, which keeps 1 − r at 0.2 or
        // more and the divisions above valid.
        const float r = -rnd * 0.8f;
        x = std::fabs(x);
        y = std::fabs(y);
        // The slack goes to y for aspects above 1 and to x otherwise. At aspect 1.5 it is (1 −
        // 0.667) × 0.5 ≈ 0.167, at aspect 1 it is 0.
        if (aspect > 1.0f)
            squareUp(y, x, r, (1.0f - 1.0f / aspect) * 0.5f);
        else
            squareUp(x, y, r, (1.0f - aspect) * 0.5f);
    }
    // Distances are scaled by ten before they meet the midpoint: the middle of an edge is at 10
    // and a corner at 14.14.
    const float dist = std::sqrt(x * x + y * y) * 10.0f;
    const float val = std::atan(v.feather * (dist - v.midpoint)) * v.s + v.h;
    return std::min(std::max(val, 0.0f), 1.0f);
}

// Copies the bytes, as reading a float through an integer pointer is undefined. Unlike ==,
// comparing the bits tells 0 from −0 and finds a NaN equal to the same NaN.
quint32 bitsOf(float v)
{
    quint32 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

class TestVignetteGrain : public QObject {
    Q_OBJECT
private slots:
    void frameCoordinate_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("size");
        QTest::addColumn<float>("expected");
        // The position is divided by the size and not by size − 1: pixel 50 of 100 is exactly 0,
        // and the last pixel, 99, gets 0.98 and not 1. In the cropped row, −0.5 + 1 × 25 / 100 =
        // −0.25.
        QTest::newRow("first pixel") << -1.0f << 1.0f << 0 << 100 << -1.0f;
        QTest::newRow("middle") << -1.0f << 1.0f << 50 << 100 << 0.0f;
        QTest::newRow("cropped frame") << -0.5f << 0.5f << 25 << 100 << -0.25f;
    }
    void frameCoordinate()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(int, pos);
        QFETCH(int, size);
        // The leading :: is needed because the test slot has the same name as the function it
        // calls.
        QTEST(::frameCoordinate(from, to, pos, size), "expected");
    }

    void darkeningFallsOffFromTheCentre()
    {
        const VignetteParams v = vignette(-50);
        const QColor grey(200, 200, 200);
        const QColor centre = vignetteAt(v, grey, 0.0f, 0.0f);
        const QColor edge = vignetteAt(v, grey, 1.0f, 0.0f);
        const QColor corner = vignetteAt(v, grey, 1.0f, 1.0f);
        // The arctangent never quite reaches its limit, so the centre is darkened a little as
        // well: the falloff there is about 0.07, which takes 200 to roughly 193.
        QVERIFY(centre.red() <= 200);
        QVERIFY(edge.red() < centre.red());
        QVERIFY(corner.red() < edge.red());
        // Corner: dist 14.14, res = 0.5 + atan(0.4706 × 4.81) / π ≈ 0.867, f ≈ 0.434.
        QVERIFY2(qAbs(corner.red() - 113) <= 1, qPrintable(QString::number(corner.red())));
        QCOMPARE(corner.green(), corner.red());
    }

    void lighteningMovesTowardWhite()
    {
        // The same falloff as in the darkening test, but each channel closes a share of its own
        // distance to white. Red has 215 to go and gains about 93, blue has 95 to go and gains
        // about 41.
        const VignetteParams v = vignette(50);
        const QColor corner = vignetteAt(v, QColor(40, 100, 160), 1.0f, 1.0f);
        // k = 0.5 × 0.867: c + k × (255 − c), truncated.
        QVERIFY2(qAbs(corner.red() - 133) <= 1, qPrintable(QString::number(corner.red())));
        QVERIFY2(qAbs(corner.blue() - 201) <= 1, qPrintable(QString::number(corner.blue())));
    }

    void darkeningBeyondOneIsBlack()
    {
        // h = 2 saturates the falloff at 1: f = 1.5 everywhere.
        const VignetteParams v = vignetteParams(-150, 50, 0, 50, 0, 2.0f, 0.0f, 0.5f, 1.0f);
        QCOMPARE(vignetteAt(v, QColor(250, 120, 30), 0.2f, 0.1f), QColor(0, 0, 0));
    }

    void highlightsAreProtected()
    {
        const VignetteParams v = vignette(-50, 0, 100, 0.5f);
        // White: g = (1 − 0.5) / 0.5 = 1 > −amt × res, so f < 0 and the pixel stays.
        QCOMPARE(vignetteAt(v, QColor(255, 255, 255), 1.0f, 1.0f), QColor(255, 255, 255));
        // Below the threshold nothing is protected.
        const VignetteParams plain = vignette(-50, 0, 0, 0.5f);
        // Grey 90 is about 0.35 of full scale, below the threshold of 0.5, so full protection and
        // no protection must give the same pixel.
        QCOMPARE(vignetteAt(v, QColor(90, 90, 90), 1.0f, 1.0f),
                 vignetteAt(plain, QColor(90, 90, 90), 1.0f, 1.0f));
    }

    void roundnessShapesTheFalloff()
    {
        const QColor grey(180, 180, 180);
        // Roundness 0: circular in frame units, whatever the aspect.
        const VignetteParams round = vignette(-60, 0, 0, 0.5f, 1.5f);
        // Both points are 0.7 from the centre, one along each axis, so they must match although
        // the aspect is 1.5.
        QCOMPARE(vignetteAt(round, grey, 0.7f, 0.0f), vignetteAt(round, grey, 0.0f, 0.7f));
        // Positive roundness follows the aspect: the two points differ.
        const VignetteParams oval = vignette(-60, 100, 0, 0.5f, 1.5f);
        QVERIFY(vignetteAt(oval, grey, 0.7f, 0.0f) != vignetteAt(oval, grey, 0.0f, 0.7f));
        // Negative roundness flattens the middle: everything within 0.8 of the centre is at
        // distance 0.
        const VignetteParams boxy = vignette(-60, -100, 0, 0.5f, 1.0f);
        QCOMPARE(vignetteAt(boxy, grey, 0.5f, 0.5f), vignetteAt(boxy, grey, 0.0f, 0.0f));
        // Counterpart of the check above: without the flat zone (0.5, 0.5) is at distance 7.07, so
        // it has to be darker than the centre.
        QVERIFY(vignetteAt(round, grey, 0.5f, 0.5f) != vignetteAt(round, grey, 0.0f, 0.0f));
    }

    // The strength bit for bit against the oracle over the frame and a margin around it, for
    // every kind of roundness and aspect.
    void vignetteFactorMatchesReference_data()
    {
        QTest::addColumn<int>("roundness");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<int>("midpoint");
        QTest::addColumn<int>("feather");
        // Both ends, values just beside 0 and 0 itself, so that each branch of the reference is
        // entered, including a flat zone smaller than its slack.
        const int roundnesses[] = {-100, -60, -1, 0, 1, 15, 100};
        const float aspects[] = {0.5f, 1.0f, 1.5f, 3.0f};
        // 28 rows. Midpoint and feather are derived from the roundness so that they vary without
        // more loops: −100 gives 20 and 0, 15 gives 20 + 55 = 75 and 25.
        for (int r : roundnesses)
            for (float a : aspects)
                QTest::addRow("roundness %d, aspect %.1f", r, double(a))
                    << r << a << 20 + (r + 100) % 60 << (r + 100) % 90;
    }
    void vignetteFactorMatchesReference()
    {
        QFETCH(int, roundness);
        QFETCH(float, aspect);
        QFETCH(int, midpoint);
        QFETCH(int, feather);
        const VignetteParams v = vignetteParams(-40, midpoint, roundness, feather, 20, 0.5f, 0.3183f,
                                                0.5f, aspect);
        // A grid of 131 × 131 points from −1.3 to 1.3 in steps of 0.02.
        for (int j = 0; j <= 130; ++j)
            for (int i = 0; i <= 130; ++i) {
                const float x = -1.3f + i * 0.02f;
                const float y = -1.3f + j * 0.02f;
                // QCOMPARE on floats allows a small relative error, so the bits are compared
                // instead. The first mismatch ends the row and names its position.
                if (bitsOf(vignetteFactor(v, x, y)) != bitsOf(referenceFactor(v, x, y)))
                    QFAIL(qPrintable(QStringLiteral("at %1, %2").arg(double(x)).arg(double(y))));
            }
        // The grid meets 0 and ±1 only up to rounding, so the exact values, and both signs of
        // zero, are tried here.
        for (float z : {0.0f, -0.0f, 1.0f, -1.0f})
            QCOMPARE(bitsOf(vignetteFactor(v, z, -z)), bitsOf(referenceFactor(v, z, -z)));
    }

    void noiseVanishesOnLatticePoints()
    {
        // With whole numbers in the first two arguments the noise is 0, even though the third is a
        // fraction. A comparison with 0 leaves Qt's float check no tolerance.
        for (float p : {0.0f, 1.0f, 7.0f, -3.0f})
            QCOMPARE(grainNoise(p, p + 2.0f, 0.5f), 0.0f);
        float spread = 0.0f;
        for (int i = 0; i < 200; ++i) {
            const float n = grainNoise(i * 0.37f + 0.1f, i * 0.11f + 0.3f, 0.5f);
            QVERIFY(std::isfinite(n));
            QVERIFY(std::fabs(n) < 8.0f);
            // Keeps the largest magnitude seen, so that noise which is 0 everywhere does not pass.
            // The last check shows that the third argument changes the pattern.
            spread = std::max(spread, std::fabs(n));
        }
        QVERIFY(spread > 0.1f);
        QVERIFY(grainNoise(0.3f, 0.6f, 0.5f) != grainNoise(0.3f, 0.6f, 0.9f));
    }

    // The grain of a pixel depends only on its frame coordinates: a whole row, any band split and
    // a single pixel give the same values.
    void grainDependsOnlyOnPosition()
    {
        const GrainParams g = grain(0.5f, 0.5f, 0.5f);
        const int width = 1500;
        std::vector<float> fx(width), row(width), part(width);
        for (int x = 0; x < width; ++x)
            fx[x] = ::frameCoordinate(-1.0f, 1.0f, x, width);
        for (int y : {0, 17, 999}) {
            const float fy = ::frameCoordinate(-1.0f, 1.0f, y, 1000);
            grainRow(g, fy, fx.data(), width, row.data());
            // Starting at column 333 puts each pixel at another index of the call, so a result
            // that depended on the index and not on the coordinate would differ from the full row.
            grainRow(g, fy, fx.data() + 333, width - 333, part.data());
            for (int x = 0; x < width; x += 7) {
                QCOMPARE(row[x], grainValue(g, fx[x], fy));
                if (x >= 333)
                    QCOMPARE(part[x - 333], row[x]);
            }
        }
    }

    void grainToneWeights_data()
    {
        QTest::addColumn<float>("dark");
        QTest::addColumn<float>("gray");
        QTest::addColumn<float>("light");
        QTest::addColumn<bool>("blackChanges");
        QTest::addColumn<bool>("greyChanges");
        QTest::addColumn<bool>("whiteChanges");
        QTest::newRow("all off") << 0.0f << 0.0f << 0.0f << false << false << false;
        QTest::newRow("dark only") << 1.0f << 0.0f << 0.0f << true << false << false;
        QTest::newRow("gray only") << 0.0f << 1.0f << 0.0f << false << true << false;
        QTest::newRow("light only") << 0.0f << 0.0f << 1.0f << false << false << true;
    }
    void grainToneWeights()
    {
        QFETCH(float, dark);
        QFETCH(float, gray);
        QFETCH(float, light);
        const GrainParams g = grain(dark, gray, light);
        bool changed[3] = {false, false, false};
        const uchar levels[3] = {0, 128, 255};
        // One position proves little: the noise may be near 0, black cannot get darker and white
        // cannot get lighter. A level counts as changed if any of the 400 positions changes it.
        for (int i = 0; i < 400; ++i) {
            const float fx = -1.0f + i * 0.005f;
            for (int k = 0; k < 3; ++k) {
                uchar px[3] = {levels[k], levels[k], levels[k]};
                grainPixel(g, px, fx, 0.3f);
                changed[k] = changed[k] || px[0] != levels[k];
            }
        }
        QTEST(changed[0], "blackChanges");
        QTEST(changed[1], "greyChanges");
        QTEST(changed[2], "whiteChanges");
    }

    void grainTruncatesTowardZero_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("expected");
        // Rounding down would turn −12.75 into −13 and give 115, so the second row tells
        // truncation from flooring. The value 5 would add 637 and is clamped, and a NaN leaves the
        // pixel as it was.
        QTest::newRow("up") << 0.1f << 140;    // 0.1 × 0.5 × 255 = 12.75 → 12
        QTest::newRow("down") << -0.1f << 116; // −12.75 → −12
        QTest::newRow("saturates") << 5.0f << 255;
        QTest::newRow("not a number") << std::nanf("") << 128;
    }
    void grainTruncatesTowardZero()
    {
        QFETCH(float, value);
        const GrainParams g = grain(0.0f, 0.5f, 0.0f);
        uchar px[3] = {128, 128, 128};
        // The value is used as given: the expected numbers contain the weight 0.5 but not the
        // amount of 0.3, which is therefore not applied here.
        applyGrain(g, px, value);
        QTEST(int(px[0]), "expected");
        QCOMPARE(px[1], px[0]);
    }
    // A row of grain against the value of each pixel on its own, bit for bit: lattice cells from
    // several per pixel to one for the whole row, both aspects, crops and shuffled columns (which
    // jump between cells that share no corner), in widths around the chunk size.
    void grainRowMatchesPixels_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<float>("seed");
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<bool>("shuffled");
        QTest::newRow("24 MP grain") << 170.0f << 1.5f << 0.37f << -1.0f << 1.0f << false;
        QTest::newRow("fine, portrait") << 640.0f << 0.66f << 0.0f << -1.0f << 1.0f << false;
        QTest::newRow("cells smaller than pixels") << 20000.0f << 1.5f << 1.0f << -1.0f << 1.0f << false;
        QTest::newRow("one cell") << 0.2f << 1.0f << 0.5f << -1.0f << 1.0f << false;
        QTest::newRow("cropped corner") << 300.0f << 1.33f << 0.9f << 0.2f << 0.45f << false;
        QTest::newRow("shuffled columns") << 640.0f << 1.5f << 0.37f << -1.0f << 1.0f << true;
    }
    void grainRowMatchesPixels()
    {
        QFETCH(float, scale);
        QFETCH(float, aspect);
        QFETCH(float, seed);
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(bool, shuffled);
        GrainParams g = grain(0.5f, 0.5f, 0.5f);
        g.scale = scale;
        g.aspect = aspect;
        g.seed = seed;
        quint32 state = 7;
        // A fixed seed makes the shuffles repeatable. The lowest eight bits are dropped because
        // they repeat quickly.
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        // Both the AVX2 build of the loops (where the processor has it) and the baseline one.
        struct Baseline {
            // QFAIL returns from the function in the middle of the loops. The destructor resets
            // the global switch on that path too, so later tests are not left on the baseline
            // loops.
            ~Baseline() { setGrainBaselineOnly(false); }
        } restore;
        for (bool baseline : {false, true}) {
            setGrainBaselineOnly(baseline);
            // 63, 64 and 65 end just before, at and just after a chunk, 130 leaves a remainder of
            // two after two chunks, and 1 and 5 never fill one.
            for (int width : {1, 5, 63, 64, 65, 130, 1001}) {
                std::vector<float> fx(static_cast<size_t>(width)), row(fx.size());
                for (int x = 0; x < width; ++x)
                    fx[size_t(x)] = ::frameCoordinate(from, to, x, width);
                // Swaps each column, from the last down, with a random one at or before it. The
                // set of coordinates stays the same and only neighbours change, so values carried
                // over from the previous pixel's cell would show.
                if (shuffled)
                    for (int x = width - 1; x > 0; --x)
                        std::swap(fx[size_t(x)], fx[next() % quint32(x + 1)]);
                for (int y : {0, 1, 250, 499}) {
                    const float fy = ::frameCoordinate(from, to, y, 500);
                    grainRow(g, fy, fx.data(), width, row.data());
                    for (int x = 0; x < width; ++x) {
                        const float expected = grainValue(g, fx[size_t(x)], fy);
                        // The message prints nine significant digits, enough to tell any two
                        // different floats apart.
                        if (bitsOf(row[size_t(x)]) != bitsOf(expected))
                            QFAIL(qPrintable(QStringLiteral("%6width %1, row %2, column %3: %4, alone %5")
                                                 .arg(width)
                                                 .arg(y)
                                                 .arg(x)
                                                 .arg(double(row[size_t(x)]), 0, 'g', 9)
                                                 .arg(double(expected), 0, 'g', 9)
                                                 .arg(baseline ? QStringLiteral("baseline: ")
                                                               : QString())));
                    }
                }
            }
        }
    }
};

TESSARO_TEST_MAIN(TestVignetteGrain)
#include "tst_vignettegrain.moc"
