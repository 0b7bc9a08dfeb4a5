#include "restore/damagerepair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto.hpp>

namespace {

// The photo's own noise: the diagonal second difference has the noise's deviation on a flat
// patch; taken over 16 × 16 blocks, the quietest tenth of the (not clipped) blocks tells the
// noise apart from texture.
double measureNoise(const cv::Mat &grey)
{
    constexpr int Block = 16;
    const int bw = (grey.cols - 1) / Block, bh = (grey.rows - 1) / Block;
    std::vector<double> levels;
    levels.reserve(size_t(std::max(0, bw * bh)));
    // In whole numbers: h is half an integer d, so the sum of h² is a quarter of the sum of d²,
    // exactly as adding the squares one by one in doubles gives it.
    std::vector<int> squares(size_t(std::max(0, bw))), sums(size_t(std::max(0, bw)));
    for (int by = 0; by < bh; ++by) {
        std::fill(squares.begin(), squares.end(), 0);
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = by * Block; y < (by + 1) * Block; ++y) {
            const uchar *a = grey.ptr<uchar>(y);
            const uchar *b = grey.ptr<uchar>(y + 1);
            for (int bx = 0; bx < bw; ++bx) {
                const uchar *ra = a + bx * Block, *rb = b + bx * Block;
#if CV_SIMD128
                // A block's row at once: d stays within ±510, its squares are summed in pairs.
                cv::v_uint16x8 a0, a1, a2, a3, b0, b1, b2, b3;
                cv::v_expand(cv::v_load(ra), a0, a1);
                cv::v_expand(cv::v_load(ra + 1), a2, a3);
                cv::v_expand(cv::v_load(rb), b0, b1);
                cv::v_expand(cv::v_load(rb + 1), b2, b3);
                const cv::v_int16x8 d0 = cv::v_reinterpret_as_s16(a0) - cv::v_reinterpret_as_s16(a2) -
                                         cv::v_reinterpret_as_s16(b0) + cv::v_reinterpret_as_s16(b2);
                const cv::v_int16x8 d1 = cv::v_reinterpret_as_s16(a1) - cv::v_reinterpret_as_s16(a3) -
                                         cv::v_reinterpret_as_s16(b1) + cv::v_reinterpret_as_s16(b3);
                squares[size_t(bx)] += cv::v_reduce_sum(cv::v_dotprod(d0, d0) + cv::v_dotprod(d1, d1));
                sums[size_t(bx)] += int(cv::v_reduce_sum(a0 + a1));
#else
                int square = 0, sum = 0;
                for (int x = 0; x < Block; ++x) {
                    const int d = int(ra[x]) - int(ra[x + 1]) - int(rb[x]) + int(rb[x + 1]);
                    square += d * d;
                    sum += ra[x];
                }
                squares[size_t(bx)] += square;
                sums[size_t(bx)] += sum;
#endif
            }
        }
        for (int bx = 0; bx < bw; ++bx) {
            const double sum = 0.25 * squares[size_t(bx)];
            const double mean = double(sums[size_t(bx)]) / (Block * Block);
            if (mean < 8 || mean > 247)
                continue;
            levels.push_back(std::sqrt(sum / (Block * Block)));
        }
    }
    if (levels.empty())
        return 0;
    const size_t k = levels.size() / 10;
    std::nth_element(levels.begin(), levels.begin() + long(k), levels.end());
    return levels[k];
}

// The strength of the thin details around each pixel that only a few per cent of them exceed:
// the `percentile` over a window of 3 × 3 tiles, interpolated between tile centres, and no lower
// than `floor`. Damage covers a small part of any window, so it barely moves the level; measured
// again without the pixels that stand out from the first level by `ratio`, damage crowding a
// window does not lift it either.
cv::Mat localLevel(const cv::Mat &detail, int tile, int percentile, float floor, float ratio)
{
    CV_Assert(tile > 0 && tile < 256);
    const int tx = (detail.cols + tile - 1) / tile, ty = (detail.rows + tile - 1) / tile;
    // Every tile's histogram (a tile has fewer than 2^16 pixels), and its sums of 16 levels: a
    // window's percentile is found in those first. The second measure takes the outliers out of
    // them.
    std::vector<std::uint16_t> counts(size_t(tx) * size_t(ty) * 256);
    std::vector<int> groups(size_t(tx) * size_t(ty) * 16);
    {
        // Two histograms per tile while filling, for alternate pixels: runs of one value (flat
        // ground) then do not wait on one counter. Folded into one after.
        std::vector<int> pairs(size_t(tx) * 512);
        for (int j = 0; j < ty; ++j) {
            std::fill(pairs.begin(), pairs.end(), 0);
            // A tile's stretch of each row at a time: no division per pixel.
            for (int y = j * tile; y < std::min(detail.rows, (j + 1) * tile); ++y) {
                const uchar *row = detail.ptr<uchar>(y);
                for (int i = 0, x = 0; i < tx; ++i) {
                    int *h = pairs.data() + size_t(i) * 512, *h2 = h + 256;
                    const int end = std::min(detail.cols, x + tile);
                    for (; x + 1 < end; x += 2) {
                        ++h[row[x]];
                        ++h2[row[x + 1]];
                    }
                    for (; x < end; ++x)
                        ++h[row[x]];
                }
            }
            for (size_t i = 0; i < size_t(tx); ++i) {
                const size_t at = size_t(j) * size_t(tx) + i;
                std::uint16_t *h = counts.data() + at * 256;
                for (size_t b = 0; b < 256; ++b)
                    h[b] = std::uint16_t(pairs[i * 512 + b] + pairs[i * 512 + 256 + b]);
                for (size_t g = 0; g < 16; ++g) {
                    int s = 0;
                    for (size_t b = 0; b < 16; ++b)
                        s += h[g * 16 + b];
                    groups[at * 16 + g] = s;
                }
            }
        }
    }
    cv::Mat grid(ty, tx, CV_32F), level, out;
    auto measure = [&] {
        for (int j = 0; j < ty; ++j)
            for (int i = 0; i < tx; ++i) {
                size_t window[9];
                int n = 0;
                for (int v = std::max(0, j - 1); v <= std::min(ty - 1, j + 1); ++v)
                    for (int u = std::max(0, i - 1); u <= std::min(tx - 1, i + 1); ++u)
                        window[n++] = size_t(v) * size_t(tx) + size_t(u);
                int sums[16], total = 0;
                for (int g = 0; g < 16; ++g) {
                    int s = 0;
                    for (int q = 0; q < n; ++q)
                        s += groups[window[q] * 16 + size_t(g)];
                    sums[g] = s;
                    total += s;
                }
                const int wanted = total * percentile / 100;
                // The first level at which the window's count reaches `wanted` (255 at most).
                int seen = 0, g = 0;
                for (; g < 15 && seen + sums[g] < wanted; ++g)
                    seen += sums[g];
                int b = g * 16;
                for (; b < 255; ++b) {
                    for (int q = 0; q < n; ++q)
                        seen += counts[window[q] * 256 + size_t(b)];
                    if (seen >= wanted)
                        break;
                }
                grid.at<float>(j, i) = float(b);
            }
        // Tile centres sit at (i + 0.5) × tile: resize to the tiled size keeps them there.
        cv::resize(grid, level, cv::Size(tx * tile, ty * tile), 0, 0, cv::INTER_LINEAR);
        out = level(cv::Rect(0, 0, detail.cols, detail.rows));
        cv::max(out, double(floor), out);
    };
    measure();
    // The outliers out of their tiles' counts; they are few.
    for (int y = 0; y < detail.rows; ++y) {
        const uchar *d = detail.ptr<uchar>(y);
        const float *l = out.ptr<float>(y);
        const size_t tileRow = size_t(y / tile) * size_t(tx);
        int x = 0;
        auto take = [&](int at) {
            const size_t t = tileRow + size_t(at / tile);
            --counts[t * 256 + d[at]];
            --groups[t * 16 + size_t(d[at] >> 4)];
        };
#if CV_SIMD128
        const cv::v_float32x4 vRatio = cv::v_setall_f32(ratio);
        for (; x + 16 <= detail.cols; x += 16) {
            cv::v_uint16x8 low, high;
            cv::v_expand(cv::v_load(d + x), low, high);
            cv::v_uint32x4 quarter[4];
            cv::v_expand(low, quarter[0], quarter[1]);
            cv::v_expand(high, quarter[2], quarter[3]);
            cv::v_uint32x4 outlier[4];
            for (int q = 0; q < 4; ++q)
                outlier[q] = cv::v_reinterpret_as_u32(cv::v_cvt_f32(cv::v_reinterpret_as_s32(quarter[q])) >=
                                                      cv::v_load(l + x + 4 * q) * vRatio);
            const cv::v_uint8x16 any = cv::v_pack_b(outlier[0], outlier[1], outlier[2], outlier[3]);
            if (!cv::v_check_any(any))
                continue;
            for (int k = x; k < x + 16; ++k)
                if (float(d[k]) >= l[k] * ratio)
                    take(k);
        }
#endif
        for (; x < detail.cols; ++x)
            if (float(d[x]) >= l[x] * ratio)
                take(x);
    }
    measure();
    return out;
}

// Best mean along a ray of `length` pixels leaving a pixel in one of `directions` directions
// (high where a straight line passes, ends included; low in texture without a direction), and
// the direction of that ray modulo a half turn. Only pixels of `where` are scored: the others
// cannot be damage anyway. `lineLike` gets 255 where the score reaches `least`.
void rayScore(const cv::Mat &strength, const cv::Mat &where, int length, int directions, float least,
              cv::Mat &lineLike, cv::Mat &direction)
{
    const int pad = length + 1;
    cv::Mat padded;
    cv::copyMakeBorder(strength, padded, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
    const long step = long(padded.step1());
    std::vector<long> offsets;
    offsets.reserve(size_t(directions * length));
    for (int d = 0; d < directions; ++d) {
        const double angle = 2.0 * CV_PI * d / directions;
        for (int i = 1; i <= length; ++i)
            offsets.push_back(std::lround(i * std::sin(angle)) * step + std::lround(i * std::cos(angle)));
    }
    lineLike.create(strength.size(), CV_8U);
    lineLike.setTo(0);
    direction.create(strength.size(), CV_8U);
    direction.setTo(0);
    // Eight neighbouring pixels are scored side by side where at least two of them are asked for.
    // The sums are whole numbers well within 16 bits, and the first direction with the highest sum
    // wins, as one pixel at a time.
    constexpr int Lanes = 8;
    cv::parallel_for_(cv::Range(0, strength.rows), [&](const cv::Range &range) {
        ushort sums[Lanes], dirs[Lanes];
        for (int y = range.start; y < range.end; ++y) {
            const uchar *w = where.ptr<uchar>(y);
            const uchar *centre = padded.ptr<uchar>(y + pad) + pad;
            uchar *out = lineLike.ptr<uchar>(y);
            uchar *dir = direction.ptr<uchar>(y);
            for (int x0 = 0; x0 < strength.cols; x0 += Lanes) {
                const int end = std::min(strength.cols, x0 + Lanes);
                if (end - x0 == Lanes) {
                    std::uint64_t any;
                    std::memcpy(&any, w + x0, sizeof any);
                    if (!any)
                        continue;
                }
                int asked = 0;
                for (int x = x0; x < end; ++x)
                    asked += w[x] ? 1 : 0;
                if (!asked)
                    continue;
#if CV_SIMD128
                if (asked >= 2 && end - x0 == Lanes) {
                    const uchar *at = centre + x0;
                    const long *o = offsets.data();
                    cv::v_uint16x8 best, bestDirection = cv::v_setzero_u16();
                    for (int d = 0; d < directions; ++d) {
                        cv::v_uint16x8 sum = cv::v_setzero_u16();
                        for (int i = 0; i < length; ++i)
                            sum += cv::v_load_expand(at + *o++);
                        if (d == 0) {
                            best = sum;
                            continue;
                        }
                        const cv::v_uint16x8 higher = sum > best;
                        best = cv::v_select(higher, sum, best);
                        bestDirection = cv::v_select(higher, cv::v_setall_u16(ushort(d)), bestDirection);
                    }
                    cv::v_store(sums, best);
                    cv::v_store(dirs, bestDirection);
                    for (int x = x0; x < end; ++x) {
                        if (!w[x])
                            continue;
                        out[x] = float(sums[x - x0]) / float(length) >= least ? 255 : 0;
                        dir[x] = uchar(dirs[x - x0] % (directions / 2));
                    }
                    continue;
                }
#endif
                for (int x = x0; x < end; ++x) {
                    if (!w[x])
                        continue;
                    const uchar *at = centre + x;
                    int best = -1, bestDirection = 0;
                    const long *o = offsets.data();
                    for (int d = 0; d < directions; ++d) {
                        int sum = 0;
                        for (int i = 0; i < length; ++i)
                            sum += at[*o++];
                        if (sum > best) {
                            best = sum;
                            bestDirection = d;
                        }
                    }
                    out[x] = float(best) / float(length) >= least ? 255 : 0;
                    dir[x] = uchar(bestDirection % (directions / 2));
                }
            }
        }
    });
}

struct Candidate {
    std::vector<int> pixels;
    double score;
    bool line;
    bool light;
    bool sided = false; // a speck that may lie on an edge: judged against the side nearer its tone
    bool grain = false; // a stark speck on a grain of streaks narrower than itself
    bool bulge = false; // one bulging from a side of its own tone: judged against the edge's profile
    bool across = false; // a flat plateau seen whole four times reduced only at three quarters of its height
    std::vector<int> beside = {}; // a scratch's: specks of its tone touching it (see specksBeside)
};

struct Shape {
    int area = 0, strong = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;

    double length() const { return std::sqrt(12.0 * major()); }
    double spread() const { return std::sqrt(12.0 * minor()); }

private:
    double covariance(double &a, double &b, double &c) const
    {
        const double mx = sx / area, my = sy / area;
        a = sxx / area - mx * mx;
        b = syy / area - my * my;
        c = sxy / area - mx * my;
        return std::sqrt(0.25 * (a - b) * (a - b) + c * c);
    }
    double major() const
    {
        double a, b, c;
        const double root = covariance(a, b, c);
        return std::max(0.0, 0.5 * (a + b) + root);
    }
    double minor() const
    {
        double a, b, c;
        const double root = covariance(a, b, c);
        return std::max(0.0, 0.5 * (a + b) - root);
    }
};

// Shapes of the 8-connected components of `map`; `strong` the seeds.
int shapes(const cv::Mat &map, const cv::Mat &strong, cv::Mat &labels, std::vector<Shape> &out)
{
    const int count = cv::connectedComponents(map, labels, 8, CV_32S);
    out.assign(size_t(count), Shape());
    for (int y = 0; y < map.rows; ++y) {
        const int *l = labels.ptr<int>(y);
        const uchar *s = strong.ptr<uchar>(y);
        for (int x = 0; x < map.cols; ++x) {
            const int c = l[x];
            if (!c)
                continue;
            Shape &sh = out[size_t(c)];
            ++sh.area;
            sh.sx += x;
            sh.sy += y;
            sh.sxx += double(x) * x;
            sh.syy += double(y) * y;
            sh.sxy += double(x) * y;
            sh.strong += s[x] ? 1 : 0;
        }
    }
    return count;
}

void collect(const cv::Mat &labels, const std::vector<int> &wanted, std::vector<Candidate> &candidates,
             const std::vector<double> &score, bool line, bool light)
{
    std::vector<int> slot(wanted.size(), -1);
    std::vector<int> index(score.size(), -1);
    for (size_t i = 0; i < wanted.size(); ++i) {
        index[size_t(wanted[i])] = int(candidates.size());
        candidates.push_back({{}, score[size_t(wanted[i])], line, light});
    }
    if (wanted.empty())
        return;
    for (int y = 0; y < labels.rows; ++y) {
        const int *l = labels.ptr<int>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (l[x] && index[size_t(l[x])] >= 0)
                candidates[size_t(index[size_t(l[x])])].pixels.push_back(y * labels.cols + x);
    }
}

// The 8-connected components of a few pixels of a picture `width` wide, given in raster order,
// each as its pixels in that order. Numbered as cv::connectedComponents numbers them on the box
// whose corner is `corner` (by the first 2 × 2 block of the box, in raster order, that holds a
// pixel of them): the order decides between candidates of equal score. Only the pixels are
// visited, not the box.
std::vector<std::vector<int>> pixelComponents(const std::vector<int> &pixels, int width, cv::Point corner)
{
    const int n = int(pixels.size());
    std::vector<int> parent(size_t(n), 0);
    auto root = [&](int j) {
        while (parent[size_t(j)] != j) {
            parent[size_t(j)] = parent[size_t(parent[size_t(j)])];
            j = parent[size_t(j)];
        }
        return j;
    };
    auto join = [&](int a, int b) {
        a = root(a), b = root(b);
        if (a < b)
            parent[size_t(b)] = a;
        else if (b < a)
            parent[size_t(a)] = b;
    };
    // The neighbours met before a pixel: the one to its left, and the three above it, found by a
    // mark moving along the row above.
    int above = 0;
    for (int j = 0; j < n; ++j) {
        const int i = pixels[size_t(j)], x = i % width;
        parent[size_t(j)] = j;
        if (j > 0 && x > 0 && pixels[size_t(j - 1)] == i - 1)
            join(j, j - 1);
        const int from = i - width - (x > 0 ? 1 : 0), to = i - width + (x + 1 < width ? 1 : 0);
        while (above < j && pixels[size_t(above)] < from)
            ++above;
        for (int q = above; q < j && pixels[size_t(q)] <= to; ++q)
            join(j, q);
    }
    // Each component's first block; blocks of different components differ.
    std::vector<long> first(size_t(n), std::numeric_limits<long>::max());
    std::vector<int> roots(pixels.size());
    for (int j = 0; j < n; ++j) {
        const int i = pixels[size_t(j)], r = root(j);
        roots[size_t(j)] = r;
        const long block = long((i / width - corner.y) / 2) * width + (i % width - corner.x) / 2;
        first[size_t(r)] = std::min(first[size_t(r)], block);
    }
    std::vector<int> order;
    for (int j = 0; j < n; ++j)
        if (roots[size_t(j)] == j)
            order.push_back(j);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return first[size_t(a)] < first[size_t(b)]; });
    std::vector<int> number(pixels.size());
    for (size_t c = 0; c < order.size(); ++c)
        number[size_t(order[c])] = int(c);
    std::vector<int> sizes(order.size(), 0);
    for (int j = 0; j < n; ++j)
        ++sizes[size_t(number[size_t(roots[size_t(j)])])];
    std::vector<std::vector<int>> components(order.size());
    for (size_t c = 0; c < order.size(); ++c)
        components[c].reserve(size_t(sizes[c]));
    for (int j = 0; j < n; ++j)
        components[size_t(number[size_t(roots[size_t(j)])])].push_back(pixels[size_t(j)]);
    return components;
}

struct LineStats {
    double length = 0, spread = 0, width = 0, meanZ = 0, bow = 0;
    int strong = 0, sided = 0, sidedLong = 0;
};

LineStats lineStats(const std::vector<int> &pixels, int width, const cv::Mat &z, const cv::Mat &strong,
                    const cv::Mat &sided)
{
    LineStats st;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0;
    for (const int i : pixels) {
        const int x = i % width, y = i / width;
        sx += x, sy += y;
        sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
        sz += z.at<float>(y, x);
        st.strong += strong.at<uchar>(y, x) ? 1 : 0;
        const uchar two = sided.at<uchar>(y, x);
        st.sided += two & 1;
        st.sidedLong += (two >> 1) & 1;
    }
    const double n = double(std::max<size_t>(1, pixels.size()));
    const double mx = sx / n, my = sy / n;
    const double a = sxx / n - mx * mx, b = syy / n - my * my, c = sxy / n - mx * my;
    const double root = std::sqrt(0.25 * (a - b) * (a - b) + c * c);
    st.length = std::sqrt(12.0 * std::max(0.0, 0.5 * (a + b) + root));
    st.spread = std::sqrt(12.0 * std::max(0.0, 0.5 * (a + b) - root));
    st.width = n / std::max(1.0, st.length);
    st.meanZ = sz / n;
    // How far the middle of the line bows away from the chord through its ends: the across
    // offset fitted as a parabola of the along position.
    const double theta = 0.5 * std::atan2(2.0 * c, a - b);
    const double ux = std::cos(theta), uy = std::sin(theta);
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d right(0, 0, 0);
    for (const int i : pixels) {
        const double dx = i % width - mx, dy = i / width - my;
        const double t = dx * ux + dy * uy, u = -dx * uy + dy * ux;
        const cv::Vec3d row(1.0, t, t * t);
        normal += row * row.t();
        right += row * u;
    }
    cv::Vec3d fit;
    if (cv::solve(normal, right, fit, cv::DECOMP_CHOLESKY))
        st.bow = std::abs(fit[2]) * 0.25 * st.length * st.length;
    return st;
}

// A line's centre, its direction and its extent along that direction from the centre.
struct Axis {
    double mx = 0, my = 0, ux = 1, uy = 0, lo = 0, hi = 0;
};

Axis principalAxis(const std::vector<int> &pixels, int width)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const int i : pixels) {
        const int x = i % width, y = i / width;
        sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
    }
    Axis axis;
    const double n = double(std::max<size_t>(1, pixels.size()));
    axis.mx = sx / n, axis.my = sy / n;
    const double a = sxx / n - axis.mx * axis.mx, b = syy / n - axis.my * axis.my, c = sxy / n - axis.mx * axis.my;
    const double theta = 0.5 * std::atan2(2.0 * c, a - b);
    axis.ux = std::cos(theta), axis.uy = std::sin(theta);
    for (const int i : pixels) {
        const double t = (i % width - axis.mx) * axis.ux + (i / width - axis.my) * axis.uy;
        axis.lo = std::min(axis.lo, t), axis.hi = std::max(axis.hi, t);
    }
    return axis;
}

// How far the line's centre, found to a fraction of a pixel across it (the peak of its profile),
// bows away from a straight line, and how much that centre scatters about the fitted curve. A
// hanging cord or wire sags smoothly by under a pixel, which the pixel outline alone cannot tell
// from a straight scratch; where something of the photo runs along a line, its centre scatters
// and the bow means nothing.
void centreBow(const std::vector<int> &pixels, int width, const cv::Mat &grey, bool light, double &bow,
               double &scatter)
{
    bow = 0, scatter = 0;
    const Axis axis = principalAxis(pixels, width);
    const double mx = axis.mx, my = axis.my, ux = axis.ux, uy = axis.uy;
    auto sample = [&](double x, double y, double &v) {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        if (x0 < 0 || y0 < 0 || x0 + 1 >= grey.cols || y0 + 1 >= grey.rows)
            return false;
        const double fx = x - x0, fy = y - y0;
        const uchar *r0 = grey.ptr<uchar>(y0), *r1 = grey.ptr<uchar>(y0 + 1);
        v = (1 - fy) * ((1 - fx) * r0[x0] + fx * r0[x0 + 1]) + fy * ((1 - fx) * r1[x0] + fx * r1[x0 + 1]);
        if (!light)
            v = 255 - v;
        return true;
    };
    // The profile across the line in half pixels, its peak refined by a parabola through three.
    constexpr int Samples = 9;
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d right(0, 0, 0);
    std::vector<cv::Vec2d> centre;
    for (double t = axis.lo + 1; t <= axis.hi - 1; t += 1) {
        const double cx = mx + t * ux, cy = my + t * uy;
        double v[Samples];
        bool inside = true;
        for (int k = 0; k < Samples && inside; ++k) {
            const double o = 0.5 * (k - Samples / 2);
            inside = sample(cx - o * uy, cy + o * ux, v[k]);
        }
        if (!inside)
            continue;
        int peak = 1;
        for (int k = 2; k < Samples - 1; ++k)
            if (v[k] > v[peak])
                peak = k;
        const double curve = v[peak - 1] - 2 * v[peak] + v[peak + 1];
        const double shift = curve < 0 ? 0.5 * (v[peak - 1] - v[peak + 1]) / curve : 0.0;
        const double u = 0.5 * (peak - Samples / 2 + shift);
        const cv::Vec3d row(1.0, t, t * t);
        normal += row * row.t();
        right += row * u;
        centre.emplace_back(t, u);
    }
    cv::Vec3d fit;
    if (centre.size() < 6 || !cv::solve(normal, right, fit, cv::DECOMP_CHOLESKY))
        return;
    const double span = centre.back()[0] - centre.front()[0];
    bow = std::abs(fit[2]) * 0.25 * span * span;
    double squares = 0;
    for (const cv::Vec2d &p : centre) {
        const double e = fit[0] + fit[1] * p[0] + fit[2] * p[0] * p[0] - p[1];
        squares += e * e;
    }
    scatter = std::sqrt(squares / double(centre.size()));
}

// How much more the photo beside a line changes across the line than along it, a few pixels
// either side past its width. A thin thing of the photo runs with what lies around it: a whisker
// among other whiskers and the fur's grain, a highlight along a chrome tube between its edges.
// A scratch is drawn across the photo whatever lies under it, which changes about as much
// either way beside it.
double runsWithThePhoto(const std::vector<int> &pixels, int width, const cv::Mat &grey, double lineWidth)
{
    const Axis axis = principalAxis(pixels, width);
    const double nx = -axis.uy, ny = axis.ux;
    const int first = 2 + int(std::ceil(0.5 * lineWidth)), height = grey.rows;
    auto at = [&](int x, int y) { return int(grey.at<uchar>(std::clamp(y, 0, height - 1), std::clamp(x, 0, width - 1))); };
    double across = 0, along = 0;
    for (const int i : pixels) {
        const int x = i % width, y = i / width;
        for (const int side : {-1, 1})
            for (int d = first; d <= first + 8; ++d) {
                const int sx = int(std::lround(x + side * d * nx)), sy = int(std::lround(y + side * d * ny));
                if (sx < 1 || sy < 1 || sx >= width - 1 || sy >= height - 1)
                    continue;
                // The Sobel gradient there.
                const double gx = at(sx + 1, sy - 1) + 2 * at(sx + 1, sy) + at(sx + 1, sy + 1) - at(sx - 1, sy - 1) -
                                  2 * at(sx - 1, sy) - at(sx - 1, sy + 1);
                const double gy = at(sx - 1, sy + 1) + 2 * at(sx, sy + 1) + at(sx + 1, sy + 1) - at(sx - 1, sy - 1) -
                                  2 * at(sx, sy - 1) - at(sx + 1, sy - 1);
                across += std::abs(gx * nx + gy * ny);
                along += std::abs(gx * axis.ux + gy * axis.uy);
            }
    }
    return across / std::max(along, 1.0);
}

// A scratch keeps its tone along its whole length while the photo under it changes: where it
// crosses texture as busy as itself the detector loses it, but it still stands out from both of
// its sides there. Follows a found scratch on past each end, along its straight line, as long as
// the photo there is of the scratch's tone and stands out from both sides by `minimum` (a few
// misses in a row end it); the pixels found are added to `pixels`. Where the photo under it comes
// near its tone, it may stand out by only a few levels, or even turn the other way (a dark scratch
// over black); it is still there where a run of places shows its very tone with both sides
// unlike it, a few levels beyond the photo's `noise`.
void followLine(std::vector<int> &pixels, int width, const cv::Mat &grey, bool light, double minimum, int gap,
                double noise, std::vector<int> &turned)
{
    const int height = grey.rows;
    std::vector<int> tone;
    for (const int i : pixels)
        tone.push_back(grey.at<uchar>(i / width, i % width));
    const Axis axis = principalAxis(pixels, width);
    const double mx = axis.mx, my = axis.my, ux = axis.ux, uy = axis.uy, lo = axis.lo, hi = axis.hi;
    // The scratch's own tone is that of its fully covered pixels, not of its soft edge.
    const size_t full = light ? tone.size() * 9 / 10 : tone.size() / 10;
    std::nth_element(tone.begin(), tone.begin() + long(full), tone.end());
    const int level = tone[full];
    const int sign = light ? 1 : -1;
    auto value = [&](double x, double y, int &v) {
        const int px = int(std::lround(x)), py = int(std::lround(y));
        if (px < 0 || py < 0 || px >= width || py >= height)
            return false;
        v = grey.at<uchar>(py, px);
        return true;
    };
    // The pixels across the line at `offset` from it, `half` on either side.
    auto across = [&](double cx, double cy, int offset, int half, std::vector<int> &out) {
        for (int o = -half; o <= half; ++o) {
            const int px = int(std::lround(cx - (offset + o) * uy)), py = int(std::lround(cy + (offset + o) * ux));
            if (px >= 0 && py >= 0 && px < width && py < height)
                out.push_back(py * width + px);
        }
    };
    // Where the photo under it is as light (or dark) as the scratch, it no longer stands out there;
    // such a stretch is part of the scratch when the line stands out again beyond it.
    constexpr int Bridge = 48;
    // A faint stretch: the places in a row of the scratch's tone that make it sure, how near that
    // tone they must be and how far from it both sides, in levels.
    constexpr int TonedRun = 8;
    const int near = int(std::ceil(std::max(2.0, noise)));
    const int apart = int(std::ceil(std::max(3.0, 2.0 * noise)));
    for (const double out : {-1.0, 1.0}) {
        // The places passed since the last sure one, and the run of its tone since, standing out
        // the way it does (`turnedRun` false) or the other way.
        std::vector<int> skipped, toned;
        int lastOffset = 0, run = 0, missed = 0;
        bool turnedRun = false;
        // A stretch passed where one side only was of the scratch's tone: a blemish of that tone
        // beside it (a speck on the scratch) it is not to be joined to.
        bool beside = false;
        auto take = [&] {
            if (!beside)
                pixels.insert(pixels.end(), skipped.begin(), skipped.end());
            pixels.insert(pixels.end(), toned.begin(), toned.end());
            skipped.clear();
            toned.clear();
            missed = 0;
            beside = false;
        };
        for (double t = (out > 0 ? hi : lo) + out;; t += out) {
            const double cx = mx + t * ux, cy = my + t * uy;
            if (cx < 0 || cy < 0 || cx > width - 1 || cy > height - 1)
                break;
            // The most scratch-like pixel across the line here.
            int best = -1, bestOffset = 0, bestValue = 0;
            for (int o = -2; o <= 2; ++o) {
                int v;
                if (value(cx - o * uy, cy + o * ux, v) && (best < 0 || sign * (v - bestValue) > 0))
                    best = 1, bestOffset = o, bestValue = v;
            }
            int sa = 0, sb = 0;
            const double bx = cx - bestOffset * uy, by = cy + bestOffset * ux;
            const bool sides = best >= 0 && value(bx - gap * uy, by + gap * ux, sa) && value(bx + gap * uy, by - gap * ux, sb);
            const int side = light ? std::max(sa, sb) : std::min(sa, sb);
            if (!sides || sign * (bestValue - side) < minimum || std::abs(bestValue - level) > 0.4 * sign * (level - side)) {
                // The scratch's own tone across the line here, both sides lighter than it or both
                // darker.
                int tonedOffset = 0, widest = 0, towards = 0;
                int standing[5] = {}; // per offset, how it stands out: -1 darker, 1 lighter, 0 not
                for (int o = -2; o <= 2; ++o) {
                    int v, a, b;
                    const double px = cx - o * uy, py = cy + o * ux;
                    if (!value(px, py, v) || std::abs(v - level) > near ||
                        !value(px - (gap + 1) * uy, py + (gap + 1) * ux, a) ||
                        !value(px + (gap + 1) * uy, py - (gap + 1) * ux, b))
                        continue;
                    if ((a > v) != (b > v))
                        continue;
                    const int apartHere = std::min(std::abs(a - v), std::abs(b - v));
                    if (apartHere >= apart)
                        standing[o + 2] = a > v ? -1 : 1;
                    if (apartHere > widest)
                        widest = apartHere, tonedOffset = o, towards = a > v ? -1 : 1;
                }
                if (widest >= apart) {
                    // A run of places standing out the other way (lighter sides under a light
                    // scratch) must be repaired the other way: damage of the other kind. What it
                    // passed since the last sure place is left: that may be a blemish of the
                    // scratch's tone beside it (a speck on the scratch), not the scratch.
                    const bool turnedHere = towards != sign;
                    if (run > 0 && turnedHere != turnedRun) {
                        skipped.insert(skipped.end(), toned.begin(), toned.end());
                        toned.clear();
                        run = 0;
                    }
                    turnedRun = turnedHere;
                    if (turnedHere) {
                        // Not grown after: the whole width standing out so, and a pixel beyond.
                        int first = tonedOffset, last = tonedOffset;
                        while (first > -2 && standing[first + 1] == towards)
                            --first;
                        while (last < 2 && standing[last + 3] == towards)
                            ++last;
                        across(cx, cy, (first + last) / 2, (last - first + 1) / 2 + 1, toned);
                    } else {
                        across(cx, cy, tonedOffset, 1, toned);
                    }
                    if (++run >= TonedRun) {
                        if (turnedRun) {
                            turned.insert(turned.end(), toned.begin(), toned.end());
                            skipped.clear();
                            toned.clear();
                            missed = 0;
                            beside = false;
                        } else {
                            take();
                        }
                        lastOffset = tonedOffset;
                    }
                    continue;
                }
                // A short run of its tone is bridged over as the misses are.
                skipped.insert(skipped.end(), toned.begin(), toned.end());
                toned.clear();
                run = 0;
                if (++missed >= Bridge)
                    break;
                // The line's pixels here, where it runs on from its last sure place.
                across(cx, cy, lastOffset, 1, skipped);
                int a, b;
                const double px = cx - lastOffset * uy, py = cy + lastOffset * ux;
                if (value(px - (gap + 1) * uy, py + (gap + 1) * ux, a) && value(px + (gap + 1) * uy, py - (gap + 1) * ux, b))
                    beside = beside || (std::abs(a - level) < apart) != (std::abs(b - level) < apart);
                continue;
            }
            // A short stretch between two sure places is the scratch too; a longer one ends it.
            if (missed > Bridge)
                break;
            take();
            run = 0;
            lastOffset = bestOffset;
            // The pixel and the antialiased part of the scratch beside it.
            for (int o = -1; o <= 1; ++o) {
                int v;
                const double px = bx - o * uy, py = by + o * ux;
                if (value(px, py, v) && (o == 0 || sign * (v - side) >= 0.5 * sign * (bestValue - side)))
                    pixels.push_back(int(std::lround(py)) * width + int(std::lround(px)));
            }
        }
    }
}

// Specks of a scratch's own tone that touch it, with their soft edge. The scratch's
// fill would draw such a speck's tone in along it, and what is left then stands out no more than
// the photo beside it (the speck's ring, crossed by the scratch, told nothing either). A patch
// beside the line's pixels (`taken`, nonzero; left as it was) at least most of the way from the
// ground under the line to its tone, compact, of at most `largest` pixels (twice that for specks
// side by side), with the ground around it unlike it.
std::vector<int> specksBeside(const std::vector<int> &pixels, int width, const cv::Mat &grey, bool light,
                              cv::Mat &taken, int largest)
{
    // Smaller ones are bits of the line's own edge, and the fill of the line takes them along.
    constexpr int smallest = 20;
    std::vector<int> out;
    if (pixels.size() < 8)
        return out;
    const int height = grey.rows, sign = light ? 1 : -1;
    const Axis axis = principalAxis(pixels, width);
    std::vector<int> tone, ground;
    tone.reserve(pixels.size());
    ground.reserve(pixels.size());
    auto at = [&](int x, int y) { return int(grey.at<uchar>(std::clamp(y, 0, height - 1), std::clamp(x, 0, width - 1))); };
    // Sides past the widest of the line.
    const double reach = 0.5 * double(pixels.size()) / std::max(1.0, axis.hi - axis.lo) + 3;
    const int nx = int(std::lround(-axis.uy * reach)), ny = int(std::lround(axis.ux * reach));
    for (const int i : pixels) {
        const int x = i % width, y = i / width;
        tone.push_back(at(x, y));
        const int a = at(x + nx, y + ny), b = at(x - nx, y - ny);
        ground.push_back(light ? std::max(a, b) : std::min(a, b));
    }
    const size_t full = light ? tone.size() * 9 / 10 : tone.size() / 10;
    std::nth_element(tone.begin(), tone.begin() + long(full), tone.end());
    std::nth_element(ground.begin(), ground.begin() + long(ground.size() / 2), ground.end());
    const int level = tone[full], under = ground[ground.size() / 2];
    const int rise = sign * (level - under);
    if (rise <= 0)
        return out;
    auto ofTone = [&](int v) { return 4 * sign * (v - under) >= 3 * rise; };
    auto unlike = [&](int v) { return 4 * sign * (v - under) < rise; };
    // Where specks break the scratch into pieces, its other pieces lie on this one's course: a
    // pixel there belongs to a speck only where its tone reaches past the scratch's width.
    const double half = reach - 3, ax = -axis.uy, ay = axis.ux;
    auto offCourse = [&](int qx, int qy) {
        const double v = (qx - axis.mx) * ax + (qy - axis.my) * ay;
        if (std::abs(v) > half + 1)
            return true;
        for (const double side : {-1.0, 1.0}) {
            const double past = side * (half + 2) - v;
            if (ofTone(at(int(std::lround(qx + past * ax)), int(std::lround(qy + past * ay)))))
                return true;
        }
        return false;
    };
    std::vector<int> patch, visited;
    // The free neighbours of (px, py) whose level `accept`s, marked `mark` and taken into the patch.
    auto grow = [&](int px, int py, uchar mark, auto &&accept) {
        for (int ey = -1; ey <= 1; ++ey)
            for (int ex = -1; ex <= 1; ++ex) {
                const int qx = px + ex, qy = py + ey;
                if (qx < 0 || qy < 0 || qx >= width || qy >= height || taken.at<uchar>(qy, qx) ||
                    !accept(grey.at<uchar>(qy, qx)) || !offCourse(qx, qy))
                    continue;
                taken.at<uchar>(qy, qx) = mark;
                patch.push_back(qy * width + qx);
                visited.push_back(patch.back());
            }
    };
    // Compact: about as wide across the line as along it (a stretch of the line's own edge runs
    // along it), solid, and the ground around it, three pixels off, off the line, unlike it: less
    // than halfway to its tone; for one over twice the detector's width (a speck across the edge
    // of a dark band is as wide) less than a third. A soft speck's fade may still reach there:
    // farther out, by half the patch's radius more, the ground may instead be plainly unlike it
    // (less than a quarter of the way: a dark coat's fold beside a scratch is not).
    auto besideSpeck = [&](const std::vector<int> &patch) {
        const bool wide = 10 * int(patch.size()) > 3 * largest;
        double lo = 1e9, hi = -1e9;
        for (const int j : patch) {
            const double u = (j % width - axis.mx) * axis.ux + (j / width - axis.my) * axis.uy;
            lo = std::min(lo, u), hi = std::max(hi, u);
        }
        const double across = double(patch.size()) / (hi - lo + 1);
        if (across < 3 || hi - lo + 1 < 4 || hi - lo + 1 > 3 * across)
            return false;
        auto plainAt = [&](int d, int part) {
            int around = 0, plain = 0;
            for (const int j : patch) {
                const int px = j % width, py = j / width;
                for (const int e : {-d, d})
                    for (const bool flip : {false, true}) {
                        const int qx = flip ? px + e : px, qy = flip ? py : py + e;
                        if (qx < 0 || qy < 0 || qx >= width || qy >= height || taken.at<uchar>(qy, qx))
                            continue;
                        ++around;
                        const int v = grey.at<uchar>(qy, qx);
                        plain += part * sign * (v - under) < rise ? 1 : 0;
                    }
            }
            return around > 0 && 4 * plain >= 3 * around;
        };
        if (!plainAt(3, wide ? 3 : 2) && !plainAt(3 + std::max(1, int(std::lround(0.5 * std::sqrt(double(patch.size()) / CV_PI)))), 4))
            return false;
        // Dust fills most of its outline, where the photo's own patch of that tone is ragged.
        std::vector<cv::Point> points;
        points.reserve(patch.size());
        for (const int j : patch)
            points.emplace_back(j % width, j / width);
        std::vector<cv::Point> hull;
        cv::convexHull(points, hull);
        const double solid = double(patch.size()) / (cv::contourArea(hull) + 0.5 * cv::arcLength(hull, true) + 1);
        return solid >= 0.82;
    };
    // Specks side by side, and a soft one's fade: joined through what lies at least halfway to
    // their tone, they are judged as one.
    const int together = 2 * largest;
    auto joined = [&] {
        for (size_t q = 0; q < patch.size() && int(patch.size()) <= together; ++q)
            grow(patch[q] % width, patch[q] / width, 2, [&](int v) { return 2 * sign * (v - under) >= rise; });
        return int(patch.size()) <= together && besideSpeck(patch);
    };
    for (const int i : pixels) {
        const int x = i % width, y = i / width;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height || taken.at<uchar>(sy, sx) ||
                    !ofTone(grey.at<uchar>(sy, sx)) || !offCourse(sx, sy))
                    continue;
                // The patch grown from here, up to one pixel more than may be taken.
                patch.assign(1, sy * width + sx);
                taken.at<uchar>(sy, sx) = 2;
                visited.push_back(patch.back());
                for (size_t q = 0; q < patch.size() && int(patch.size()) <= largest; ++q)
                    grow(patch[q] % width, patch[q] / width, 2, ofTone);
                if (int(patch.size()) > largest || int(patch.size()) < smallest)
                    continue;
                if (!besideSpeck(patch) && !joined())
                    continue;
                // With its soft edge: what still stands out a little, a few steps out, and a
                // pixel more.
                size_t from = 0;
                for (int step = 0; step < 4; ++step) {
                    const size_t to = patch.size();
                    for (size_t q = from; q < to; ++q)
                        grow(patch[q] % width, patch[q] / width, 3, [&](int v) { return step == 3 || !unlike(v); });
                    from = to;
                }
                out.insert(out.end(), patch.begin(), patch.end());
            }
    }
    for (const int j : visited)
        taken.data[j] = 0;
    return out;
}

// How a line stands out from both sides with its soft edge left aside: the share of its length,
// pixel by pixel along it, where some pixel across it is sided; the share of its core pixels
// (at least halfway from the nearer side to its own tone, or sided) that are sided; and the
// share of its pixels that are neither, its soft edge. A scratch has a sharp edge, a pixel or
// so on each side whatever its width; a line of the photo fades out over several. `height`: how
// far its middle stands out from the sides, and `unsteady`: how much that middle's own tone
// varies along it (both in levels, medians over its length), and `toned`: the share of its length
// where that middle is within a quarter of its height of its usual tone. A scratch shows the
// film's one tone all along; a rod, a cable or a highlight along chrome shades and glints.
struct SidedAlong {
    double length = 0, core = 0, soft = 0, height = 0, unsteady = 0, toned = 0;
};

// How many pixels of a line stand out by `minimum` from the photo `gap` pixels away on both
// sides, across the line's own direction, where those sides are alike. `oneSide` (may be null)
// gets the share of the pixels standing out whose sides differ by a quarter of that, the same
// side being the lighter one all along: the line runs between two areas; `otherSide` (may be
// null) the share where the other side is the lighter, and `unsteady` how much the step between
// the sides varies along the line (the median distance of its size from its median, over that).
// `along` (may be null) gets the same judged with the line's soft edge left aside.
int widerSided(const std::vector<int> &pixels, int width, const cv::Mat &grey, bool light, double minimum, int gap,
               double *oneSide = nullptr, double *otherSide = nullptr, double *unsteady = nullptr,
               SidedAlong *along = nullptr)
{
    const Axis axis = principalAxis(pixels, width);
    const int nx = int(std::lround(-axis.uy * gap)), ny = int(std::lround(axis.ux * gap));
    auto at = [&](int x, int y) {
        return int(grey.at<uchar>(std::clamp(y, 0, grey.rows - 1), std::clamp(x, 0, width - 1)));
    };
    // The line's own tone is that of its fully covered pixels.
    int level = 0;
    std::vector<uchar> place;
    std::vector<int> peak, ground;
    if (along) {
        std::vector<int> tone;
        tone.reserve(pixels.size());
        for (const int i : pixels)
            tone.push_back(grey.at<uchar>(i / width, i % width));
        const size_t full = light ? tone.size() * 9 / 10 : tone.size() / 10;
        std::nth_element(tone.begin(), tone.begin() + long(full), tone.end());
        level = tone[full];
        place.assign(size_t(std::floor(axis.hi - axis.lo)) + 1, 0);
        peak.assign(place.size(), light ? -1 : 256);
        ground.assign(place.size(), 0);
    }
    const int sign = light ? 1 : -1;
    int sided = 0, standing = 0, firstLighter = 0, secondLighter = 0, core = 0, coreSided = 0;
    std::vector<int> steps;
    for (const int i : pixels) {
        const int x = i % width, y = i / width, v = at(x, y);
        const int sa = at(x + nx, y + ny), sb = at(x - nx, y - ny);
        const int least = light ? std::min(v - sa, v - sb) : std::min(sa - v, sb - v);
        // Across one ground: a frame line or a border between two areas has sides unlike each other.
        const bool one = least >= minimum && 2 * std::abs(sa - sb) <= least;
        sided += one ? 1 : 0;
        if (along) {
            const int side = light ? std::max(sa, sb) : std::min(sa, sb);
            if (one || 2 * sign * (v - side) >= sign * (level - side)) {
                ++core;
                coreSided += one ? 1 : 0;
            }
            const double t = (x - axis.mx) * axis.ux + (y - axis.my) * axis.uy;
            const size_t at = std::min(place.size() - 1, size_t(std::lround(t - axis.lo)));
            if (one)
                place[at] = 1;
            if (sign * (v - peak[at]) > 0) {
                peak[at] = v;
                ground[at] = side;
            }
        }
        if (least < minimum)
            continue;
        ++standing;
        if (unsteady)
            steps.push_back(std::abs(sa - sb));
        firstLighter += 4 * (sa - sb) >= least ? 1 : 0;
        secondLighter += 4 * (sb - sa) >= least ? 1 : 0;
    }
    if (oneSide)
        *oneSide = standing ? double(std::max(firstLighter, secondLighter)) / standing : 0.0;
    if (otherSide)
        *otherSide = standing ? double(std::min(firstLighter, secondLighter)) / standing : 0.0;
    if (unsteady) {
        *unsteady = 1.0;
        if (!steps.empty()) {
            const auto half = steps.begin() + std::ptrdiff_t(steps.size() / 2);
            std::nth_element(steps.begin(), half, steps.end());
            const int step = *half;
            for (int &d : steps)
                d = std::abs(d - step);
            std::nth_element(steps.begin(), half, steps.end());
            if (step > 0)
                *unsteady = double(*half) / step;
        }
    }
    if (along) {
        along->length = double(std::count(place.begin(), place.end(), 1)) / double(place.size());
        along->core = core ? double(coreSided) / core : 0.0;
        along->soft = pixels.empty() ? 0.0 : 1.0 - double(core) / double(pixels.size());
        // Its height (the median of each place's extreme over the sides) and how much its own
        // tone varies along it (the median distance of those extremes from their median).
        std::vector<int> tops, heights;
        for (size_t k = 0; k < peak.size(); ++k)
            if (peak[k] >= 0 && peak[k] <= 255) {
                tops.push_back(peak[k]);
                heights.push_back(sign * (peak[k] - ground[k]));
            }
        if (!tops.empty()) {
            const size_t half = tops.size() / 2;
            std::nth_element(tops.begin(), tops.begin() + long(half), tops.end());
            std::nth_element(heights.begin(), heights.begin() + long(half), heights.end());
            const int middle = tops[half], height = heights[half];
            int toned = 0;
            for (int &t : tops) {
                t = std::abs(t - middle);
                toned += 4 * t <= std::abs(height) ? 1 : 0;
            }
            std::nth_element(tops.begin(), tops.begin() + long(half), tops.end());
            along->height = height;
            along->unsteady = tops[half];
            along->toned = double(toned) / double(peak.size());
        }
    }
    return sided;
}

// A plane fitted to a ring takes part of a texture along with the slope: a ring judged with its
// slope taken out counts its spread this many times.
constexpr double TiltMargin = 1.5;
// Levels a wide speck must stand out by to be taken on a busy ground for its tone alone.
constexpr int StarkContrast = 80;
// Levels a speck on an edge between two areas must stand out from the nearer of them by.
constexpr int SidedContrast = 32;
// An edge between two areas parts a ring into sides this many times further apart than either
// side's spread; shading splits it into two halves each as tilted (about 2.7 times).
constexpr double EdgeStep = 4.0;
// How far apart (levels) a ground's brightest and darkest channels are where it is of a strong colour.
constexpr int SaturatedGround = 64;

// The k-th smallest of `values`, as std::nth_element leaves it at k: the values are counted in
// bins a level wide first, and only the bin holding it is ordered (a ring's values are spread over
// a few dozen levels; ordering them all costs about twice as much).
double kthSmallest(const std::vector<double> &values, size_t k)
{
    thread_local std::vector<int> bins;
    thread_local std::vector<double> pick;
    double lo = values[0], hi = values[0];
    for (const double v : values)
        lo = std::min(lo, v), hi = std::max(hi, v);
    if (!(hi - lo < 4096)) {
        pick = values;
        std::nth_element(pick.begin(), pick.begin() + long(k), pick.end());
        return pick[k];
    }
    // v - lo rounds the same way for every value, so the bins keep the values' order.
    bins.assign(size_t(hi - lo) + 1, 0);
    for (const double v : values)
        ++bins[size_t(v - lo)];
    size_t bin = 0, before = 0;
    while (before + size_t(bins[bin]) <= k)
        before += size_t(bins[bin++]);
    pick.clear();
    for (const double v : values)
        if (size_t(v - lo) == bin)
            pick.push_back(v);
    std::nth_element(pick.begin(), pick.begin() + long(k - before), pick.end());
    return pick[k - before];
}

// The darkest (or, not `least`, the lightest) pixel of the 3 × 3 around (x, y): the photo seen
// at a speck's own scale, where streaks of a grain narrower than three pixels drop out.
int extremeAround(const cv::Mat &grey, int x, int y, bool least)
{
    int v = least ? 255 : 0;
    for (int yy = std::max(0, y - 1); yy <= std::min(grey.rows - 1, y + 1); ++yy) {
        const uchar *row = grey.ptr<uchar>(yy);
        for (int xx = std::max(0, x - 1); xx <= std::min(grey.cols - 1, x + 1); ++xx)
            v = least ? std::min(v, int(row[xx])) : std::max(v, int(row[xx]));
    }
    return v;
}

// The middle one of `v` (its upper median), reordering it.
int median(std::vector<int> &v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The median of `values` (as kthSmallest) and their robust spread about it: the median of the
// distances from it, times the factor that makes it the deviation of normal noise.
double robustSpread(const std::vector<double> &values, double &median, std::vector<double> &distances)
{
    const size_t half = values.size() / 2;
    median = kthSmallest(values, half);
    distances.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        distances[i] = std::abs(values[i] - median);
    return 1.4826 * kthSmallest(distances, half);
}

// The slope of the photo under a speck (its rise per pixel along x and y), fitted as a plane to
// the ring of pixels around the speck (`values` at offsets `at` from its centre). Shading, or the
// soft edge of something nearby, tilts a ring without being texture the speck has to stand out
// from; what is left with the slope taken out is the texture at the speck's own scale. Each plane
// is fitted to the pixels close to the one before, starting from the ring's median, so that a
// scratch or a spot crossing the ring does not tilt it. None unless it takes out at least half
// of the ring's spread: a tilt that leaves the ring nearly as rough is texture, not shading.
cv::Vec2d ringSlope(const std::vector<int> &values, const std::vector<cv::Point2f> &at)
{
    const size_t n = values.size();
    thread_local std::vector<double> residual, work;
    residual.resize(n);
    double level = 0;
    // The residuals' robust spread about their median (`level`).
    auto spreadOf = [&](const cv::Vec2d &slope) {
        for (size_t i = 0; i < n; ++i)
            residual[i] = values[i] - slope[0] * at[i].x - slope[1] * at[i].y;
        return robustSpread(residual, level, work);
    };
    cv::Vec2d slope(0, 0);
    const double flat = spreadOf(slope);
    double spread = flat;
    for (int round = 0; round < 3; ++round) {
        const double reach = std::max(2.5 * spread, 2.0);
        cv::Matx33d normal = cv::Matx33d::zeros();
        cv::Vec3d right(0, 0, 0);
        size_t used = 0;
        for (size_t i = 0; i < n; ++i) {
            if (std::abs(residual[i] - level) > reach)
                continue;
            const cv::Vec3d row(1.0, at[i].x, at[i].y);
            normal += row * row.t();
            right += row * double(values[i]);
            ++used;
        }
        cv::Vec3d fit;
        if (2 * used < n || !cv::solve(normal, right, fit, cv::DECOMP_CHOLESKY))
            break;
        const cv::Vec2d next(fit[1], fit[2]);
        const double nextSpread = spreadOf(next);
        if (nextSpread >= spread)
            break;
        slope = next, spread = nextSpread;
    }
    return spread <= 0.5 * flat ? slope : cv::Vec2d(0, 0);
}

// The robust spread of a ring (`values` at offsets `at`) with the photo's slope under it taken out.
double tiltedSpread(const std::vector<int> &values, const std::vector<cv::Point2f> &at, double noise)
{
    const cv::Vec2d slope = ringSlope(values, at);
    std::vector<double> residual(values.size()), distances;
    for (size_t i = 0; i < values.size(); ++i)
        residual[i] = values[i] - slope[0] * at[i].x - slope[1] * at[i].y;
    double level;
    return std::max(robustSpread(residual, level, distances), std::max(1.0, noise));
}

// A ring around a speck split in two by a straight line, as an edge between two areas of the photo
// splits it where the speck lies on or beside that edge: of lines across the ring at sixteen angles
// and offsets half a pixel apart, the one whose two sides hold the least spread between them. The
// pixels along the line (the edge's own blend) belong to neither side.
struct RingSides {
    bool found = false;
    cv::Point2f normal;
    float offset = 0;
    int level[2] = {0, 0}, top[2] = {0, 0}; // each side's median and its lightest
    double spread[2] = {0, 0};              // robust
    int band = 0;                           // the lightest pixel along the line
    int side(float dx, float dy) const { return dx * normal.x + dy * normal.y > offset ? 1 : 0; }
};

// Where each ring pixel falls against the lines splitRing tries: it depends only on the ring's
// offsets, so a ring of one shape met again and again (every seed away from the photo's border)
// is worked out once.
struct RingPlan {
    static constexpr float Band = 1.5f;
    static constexpr int Angles = 16;
    size_t n = 0;
    std::vector<float> offsets;
    cv::Point2f normal[Angles];
    // Per angle and pixel: the first offset whose band lies above the pixel, and the first whose
    // band no longer lies below it.
    std::vector<int> lo, hi;

    void build(const std::vector<cv::Point2f> &at)
    {
        n = at.size();
        offsets.clear();
        if (n < 16)
            return;
        double radius = 0;
        for (const cv::Point2f &p : at)
            radius += std::hypot(p.x, p.y);
        radius /= double(n);
        // The offsets tried, the same at every angle, and the edges of the band around each. A
        // pixel lies below the band of every offset from some index on and above it up to another.
        std::vector<float> lowEdge, highEdge;
        for (float offset = float(-0.6 * radius); offset <= float(0.6 * radius); offset += 0.5f) {
            offsets.push_back(offset);
            lowEdge.push_back(offset - Band);
            highEdge.push_back(offset + Band);
        }
        const int count = int(offsets.size());
        const float first = offsets.empty() ? 0.0f : offsets.front();
        lo.resize(Angles * n), hi.resize(Angles * n);
        for (int a = 0; a < Angles; ++a) {
            const double angle = CV_PI * a / Angles;
            normal[a] = cv::Point2f(float(std::cos(angle)), float(std::sin(angle)));
            for (size_t i = 0; i < n && count > 0; ++i) {
                const float t = at[i].x * normal[a].x + at[i].y * normal[a].y;
                // Below the band of offsets from `l` on (lowEdge[j] > t), above it for those before
                // `h` (highEdge[j] < t): a guess from the spacing, settled by the edges themselves.
                const float guess = (t - first) * 2.0f;
                int l = std::clamp(int(std::floor(guess + 2 * Band)) + 1, 0, count);
                while (l > 0 && lowEdge[size_t(l - 1)] > t)
                    --l;
                while (l < count && lowEdge[size_t(l)] <= t)
                    ++l;
                int h = std::clamp(int(std::ceil(guess - 2 * Band)), 0, count);
                while (h > 0 && highEdge[size_t(h - 1)] >= t)
                    --h;
                while (h < count && highEdge[size_t(h)] < t)
                    ++h;
                lo[size_t(a) * n + i] = l, hi[size_t(a) * n + i] = h;
            }
        }
    }
};

RingSides splitRing(const std::vector<int> &values, const std::vector<cv::Point2f> &at, double noise,
                    const RingPlan &plan)
{
    RingSides best;
    const size_t n = values.size();
    if (n < 16)
        return best;
    constexpr float Band = RingPlan::Band;
    // Each pixel's value is counted once per angle where the plan places it and summed over the
    // offsets after, in place of ordering the ring at each angle. Sums of whole numbers are exact
    // in any order.
    const int count = int(plan.offsets.size());
    struct Tally {
        long n = 0, sum = 0, squares = 0;
        void add(int v) { ++n, sum += v, squares += long(v) * v; }
        void add(const Tally &t) { n += t.n, sum += t.sum, squares += t.squares; }
        double within() const
        {
            const double m = double(n), s = double(sum);
            return double(squares) - s * s / m;
        }
    };
    thread_local std::vector<Tally> below, above;
    below.resize(size_t(count) + 1), above.resize(size_t(count) + 1);
    double bestScore = std::numeric_limits<double>::max();
    for (int a = 0; a < RingPlan::Angles && count > 0; ++a) {
        const cv::Point2f normal = plan.normal[a];
        std::fill(below.begin(), below.end(), Tally());
        std::fill(above.begin(), above.end(), Tally());
        const int *lo = plan.lo.data() + size_t(a) * n, *hi = plan.hi.data() + size_t(a) * n;
        for (size_t i = 0; i < n; ++i) {
            below[size_t(lo[i])].add(values[i]);
            above[size_t(hi[i])].add(values[i]);
        }
        Tally low, high;
        for (int j = 0; j <= count; ++j)
            high.add(above[size_t(j)]);
        for (int j = 0; j < count; ++j) {
            low.add(below[size_t(j)]);
            high.n -= above[size_t(j)].n, high.sum -= above[size_t(j)].sum, high.squares -= above[size_t(j)].squares;
            if (5 * size_t(low.n) < n || 5 * size_t(high.n) < n)
                continue;
            const double score = low.within() + high.within();
            if (score < bestScore) {
                bestScore = score;
                best.found = true, best.normal = normal, best.offset = plan.offsets[size_t(j)];
            }
        }
    }
    if (!best.found)
        return best;
    thread_local std::vector<int> part[2], work;
    part[0].clear(), part[1].clear();
    best.band = 0;
    for (size_t i = 0; i < n; ++i) {
        const float t = at[i].x * best.normal.x + at[i].y * best.normal.y - best.offset;
        if (std::abs(t) >= Band)
            part[t > 0 ? 1 : 0].push_back(values[i]);
        else
            best.band = std::max(best.band, values[i]);
    }
    for (int k = 0; k < 2; ++k) {
        best.level[k] = median(part[k]);
        best.top[k] = *std::max_element(part[k].begin(), part[k].end());
        work.clear();
        for (const int v : part[k])
            work.push_back(std::abs(v - best.level[k]));
        best.spread[k] = std::max(1.4826 * median(work), std::max(1.0, noise));
    }
    return best;
}

RingSides splitRing(const std::vector<int> &values, const std::vector<cv::Point2f> &at, double noise)
{
    thread_local RingPlan plan;
    plan.build(at);
    return splitRing(values, at, noise, plan);
}

// The profile across a straight edge that parts a ring in two (`sides`' line): the ring's median
// at each distance from the line, a pixel apart, linear between. Where the edge runs straight on
// past a speck, every ring pixel lies close to it; where it bends or ends there (a bar's end, a
// stripe's tip, a corner), the ring strays from it.
struct EdgeProfile {
    cv::Point2f normal;
    float offset = 0, first = 0;
    std::vector<float> level;
    double at(float dx, float dy) const
    {
        const float t = std::clamp(dx * normal.x + dy * normal.y - offset - first, 0.0f, float(level.size() - 1));
        const size_t i = std::min(size_t(t), level.size() - 2);
        return level[i] + (t - float(i)) * (level[i + 1] - level[i]);
    }
};

EdgeProfile edgeProfile(const std::vector<int> &values, const std::vector<cv::Point2f> &at, const RingSides &sides)
{
    EdgeProfile edge;
    edge.normal = sides.normal, edge.offset = sides.offset;
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (const cv::Point2f &p : at) {
        const float t = p.x * sides.normal.x + p.y * sides.normal.y - sides.offset;
        lo = std::min(lo, t), hi = std::max(hi, t);
    }
    edge.first = std::floor(lo);
    const size_t bins = std::max<size_t>(2, size_t(std::ceil(hi) - edge.first) + 1);
    std::vector<std::vector<int>> binned(bins);
    for (size_t i = 0; i < values.size(); ++i) {
        const float t = at[i].x * sides.normal.x + at[i].y * sides.normal.y - sides.offset - edge.first;
        binned[std::min(bins - 1, size_t(std::lround(t)))].push_back(values[i]);
    }
    edge.level.assign(bins, -1);
    for (size_t b = 0; b < bins; ++b) {
        std::vector<int> &v = binned[b];
        if (v.empty())
            continue;
        edge.level[b] = float(median(v));
    }
    // A distance no ring pixel lies at takes its nearest neighbours' level.
    for (size_t b = 0; b < bins; ++b) {
        if (edge.level[b] >= 0)
            continue;
        size_t l = b, r = b;
        while (l > 0 && edge.level[l] < 0)
            --l;
        while (r + 1 < bins && edge.level[r] < 0)
            ++r;
        const float left = edge.level[l] >= 0 ? edge.level[l] : edge.level[r];
        const float right = edge.level[r] >= 0 ? edge.level[r] : left;
        edge.level[b] = r == l ? left : left + (right - left) * float(b - l) / float(r - l);
    }
    return edge;
}

// A ring around a speck seen as eight sectors around its centre. On a stripe of the photo, or
// where three areas meet, no straight line parts the ring into two flat sides, but each sector
// still lies on one ground or on the border of two. Per sector: its median, its lightest pixel,
// its robust spread, its median next to the speck and how much lighter that is than farther out
// (`ring`: each pixel's distance from the speck, `nearest` and `farthest` those two distances).
struct RingSectors {
    static constexpr int Count = 8;
    bool found = false;
    int level[Count] = {}, top[Count] = {}, next[Count] = {}, fading[Count] = {};
    double spread[Count] = {};
    static int of(float dx, float dy)
    {
        const double turn = std::atan2(double(dy), double(dx)) / (2 * CV_PI) + 0.5;
        return std::clamp(int(turn * Count), 0, Count - 1);
    }
};

RingSectors ringSectors(const std::vector<int> &values, const std::vector<cv::Point2f> &at,
                        const std::vector<int> &ring, int nearest, int farthest, double noise)
{
    RingSectors out;
    std::vector<int> part[RingSectors::Count], nearPart[RingSectors::Count], farPart[RingSectors::Count];
    for (size_t i = 0; i < values.size(); ++i) {
        const int k = RingSectors::of(at[i].x, at[i].y);
        part[k].push_back(values[i]);
        if (ring[i] == nearest)
            nearPart[k].push_back(values[i]);
        else if (ring[i] == farthest)
            farPart[k].push_back(values[i]);
    }
    for (int k = 0; k < RingSectors::Count; ++k) {
        if (part[k].size() < 3 || nearPart[k].empty() || farPart[k].empty())
            return out;
        out.level[k] = median(part[k]);
        out.top[k] = *std::max_element(part[k].begin(), part[k].end());
        out.next[k] = median(nearPart[k]);
        out.fading[k] = out.next[k] - median(farPart[k]);
        for (int &v : part[k])
            v = std::abs(v - out.level[k]);
        out.spread[k] = std::max(1.4826 * median(part[k]), std::max(1.0, noise));
    }
    out.found = true;
    return out;
}

// Specks lighter than their surroundings (the caller inverts the photo for dark ones). From each
// local peak of the detector's response, the speck is what stays above half its height within a
// few pixels of the peak. Dust is small, round, sharp-edged and of one tone, and sits on its
// surroundings: a ring around it is flat (its robust spread a fraction of the speck's contrast),
// holds nothing nearly as light, and is as light next to the speck as farther out (a highlight
// fades into its surroundings). Texture gives many small spots close together (foam, grass,
// stars); dust few. On the photo reduced `reduced` times (the widest specks), a speck's edge is
// softer, four times reduced as soft as a highlight's, and eight times its ring may hold a
// neighbour; what is found there is judged again at full size (widerSpecks).
void findSpecks(const cv::Mat &photo, const cv::Mat &response, double noise, double minimum, double factor,
                bool light, std::vector<Candidate> &candidates, int reduced = 1)
{
    // Pixels are addressed by their index below.
    const cv::Mat g = photo.isContinuous() ? photo : photo.clone();
    constexpr int Reach = 5;               // a speck ends within this many pixels of its peak
    constexpr int MaxArea = 30;
    constexpr int RingIn = 2, RingOut = 4; // the ring's distance from the speck (chessboard)
    constexpr int Pad = RingOut + 1;
    constexpr int Side = 2 * (Reach + Pad) + 1;
    constexpr int Crowd = 14, CrowdLimit = 4;
    const int width = g.cols, height = g.rows;

    cv::Mat peaks;
    cv::dilate(response, peaks, cv::Mat());
    std::vector<std::pair<int, int>> seeds;
    // The least whole level at or above the minimum.
    const int least = int(std::clamp(std::ceil(minimum), 0.0, 256.0));
    for (int y = 0; y < height; ++y) {
        const uchar *r = response.ptr<uchar>(y), *top = peaks.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        // Sixteen pixels at a time past those that are no seed (most of them).
        const cv::v_uint8x16 vLeast = cv::v_setall_u8(uchar(std::min(least, 255)));
        for (; x + 16 <= width; x += 16) {
            const cv::v_uint8x16 v = cv::v_load(r + x);
            if (!cv::v_check_any((v >= vLeast) & (v == cv::v_load(top + x))))
                continue;
            for (int k = x; k < x + 16; ++k)
                if (r[k] >= least && r[k] == top[k])
                    seeds.emplace_back(r[k], y * width + k);
        }
#endif
        for (; x < width; ++x)
            if (r[x] >= least && r[x] == top[x])
                seeds.emplace_back(r[x], y * width + x);
    }
    std::sort(seeds.begin(), seeds.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    // Pixels already part of a speck or of something too large for one.
    cv::Mat seen(g.size(), CV_8U, cv::Scalar(0));
    const uchar *pixels = g.ptr<uchar>(0);
    uchar *done = seen.ptr<uchar>(0);
    // Chessboard distance from the speck in a window around the peak (255: beyond the ring).
    std::vector<uchar> distance(size_t(Side * Side)), grown(size_t(Side * Side));
    std::vector<int> queue, region, ring, near, far;
    struct Around {
        float dx, dy; // from the speck's centre
        int value, distance;
    };
    std::vector<Around> around;
    std::vector<cv::Point2f> ringAt;
    struct Found {
        Candidate candidate;
        int x, y;
        bool dust, stark;
        double contrast;
        bool twinned = false; // judged with a twin left out of its ring
    };
    std::vector<Found> found;
    const int centre = Reach + Pad;
    // A speck bulging from one side of a straight edge into the other, where that side is near the
    // speck's tone (dark dust touching a dark area, light dust on the border of a light one): half
    // its height runs on into that side. Seen against the edge's profile, taken from a ring around
    // the seed, it is a compact spot of one tone standing out on the other side with a sharp edge,
    // and the ring lies close to the profile all round: the edge runs straight on past it. A thing
    // of the photo that bulges so (a knob on a bar's end, a stripe's tip, a corner) bends or ends
    // the edge there, or is shaded.
    std::vector<int> annulus, bulge;
    std::vector<cv::Point2f> annulusAt;
    std::vector<double> residual, work;
    std::vector<float> excess(size_t(Side * Side));
    std::vector<uchar> in;
    // The seed lies in the part beyond the edge, off the speck's middle: it may reach a pixel
    // farther from it than a speck from its peak.
    constexpr int Far = Reach + 1;
    // What bulges may fill most of the window within that reach: dust 15 px across at full size
    // is 7 or 8 px across on the photo halved.
    constexpr int BulgeArea = 50;
    // The rings' offsets, and how splitRing parts each when it lies wholly inside the photo (the
    // same for every search: made once). A small speck's bulge is judged on a ring close around
    // it as well (`close`): the wider one reaches past the edge it lies on into what lies beyond
    // (a band's other border, lettering). A pixel farther out (`ring` 2) it takes only a speck
    // standing far out of the edge's texture: there a patch of the photo wedged between darker
    // things passes too.
    constexpr int CloseFar[3] = {Far, 3, 4}, CloseArea[3] = {BulgeArea, 20, 30};
    auto ringOf = [](float inner, float outer) {
        const int half = int(std::ceil(outer));
        std::vector<cv::Point2f> offsets;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                const float d = std::hypot(float(dx), float(dy));
                if (d >= inner && d <= outer)
                    offsets.emplace_back(float(dx), float(dy));
            }
        return offsets;
    };
    static const std::vector<cv::Point2f> rings[3] = {ringOf(Far + 1.0f, Reach + Pad - 0.5f),
                                                      ringOf(CloseFar[1] + 1.0f, CloseFar[1] + 3.5f),
                                                      ringOf(CloseFar[2] + 1.0f, CloseFar[2] + 3.5f)};
    auto planOf = [](const std::vector<cv::Point2f> &ring) {
        RingPlan plan;
        plan.build(ring);
        return plan;
    };
    static const RingPlan plans[3] = {planOf(rings[0]), planOf(rings[1]), planOf(rings[2])};
    // How far the middle of the last bulge looked at lay from its seed.
    int offX = 0, offY = 0;
    auto bulgeAt = [&](int sx, int sy, Found &out, int ring = 0) {
        const std::vector<cv::Point2f> &fullRing = rings[ring];
        const RingPlan &fullPlan = plans[ring];
        const bool close = ring > 0;
        const int far = CloseFar[ring], area = CloseArea[ring];
        offX = offY = 0;
        annulus.clear(), annulusAt.clear();
        const bool inside = sx >= centre && sy >= centre && sx + centre < width && sy + centre < height;
        for (const cv::Point2f &d : fullRing) {
            const int px = sx + int(d.x), py = sy + int(d.y);
            if (!inside && (px < 0 || py < 0 || px >= width || py >= height))
                continue;
            annulus.push_back(pixels[py * width + px]);
            annulusAt.push_back(d);
        }
        if (10 * annulus.size() < 9 * fullRing.size())
            return false;
        // The profile lies nowhere below the ring's darkest pixel: what cannot stand out from that
        // by the stark contrast is no bulge, and the ring need not be split.
        int brightest = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 4 && sx + dx >= 0 && sy + dy >= 0 && sx + dx < width && sy + dy < height)
                    brightest = std::max(brightest, int(pixels[(sy + dy) * width + sx + dx]));
        if (brightest - *std::min_element(annulus.begin(), annulus.end()) < std::max(minimum, double(StarkContrast)))
            return false;
        const RingSides sides = annulus.size() == fullRing.size() ? splitRing(annulus, annulusAt, noise, fullPlan)
                                                                  : splitRing(annulus, annulusAt, noise);
        if (!sides.found || std::abs(sides.level[0] - sides.level[1]) < EdgeStep * std::max(sides.spread[0], sides.spread[1]))
            return false;
        const EdgeProfile edge = edgeProfile(annulus, annulusAt, sides);
        residual.resize(annulus.size());
        for (size_t i = 0; i < annulus.size(); ++i)
            residual[i] = annulus[i] - edge.at(annulusAt[i].x, annulusAt[i].y);
        double middle;
        const double sigma = std::max(robustSpread(residual, middle, work), std::max(1.0, noise));
        // The speck against the profile: its most standing out pixel next to the seed.
        int best = -1;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const int dx = x - centre, dy = y - centre, px = sx + dx, py = sy + dy;
                float &e = excess[size_t(y * Side + x)];
                e = -255;
                if (std::abs(dx) > far || std::abs(dy) > far || px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                e = float(pixels[py * width + px] - edge.at(float(dx), float(dy)));
                if (dx * dx + dy * dy <= 4 && (best < 0 || e > excess[size_t(best)]))
                    best = y * Side + x;
            }
        const double top = best < 0 ? 0 : excess[size_t(best)];
        if (top < std::max(minimum, double(StarkContrast)) || top < factor * sigma || (ring == 2 && top < 25 * sigma))
            return false;
        // What stands out by half as much, within reach of the seed.
        bulge.assign(1, best);
        in.assign(size_t(Side * Side), 0);
        in[size_t(best)] = 1;
        for (size_t i = 0; i < bulge.size(); ++i) {
            const int x = bulge[i] % Side, y = bulge[i] / Side;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    const size_t j = size_t(ny * Side + nx);
                    if (in[j] || excess[j] < 0.5 * top)
                        continue;
                    if (std::abs(nx - centre) >= far || std::abs(ny - centre) >= far || bulge.size() >= size_t(area))
                        return false;
                    in[j] = 1;
                    bulge.push_back(int(j));
                }
        }
        // (Close around it, a speck of a pixel or two is as often a glint of the photo on an edge.)
        if (close && bulge.size() < 4)
            return false;
        Shape shape;
        std::vector<int> tones;
        for (const int i : bulge) {
            const int x = i % Side, y = i / Side;
            ++shape.area;
            shape.sx += x, shape.sy += y;
            shape.sxx += double(x) * x, shape.syy += double(y) * y, shape.sxy += double(x) * y;
            tones.push_back(pixels[(sy + y - centre) * width + sx + x - centre]);
        }
        offX = int(std::lround(shape.sx / shape.area)) - centre, offY = int(std::lround(shape.sy / shape.area)) - centre;
        // As wide as long up to half a disk beyond the edge, and reaching out from it no farther
        // than it is wide along it (a stripe's tip or a tab reaches farther); of one tone, its
        // edge sharp.
        if (shape.length() > 2.0 * std::max(1.0, shape.spread()))
            return false;
        float deepest = -1e9f, nearest = 1e9f, left = 1e9f, right = -1e9f;
        for (const int i : bulge) {
            const float dx = float(i % Side - centre), dy = float(i / Side - centre);
            const float t = dx * sides.normal.x + dy * sides.normal.y, u = dy * sides.normal.x - dx * sides.normal.y;
            deepest = std::max(deepest, t), nearest = std::min(nearest, t);
            left = std::min(left, u), right = std::max(right, u);
        }
        if (deepest - nearest > right - left + 0.5f)
            return false;
        std::nth_element(tones.begin(), tones.begin() + long(tones.size() / 2), tones.end());
        const int flatTop = tones[tones.size() / 2], peak = *std::max_element(tones.begin(), tones.end());
        if (peak - flatTop > 0.15 * top)
            return false;
        double rim = 0;
        int rimCount = 0;
        std::vector<int> pixelsOut;
        const double edgeLevel = std::max(2.0 * sigma, 0.1 * top);
        for (int y = 1; y + 1 < Side; ++y)
            for (int x = 1; x + 1 < Side; ++x) {
                const size_t i = size_t(y * Side + x);
                const int px = sx + x - centre, py = sy + y - centre;
                if (in[i]) {
                    pixelsOut.push_back(py * width + px);
                    continue;
                }
                bool next = false;
                for (int dy = -1; dy <= 1 && !next; ++dy)
                    for (int dx = -1; dx <= 1 && !next; ++dx)
                        next = in[size_t((y + dy) * Side + x + dx)];
                if (!next || excess[i] <= -255)
                    continue;
                rim += excess[i], ++rimCount;
                if (excess[i] > edgeLevel)
                    pixelsOut.push_back(py * width + px);
            }
        // Twice reduced, a wide speck out of focus that stands twice as far out as dust must keeps
        // more of its soft edge in the rim next to it.
        const double rimShare = reduced >= 4 ? 0.35 : reduced >= 2 && top >= 2 * factor * sigma ? 0.3 : 0.2;
        if (rimCount && rim / rimCount > rimShare * top)
            return false;
        // Nothing on the ring nearly as light against the edge, and the edge straight all round:
        // hardly a ring pixel strays from its profile by a quarter of the speck's height (a corner
        // or a step along the edge does, over a part of the ring).
        // (On the closest ring a pixel's place across a sharp edge is known to about a pixel: it
        // strays by what lies beyond the profile anywhere within that.)
        size_t astray = 0;
        for (size_t i = 0; i < residual.size(); ++i) {
            double &r = residual[i];
            r = r - middle;
            if (ring == 1) {
                double lo = r, hi = r;
                for (const float shift : {-0.75f, 0.75f}) {
                    const double o = annulus[i] - middle -
                                     edge.at(annulusAt[i].x + shift * sides.normal.x, annulusAt[i].y + shift * sides.normal.y);
                    lo = std::min(lo, o), hi = std::max(hi, o);
                }
                r = lo > 0 ? lo : hi < 0 ? hi : 0;
            }
            astray += std::abs(r) > 0.25 * top ? 1 : 0;
        }
        if (40 * astray > residual.size())
            return false;
        const size_t high = residual.size() * 9 / 10;
        std::nth_element(residual.begin(), residual.begin() + long(high), residual.end());
        if (residual[high] > std::clamp(0.25 * top / (factor * sigma), 0.25, 0.5) * top)
            return false;
        for (const int i : bulge)
            done[(sy + i / Side - centre) * width + sx + i % Side - centre] = 1;
        out = Found{{std::move(pixelsOut), std::min(top / (factor * sigma), 2.0), false, light}, sx, sy, true, false, top};
        out.candidate.sided = true;
        out.candidate.bulge = true;
        return true;
    };
    // A wide speck's seed may lie off its middle, where the ring around it crosses the speck's
    // soft edge: looked at again from the middle of the bulge found there.
    auto bulgeAround = [&](int sx, int sy, Found &out) {
        if (bulgeAt(sx, sy, out) || ((offX || offY) && bulgeAt(sx + offX, sy + offY, out)))
            return true;
        // (Twice reduced only: finer, what bulges so little is the small dust the seeds see whole.)
        if (reduced != 2)
            return false;
        for (const int ring : {1, 2})
            if (bulgeAt(sx, sy, out, ring) || ((offX || offY) && bulgeAt(sx + offX, sy + offY, out, ring)))
                return true;
        return false;
    };
    // Spots beside a speck taken for its twins (see below), in the speck's window.
    std::vector<uchar> twin(size_t(Side * Side), 0);
    constexpr int Beyond = 4 * centre + 1; // what a twin in the ring may reach
    std::vector<uchar> visited;
    std::vector<int> spot;
    auto markTwins = [&](int sx, int sy, int peak) -> bool {
        std::vector<int> raw;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const int d = distance[size_t(y * Side + x)], px = sx + x - centre, py = sy + y - centre;
                if (d >= RingIn && d <= RingOut && px >= 0 && py >= 0 && px < width && py < height)
                    raw.push_back(pixels[py * width + px]);
            }
        if (raw.size() < 12)
            return false;
        const int base = median(raw), height = peak - base, half = base + (height + 1) / 2;
        // (Where nothing in the ring comes near its tone, as dust may not, the speck is judged as it lies.)
        const size_t high = raw.size() * 9 / 10;
        std::nth_element(raw.begin(), raw.begin() + long(high), raw.end());
        if (height < minimum || 4 * (raw[high] - base) <= height)
            return false;
        visited.assign(size_t(Beyond * Beyond), 0);
        bool marked = false;
        auto at = [&](int px, int py) -> uchar & {
            return visited[size_t((py - sy + 2 * centre) * Beyond + px - sx + 2 * centre)];
        };
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const int d = distance[size_t(y * Side + x)], px = sx + x - centre, py = sy + y - centre;
                if (d < RingIn || d > RingOut || px < 0 || py < 0 || px >= width || py >= height ||
                    pixels[py * width + px] < half || at(px, py))
                    continue;
                // The spot: what stands out by half the speck's height, joined to this ring pixel.
                bool alone = true;
                int top = 0;
                Shape form;
                spot.clear();
                queue.assign(1, py * width + px);
                at(px, py) = 1;
                while (!queue.empty()) {
                    const int i = queue.back();
                    queue.pop_back();
                    const int qx = i % width, qy = i / width;
                    spot.push_back(i);
                    top = std::max(top, int(pixels[i]));
                    ++form.area;
                    form.sx += qx, form.sy += qy, form.sxx += double(qx) * qx, form.syy += double(qy) * qy;
                    form.sxy += double(qx) * qy;
                    for (int v = qy - 1; v <= qy + 1; ++v)
                        for (int u = qx - 1; u <= qx + 1; ++u) {
                            if (u < 0 || v < 0 || u >= width || v >= height || pixels[v * width + u] < half)
                                continue;
                            const int wx = u - sx + centre, wy = v - sy + centre;
                            const bool inWindow = wx >= 0 && wy >= 0 && wx < Side && wy < Side;
                            // Joined to the speck itself, or running on past a speck's reach: no twin.
                            if ((inWindow && distance[size_t(wy * Side + wx)] == 0) ||
                                std::abs(u - px) > 2 * Reach || std::abs(v - py) > 2 * Reach) {
                                alone = false;
                                continue;
                            }
                            uchar &seenHere = at(u, v);
                            if (!seenHere)
                                seenHere = 1, queue.push_back(v * width + u);
                        }
                }
                if (!alone || form.area < 3 || form.area > MaxArea || 4 * std::abs(top - peak) > height ||
                    form.length() > 1.9 * std::max(1.0, form.spread()))
                    continue;
                marked = true;
                for (const int i : spot)
                    for (int v = i / width - 1; v <= i / width + 1; ++v)
                        for (int u = i % width - 1; u <= i % width + 1; ++u) {
                            const int wx = u - sx + centre, wy = v - sy + centre;
                            if (wx >= 0 && wy >= 0 && wx < Side && wy < Side)
                                twin[size_t(wy * Side + wx)] = 1;
                        }
            }
        // Ringed by such spots (a dot among alike dots of the photo), the speck is judged with them.
        size_t left = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const int d = distance[size_t(y * Side + x)];
                left += d >= RingIn && d <= RingOut && !twin[size_t(y * Side + x)] ? 1 : 0;
            }
        if (4 * left < 3 * raw.size()) {
            std::fill(twin.begin(), twin.end(), uchar(0));
            return false;
        }
        return marked;
    };
    for (const auto &seed : seeds) {
        if (done[seed.second])
            continue;
        const int sx = seed.second % width, sy = seed.second / width;
        // The speck: what stays above `threshold` within Reach of the peak.
        auto flood = [&](int threshold) {
            std::fill(distance.begin(), distance.end(), uchar(255));
            queue.assign(1, seed.second);
            region.clear();
            distance[size_t(centre * Side + centre)] = 0;
            while (!queue.empty()) {
                const int at = queue.back();
                queue.pop_back();
                region.push_back(at);
                const int x = at % width, y = at / width;
                if (std::abs(x - sx) >= Reach || std::abs(y - sy) >= Reach || int(region.size()) > 2 * MaxArea)
                    return false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        uchar &d = distance[size_t((ny - sy + centre) * Side + nx - sx + centre)];
                        if (d == 0 || pixels[ny * width + nx] < threshold)
                            continue;
                        d = 0;
                        queue.push_back(ny * width + nx);
                    }
                }
            }
            return true;
        };
        bool compact = flood(pixels[seed.second] - seed.first / 2);
        // Across an edge between two areas, or on a busy ground, half the speck's height may run
        // into what is nearer its tone; a speck of one tone with a sharp edge still stands whole at
        // three quarters. Such a speck is judged only against the two sides of its ring or as a
        // stark one, below, and only four times reduced and more, where the widest dust is as
        // small as a seed's reach; finer, a piece of a larger light thing cut off there would pass
        // for it.
        for (const int at : region)
            done[at] = 1;
        bool tight = false;
        if (!compact && reduced >= 4)
            compact = tight = flood(pixels[seed.second] - seed.first / 4);
        if (!compact) {
            Found f;
            // (Four times reduced and more, a bulge as wide as the detector is a shape of the photo,
            // a dark window's corner, far more often than dust; the halved photo sees such dust
            // twice reduced.)
            if (reduced <= 2 && seed.first >= SidedContrast && bulgeAround(sx, sy, f))
                found.push_back(std::move(f));
            continue;
        }

        Shape shape;
        int peak = 0;
        for (const int at : region) {
            const int x = at % width, y = at / width;
            ++shape.area;
            shape.sx += x, shape.sy += y;
            shape.sxx += double(x) * x, shape.syy += double(y) * y, shape.sxy += double(x) * y;
            peak = std::max(peak, int(pixels[at]));
        }

        // Grow the distance step by step (minimum over 3 × 3, along rows, then columns), within
        // the square it can reach by then: the speck lies within Reach - 1 of the peak.
        for (int step = 1; step <= RingOut; ++step) {
            grown = distance;
            const int lo = std::max(0, centre - (Reach - 1 + step)), hi = std::min(Side - 1, centre + Reach - 1 + step);
            for (int y = std::max(0, lo - 1); y <= std::min(Side - 1, hi + 1); ++y)
                for (int x = std::max(1, lo); x <= std::min(Side - 2, hi); ++x) {
                    const size_t i = size_t(y * Side + x);
                    grown[i] = std::min({distance[i - 1], distance[i], distance[i + 1]});
                }
            for (int y = std::max(1, lo); y <= std::min(Side - 2, hi); ++y)
                for (int x = lo; x <= hi; ++x) {
                    const size_t i = size_t(y * Side + x);
                    if (distance[i] == 255 && std::min({grown[i - Side], grown[i], grown[i + Side]}) < 255)
                        distance[i] = uchar(step);
                }
        }
        // Dust comes in clusters: a second speck close beside this one lies in its ring, where it
        // passes for structure of the speck's tone. Four times reduced and more, a spot in the ring
        // that ends within a speck's reach, compact and standing out about as far, is left out of
        // the ring with the pixel around it; a texture of many alike dots is still a crowd (below).
        std::fill(twin.begin(), twin.end(), uchar(0));
        const bool twinned = reduced >= 4 && markTwins(sx, sy, peak);
        ring.clear(), near.clear(), far.clear(), around.clear(), ringAt.clear();
        int fullRing = 0;
        double rimSum = 0;
        int rimCount = 0;
        const double mx = shape.sx / shape.area, my = shape.sy / shape.area;
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                const int d = distance[size_t(y * Side + x)];
                if (d < 1 || d > RingOut)
                    continue;
                fullRing += d >= RingIn ? 1 : 0;
                const int px = sx + x - centre, py = sy + y - centre;
                if (px < 0 || py < 0 || px >= width || py >= height || twin[size_t(y * Side + x)])
                    continue;
                around.push_back({float(px - mx), float(py - my), pixels[py * width + px], d});
                if (d >= RingIn) {
                    ring.push_back(pixels[py * width + px]);
                    ringAt.emplace_back(float(px - mx), float(py - my));
                }
            }
        }
        // Everything around the speck judged with the photo's slope under it taken out.
        const cv::Vec2d slope = ring.size() >= 12 ? ringSlope(ring, ringAt) : cv::Vec2d(0, 0);
        const double tilted = slope == cv::Vec2d(0, 0) ? 1.0 : TiltMargin;
        ring.clear();
        for (const Around &a : around) {
            const int v = int(std::lround(a.value - slope[0] * a.dx - slope[1] * a.dy));
            if (a.distance == 1)
                rimSum += v, ++rimCount;
            else
                ring.push_back(v);
            if (a.distance == RingIn)
                near.push_back(v);
            else if (a.distance == RingOut)
                far.push_back(v);
        }
        // A ring mostly cut off by the picture's border cannot tell a speck from a wedge's tip.
        if (ring.size() < 12 || 10 * ring.size() < 6 * size_t(fullRing) || near.empty() || far.empty())
            continue;
        const int level = median(ring);
        const size_t high = ring.size() * 9 / 10;
        std::nth_element(ring.begin(), ring.begin() + long(high), ring.end());
        const int lightest = ring[high];
        const int ringTop = *std::max_element(ring.begin() + long(high), ring.end());
        double deviation = 0;
        for (int &v : ring)
            v = std::abs(v - level), deviation += v;
        deviation /= double(ring.size());
        const double sigma = std::max(tilted * 1.4826 * median(ring), std::max(1.0, noise));
        const double contrast = peak - level;
        if (contrast < minimum)
            continue;
        // Dust is of one tone (an opaque particle, a hole down to the paper); a spot of the photo
        // is shaded across.
        std::vector<int> top;
        for (const int at : region)
            top.push_back(pixels[at]);
        const int flatTop = median(top);
        // Nothing in the ring nearly as light: a quarter of the contrast for a speck just clear of
        // its texture, up to a half for one standing twice as far out of it.
        const double nearlyAsLight = reduced >= 8 ? 0.5 : std::clamp(0.25 * contrast / (factor * sigma), 0.25, 0.5);
        const double rimShare = reduced >= 4 ? 0.35 : 0.2;
        // On the reduced photo a wide speck with a soft edge (a particle out of focus) leaves up
        // to half its contrast in the rim next to it. It is of one tone over most of what stands
        // out by half, stands out of its ground twice as far as dust must, and its ring lies
        // whole in the photo and as light next to it as farther out. A soft highlight or dot of
        // the photo peaks in its middle or fades on into the ring; one cut by the border is
        // judged as before.
        auto wholeEvenRing = [&] {
            return ring.size() == size_t(fullRing) && std::abs(median(near) - median(far)) <= 0.05 * contrast;
        };
        auto ofOneTone = [&] {
            int plateau = 0;
            for (const int at : region)
                plateau += 5 * (pixels[at] - level) >= 4 * contrast ? 1 : 0;
            return 2 * plateau >= shape.area;
        };
        const bool softEdge = reduced >= 2 && contrast >= 2 * factor * sigma && wholeEvenRing() && ofOneTone();
        const double speckRim = softEdge ? 0.5 : rimShare;
        // Every small spot counts towards a crowd; only a clear one may be dust.
        const bool dust = !tight && contrast >= factor * sigma && shape.area <= MaxArea &&
                          shape.length() <= 1.9 * std::max(1.0, shape.spread()) &&
                          lightest - level <= nearlyAsLight * contrast &&
                          std::abs(median(near) - median(far)) <= 0.1 * contrast &&
                          (rimCount ? rimSum / rimCount : level) - level <= speckRim * contrast &&
                          peak - flatTop <= 0.25 * contrast;
        // A wide speck of a tone far from everything around it (white or black dust on wood, cloth,
        // foliage) is dust however busy that ground: nothing in its ring rises past two thirds of
        // its contrast, its edge is sharp and its top flat. A highlight of the photo sits in
        // structure of its own tone, or fades out, or peaks in its middle, and fails that.
        // On a grain of streaks narrower than the speck (wood) the ring's lightest pixel may come
        // nearer its tone: there the photo is judged at the speck's own scale, each pixel by its
        // darkest neighbour. The speck so judged stays of one tone (it is three pixels across and
        // more; a dark hole of the photo that small is as narrow as the structure in its ring),
        // and nothing in its ring rises past half its contrast.
        auto broad = [&](int px, int py) {
            return extremeAround(g, px, py, true) - slope[0] * (px - mx) - slope[1] * (py - my);
        };
        auto acrossGrain = [&] {
            double own = -255, ringBroad = -255;
            for (const int at : region)
                own = std::max(own, broad(at % width, at / width));
            if (own - level < 0.75 * contrast)
                return false;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    const int d = distance[size_t(y * Side + x)];
                    const int px = sx + x - centre, py = sy + y - centre;
                    if (d >= RingIn && d <= RingOut && px >= 0 && py >= 0 && px < width && py < height)
                        ringBroad = std::max(ringBroad, broad(px, py));
                }
            return ringBroad - level <= 0.5 * contrast;
        };
        const bool grain = ringTop - level > 0.65 * contrast;
        auto starkWith = [&](double rimLimit) {
            return !dust && reduced >= 2 && contrast >= StarkContrast && shape.area <= MaxArea &&
                   shape.length() <= 1.9 * std::max(1.0, shape.spread()) &&
                   median(near) - median(far) <= 0.2 * contrast &&
                   (rimCount ? rimSum / rimCount : level) - level <= rimLimit * contrast &&
                   peak - flatTop <= 0.15 * contrast &&
                   (!grain || (ringTop - level <= 0.85 * contrast && acrossGrain()));
        };
        bool stark = starkWith(speckRim);
        // The rim's mean height above the ground (`groundAt` an offset from the speck's centre) each
        // of its pixels lies on, as a share of the speck's height above that ground.
        auto rimAbove = [&](auto groundAt) {
            double sum = 0;
            int count = 0;
            for (const Around &a : around) {
                if (a.distance != 1)
                    continue;
                const int ground = groundAt(a.dx, a.dy);
                sum += double(a.value - ground) / std::max(1, peak - ground), ++count;
            }
            return count ? sum / count : 0.0;
        };
        // Reduced, a speck beside a ground far flatter than the step to it shows as surely when
        // fainter than it must be beside an edge's blend: twice as far out of that ground as dust.
        auto besideFlat = [&](double flat) {
            return reduced >= 2 ? std::min(double(SidedContrast), 2 * factor * flat) : double(SidedContrast);
        };
        // On or beside an edge between two areas of the photo the ring is two flat grounds: dust
        // there stands out from each, by as much as it must from one ground, with nothing on
        // either side nearly as light, its edge sharp and its top flat against the nearer one. A
        // highlight or a dot of the photo on an edge fades into the side of its own tone. The sides
        // must be flatter than the ring with its slope taken out: shading is judged above. (By its
        // mean deviation as well: a band beside the speck, less than half the ring, escapes the
        // ring's median.)
        RingSides sides;
        // (The nearer side lies past the ring's median: the speck stands out from it by less.)
        if (!dust && !stark && contrast >= SidedContrast && peak - flatTop <= 0.25 * contrast && shape.area <= MaxArea &&
            shape.length() <= 1.9 * std::max(1.0, shape.spread())) {
            std::vector<int> raw;
            for (const Around &a : around)
                if (a.distance >= RingIn)
                    raw.push_back(a.value);
            const RingSides s = splitRing(raw, ringAt, noise);
            const int nearer = s.found ? std::max(s.level[0], s.level[1]) : 255;
            const double least = peak - nearer;
            // (Its top judged against the farther side as well: a speck nearly of the nearer one's
            // tone is shaded across where it merges with it.)
            const double farthest = peak - std::min(s.level[0], s.level[1]);
            const double needed = besideFlat(s.spread[s.level[0] >= s.level[1] ? 0 : 1]);
            if (s.found && least >= std::max(minimum, needed) &&
                peak - flatTop <= std::max(0.25 * least, 0.1 * farthest) &&
                std::abs(s.level[0] - s.level[1]) >= EdgeStep * std::max(s.spread[0], s.spread[1]) &&
                std::max(s.spread[0], s.spread[1]) < std::max(sigma, deviation)) {
                bool clear = true;
                std::vector<int> nearSide[2], farSide[2];
                for (const Around &a : around) {
                    const int k = s.side(a.dx, a.dy);
                    if (a.distance == RingIn)
                        nearSide[k].push_back(a.value);
                    else if (a.distance == RingOut)
                        farSide[k].push_back(a.value);
                }
                for (int k = 0; k < 2 && clear; ++k) {
                    const double c = peak - s.level[k];
                    clear = c >= factor * s.spread[k] && s.top[k] - s.level[k] <= 0.5 * c && !nearSide[k].empty() &&
                            !farSide[k].empty();
                    if (clear) {
                        // As light next to the speck as farther out: a highlight fades out.
                        const int fading = median(nearSide[k]) - median(farSide[k]);
                        clear = std::abs(fading) <= 0.2 * c;
                    }
                }
                // Along the line only the edge's own blend of the two sides: a strip of the speck's
                // tone running into it (a knob on the end of a lever) lies there.
                clear = clear && s.band - nearer <= 0.5 * least;
                // The rim next to a speck cut at three quarters of its height holds its soft edge.
                const double rimHeight = rimAbove([&](float dx, float dy) { return s.level[s.side(dx, dy)]; });
                if (clear && rimHeight <= (tight ? 0.5 : rimShare))
                    sides = s;
            }
        }
        // On a stripe of the photo, or where three areas meet, the ring is more than two grounds:
        // dust there stands out from every sector of it by as much as it must from one ground,
        // each sector flat beside that and with nothing nearly as light, its edge sharp and its
        // top as flat against the nearest as a stark speck's (a round thing of the photo among
        // others, a knob or a ball, is shaded across). It is about as wide as long: a piece of one
        // area that the others cut off is as long as they leave it. A highlight fades out on every
        // side, lighter next to it than any ground; a step beside a speck makes sectors lighter
        // next to it than farther out only as light as the ground the speck lies on.
        RingSectors sectors;
        if (!dust && !stark && !sides.found && contrast >= SidedContrast && peak - flatTop <= 0.25 * contrast &&
            shape.area <= MaxArea && shape.length() <= 1.5 * std::max(1.2, shape.spread())) {
            std::vector<int> raw, ringDistance;
            for (const Around &a : around)
                if (a.distance >= RingIn)
                    raw.push_back(a.value), ringDistance.push_back(a.distance);
            const RingSectors r = ringSectors(raw, ringAt, ringDistance, RingIn, RingOut, noise);
            const int top = int(std::max_element(r.level, r.level + RingSectors::Count) - r.level);
            const int nearest = r.found ? r.level[top] : 255;
            const double least = peak - nearest;
            bool clear = r.found && least >= std::max(minimum, besideFlat(r.spread[top])) && peak - flatTop <= 0.15 * least;
            int fading = 0;
            for (int k = 0; k < RingSectors::Count && clear; ++k) {
                const double c = peak - r.level[k];
                // (A sector on the border of two grounds is as rough as half their step.)
                clear = c >= 0.5 * factor * r.spread[k] && r.top[k] - r.level[k] <= 0.5 * c;
                fading += r.fading[k] > 0.2 * c && r.next[k] - nearest > 0.2 * least ? 1 : 0;
            }
            // Reduced, a soft speck whose top is flat (dust out of focus is opaque; a highlight
            // peaks) and whose ring fades nowhere keeps its soft edge in the rim. (Three pixels
            // across at least: a spot of two is flat on top whatever it is.)
            const bool soft = reduced >= 2 && fading == 0 && shape.area >= 9 && peak - flatTop <= 0.05 * least &&
                              ring.size() == size_t(fullRing);
            if (clear && 2 * fading < RingSectors::Count &&
                rimAbove([&](float dx, float dy) { return r.level[RingSectors::of(dx, dy)]; }) <= (tight || soft ? 0.5 : rimShare))
                sectors = r;
        }
        const bool sided = sides.found || sectors.found;
        // Cut at three quarters of its height (the soft border of an area nearer its tone across
        // its top), a stark speck keeps its soft edge in the rim next to it, as one on an edge may,
        // where its ring lies whole in the photo and as light next to it as farther out: a spot of
        // the photo in a gap between others is not. (Cut by the border, the ring is too little to
        // fill it from.)
        if (tight && !stark && !sided && wholeEvenRing())
            stark = starkWith(0.5);
        Found f{{{}, std::min(contrast / (factor * sigma), 2.0), false, light}, sx, sy, dust || stark || sided,
                stark || sided, contrast};
        f.twinned = twinned;
        // A speck cut at three quarters is only taken whole (on an edge, or standing far out of
        // everything around it); else its peaks are free for other seeds. Four times reduced and
        // more, a round plateau flat on top may be dust touching an area nearer its tone than the
        // ground it lies on: the wider search judges it against that edge at full size.
        if (tight && !sided && !stark) {
            if (reduced >= 4 && shape.area >= 9 && peak - flatTop <= 0.1 * contrast &&
                shape.length() <= 1.5 * std::max(1.2, shape.spread()) && ring.size() == size_t(fullRing)) {
                for (const int at : region)
                    done[at] = 1;
                f.dust = true;
                f.candidate.across = true;
                f.candidate.pixels = region;
                found.push_back(std::move(f));
            }
            continue;
        }
        if (tight)
            for (const int at : region)
                done[at] = 1;
        // A stark speck on an edge between two areas stands out from its ring as a whole.
        f.candidate.sided = sided || stark;
        f.candidate.grain = stark && grain;
        if (sides.found) {
            const double spread = std::max(sides.spread[0], sides.spread[1]);
            f.contrast = peak - std::max(sides.level[0], sides.level[1]);
            f.candidate.score = std::min(f.contrast / (factor * spread), 2.0);
        } else if (sectors.found) {
            const double spread = *std::max_element(sectors.spread, sectors.spread + RingSectors::Count);
            f.contrast = peak - *std::max_element(sectors.level, sectors.level + RingSectors::Count);
            f.candidate.score = std::min(f.contrast / (factor * spread), 2.0);
        }
        if (!f.dust) {
            // Touching an area as light as itself across a soft edge, a speck stands whole at half
            // its height but out from one side of its ring only: judged as bulging from that side.
            Found b;
            if (reduced <= 2 && seed.first >= SidedContrast && bulgeAround(sx, sy, b)) {
                found.push_back(std::move(b));
                continue;
            }
            found.push_back(std::move(f));
            continue;
        }

        // The speck's soft rim: next to it and still lighter than the ring (than its own side of
        // an edge).
        const double rim = level + std::max(2.0 * sigma, 0.1 * contrast);
        auto rimAt = [&](int x, int y) {
            if (sectors.found) {
                const int k = RingSectors::of(float(x - mx), float(y - my));
                return sectors.level[k] + std::max(2.0 * sectors.spread[k], 0.1 * f.contrast);
            }
            if (!sided)
                return rim;
            const int k = sides.side(float(x - mx), float(y - my));
            return sides.level[k] + std::max(2.0 * sides.spread[k], 0.1 * f.contrast);
        };
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                const int d = distance[size_t(y * Side + x)];
                const int px = sx + x - centre, py = sy + y - centre;
                if (d > 1 || px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                if (d == 0 || pixels[py * width + px] > rimAt(px, py))
                    f.candidate.pixels.push_back(py * width + px);
            }
        }
        found.push_back(std::move(f));
    }

    // Small spots crowding together are texture.
    const int cells = (width + Crowd - 1) / Crowd;
    std::vector<std::vector<int>> grid(size_t(cells) * size_t((height + Crowd - 1) / Crowd));
    for (size_t i = 0; i < found.size(); ++i)
        grid[size_t(found[i].y / Crowd * cells + found[i].x / Crowd)].push_back(int(i));
    const int rows = int(grid.size()) / cells;
    for (const Found &f : found) {
        if (!f.dust)
            continue;
        // One taken with its twin is one of a pair only with nothing else half as far again
        // around: the end of a row of alike dots of the photo (rivets, beads) has more beyond.
        const int reach = f.twinned ? 3 * Crowd / 2 : Crowd, cellsAround = f.twinned ? 2 : 1;
        int neighbours = 0;
        for (int cy = std::max(0, f.y / Crowd - cellsAround); cy <= std::min(rows - 1, f.y / Crowd + cellsAround); ++cy)
            for (int cx = std::max(0, f.x / Crowd - cellsAround); cx <= std::min(cells - 1, f.x / Crowd + cellsAround); ++cx)
                for (const int j : grid[size_t(cy * cells + cx)]) {
                    const int dx = found[size_t(j)].x - f.x, dy = found[size_t(j)].y - f.y;
                    // Beside a stark speck only spots nearly as strong make a crowd: the
                    // texture it lies on is what it stands far out of.
                    if (f.stark && 2 * found[size_t(j)].contrast < f.contrast)
                        continue;
                    neighbours += (dx || dy) && dx * dx + dy * dy <= reach * reach ? 1 : 0;
                }
        if (neighbours < (f.twinned ? 2 : CrowdLimit))
            candidates.push_back(f.candidate);
    }
}

// Specks wider than the detector (dust, mould spots and holes on a large scan): the speck search on
// the photo reduced `scale` times, where they are as small as the detector sees, each found one
// brought back as the full-size pixels that stand out from the ring around it. Kept only where,
// at full size, the speck is of one tone over most of it, as dust is even with a soft edge; a
// highlight of the photo peaks in its middle. (`secondGrid`: the look on a grid half a reduced
// pixel off, below.)
void widerSpecksOn(const cv::Mat &grey, int scale, const cv::Mat &disc, double noise, double minimum, double factor,
                   std::vector<Candidate> &candidates, std::initializer_list<bool> tones, const cv::Mat &chroma = cv::Mat(),
                   bool secondGrid = false)
{
    const int width = grey.cols, height = grey.rows;
    const int kernel = disc.cols;
    if (width / scale < 4 * kernel || height / scale < 4 * kernel)
        return;
    // Where the reduction's grid cuts a wide speck on or beside an edge, how it shares the speck's
    // pixels with the two sides decides the tests against them: what one grid loses another half a
    // reduced pixel off may see whole. (The pieces a large photo is repaired in start anywhere on
    // the grid.) There only wide round specks judged against the sides of their ring are taken:
    // on one flat ground the first grid sees dust well enough, a spot of a reduced pixel or two is
    // seen whole twice reduced, and a second look at those, or at oval ones, takes the photo's own
    // dark windows, holes and small highlights that the first one rightly left.
    if (!secondGrid && scale == 4) {
        const int half = scale / 2;
        const cv::Rect moved(half, half, width - half, height - half);
        std::vector<Candidate> more;
        widerSpecksOn(grey(moved), scale, disc, noise, minimum, factor, more, tones,
                      chroma.empty() ? chroma : chroma(moved), true);
        for (Candidate &c : more) {
            for (int &at : c.pixels)
                at = (at / moved.width + half) * width + at % moved.width + half;
            candidates.push_back(std::move(c));
        }
    }
    cv::Mat small;
    cv::resize(grey, small, cv::Size(width / scale, height / scale), 0, 0, cv::INTER_AREA);
    const double sx = double(width) / small.cols, sy = double(height) / small.rows;
    // Averaging takes the photo's noise down with the square root of the pixels merged.
    const double smallNoise = noise / scale;
    for (const bool light : tones) {
        cv::Mat response, lifted;
        cv::morphologyEx(small, response, light ? cv::MORPH_TOPHAT : cv::MORPH_BLACKHAT, disc);
        if (light)
            lifted = small;
        else
            cv::subtract(cv::Scalar(255), small, lifted);
        std::vector<Candidate> found;
        findSpecks(lifted, response, smallNoise, minimum, factor, light, found, scale);
        for (Candidate &c : found) {
            if (secondGrid) {
                Shape shape;
                for (const int at : c.pixels) {
                    const double x = at % small.cols, y = at / small.cols;
                    ++shape.area;
                    shape.sx += x, shape.sy += y, shape.sxx += x * x, shape.syy += y * y, shape.sxy += x * y;
                }
                if ((!c.sided && !c.across) || c.pixels.size() < 9 || shape.length() > 1.5 * std::max(1.2, shape.spread()))
                    continue;
            }
            // Specks the full-size search sees are left to it; a spot wider than five detectors with
            // its rim is a thing of the photo (a badge, a lamp), not dust.
            if (scale > 1 && c.pixels.size() < 3)
                continue;
            if (double(c.pixels.size()) * scale * scale > CV_PI * 6.25 * kernel * kernel)
                continue;
            int l = small.cols, t = small.rows, r = 0, b = 0;
            double mx = 0, my = 0;
            for (const int i : c.pixels) {
                const int x = i % small.cols, y = i / small.cols;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
                mx += x + 0.5, my += y + 0.5;
            }
            // Its centre and reach at full size: the rim the search took along, and a pixel more.
            mx = mx / double(c.pixels.size()) * sx, my = my / double(c.pixels.size()) * sy;
            const double reach = std::sqrt(double(c.pixels.size()) / CV_PI) * std::max(sx, sy) + 1.0;
            auto inside = [&](int x, int y) { return std::hypot(x + 0.5 - mx, y + 0.5 - my) <= reach; };
            // The speck's box at full size with a ring of a reduced pixel and more around it.
            const int ring = scale + 2;
            const int x0 = std::max(0, int(l * sx) - ring), x1 = std::min(width - 1, int((r + 1) * sx) + ring);
            const int y0 = std::max(0, int(t * sy) - ring), y1 = std::min(height - 1, int((b + 1) * sy) + ring);
            std::vector<int> around, colourful, broad;
            std::vector<cv::Point2f> aroundAt;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (x < x0 + scale || x > x1 - scale || y < y0 + scale || y > y1 - scale) {
                        around.push_back(grey.at<uchar>(y, x));
                        // On a grain: each ring pixel by its darkest (lightest) neighbour.
                        if (c.grain)
                            broad.push_back(extremeAround(grey, x, y, light));
                        aroundAt.emplace_back(float(x + 0.5 - mx), float(y + 0.5 - my));
                        if (!chroma.empty())
                            colourful.push_back(chroma.at<uchar>(y, x));
                    }
            if (around.size() < 8)
                continue;
            // A grey speck on a ground of a weaker colour (below).
            bool greyOnColour = false;
            if (!chroma.empty()) {
                // Only where the ground is of a strong colour does a channel show more than the luma;
                // or where a grey speck lies on a ground of some colour, whose changes of hue (a
                // flag's stripes) the luma holds as texture and the brightest channel does not.
                std::nth_element(colourful.begin(), colourful.begin() + long(colourful.size() / 2), colourful.end());
                const int ground = colourful[colourful.size() / 2];
                if (ground < SaturatedGround) {
                    std::vector<int> own;
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x)
                            if (inside(x, y))
                                own.push_back(chroma.at<uchar>(y, x));
                    if (4 * ground < SaturatedGround || own.empty())
                        continue;
                    std::nth_element(own.begin(), own.begin() + long(own.size() / 2), own.end());
                    if (4 * own[own.size() / 2] > ground)
                        continue;
                    greyOnColour = true;
                }
            }
            const std::vector<int> ringValues = around;
            std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
            std::vector<int> pixels;
            // Judged against the ring's level, or on an edge between two areas against the side
            // nearer the speck's tone.
            // (`groundAt` the ground's level at an offset from the speck's centre.)
            int step = 0; // between the two sides of an edge a bulging speck lies on
            bool bulging = c.bulge;
            bool busy = false; // the last look, on a busy ground (below)
            // Whether what stands out by half of `peak` (by `standsOut`) inside the reach, with what
            // stands out by a quarter joined to it, is one piece that runs on over a pixel past the
            // reach.
            auto tipOfMore = [&](auto standsOut, int peak) {
                const int far = int(std::ceil(reach)) + 3 * scale;
                const int fx0 = std::max(0, int(mx) - far), fx1 = std::min(width - 1, int(mx) + far);
                const int fy0 = std::max(0, int(my) - far), fy1 = std::min(grey.rows - 1, int(my) + far);
                const int fw = fx1 - fx0 + 1;
                std::vector<uchar> seen(size_t(fw) * size_t(fy1 - fy0 + 1), 0);
                std::vector<cv::Point> todo;
                double farthest = 0;
                int pieces = 0;
                for (int y = fy0; y <= fy1; ++y)
                    for (int x = fx0; x <= fx1; ++x) {
                        uchar &s = seen[size_t((y - fy0) * fw + x - fx0)];
                        if (s || !inside(x, y) || 2 * standsOut(x, y) < peak)
                            continue;
                        ++pieces;
                        s = 1, todo.emplace_back(x, y);
                        while (!todo.empty()) {
                            const cv::Point at = todo.back();
                            todo.pop_back();
                            farthest = std::max(farthest, std::hypot(at.x + 0.5 - mx, at.y + 0.5 - my));
                            for (int v = std::max(fy0, at.y - 1); v <= std::min(fy1, at.y + 1); ++v)
                                for (int u = std::max(fx0, at.x - 1); u <= std::min(fx1, at.x + 1); ++u) {
                                    uchar &t = seen[size_t((v - fy0) * fw + u - fx0)];
                                    if (!t && 4 * standsOut(u, v) >= peak)
                                        t = 1, todo.emplace_back(u, v);
                                }
                        }
                    }
                return pieces == 1 && farthest > reach + 1.0;
            };
            auto judge = [&](auto groundAt) {
                auto rise = [&](int v, float dx, float dy) {
                    const double level = groundAt(dx, dy);
                    return int(std::lround(light ? v - level : level - v));
                };
                auto height = [&](int x, int y) {
                    return rise(grey.at<uchar>(y, x), float(x + 0.5 - mx), float(y + 0.5 - my));
                };
                int peak = 0;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                        if (inside(x, y))
                            peak = std::max(peak, height(x, y));
                if (peak < minimum)
                    return false;
                // On its own: the tip of a light (dark) wedge or strip of the photo, rounded off four
                // times reduced and soft-edged there like such a speck, runs on across the ring. The
                // streaks of a grain the speck was found on cross a little of its ring too, but are
                // narrower than three pixels, as a strip is not.
                size_t onRing = 0, onBroad = 0;
                for (size_t i = 0; i < ringValues.size(); ++i) {
                    onRing += 2 * rise(ringValues[i], aroundAt[i].x, aroundAt[i].y) >= peak ? 1 : 0;
                    if (c.grain)
                        onBroad += 2 * rise(broad[i], aroundAt[i].x, aroundAt[i].y) >= peak ? 1 : 0;
                }
                const size_t crossing = c.grain ? onBroad : onRing;
                if (scale >= 4 && 20 * crossing > ringValues.size()) {
                    // On a busy ground only what comes near the speck's own tone runs on.
                    size_t near = 0;
                    for (size_t i = 0; busy && i < ringValues.size(); ++i)
                        near += 4 * rise(ringValues[i], aroundAt[i].x, aroundAt[i].y) >= 3 * peak ? 1 : 0;
                    if (!busy || 80 * near > ringValues.size())
                        return false;
                }
                // There the ground's parts of a deeper colour (a red stripe beside white ones) are
                // darker on the brightest channel than the ring's level: the rim taken along stops
                // above where a tenth of the ring reaches.
                int rimFloor = 0;
                if (greyOnColour) {
                    std::vector<int> rises;
                    for (size_t i = 0; i < ringValues.size(); ++i)
                        rises.push_back(rise(ringValues[i], aroundAt[i].x, aroundAt[i].y));
                    const size_t high = rises.size() * 9 / 10;
                    std::nth_element(rises.begin(), rises.begin() + long(high), rises.end());
                    rimFloor = std::max(0, rises[high]);
                }
                // One tone: most of what stands out by half the height stands out by four fifths.
                int half = 0, top = 0;
                std::vector<int> tones;
                pixels.clear();
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        if (!inside(x, y))
                            continue;
                        const int v = height(x, y);
                        half += 2 * v >= peak ? 1 : 0;
                        top += 5 * v >= 4 * peak ? 1 : 0;
                        if (2 * v >= peak) {
                            const int g = grey.at<uchar>(y, x);
                            tones.push_back(light ? g : 255 - g);
                        }
                        // The speck with its soft rim, down to a tenth of its height.
                        if (10 * v >= peak && v > rimFloor)
                            pixels.push_back(y * width + x);
                    }
                // Four times reduced and more, a light spot seen as the fewest reduced pixels taken
                // may be the tip of a larger light thing of the photo that the grid cut (a highlight
                // on a cup's rim, a patch on a suit): in one piece with what stands out by a quarter
                // of its height, it runs on past the rim taken along. Dust of one tone ends at its
                // edge, and a cluster of it lies in pieces. (Dark specks run on into the scratches and
                // stripes they lie on.)
                if (light && scale >= 4 && c.pixels.size() < 4 && half < 3 * scale * scale && tipOfMore(height, peak))
                    return false;
                if (!bulging)
                    return 2 * top >= half;
                // Bulging across a soft edge from a side of its own tone (the sides a step nearly its
                // height apart), the speck stands out from the profile by less where it overlaps the
                // edge's blend: its own tone tells it is of one, within a fifth of its height of its
                // lightest over most of what stands out by half.
                if (tones.empty() || 4 * step < 3 * peak)
                    return 5 * top >= 2 * half;
                const int lightest = *std::max_element(tones.begin(), tones.end());
                const long even = std::count_if(tones.begin(), tones.end(), [&](int t) { return 5 * (lightest - t) <= peak; });
                // (Beside an edge a bulging speck's soft rim is half of what is left of it.)
                return 5 * top >= 2 * half || 2 * even >= long(tones.size());
            };
            auto flat = [](int level) { return [level](float, float) { return double(level); }; };
            // Bulging from a side of its own tone: against the edge's profile across the ring.
            // (`straight`: the ring twice as close to the profile, and hardly a tenth of it astray
            // from it by a quarter of the step between the sides.)
            // The ring split by an edge, the edge's profile across it, and how far the ring strays
            // from that profile (`off`, `middle`) and how roughly (`rough`); `step` between the sides.
            struct EdgeFit {
                RingSides sides;
                EdgeProfile edge;
                std::vector<double> off;
                double middle = 0, rough = 0;
            };
            auto fitEdge = [&](EdgeFit &fit) {
                fit.sides = splitRing(ringValues, aroundAt, noise);
                if (!fit.sides.found)
                    return false;
                // The ring is judged against the profile: across a soft edge the sides hold its blend.
                fit.edge = edgeProfile(ringValues, aroundAt, fit.sides);
                fit.off.resize(ringValues.size());
                for (size_t i = 0; i < ringValues.size(); ++i)
                    fit.off[i] = ringValues[i] - fit.edge.at(aroundAt[i].x, aroundAt[i].y);
                std::vector<double> distances;
                fit.rough = std::max(robustSpread(fit.off, fit.middle, distances), std::max(1.0, noise));
                step = std::abs(fit.sides.level[0] - fit.sides.level[1]);
                return true;
            };
            auto againstEdge = [&](bool straight) {
                bulging = true;
                EdgeFit fit;
                if (!fitEdge(fit) || step < (straight ? 2 : 1) * EdgeStep * fit.rough)
                    return false;
                if (straight) {
                    const long astray = std::count_if(fit.off.begin(), fit.off.end(),
                                                      [&](double o) { return std::abs(o - fit.middle) > 0.25 * step; });
                    if (10 * size_t(astray) > fit.off.size())
                        return false;
                }
                return judge([&fit](float dx, float dy) { return fit.edge.at(dx, dy); });
            };
            // On an edge between two areas: judged against the side nearer the speck's tone, where
            // both sides are flat and far apart, and flatter than the ring with its slope taken out
            // (shading is no edge).
            auto againstNearerSide = [&] {
                const RingSides sides = splitRing(ringValues, aroundAt, noise);
                const double flatter = std::max(sides.spread[0], sides.spread[1]);
                if (!sides.found || std::abs(sides.level[0] - sides.level[1]) < EdgeStep * flatter ||
                    (!c.sided && flatter >= tiltedSpread(ringValues, aroundAt, noise)))
                    return false;
                const int nearer =
                    light ? std::max(sides.level[0], sides.level[1]) : std::min(sides.level[0], sides.level[1]);
                return judge(flat(nearer));
            };
            // A light speck on a busy ground (foam, beans, gravel) whose light flecks reach half its
            // height all over the ring: a strip or wedge of the photo that runs on across the ring
            // is of its own tone there, the flecks come nowhere near it. Looked at last, against the
            // ring's level, four times reduced on the first grid. (Dark ones so, and the second
            // grid, took dark holes and white plates of the photo.)
            auto onBusyGround = [&] {
                if (!light || scale != 4 || secondGrid || c.grain)
                    return false;
                busy = true;
                bulging = false; // (the look against an edge may have set it)
                return judge(flat(around[around.size() / 2]));
            };
            // A plateau touching an area nearer its tone (see findSpecks): the two areas are far
            // apart and the ring flat on each; the speck's middle stands out from the nearer one by
            // half the stark contrast and as far beyond the ring's roughness as the sides must,
            // evenly (dust is of one tone), and a quarter of it at least lies beyond the edge, on
            // the ground of the other tone. The photo's own dark or light places there are its
            // nearer area's deepest part: they end at the edge and round off into that area, or
            // carry its texture.
            auto acrossEdge = [&] {
                EdgeFit fit;
                if (!fitEdge(fit))
                    return false;
                const RingSides &sides = fit.sides;
                const double rough = fit.rough;
                const int farSide = (light ? sides.level[0] < sides.level[1] : sides.level[0] > sides.level[1]) ? 0 : 1;
                std::vector<double> core;
                int inside = 0, beyond = 0;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        const float dx = float(x + 0.5 - mx), dy = float(y + 0.5 - my);
                        const double d = std::hypot(dx, dy);
                        if (d <= 0.6 * reach)
                            core.push_back(grey.at<uchar>(y, x));
                        if (d <= reach)
                            ++inside, beyond += sides.side(dx, dy) == farSide ? 1 : 0;
                    }
                if (core.size() < 4 || 4 * beyond < inside)
                    return false;
                double tone;
                std::vector<double> distances;
                const double even = robustSpread(core, tone, distances);
                const int nearer = sides.level[1 - farSide];
                const double standsOut = light ? tone - nearer : nearer - tone;
                // A core of one tone to a twentieth of how far it stands out, on a ring roughed by
                // shading or streaks that come nowhere near that tone, is dust: the ring's roughness
                // counts half. (A knob of the photo there runs on into a strap or cable of its own
                // tone across the ring.)
                bool oneTone = even <= std::max(2.0 * noise, 0.05 * standsOut);
                if (oneTone) {
                    size_t near = 0;
                    for (const int v : ringValues)
                        near += 2 * (light ? v - nearer : nearer - v) >= standsOut ? 1 : 0;
                    oneTone = 80 * near <= ringValues.size();
                }
                const double roughness = oneTone ? 0.5 * rough : rough;
                if (step < std::max(double(SidedContrast), EdgeStep * roughness) ||
                    standsOut < std::max({minimum, 0.5 * StarkContrast, EdgeStep * roughness}) ||
                    even > std::max(2.0 * noise, 0.1 * standsOut))
                    return false;
                bulging = true;
                return judge([&fit](float dx, float dy) { return fit.edge.at(dx, dy); });
            };
            // A wide speck the photo reduced four times saw whole and clear of its ring (stark, or
            // on an edge) may at full size touch an area of its own tone that the reduction blended
            // into the ring: then it bulges from that area's edge, which runs straight on past it.
            // A badge or plate of the photo at the end of a strap, or among other things, strays
            // from any one edge. (Eight times reduced, what is seen whole is as often a small
            // highlight of the photo beside a dark area.)
            if (c.across ? !acrossEdge() : c.bulge ? !againstEdge(false)
                        : !judge(flat(around[around.size() / 2])) && !againstNearerSide() &&
                              (!c.sided || scale != 4 || !againstEdge(true)) && !onBusyGround())
                continue;
            candidates.push_back({std::move(pixels), c.score, false, light});
        }
    }
}

// A colour photo's brightest channel and how far its darkest lies below it, as widerSpecks takes
// them (both empty for a grey photo), once `made`: the searches at several scales share them.
struct BrightestChannel {
    bool made = false;
    cv::Mat most, chroma;
};

// The same on a colour photo (`rgb`, may be empty) looks for dark specks on its brightest channel
// as well: black dust on saturated red stands out there by far more than on the luma, where the
// red is dark. (Light ones on the darkest channel would take the photo's own white things on a
// coloured ground: a switch plate on wood.) `shared` (may be null) keeps the channel made from
// `grey` and `rgb` for the next search on them.
void widerSpecks(const cv::Mat &grey, int scale, const cv::Mat &disc, double noise, double minimum, double factor,
                 std::vector<Candidate> &candidates, const cv::Mat &rgb = cv::Mat(),
                 std::initializer_list<bool> tones = {true, false}, BrightestChannel *shared = nullptr)
{
    widerSpecksOn(grey, scale, disc, noise, minimum, factor, candidates, tones);
    if (std::find(tones.begin(), tones.end(), false) == tones.end())
        return;
    if (rgb.empty() || grey.cols / scale < 4 * disc.cols || grey.rows / scale < 4 * disc.cols)
        return;
    BrightestChannel own;
    BrightestChannel &bright = shared ? *shared : own;
    if (!bright.made) {
        bright.made = true;
        cv::Mat channels[3], most, least;
        cv::split(rgb, channels);
        cv::max(channels[0], channels[1], most), cv::max(most, channels[2], most);
        // A grey photo has nothing more to show.
        if (cv::norm(grey, most, cv::NORM_INF) > 1) {
            cv::min(channels[0], channels[1], least), cv::min(least, channels[2], least);
            bright.most = most;
            bright.chroma = most - least;
        }
    }
    if (!bright.most.empty())
        widerSpecksOn(bright.most, scale, disc, noise, minimum, factor, candidates, {false}, bright.chroma);
}

// Hairs and fibres on a scan: thin lines bending once or twice, which the search for straight
// scratches cuts into pieces too short or refuses as a cord's sag. Such a line is no wider than
// a few pixels, stands out from both of its sides all along its course on one ground, keeps one
// tone and stops short at both ends. The photo's own thin curves fail one of these: a whisker or
// a highlight along chrome fades towards its ends, a rim or a frame runs between two areas, a
// cord or a wire hardly bends.
void findHairs(const cv::Mat &grey, const cv::Mat &response, const cv::Mat &z, const cv::Mat &taken, double minimum,
               double ratio, double noise, bool light, const RestoreParameters &p, std::vector<Candidate> &candidates)
{
    const int width = grey.cols, height = grey.rows;
    constexpr int Gap = 3;
    // Across each of four directions, the sides a hair up to 3 px wide leaves on the ground.
    static const int across[4][2] = {{Gap, 0}, {0, Gap}, {2, 2}, {2, -2}};
    const double low = 0.5 * minimum;
    // The same bound for whole numbers, so that the scan compares bytes.
    const int lowest = int(std::clamp(std::ceil(low), 0.0, 256.0));
    cv::Mat thin(grey.size(), CV_8U, cv::Scalar(0));
    cv::Mat stand(grey.size(), CV_8U, cv::Scalar(0)); // how far it stands out from its sides
    for (int y = Gap; y < height - Gap; ++y) {
        const uchar *r = response.ptr<uchar>(y);
        const uchar *g = grey.ptr<uchar>(y);
        const uchar *done = taken.ptr<uchar>(y);
        uchar *t = thin.ptr<uchar>(y), *s = stand.ptr<uchar>(y);
        for (int x = Gap; x < width - Gap; ++x) {
            if (r[x] < lowest || done[x])
                continue;
            int best = 0;
            for (const auto &d : across) {
                const int sa = grey.ptr<uchar>(y + d[1])[x + d[0]], sb = grey.ptr<uchar>(y - d[1])[x - d[0]];
                const int least = light ? std::min(g[x] - sa, g[x] - sb) : std::min(sa - g[x], sb - g[x]);
                // One ground on both sides: a strip between two areas has sides unlike each other.
                if (least > best && 2 * std::abs(sa - sb) <= least)
                    best = least;
            }
            if (best >= low) {
                t[x] = 255;
                s[x] = uchar(std::min(best, 255));
            }
        }
    }
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(thin, labels, stats, centroids, 8, CV_32S);
    const int shortest = 2 * p.minLength;
    std::vector<int> pixels;
    std::vector<std::pair<int, float>> course; // per pixel: its place along the axis, its offset
    for (int c = 1; c < count; ++c) {
        const int bw = stats.at<int>(c, cv::CC_STAT_WIDTH), bh = stats.at<int>(c, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(c, cv::CC_STAT_AREA);
        if (std::max(bw, bh) < shortest || area < shortest)
            continue;
        const int bx = stats.at<int>(c, cv::CC_STAT_LEFT), by = stats.at<int>(c, cv::CC_STAT_TOP);
        pixels.clear();
        for (int y = by; y < by + bh; ++y) {
            const int *l = labels.ptr<int>(y);
            for (int x = bx; x < bx + bw; ++x)
                if (l[x] == c)
                    pixels.push_back(y * width + x);
        }
        const Axis axis = principalAxis(pixels, width);
        const double length = axis.hi - axis.lo;
        if (length < shortest)
            continue;
        // Along its course, one place per pixel of its axis: the most hair-like pixel across it
        // (its core), how far that stands out and its tone; and how far the course strays from
        // the axis.
        const int places = int(length) + 1;
        std::vector<int> core(size_t(places), -1), tone(size_t(places), 0);
        std::vector<float> deep(size_t(places), 0.0f);
        double uMin = 0, uMax = 0;
        course.clear();
        for (const int i : pixels) {
            const int x = i % width, y = i / width;
            const double dx = x - axis.mx, dy = y - axis.my;
            const int t = std::clamp(int(dx * axis.ux + dy * axis.uy - axis.lo), 0, places - 1);
            const double u = -dx * axis.uy + dy * axis.ux;
            uMin = std::min(uMin, u), uMax = std::max(uMax, u);
            course.emplace_back(t, float(u));
            const int s = stand.ptr<uchar>(y)[x];
            if (s > core[size_t(t)]) {
                core[size_t(t)] = s;
                tone[size_t(t)] = grey.ptr<uchar>(y)[x];
                deep[size_t(t)] = z.ptr<float>(y)[x];
            }
        }
        // Thin: a few pixels per place along it, even where it bends across its axis.
        const double bend = uMax - uMin;
        if (double(pixels.size()) > 5.0 * (length + bend))
            continue;
        // One course: a hair runs on along its axis, so each place holds one run of it. Where it
        // crosses a thin line of the photo (a whisker, a wire), the two together branch.
        std::sort(course.begin(), course.end());
        int branched = 0;
        for (size_t n = 1; n < course.size(); ++n)
            branched += course[n].first == course[n - 1].first && course[n].second - course[n - 1].second > 2.5f;
        if (branched > 0.1 * places)
            continue;
        // Bent: a straight or sagging line is the straight search's.
        if (bend < std::max(6.0, 0.05 * length))
            continue;
        std::vector<int> held, tones;
        std::vector<float> zs;
        for (int t = 0; t < places; ++t)
            if (core[size_t(t)] >= 0) {
                held.push_back(core[size_t(t)]);
                tones.push_back(tone[size_t(t)]);
                zs.push_back(deep[size_t(t)]);
            }
        // Unbroken along its axis.
        if (double(held.size()) < 0.9 * places)
            continue;
        auto percentile = [](std::vector<int> v, double q) {
            const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
            std::nth_element(v.begin(), v.begin() + long(k), v.end());
            return v[k];
        };
        const int contrast = percentile(held, 0.5);
        if (contrast < minimum)
            continue;
        // Stands out from the texture around it by far more than the detector asks: on busy
        // ground the photo's own fine curves pass the tests below.
        std::nth_element(zs.begin(), zs.begin() + long(zs.size() / 2), zs.end());
        const double standsOut = zs[zs.size() / 2];
        if (standsOut < 2.0 * ratio)
            continue;
        // Of one tone: a highlight or a whisker brightens and fades along its course. Judged by
        // the quarters of its course: a thin one's pixels alone flicker as it crosses the grid.
        // A thin hair takes on some of its ground's tone, so a quarter may differ from another by
        // up to half as much as its ground does, the same way (a line of the photo keeps its
        // contrast along a shading, its tone goes all the way with the ground's).
        int quarterTone[4], quarterGround[4];
        for (int q = 0; q < 4; ++q) {
            const long from = long(q * tones.size() / 4), to = long((q + 1) * tones.size() / 4);
            std::vector<int> grounds(tones.begin() + from, tones.begin() + to);
            for (long n = from; n < to; ++n)
                grounds[size_t(n - from)] += light ? -held[size_t(n)] : held[size_t(n)];
            quarterTone[q] = percentile({tones.begin() + from, tones.begin() + to}, 0.5);
            quarterGround[q] = percentile(grounds, 0.5);
        }
        int unlike = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                if (quarterTone[a] > quarterTone[b])
                    unlike = std::max(unlike, quarterTone[a] - quarterTone[b] -
                                                  std::max(0, quarterGround[a] - quarterGround[b]) / 2);
        const double oneTone = std::max(0.25 * contrast, 4.0 * noise);
        if (unlike > oneTone)
            continue;
        // Stops short: its ends stand out nearly as much as its middle, or keep its tone where the
        // ground comes nearer to it (a whisker or a highlight fades towards the ground's tone).
        const size_t end = std::max<size_t>(3, held.size() / 8);
        const int middle = percentile(tones, 0.5);
        auto stopsShort = [&](size_t from) {
            if (percentile({held.begin() + long(from), held.begin() + long(from + end)}, 0.5) >= 0.6 * contrast)
                return true;
            const int v = percentile({tones.begin() + long(from), tones.begin() + long(from + end)}, 0.5);
            return (light ? middle - v : v - middle) <= oneTone;
        };
        if (!stopsShort(0) || !stopsShort(held.size() - end))
            continue;
        // Alone: the grain of wood or fabric lays thin curves side by side, a hair lies by itself.
        // What counts is the length of other curves alongside its course and near it. A piece of
        // its own course, cut off where it crosses a ground of its tone, lies beyond one end; a
        // piece of a broken line of the photo (a beaded highlight) has others beyond both.
        constexpr int Reach = 40, RunsOn = 15;
        const cv::Rect around =
            cv::Rect(bx - Reach, by - Reach, bw + 2 * Reach, bh + 2 * Reach) & cv::Rect(0, 0, width, height);
        cv::Mat apart;
        cv::distanceTransform(labels(around) != c, apart, cv::DIST_L2, 3);
        int beside = 0;
        bool before = false, after = false;
        for (int y = 0; y < around.height && beside < area / 2; ++y) {
            const int *l = labels.ptr<int>(around.y + y) + around.x;
            const float *d = apart.ptr<float>(y);
            for (int x = 0; x < around.width; ++x) {
                if (l[x] <= 0 || l[x] == c || d[x] > Reach ||
                    std::max(stats.at<int>(l[x], cv::CC_STAT_WIDTH), stats.at<int>(l[x], cv::CC_STAT_HEIGHT)) <
                        shortest / 2)
                    continue;
                const double t = (around.x + x - axis.mx) * axis.ux + (around.y + y - axis.my) * axis.uy;
                if (t > axis.lo && t < axis.hi)
                    ++beside;
                else if (d[x] <= RunsOn)
                    (t <= axis.lo ? before : after) = true;
            }
        }
        if (beside >= area / 2 || (before && after))
            continue;
        // With its soft edge: the pixels beside it that still stand out a little.
        const size_t found = pixels.size();
        for (size_t n = 0; n < found; ++n) {
            const int x = pixels[n] % width, y = pixels[n] / width;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || thin.ptr<uchar>(ny)[nx] ||
                        response.ptr<uchar>(ny)[nx] < 0.25 * minimum)
                        continue;
                    thin.ptr<uchar>(ny)[nx] = 255;
                    pixels.push_back(ny * width + nx);
                }
        }
        candidates.push_back({pixels, 2.0 * std::min(standsOut, 2.0 * ratio) / ratio, true, light});
    }
}

// Mould and foxing: a soft spot of a few to a few dozen pixels, darker (lighter) in its middle and
// fading over a paler halo about as wide again, of one tone over its middle. Told from the ground
// by averages, not pixels: a ring's mean per sector (texture averages out there, a spot does not)
// is darker (lighter) than the ground all round the middle, and the ground beyond the halo is even
// by sectors and holds nothing as deep as the middle. On a colour photo such a spot is brown, as
// the photo's own holes, pupils and lamps are not.
struct StainLook {
    bool found = false;
    double contrast = 0;  // the middle's depth below (above) the ground
    double radius = 0;    // the middle's radius, in the pixels looked at
    double ground = 0;    // the ground's level
    double uneven = 0;    // the ground's sectors' largest departure from its level
    double weakest = 0;   // the shallowest sector of the ring around the middle, over the contrast
    double darkShare = 0; // the ground's share as deep as half the contrast
    double grain = 0;     // the ground's mean departure from its level, over the contrast
    double elongation = 0; // what is half as deep as the middle: its long axis over its short one
    double reach = 0;      // how far its halo reaches, in the pixels looked at
    // On colour: how much more the middle's red than its blue moved from the ground's, and how
    // much more its red than its green over that; the same of the middle's own colour.
    double warmth = 0, hue = 0, ownWarmth = 0, ownHue = 0;
};

constexpr int StainSectors = 8;
// Levels the middle of a stain stands out from the ground by at least: fainter soft spots are as
// often the photo's own shading.
constexpr int StainContrast = 25;
// The ground's sectors stay within this share of the contrast of its level.
constexpr double StainEven = 0.2;
// Every sector of the ring around the middle is at least this share of its contrast deep.
constexpr double StainAllRound = 0.3;
// At most this share of the ground is as deep as half the middle: else the spot is a part of
// something darker (lighter) beyond it.
constexpr double StainApart = 0.1;
// What is as deep as half the middle is at most this much longer one way than the other: the
// photo's slots, holes and eyes are longer.
constexpr double StainRound = 1.35;
// The ground's pixels depart from its level by at most this share of the contrast on average: on
// a busier ground the photo's own dots and knobs pass the tests above as often.
constexpr double StainGrain = 0.08;
// Levels a light stain's middle stays below.
constexpr int PaleStain = 230;

bool stainAccepted(const StainLook &look, bool colour, bool light)
{
    // A stain lays a tone over the photo and is never near white: a light spot that is, is a lamp
    // or a highlight of the photo.
    if (light && look.ground + look.contrast >= PaleStain)
        return false;
    // On a colour photo it is brown: warmer than its ground, or warm in its own colour where the
    // ground is warmer still; the photo's own holes, pupils and windows are neither.
    auto brown = [](double warmth, double hue, double contrast) { return warmth >= contrast && hue >= 0.1; };
    return !colour || brown(look.warmth, look.hue, 0.15 * look.contrast) ||
           brown(look.ownWarmth, look.ownHue, 0.5 * look.contrast);
}

// The radii a stain's middle is tried at, in the pixels looked at; its ring reaches twice as far,
// its ground lies from three times to StainGround times as far.
constexpr double StainRadii[] = {1.5, 2.0, 2.5, 3.0, 4.0, 5.0};
constexpr double StainGround = 4.2;

// The pixels around a stain's centre for one radius of its middle, by zone (0 the middle, 1 the
// ring, 2 the halo beyond it, 3 the ground), sector and whole distance.
struct StainTap {
    short dx, dy;
    uchar zone, sector, band;
};

const std::vector<StainTap> &stainTaps(size_t which)
{
    static const std::vector<std::vector<StainTap>> taps = [] {
        std::vector<std::vector<StainTap>> all;
        for (const double radius : StainRadii) {
            std::vector<StainTap> own;
            const int reach = int(std::ceil(StainGround * radius));
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const double r = std::hypot(dx, dy);
                    if (r > StainGround * radius)
                        continue;
                    const uchar zone = r <= radius ? 0 : r <= 2 * radius ? 1 : r <= 3 * radius ? 2 : 3;
                    const double angle = std::atan2(double(dy), double(dx)) + CV_PI;
                    const int sector = std::min(StainSectors - 1, int(angle / (2 * CV_PI) * StainSectors));
                    own.push_back({short(dx), short(dy), zone, uchar(sector), uchar(r)});
                }
            all.push_back(std::move(own));
        }
        return all;
    }();
    return taps[which];
}

StainLook lookAtStain(const cv::Mat &small, int cx, int cy, bool light, double noise)
{
    StainLook best;
    size_t bestWhich = 0;
    for (size_t which = 0; which < std::size(StainRadii); ++which) {
        const double radius = StainRadii[which];
        const int reach = int(std::ceil(StainGround * radius));
        if (cx - reach < 0 || cy - reach < 0 || cx + reach >= small.cols || cy + reach >= small.rows)
            break;
        const std::vector<StainTap> &taps = stainTaps(which);
        const uchar *at = small.ptr<uchar>(cy) + cx;
        const size_t step = small.step1();
        auto value = [&](const StainTap &t) { return int(at[t.dy * long(step) + t.dx]); };
        double coreSum = 0;
        int coreCount = 0;
        double ringSum[StainSectors] = {}, groundSum[StainSectors] = {};
        int ringCount[StainSectors] = {}, groundCount[StainSectors] = {};
        thread_local std::vector<int> ground;
        ground.clear();
        for (const StainTap &t : taps) {
            const int v = value(t);
            if (t.zone == 0)
                coreSum += v, ++coreCount;
            else if (t.zone == 1)
                ringSum[t.sector] += v, ++ringCount[t.sector];
            else if (t.zone == 3)
                groundSum[t.sector] += v, ++groundCount[t.sector], ground.push_back(v);
        }
        if (!coreCount || ground.size() < 16)
            continue;
        std::nth_element(ground.begin(), ground.begin() + long(ground.size() / 2), ground.end());
        const double level = ground[ground.size() / 2];
        auto depth = [&](double v) { return light ? v - level : level - v; };
        StainLook look;
        look.radius = radius;
        look.ground = level;
        look.contrast = depth(coreSum / coreCount);
        if (look.contrast < StainContrast || look.contrast < 6 * noise)
            continue;
        look.weakest = 1e9;
        for (int s = 0; s < StainSectors; ++s) {
            if (ringCount[s])
                look.weakest = std::min(look.weakest, depth(ringSum[s] / ringCount[s]) / look.contrast);
            if (groundCount[s])
                look.uneven = std::max(look.uneven, std::abs(groundSum[s] / groundCount[s] - level));
        }
        look.uneven /= look.contrast;
        if (look.weakest < StainAllRound || look.uneven > StainEven)
            continue;
        int deep = 0;
        double departure = 0;
        for (const int v : ground)
            deep += 2 * depth(v) >= look.contrast ? 1 : 0, departure += std::abs(v - level);
        look.grain = departure / double(ground.size()) / look.contrast;
        look.darkShare = double(deep) / double(ground.size());
        if (look.darkShare > StainApart || look.grain > StainGrain)
            continue;
        // Compact: what is as deep as half the middle, within the halo, is about as wide one way
        // as the other.
        double w = 0, xx = 0, yy = 0, xy = 0;
        for (const StainTap &t : taps)
            if (t.zone < 3 && 2 * depth(value(t)) >= look.contrast)
                w += 1, xx += t.dx * t.dx, yy += t.dy * t.dy, xy += t.dx * t.dy;
        const double a2 = xx / std::max(w, 1.0), b2 = yy / std::max(w, 1.0), c2 = xy / std::max(w, 1.0);
        const double root = std::sqrt(0.25 * (a2 - b2) * (a2 - b2) + c2 * c2);
        look.elongation = std::sqrt((0.5 * (a2 + b2) + root) / std::max(1e-9, 0.5 * (a2 + b2) - root));
        if (look.elongation > StainRound)
            continue;
        look.found = true;
        if (!best.found || look.contrast > best.contrast)
            best = look, bestWhich = which;
    }
    if (!best.found)
        return best;
    const std::vector<StainTap> &taps = stainTaps(bestWhich);
    const uchar *at = small.ptr<uchar>(cy) + cx;
    const long step = long(small.step1());
    auto depth = [&](double v) { return light ? v - best.ground : best.ground - v; };
    // How far the halo reaches: the first whole distance beyond the middle where the mean depth
    // falls below a twelfth of the contrast.
    double bandSum[64] = {};
    int bandCount[64] = {};
    for (const StainTap &t : taps)
        bandSum[t.band] += depth(at[t.dy * step + t.dx]), ++bandCount[t.band];
    best.reach = 3 * best.radius;
    for (int band = int(best.radius); band < 64 && bandCount[band]; ++band)
        if (12 * bandSum[band] < best.contrast * bandCount[band]) {
            best.reach = std::min(best.reach, band + 0.5);
            break;
        }
    return best;
}

// How a stain `look` found at (mx, my) on a photo reduced `scale` times changed the colour of
// `rgb` at full size: its middle against its ground.
void stainColour(const cv::Mat &rgb, double mx, double my, double scale, StainLook &look)
{
    const double middle = look.radius * scale, from = 3 * middle, to = StainGround * middle;
    const int x0 = std::max(0, int(mx - to)), x1 = std::min(rgb.cols - 1, int(mx + to));
    const int y0 = std::max(0, int(my - to)), y1 = std::min(rgb.rows - 1, int(my + to));
    cv::Vec3d core(0, 0, 0), ground(0, 0, 0);
    int coreCount = 0, groundCount = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *row = rgb.ptr<uchar>(y);
        for (int x = x0; x <= x1; ++x) {
            const double r = std::hypot(x + 0.5 - mx, y + 0.5 - my);
            const uchar *c = row + 3 * x;
            if (r <= middle)
                core += cv::Vec3d(c[0], c[1], c[2]), ++coreCount;
            else if (r > from && r <= to)
                ground += cv::Vec3d(c[0], c[1], c[2]), ++groundCount;
        }
    }
    if (!coreCount || !groundCount)
        return;
    // Brown laid over the ground: darkening, it takes most from the blue; lightening, it adds most
    // to the red.
    const cv::Vec3d moved = core / coreCount - ground / groundCount;
    look.warmth = moved[0] - moved[2];
    look.hue = look.warmth > 1 ? (moved[0] - moved[1]) / look.warmth : 0;
    const cv::Vec3d own = core / coreCount;
    look.ownWarmth = own[0] - own[2];
    look.ownHue = look.ownWarmth > 1 ? (own[0] - own[1]) / look.ownWarmth : 0;
}

// A stain `look` found at (mx, my) on `grey` reduced `scale` times, at full size: every pixel
// within its halo that stands out from the ground at all, into `pixels`. False where it is not of
// one tone there: most of what is half as deep as its middle is four fifths as deep, where the
// photo's own soft dots peak in their middle and fall off evenly.
bool stainAtFullSize(const cv::Mat &grey, const StainLook &look, double mx, double my, double scale, bool light,
                     std::vector<int> &pixels)
{
    const int width = grey.cols, height = grey.rows;
    // A pixel of the reduced photo past the halo measured there: at full size a speck's soft edge
    // reaches past it, and a mask that stops short leaves the fill reading that edge (a pale disc).
    const double reach = (look.reach + 1.0) * scale, middle = look.radius * scale;
    const double least = std::max(3.0, 0.06 * look.contrast);
    const int x0 = std::max(0, int(mx - reach)), x1 = std::min(width - 1, int(mx + reach));
    const int y0 = std::max(0, int(my - reach)), y1 = std::min(height - 1, int(my + reach));
    thread_local std::vector<std::pair<int, double>> within;
    within.clear();
    double peak = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *row = grey.ptr<uchar>(y);
        for (int x = x0; x <= x1; ++x) {
            const double r = std::hypot(x + 0.5 - mx, y + 0.5 - my);
            if (r > reach)
                continue;
            const double d = light ? row[x] - look.ground : look.ground - row[x];
            if (r <= middle)
                peak = std::max(peak, d);
            if (d >= least)
                within.emplace_back(y * width + x, d);
        }
    }
    int half = 0, top = 0;
    for (const auto &[i, d] : within) {
        half += 2 * d >= peak ? 1 : 0;
        top += 5 * d >= 4 * peak ? 1 : 0;
    }
    if (within.empty() || 2 * top < half)
        return false;
    pixels.clear();
    for (const auto &[i, d] : within)
        pixels.push_back(i);
    return true;
}

// The stains of `grey` found on `small`, it reduced `scale` times, as candidates of the full-size
// pixels within their halo; `rgb` (empty on a grey photo) tells their colour.
void findStainsAt(const cv::Mat &grey, const cv::Mat &small, const cv::Mat &rgb, int scale, double noise,
                  double minimum, std::vector<Candidate> &candidates)
{
    const int width = grey.cols, height = grey.rows;
    const double sx = double(width) / small.cols, sy = double(height) / small.rows;
    const double smallNoise = noise / scale;
    cv::Mat smooth, sums, squares;
    cv::GaussianBlur(small, smooth, cv::Size(5, 5), 1.0);
    cv::integral(smooth, sums, squares, CV_32S, CV_64F);
    // A cheap first look, which most peaks of a busy photo fail: a square middle standing out from
    // the square ring around it, at one of the radii, by much of the least contrast and by several
    // times the ring's deviation.
    auto worthALook = [&](int x, int y, bool light) {
        auto box = [&](const cv::Mat &sum, int reach) {
            return sum.at<double>(y + reach + 1, x + reach + 1) - sum.at<double>(y - reach, x + reach + 1) -
                   sum.at<double>(y + reach + 1, x - reach) + sum.at<double>(y - reach, x - reach);
        };
        auto boxSum = [&](int reach) {
            return double(sums.at<int>(y + reach + 1, x + reach + 1)) - sums.at<int>(y - reach, x + reach + 1) -
                   sums.at<int>(y + reach + 1, x - reach) + sums.at<int>(y - reach, x - reach);
        };
        auto area = [](int reach) { return double(2 * reach + 1) * (2 * reach + 1); };
        for (const double radius : StainRadii) {
            const int middle = std::max(1, int(radius)), inner = int(3 * radius), outer = int(StainGround * radius);
            if (x - outer < 0 || y - outer < 0 || x + outer >= smooth.cols || y + outer >= smooth.rows)
                break;
            const double ringArea = area(outer) - area(inner);
            const double ring = (boxSum(outer) - boxSum(inner)) / ringArea, core = boxSum(middle) / area(middle);
            const double spread = (box(squares, outer) - box(squares, inner)) / ringArea - ring * ring;
            const double depth = light ? core - ring : ring - core;
            if (depth >= 0.6 * StainContrast && spread <= 0.0625 * depth * depth)
                return true;
        }
        return false;
    };
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(11, 11));
    for (const bool light : {false, true}) {
        cv::Mat response, peaks;
        cv::morphologyEx(smooth, response, light ? cv::MORPH_TOPHAT : cv::MORPH_BLACKHAT, disc);
        cv::dilate(response, peaks, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
        for (int y = 0; y < small.rows; ++y) {
            const uchar *r = response.ptr<uchar>(y), *top = peaks.ptr<uchar>(y);
            for (int x = 0; x < small.cols; ++x) {
                if (2 * r[x] < StainContrast || r[x] != top[x])
                    continue;
                if (!worthALook(x, y, light))
                    continue;
                StainLook look = lookAtStain(smooth, x, y, light, smallNoise);
                if (!look.found)
                    continue;
                const double mx = (x + 0.5) * sx, my = (y + 0.5) * sy;
                if (!rgb.empty())
                    stainColour(rgb, mx, my, std::max(sx, sy), look);
                if (!stainAccepted(look, !rgb.empty(), light))
                    continue;
                std::vector<int> pixels;
                if (!stainAtFullSize(grey, look, mx, my, std::max(sx, sy), light, pixels))
                    continue;
                candidates.push_back({std::move(pixels), look.contrast / minimum, false, light});
            }
        }
    }
}

// The stains of the photo `rgb` (`grey` its luma) as candidates, looked for on it halved and
// quartered, where their middle is as small as the rings tried; `minimum` scales their score.
void findStains(const cv::Mat &grey, const cv::Mat &rgb, double noise, double minimum,
                std::vector<Candidate> &candidates)
{
    // A grey photo has no colour to tell.
    bool colour = false;
    for (int y = 0; y < rgb.rows && !colour; ++y) {
        const uchar *p = rgb.ptr<uchar>(y);
        for (int x = 0; x < rgb.cols && !colour; ++x, p += 3)
            colour = std::abs(p[0] - p[1]) > 2 || std::abs(p[0] - p[2]) > 2;
    }
    // The picture halved, then halved again from that.
    cv::Mat small = grey;
    for (const int scale : {2, 4}) {
        if (small.cols / 2 < 32 || small.rows / 2 < 32)
            return;
        cv::resize(small, small, cv::Size(small.cols / 2, small.rows / 2), 0, 0, cv::INTER_AREA);
        findStainsAt(grey, small, colour ? rgb : cv::Mat(), scale, noise, minimum, candidates);
    }
}

cv::Mat chooseDamage(std::vector<Candidate> &candidates, cv::Size size, const RestoreParameters &p, cv::Mat *lighter,
                     RepairReport *report);

} // namespace

cv::Mat findDamage(const cv::Mat &grey, const RestoreParameters &p, RepairReport *report, cv::Mat *lighter,
                   DamageKinds kinds, cv::Mat *besideLines)
{
    CV_Assert(grey.type() == CV_8UC1);
    if (besideLines)
        besideLines->create(grey.size(), CV_8U), besideLines->setTo(0);
    const double noise = measureNoise(grey);
    if (report)
        report->noise = noise;

    // Bright and dark details narrower than the detector.
    const int k = std::max(3, p.kernel | 1);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    cv::Mat bright, dark;
    cv::morphologyEx(grey, bright, cv::MORPH_TOPHAT, disc);
    cv::morphologyEx(grey, dark, cv::MORPH_BLACKHAT, disc);

    const float ratio = float(p.contrast / 10.0);
    const cv::Mat detail = cv::max(bright, dark);
    const float floorLevel = float(std::max(2.0, 2.0 * noise));
    const cv::Mat level = localLevel(detail, 4 * k + 4, 80, floorLevel, ratio);
    const float minimum = float(p.threshold);
    const int width = grey.cols, height = grey.rows;
    const int rayLength = std::max(6, std::min(p.minLength, 20));
    constexpr int Directions = 32;
    std::vector<Candidate> candidates;

    for (const cv::Mat *response : {&bright, &dark}) {
        if (kinds == DamageKinds::DarkLines && response == &bright)
            continue;
        // Seeds stand out from the texture and by the minimum; the fringe by half as much.
        // Line evidence from the capped contrast, widened by a pixel for slanted lines.
        // One pass over the photo for all four maps.
        cv::Mat z(grey.size(), CV_32F), strong(grey.size(), CV_8U), weak(grey.size(), CV_8U);
        cv::Mat capped8(grey.size(), CV_8U);
        cv::parallel_for_(cv::Range(0, height), [&](const cv::Range &range) {
            const float scale = float(8.0 / ratio), halfRatio = 0.5f * ratio, halfMinimum = 0.5f * minimum;
            for (int y = range.start; y < range.end; ++y) {
                const uchar *in = response->ptr<uchar>(y);
                const float *l = level.ptr<float>(y);
                float *zz = z.ptr<float>(y);
                uchar *s = strong.ptr<uchar>(y), *w = weak.ptr<uchar>(y), *c = capped8.ptr<uchar>(y);
                int x = 0;
#if CV_SIMD128 && CV_SSE2
                // Sixteen pixels at a time, each as one at a time gives it (the division and the
                // rounding as exact as the scalar ones).
                const cv::v_float32x4 vRatio = cv::v_setall_f32(ratio), vMinimum = cv::v_setall_f32(minimum);
                const cv::v_float32x4 vHalfRatio = cv::v_setall_f32(halfRatio);
                const cv::v_float32x4 vHalfMinimum = cv::v_setall_f32(halfMinimum);
                const cv::v_float32x4 vScale = cv::v_setall_f32(scale), vCap = cv::v_setall_f32(16.0f);
                for (; x + 16 <= width; x += 16) {
                    cv::v_uint16x8 low, high;
                    cv::v_expand(cv::v_load(in + x), low, high);
                    cv::v_uint32x4 quarter[4];
                    cv::v_expand(low, quarter[0], quarter[1]);
                    cv::v_expand(high, quarter[2], quarter[3]);
                    cv::v_uint32x4 seed[4], fringe[4];
                    cv::v_int32x4 capped[4];
                    for (int q = 0; q < 4; ++q) {
                        const cv::v_float32x4 r = cv::v_cvt_f32(cv::v_reinterpret_as_s32(quarter[q]));
                        const cv::v_float32x4 v = r / cv::v_load(l + x + 4 * q);
                        cv::v_store(zz + x + 4 * q, v);
                        seed[q] = cv::v_reinterpret_as_u32((v >= vRatio) & (r >= vMinimum));
                        fringe[q] = cv::v_reinterpret_as_u32((v >= vHalfRatio) & (r >= vHalfMinimum));
                        capped[q] = cv::v_round(cv::v_min(v * vScale, vCap));
                    }
                    cv::v_store(s + x, cv::v_pack_b(seed[0], seed[1], seed[2], seed[3]));
                    cv::v_store(w + x, cv::v_pack_b(fringe[0], fringe[1], fringe[2], fringe[3]));
                    cv::v_store(c + x, cv::v_pack_u(cv::v_pack(capped[0], capped[1]), cv::v_pack(capped[2], capped[3])));
                }
#endif
                for (; x < width; ++x) {
                    const float r = float(in[x]), v = r / l[x];
                    zz[x] = v;
                    s[x] = v >= ratio && r >= minimum ? 255 : 0;
                    w[x] = v >= halfRatio && r >= halfMinimum ? 255 : 0;
                    c[x] = cv::saturate_cast<uchar>(std::min(v * scale, 16.0f));
                }
            }
        });
        cv::dilate(capped8, capped8, cv::Mat());
        cv::Mat lineLike, direction;
        rayScore(capped8, weak, rayLength, Directions, 6.0f, lineLike, direction);

        // Scratches: line pixels of one orientation at a time, so crossing lines and texture
        // touching a line part.
        cv::Mat labels;
        constexpr int Half = Directions / 2;
        const bool lightDamage = response == &bright;
        // A scratch stands out from both of its sides, an edge or a shading only from one: three
        // in four of a scratch's pixels are beyond the minimum from the photo `gap` pixels away on
        // each side, past its soft edge (a piece crossing a narrow band of the photo runs on a
        // little where the photo beside it is of its own tone).
        constexpr int gap = 3;
        constexpr double sidedShare = 0.75;
        // Long lines are judged against less (see below).
        const double longMinimum = 0.6 * minimum;
        // A line's width is measured with its soft edge: a 5 px scratch comes to 5 to almost 6.
        const double widest = 6.0 + 0.25 * (k - 7);
        cv::Mat sided(grey.size(), CV_8U, cv::Scalar(0));
        cv::Mat edge(grey.size(), CV_8U, cv::Scalar(0));
        // Cords and strips of the photo found: a curved line falls into neighbouring orientations
        // in pieces too short to show its sag, which must stay with it.
        cv::Mat cords(grey.size(), CV_8U, cv::Scalar(0));
        const size_t firstLine = candidates.size();
        // The line pixels in raster order: each orientation below visits only them.
        std::vector<int> lined, group;
        lined.reserve(size_t(cv::countNonZero(lineLike)));
        group.reserve(lined.capacity());
        for (int y = 0; y < height; ++y) {
            const uchar *ll = lineLike.ptr<uchar>(y);
            for (int x = 0; x < width; ++x)
                if (ll[x])
                    lined.push_back(y * width + x);
        }
        for (int centre = 0; centre < Half; centre += 2) {
            const double angle = CV_PI * centre / Half;
            const int nx = int(std::lround(-std::sin(angle) * gap)), ny = int(std::lround(std::cos(angle) * gap));
            // Only line pixels are ever set: clearing them clears the map.
            for (const int i : lined)
                sided.data[i] = 0;
            group.clear();
            int left = width;
            for (const int i : lined) {
                const int x = i % width, y = i / width;
                const int off = std::abs(int(direction.ptr<uchar>(y)[x]) - centre);
                if (std::min(off, Half - off) > 1)
                    continue;
                group.push_back(i);
                left = std::min(left, x);
                const uchar *g = grey.ptr<uchar>(y);
                const uchar *above = grey.ptr<uchar>(std::clamp(y + ny, 0, height - 1));
                const uchar *below = grey.ptr<uchar>(std::clamp(y - ny, 0, height - 1));
                const int sa = above[std::clamp(x + nx, 0, width - 1)];
                const int sb = below[std::clamp(x - nx, 0, width - 1)];
                const int c = lightDamage ? std::min(g[x] - sa, g[x] - sb) : std::min(sa - g[x], sb - g[x]);
                sided.ptr<uchar>(y)[x] = uchar((c >= minimum ? 1 : 0) | (c >= longMinimum ? 2 : 0));
            }
            if (group.empty())
                continue;
            std::vector<std::vector<int>> members = pixelComponents(group, width, cv::Point(left, group[0] / width));
            for (std::vector<int> &pixels : members) {
                if (int(pixels.size()) < p.minLength)
                    continue;
                LineStats st = lineStats(pixels, width, z, strong, sided);
                if (st.length < p.minLength)
                    continue;
                // Nearly straight: a piece of a rim or a strand bows away from its chord.
                if (st.spread > std::max(3.5, 0.08 * st.length) || st.width > widest ||
                    st.bow > std::max(1.0, 0.01 * st.length))
                    continue;
                // A long straight line is seen at less contrast than a short one: on a light
                // ground (a helmet, a sky) a light scratch stands out by less than the minimum over
                // much of its length. Its sides are judged against a lower one, and so is where it
                // is followed on. Not a faint one's: a whisker or a wire stays.
                // Contrast and length make up for each other, within limits.
                const double strength = std::min(st.meanZ, 2.0 * ratio) / ratio *
                                        std::min(2.0, std::sqrt(st.length / p.minLength));
                const bool longLine = st.length >= 10 * p.minLength;
                const bool lowered = longLine && strength >= 1.8;
                const double lineMinimum = lowered ? (st.strong == 0 ? 0.5 * minimum : longMinimum) : minimum;
                if (lowered)
                    st.sided = st.sidedLong;
                // A scratch wider than the gap has one side of its edge pixels on itself: a wide,
                // long and straight one is judged again with its sides taken past its width, and
                // must then stand out nearly everywhere (a stark one crossing bright and dark parts
                // of the photo has a few places on either side where it does not). A 4 or 5 px one
                // at full size has a soft edge that stands out by less than its middle: it may
                // instead stand out so along nearly all its length, its core pixels nearly all,
                // with its soft edge thin, and its middle of one tone (no more unsteady than a
                // twentieth of its height, or the photo's noise). So may a shorter one, a short
                // scratch as wide having the same soft edge, if its middle is steadier still (a
                // hundredth of its height, "steady"): a short piece of a smooth streak of the photo
                // shades a little along it.
                // Sides taken past the line's own width.
                const int wideGap = gap + int(std::ceil(0.5 * st.width));
                int sideGap = gap;
                bool shortOne = false;
                if (st.sided < sidedShare * double(pixels.size()) && st.width > 2.0 && (st.strong > 0 || lowered) &&
                    (longLine || st.length >= 3 * p.minLength) && st.spread <= 0.5 * widest + st.width && st.bow <= 1.0) {
                    SidedAlong along;
                    const int wide = widerSided(pixels, width, grey, lightDamage, lineMinimum, wideGap, nullptr, nullptr, nullptr, &along);
                    const bool steady = along.unsteady <= std::max(0.01 * along.height, noise);
                    if ((longLine && wide >= 0.85 * double(pixels.size())) ||
                        (along.length >= 0.85 && along.core >= 0.8 && along.soft <= 0.15 &&
                         (steady || (longLine && along.unsteady <= std::max(0.05 * along.height, noise))))) {
                        st.sided = std::max(wide, int(std::lround(along.core * double(pixels.size()))));
                        sideGap = wideGap;
                        shortOne = !longLine;
                    } else if (longLine && steady && along.length >= 0.65 && along.core >= 0.55 && along.soft <= 0.1) {
                        // As steady and sharp, a long one crossing parts of the photo of its own
                        // tone, or as busy as itself, stands out along only two thirds of its length.
                        st.sided = int(pixels.size());
                        sideGap = wideGap;
                    } else if (!longLine && steady && strength >= 3.5 && along.length >= 0.65 && along.core >= 0.55 &&
                               along.soft <= 0.15 && along.toned >= 0.9) {
                        // So does a short stark one across a band of its own tone, where its tone
                        // runs on unchanged.
                        st.sided = int(pixels.size());
                        sideGap = wideGap;
                        shortOne = true;
                    }
                }
                // A long one may nowhere stand out by the full minimum: a dark scratch on a dark
                // ground, a light one on cream. Judged against half of it, as the fringe is, it
                // must then stand out nearly all along a straight course from sides alike (one
                // ground, not a strip between two areas): that is its seed.
                const bool faintLong = st.strong == 0 && lowered && st.bow <= 1.0 &&
                                       st.sided >= 0.85 * double(pixels.size()) &&
                                       widerSided(pixels, width, grey, lightDamage, lineMinimum, sideGap) >=
                                           0.85 * double(pixels.size());
                if (st.sided < sidedShare * double(pixels.size()) || (st.strong == 0 && !faintLong))
                    continue;
                // A strip between two areas of the photo (trim along a badge, a window's frame):
                // one side is the lighter all along. A scratch crosses what lies under it.
                // Like a cord, it stays with the pieces of it other orientations found.
                auto photoLine = [&] {
                    for (const int i : pixels)
                        cords.at<uchar>(i / width, i % width) = 1;
                };
                // Where its sides are unlike, the same one is the lighter nearly everywhere, by a
                // steady step; at the strip's ends, or where it meets a third area, they may be
                // alike. A scratch over a textured area beside its shading has sides unlike by
                // anything from nothing to much.
                double oneSide = 0, otherSide = 0, unsteady = 1;
                widerSided(pixels, width, grey, lightDamage, lineMinimum, wideGap, &oneSide, &otherSide, &unsteady);
                if (oneSide >= 0.8 || (oneSide >= 0.6 && otherSide * 6 <= oneSide && unsteady <= 0.5)) {
                    photoLine();
                    continue;
                }
                if (strength < 1.4)
                    continue;
                // A faint one must lie on one ground: a light or dark strip between two areas of the
                // photo (a door's frame, a rim against its shadow, a highlight along chrome) has sides
                // unlike each other.
                if (strength < 1.8 && widerSided(pixels, width, grey, lightDamage, lineMinimum, gap) < 0.85 * st.sided) {
                    photoLine();
                    continue;
                }
                // Nor may a faint one run with the photo beside it (clear scratches over a grain
                // that happens to run their way still go).
                if (strength < 2.0 && runsWithThePhoto(pixels, width, grey, st.width) >= 2.0) {
                    photoLine();
                    continue;
                }
                // A long, clear scratch takes its soft edge along: the pixels beside it that still
                // stand out a little. Not a short or faint one, which may be a real thin thing of
                // the photo whose own soft edge is then better kept. A wide one (over 4 px, or
                // judged with its sides past its width) takes the pixels beside it whatever they
                // show: a fill that wide is held to the photo with the damage opened away, which
                // keeps a trace of a soft edge left out. A short wide one taken for its one tone is
                // not followed on: where it is a piece of a longer scratch cut by a speck of the
                // other tone, that would bridge the speck and mark it with the scratch's tone,
                // which the fill only ever moves towards the sides (a dark speck on a light scratch
                // could only be made darker). Its soft edge it takes only where that stands out
                // from the ground on both sides, not into such a speck.
                std::vector<int> turned, beside;
                if (st.length >= 3 * p.minLength && strength >= 2.5) {
                    if (!shortOne)
                        followLine(pixels, width, grey, lightDamage, lineMinimum, gap, noise, turned);
                    for (const int i : pixels)
                        edge.at<uchar>(i / width, i % width) = 1;
                    const size_t core = pixels.size();
                    // The ground on either side, across the line (only a short one's ring asks it).
                    int ax = 0, ay = 0;
                    if (shortOne) {
                        const Axis axis = principalAxis(pixels, width);
                        ax = int(std::lround(-axis.uy * sideGap)), ay = int(std::lround(axis.ux * sideGap));
                    }
                    auto greyAt = [&](int x, int y) {
                        return int(grey.at<uchar>(std::clamp(y, 0, height - 1), std::clamp(x, 0, width - 1)));
                    };
                    for (size_t i = 0; i < core; ++i) {
                        const int x = pixels[i] % width, y = pixels[i] / width;
                        const int ground = !shortOne  ? 0
                                           : lightDamage ? std::max(greyAt(x + ax, y + ay), greyAt(x - ax, y - ay))
                                                         : std::min(greyAt(x + ax, y + ay), greyAt(x - ax, y - ay));
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int nx = x + dx, ny = y + dy;
                                if (nx < 0 || ny < 0 || nx >= width || ny >= height || edge.at<uchar>(ny, nx))
                                    continue;
                                if (st.width <= 4.0 && sideGap == gap && response->at<uchar>(ny, nx) < 0.5 * minimum)
                                    continue;
                                const int v = grey.at<uchar>(ny, nx);
                                if (shortOne && (lightDamage ? v <= ground : v >= ground))
                                    continue;
                                edge.at<uchar>(ny, nx) = 1;
                                pixels.push_back(ny * width + nx);
                            }
                    }
                    if (besideLines)
                        beside = specksBeside(pixels, width, grey, lightDamage, edge, 10 * k * k);
                    for (const int i : pixels)
                        edge.at<uchar>(i / width, i % width) = 0;
                }
                // Its centre, measured finely, sags like a cord's: a thin thing of the photo.
                double sag, scatter;
                centreBow(pixels, width, grey, lightDamage, sag, scatter);
                if (sag > std::max(0.6, 0.01 * st.length) && sag > 2.5 * scatter) {
                    for (const int i : pixels)
                        cords.at<uchar>(i / width, i % width) = 1;
                    continue;
                }
                candidates.push_back({std::move(pixels), strength * 2.0, true, lightDamage});
                candidates.back().beside = std::move(beside);
                if (!turned.empty())
                    candidates.push_back({std::move(turned), strength * 2.0, true, !lightDamage});
            }
        }

        candidates.erase(std::remove_if(candidates.begin() + long(firstLine), candidates.end(),
                                        [&](const Candidate &c) {
                                            size_t on = 0;
                                            for (const int i : c.pixels)
                                                on += cords.at<uchar>(i / width, i % width);
                                            return 2 * on >= c.pixels.size();
                                        }),
                         candidates.end());
        if (besideLines)
            for (size_t c = firstLine; c < candidates.size(); ++c)
                for (const int i : candidates[c].beside)
                    besideLines->data[i] = lightDamage ? 255 : 128;
        if (kinds != DamageKinds::All)
            continue;
        // Hairs beside what the straight search took: where a scratch crosses a thin line of the
        // photo, the two together would bend.
        cv::Mat taken(grey.size(), CV_8U, cv::Scalar(0));
        for (size_t c = firstLine; c < candidates.size(); ++c)
            for (const int i : candidates[c].pixels)
                taken.ptr<uchar>(0)[i] = 1;
        findHairs(grey, *response, z, taken, minimum, ratio, noise, lightDamage, p, candidates);

        // Specks: small components of the fringe map around a seed, each standing out from a ring
        // around it by several times the ring's own spread (texture has neighbours like itself).
        constexpr double ringFactor = 4.0;
        std::vector<Shape> found;
        const int count = shapes(weak, strong, labels, found);
        std::vector<int> wanted;
        std::vector<double> score(size_t(count), 0.0);
        std::vector<int> ring;
        std::vector<cv::Point2f> ringAt;
        std::vector<std::vector<int>> fringe; // per wanted component
        for (int c = 1; c < count; ++c) {
            const Shape &sh = found[size_t(c)];
            if (!sh.strong || sh.area > 2 * k * k || sh.length() > k)
                continue;
            const double cx = sh.sx / sh.area, cy = sh.sy / sh.area;
            const double radius = std::sqrt(sh.area / CV_PI) + 0.5 * sh.spread();
            const double inner = radius + 1.5, outer = radius + 3.5;
            ring.clear();
            ringAt.clear();
            int peak = lightDamage ? 0 : 255;
            const int x0 = std::max(0, int(cx - outer)), x1 = std::min(width - 1, int(cx + outer) + 1);
            const int y0 = std::max(0, int(cy - outer)), y1 = std::min(height - 1, int(cy + outer) + 1);
            for (int y = y0; y <= y1; ++y) {
                const uchar *g = grey.ptr<uchar>(y);
                const int *l = labels.ptr<int>(y);
                for (int x = x0; x <= x1; ++x) {
                    if (l[x] == c) {
                        peak = lightDamage ? std::max(peak, int(g[x])) : std::min(peak, int(g[x]));
                        continue;
                    }
                    const double d = std::hypot(x - cx, y - cy);
                    if (d >= inner && d <= outer) {
                        ring.push_back(g[x]);
                        ringAt.emplace_back(float(x - cx), float(y - cy));
                    }
                }
            }
            // A ring cut by the picture's border cannot tell a speck from the tip of a wedge.
            const double fullRing = CV_PI * (outer * outer - inner * inner);
            if (ring.size() < 8 || double(ring.size()) < 0.75 * fullRing)
                continue;
            // The ring with the photo's slope under the speck taken out.
            const cv::Vec2d slope = ringSlope(ring, ringAt);
            const double tilted = slope == cv::Vec2d(0, 0) ? 1.0 : TiltMargin;
            for (size_t i = 0; i < ring.size(); ++i)
                ring[i] = int(std::lround(ring[i] - slope[0] * ringAt[i].x - slope[1] * ringAt[i].y));
            const size_t half = ring.size() / 2;
            std::nth_element(ring.begin(), ring.begin() + long(half), ring.end());
            const int median = ring[half];
            for (int &v : ring)
                v = std::abs(v - median);
            std::nth_element(ring.begin(), ring.begin() + long(half), ring.end());
            const double spread = std::max(tilted * 1.4826 * ring[half], std::max(1.0, noise));
            const double contrast = lightDamage ? peak - median : median - peak;
            if (contrast < minimum || contrast < ringFactor * spread)
                continue;
            // Dust has a sharp edge: the pixels just outside its core (what stands out by half the
            // contrast) are close to the surroundings. A blurred light or dot of the photo fades
            // out over a few pixels.
            const int halfway = int(std::ceil(0.5 * contrast));
            const int core = lightDamage ? median + halfway : median - halfway;
            auto inCore = [&](int x, int y) {
                const int v = grey.at<uchar>(y, x);
                return labels.at<int>(y, x) == c && (lightDamage ? v >= core : v <= core);
            };
            double rimSum = 0;
            int rimCount = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    if (inCore(x, y))
                        continue;
                    bool next = false;
                    for (int dy = -1; dy <= 1 && !next; ++dy)
                        for (int dx = -1; dx <= 1 && !next; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            next = nx >= x0 && ny >= y0 && nx <= x1 && ny <= y1 && inCore(nx, ny);
                        }
                    if (next)
                        rimSum += grey.at<uchar>(y, x), ++rimCount;
                }
            const double rimLevel = rimCount ? rimSum / rimCount : median;
            const double rim = lightDamage ? rimLevel - median : median - rimLevel;
            if (rim > 0.2 * contrast)
                continue;
            wanted.push_back(c);
            score[size_t(c)] = std::min(contrast / (ringFactor * spread), 2.0);
            // The speck's soft rim: next to it and still standing out from the ring. Left out,
            // its dark (light) edge would run into the fill.
            const double edge = std::max(2.0 * spread, 0.1 * contrast);
            std::vector<int> &rimPixels = fringe.emplace_back();
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double v = grey.at<uchar>(y, x) - slope[0] * (x - cx) - slope[1] * (y - cy);
                    if (labels.at<int>(y, x) == c || (lightDamage ? v - median : median - v) <= edge)
                        continue;
                    bool next = false;
                    for (int dy = -1; dy <= 1 && !next; ++dy)
                        for (int dx = -1; dx <= 1 && !next; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            next = nx >= 0 && ny >= 0 && nx < width && ny < height && labels.at<int>(ny, nx) == c;
                        }
                    if (next)
                        rimPixels.push_back(y * width + x);
                }
        }
        const size_t firstSpeck = candidates.size();
        collect(labels, wanted, candidates, score, false, lightDamage);
        for (size_t i = 0; i < fringe.size(); ++i)
            candidates[firstSpeck + i].pixels.insert(candidates[firstSpeck + i].pixels.end(), fringe[i].begin(),
                                                     fringe[i].end());

        // The components above miss specks whose fringe runs into texture nearby; a second search
        // grows each speck from its own peak (on a copy where it is lighter than its
        // surroundings).
        cv::Mat lifted;
        if (lightDamage)
            lifted = grey;
        else
            cv::subtract(cv::Scalar(255), grey, lifted);
        findSpecks(lifted, *response, noise, minimum, ratio, lightDamage, candidates);
    }

    const cv::Mat mask = chooseDamage(candidates, grey.size(), p, lighter, report);
    if (report)
        report->maskShare = double(cv::countNonZero(mask)) / (double(width) * height);
    return mask;
}

namespace {

// The strongest, most damage-like candidates first, until the share of the photo damage may
// cover is spent: the mask of them (0/255), `lighter` (may be null) the part lighter than its
// surroundings.
cv::Mat chooseDamage(std::vector<Candidate> &candidates, cv::Size size, const RestoreParameters &p, cv::Mat *lighter,
                     RepairReport *report)
{
    const int width = size.width, height = size.height;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &x, const Candidate &y) { return x.score > y.score; });
    const long budget = std::max<long>(1, long(double(p.maxDamage) / 1000.0 * width * height));
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    uchar *m = mask.ptr<uchar>(0);
    if (lighter)
        lighter->create(size, CV_8U), lighter->setTo(0);
    uchar *light = lighter ? lighter->ptr<uchar>(0) : nullptr;
    long used = 0;
    int scratches = 0, specks = 0;
    for (const Candidate &c : candidates) {
        // Each pixel counts once: pieces of one scratch followed along it, and specks both
        // searches found, overlap.
        long added = 0;
        for (const int i : c.pixels)
            if (!m[i])
                m[i] = 1, ++added;
        if (used + added > budget) {
            for (const int i : c.pixels)
                if (m[i] == 1)
                    m[i] = 0;
            continue;
        }
        used += added;
        for (const int i : c.pixels)
            m[i] = 255;
        if (light && c.light)
            for (const int i : c.pixels)
                light[i] = 255;
        (c.line ? scratches : specks) += 1;
    }
    if (report) {
        report->scratches += scratches;
        report->specks += specks;
    }
    return mask;
}

// How many steps a blemish `widest` pixels from its middle to its edge may grow over its rim: a
// soft speck fades over up to about half its radius beyond what stands out most. Thin ones are
// left as found: the edges of the photo's own fine lines stand out from it just as a rim does.
int rimSteps(double widest)
{
    return widest < 3 ? 0 : int(std::ceil(0.5 * widest)) + 1;
}

// Where a wide blemish's rim stops, its fade goes on below the level the rim was grown to, down
// to the ground: as far as FadeSteps pixels more. Narrower ones keep their rim as grown: a soft
// streak of the photo's own (a highlight on chrome) fades out beside it just so.
constexpr double FadeWidest = 5;
constexpr int FadeSteps = 3;

// How far a pixel of a blemish's rim must stand out from the photo with the blemish taken out
// (`stand`): a twentieth of the blemish's contrast, and more than most of its surroundings `ring`
// stand out, so a rim does not run on over texture or streaks. `ground` gets what a pixel of the
// surroundings stands out by, typically, and a little more: where a fade has ended.
double rimLevel(const cv::Mat &stand, const std::vector<int> &pixels, std::vector<float> ring, double &ground,
                double &contrast)
{
    std::vector<float> inside;
    inside.reserve(pixels.size());
    for (const int i : pixels)
        inside.push_back(stand.ptr<float>(0)[i]);
    const size_t middle = inside.size() / 2;
    std::nth_element(inside.begin(), inside.begin() + long(middle), inside.end());
    contrast = inside.empty() ? 0.0 : inside[middle];
    double around = 0, spread = 1, high = 0;
    if (!ring.empty()) {
        const size_t tenth = ring.size() * 9 / 10;
        std::nth_element(ring.begin(), ring.begin() + long(tenth), ring.end());
        high = ring[tenth];
        const size_t half = ring.size() / 2;
        std::nth_element(ring.begin(), ring.begin() + long(half), ring.end());
        around = ring[half];
        for (float &v : ring)
            v = std::abs(v - float(around));
        std::nth_element(ring.begin(), ring.begin() + long(half), ring.end());
        spread = std::max(1.0, 1.4826 * ring[half]);
    }
    ground = around + spread;
    return std::max({3.0, around + 2.0 * spread, high, 0.05 * contrast});
}

// Rings beyond a blemish's rim that tell the ground its fade ends in.
constexpr int GroundRings = 3;
// At most this many rings are taken for a fade: farther out, texture would take their place.
constexpr int FadeRings = 2;
// A fade beyond the rim as grown stands out by at least this share of the blemish's contrast: a
// hard blemish's rim ends where it was grown.
constexpr double FadeShare = 0.1;
// A fade raises its ring all round: in at least FadeSectors of eight sectors by SectorRise levels
// over the ground beyond them. Texture, or a detail of the photo passing the blemish, in a few.
constexpr int FadeSectors = 7;
constexpr double SectorRise = 1.0;

// The fade of a wide blemish `taken` (pixels of `side`; `own` those it was found with, standing
// out by `contrast`) goes on beyond its rim where texture kept the rim from growing: texture
// stands out there as much as the fade. Left out, the fill draws the blemish's tone in from it
// over the whole blemish. The blemish takes ring after ring (up to FadeRings) while the median of
// `stand` over the ring stands out from the ground beyond (`most` pixels out, GroundRings wide) by
// more than the texture lets a median wander, falls off going out, and stands out all round.
void fadeRings(const float *stand, uchar *side, const uchar *within, int width, int height,
               const std::vector<int> &own, const std::vector<int> &taken, int most, double contrast)
{
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (const int i : taken) {
        const int x = i % width, y = i / width;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const int reach = most + GroundRings + 1;
    const cv::Rect box = cv::Rect(x0 - reach, y0 - reach, x1 - x0 + 1 + 2 * reach, y1 - y0 + 1 + 2 * reach) &
                         cv::Rect(0, 0, width, height);
    cv::Mat outside(box.size(), CV_8U, cv::Scalar(255)), distance;
    for (const int i : taken)
        outside.at<uchar>(i / width - box.y, i % width - box.x) = 0;
    cv::distanceTransform(outside, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // Ring d holds the pixels more than d and at most d + 1 from the blemish.
    const int count = most + GroundRings;
    std::vector<std::vector<int>> rings(static_cast<size_t>(count));
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const int d = int(std::ceil(distance.at<float>(y, x))) - 1;
            const int j = (y + box.y) * width + x + box.x;
            if (d >= 0 && d < count && !side[j] && within[j])
                rings[size_t(d)].push_back(j);
        }
    std::vector<double> values, distances;
    // The median of `stand` over `pixels`, and their robust spread.
    auto medianOf = [&](const std::vector<int> &pixels, double &middle) {
        values.clear();
        for (const int j : pixels)
            values.push_back(stand[j]);
        return values.empty() ? 0.0 : robustSpread(values, middle, distances);
    };
    std::vector<int> beyond;
    for (int d = most; d < count; ++d)
        beyond.insert(beyond.end(), rings[size_t(d)].begin(), rings[size_t(d)].end());
    if (beyond.size() < 16)
        return;
    double ground = 0;
    const double spread = std::max(1.0, medianOf(beyond, ground));
    if (contrast <= ground)
        return;
    double cx = 0, cy = 0;
    for (const int i : own)
        cx += i % width, cy += i / width;
    cx /= double(own.size()), cy /= double(own.size());
    auto sectorOf = [&](int j) {
        return std::clamp(int((std::atan2(j / width - cy, j % width - cx) + CV_PI) / (2 * CV_PI) * 8), 0, 7);
    };
    std::vector<int> grounds[8], parts[8];
    for (const int j : beyond)
        grounds[sectorOf(j)].push_back(j);
    double before = 1e9;
    for (int d = 0; d < std::min(most, FadeRings); ++d) {
        const std::vector<int> &ring = rings[size_t(d)];
        if (ring.size() < 8)
            return;
        double middle = 0;
        medianOf(ring, middle);
        // Twice what the median of a ring of texture wanders by.
        const double wander = std::max(1.5, 2.5 * spread / std::sqrt(double(ring.size())));
        if (middle - ground <= wander || middle > before || (d == 0 && middle - ground < FadeShare * contrast))
            return;
        for (std::vector<int> &part : parts)
            part.clear();
        for (const int j : ring)
            parts[sectorOf(j)].push_back(j);
        int raised = 0;
        for (int k = 0; k < 8; ++k) {
            if (parts[k].empty() || grounds[k].empty())
                continue;
            double there = 0, under = 0;
            medianOf(parts[k], there);
            medianOf(grounds[k], under);
            raised += there - under > SectorRise ? 1 : 0;
        }
        if (raised < FadeSectors)
            return;
        before = middle;
        for (const int j : ring)
            side[j] = 128;
    }
}

// Grows each blemish of `side` (0/255; light ones when `lighter`) over the pixels next to it that
// still stand out from `background` (the photo `grey` with the blemish taken out) in its
// direction: the faded rim of a soft speck. A step at a time, as far as rimSteps, and only over
// pixels that stand out no more than the part they touch, so a rim that fades joins and a
// brighter (darker) detail of the photo beside it does not; never outside `within`. Then the end
// of a wide one's fade: left out, the fill draws the blemish's tone in from it over its middle;
// where texture stopped both, what stands out all round beyond (fadeRings).
void growRims(const cv::Mat &grey, const cv::Mat &background, bool lighter, cv::Mat &side, const cv::Mat &within)
{
    cv::Mat stand;
    if (lighter)
        cv::subtract(grey, background, stand, cv::noArray(), CV_32F);
    else
        cv::subtract(background, grey, stand, cv::noArray(), CV_32F);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(side, labels, stats, centroids, 8, CV_32S);
    if (count < 2)
        return;
    const int width = side.cols, height = side.rows;
    std::vector<std::vector<int>> pixels(static_cast<size_t>(count));
    for (int i = 0; i < width * height; ++i)
        if (const int c = labels.ptr<int>(0)[i])
            pixels[size_t(c)].push_back(i);
    cv::Mat depth;
    cv::distanceTransform(side, depth, cv::DIST_L2, 3);
    const float *st = stand.ptr<float>(0);
    uchar *s = side.ptr<uchar>(0);
    const uchar *in = within.ptr<uchar>(0);
    std::vector<int> front, next;
    // Pixel `i` and the eight around it that lie on the picture (`i` itself is always taken).
    auto eachNeighbour = [&](int i, auto &&visit) {
        const int x = i % width, y = i / width;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height)
                    visit(ny * width + nx);
            }
    };
    for (int c = 1; c < count; ++c) {
        const std::vector<int> &own = pixels[size_t(c)];
        float widest = 0;
        for (const int i : own)
            widest = std::max(widest, depth.ptr<float>(0)[i]);
        const int steps = rimSteps(widest);
        if (steps == 0)
            continue;
        // The surroundings: what lies a little beyond the rim's reach.
        const int x0 = std::max(0, stats.at<int>(c, cv::CC_STAT_LEFT) - steps - 3);
        const int y0 = std::max(0, stats.at<int>(c, cv::CC_STAT_TOP) - steps - 3);
        const int x1 = std::min(width - 1, stats.at<int>(c, cv::CC_STAT_LEFT) + stats.at<int>(c, cv::CC_STAT_WIDTH) + steps + 2);
        const int y1 = std::min(height - 1, stats.at<int>(c, cv::CC_STAT_TOP) + stats.at<int>(c, cv::CC_STAT_HEIGHT) + steps + 2);
        std::vector<float> ring;
        const cv::Rect box(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        cv::Mat near;
        cv::dilate(labels(box) == c, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * steps + 3, 2 * steps + 3)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (!near.at<uchar>(y - y0, x - x0) && !s[y * width + x])
                    ring.push_back(st[y * width + x]);
        double ground = 0, contrast = 0;
        const double level = rimLevel(stand, own, std::move(ring), ground, contrast);
        // A pixel `j` beside `i` on the way down: above the ground, below `i` and above the pixel
        // beyond it.
        auto fading = [&](int i, int j) {
            if (st[j] <= ground || st[j] >= st[i])
                return false;
            const int bx = 2 * (j % width) - i % width, by = 2 * (j / width) - i / width;
            return bx >= 0 && by >= 0 && bx < width && by < height && st[by * width + bx] < st[j];
        };
        const bool fades = widest >= FadeWidest;
        std::vector<int> fade;
        std::vector<int> taken = own;
        front = own;
        for (int step = 0; step < steps && !front.empty(); ++step) {
            next.clear();
            for (const int i : front)
                eachNeighbour(i, [&](int j) {
                    if (s[j] || !in[j])
                        return;
                    if (st[j] <= level || st[j] > st[i]) {
                        if (fades && st[i] > level && fading(i, j))
                            fade.push_back(j);
                        return;
                    }
                    s[j] = 128;
                    next.push_back(j);
                    taken.push_back(j);
                });
            front.swap(next);
        }
        for (int step = 0; step < FadeSteps && !fade.empty(); ++step) {
            for (const int j : fade)
                if (!s[j])
                    s[j] = 128, taken.push_back(j);
            if (step + 1 == FadeSteps)
                break;
            next.clear();
            for (const int i : fade)
                eachNeighbour(i, [&](int j) {
                    if (!s[j] && in[j] && fading(i, j))
                        next.push_back(j);
                });
            fade.swap(next);
        }
        if (fades)
            fadeRings(st, s, in, width, height, own, taken, steps, contrast);
    }
    side.setTo(255, side);
}

// Blemishes at least this many pixels from their middle to their edge are filled by frequency-
// selective reconstruction, which carries the ground's texture and gradients through them;
// narrower ones by fast marching, which costs a hundredth as much and leaves little on them.
constexpr double TextureFillWidest = 4;
// Only on a window of one or a few blemishes: along a long scratch it would cost seconds.
constexpr int TextureFillLongest = 80;
// What that reconstruction reads around a blemish: with less it guesses the ground from too little.
constexpr int TextureFillMargin = 16;
// The reconstruction works in blocks this many pixels square from the top left corner, and hands
// back the pixels of a last, partial block (on the right, at the bottom) as they came.
constexpr int TextureFillBlock = 16;

// How far apart the photo on either side of a scratch may lie for the fill across it: a scratch's
// width with its rims, but not a speck lying on it.
constexpr double AcrossSpan = 12;

// How far the pixel ending a crossing may lie off the line through the two beyond it for the
// photo's slope there to be taken into the fill: further, the photo bends or breaks at it, or it
// still holds a trace of the scratch's soft edge.
constexpr double AcrossBend = 4;
// How much of that slope the fill takes, the rest being the straight line's: read from two pixels
// it is noisy on a fine texture (fur, grain).
constexpr double AcrossSlope = 0.6;

// Thin damage (a scratch) filled across itself: each pixel of `part` (0/255, the size of `box`)
// from the nearest photo on either side of it, along whichever of four directions crosses the
// damage shortest. That carries a gradient, an edge or a ripple crossing the scratch through it,
// where the fast marching smooths it into a blur along the line. Between the two ends the fill
// runs on a cubic that leaves each end with most of the slope the photo has there (read from the
// two pixels beyond it, not from the end itself, which may keep a trace of the scratch's soft edge):
// a ridge, a furrow or a bending gradient crossing the scratch keeps its curve, where a straight
// line cuts it flat. An end where the photo does not run on smoothly is left straight. Pixels of
// `filled` (the window `box` of `rgb` filled otherwise) with no crossing within AcrossSpan keep
// that fill; `damage` (0/255, the size of `rgb`) is never read as photo.
void fillAcross(const cv::Mat &rgb, const cv::Rect &box, const cv::Mat &part, const cv::Mat &damage, cv::Mat &filled)
{
    static const int Directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    auto known = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= rgb.cols || y >= rgb.rows || damage.at<uchar>(y, x))
            return false;
        const int bx = x - box.x, by = y - box.y;
        return bx < 0 || by < 0 || bx >= box.width || by >= box.height || !part.at<uchar>(by, bx);
    };
    for (int y = 0; y < box.height; ++y) {
        const uchar *m = part.ptr<uchar>(y);
        uchar *out = filled.ptr<uchar>(y);
        for (int x = 0; x < box.width; ++x) {
            if (!m[x])
                continue;
            const int px = x + box.x, py = y + box.y;
            double shortest = AcrossSpan;
            const int *along = nullptr;
            int steps[2] = {0, 0}; // to the photo on either side of the pixel along `along`
            for (const auto &d : Directions) {
                const double unit = d[0] && d[1] ? std::sqrt(2.0) : 1.0;
                const int most = int(shortest / unit);
                int reach[2] = {0, 0};
                for (int side = 0; side < 2; ++side) {
                    const int sx = side ? -d[0] : d[0], sy = side ? -d[1] : d[1];
                    for (int k = 1; k <= most && !reach[side]; ++k)
                        if (known(px + k * sx, py + k * sy))
                            reach[side] = k;
                }
                if (!reach[0] || !reach[1] || (reach[0] + reach[1]) * unit >= shortest)
                    continue;
                shortest = (reach[0] + reach[1]) * unit;
                along = d;
                steps[0] = reach[0], steps[1] = reach[1];
            }
            if (!along)
                continue;
            // The ends, and the two pixels beyond each where they are photo: ends[side][k] lies
            // steps[side] + k steps from the pixel.
            const uchar *ends[2][3] = {};
            bool sloped[2] = {false, false};
            for (int side = 0; side < 2; ++side) {
                const int sx = side ? -along[0] : along[0], sy = side ? -along[1] : along[1];
                sloped[side] = true;
                for (int k = 0; k < 3; ++k) {
                    const int ex = px + (steps[side] + k) * sx, ey = py + (steps[side] + k) * sy;
                    if (k > 0 && !known(ex, ey)) {
                        sloped[side] = false;
                        break;
                    }
                    ends[side][k] = rgb.ptr<uchar>(ey) + 3 * ex;
                }
            }
            // From the first end (t = 0) to the second (t = 1), slopes per the whole crossing.
            const double span = steps[0] + steps[1], t = steps[0] / span;
            const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
            const double h01 = t * t * (3 - 2 * t), h11 = -t * t * (1 - t);
            for (int ch = 0; ch < 3; ++ch) {
                const double a = ends[0][0][ch], b = ends[1][0][ch];
                double slopeA = b - a, slopeB = b - a;
                if (sloped[0] && std::abs(a - (2.0 * ends[0][1][ch] - ends[0][2][ch])) <= AcrossBend)
                    slopeA += AcrossSlope * (span * (ends[0][1][ch] - ends[0][2][ch]) - slopeA);
                if (sloped[1] && std::abs(b - (2.0 * ends[1][1][ch] - ends[1][2][ch])) <= AcrossBend)
                    slopeB += AcrossSlope * (span * (ends[1][2][ch] - ends[1][1][ch]) - slopeB);
                out[3 * x + ch] = cv::saturate_cast<uchar>(h00 * a + h10 * slopeA + h01 * b + h11 * slopeB);
            }
        }
    }
}

// The window `box` of `rgb` with its damage `part` filled by the frequency-selective reconstruction,
// read over a margin around it where `damage` (the size of `rgb`) is not.
cv::Mat textureFill(const cv::Mat &rgb, const cv::Rect &box, const cv::Mat &part, const cv::Mat &damage)
{
    const cv::Rect wide = (box + cv::Size(2 * TextureFillMargin, 2 * TextureFillMargin) -
                           cv::Point(TextureFillMargin, TextureFillMargin)) &
                          cv::Rect(0, 0, rgb.cols, rgb.rows);
    const cv::Rect inner(box.x - wide.x, box.y - wide.y, box.width, box.height);
    cv::Mat known = damage(wide).clone();
    known(inner) |= part;
    cv::bitwise_not(known, known);
    // At half the size: the reconstruction's cost grows with the pixels it fills, and the ground's
    // gradient and coarse texture are what the fast marching misses.
    cv::Mat small, smallKnown, out;
    cv::resize(rgb(wide), small, cv::Size((wide.width + 1) / 2, (wide.height + 1) / 2), 0, 0, cv::INTER_AREA);
    cv::resize(known, smallKnown, small.size(), 0, 0, cv::INTER_AREA);
    cv::threshold(smallKnown, smallKnown, 254, 255, cv::THRESH_BINARY);
    // One channel at a time: on three, the reconstruction hands back the pixels it could not reach
    // as black in its own colour space, pure green once turned back to RGB. A grey photo needs one.
    cv::Mat channels[3];
    cv::split(small, channels);
    const bool grey = cv::norm(channels[0], channels[1], cv::NORM_INF) == 0 &&
                      cv::norm(channels[1], channels[2], cv::NORM_INF) == 0;
    // Damage in a partial block (a speck touching the photo's right or bottom edge, or a window
    // ending just past one) is given whole blocks: the window mirrored on beyond its end.
    const int wholeX = small.cols / TextureFillBlock * TextureFillBlock;
    const int wholeY = small.rows / TextureFillBlock * TextureFillBlock;
    int padX = 0, padY = 0;
    if (wholeX < small.cols && cv::countNonZero(smallKnown.colRange(wholeX, small.cols)) < (small.cols - wholeX) * small.rows)
        padX = wholeX + TextureFillBlock - small.cols;
    if (wholeY < small.rows && cv::countNonZero(smallKnown.rowRange(wholeY, small.rows)) < (small.rows - wholeY) * small.cols)
        padY = wholeY + TextureFillBlock - small.rows;
    if (padX || padY)
        cv::copyMakeBorder(smallKnown, smallKnown, 0, padY, 0, padX, cv::BORDER_REFLECT);
    for (int ch = 0; ch < (grey ? 1 : 3); ++ch) {
        cv::Mat one;
        if (padX || padY)
            cv::copyMakeBorder(channels[ch], channels[ch], 0, padY, 0, padX, cv::BORDER_REFLECT);
        cv::xphoto::inpaint(channels[ch], smallKnown, one, cv::xphoto::INPAINT_FSR_FAST);
        channels[ch] = one(cv::Rect(0, 0, small.cols, small.rows));
    }
    if (grey)
        channels[1] = channels[2] = channels[0];
    cv::merge(channels, 3, out);
    cv::resize(out, out, wide.size(), 0, 0, cv::INTER_LINEAR);
    return out(inner).clone();
}

// The window `box` of `rgb` with its damage `part` (0/255, the size of `box`) filled; `damage`
// (0/255, the size of `rgb`) is all the photo's damage, never read as ground. `widest` is how far
// the blemish's middle lies from its edge.
cv::Mat fillWindow(const cv::Mat &rgb, const cv::Rect &box, const cv::Mat &part, const cv::Mat &damage, double widest,
                   int radius)
{
    cv::Mat filled;
    if (widest < TextureFillWidest || std::max(box.width, box.height) > TextureFillLongest) {
        // The fast marching misfills damage on or beside the first column or row of what it is
        // handed (not the last): a window at the photo's left or top edge gets one more there, to
        // be filled with it.
        const int padX = box.x == 0 ? 1 : 0, padY = box.y == 0 ? 1 : 0;
        if (padX || padY) {
            cv::Mat source, where;
            cv::copyMakeBorder(rgb(box), source, padY, 0, padX, 0, cv::BORDER_REPLICATE);
            cv::copyMakeBorder(part, where, padY, 0, padX, 0, cv::BORDER_CONSTANT, cv::Scalar(255));
            cv::inpaint(source, where, filled, radius, cv::INPAINT_TELEA);
            filled = filled(cv::Rect(padX, padY, box.width, box.height)).clone();
        } else {
            cv::inpaint(rgb(box), part, filled, radius, cv::INPAINT_TELEA);
        }
        // A long window is a scratch (with what lies on it), or wide specks close enough for their
        // windows to meet: those are filled each on its own, as they would be apart.
        if (std::max(box.width, box.height) > TextureFillLongest) {
            fillAcross(rgb, box, part, damage, filled);
            cv::Mat labels, stats, centroids;
            const int count = cv::connectedComponentsWithStats(part, labels, stats, centroids, 8, CV_32S);
            for (int c = 1; c < count; ++c) {
                const cv::Rect own(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                                   stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
                if (std::max(own.width, own.height) > TextureFillLongest / 2)
                    continue;
                const cv::Mat blemish = labels(own) == c;
                // How far its middle lies from its edge: the nearest edge lies within a pixel of it.
                const cv::Rect near = (own - cv::Point(1, 1) + cv::Size(2, 2)) & cv::Rect(0, 0, box.width, box.height);
                cv::Mat depth;
                cv::distanceTransform(part(near), depth, cv::DIST_L2, 3);
                double deepest = 0;
                cv::minMaxLoc(depth(own - near.tl()), nullptr, &deepest, nullptr, nullptr, blemish);
                if (deepest < TextureFillWidest)
                    continue;
                const cv::Mat one = textureFill(rgb, own + box.tl(), blemish, damage);
                one.copyTo(filled(own), blemish);
            }
        }
        return filled;
    }
    return textureFill(rgb, box, part, damage);
}

// The photo with the damage of `mask` filled from its surroundings, a light defect (`light`) only
// darkened and a dark one only brightened; damage of another colour than its ground (`either`, may
// be empty) each channel whichever way it differs. Each blemish is first grown over what is left of
// its rim.
cv::Mat fillDamage(const cv::Mat &rgb, cv::Mat mask, cv::Mat light, const RestoreParameters &p, RepairReport *report,
                   const cv::Mat &either = cv::Mat())
{
    cv::Mat filled = rgb.clone();
    if (!either.empty())
        mask = mask | either;
    if (cv::countNonZero(mask) > 0) {
        cv::Mat dark = mask & ~light;
        if (!either.empty()) {
            light = light | either;
            dark |= either;
        }
        if (p.dilate > 0) {
            const int d = 2 * p.dilate + 1;
            const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(d, d));
            // Into matrices of their own: `light` shares its pixels with the caller's mask.
            cv::Mat grownLight, grownDark;
            cv::dilate(light, grownLight, disc);
            cv::dilate(dark, grownDark, disc);
            light = grownLight;
            dark = grownDark;
            mask = light | dark;
        }
        // What the photo looks like with its light (dark) details narrower than the detector
        // taken out: a light defect is only darkened, never below it, and a dark one only
        // brightened, never above it. Where a detection was wrong, the fill then changes little.
        const int k = std::max(3, p.kernel | 1);
        // Inpaint each damaged area inside its own window: the fill only reads nearby pixels.
        cv::Mat labels, stats, centroids;
        cv::Mat grown;
        cv::Mat depth;
        cv::distanceTransform(mask, depth, cv::DIST_L2, 3);
        double widestAll = 0;
        cv::minMaxLoc(depth, nullptr, &widestAll);
        const int reach = std::max(2 * p.inpaintRadius + 2, k) + rimSteps(widestAll);
        cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)));
        const int count = cv::connectedComponentsWithStats(grown, labels, stats, centroids, 8, CV_32S);
        long added = 0;
        for (int c = 1; c < count; ++c) {
            const cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                               stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
            const cv::Mat original = rgb(box);
            const cv::Mat window = labels(box) == c;
            cv::Mat lightPart = light(box) & window, darkPart = dark(box) & window;
            // What the photo looks like with the damage and the rims it may grow over taken out:
            // the rims are told from it, and it bounds the fill. Damage found wider than the
            // detector (a large speck on a big scan) needs a disc as wide as it with its rim, or
            // the bounds would keep its middle.
            double widest = 0;
            cv::minMaxLoc(depth(box), nullptr, &widest, nullptr, nullptr, window);
            const int steps = rimSteps(widest);
            const int side = std::max(k, 2 * int(std::ceil(widest)) + 2 * steps + 1);
            const cv::Mat bounds = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side));
            cv::Mat opened, closed;
            cv::morphologyEx(original, opened, cv::MORPH_OPEN, bounds);
            cv::morphologyEx(original, closed, cv::MORPH_CLOSE, bounds);
            const long before = cv::countNonZero(lightPart) + cv::countNonZero(darkPart);
            if (steps > 0) {
                cv::Mat grey, greyOpened, greyClosed;
                cv::cvtColor(original, grey, cv::COLOR_RGB2GRAY);
                cv::cvtColor(opened, greyOpened, cv::COLOR_RGB2GRAY);
                cv::cvtColor(closed, greyClosed, cv::COLOR_RGB2GRAY);
                if (cv::countNonZero(lightPart))
                    growRims(grey, greyOpened, true, lightPart, window & ~darkPart);
                if (cv::countNonZero(darkPart))
                    growRims(grey, greyClosed, false, darkPart, window & ~lightPart);
            }
            const cv::Mat maskPart = lightPart | darkPart;
            added += cv::countNonZero(maskPart) - before;
            if (steps > 0) {
                // The bounds for the fill of a blemish as grown: a soft one's rim takes it wider
                // than the disc it was told with, and a disc barely wider than it, set down beside
                // a darker (lighter) detail of the photo, keeps part of its tone. And let down (up)
                // by its width: where it lies on a slope, the opening sees the ground only beyond
                // it, on the slope's lighter (darker) side, above (below) the ground under it.
                cv::Mat grownDepth;
                cv::distanceTransform(maskPart, grownDepth, cv::DIST_L2, 3);
                double grownWidest = 0;
                cv::minMaxLoc(grownDepth, nullptr, &grownWidest);
                const int grownSide = 2 * int(std::ceil(grownWidest)) + 2 * steps + 1;
                if (grownSide > side) {
                    const cv::Mat wider = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(grownSide, grownSide));
                    cv::morphologyEx(original, opened, cv::MORPH_OPEN, wider);
                    cv::morphologyEx(original, closed, cv::MORPH_CLOSE, wider);
                }
                const int slope = 2 * int(std::ceil(widest)) + 3;
                const cv::Mat across = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(slope, slope));
                cv::erode(opened, opened, across);
                cv::dilate(closed, closed, across);
            }
            cv::Mat part = fillWindow(rgb, box, maskPart, mask, widest, p.inpaintRadius);
            for (int y = 0; y < box.height; ++y) {
                const uchar *l = lightPart.ptr<uchar>(y), *d = darkPart.ptr<uchar>(y);
                const uchar *o = original.ptr<uchar>(y), *lo = opened.ptr<uchar>(y), *hi = closed.ptr<uchar>(y);
                uchar *out = part.ptr<uchar>(y);
                for (int x = 0; x < box.width; ++x) {
                    if (!l[x] && !d[x])
                        continue;
                    for (int ch = 0; ch < 3; ++ch) {
                        const int i = 3 * x + ch;
                        const int low = l[x] ? lo[i] : o[i];
                        const int high = d[x] ? hi[i] : o[i];
                        out[i] = uchar(std::clamp(int(out[i]), std::min(low, high), std::max(low, high)));
                    }
                }
            }
            part.copyTo(filled(box), maskPart);
        }
        if (report)
            report->maskShare = (double(cv::countNonZero(mask)) + double(added)) / (double(mask.cols) * mask.rows);
    }
    return filled;
}

// Scratches that differ from their ground in colour more than in brightness (a grey line across
// cream or across dark brown): lines less saturated than their ground (the saturation being the
// brightest channel less the darkest) where the luma does not show them, as a 0/255 mask; empty on
// a grey photo or where there are none. Damage takes colour away; a line more saturated than its
// ground is a stripe of the photo.
cv::Mat colourLines(const cv::Mat &rgb, const cv::Mat &grey, const RestoreParameters &p, RepairReport &report)
{
    cv::Mat saturation(rgb.size(), CV_8U);
    int most = 0;
    for (int y = 0; y < rgb.rows; ++y) {
        const uchar *in = rgb.ptr<uchar>(y);
        uchar *out = saturation.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        cv::v_uint8x16 mostHere = cv::v_setzero_u8();
        for (; x + 16 <= rgb.cols; x += 16, in += 48) {
            cv::v_uint8x16 a, b, c;
            cv::v_load_deinterleave(in, a, b, c);
            const cv::v_uint8x16 spread = cv::v_max(cv::v_max(a, b), c) - cv::v_min(cv::v_min(a, b), c);
            cv::v_store(out + x, spread);
            mostHere = cv::v_max(mostHere, spread);
        }
        most = std::max(most, int(cv::v_reduce_max(mostHere)));
#endif
        for (; x < rgb.cols; ++x, in += 3) {
            out[x] = uchar(std::max({in[0], in[1], in[2]}) - std::min({in[0], in[1], in[2]}));
            most = std::max(most, int(out[x]));
        }
    }
    // No line stands out by the least contrast where the saturation nowhere reaches it.
    if (most < p.threshold)
        return cv::Mat();
    RepairReport own;
    cv::Mat lines = findDamage(saturation, p, &own, nullptr, DamageKinds::DarkLines);
    report.scratches += own.scratches;
    // No line taken, nothing in the mask.
    if (own.scratches == 0)
        return cv::Mat();
    // Only long ones: a short line of colour is as likely the photo's own (a rim, a trim, a stroke
    // of a letter).
    // Labelled within the box around the lines: nothing lies outside it.
    const cv::Rect around = cv::boundingRect(lines);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(lines(around), labels, stats, centroids, 8, CV_32S);
    std::vector<uchar> kept(size_t(count), 0);
    bool any = false;
    for (int c = 1; c < count; ++c) {
        const int extent = std::max(stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
        kept[size_t(c)] = extent >= 10 * p.minLength ? 255 : 0;
        any = any || kept[size_t(c)];
    }
    if (!any)
        return cv::Mat();
    for (int y = 0; y < around.height; ++y) {
        const int *l = labels.ptr<int>(y);
        uchar *m = lines.ptr<uchar>(y + around.y) + around.x;
        for (int x = 0; x < around.width; ++x)
            m[x] = kept[size_t(l[x])];
    }
    // Where the luma shows a line as plainly as a seed there asks, the search on it has judged the
    // line (a strip of the photo, a scratch a coarser picture repairs better), its soft edge too,
    // which is filled the way the line differs. Measured in a box around the lines, wide enough
    // that its edge changes nothing the filters tell about them.
    const int k = std::max(3, p.kernel | 1);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    const cv::Rect box = (cv::boundingRect(lines) + cv::Size(4 * k, 4 * k) - cv::Point(2 * k, 2 * k)) &
                         cv::Rect(0, 0, grey.cols, grey.rows);
    cv::Mat bright, dark, shown;
    cv::morphologyEx(grey(box), bright, cv::MORPH_TOPHAT, disc);
    cv::morphologyEx(grey(box), dark, cv::MORPH_BLACKHAT, disc);
    cv::dilate(cv::max(bright, dark) >= p.threshold, shown, disc);
    lines(box) &= ~shown;
    return lines;
}

// The photo with what a fill changed (`changed`, 0/255) no lighter (`lighter` true: no darker)
// than the ground it left beside itself within `reach` pixels: a fill next to a speck draws the
// speck's tone in, and joins it to the scratch it repaired or to the edge beyond.
cv::Mat besideFill(const cv::Mat &picture, const cv::Mat &changed, bool lighter, int reach)
{
    cv::Mat ground = picture.clone(), around;
    ground.setTo(cv::Scalar::all(lighter ? 0 : 255), changed);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    if (lighter) {
        cv::dilate(ground, around, square);
        around = cv::max(around, picture);
    } else {
        cv::erode(ground, around, square);
        around = cv::min(around, picture);
    }
    cv::Mat out = picture.clone();
    around.copyTo(out, changed);
    return out;
}

// The fills of the scratches in `mask` (0/255): its parts at least `longest` pixels long, widened
// by what a fill may grow over beside them.
cv::Mat filledScratches(const cv::Mat &mask, int longest)
{
    cv::Mat labels, stats, centroids, scratches(mask.size(), CV_8U, cv::Scalar(0));
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<uchar> kept(size_t(count), 0);
    for (int c = 1; c < count; ++c)
        kept[size_t(c)] =
            std::max(stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT)) >= longest ? 255 : 0;
    for (int y = 0; y < mask.rows; ++y) {
        const int *l = labels.ptr<int>(y);
        uchar *out = scratches.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            out[x] = kept[size_t(l[x])];
    }
    const int grown = longest / 2 + 1;
    cv::dilate(scratches, scratches, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(grown, grown)));
    return scratches;
}

} // namespace

cv::Mat repairPhoto(const cv::Mat &rgb, const RestoreParameters &p, RepairReport *report,
                    void (*progress)(int))
{
    CV_Assert(rgb.type() == CV_8UC3);
    RepairReport local;
    RepairReport &r = report ? *report : local;
    auto step = [progress](int value) {
        if (progress)
            progress(value);
    };
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::Mat light, beside;
    cv::Mat mask = findDamage(grey, p, &r, &light, DamageKinds::All, &beside);
    const cv::Mat tinted = colourLines(rgb, grey, p, r);
    step(40);

    cv::Mat filled = fillDamage(rgb, mask, light, p, &r, tinted);
    step(55);

    // Specks wider than the detector, and specks that touched a scratch or another speck just
    // filled, are looked for again on the photo without them: next to a scratch a speck's ring
    // was not its surroundings.
    {
        cv::Mat greyFilled;
        cv::cvtColor(filled, greyFilled, cv::COLOR_RGB2GRAY);
        std::vector<Candidate> candidates;
        const int k = std::max(3, p.kernel | 1);
        const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
        const float ratio = float(p.contrast / 10.0);
        // A scratch's fill next to a speck draws the speck's tone in and joins the speck to it or
        // to the edge beyond: beside such fills specks are looked for again with the fill no
        // lighter than the ground it left beside itself (for light ones; no darker for dark ones).
        cv::Mat lowered, raised, raisedRgb, besideScratch;
        {
            const cv::Mat scratches = filledScratches(mask, 4 * k);
            cv::Mat changed(rgb.size(), CV_8U);
            for (int y = 0; y < rgb.rows; ++y) {
                const uchar *a = filled.ptr<uchar>(y), *b = rgb.ptr<uchar>(y), *s = scratches.ptr<uchar>(y);
                uchar *c = changed.ptr<uchar>(y);
                for (int x = 0; x < rgb.cols; ++x)
                    c[x] = (a[3 * x] != b[3 * x]) | (a[3 * x + 1] != b[3 * x + 1]) | (a[3 * x + 2] != b[3 * x + 2]) ? s[x] : 0;
            }
            if (cv::countNonZero(changed) > 0) {
                const int reach = k / 2 + 1;
                lowered = besideFill(greyFilled, changed, false, reach);
                raised = besideFill(greyFilled, changed, true, reach);
                raisedRgb = besideFill(filled, changed, true, reach);
                cv::dilate(changed, besideScratch,
                           cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)));
            }
        }
        // `out` gets the specks of `scale` (see widerSpecks), and those seen only so beside a fill.
        BrightestChannel filledBright;
        auto search = [&](int scale, std::vector<Candidate> &out, const cv::Mat &colour) {
            const size_t first = out.size();
            widerSpecks(greyFilled, scale, disc, r.noise, p.threshold, ratio, out, colour, {true, false},
                        &colour == &filled ? &filledBright : nullptr);
            // Twice reduced only. (At full size this took more of the photo beside scratches
            // than specks; reduced four times and more, a fill held no lighter than its ground
            // darkens the ground itself, and things of the photo beside a scratch stood out.)
            if (besideScratch.empty() || scale != 2)
                return;
            std::vector<Candidate> again;
            widerSpecksOn(lowered, scale, disc, r.noise, p.threshold, ratio, again, {true});
            widerSpecks(raised, scale, disc, r.noise, p.threshold, ratio, again, colour.empty() ? colour : raisedRgb,
                        {false});
            if (again.empty())
                return;
            // Those found on the photo as it is stay as found there.
            cv::Mat found(greyFilled.size(), CV_8U, cv::Scalar(0));
            for (size_t i = first; i < out.size(); ++i)
                for (const int at : out[i].pixels)
                    found.data[at] = 1;
            for (Candidate &c : again)
                if (std::any_of(c.pixels.begin(), c.pixels.end(), [&](int at) { return besideScratch.data[at] != 0; }) &&
                    std::none_of(c.pixels.begin(), c.pixels.end(), [&](int at) { return found.data[at] != 0; }))
                    out.push_back(std::move(c));
        };
        if (cv::countNonZero(mask) > 0) {
            // Beside what was filled only: elsewhere the first search has judged.
            cv::Mat near;
            cv::dilate(mask, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
            std::vector<Candidate> touching;
            widerSpecks(greyFilled, 1, disc, r.noise, p.threshold, ratio, touching);
            for (Candidate &c : touching) {
                bool beside = false;
                for (const int i : c.pixels)
                    beside = beside || near.data[i];
                if (beside)
                    candidates.push_back(std::move(c));
            }
        }
        for (const int scale : {2, 4, 8})
            search(scale, candidates, filled);
        // Specks of a scratch's tone that touched it: the scratch's fill drew their tone in beside
        // them, which may join them to the photo's own detail or leave them too faint to be seen
        // as specks again. Each is filled with that part of the scratch's fill at once.
        if (!beside.empty() && cv::countNonZero(beside) > 0) {
            cv::Mat labels, stats, centroids;
            const int count = cv::connectedComponentsWithStats(beside, labels, stats, centroids, 8, CV_32S);
            const cv::Mat near = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9));
            const cv::Rect photo(0, 0, mask.cols, mask.rows);
            for (int c = 1; c < count; ++c) {
                const cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                                   stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
                const cv::Rect around = (box - cv::Point(4, 4) + cv::Size(8, 8)) & photo;
                const cv::Mat one = labels(around) == c;
                cv::Mat grown;
                cv::dilate(one, grown, near);
                grown = (grown & mask(around)) | one;
                Candidate speck{{}, 2.0, false, true};
                for (int y = 0; y < around.height; ++y)
                    for (int x = 0; x < around.width; ++x)
                        if (grown.at<uchar>(y, x)) {
                            const int i = (y + around.y) * mask.cols + x + around.x;
                            speck.pixels.push_back(i);
                            if (one.at<uchar>(y, x))
                                speck.light = beside.data[i] == 255;
                        }
                candidates.push_back(std::move(speck));
            }
        }
        // Stains with their halo, judged on the photo as it came: the first fill may have taken a
        // part of one and left the rest.
        findStains(grey, rgb, r.noise, p.threshold, candidates);
        if (!candidates.empty()) {
            cv::Mat secondLight;
            const cv::Mat second = chooseDamage(candidates, grey.size(), p, &secondLight, &r);
            if (cv::countNonZero(second) > 0) {
                filled = fillDamage(filled, second, secondLight, p, nullptr);
                // The damage filled first took the tone of a speck beside it into its fill: that
                // part, with the pixel of soft edge around it, is filled again with the speck gone.
                const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
                cv::Mat edged, close, again, againLight;
                cv::dilate(mask, edged, square);
                cv::dilate(second, close, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
                again = edged & close & ~second;
                if (cv::countNonZero(again) > 0) {
                    cv::dilate(light, againLight, square);
                    againLight &= again;
                    filled = fillDamage(filled, again, againLight, p, nullptr);
                }
                r.maskShare = double(cv::countNonZero(mask | second | again)) / (double(mask.cols) * mask.rows);
            }
        }
    }
    step(75);

    // Smoothing only as strong as the measured noise: a clean photo is left alone.
    constexpr double quiet = 2.0, loud = 4.0;
    r.denoised = std::clamp((r.noise - quiet) / (loud - quiet), 0.0, 1.0) * p.denoise / 100.0;
    if (r.denoised > 0) {
        cv::Mat smooth;
        const double sigma = 2.5 * r.noise;
        cv::bilateralFilter(filled, smooth, 5, sigma, 2.0);
        cv::addWeighted(smooth, r.denoised, filled, 1.0 - r.denoised, 0.0, filled);
    }
    step(95);
    return filled;
}
