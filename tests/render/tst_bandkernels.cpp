// The table-driven row kernels of the colour bands against the per-pixel routines they replace:
// every input byte combination where that is affordable, otherwise a dense spread.

#include "testsupport.h"
#include <QtTest>

#include "render/bandkernels.h"
#include "render/colorroutines.h"
#include "render/hueranges.h"
#include "presets/tonepresets.h"
#include "render/pixelsteps.h"
#include "presets/lutpreset.h"
#include "render/toning.h"
#include "render/vignettegrain.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Builds an n×n×n table of three floats per entry, with red running fastest, then green, then
// blue. Kind 0 gives a smooth, plausible table; any other kind gives one with bad entries.
std::shared_ptr<const LutTable> makeLut(int n, int kind)
{
    // The finished vector is moved into LutTable::create, so nothing here may use it afterwards.
    std::vector<float> v;
    v.reserve(size_t(3 * n * n * n));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Grid positions scaled to 0..1. n has to be at least 2: with n = 1 each of these
                // would be 0 divided by 0.
                const float rf = r / float(n - 1), gf = g / float(n - 1), bf = b / float(n - 1);
                if (kind == 0) {
                    // Only red can pass 1 here: at rf = 1 the line gives 1.10, which the minimum
                    // cuts to 1. Green ends at 0.98 and blue at 0.88, so they need no cap.
                    v.push_back(std::min(1.0f, rf * 1.08f + 0.02f));
                    v.push_back(gf * 0.97f + 0.01f);
                    v.push_back(bf * 0.85f + 0.03f);
                } else {
                    // Out of range, negative and not-a-number entries, as a damaged file gives.
                    const int i = r + g * 3 + b * 7;
                    // The ordinary red entries already run from -0.2 to 1.2. Entry (0, 0, 0) has i
                    // = 0 and so takes all three bad values at once: not-a-number, -3 and 7.5.
                    v.push_back(i % 11 == 0 ? std::numeric_limits<float>::quiet_NaN() : rf * 1.4f - 0.2f);
                    v.push_back(i % 13 == 0 ? -3.0f : gf * bf);
                    v.push_back(i % 5 == 0 ? 7.5f : 1.0f - rf * 0.5f + gf * 0.2f);
                }
            }
    return LutTable::create(n, std::move(v));
}

// Every 24-bit colour once, handed to fn(row, count, first colour) in rows of 1, 2, …, maxRun
// pixels and over again, so every row length and every place in a row are covered.
template <class Fn>
void everyColourInRuns(int maxRun, Fn fn)
{
    std::vector<uchar> row(size_t(maxRun) * 3);
    // start moves on by the old n before n takes its next length, so the runs join without gap or
    // overlap. Lengths go 1, 2, up to maxRun, then 1 again, and the last run is cut at 1 << 24.
    for (int start = 0, n = 1; start < (1 << 24); start += n, n = n % maxRun + 1) {
        const int count = std::min(n, (1 << 24) - start);
        for (int i = 0; i < count; ++i) {
            const int v = start + i;
            // The colour number holds red in its top byte: 0x123456 becomes 0x12, 0x34, 0x56.
            // Tests can therefore name a failing colour as start + i.
            row[size_t(3 * i)] = uchar(v >> 16);
            row[size_t(3 * i + 1)] = uchar(v >> 8);
            row[size_t(3 * i + 2)] = uchar(v);
        }
        // The buffer is reused for the next run, so fn has to copy whatever it wants to keep or
        // change.
        fn(row.data(), count, start);
    }
}

constexpr int kChunk = PixelChunk::Size;

// The chunk conversions over a row of up to kChunk pixels.
void toHslRow(const HslTables &t, const uchar *rgb, int n, int *h, int *s, int *l)
{
    // Goes through a PixelChunk because the chunk conversion takes its pixels in that form. n must
    // not exceed kChunk, and h, s and l need room for n values each.
    PixelChunk ch;
    ch.load(rgb, n);
    t.toHslChunk(ch, n, h, s, l);
}

void toRgbRow(const HslTables &t, const int *h, const int *s, const int *l, int n, uchar *rgb)
{
    PixelChunk ch;
    t.toRgbChunk(h, s, l, n, ch);
    ch.store(rgb, n);
}

// The chunk stages over whole rows, as the bands run them.
namespace RowStages {

// A chunk stage over a whole row.
template<typename Stage>
void overRow(uchar *px, int width, const Stage &stage)
{
    // One chunk serves the whole row: n pixels are loaded, changed and stored before the next ones
    // are loaded. The last chunk may be shorter, which is why n is passed to each call.
    PixelChunk ch;
    for (int x0 = 0; x0 < width; x0 += kChunk) {
        const int n = std::min(kChunk, width - x0);
        ch.load(px + 3 * x0, n);
        // The stage also gets x0, the chunk's first pixel in the row, so that it can find its
        // place in per-pixel arrays such as vignette factors, grain values or mask bytes.
        stage(x0, ch, n);
        ch.store(px + 3 * x0, n);
    }
}

void whiteBalance(const WhiteBalanceAdaptation &adaptation, uchar *px, int width)
{
    // With an invalid adaptation the row stays as it was, so rowStages expects the per-pixel
    // routine to leave its pixels alone in that case too.
    if (!adaptation.valid)
        return;
    overRow(px, width, [&](int, PixelChunk &ch, int n) {
        ChunkStages::whiteBalance(adaptation, ch, n);
    });
}

void vignette(const VignetteParams &v, uchar *px, const float *factor, int width)
{
    overRow(px, width, [&](int x0, PixelChunk &ch, int n) {
        ChunkStages::vignette(v, factor + x0, ch, n);
    });
}

// With a mask (its first byte every maskStride bytes, one per pixel), each byte is blended back
// toward its value before the step by mask / 255.
void vibrance(float v0, uchar *px, int width, const uchar *mask = nullptr, int maskStride = 3)
{
    // Refilled for each chunk, but only in its first n places. What lies beyond them is leftover
    // or unset, so the result must not depend on it.
    alignas(32) float m[kChunk];
    overRow(px, width, [&](int x0, PixelChunk &ch, int n) {
        if (mask)
            for (int i = 0; i < n; ++i)
                m[i] = mask[(x0 + i) * maskStride] / 255.0f;
        // Without a mask the stage gets a null pointer instead of an array of zero weights, so the
        // tests reach both the masked and the unmasked form.
        ChunkStages::vibrance(v0, ch, n, mask ? m : nullptr);
    });
}

void grain(const GrainParams &g, uchar *px, const float *values, int width)
{
    overRow(px, width, [&](int x0, PixelChunk &ch, int n) {
        ChunkStages::grain(g, values + x0, ch, n);
    });
}

} // namespace RowStages

} // namespace

// Each test runs a reference routine and a kernel on equal input. Apart from toningBands, they
// count differing values, print the first four and compare the count with 0 at the end. Counting
// also suits the tests that work inside a lambda, where a failing QCOMPARE would return from the
// lambda alone. A slot ending in _data supplies the rows that Qt Test feeds to the slot of the
// same name.
class TestBandKernels : public QObject {
    Q_OBJECT
private slots:
    void toHslEveryColour();
    void toRgbEveryValue();
    void rowsEveryColour();
    void lut_data();
    void lut();
    void rowStages();
    void vibranceEveryColour_data();
    void vibranceEveryColour();
    void vibranceEveryValue();
    void vibranceMask();
    void hslMiddleEveryColour_data();
    void hslMiddleEveryColour();
    void hslMiddleWideValues();
    void tableStagesEveryColour();
    void unsharpStepEveryDifference();
    void toningBands_data();
    void toningBands();
    void partialExposureRow_data();
    void partialExposureRow();
};

void TestBandKernels::toHslEveryColour()
{
    // The table conversion is checked one pixel at a time here; rowsEveryColour checks the chunk
    // form against the same rgbToHsl reference.
    const HslTables &t = HslTables::instance();
    int mismatches = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const uchar px[3] = {uchar(r), uchar(g), uchar(b)};
                int h0, s0, l0, h1, s1, l1;
                rgbToHsl(px, h0, s0, l0);
                t.toHsl(px, h1, s1, l1);
                if (h0 != h1 || s0 != s1 || l0 != l1) {
                    // The count goes on after the messages stop, so a failure still reports how
                    // many colours differ.
                    if (++mismatches < 5)
                        qWarning("rgb %d %d %d: %d %d %d, kernel %d %d %d", r, g, b, h0, s0, l0, h1, s1, l1);
                }
            }
    QCOMPARE(mismatches, 0);
}

void TestBandKernels::toRgbEveryValue()
{
    const HslTables &t = HslTables::instance();
    int mismatches = 0;
    // 360 × 256 × 256 gives about 23.6 million combinations, many of which no RGB colour converts
    // to. Hue 360 is not among them; hslMiddleWideValues does use it, for the steps between the
    // conversions.
    for (int h = 0; h < 360; ++h)
        for (int s = 0; s < 256; ++s)
            for (int l = 0; l < 256; ++l) {
                uchar a[3], b[3];
                hslToRgb(h, s, l, a);
                t.toRgb(h, s, l, b);
                if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                    if (++mismatches < 5)
                        qWarning("hsl %d %d %d", h, s, l);
                }
            }
    QCOMPARE(mismatches, 0);
}

// The row forms against the single-pixel conversions: every colour there, every reachable
// hue, saturation and lightness back (rows of every length up to the chunk size).
void TestBandKernels::rowsEveryColour()
{
    const HslTables &t = HslTables::instance();
    constexpr int Chunk = kChunk;
    int mismatches = 0;
    std::vector<uchar> back(size_t(Chunk) * 3), expected(size_t(Chunk) * 3);
    // Filled by the chunk conversion, then partly overwritten with new hues and used as the input
    // of the way back.
    int H[Chunk], S[Chunk], L[Chunk];
    everyColourInRuns(Chunk, [&](const uchar *row, int count, int start) {
        toHslRow(t, row, count, H, S, L);
        for (int i = 0; i < count; ++i) {
            int h, s, l;
            rgbToHsl(&row[size_t(3 * i)], h, s, l);
            // The left side of && decides whether the increment runs at all, so matching pixels
            // never raise the count. The same form is used in the later tests.
            if ((h != H[i] || s != S[i] || l != L[i]) && ++mismatches < 5)
                qWarning("to HSL %d: %d %d %d, row %d %d %d", start + i, h, s, l, H[i], S[i], L[i]);
            // Back with the hue wrapped as the bands do.
            H[i] = (start + i) % 360;
            // The forward result has been checked by now, so its hue can be replaced. Cycling
            // through 0..359 by colour number pairs saturation and lightness with hues the colour
            // itself does not have. Both directions back start from the same H, S and L.
            hslToRgb(H[i], S[i], L[i], &expected[size_t(3 * i)]);
        }
        // Has to follow the loop above, which puts the new hues into H for the whole run.
        toRgbRow(t, H, S, L, count, back.data());
        for (int i = 0; i < 3 * count; ++i)
            if (back[size_t(i)] != expected[size_t(i)] && ++mismatches < 5)
                qWarning("to RGB %d", start + i / 3);
    });
    QCOMPARE(mismatches, 0);
}

void TestBandKernels::lut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("step"); // every step-th value of each channel
    // With step 1 this row and the one for damaged values go through all 16.7 million colours. The
    // others use step 3 or 5 to keep the time down.
    QTest::newRow("17, every colour") << 17 << 0 << 70 << 1;
    // Two entries per channel make a single cell, so every colour is interpolated between the same
    // eight corners.
    QTest::newRow("2, full opacity") << 2 << 0 << 100 << 3;
    QTest::newRow("33, faint") << 33 << 0 << 1 << 3;
    QTest::newRow("64") << 64 << 0 << 55 << 5;
    QTest::newRow("damaged values") << 9 << 1 << 80 << 1;
    // This row and the next put the opacity outside 0..100. They ask only that the kernel and the
    // per-pixel routine treat such a value alike.
    QTest::newRow("opacity beyond 100") << 5 << 1 << 250 << 3;
    QTest::newRow("negative opacity") << 5 << 0 << -40 << 3;
}

void TestBandKernels::lut()
{
    QFETCH(int, size);
    QFETCH(int, kind);
    QFETCH(int, opacity);
    QFETCH(int, step);
    LutPreset preset;
    preset.setTable(QStringLiteral("test.cube.bin"), makeLut(size, kind));
    preset.opacity = opacity;
    LutKernel kernel;
    // Preparing has to succeed before applyRow is used; the end of this test checks the opposite
    // answer for a preset without a table.
    QVERIFY(kernel.prepare(preset));

    // One row per red value, every green and blue value along it.
    std::vector<uchar> row, expected;
    int mismatches = 0;
    std::vector<int> values;
    for (int v = 0; v < 256; v += step)
        values.push_back(v);
    // Keeps the top value in the set, where a lookup reaches the table's last entry. The steps 1,
    // 3 and 5 end on 255 by themselves, but a step of 4 would stop at 252.
    if (values.back() != 255)
        values.push_back(255);
    for (int r : values) {
        // A row holds the square of the number of values: 65536 pixels for step 1, 7396 for step 3
        // and 2704 for step 5.
        row.clear();
        for (int g : values)
            for (int b : values) {
                row.push_back(uchar(r));
                row.push_back(uchar(g));
                row.push_back(uchar(b));
            }
        // The copy must be taken before the kernel runs, because both routines work in place.
        expected = row;
        for (size_t i = 0; i < expected.size(); i += 3)
            applyLutToPixel(preset, &expected[i]);
        kernel.applyRow(row.data(), int(row.size() / 3));
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != expected[i] && ++mismatches < 5)
                qWarning("r %d, byte %d: %d, kernel %d", r, int(i), expected[i], row[i]);
    }
    QCOMPARE(mismatches, 0);

    // Short rows of every width, odd ones included, with the table's last entry often in reach.
    quint32 state = 3;
    for (int width = 1; width <= 67; ++width) {
        row.resize(size_t(width) * 3);
        for (uchar &b : row) {
            state = state * 1664525u + 1013904223u;
            // One byte in eight, those whose top three bits are 0, becomes 255. A top byte of
            // 0x12, for example, gives 255, while 0x20 stays 32, so values 0 to 31 do not occur in
            // these rows.
            b = (state >> 29) == 0 ? 255 : uchar(state >> 24);
        }
        expected = row;
        for (size_t i = 0; i < expected.size(); i += 3)
            applyLutToPixel(preset, &expected[i]);
        kernel.applyRow(row.data(), width);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != expected[i] && ++mismatches < 5)
                qWarning("width %d, byte %d: %d, kernel %d", width, int(i), expected[i], row[i]);
    }
    // mismatches was not reset after the first check, which would have ended the test had it been
    // anything but 0, so this one speaks for the short rows.
    QCOMPARE(mismatches, 0);

    LutKernel none;
    // A default preset has had no table set, and prepare has to report that there is nothing to
    // apply.
    QVERIFY(!none.prepare(LutPreset()));
}

// White balance, vignette and grain over rows of every byte mix against their pixel routines,
// with factors and grain values across and beyond their ranges (NaN included).
void TestBandKernels::rowStages()
{
    // A fixed seed makes every run use the same bytes, so a pass number in a message is enough to
    // find a failing case again.
    quint32 state = 7;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // A warm, a cool and a neutral reference, then one that is almost black with no red or green
    // at all.
    const uchar references[][3] = {{255, 200, 150}, {120, 140, 255}, {90, 90, 90}, {0, 0, 1}};
    const VignetteParams vignettes[] = {
        vignetteParams(-35, 50, 15, 50, 30, 0.5f, 0.3183f, 0.5f, 1.5f),
        vignetteParams(60, 20, 80, 10, 0, 0.4f, 0.35f, 0.0f, 0.7f),
        vignetteParams(-100, 50, -70, 50, 100, 0.5f, 0.3183f, 0.2f, 1.0f),
        vignetteParams(-80, 50, 0, 50, 0, 0.5f, 0.3183f, 1.0f, 1.0f),
    };
    GrainParams grains[3];
    grains[0].dark = 0.25f, grains[0].gray = 0.35f, grains[0].light = 0.1f;
    // Weights below 0 and above 1, beside one ordinary set and one with full strength throughout.
    grains[1].dark = 0.9f, grains[1].gray = -0.2f, grains[1].light = 1.6f;
    grains[2].dark = 1.0f, grains[2].gray = 1.0f, grains[2].light = 1.0f;
    int mismatches = 0;
    for (int pass = 0; pass < 200; ++pass) {
        // 53 and 257 share no factor, so the 200 passes have 200 different widths: 1, 54, 107,
        // 160, 213, 9 and so on, up to 257 at most.
        const int width = 1 + (pass * 53) % 257;
        std::vector<uchar> px(size_t(width) * 3);
        std::vector<float> factor(static_cast<size_t>(width)), values(static_cast<size_t>(width));
        // Every fourth pass alternates white and black pixels, the two ends of the byte range.
        // Those passes have pass % 4 == 0, so they meet only the first reference and the first
        // vignette, but all three grain settings.
        for (int i = 0; i < width * 3; ++i)
            px[size_t(i)] = pass % 4 == 0 ? uchar(i / 3 % 2 ? 0 : 255) : uchar(next());
        for (int x = 0; x < width; ++x) {
            // Spreads the factors from -0.2 to 1.199, a little past both ends of 0..1.
            factor[size_t(x)] = float(next() % 1400) / 1000.0f - 0.2f;
            // Grain values lie within -2..2, except for every seventh pixel, where they reach
            // -100..100.
            values[size_t(x)] = (float(next() % 20001) - 10000.0f) / (x % 7 == 0 ? 100.0f : 5000.0f);
        }
        // Index 3 exists only from width 4 on. The two not-a-number values sit on different
        // pixels, one for the vignette and one for the grain.
        if (width > 3) {
            factor[2] = std::numeric_limits<float>::quiet_NaN();
            values[3] = std::numeric_limits<float>::quiet_NaN();
        }
        auto compare = [&](const std::vector<uchar> &expected, const std::vector<uchar> &row, const char *what) {
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i] != expected[i] && ++mismatches < 5)
                    qWarning("%s, pass %d, byte %d: %d, row %d", what, pass, int(i), expected[i], row[i]);
        };
        {
            const WhiteBalanceAdaptation wb = whiteBalanceAdaptation(references[pass % 4]);
            // Each stage starts from fresh copies of px, so a difference in one stage cannot carry
            // over into the next.
            std::vector<uchar> expected = px, row = px;
            for (int x = 0; x < width; ++x)
                adaptWhiteBalancePixel(wb, &expected[size_t(x) * 3]);
            RowStages::whiteBalance(wb, row.data(), width);
            compare(expected, row, "white balance");
        }
        {
            const VignetteParams &v = vignettes[pass % 4];
            std::vector<uchar> expected = px, row = px;
            for (int x = 0; x < width; ++x)
                applyVignette(v, &expected[size_t(x) * 3], factor[size_t(x)]);
            RowStages::vignette(v, row.data(), factor.data(), width);
            compare(expected, row, "vignette");
        }
        {
            const GrainParams &g = grains[pass % 3];
            std::vector<uchar> expected = px, row = px;
            for (int x = 0; x < width; ++x)
                applyGrain(g, &expected[size_t(x) * 3], values[size_t(x)]);
            RowStages::grain(g, row.data(), values.data(), width);
            compare(expected, row, "grain");
        }
    }
    QCOMPARE(mismatches, 0);
}

void TestBandKernels::vibranceEveryColour_data()
{
    QTest::addColumn<float>("v0");
    // Rows are named by the slider value and hold that value divided by 100, which is what the
    // step takes: 30 becomes 0.3.
    QTest::newRow("30") << 0.3f;
    QTest::newRow("100") << 1.0f;
    QTest::newRow("1") << 0.01f;
    QTest::newRow("-50") << -0.5f;
    QTest::newRow("-100") << -1.0f;
    QTest::newRow("beyond the slider") << 2.5f;
    // Values a damaged file may hold: the large ones push the step's sums beyond int's range.
    QTest::newRow("1000") << 10.0f;
    QTest::newRow("100000") << 1000.0f;
    // float cannot hold 2147483647 and rounds it to 2147483648, so v0 is about 21474836.
    QTest::newRow("int max") << float(std::numeric_limits<int>::max()) / 100.0f;
    QTest::newRow("int min") << float(std::numeric_limits<int>::min()) / 100.0f;
    QTest::newRow("-1000") << -10.0f;
}

void TestBandKernels::vibranceEveryColour()
{
    QFETCH(float, v0);
    int mismatches = 0;
    std::vector<uchar> row(256 * 256 * 3), expected;
    for (int r = 0; r < 256; ++r) {
        for (int i = 0; i < 256 * 256; ++i) {
            // One row holds one red value with all 65536 pairs of green and blue: pixel 0x1234 has
            // green 0x12 and blue 0x34.
            row[size_t(3 * i)] = uchar(r);
            row[size_t(3 * i + 1)] = uchar(i >> 8);
            row[size_t(3 * i + 2)] = uchar(i);
        }
        expected = row;
        for (int i = 0; i < 256 * 256; ++i)
            PixelSteps::vibrancePixel(&expected[size_t(3 * i)], v0);
        // Rows of varying length, so every lane position and a short tail occur.
        for (int x0 = 0, n = 1; x0 < 256 * 256; x0 += n, n = n % 97 + 1)
            RowStages::vibrance(v0, &row[size_t(3 * x0)], std::min(n, 256 * 256 - x0));
        // Compared only once the whole row is done, which also shows a run that wrote outside its
        // own pixels.
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != expected[i] && ++mismatches < 5)
                qWarning("r %d, byte %d: %d, row %d", r, int(i), expected[i], row[i]);
    }
    QCOMPARE(mismatches, 0);
}

// Every value the slider can set, over a spread of colours that holds every byte in each
// channel and every offset of the blue byte within a vector.
void TestBandKernels::vibranceEveryValue()
{
    // Blue goes in steps of 9 from an offset of (r + g) % 9. That leaves 28 or 29 blues per pair,
    // about 1.9 million colours, few enough to repeat for all 201 slider values.
    std::vector<uchar> colours;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = (r + g) % 9; b < 256; b += 9) {
                colours.push_back(uchar(r));
                colours.push_back(uchar(g));
                colours.push_back(uchar(b));
            }
    const int count = int(colours.size() / 3);
    int mismatches = 0;
    std::vector<uchar> row, expected;
    for (int value = -100; value <= 100; ++value) {
        const float v0 = value / 100.0f;
        // Both buffers start again from the untouched colours for each value; otherwise the steps
        // would pile up on one another.
        row = expected = colours;
        for (int i = 0; i < count; ++i)
            PixelSteps::vibrancePixel(&expected[size_t(3 * i)], v0);
        // The first run's length depends on the slider value, 1 for -100 and 71 for -30, so the
        // same pixel falls at different places within a run from one value to the next. Later runs
        // grow to 213 pixels and then start at 1 again.
        for (int x0 = 0, n = 1 + (value + 100) % 71; x0 < count; x0 += n, n = n % 213 + 1)
            RowStages::vibrance(v0, &row[size_t(3 * x0)], std::min(n, count - x0));
        // i / 3 * 3 rounds a byte index down to the first byte of its pixel, so byte 7 names the
        // colour that starts at byte 6.
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != expected[i] && ++mismatches < 5)
                qWarning("vibrance %d, pixel %d %d %d: %d, row %d", value, colours[i / 3 * 3],
                         colours[i / 3 * 3 + 1], colours[i / 3 * 3 + 2], expected[i], row[i]);
    }
    QCOMPARE(mismatches, 0);
}

// The vibrance mask blends each byte back toward its value before the step; the mask is read
// every `stride` bytes.
void TestBandKernels::vibranceMask()
{
    quint32 state = 11;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const float values[] = {0.2f, 1.0f, -0.5f, 3.0f};
    int mismatches = 0;
    for (int pass = 0; pass < 120; ++pass) {
        const int width = 1 + (pass * 37) % 211;
        // Stride and vibrance both follow pass % 4, so each stride always meets the same amount: 1
        // with 0.2, 2 with 1.0, 3 with -0.5 and 4 with 3.0.
        const int stride = 1 + pass % 4;
        const float v0 = values[pass % 4];
        std::vector<uchar> row(size_t(width) * 3), mask(size_t(width * stride));
        for (uchar &b : row)
            b = uchar(next());
        // Every third pass uses only 0 and 255, the full step or none of it; the others use any
        // weight between. The bytes skipped by the stride are filled as well, so reading the wrong
        // one tends to show.
        for (uchar &b : mask)
            b = uchar(pass % 3 == 0 ? (next() & 1) * 255 : next());
        std::vector<uchar> expected = row;
        for (int x = 0; x < width; ++x) {
            uchar *q = &expected[size_t(3 * x)];
            // The step overwrites the pixel, and the blend below still needs the old bytes.
            const uchar before[3] = {q[0], q[1], q[2]};
            PixelSteps::vibrancePixel(q, v0);
            // Mask 255 gives weight 1 and keeps the old byte, mask 0 keeps the new one. With mask
            // 51 the weight is 0.2, so a byte changed from 100 to 140 comes back to about 132.
            const float m = mask[size_t(x * stride)] / 255.0f;
            for (int c = 0; c < 3; ++c)
                q[c] = PixelMath::truncByte(float(q[c]) * (1.0f - m) + float(before[c]) * m);
        }
        RowStages::vibrance(v0, row.data(), width, mask.data(), stride);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != expected[i] && ++mismatches < 5)
                qWarning("pass %d, byte %d: %d, row %d", pass, int(i), expected[i], row[i]);
    }
    QCOMPARE(mismatches, 0);
}

namespace {

// The middle of the HSL stage: hue ranges, saturation and the exposure falloff.
struct HslMiddle {
    HslPreset hsl[HslPreset::Count];
    BwPreset bw[BwPreset::Count];
    int state = 0;
    int saturation = 0;
    int exposure[256] = {};
    // Turns the falloff on or off as a whole. When it is false, the exposure array is not read by
    // either form.
    bool exposureOn = false;
};

// Starts from evenly spaced ranges with small, varied shifts and then adjusts them for the kind.
// An unknown kind would keep these ranges with saturation 0 and no exposure.
HslMiddle hslMiddle(int kind)
{
    HslMiddle m;
    for (int i = 0; i < HslPreset::Count; ++i) {
        HslPreset &r = m.hsl[i];
        r.position = i * 45;
        r.range = 30;
        r.smooth = 15;
        // Hue shifts repeat as -8, 0, 8, saturation alternates between -15 and 20, and lightness
        // repeats as -8, -3, 2, 7. The different cycle lengths give neighbouring ranges different
        // mixtures.
        r.hue = (i % 3 - 1) * 8;
        r.saturation = i % 2 ? 20 : -15;
        r.lightness = (i % 4) * 5 - 8;
        m.bw[i].value = (i % 5) * 20 - 40;
    }
    switch (kind) {
    case 0: // every stage as an edit sets them
        m.saturation = 15;
        m.exposureOn = true;
        // Integer division gives 21 at index 0, falling to 0 from index 244 on.
        for (int i = 0; i < 256; ++i)
            m.exposure[i] = (255 - i) / 12;
        break;
    case 1: // darkening, with the small shifts that blend the falloff in
        m.saturation = -40;
        m.exposureOn = true;
        // Repeats 0 down to -22, so neighbouring entries differ a little and then jump back.
        for (int i = 0; i < 256; ++i)
            m.exposure[i] = -(i % 23);
        break;
    case 2: // black and white: only the mix weights move lightness
        m.state = 1;
        m.exposureOn = true;
        for (int i = 0; i < 256; ++i)
            m.exposure[i] = i % 7 - 3;
        break;
    case 3: // ranges alone, overlapping and wrapping around 0, one of them unused
        // The positions run 0, 97, 194, 291 and then wrap to 28 and 125. Ranges and smoothing grow
        // with i, which makes the later ones overlap.
        for (int i = 0; i < HslPreset::Count; ++i) {
            m.hsl[i].position = (i * 97) % 360;
            m.hsl[i].range = 20 + i * 9;
            m.hsl[i].smooth = i * 7;
        }
        m.hsl[5].range = 0;
        break;
    case 4: // values beyond the sliders, as a damaged file holds them
        // Hue shifts alternate in sign and grow: -4000, 8000, -12000. The positions and ranges set
        // at the top stay as they were.
        for (int i = 0; i < HslPreset::Count; ++i) {
            m.hsl[i].hue = (i % 2 ? 1 : -1) * 4000 * (i + 1);
            m.hsl[i].saturation = i % 3 ? 900 : -700;
            m.hsl[i].lightness = (i % 2 ? -1 : 1) * 1500;
        }
        m.saturation = 100;
        m.exposureOn = true;
        // Gives values between -200 and 199, scattered so that neighbouring entries lie far apart.
        for (int i = 0; i < 256; ++i)
            m.exposure[i] = (i * 37) % 400 - 200;
        break;
    case 5: // saturation alone, below and above 0
        for (HslPreset &r : m.hsl)
            r = HslPreset();
        for (BwPreset &b : m.bw)
            b = BwPreset();
        // hslMiddleEveryColour replaces this with the amount of its data row; hslMiddleWideValues
        // uses it as it stands.
        m.saturation = 100;
        break;
    }
    return m;
}

// The pixel-by-pixel form of the middle.
void hslMiddlePixels(const HueRanges &ranges, const PixelSteps::ExposureFalloff &falloff,
                     const HslMiddle &m, int *h, int *s, int *l, int n)
{
    // Each pixel goes through all its steps before the next one starts. The falloff comes last and
    // so gets the saturation and lightness that the earlier steps have left.
    for (int i = 0; i < n; ++i) {
        if (ranges.isActive())
            ranges.apply(h[i], s[i], l[i]);
        if (m.saturation != 0)
            s[i] = PixelSteps::saturate(s[i], m.saturation);
        if (m.exposureOn)
            falloff.apply(s[i], l[i], m.exposure);
    }
}

void hslMiddleRow(const HueRanges &ranges, const PixelSteps::ExposureFalloff &falloff,
                  const HslMiddle &m, int *h, int *s, int *l, int n)
{
    // Runs each step over the whole row before the next. That can match the pixel form only while
    // every step treats a pixel independently of its neighbours, and while the conditions and
    // their order stay the same in both functions.
    if (ranges.isActive())
        ranges.applyRow(h, s, l, n);
    if (m.saturation != 0)
        PixelSteps::saturateRow(s, n, m.saturation);
    if (m.exposureOn)
        falloff.applyRow(s, l, n, m.exposure);
}

} // namespace

void TestBandKernels::hslMiddleEveryColour_data()
{
    QTest::addColumn<int>("kind");
    // Overrides the saturation that hslMiddle sets, which lets kind 5 serve for four amounts. For
    // kinds 0 to 4 the numbers here repeat those in hslMiddle.
    QTest::addColumn<int>("saturation");
    QTest::newRow("every stage") << 0 << 15;
    QTest::newRow("darkening") << 1 << -40;
    QTest::newRow("black and white") << 2 << 0;
    QTest::newRow("ranges alone") << 3 << 0;
    QTest::newRow("beyond the sliders") << 4 << 100;
    QTest::newRow("saturation 100") << 5 << 100;
    QTest::newRow("saturation -100") << 5 << -100;
    QTest::newRow("saturation 1") << 5 << 1;
    QTest::newRow("saturation -1") << 5 << -1;
}

// Every colour through the middle of the HSL stage, as the bands convert it, in rows of every
// length up to the chunk size.
void TestBandKernels::hslMiddleEveryColour()
{
    QFETCH(int, kind);
    QFETCH(int, saturation);
    HslMiddle m = hslMiddle(kind);
    m.saturation = saturation;
    HueRanges ranges;
    // The ranges are prepared and the falloff is built once, before any pixel. Both forms then
    // share these objects, so a difference can only come from how they are applied.
    ranges.prepare(m.hsl, m.bw, m.state);
    PixelSteps::ExposureFalloff falloff;
    falloff.build();
    const HslTables &t = HslTables::instance();
    constexpr int Chunk = kChunk;
    int H[Chunk], S[Chunk], L[Chunk], h[Chunk], s[Chunk], l[Chunk];
    int mismatches = 0;
    everyColourInRuns(Chunk, [&](const uchar *row, int count, int start) {
        toHslRow(t, row, count, H, S, L);
        // Lower-case arrays go through the pixel form and upper-case ones through the row form.
        // Both change their values in place, so the copies are made first.
        std::copy(H, H + count, h);
        std::copy(S, S + count, s);
        std::copy(L, L + count, l);
        hslMiddlePixels(ranges, falloff, m, h, s, l, count);
        hslMiddleRow(ranges, falloff, m, H, S, L, count);
        for (int i = 0; i < count; ++i)
            if ((H[i] != h[i] || S[i] != s[i] || L[i] != l[i]) && ++mismatches < 5)
                qWarning("colour %06x: %d %d %d, row %d %d %d", start + i, h[i], s[i], l[i], H[i],
                         S[i], L[i]);
    });
    QCOMPARE(mismatches, 0);
}

// Values no conversion gives (other workers may hand the steps any int): hues beyond 0..360,
// lightness beyond the falloff's table, and the ends of int's range.
void TestBandKernels::hslMiddleWideValues()
{
    quint32 state = 5;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    // Includes both ends of int and, as its last entry, 16777217, the first positive int that a
    // float cannot hold exactly.
    const int extremes[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                            -513, -512, 767, 768, -1, 360, 361, 1 << 24, (1 << 24) + 1};
    // Runs up to three chunks long.
    constexpr int Chunk = 3 * HueRanges::RowChunk;
    int mismatches = 0;
    for (int kind = 0; kind <= 5; ++kind) {
        const HslMiddle m = hslMiddle(kind);
        HueRanges ranges;
        ranges.prepare(m.hsl, m.bw, m.state);
        PixelSteps::ExposureFalloff falloff;
        falloff.build();
        for (int pass = 0; pass < 3000; ++pass) {
            // Lengths run from 1 to Chunk and start over. Chunk is a multiple of 3, so a given
            // length always meets the same spread; lengths 1, 4 and 7, for example, get the usual
            // values.
            const int count = 1 + pass % Chunk;
            // Most chunks hold only usual values; some a few wide ones.
            const int spread = pass % 3 == 0 ? 0 : (pass % 3 == 1 ? 2000 : 0x7fffffff);
            int h[Chunk], s[Chunk], l[Chunk], H[Chunk], S[Chunk], L[Chunk];
            for (int i = 0; i < count; ++i) {
                // Pointers to the three values of one pixel, so that a single loop can fill them
                // and treat only hue differently.
                int *v[3] = {&h[i], &s[i], &l[i]};
                for (int c = 0; c < 3; ++c) {
                    const quint32 r = next();
                    // Hue runs to 360 inclusive, one more than the conversions are tested with,
                    // while saturation and lightness stay within 0..255.
                    if (spread == 0)
                        *v[c] = int(r % (c == 0 ? 361u : 256u));
                    else if (r % 17 == 0)
                        *v[c] = extremes[(r >> 8) % (sizeof extremes / sizeof *extremes)];
                    else
                        *v[c] = int((r >> 1) % quint32(spread)) - spread / 2;
                }
            }
            std::copy(h, h + count, H);
            std::copy(s, s + count, S);
            std::copy(l, l + count, L);
            hslMiddlePixels(ranges, falloff, m, h, s, l, count);
            hslMiddleRow(ranges, falloff, m, H, S, L, count);
            for (int i = 0; i < count; ++i)
                if ((H[i] != h[i] || S[i] != s[i] || L[i] != l[i]) && ++mismatches < 5)
                    qWarning("kind %d, pass %d, pixel %d: %d %d %d, row %d %d %d", kind, pass, i,
                             h[i], s[i], l[i], H[i], S[i], L[i]);
        }
    }
    QCOMPARE(mismatches, 0);
}

// The stages the bands run as table lookups (tint, colour balance, black and white) over a chunk,
// against their per-pixel forms, for every colour.
void TestBandKernels::tableStagesEveryColour()
{
    // The last tint lies far beyond the others, to check that both forms agree on large deltas
    // too.
    const int tints[] = {-100, 37, 100, 1000};
    int tintDelta[4][256];
    for (int k = 0; k < 4; ++k)
        PixelSteps::buildTintDeltas(tintDelta[k], tints[k]);
    uchar balance[3][256];
    // Red's table leaves each byte as it is. Green maps 20 to 0 and 200 to 255, with values
    // outside that span left to the clamp. Blue is the narrowest case: 255 gives 0 and everything
    // below it is negative before the clamp.
    const int dark[3] = {0, 20, 255}, range[3] = {255, 180, 1};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            balance[c][i] = PixelMath::clampByte((i - dark[c]) * 255 / range[c]);
    float grey[2][3][256];
    // The first weights add up to 1. In the second set red reaches 255 from 150 on, green is cut
    // to 0 throughout and blue reaches 229.5, so a sum can be as large as 484.5 and truncByte has
    // to deal with it.
    const float weights[2][3] = {{0.3333f, 0.3334f, 0.3333f}, {1.7f, -0.4f, 0.9f}};
    for (int w = 0; w < 2; ++w)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                grey[w][c][i] = std::min(std::max(float(i) * weights[w][c], 0.0f), 255.0f);

    int mismatches = 0;
    PixelChunk ch;
    uchar expected[PixelChunk::Size * 3], got[PixelChunk::Size * 3];
    everyColourInRuns(PixelChunk::Size, [&](const uchar *row, int count, int start) {
        // The tint changes every 16 red values and the weights every 32, both taken from the run's
        // first colour. Each colour is thus tried with one tint and one set of weights, while the
        // balance tables see every colour.
        const int k = (start >> 20) % 4;
        const int w = (start >> 21) % 2;
        for (int stage = 0; stage < 3; ++stage) {
            std::copy(row, row + 3 * count, expected);
            // Loaded anew for each stage, because the stage before has changed the chunk in place.
            ch.load(row, count);
            for (int i = 0; i < count; ++i) {
                uchar *q = expected + 3 * i;
                if (stage == 0) {
                    PixelSteps::applyTint(q, tintDelta[k]);
                } else if (stage == 1) {
                    for (int c = 0; c < 3; ++c)
                        q[c] = balance[c][q[c]];
                } else {
                    // The sum is formed from the three old bytes before any of them is
                    // overwritten.
                    q[0] = q[1] = q[2] = PixelMath::truncByte(grey[w][0][q[0]] + grey[w][1][q[1]]
                                                              + grey[w][2][q[2]]);
                }
            }
            if (stage == 0)
                ChunkStages::tint(tintDelta[k], ch, count);
            else if (stage == 1)
                ChunkStages::tables(balance, ch, count);
            else
                ChunkStages::grey(grey[w], ch, count);
            ch.store(got, count);
            for (int i = 0; i < 3 * count; ++i)
                if (got[i] != expected[i] && ++mismatches < 5)
                    qWarning("stage %d, colour %06x: %d, chunk %d", stage, start + i / 3,
                             expected[i], got[i]);
        }
    });
    QCOMPARE(mismatches, 0);
}

// The unsharp mask's change, computed per byte by the bands and tabulated by the other workers,
// against its first written form, over every difference.
void TestBandKernels::unsharpStepEveryDifference()
{
    const float inf = std::numeric_limits<float>::infinity();
    // Amount 0 turns negative differences into -0, and the infinite amount gives not-a-number at
    // difference 0. Both are kept in because the results are compared bit by bit.
    const float amounts[] = {0.0f, 1.0f, 35.5f, 100.0f, 500.0f, -80.0f, inf,
                             std::numeric_limits<float>::quiet_NaN()};
    const int tresholds[] = {0, 1, 4, 128, 255, -20};
    const float widths[] = {100.0f, 1.0f, 33.3f};
    int mismatches = 0;
    // One entry for each difference from -255 to 255, found at index diff + 255.
    float table[511];
    for (float amount : amounts)
        for (int treshold : tresholds)
            for (float smoothK : widths) {
                const PixelSteps::UnsharpStep step(amount, treshold, smoothK);
                PixelSteps::buildUnsharpDeltas(table, amount, treshold, smoothK);
                const float a = amount * 0.01f;
                const float T = float(treshold);
                const float twoA = 2.0f * a;
                // With treshold 0 this is -smoothK, so t is 1 for every finite d and the change
                // applies in full. With treshold 128 and smoothK 100 it is about 14.4: smaller
                // changes vanish, and those above about 114.4 apply in full.
                const float thr = T * (T + smoothK) / 255.0f - smoothK;
                for (int diff = -255; diff <= 255; ++diff) {
                    const float d = twoA * float(diff);
                    // The order of the arguments matters: std::max and std::min return their first
                    // argument when a comparison with not-a-number is false, so not-a-number
                    // passes through instead of becoming 0 or 1. For amount 100, treshold 128,
                    // smoothK 100 and difference 10, d is 20, t about 0.056 and the result about
                    // 1.1.
                    const float t = std::min(std::max((std::fabs(d) - thr) / smoothK, 0.0f), 1.0f);
                    const float expected = t * d;
                    const float got[2] = {step.delta(diff), table[diff + 255]};
                    // Compared as bytes because == would call not-a-number different from itself
                    // and 0 equal to -0.
                    for (float g : got)
                        if (std::memcmp(&g, &expected, sizeof g) != 0 && ++mismatches < 5)
                            qWarning("amount %g, treshold %d, width %g, difference %d: %g, got %g",
                                     double(amount), treshold, double(smoothK), diff,
                                     double(expected), double(g));
                }
            }
    QCOMPARE(mismatches, 0);
}

void TestBandKernels::toningBands_data()
{
    // The mode travels as an int, the form fillToning takes, and is turned back into a
    // CompositionMode only for the reference painter.
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("overlay") << int(QPainter::CompositionMode_Overlay) << 0.3 << QImage::Format_RGB888;
    QTest::newRow("soft light") << int(QPainter::CompositionMode_SoftLight) << 0.77 << QImage::Format_RGB888;
    QTest::newRow("multiply") << int(QPainter::CompositionMode_Multiply) << 1.0 << QImage::Format_RGB888;
    QTest::newRow("source over") << int(QPainter::CompositionMode_SourceOver) << 0.01 << QImage::Format_RGB888;
    QTest::newRow("exclusion, 32-bit") << int(QPainter::CompositionMode_Exclusion) << 0.5 << QImage::Format_ARGB32;
}

// The toning fill painted band by band gives the bytes of one painter over the whole picture.
void TestBandKernels::toningBands()
{
    QFETCH(int, mode);
    QFETCH(double, opacity);
    QFETCH(QImage::Format, format);
    QImage picture(701, 499, QImage::Format_RGB888);
    quint32 state = 3;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() * 3; ++x) {
            // One state runs on through all rows, so the rows differ from one another. Only the
            // width × 3 pixel bytes are set, not the padding at the end of a scan line.
            state = state * 1664525u + 1013904223u;
            picture.scanLine(y)[x] = uchar(state >> 24);
        }
    picture = picture.convertToFormat(format);
    QImage expected = picture.copy();
    {
        // The block ends the painter before the image is compared.
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode(mode));
        painter.setOpacity(opacity);
        painter.fillRect(expected.rect(), QColor(247, 223, 136));
    }
    QImage banded = picture; // shares the pixels: the fill must detach, not paint over `picture`
    fillToning(banded, QColor(247, 223, 136), mode, opacity);
    QCOMPARE(banded, expected);
    // Since banded equals expected by now, this shows two things: the fill changed some pixels,
    // and it did not reach picture through the shared data.
    QVERIFY(picture != expected);
}

void TestBandKernels::partialExposureRow_data()
{
    QTest::addColumn<QVector<int>>("values"); // highlights, shadows, whites, blacks
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("amplitude");
    // All four ranges of a row share the same level, saturation and amplitude; only their values
    // differ.
    QTest::newRow("mixed") << QVector<int>{-40, 45, 20, -25} << 30 << 40 << 5;
    QTest::newRow("opposite") << QVector<int>{70, -80, -55, 60} << 80 << 90 << 20;
    QTest::newRow("highlights only") << QVector<int>{-100, 0, 0, 0} << 0 << 0 << 0;
    QTest::newRow("blacks lifted") << QVector<int>{0, 0, 0, 100} << 100 << 100 << 50;
    QTest::newRow("blacks crushed") << QVector<int>{0, 0, 0, -100} << 50 << 10 << 1;
    QTest::newRow("extremes") << QVector<int>{100, 100, 100, 100} << 200 << 300 << 100;
    QTest::newRow("negative tuning") << QVector<int>{-100, -100, -100, -100} << -50 << -80 << -30;
}

void TestBandKernels::partialExposureRow()
{
    QFETCH(QVector<int>, values);
    QFETCH(int, level);
    QFETCH(int, saturation);
    QFETCH(int, amplitude);
    PartialExposure reference;
    for (int i = 0; i < 4; ++i)
        reference.setRange(PartialExposure::Range(i), values[i], level, saturation, amplitude);
    // Must come after all four setRange calls and before the copy below, so that both objects hold
    // the same prepared state.
    reference.prepare();
    const PartialExposure rowWise = reference;

    // Every pixel value beside every blurred mean, plus a spread of mixed colours; widths that
    // are not a multiple of the chunk size.
    quint32 state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uchar(state >> 24);
    };
    int mismatches = 0;
    for (int pass = 0; pass < 300; ++pass) {
        // 37 and 301 share no factor, so no width occurs twice in the 300 passes.
        const int width = 1 + (pass * 37) % 301;
        std::vector<uchar> px(size_t(width) * 3), blurred(size_t(width) * 3);
        for (int i = 0; i < width * 3; ++i) {
            // For the first 256 passes all bytes of px equal the pass number, beside a grey ramp
            // of means from 0 to 255. Width 301 reaches every mean, while width 38 goes in steps
            // of 6 or 7. The maximum avoids dividing by 0 at width 1, where the mean is 0. Later
            // passes are random.
            px[size_t(i)] = pass < 256 ? uchar(pass) : next();
            blurred[size_t(i)] = pass < 256 ? uchar((i / 3) * 255 / std::max(1, width - 1)) : next();
            // Every third pass gets random green and blue, so red keeps the pass number in the
            // first 256 passes while the pixel is no longer grey.
            if (pass % 3 == 1 && i % 3 != 0)
                px[size_t(i)] = next();
        }
        std::vector<uchar> expected = px;
        for (int x = 0; x < width; ++x)
            reference.apply(&expected[size_t(x) * 3], &blurred[size_t(x) * 3]);
        // Changes px in place and only reads the means, so the reference loop above had to work on
        // its own copy.
        rowWise.applyRow(px.data(), blurred.data(), width);
        for (int i = 0; i < width * 3; ++i)
            if (px[size_t(i)] != expected[size_t(i)] && ++mismatches < 5)
                qWarning("pass %d, byte %d: %d, row %d", pass, i, expected[size_t(i)], px[size_t(i)]);
    }
    QCOMPARE(mismatches, 0);
}

// The class is declared in a .cpp file, so the moc output has to be included here to give Q_OBJECT
// its definitions.
TESSARO_TEST_MAIN(TestBandKernels)
#include "tst_bandkernels.moc"
