/*
 * Measures an image's luma, saturation or colour, derives preset values from the result and
 * applies the matching adjustment to the image in place. The routines bring the image to RGB888,
 * gather their statistics, write the values into the preset and then run a pixel pass with them,
 * so a routine called later measures what an earlier one left. autoSky differs: it returns a mask
 * and leaves its source alone. Weights, shifts and factors are read from Tuning at run time. Most
 * pixel passes go through forEachRow, which shares rows among threads.
 */
#include "algorithms/autocorrection.h"

#include "app/tuning.h"
#include "presets/curvepreset.h"
#include "presets/preset.h"
#include "render/blur.h"
#include "render/colorroutines.h"
#include "render/pixelmath.h"
#include "render/pixelsteps.h"
#include "render/presetpixel.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

using PixelMath::clampByte;
using PixelMath::clampInt;
using PixelMath::truncInt;

namespace AutoCorrection {

// The steps share one signature and change the image they are given. Run in this order on one
// image, exposure is measured after the tones were changed, and contrast after exposure, so
// reordering changes the resulting values.
LightStep lightSteps[LightStepCount] = {autoLightTones, autoLightExposure, autoLightContrast,
                                        autoWhiteBalance};

} // namespace AutoCorrection

namespace {

// Loaders analyse their previews concurrently: each pass keeps to a few threads so that they do
// not crowd out one another and the view.
constexpr int MaxPassThreads = 4;

// The image as RGB888 and not empty; false when there is nothing to analyse.
bool prepareImage(QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    // A conversion that cannot get its memory yields a null image, which is reported like an empty
    // one.
    return !image.isNull();
}

qint64 pixelCount(const QImage &image)
{
    // Widened before the multiplication: 50000 × 50000 is 2.5 billion, more than an int holds.
    return qint64(image.width()) * image.height();
}

// Runs fn(row, y) for every row, the rows split into equal contiguous blocks among the threads.
template <class RowFn>
void forEachRow(QImage &image, RowFn fn)
{
    // Different rows run at the same time, so fn may write its own row only and must treat
    // whatever else it captures as read-only.
    const int height = image.height();
    // Detach once before the rows are shared out; the threads then only compute addresses.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // num_threads needs a positive count, hence the outer maximum. An image of 3 rows gets at most
    // 3 threads.
    const int threads = std::max(1, std::min({omp_get_max_threads(), MaxPassThreads, height}));
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int y = 0; y < height; ++y)
        fn(bits + qsizetype(y) * stride, y);
}

// Nearest integer, halves away from zero.
int roundAway(float v)
{
    // Half is added in the direction of the sign before the cut: 2.5 becomes 3 and -2.5 becomes
    // -3.
    return truncInt(v < 0.0f ? v - 0.5f : v + 0.5f);
}

// The powers of the lightness shift for every lightness byte: computed in double, stored as
// float.
struct FalloffTable {
    // The exponents decide how early saturation is held back as lightness rises. At lightness 128
    // the three tables hold about 0.008, 0.18 and 0.71.
    float pow7[256];
    float pow25[256];
    float pow05[256];
    FalloffTable()
    {
        for (int i = 0; i < 256; ++i) {
            const double o = double(float(i) / 255.0f);
            pow7[i] = float(std::pow(o, 7.0));
            pow25[i] = float(std::pow(o, 2.5));
            pow05[i] = float(std::pow(o, 0.5));
        }
    }
};

const FalloffTable &falloff()
{
    // Built on first use. Initialisation of a local static is guarded by the language, so rows
    // that reach it together wait for one complete table.
    static const FalloffTable table;
    return table;
}

// Per luma bin: the pixel count and the sums of red, green and blue.
struct BandHistogram {
    qint64 count[256] = {};
    qint64 sum[256][3] = {};

    explicit BandHistogram(const QImage &image)
    {
        const int width = image.width();
        for (int y = 0; y < image.height(); ++y) {
            const uchar *row = image.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const uchar *p = row + 3 * x;
                const int bin = AutoCorrection::luma(p);
                ++count[bin];
                sum[bin][0] += p[0];
                sum[bin][1] += p[1];
                sum[bin][2] += p[2];
            }
        }
    }

    // The pixels taken from one end of the histogram and their mean colour. With a count of 0 the
    // mean stays at its zeros, so callers test the count first.
    struct Band {
        qint64 count = 0;
        uchar mean[3] = {0, 0, 0};
    };

    // The darkest (or brightest) bins, added while fewer than `limit` pixels are taken.
    Band band(float limit, bool bright) const
    {
        Band b;
        qint64 sums[3] = {0, 0, 0};
        for (int k = 0; k < 256; ++k) {
            const int bin = bright ? 255 - k : k;
            // Tested before a bin is added, and bins are taken whole, so the count may pass the
            // limit: with a limit of 50 and bins of 40 and 30, both are taken. A limit of 0 or
            // less takes nothing, and NaN also stops at once.
            if (!(float(b.count) < limit))
                break;
            b.count += count[bin];
            for (int c = 0; c < 3; ++c)
                sums[c] += sum[bin][c];
        }
        if (b.count > 0)
            for (int c = 0; c < 3; ++c)
                b.mean[c] = uchar(sums[c] / b.count); // low byte of the quotient
        return b;
    }
};

// CIE a and b of an 8-bit sRGB colour.
void labOf(const uchar *rgb, float &a, float &b)
{
    // Lightness is computed along the way and dropped, since callers need just the colour cast.
    float x, y, z, l;
    rgbToXyz(rgb, x, y, z);
    xyzToLab(x, y, z, l, a, b);
}

// Re-encodes every pixel through HSL, shifting the lightness by delta(row, x, lightness) first.
template <class DeltaFn>
void hslPass(QImage &image, bool exposureForm, DeltaFn delta)
{
    const int width = image.width();
    forEachRow(image, [&](uchar *row, int y) {
        for (int x = 0; x < width; ++x) {
            uchar *p = row + 3 * x;
            int h, s, l;
            rgbToHsl(p, h, s, l);
            int d = 0;
            // False leaves saturation and lightness as read, but the pixel is still converted to
            // HSL and back, so it can change by rounding. delta is called from several threads at
            // once.
            if (delta(y, x, l, d))
                AutoCorrection::lightnessShift(s, l, d, exposureForm);
            // The remainder keeps the sign of the hue, so -30 needs 360 added to become 330, while
            // 360 itself becomes 0.
            h %= 360;
            if (h < 0)
                h += 360;
            // lightnessShift does not limit its results, and hslToRgb needs bytes: values outside
            // 0 to 255 would wrap when stored.
            AutoCorrection::hslToRgb(h, clampInt(s, 0, 255), clampInt(l, 0, 255), p);
        }
    });
}

// The exposure value for a mean luma: (target − mean) · factor to the nearest integer.
int exposureFor(float mean)
{
    // Images darker than the target get a positive value when the factor is positive. With target
    // 120 and factor 0.5, a mean of 99 gives 10.5, which becomes 11.
    const int target = Tuning::exposureShift.load();
    const float factor = Tuning::exposurePower.load();
    return roundAway((float(target) - mean) * factor);
}

} // namespace

namespace AutoCorrection {

// Shrinks in two stages: a parallel block average removes most of the pixels cheaply, then the
// smooth scale reaches the exact size. The aspect ratio is not kept. A null source or an empty
// size returns a null image.
QImage analysisImage(const QImage &source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    // Whole blocks of kx × ky pixels averaged first, leaving at least twice the target size.
    const int kx = std::max(1, source.width() / (2 * size.width()));
    // A 6000 × 4000 source and a 300 × 200 target give blocks of 10 × 10 and a reduced copy of 600
    // × 400. Below four times the target size in both directions the factors are 1 and the
    // averaging is skipped.
    const int ky = std::max(1, source.height() / (2 * size.height()));
    QImage reduced;
    if (kx == 1 && ky == 1) {
        reduced = source;
    } else {
        const QImage rgb = source.format() == QImage::Format_RGB888
            ? source
            : source.convertToFormat(QImage::Format_RGB888);
        // The last block of a row or column takes what is left, so no pixel is dropped.
        const int w = (rgb.width() + kx - 1) / kx;
        // Rounded up so that a partial block gets its own row or column: 1003 pixels in blocks of
        // 10 give 101 blocks, the last one 3 pixels wide.
        const int h = (rgb.height() + ky - 1) / ky;
        // RGB32 is the format the smooth scale works in: no conversion of the reduced copy.
        reduced = QImage(w, h, QImage::Format_RGB32);
        // Checked before pixel pointers are taken, as a failed conversion or allocation leaves a
        // null image.
        if (rgb.isNull() || reduced.isNull())
            return QImage();
        const uchar *in = rgb.constBits();
        const qsizetype inStride = rgb.bytesPerLine();
        const int width = rgb.width();
        const int height = rgb.height();
        forEachRow(reduced, [&](uchar *row, int y) {
            // Declared inside the row function so that rows running at the same time do not add
            // into one another's sums.
            std::vector<int> sums(size_t(w) * 3, 0);
            const int y0 = y * ky;
            const int rows = std::min(ky, height - y0);
            for (int dy = 0; dy < rows; ++dy) {
                const uchar *p = in + qsizetype(y0 + dy) * inStride;
                for (int x = 0; x < width; ++x, p += 3) {
                    int *sum = &sums[size_t(x / kx) * 3];
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            auto *out = reinterpret_cast<QRgb *>(row);
            for (int x = 0; x < w; ++x) {
                // The pixels really in this block. Blocks at the right and bottom edges may be
                // smaller, and dividing them by kx * ky would darken the border.
                const int area = rows * std::min(kx, width - x * kx);
                const int *sum = &sums[size_t(x) * 3];
                // Half the area is added to round to the nearest value: a sum of 10 over 4 pixels
                // gives (10 + 2) / 4 = 3.
                out[x] = qRgb((sum[0] + area / 2) / area, (sum[1] + area / 2) / area,
                              (sum[2] + area / 2) / area);
            }
        });
    }
    return reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

int luma(const uchar *rgb)
{
    const auto part = [](float weight, uchar c) {
        return std::min(std::max(weight * float(c), 0.0f), 255.0f);
    };
    // Green counts most and blue least. Pure green gives 0.7152 * 255 = 182.4, cut to bin 182.
    const float sum = part(0.2126f, rgb[0]) + part(0.7152f, rgb[1]) + part(0.0722f, rgb[2]);
    return clampInt(truncInt(sum), 0, 255);
}

// bins must have room for 256 entries and is cleared first. Other formats are converted into a
// copy, and a null image leaves zeros.
void lumaHistogram(const QImage &source, qint64 *bins)
{
    std::fill(bins, bins + 256, qint64(0));
    const QImage image = source.format() == QImage::Format_RGB888
        ? source
        : source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++bins[luma(row + 3 * x)];
    }
}

void hslToRgb(int hue, int saturation, int lightness, uchar *rgb)
{
    // Hue on a scale of 0 to 6. The three lines below turn it into an offset from -0.5 to 0.5 per
    // channel: hue 120 gives x = 2, so green gets 0.5 and red and blue get -0.5.
    const float x = float(hue) / 360.0f * 6.0f;
    const float fr = std::min(std::max(std::fabs(x - 3.0f) - 1.0f, 0.0f), 1.0f) - 0.5f;
    const float fg = std::min(std::max(2.0f - std::fabs(x - 2.0f), 0.0f), 1.0f) - 0.5f;
    const float fb = std::min(std::max(2.0f - std::fabs(x - 4.0f), 0.0f), 1.0f) - 0.5f;
    const float l = float(lightness) / 255.0f;
    const float s = float(saturation) / 255.0f;
    // The spread between channels is widest at middle lightness and 0 at black and white, which
    // keeps l ± d / 2 within 0 to 1. At l = 0.75 and full saturation d is 0.5, so channels run
    // from 0.5 to 1.
    const float d = s * (1.0f - std::fabs(2.0f * l - 1.0f));
    rgb[0] = uchar(truncInt((l + fr * d) * 255.0f));
    rgb[1] = uchar(truncInt((l + fg * d) * 255.0f));
    rgb[2] = uchar(truncInt((l + fb * d) * 255.0f));
}

// Moves lightness by delta and lowers saturation to suit, by an amount that depends on the old
// lightness. Saturation is therefore worked out first. A delta of 0 changes nothing.
void lightnessShift(int &saturation, int &lightness, int delta, bool exposureForm)
{
    if (delta != 0) {
        const FalloffTable &t = falloff();
        const int o = clampInt(lightness, 0, 255);
        const float s = float(saturation);
        if (delta < 0) {
            float a = s * (1.0f - t.pow7[o]);
            // In the exposure form, darkening by 1 to 9 hardly uses the pow7 falloff: b is at most
            // 9 / 10 / 255, about 0.0035, so a stays close to the original saturation.
            if (exposureForm && delta >= -9) {
                const float b = std::min(std::max(float(-delta) / 10.0f / 255.0f, 0.0f), 1.0f);
                a = s * (1.0f - b) + (1.0f - t.pow7[o]) * s * b;
            }
            const float u = s * (1.0f - t.pow25[o]);
            // The weight of the stronger falloff u grows with the darkening and is full from a
            // delta of -51 downwards.
            const float v = std::min(std::max(float(-delta * 5) / 255.0f, 0.0f), 1.0f);
            saturation = truncInt(a * (1.0f - v) + u * v);
        } else {
            const float p = t.pow05[o];
            const float w = std::min(std::max(float(delta) / 255.0f, 0.0f), 1.0f);
            // Blends towards the reduced saturation as the lightening grows. Saturation 200 at
            // lightness 64 with delta 51 has w = 0.2 and p = 0.501, giving 160 + 19.96, cut to
            // 179.
            saturation = truncInt(s * (1.0f - w) + (1.0f - p) * s * w);
        }
    }
    // May leave the byte range; hslPass limits it before converting back.
    lightness += delta;
}

// Counts how many luma bins each end needs to gather more than a twentieth of the pixel count and
// returns the smaller number. A large result means that both ends are thinly filled, as in a flat
// image.
int tailWidth(const QImage &image)
{
    qint64 bins[256];
    lumaHistogram(image, bins);
    // The power flattens tall bins so that a single level weighs less: 10000 pixels count as about
    // 1585. The threshold below still uses the plain pixel count.
    for (qint64 &bin : bins)
        bin = qint64(powf(float(bin), 0.8f));
    const qint64 t = qint64(double(pixelCount(image)) * 0.05);
    const auto width = [&](bool fromTop) {
        qint64 sum = 0;
        int count = 1;
        for (int k = 0; k < 256; ++k) {
            // Tested before a bin is added, and count starts at 1, so the result is one more than
            // the bins used: 2 when the first bin is enough, 257 when the threshold is not passed.
            if (sum > t)
                break;
            sum += bins[fromTop ? 255 - k : k];
            ++count;
        }
        return count;
    };
    return std::min(width(false), width(true));
}

void applyContrastPass(QImage &image, int value, int mean)
{
    if (!prepareImage(image))
        return;
    uchar table[256];
    PixelSteps::buildContrastTable(table, value, mean);
    // Colour bytes only, so the padding at the end of a row is left alone. The three channels
    // share one table, which is why the pass can treat a row as plain bytes.
    const int bytes = image.width() * 3;
    forEachRow(image, [&](uchar *row, int) {
        for (int i = 0; i < bytes; ++i)
            row[i] = table[row[i]];
    });
}

// exposureTable must hold 256 shifts, indexed by lightness. They are added to the lightness, not
// used as replacements for it.
void applyExposurePass(QImage &image, const int *exposureTable)
{
    if (!prepareImage(image))
        return;
    hslPass(image, true, [exposureTable](int, int, int l, int &delta) {
        delta = exposureTable[clampInt(l, 0, 255)];
        return true;
    });
}

void applyVibrancePass(QImage &image, int value)
{
    if (!prepareImage(image) || value == 0)
        return;
    const float k0 = float(value) / 100.0f;
    const int width = image.width();
    forEachRow(image, [&](uchar *row, int) {
        for (int x = 0; x < width; ++x) {
            uchar *p = row + 3 * x;
            const int avg = (p[0] + p[1] + p[2]) / 3;
            if (value < 0) {
                // k0 is negative here, so a channel moves towards the pixel's average. At -50 a
                // channel of 200 with average 100 becomes 150, and at -100 the pixel turns grey.
                for (int c = 0; c < 3; ++c)
                    p[c] = clampByte(truncInt(float(p[c]) - float(avg - p[c]) * k0));
                continue;
            }
            const int mx = std::max({p[0], p[1], p[2]});
            const int mn = std::min({p[0], p[1], p[2]});
            // Grey has no colour to strengthen, and its zero spread would be a divisor below.
            if (mx == mn)
                continue;
            float k = k0;
            if (p[0] == mx) {
                // Reds and skin tones get less.
                const float t = std::fabs(float(p[1] - p[2]) / float(mx - mn));
                k *= t > 1.0f ? 2.0f : t + 1.0f;
                // Together with the line above, this leaves a factor from 0.3, when green equals
                // blue, up to 0.6, when they differ by the whole spread.
                k *= 0.3f;
            }
            // Pale pixels get a stronger boost than vivid ones. For (100, 100, 150) at value 50, k
            // becomes 0.902 and g 1.725, so c1 is (82, 82, 168). Scaling back to the old average
            // of 116 then gives (86, 86, 177).
            const float s = float(mx - mn) / 255.0f;
            k = k * (2.0f - s);
            const float g = (1.0f - s) * k + 1.0f;
            int c1[3];
            for (int c = 0; c < 3; ++c)
                c1[c] = truncInt(float(p[c]) * g - float(mn) * k);
            const int avg1 = (c1[0] + c1[1] + c1[2]) / 3;
            // The average is the divisor of r1, so zero has to be handled before it.
            if (avg1 == 0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            // Both ratios in extended precision, each formed before it multiplies.
            const long double r1 = (long double)avg / (long double)avg1;
            int c2[3];
            for (int c = 0; c < 3; ++c)
                c2[c] = int((long double)c1[c] * r1);
            // If the largest channel is past 255, the channels are drawn in around avg1 so that it
            // lands on 255 and their proportions hold. With avg1 = 135 and a maximum of 295, r2 is
            // 0.75, and a channel of 95 becomes 105.
            const int maxc2 = std::max({c2[0], c2[1], c2[2]});
            if (maxc2 > 255) {
                const long double r2 = (long double)(255 - avg1) / (long double)(maxc2 - avg1);
                for (int c = 0; c < 3; ++c)
                    c2[c] = int((long double)(c2[c] - avg1) * r2 + (long double)avg1);
            }
            for (int c = 0; c < 3; ++c)
                p[c] = clampByte(c2[c]);
        }
    });
}

void applyWhiteBalancePass(QImage &image, const TempPreset &temp, int tint)
{
    if (!prepareImage(image))
        return;
    // One matrix for the whole pass: the reference colour does not change within it.
    const bool adapt = temp.value != 0;
    // With a temperature of 0 the default object is just a placeholder, because the loop then
    // skips the adaptation.
    const WhiteBalanceAdaptation adaptation = adapt ? whiteBalanceAdaptation(temp)
                                                    : WhiteBalanceAdaptation();
    int tintDelta[256];
    PixelSteps::buildTintDeltas(tintDelta, tint);
    const int width = image.width();
    forEachRow(image, [&](uchar *row, int) {
        for (int x = 0; x < width; ++x) {
            uchar *p = row + 3 * x;
            if (adapt)
                adaptWhiteBalancePixel(adaptation, p);
            // Comes after the adaptation, so the tint works on the already adapted bytes.
            PixelSteps::applyTint(p, tintDelta);
        }
    });
}

} // namespace AutoCorrection

using namespace AutoCorrection;

// --- Automatic improvement ---

void autoContrast(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const int weight = Tuning::autoContrastCoefficient.load();
    const int m = tailWidth(image);
    // With a positive weight, contrast rises for tail widths of 34 and more and falls below that.
    // A width of 57 and a weight of 50 give (42.75 - 25) * 50 * 0.02 = 17.75, cut to 17.
    const int value =
        clampInt(truncInt((0.75f * float(m) - 25.0f) * float(weight) * 0.02f), -100, 100);
    target->contrast.value = value;
    applyContrastPass(image, value, target->contrast.mean);
}

void autoDynamicRange(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const int weight = Tuning::autoHdrCoefficient.load();
    const int level = Tuning::autoHdrShift.load();
    const int blur = Tuning::autoHdrBlur.load();
    const int m = tailWidth(image);
    // Wide tails lower the strength, and results below 0 mean no effect. With weight 25, level 50
    // and m = 51 this is 25 * (0.8 - 0.5) * 5 = 37.5, cut to 37.
    const int value = clampInt(
        truncInt(float(weight) * ((1.0f - float(m) / 255.0f) - float(level) / 100.0f) * 5.0f), 0,
        100);
    target->autoImprove.hdrValue = value;

    // Squaring loses the sign of blur, so it is put back by the second factor. A blur of 50 gives
    // a radius of 1.5.
    const float radius = float(blur * blur) * (blur > 0 ? 1.0f : -1.0f) * 0.3f / 500.0f;
    QImage blurred;
    blurImage(image, blurred, radius);
    const QVector<float> &up = target->exposure.up;
    const QVector<float> &down = target->exposure.down;
    // Without both curves, or with a blurred copy of another size, no lightness is shifted. The
    // strength stays stored in the preset all the same.
    const bool curves = !up.isEmpty() && !down.isEmpty() && blurred.size() == image.size();
    const float amount = float(value) / 100.0f;
    hslPass(image, false, [&](int y, int x, int l, int &delta) {
        if (!curves)
            return false;
        const uchar *q = blurred.constScanLine(y) + 3 * x;
        const int mb = (q[0] + q[1] + q[2]) / 3;
        // The blurred surround decides the direction: dark surroundings make f positive and
        // lighten the pixel, bright ones darken it. At full strength a black surround gives 50,
        // and where the curve is 1 that is a shift of 127.
        const float f = amount * float(127 - mb) / 127.0f * 50.0f;
        const QVector<float> &curve = f > 0.0f ? up : down;
        // The index is held to the curve's own length, which need not be 256.
        const float c = curve.at(clampInt(l, 0, curve.size() - 1));
        delta = truncInt(255.0f * c * f / 100.0f);
        return true;
    });
}

void autoExposure(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const int weight = Tuning::autoExposureCoefficient.load();
    qint64 bins[256];
    lumaHistogram(image, bins);
    qint64 sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += bins[i] * i;
    const float mean = float(double(sum) / double(pixelCount(image)));
    // A weight of 25 leaves the exposure value as computed, and 50 doubles it.
    target->exposure.value = truncInt(float(exposureFor(mean)) * (float(weight) / 25.0f));
    // The pass reads the table and not the value, so the table has to be rebuilt between the two.
    target->exposure.updateLut();
    applyExposurePass(image, target->exposure.lut);
}

void autoVibrance(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const int weight = Tuning::autoVibranceCoefficient.load();
    qint64 bins[256] = {};
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            int h, s, l;
            rgbToHsl(row + 3 * x, h, s, l);
            ++bins[clampInt(s, 0, 255)];
        }
    }
    // Both groups start at 1, which keeps the sum below from being zero.
    qint64 low = 1, high = 1;
    for (int i = 0; i < 256; ++i)
        (i < 70 ? low : high) += bins[i];
    const float a = float(low), b = float(high);
    // The difference between the shares of dull pixels (saturation under 70) and vivid ones, times
    // the weight. With three quarters dull and a weight of 40 the value is about 20; a mostly
    // vivid image gets a negative one.
    const int value =
        clampInt(truncInt(float(weight) * (a / (a + b) - b / (a + b))), -100, 100);
    target->vibrance.value = value;
    applyVibrancePass(image, value);
}

// Returns a grey mask of how sky-like each pixel is, by hue and lightness, and stores sky
// corrections if enough is found. target may be null, in which case just the mask is made.
QImage autoSky(const QImage &source, Preset *target)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        return QImage();
    const QImage image = source.format() == QImage::Format_RGB888
        ? source
        : source.convertToFormat(QImage::Format_RGB888);
    const int weight = Tuning::autoSkyCoefficient.load();
    QImage mask(image.size(), QImage::Format_Grayscale8);
    if (mask.isNull())
        return mask;

    const int width = image.width();
    const int half = image.height() / 2;
    float upper = 0.0f;
    // The counts start at 1 so that the means can be formed even when no pixel qualifies.
    qint64 satSum = 0, satCount = 1, lightSum = 0, lightCount = 1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        uchar *out = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int h, s, l;
            rgbToHsl(row + 3 * x, h, s, l);
            // Dark pixels are masked out and take no part in the sums.
            if (l < 80) {
                out[x] = 0;
                continue;
            }
            // Fades in from lightness 80 to full weight at 130, so lightness 105 counts half.
            const float lw = std::min(1.0f, float(l - 80) / 50.0f);
            float hw = 0.0f;
            // Blue hues from 212 to 238 count fully, with ramps on both sides: hue 194 gives 1/19,
            // 211 gives 18/19, 239 gives 18/19 and 256 gives 1/19. This avoids a hard edge in the
            // mask.
            if (h >= 194 && h <= 211)
                hw = float(h - 193) / 19.0f;
            else if (h >= 212 && h <= 238)
                hw = 1.0f;
            else if (h >= 239 && h <= 256)
                hw = float(257 - h) / 19.0f;
            const float w = hw * lw;
            // Just the upper half decides whether there is a sky; the means and the mask use the
            // whole height.
            if (y < half)
                upper += w;
            // Whole numbers after every pixel; summed in double so that large images lose nothing.
            satSum = qint64(double(satSum) + double(w * float(s)));
            if (w > 0.0f)
                ++satCount;
            // Favours saturated pixels of middle lightness: the factor peaks at lightness 127 and
            // drops to about 0 towards white, so bright clouds hardly affect the mean.
            const float f2 = float(s) / 255.0f * (1.0f - std::fabs(float(l - 127) / 127.0f)) * w;
            lightSum = qint64(double(lightSum) + double(float(l) * f2));
            if (f2 > 0.0f)
                ++lightCount;
            out[x] = uchar(clampInt(truncInt(w * 255.0f), 0, 255));
        }
    }

    // The limit is a sum of weights of at most 1 per pixel, not a share of the image, so the upper
    // half needs more than 95000 pixels to reach it. Below it the preset keeps its earlier sky
    // values.
    if (target && upper > 95000.0f) {
        const float k = float(weight) * 0.06f;
        const double saturation = double(satSum) / double(satCount);
        const double lightness = double(lightSum) / double(lightCount);
        // The paler the sky, the larger the boost. A mean saturation of 42.5 with weight 10 gives
        // 57.5 * 0.6 = 34.5, cut to 34. Lightness works the other way, rising for means above 45.
        target->autoImprove.skySaturation =
            clampInt(truncInt(float((100.0 - saturation) * k)), 0, 100);
        target->autoImprove.skyLightness =
            clampInt(truncInt(float((lightness - 45.0) * k)), -100, 100);
    }
    return mask;
}

void autoCurves(QImage &image, CurvePreset &curves)
{
    if (!prepareImage(image))
        return;
    qint64 count[3][256] = {};
    qint64 sum[3][256] = {};
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const uchar v = row[3 * x + c];
                ++count[c][v];
                sum[c][v] += v;
            }
    }
    const float n = float(pixelCount(image));

    // Mean level of the darkest and of the brightest `limit` values of each channel.
    const auto means = [&](float limit, int *low, int *high) {
        for (int c = 0; c < 3; ++c) {
            for (int end = 0; end < 2; ++end) {
                // Starts at 1 so that the division is defined when no bin is taken; the mean then
                // comes out as 0.
                qint64 taken = 1, total = 0;
                for (int k = 0; k < 256; ++k) {
                    const int v = end == 0 ? k : 255 - k;
                    if (!(float(taken) < limit))
                        break;
                    taken += count[c][v];
                    total += sum[c][v];
                }
                (end == 0 ? low : high)[c] = int(total / taken);
            }
        }
    };
    int low[3], high[3];
    // A first look at the outer twentieth of the values, used just to find how far the channels
    // lie apart.
    means(n * 0.05f, low, high);
    int d = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            d = std::max({d, std::abs(low[a] - low[b]), std::abs(high[a] - high[b])});
    // The further apart the channels, the larger the share treated as the end of the range: d = 50
    // gives 0.01, while d of 2 or less stays at the floor of 0.0005.
    const float p = std::min(std::max(float(d) * 0.0002f, 0.0005f), 0.9f);
    // Replaces the first means with those of the chosen share. In an image of 1000 pixels a share
    // of 0.0005 is a limit of 0.5, so no bin is taken, both ends are 0 and the channels keep a
    // straight line.
    means(p * n, low, high);

    QPolygonF *channels[3] = {&curves.r, &curves.g, &curves.b};
    for (int c = 0; c < 3; ++c) {
        // A channel of one value has nothing to stretch: two points at one x would make the
        // curve model hold it flat at 0.
        if (low[c] >= high[c])
            *channels[c] = QPolygonF(QVector<QPointF>{{0.0, 0.0}, {1.0, 1.0}});
        else
            *channels[c] =
                QPolygonF(QVector<QPointF>{{low[c] / 255.0, 0.0}, {high[c] / 255.0, 1.0}});
    }
    // A strong cast means strong stretching, so the master curve softens contrast in return. With
    // d = 50, e is 0.039 and the inner points move to 0.211 and 0.789, which flattens the middle.
    // The cap keeps the points in order.
    const double e = std::min(double(float(d) * 0.00078f), 0.125);
    curves.rgb = QPolygonF(QVector<QPointF>{{0.0, 0.0}, {0.25 - e, 0.25}, {0.75 + e, 0.75},
                                            {1.0, 1.0}});

    std::vector<unsigned char> master, table[3];
    curveToLut(curves.rgb, master, 256);
    for (int c = 0; c < 3; ++c)
        curveToLut(*channels[c], table[c], 256);
    uchar lut[3][256];
    // Channel curve first, master curve second, merged so that the pixel loop needs one lookup per
    // byte.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            lut[c][i] = master[table[c][size_t(i)]];
    forEachRow(image, [&](uchar *row, int) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = lut[c][row[3 * x + c]];
    });
}

// --- Light and colour autocorrection ---

void autoLightTones(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    qint64 h[256];
    lumaHistogram(image, h);
    const qint64 t = qint64(double(pixelCount(image)) * 0.07);

    int lowEdge = 0, highEdge = 0, lowBand = 0, highBand = 0;
    // Fewer than 15 pixels give t = 0. The edges and bands then stay 0, and the tone values come
    // from the shifts alone.
    if (t >= 1) {
        // The first k whose k darkest (brightest) bins hold T pixels.
        const auto edge = [&](bool fromTop) {
            qint64 sum = 0;
            for (int k = 1; k <= 256; ++k) {
                sum += h[fromTop ? 256 - k : k - 1];
                if (sum >= t)
                    return k;
            }
            return 256;
        };
        // Bins counted from `start` towards the other end until they hold T pixels or the end
        // is reached, the first bin included.
        const auto band = [&](int start, int step) {
            qint64 sum = 0;
            int bins = 0;
            for (int b = start; b >= 0 && b <= 255; b += step) {
                sum += h[b];
                ++bins;
                if (sum >= t)
                    break;
            }
            return bins;
        };
        lowEdge = edge(false);
        highEdge = edge(true);
        // The band starts right behind the edge: an edge of 30 has used bins 0 to 29, so counting
        // goes on at bin 30. From the top, an edge of 20 has used 255 to 236 and the band starts
        // at 235. An edge of 256 leaves no bins.
        lowBand = lowEdge == 256 ? 0 : band(lowEdge, 1);
        highBand = highEdge == 256 ? 0 : band(255 - highEdge, -1);
    }

    // With positive factors a thinly filled bright end raises the whites, and a thinly filled dark
    // end lowers the blacks. For example, an edge of 60 with factor 0.5 and shift 20 gives 30 - 20
    // = 10.
    const int whites = truncInt(float(highEdge) * Tuning::tonesWhitesPower.load())
        - Tuning::tonesWhitesShift.load();
    const int blacks = Tuning::tonesBlacksShift.load()
        - truncInt(float(lowEdge) * Tuning::tonesBlacksPower.load());
    const int highlights = truncInt(float(highBand) * Tuning::tonesHighlightsPower.load())
        - Tuning::tonesHighlightsShift.load();
    const int shadows = Tuning::tonesShadowsShift.load()
        - truncInt(float(lowBand) * Tuning::tonesShadowsPower.load());
    PartExpPreset *parts = target->partExp;
    parts[PartialExposure::Highlights].value = clampInt(highlights, -100, 100);
    parts[PartialExposure::Shadows].value = clampInt(shadows, -100, 100);
    parts[PartialExposure::Whites].value = clampInt(whites, -100, 100);
    parts[PartialExposure::Blacks].value = clampInt(blacks, -100, 100);

    // The same stage as the renderers' partial exposure, against the surround of each pixel.
    QImage surround;
    blurImage(image, surround, Tuning::partExpRadius.load());
    // If the blur failed, the tone values stay in the preset and the image is left as it was.
    if (surround.size() != image.size())
        return;
    PartialExposure stage;
    for (int i = 0; i < PartExpPreset::Count; ++i)
        stage.setRange(PartialExposure::Range(i), parts[i].value, parts[i].level,
                       parts[i].saturation, parts[i].compression);
    // Has to follow the setting of the ranges and come before the first apply.
    stage.prepare();
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        const uchar *around = surround.constScanLine(y);
        for (int x = 0; x < width; ++x)
            stage.apply(row + 3 * x, around + 3 * x);
    }
}

void autoLightExposure(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    qint64 bins[256];
    lumaHistogram(image, bins);
    qint64 sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += bins[i] * i;
    // The mean is cut to a whole number before use, unlike in autoExposure: 99.8 counts as 99. No
    // weight is applied either.
    target->exposure.value = exposureFor(float(sum / pixelCount(image)));
    target->exposure.updateLut();
    applyExposurePass(image, target->exposure.lut);
}

void autoLightContrast(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const int base = Tuning::contrastShift.load();
    const float factor = Tuning::contrastPower.load();
    qint64 bins[256];
    lumaHistogram(image, bins);
    // Half a per cent of the pixels, rounded to the nearest count: 1000 pixels give 5. Stray
    // pixels up to this number at either end do not widen the measured range.
    const qint64 t = qint64(double(pixelCount(image)) / 200.0 + 0.5);
    const auto taken = [&](bool fromTop) {
        qint64 sum = 0;
        int n = 0;
        for (int k = 0; k < 256 && sum <= t; ++k) {
            sum += bins[fromTop ? 255 - k : k];
            ++n;
        }
        return n;
    };
    const int low = taken(false) + 1;
    const int high = 255 - taken(true);
    // The wider the range in use, the less contrast is added. If 10 bins are taken from below and
    // 15 from above, low is 11, high is 240 and the span 228; factor 0.25 and base 60 then give 3.
    // An image of a single luma has a span of -4.
    const int value = clampInt(base - truncInt(float(high - 1 - low) * factor), -100, 100);
    target->contrast.value = value;
    applyContrastPass(image, value, target->contrast.mean);
}

void autoWhiteBalance(QImage &image, Preset *target)
{
    if (!target || !prepareImage(image))
        return;
    const float band = Tuning::whiteBalanceRange.load();
    const float tempFactor = Tuning::wbTempPower.load();
    const float tintFactor = Tuning::wbTintPower.load();
    const BandHistogram histogram(image);
    const float limit = float(pixelCount(image)) * band;
    const BandHistogram::Band dark = histogram.band(limit, false);
    const BandHistogram::Band bright = histogram.band(limit, true);
    // Happens when the band setting gives a limit of 0 or less; image and preset then stay
    // unchanged.
    if (dark.count == 0 || bright.count == 0)
        return;

    float aDark, bDark, aBright, bBright;
    labOf(dark.mean, aDark, bDark);
    labOf(bright.mean, aBright, bBright);
    // The sign is turned to work against the cast: positive b is yellow, so b values of 3 and 5
    // with factor 2 give a temperature of -16. The tint below does the same with a, whose positive
    // side is red.
    target->temp.value = clampInt(roundAway(-(bDark + bBright) * tempFactor), -100, 100);
    // Brings the preset's derived colour in line with the new value before the pass takes the
    // preset.
    target->temp.updateColor();
    target->tintPreset.value = clampInt(roundAway(-(aDark + aBright) * tintFactor), -100, 100);
    applyWhiteBalancePass(image, target->temp, target->tintPreset.value);
}

void autoColorBalance(QImage &image, ColorBalancePreset &balance)
{
    if (!prepareImage(image))
        return;
    const float band = Tuning::colorBalanceRange.load();
    const BandHistogram histogram(image);
    // The band is in thousandths of the pixel count here, whereas autoWhiteBalance takes it as a
    // plain fraction: a band of 5 on a million pixels is 5000.
    const float limit = float(pixelCount(image)) * band / 1000.0f;
    const BandHistogram::Band dark = histogram.band(limit, false);
    const BandHistogram::Band bright = histogram.band(limit, true);
    if (dark.count == 0 || bright.count == 0)
        return;

    balance.dark = rgb8{dark.mean[0], dark.mean[1], dark.mean[2]};
    balance.light = rgb8{bright.mean[0], bright.mean[1], bright.mean[2]};
    // Has to run after both end colours are set, because the table below divides by the range.
    balance.updateRange();
    const uchar low[3] = {balance.dark.r, balance.dark.g, balance.dark.b};
    const uchar range[3] = {balance.range.r, balance.range.g, balance.range.b};
    uchar table[3][256];
    // Stretches each channel so that its dark end maps to 0 and dark plus range to 255, with
    // values outside limited. For a dark end of 20 and a range of 200, 120 becomes 100 * 255 / 200
    // = 127.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            table[c][v] = clampByte((v - low[c]) * 255 / range[c]);
    const int width = image.width();
    forEachRow(image, [&](uchar *row, int) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = table[c][row[3 * x + c]];
    });
}
