#include "restore/damagerepair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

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
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            double sum = 0, mean = 0;
            for (int y = by * Block; y < (by + 1) * Block; ++y) {
                const uchar *a = grey.ptr<uchar>(y) + bx * Block;
                const uchar *b = grey.ptr<uchar>(y + 1) + bx * Block;
                for (int x = 0; x < Block; ++x) {
                    const double h = 0.5 * (int(a[x]) - int(a[x + 1]) - int(b[x]) + int(b[x + 1]));
                    sum += h * h;
                    mean += a[x];
                }
            }
            mean /= Block * Block;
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
// the 90th percentile over a window of 3 × 3 tiles, interpolated between tile centres. Damage
// covers a small part of any window, so it barely moves the level.
cv::Mat localLevel(const cv::Mat &detail, int tile, int percentile, const cv::Mat &skip = cv::Mat())
{
    const int tx = (detail.cols + tile - 1) / tile, ty = (detail.rows + tile - 1) / tile;
    std::vector<int> histograms(size_t(tx) * size_t(ty) * 256, 0);
    for (int y = 0; y < detail.rows; ++y) {
        const uchar *row = detail.ptr<uchar>(y);
        const uchar *out = skip.empty() ? nullptr : skip.ptr<uchar>(y);
        int *line = histograms.data() + size_t(y / tile) * size_t(tx) * 256;
        for (int x = 0; x < detail.cols; ++x)
            if (!out || !out[x])
                ++line[size_t(x / tile) * 256 + row[x]];
    }
    cv::Mat grid(ty, tx, CV_32F);
    std::vector<int> sum(256);
    for (int j = 0; j < ty; ++j) {
        for (int i = 0; i < tx; ++i) {
            std::fill(sum.begin(), sum.end(), 0);
            int total = 0;
            for (int v = std::max(0, j - 1); v <= std::min(ty - 1, j + 1); ++v)
                for (int u = std::max(0, i - 1); u <= std::min(tx - 1, i + 1); ++u) {
                    const int *h = histograms.data() + (size_t(v) * size_t(tx) + size_t(u)) * 256;
                    for (int b = 0; b < 256; ++b)
                        sum[size_t(b)] += h[b];
                }
            for (int b = 0; b < 256; ++b)
                total += sum[size_t(b)];
            const int wanted = total * percentile / 100;
            int seen = 0, b = 0;
            for (; b < 255; ++b) {
                seen += sum[size_t(b)];
                if (seen >= wanted)
                    break;
            }
            grid.at<float>(j, i) = float(b);
        }
    }
    // Tile centres sit at (i + 0.5) × tile: resize to the tiled size keeps them there.
    cv::Mat level;
    cv::resize(grid, level, cv::Size(tx * tile, ty * tile), 0, 0, cv::INTER_LINEAR);
    return level(cv::Rect(0, 0, detail.cols, detail.rows)).clone();
}

// Best mean along a ray of `length` pixels leaving a pixel in one of `directions` directions
// (high where a straight line passes, ends included; low in texture without a direction), and
// the direction of that ray modulo a half turn. Only pixels of `where` are scored: the others
// cannot be damage anyway.
void rayScore(const cv::Mat &strength, const cv::Mat &where, int length, int directions,
              cv::Mat &score, cv::Mat &direction)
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
    score.create(strength.size(), CV_32F);
    score.setTo(0);
    direction.create(strength.size(), CV_8U);
    direction.setTo(0);
    cv::parallel_for_(cv::Range(0, strength.rows), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar *w = where.ptr<uchar>(y);
            const uchar *centre = padded.ptr<uchar>(y + pad) + pad;
            float *out = score.ptr<float>(y);
            uchar *dir = direction.ptr<uchar>(y);
            for (int x = 0; x < strength.cols; ++x) {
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
                out[x] = float(best) / float(length);
                dir[x] = uchar(bestDirection % (directions / 2));
            }
        }
    });
}

struct Candidate {
    std::vector<int> pixels;
    double score;
    bool line;
};

struct Shape {
    int area = 0, edge = 0, strong = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, peak = 0;

    double length() const { return std::sqrt(12.0 * major()); }
    double spread() const { return std::sqrt(12.0 * minor()); }
    // A line of width w has about two outline pixels per pixel of length.
    double thickness() const { return 2.0 * area / std::max(1, edge); }
    double meanZ() const { return sz / std::max(1, area); }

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

// Shapes of the 8-connected components of `map`; `z` the contrast, `strong` the seeds.
int shapes(const cv::Mat &map, const cv::Mat &z, const cv::Mat &strong, cv::Mat &labels,
           std::vector<Shape> &out)
{
    const int count = cv::connectedComponents(map, labels, 8, CV_32S);
    out.assign(size_t(count), Shape());
    const int width = map.cols, height = map.rows;
    for (int y = 0; y < height; ++y) {
        const int *l = labels.ptr<int>(y);
        const int *up = labels.ptr<int>(std::max(0, y - 1));
        const int *down = labels.ptr<int>(std::min(height - 1, y + 1));
        const float *zz = z.ptr<float>(y);
        const uchar *s = strong.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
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
            sh.sz += zz[x];
            sh.peak = std::max(sh.peak, double(zz[x]));
            sh.strong += s[x] ? 1 : 0;
            const bool inner = x > 0 && x + 1 < width && y > 0 && y + 1 < height && l[x - 1] == c &&
                               l[x + 1] == c && up[x] == c && down[x] == c;
            sh.edge += inner ? 0 : 1;
        }
    }
    return count;
}

void collect(const cv::Mat &labels, const std::vector<int> &wanted, std::vector<Candidate> &candidates,
             const std::vector<double> &score, bool line)
{
    std::vector<int> slot(wanted.size(), -1);
    std::vector<int> index(score.size(), -1);
    for (size_t i = 0; i < wanted.size(); ++i) {
        index[size_t(wanted[i])] = int(candidates.size());
        candidates.push_back({{}, score[size_t(wanted[i])], line});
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

} // namespace

cv::Mat findDamage(const cv::Mat &grey, const RestoreParameters &p, RepairReport *report)
{
    CV_Assert(grey.type() == CV_8UC1);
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
    cv::Mat level = cv::max(localLevel(detail, 4 * k + 4, 80), floorLevel);
    {
        // Again without the outliers of the first pass: damage crowding a window must not lift
        // the level it is measured against.
        cv::Mat detailF;
        detail.convertTo(detailF, CV_32F);
        const cv::Mat outliers = detailF >= level * ratio;
        level = cv::max(localLevel(detail, 4 * k + 4, 80, outliers), floorLevel);
    }
    const float minimum = float(p.threshold);
    const int width = grey.cols, height = grey.rows;
    const int rayLength = std::max(6, std::min(p.minLength, 20));
    constexpr int Directions = 32;
    std::vector<Candidate> candidates;

    for (const cv::Mat *response : {&bright, &dark}) {
        cv::Mat r;
        response->convertTo(r, CV_32F);
        const cv::Mat z = r / level;
        // Seeds stand out from the texture and by the minimum; the fringe by half as much.
        const cv::Mat strong = (z >= ratio) & (r >= minimum);
        const cv::Mat weak = (z >= 0.5f * ratio) & (r >= 0.5f * minimum);

        // Line evidence from the capped contrast, widened by a pixel for slanted lines.
        cv::Mat capped, capped8;
        cv::min(z * (8.0 / ratio), 16.0, capped);
        capped.convertTo(capped8, CV_8U);
        cv::dilate(capped8, capped8, cv::Mat());
        cv::Mat rays, direction;
        rayScore(capped8, weak, rayLength, Directions, rays, direction);
        const cv::Mat lineLike = weak & (rays >= 6.0f);

        // The whole line structures: a piece of a long curved one (a rim, a strand) is no
        // scratch, a scratch with texture touching it is.
        cv::Mat wholeLabels;
        std::vector<Shape> whole;
        shapes(lineLike, z, strong, wholeLabels, whole);

        // Scratches: line pixels of one orientation at a time, so crossing lines and texture
        // touching a line part.
        cv::Mat labels;
        std::vector<Shape> found;
        constexpr int Half = Directions / 2;
        for (int centre = 0; centre < Half; centre += 2) {
            cv::Mat group(grey.size(), CV_8U, cv::Scalar(0));
            for (int y = 0; y < height; ++y) {
                const uchar *ll = lineLike.ptr<uchar>(y);
                const uchar *d = direction.ptr<uchar>(y);
                uchar *g = group.ptr<uchar>(y);
                for (int x = 0; x < width; ++x) {
                    const int off = std::abs(int(d[x]) - centre);
                    g[x] = (ll[x] && std::min(off, Half - off) <= 1) ? 255 : 0;
                }
            }
            const int count = shapes(group, z, strong, labels, found);
            std::vector<int> parent(size_t(count), 0);
            for (int y = 0; y < height; ++y) {
                const int *l = labels.ptr<int>(y);
                const int *w = wholeLabels.ptr<int>(y);
                for (int x = 0; x < width; ++x)
                    if (l[x])
                        parent[size_t(l[x])] = w[x];
            }
            std::vector<int> wanted;
            std::vector<double> score(size_t(count), 0.0);
            for (int c = 1; c < count; ++c) {
                const Shape &sh = found[size_t(c)];
                const double length = sh.length();
                if (length < p.minLength || sh.thickness() > 5.0 + 0.25 * (k - 7) ||
                    sh.spread() > std::max(3.5, 0.08 * length))
                    continue;
                const Shape &all = whole[size_t(parent[size_t(c)])];
                if (length < 0.5 * all.length() && all.spread() > std::max(3.5, 0.08 * all.length()))
                    continue;
                // Contrast and length make up for each other, within limits.
                const double strength = std::min(sh.meanZ(), 2.0 * ratio) / ratio *
                                        std::min(2.0, std::sqrt(length / p.minLength));
                if (strength < 1.4 || sh.strong == 0)
                    continue;
                wanted.push_back(c);
                score[size_t(c)] = strength * 2.0;
            }
            collect(labels, wanted, candidates, score, true);
        }

        // Specks: small components of the fringe map around a seed, alone in their neighbourhood.
        const int count = shapes(weak, z, strong, labels, found);
        cv::Mat busy;
        cv::integral(weak / 255, busy, CV_32S);
        auto weakIn = [&](int x0, int y0, int x1, int y1) {
            x0 = std::max(0, x0), y0 = std::max(0, y0);
            x1 = std::min(width, x1), y1 = std::min(height, y1);
            return busy.at<int>(y1, x1) - busy.at<int>(y0, x1) - busy.at<int>(y1, x0) + busy.at<int>(y0, x0);
        };
        std::vector<int> wanted;
        std::vector<double> score(size_t(count), 0.0);
        const int side = k - 1;
        for (int c = 1; c < count; ++c) {
            const Shape &sh = found[size_t(c)];
            if (!sh.strong || sh.area > k * k || sh.length() > k || sh.peak < 0.7 * ratio)
                continue;
            const int cx = int(sh.sx / sh.area), cy = int(sh.sy / sh.area);
            const int margin = side;
            const int around = weakIn(cx - margin, cy - margin, cx + margin + 1, cy + margin + 1) - sh.area;
            if (around > sh.area + 4)
                continue;
            wanted.push_back(c);
            score[size_t(c)] = std::min(sh.peak, 2.0 * ratio) / ratio;
        }
        collect(labels, wanted, candidates, score, false);
    }

    // The strongest, most damage-like components first, until the share is spent.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &x, const Candidate &y) { return x.score > y.score; });
    const long budget = std::max<long>(1, long(double(p.maxDamage) / 1000.0 * width * height));
    cv::Mat mask(grey.size(), CV_8U, cv::Scalar(0));
    uchar *m = mask.ptr<uchar>(0);
    long used = 0;
    int scratches = 0, specks = 0;
    for (const Candidate &c : candidates) {
        if (used + long(c.pixels.size()) > budget)
            continue;
        used += long(c.pixels.size());
        for (const int i : c.pixels)
            m[i] = 255;
        (c.line ? scratches : specks) += 1;
    }
    if (report) {
        report->scratches = scratches;
        report->specks = specks;
        report->maskShare = double(cv::countNonZero(mask)) / (double(width) * height);
    }
    return mask;
}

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
    cv::Mat mask = findDamage(grey, p, &r);
    step(40);

    cv::Mat filled = rgb.clone();
    if (cv::countNonZero(mask) > 0) {
        if (p.dilate > 0) {
            const int d = 2 * p.dilate + 1;
            cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(d, d)));
        }
        r.maskShare = double(cv::countNonZero(mask)) / (double(mask.cols) * mask.rows);
        // Inpaint each damaged area inside its own window: the fill only reads nearby pixels.
        cv::Mat labels, stats, centroids;
        cv::Mat grown;
        const int reach = 2 * p.inpaintRadius + 2;
        cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)));
        const int count = cv::connectedComponentsWithStats(grown, labels, stats, centroids, 8, CV_32S);
        for (int c = 1; c < count; ++c) {
            const cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                               stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
            cv::Mat part;
            cv::inpaint(filled(box), mask(box), part, p.inpaintRadius, cv::INPAINT_TELEA);
            part.copyTo(filled(box), mask(box));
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
