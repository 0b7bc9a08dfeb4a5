/*
 * Removes noise from a photo by shrinking the small coefficients of an undecimated Haar wavelet
 * transform. noiseLevel() estimates the noise and settings() turns a strength into a factor and a
 * level count; denoise() multiplies noise and factor into one threshold. Its threads claim tiles
 * from a shared counter, read them with a mirrored margin, transform each colour channel
 * separately and write back only the core. The source is only read and the tile cores do not
 * overlap, so the threads share no output bytes and coordinate through atomics.
 */
#include "algorithms/haardenoise.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

namespace HaarDenoise {

namespace {

// Edge of a tile's core without its margin. At 6 levels a full tile is 256 + 2 x 63 = 382 pixels
// wide and its 22 float planes take about 12.8 MB per thread.
constexpr int kHaarTile = 256;
constexpr float kHaarScale = 0.70710678f; // 1/sqrt(2): the orthonormal Haar pair

// Symmetric extension: -1 -> 0, n -> n - 1, repeated for reaches longer than the photo.
int haarMirror(int i, int n)
{
    // The pattern repeats every 2n. With n = 5, index -1 becomes 9 and then 0, 5 becomes 4, and 12
    // becomes 2. The correction below is needed because % keeps the sign in C++.
    const int period = 2 * n;
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

float haarShrink(float v, float t)
{
    // Soft threshold: with t = 2, 5 becomes 3, -5 becomes -3 and 1 becomes 0. Larger values move
    // by t as well, so there is no jump at the threshold.
    return v > t ? v - t : (v < -t ? v + t : 0.0f);
}

// One tile of one channel, in place. Plane layout: w × h floats, rows contiguous. Values beyond the
// tile's edge are read clamped; they only reach the margin, which the caller throws away.
class HaarTile {
public:
    HaarTile(int w, int h, int levels) : w(w), h(h), levels(levels)
    {
        const size_t n = size_t(w) * size_t(h);
        // Planes 0 to 3 are working space; from plane 4 on, each level keeps three detail planes
        // for the way back.
        store.assign(n * size_t(4 + 3 * levels), 0.0f);
    }
    float *input() { return plane(0); }

    void run(float threshold)
    {
        float *a = plane(0);
        float *low = plane(1);
        float *high = plane(2);
        float *next = plane(3);
        for (int j = 0; j < levels; ++j) {
            // Nothing is decimated: every plane keeps the full size and the pair distance doubles
            // instead, 1, 2, 4 and so on. With the orthonormal scale white noise is equally strong
            // in every band, so one threshold serves all levels.
            const int s = 1 << j;
            float *lh = plane(4 + 3 * j);
            float *hl = lh + size();
            float *hh = hl + size();
            for (int y = 0; y < h; ++y) {
                const float *src = a + size_t(y) * w;
                float *lo = low + size_t(y) * w;
                float *hi = high + size_t(y) * w;
                for (int x = 0; x < w; ++x) {
                    const float b = src[std::min(x + s, w - 1)];
                    lo[x] = (src[x] + b) * kHaarScale;
                    hi[x] = (src[x] - b) * kHaarScale;
                }
            }
            for (int y = 0; y < h; ++y) {
                const size_t r0 = size_t(y) * w;
                const size_t r1 = size_t(std::min(y + s, h - 1)) * w;
                for (int x = 0; x < w; ++x) {
                    const float l0 = low[r0 + x], l1 = low[r1 + x];
                    const float h0 = high[r0 + x], h1 = high[r1 + x];
                    next[r0 + x] = (l0 + l1) * kHaarScale;
                    lh[r0 + x] = haarShrink((l0 - l1) * kHaarScale, threshold);
                    hl[r0 + x] = haarShrink((h0 + h1) * kHaarScale, threshold);
                    hh[r0 + x] = haarShrink((h0 - h1) * kHaarScale, threshold);
                }
            }
            // The averages feed the next level and the old plane is reused. From the second level
            // on this overwrites the input plane, so it must be filled again before each run.
            std::swap(a, next);
        }
        // Each coefficient is rebuilt from both pairs it belongs to, averaged.
        const float half = 0.5f * kHaarScale;
        for (int j = levels - 1; j >= 0; --j) {
            const int s = 1 << j;
            const float *lh = plane(4 + 3 * j);
            const float *hl = lh + size();
            const float *hh = hl + size();
            for (int y = 0; y < h; ++y) {
                const size_t r0 = size_t(y) * w;
                const size_t r1 = size_t(std::max(y - s, 0)) * w;
                for (int x = 0; x < w; ++x) {
                    // Undoes the vertical step first, as it was done last. The row belongs to the
                    // pair starting at y and to the one starting at y - s; each gives an estimate
                    // and half averages them. With a threshold of 0 both agree and the input comes
                    // back.
                    low[r0 + x] = half * ((a[r0 + x] + lh[r0 + x]) + (a[r1 + x] - lh[r1 + x]));
                    high[r0 + x] = half * ((hl[r0 + x] + hh[r0 + x]) + (hl[r1 + x] - hh[r1 + x]));
                }
            }
            for (int y = 0; y < h; ++y) {
                const float *lo = low + size_t(y) * w;
                const float *hi = high + size_t(y) * w;
                float *dst = a + size_t(y) * w;
                for (int x = 0; x < w; ++x) {
                    const int x1 = std::max(x - s, 0);
                    dst[x] = half * ((lo[x] + hi[x]) + (lo[x1] - hi[x1]));
                }
            }
        }
        // An even level count ends in plane 0, an odd one in plane 3, so output() is valid only
        // after run().
        result = a;
    }
    const float *output() const { return result; }

private:
    size_t size() const { return size_t(w) * size_t(h); }
    float *plane(int i) { return store.data() + size() * size_t(i); }

    int w, h, levels;
    std::vector<float> store;
    const float *result = nullptr;
};

} // namespace

Settings settings(int strength)
{
    Settings s;
    // Strength 25 gives a factor of 2.5 with 4 levels, 40 gives 4 with 5 levels; below 10 the
    // factor stays 1.
    s.factor = std::max(1.0f, float(strength) / 10.0f);
    s.levels = strength < 40 ? 4 : (strength < 70 ? 5 : 6);
    return s;
}

int margin(int levels)
{
    // The sum of all pair distances, 1 + 2 + 4 + 8 = 15 for 4 levels. The transform reaches that
    // far right and down, the way back that far left and up, so a smaller margin would let clamped
    // edge values into the core.
    return (1 << levels) - 1;
}

float noiseLevel(const QImage &source)
{
    const QImage image = source.format() == QImage::Format_RGB888 ? source
                                                                  : source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    if (w < 3 || h < 3)
        return 0.0f;
    // About a million samples at most: a regular grid of inner pixels.
    const double inner = double(w - 2) * double(h - 2);
    // A 6000 x 4000 photo gives a step of 9, hence 667 x 445 positions with three channels each,
    // about 890,000 samples.
    const int step = std::max(1, int(std::ceil(std::sqrt(inner / 350000.0))));
    std::vector<float> values;
    values.reserve(size_t((w - 2) / step + 1) * size_t((h - 2) / step + 1) * 3);
    for (int y = 1; y < h - 1; y += step) {
        const uchar *up = image.constScanLine(y - 1);
        const uchar *row = image.constScanLine(y);
        const uchar *down = image.constScanLine(y + 1);
        for (int x = 1; x < w - 1; x += step)
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                values.push_back(float(up[i] + down[i] + row[i - 3] + row[i + 3] - 4 * row[i]));
            }
    }
    if (values.empty())
        return 0.0f;
    // Medians are used because edges and texture give few but large values, which would inflate a
    // plain standard deviation.
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    const float median = *mid;
    for (float &v : values)
        v = std::abs(v - median);
    // The median absolute deviation times 1.4826 estimates the standard deviation of normal noise.
    // A deviation of 15 gives 15 x 1.4826 / 4.47, about 5.
    std::nth_element(values.begin(), mid, values.end());
    // The 4-neighbour Laplacian of white noise has 20 times its variance. A clean photo still has
    // its 8-bit steps: without that floor the strength would do nothing on it.
    return std::max(1.0f, 1.4826f * *mid / std::sqrt(20.0f));
}

QImage denoise(const QImage &source, const QRect &wanted, const Settings &settings, float noise,
               const std::atomic<bool> *cancel, const Progress &progress, int threads)
{
    const int levels = std::clamp(settings.levels, 1, 8);
    const int m = margin(levels);
    // The result has the size of this clipped area, which can be smaller than the wanted one.
    QRect area = wanted & source.rect();
    if (source.isNull() || area.isEmpty())
        return QImage();
    // Another format is converted around the area only: where that cut ends at the photo's edge
    // the mirroring is the same, elsewhere the margin never reaches it.
    QImage image = source;
    if (source.format() != QImage::Format_RGB888) {
        const QRect cut = area.adjusted(-m, -m, m, m) & source.rect();
        image = source.copy(cut).convertToFormat(QImage::Format_RGB888);
        area.translate(-cut.topLeft());
    }
    if (image.isNull())
        return QImage();
    QImage out(area.size(), QImage::Format_RGB888);
    if (out.isNull())
        return QImage();

    // A negative threshold would make haarShrink() enlarge coefficients, hence the floor of 0.
    const float threshold = std::max(0.0f, settings.factor * noise);
    const int columns = (area.width() + kHaarTile - 1) / kHaarTile;
    const int rows = (area.height() + kHaarTile - 1) / kHaarTile;
    const int total = columns * rows;
    std::atomic<int> nextTile{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    const int iw = image.width();
    const int ih = image.height();

    const auto work = [&] {
        // An exception leaving a thread's function would end the program, so running out of memory
        // is caught here and passed on through the flag.
        try {
            for (;;) {
                // Each index goes to one thread only. Cancel and failure are looked at between
                // tiles, so a tile already begun is finished first.
                const int t = nextTile.fetch_add(1);
                if (t >= total || failed.load() || (cancel && cancel->load()))
                    return;
                const QRect core(area.x() + (t % columns) * kHaarTile, area.y() + (t / columns) * kHaarTile,
                                 kHaarTile, kHaarTile);
                // Tiles in the last column or row are cut to the area: a width of 600 gives cores
                // of 256, 256 and 88.
                const QRect part = core & area;
                const int tw = part.width() + 2 * m;
                const int th = part.height() + 2 * m;
                HaarTile tile(tw, th, levels);
                // The mirrored byte offset of each column is worked out once and used for all rows
                // and channels.
                std::vector<int> xs(size_t(tw), 0);
                for (int x = 0; x < tw; ++x)
                    xs[size_t(x)] = 3 * haarMirror(part.x() - m + x, iw);
                for (int c = 0; c < 3; ++c) {
                    float *in = tile.input();
                    for (int y = 0; y < th; ++y) {
                        const uchar *row = image.constScanLine(haarMirror(part.y() - m + y, ih));
                        float *dst = in + size_t(y) * tw;
                        for (int x = 0; x < tw; ++x)
                            dst[x] = row[xs[size_t(x)] + c];
                    }
                    tile.run(threshold);
                    const float *res = tile.output();
                    for (int y = 0; y < part.height(); ++y) {
                        uchar *row = out.scanLine(part.y() - area.y() + y) + 3 * (part.x() - area.x()) + c;
                        const float *src = res + size_t(y + m) * tw + m;
                        for (int x = 0; x < part.width(); ++x)
                            row[3 * x] = uchar(std::clamp(int(src[x] + 0.5f), 0, 255));
                    }
                }
                const int finished = done.fetch_add(1) + 1;
                // Called on whichever thread finished the tile, so calls can overlap and counts
                // can arrive out of order.
                if (progress)
                    progress(finished, total);
            }
        } catch (const std::bad_alloc &) {
            failed = true;
        }
    };

    int count = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    count = std::min(count, total);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread takes a share of the tiles itself.
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so all must have ended before it
    // returns.
    for (std::thread &t : pool)
        t.join();
    // After a cancel or a failure some tiles may be unwritten, so the whole result is dropped.
    if (failed.load() || (cancel && cancel->load()))
        return QImage();
    return out;
}

} // namespace HaarDenoise
