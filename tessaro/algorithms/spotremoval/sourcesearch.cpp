#include "algorithms/spotremoval/sourcesearch.h"

#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace SpotSource {

namespace {

// The strongest sample of a Grayscale8 mask.
int highestSample(const QImage &grey)
{
    int highest = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        highest = std::max(highest, int(*std::max_element(row, row + grey.width())));
    }
    return highest;
}

using Colour = std::array<int, 3>;

int luma(const Colour &c)
{
    return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
}

int median(std::vector<int> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Share of a spot's pixels that must stand out from its surroundings for it to count as a defect
// that a source could repeat.
constexpr double MinDefect = 0.03;

// Rings of candidate places around the spot.
constexpr int Rings = 5;

// Pixels of the mask beyond this many are sampled with a stride: the judgement is statistical.
constexpr size_t MaxSamples = 12000;

// Side of the median that thin lines are measured against: lines and specks up to 4 pixels wide
// vanish from it, while flat areas, gradients and the straight edges of shapes stay.
constexpr int LineWindow = 9;

// A share of line pixels any place may have, on top of what the spot's surroundings hold.
constexpr double LineAllowance = 0.02;

// Mask level (share of the mask's highest) from which on a pixel is the brush's core, what the
// user aimed at; lines that only cross the soft edge around it are the photo's, and go on.
constexpr double CoreLevel = 0.9;

// How much a source that breaks off a line running through the spot's edge costs, against the
// colour distance (0..255) of the candidates.
constexpr double MissedCost = 60.0;

// How far around a spot's mask its tone is measured.
constexpr int ToneRim = 3;

// |luma - its neighbourhood's median| over `area` of an RGB888 image.
cv::Mat lineDetail(const QImage &image, const QRect &area)
{
    cv::Mat grey(area.height(), area.width(), CV_8UC1);
    for (int y = 0; y < area.height(); ++y) {
        const uchar *in = image.constScanLine(area.y() + y) + 3 * area.x();
        uchar *out = grey.ptr<uchar>(y);
        for (int x = 0; x < area.width(); ++x)
            out[x] = uchar((299 * in[3 * x] + 587 * in[3 * x + 1] + 114 * in[3 * x + 2]) / 1000);
    }
    cv::Mat smooth;
    cv::medianBlur(grey, smooth, LineWindow);
    cv::Mat detail;
    cv::absdiff(grey, smooth, detail);
    return detail;
}

// The level above which a pixel counts as on a line, given the details of plain surroundings.
int lineLevel(std::vector<int> details)
{
    return std::max(16, int(std::lround(3.0 * 1.4826 * median(std::move(details)))));
}

// The spot: its pixels and its rim, relative to the mask's top-left corner, and what its
// surroundings look like.
class Spot {
public:
    // `reach`: how far from the spot candidates are looked for (the line map covers it).
    Spot(const QImage &image, const QImage &mask, const QPoint &target, double radius, int reach)
        : image(image), target(target), size(mask.size())
    {
        const int margin = std::clamp(int(std::lround(radius * 0.75)), 3, 24);
        cv::Mat inside(size.height() + 2 * margin, size.width() + 2 * margin, CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < size.height(); ++y) {
            const uchar *row = mask.constScanLine(y);
            uchar *out = inside.ptr<uchar>(y + margin) + margin;
            for (int x = 0; x < size.width(); ++x)
                out[x] = row[x] ? 255 : 0;
        }
        cv::Mat grown;
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * margin + 1, 2 * margin + 1));
        cv::dilate(inside, grown, kernel);
        for (int y = 0; y < inside.rows; ++y) {
            const uchar *in = inside.ptr<uchar>(y);
            const uchar *around = grown.ptr<uchar>(y);
            for (int x = 0; x < inside.cols; ++x) {
                const QPoint p(x - margin, y - margin);
                if (in[x])
                    pixels.push_back(p);
                else if (around[x] && image.rect().contains(target + p))
                    rim.push_back(p);
            }
        }
        thin(pixels);
        thin(rim);
        occupied = mask;

        std::vector<int> lumas, channel[3];
        rimColours.reserve(rim.size());
        for (const QPoint &p : rim) {
            const Colour c = colourAt(target + p);
            rimColours.push_back(c);
            lumas.push_back(luma(c));
            for (int k = 0; k < 3; ++k)
                channel[k].push_back(c[k]);
        }
        usable = !rim.empty() && !pixels.empty();
        if (!usable)
            return;
        typicalLuma = median(lumas);
        for (int k = 0; k < 3; ++k)
            typical[k] = median(channel[k]);
        std::vector<int> spread;
        spread.reserve(lumas.size());
        for (int l : lumas)
            spread.push_back(std::abs(l - typicalLuma));
        // A pixel stands out beyond three robust standard deviations of the surroundings, and at
        // least by a step the eye sees on flat areas.
        threshold = std::max(18.0, 3.0 * 1.4826 * median(spread));

        int darker = 0, lighter = 0, counted = 0;
        for (const QPoint &p : pixels) {
            if (!image.rect().contains(target + p))
                continue;
            ++counted;
            const int d = luma(colourAt(target + p)) - typicalLuma;
            darker += d < -threshold;
            lighter += d > threshold;
        }
        if (counted == 0) {
            usable = false;
            return;
        }
        damage = double(std::max(darker, lighter)) / counted;
        direction = darker >= lighter ? -1 : 1;

        const int border = reach + margin + LineWindow;
        mapArea = QRect(target, size).adjusted(-border, -border, border, border) & image.rect();
        detail = lineDetail(image, mapArea);
        std::vector<int> rimDetails;
        rimDetails.reserve(rim.size());
        for (const QPoint &p : rim)
            rimDetails.push_back(detailAt(target + p));
        lineThreshold = lineLevel(rimDetails);
        int onLines = 0;
        for (int d : rimDetails)
            onLines += d > lineThreshold;
        rimLines = double(onLines) / rim.size();
        findKeptLines(mask, margin);

        // How common such lines are in the photo's texture within reach (the spot left out): in a
        // busy texture (fabric, foliage) they are no damage, and the usual place stays usable.
        const QRect spotArea(target, size);
        size_t around = 0, aroundOnLines = 0;
        for (int y = 0; y < detail.rows; ++y) {
            const uchar *row = detail.ptr<uchar>(y);
            for (int x = 0; x < detail.cols; ++x) {
                const QPoint p = mapArea.topLeft() + QPoint(x, y);
                if (spotArea.contains(p) && mask.constScanLine(p.y() - target.y())[p.x() - target.x()])
                    continue;
                ++around;
                aroundOnLines += row[x] > lineThreshold;
            }
        }
        areaLines = around ? double(aroundOnLines) / double(around) : 0.0;
    }

    bool usable = false;
    double damage = 0;
    double rimLines = 0;
    double areaLines = 0;

    // The most line pixels a source may hold, besides those that continue the spot's own lines.
    double lineLimit() const { return LineAllowance + 1.5 * areaLines; }

    // From the brush's centre to the middle of the defect under it (the pixels that stand out
    // the spot's way); none without a clear defect, or when the defect reaches the brush's
    // outer edge (the brush lies on something larger, not on a speck).
    QPointF defectOffset() const
    {
        if (!usable || damage < MinDefect)
            return QPointF();
        const int highest = highestSample(occupied);
        double mx = 0, my = 0, weight = 0, dx = 0, dy = 0;
        int count = 0;
        for (const QPoint &p : pixels) {
            const int m = occupied.constScanLine(p.y())[p.x()];
            mx += m * (p.x() + 0.5);
            my += m * (p.y() + 0.5);
            weight += m;
            if (!image.rect().contains(target + p))
                continue;
            if (direction * (luma(colourAt(target + p)) - typicalLuma) <= threshold)
                continue;
            if (8 * m < highest)
                return QPointF();
            dx += p.x() + 0.5;
            dy += p.y() + 0.5;
            ++count;
        }
        if (count == 0 || weight <= 0)
            return QPointF();
        return QPointF(dx / count - mx / weight, dy / count - my / weight);
    }

    // Lines crossing the spot's soft edge without entering its core: a source must carry them
    // on where they are, or the repair cuts a gap in them.
    bool hasKeptLines() const { return !kept.empty(); }

    // The way the kept lines run (a unit vector), for candidates along them.
    QPointF keptDirection() const
    {
        double mx = 0, my = 0;
        for (const QPoint &p : kept) {
            mx += p.x();
            my += p.y();
        }
        mx /= kept.size();
        my /= kept.size();
        double xx = 0, xy = 0, yy = 0;
        for (const QPoint &p : kept) {
            const double dx = p.x() - mx, dy = p.y() - my;
            xx += dx * dx;
            xy += dx * dy;
            yy += dy * dy;
        }
        const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
        return QPointF(std::cos(angle), std::sin(angle));
    }

    Judgement judge(const QPoint &offset) const
    {
        Judgement j;
        if (!usable)
            return j;
        int stained = 0;
        int onLines = 0;
        double distance = 0;
        for (const QPoint &p : pixels) {
            const QPoint q = target + p + offset;
            if (!image.rect().contains(q))
                return j;
            // The source must not take pixels of the spot itself.
            const QPoint back = p + offset;
            if (back.x() >= 0 && back.y() >= 0 && back.x() < size.width() && back.y() < size.height()
                && occupied.constScanLine(back.y())[back.x()])
                return j;
            const Colour c = colourAt(q);
            distance += (std::abs(c[0] - typical[0]) + std::abs(c[1] - typical[1]) + std::abs(c[2] - typical[2])) / 3.0;
            // Where a kept line runs, the source's line is its continuation, not new damage.
            if (nearKept(p))
                continue;
            const int d = luma(c) - typicalLuma;
            if ((direction < 0 && d < -threshold) || (direction > 0 && d > threshold))
                ++stained;
            onLines += detailAt(q) > lineThreshold;
        }
        int missed = 0;
        for (const QPoint &p : kept) {
            bool carried = false;
            for (int dy = -1; dy <= 1 && !carried; ++dy)
                for (int dx = -1; dx <= 1 && !carried; ++dx)
                    carried = detailAt(target + p + offset + QPoint(dx, dy)) > lineThreshold;
            missed += !carried;
        }
        j.missed = kept.empty() ? 0.0 : double(missed) / kept.size();
        double rimDistance = 0;
        int rimCount = 0;
        for (size_t i = 0; i < rim.size(); ++i) {
            const QPoint q = target + rim[i] + offset;
            if (!image.rect().contains(q))
                continue;
            const Colour c = colourAt(q);
            const Colour &r = rimColours[i];
            rimDistance += (std::abs(c[0] - r[0]) + std::abs(c[1] - r[1]) + std::abs(c[2] - r[2])) / 3.0;
            ++rimCount;
        }
        j.damage = double(stained) / pixels.size();
        j.lines = double(onLines) / pixels.size();
        j.rimLines = rimLines;
        j.areaLines = areaLines;
        distance /= pixels.size();
        j.mismatch = rimCount * 2 >= int(rim.size()) ? 0.5 * (distance + rimDistance / rimCount) : distance;
        j.valid = true;
        return j;
    }

private:
    // The kept lines: line pixels of the mask's soft edge whose line reaches out of the mask and
    // never enters the core.
    void findKeptLines(const QImage &mask, int margin)
    {
        const int highest = highestSample(mask);
        if (highest == 0)
            return;
        const int core = std::max(1, int(std::lround(CoreLevel * highest)));
        const QRect local(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin);
        cv::Mat lines(local.height(), local.width(), CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < local.height(); ++y)
            for (int x = 0; x < local.width(); ++x) {
                const QPoint p = local.topLeft() + QPoint(x, y);
                if (image.rect().contains(target + p) && detailAt(target + p) > lineThreshold)
                    lines.at<uchar>(y, x) = 255;
            }
        cv::Mat labels;
        const int count = cv::connectedComponents(lines, labels, 8, CV_32S);
        if (count <= 1)
            return;
        std::vector<char> outside(size_t(count), 0), inCore(size_t(count), 0);
        const auto level = [&](const QPoint &p) {
            if (p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height())
                return 0;
            return int(mask.constScanLine(p.y())[p.x()]);
        };
        for (int y = 0; y < local.height(); ++y)
            for (int x = 0; x < local.width(); ++x) {
                const int label = labels.at<int>(y, x);
                if (label == 0)
                    continue;
                const int m = level(local.topLeft() + QPoint(x, y));
                if (m == 0)
                    outside[size_t(label)] = 1;
                else if (m >= core)
                    inCore[size_t(label)] = 1;
            }
        keptMap = cv::Mat(size.height(), size.width(), CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int label = labels.at<int>(y + margin, x + margin);
                if (label && outside[size_t(label)] && !inCore[size_t(label)] && level(QPoint(x, y)) > 0) {
                    kept.push_back(QPoint(x, y));
                    keptMap.at<uchar>(y, x) = 255;
                }
            }
        if (kept.empty())
            return;
        // A line's soft sides go with it.
        cv::dilate(keptMap, keptMap, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
        thin(kept);
    }
    bool nearKept(const QPoint &p) const
    {
        return !keptMap.empty() && p.x() >= 0 && p.y() >= 0 && p.x() < keptMap.cols && p.y() < keptMap.rows
            && keptMap.at<uchar>(p.y(), p.x());
    }

    // Outside the map (beyond the reach) nothing counts as a line.
    int detailAt(const QPoint &p) const
    {
        if (!mapArea.contains(p))
            return 0;
        return detail.at<uchar>(p.y() - mapArea.y(), p.x() - mapArea.x());
    }
    Colour colourAt(const QPoint &p) const
    {
        const uchar *px = image.constScanLine(p.y()) + 3 * p.x();
        return {px[0], px[1], px[2]};
    }
    static void thin(std::vector<QPoint> &points)
    {
        if (points.size() <= MaxSamples)
            return;
        const size_t stride = (points.size() + MaxSamples - 1) / MaxSamples;
        size_t kept = 0;
        for (size_t i = 0; i < points.size(); i += stride)
            points[kept++] = points[i];
        points.resize(kept);
    }

    const QImage &image;
    QPoint target;
    QSize size;
    QImage occupied;
    std::vector<QPoint> pixels;
    std::vector<QPoint> rim;
    std::vector<Colour> rimColours;
    int typicalLuma = 0;
    Colour typical{0, 0, 0};
    double threshold = 18;
    int direction = -1;
    QRect mapArea;
    cv::Mat detail;
    int lineThreshold = 255;
    std::vector<QPoint> kept;
    cv::Mat keptMap;
};

QImage asRgb888(const QImage &image)
{
    return image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
}

QImage asGrey(const QImage &mask)
{
    return mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
}

QPoint whole(const QPointF &p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// `area` of the image, transparent where it leaves the image.
QImage areaOf(const QImage &image, const QRect &area, QImage::Format format = QImage::Format_ARGB32)
{
    QImage out(area.size(), format);
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return out;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(inside.topLeft() - area.topLeft(), image, inside);
    return out;
}

} // namespace

QImage defects(const QImage &image, const QImage &keep, int reach)
{
    if (image.isNull())
        return QImage();
    const QImage rgb = asRgb888(image);
    QImage out(rgb.size(), QImage::Format_Grayscale8);
    if (out.isNull())
        return QImage();
    out.fill(0);
    const QImage kept = keep.size() == rgb.size() ? asGrey(keep) : QImage();
    if (kept.isNull())
        return out;

    // Only the surroundings within reach of what is kept are looked at.
    QRect box;
    for (int y = 0; y < kept.height(); ++y) {
        const uchar *row = kept.constScanLine(y);
        for (int x = 0; x < kept.width(); ++x)
            if (row[x])
                box |= QRect(x, y, 1, 1);
    }
    if (box.isEmpty())
        return out;
    reach = std::max(1, reach);
    box = box.adjusted(-reach, -reach, reach, reach) & rgb.rect();
    cv::Mat outside(box.height(), box.width(), CV_8UC1);
    for (int y = 0; y < box.height(); ++y) {
        const uchar *row = kept.constScanLine(box.y() + y) + box.x();
        uchar *o = outside.ptr<uchar>(y);
        for (int x = 0; x < box.width(); ++x)
            o[x] = row[x] ? 0 : 255;
    }
    cv::Mat distance;
    cv::distanceTransform(outside, distance, cv::DIST_L2, 3);
    const cv::Mat detail = lineDetail(rgb, box);

    std::vector<int> plain;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const float d = distance.at<float>(y, x);
            if (d > 0 && d <= reach)
                plain.push_back(detail.at<uchar>(y, x));
        }
    if (plain.empty())
        return out;
    const size_t around = plain.size();
    const int level = lineLevel(std::move(plain));

    cv::Mat lines(box.height(), box.width(), CV_8UC1, cv::Scalar(0));
    size_t count = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const float d = distance.at<float>(y, x);
            if (d > 0 && d <= reach && detail.at<uchar>(y, x) > level) {
                lines.at<uchar>(y, x) = 255;
                ++count;
            }
        }
    // So much that stands out is the photo's own texture, not damage.
    if (double(count) / double(around) > 0.25)
        return out;
    // The soft edges of a line go with it.
    cv::dilate(lines, lines, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    for (int y = 0; y < box.height(); ++y) {
        uchar *row = out.scanLine(box.y() + y) + box.x();
        const uchar *flag = lines.ptr<uchar>(y);
        const uchar *free = outside.ptr<uchar>(y);
        for (int x = 0; x < box.width(); ++x)
            row[x] = flag[x] && free[x] ? 255 : 0;
    }
    return out;
}

QRect toneArea(const QSize &maskSize, const QPoint &at)
{
    return QRect(at, maskSize).adjusted(-ToneRim, -ToneRim, ToneRim, ToneRim);
}

std::array<int, 3> toneShift(const QImage &targetArea, const QImage &sourceArea, const QImage &mask)
{
    std::array<int, 3> shift{0, 0, 0};
    if (mask.isNull())
        return shift;
    const QImage grey = asGrey(mask);
    const QSize size = toneArea(grey.size(), QPoint()).size();
    if (targetArea.size() != size || sourceArea.size() != size)
        return shift;
    const int highest = highestSample(grey);
    if (highest == 0)
        return shift;
    const QImage a = targetArea.convertToFormat(QImage::Format_ARGB32);
    const QImage b = sourceArea.convertToFormat(QImage::Format_ARGB32);
    // Where the mask shows at most half of the source: its soft edge, its corners, a rim around.
    const size_t area = size_t(size.width()) * size_t(size.height());
    const int stride = int(std::max<size_t>(1, size_t(std::sqrt(double(area) / 20000.0))));
    std::vector<int> differences[3];
    for (int y = 0; y < size.height(); y += stride) {
        const auto *t = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < size.width(); x += stride) {
            const QPoint m(x - ToneRim, y - ToneRim);
            const bool inMask = m.x() >= 0 && m.y() >= 0 && m.x() < grey.width() && m.y() < grey.height();
            if (inMask && 2 * grey.constScanLine(m.y())[m.x()] > highest)
                continue;
            // Outside the picture nothing is measured.
            if (qAlpha(t[x]) == 0 || qAlpha(s[x]) == 0)
                continue;
            differences[0].push_back(qRed(t[x]) - qRed(s[x]));
            differences[1].push_back(qGreen(t[x]) - qGreen(s[x]));
            differences[2].push_back(qBlue(t[x]) - qBlue(s[x]));
        }
    }
    if (differences[0].size() < 8)
        return shift;
    for (int c = 0; c < 3; ++c) {
        const int d = median(std::move(differences[c]));
        shift[size_t(c)] = std::abs(d) <= 2 ? 0 : d;
    }
    return shift;
}

std::array<int, 3> toneShift(const QImage &image, const QImage &mask, const QPoint &target, const QPoint &source)
{
    if (image.isNull() || mask.isNull())
        return {0, 0, 0};
    return toneShift(areaOf(image, toneArea(mask.size(), target)), areaOf(image, toneArea(mask.size(), source)),
                     mask);
}

QImage tonedSource(const QImage &image, const QRect &source, const QPoint &target, const QImage &mask)
{
    QImage copy = areaOf(image, source, QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull() || !source.intersects(image.rect()))
        return copy;
    const std::array<int, 3> shift = toneShift(image, mask, target, source.topLeft());
    if (shift == std::array<int, 3>{0, 0, 0})
        return copy;
    for (int y = 0; y < copy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const QRgb px = line[x];
            // The picture's pixels are opaque; the part outside the picture stays transparent.
            if (qAlpha(px) != 255)
                continue;
            line[x] = qRgb(std::clamp(qRed(px) + shift[0], 0, 255), std::clamp(qGreen(px) + shift[1], 0, 255),
                           std::clamp(qBlue(px) + shift[2], 0, 255));
        }
    }
    return copy;
}

Judgement judge(const QImage &image, const QImage &mask, const QPoint &target, const QPoint &offset,
                double radius)
{
    if (image.isNull() || mask.isNull())
        return Judgement();
    const QImage rgb = asRgb888(image);
    const Spot spot(rgb, asGrey(mask), target, radius, std::max(std::abs(offset.x()), std::abs(offset.y())));
    return spot.judge(offset);
}

QPointF defectOffset(const QImage &image, const QImage &mask, const QPoint &target, double radius)
{
    if (image.isNull() || mask.isNull())
        return QPointF();
    const QImage rgb = asRgb888(image);
    const Spot spot(rgb, asGrey(mask), target, radius, 0);
    QPointF offset = spot.defectOffset();
    // Half the radius brings a speck at the brush's soft edge into its solid middle.
    const double length = std::hypot(offset.x(), offset.y()), limit = radius / 2;
    if (length > limit)
        offset *= limit / length;
    return offset;
}

QPointF chooseOffset(const QImage &image, const QImage &mask, const QPoint &target,
                     const QPointF &preferred, double radius)
{
    if (image.isNull() || mask.isNull())
        return preferred;
    const QImage rgb = asRgb888(image);
    const double step = std::max(2.0 * radius, 2.0);
    const int reach = int(std::ceil(std::max({Rings * step, std::abs(preferred.x()), std::abs(preferred.y())}))) + 1;
    const Spot spot(rgb, asGrey(mask), target, radius, reach);
    if (!spot.usable)
        return preferred;

    // Without a clear defect of its own the spot has nothing to pass on: only new lines count.
    const bool defect = spot.damage >= MinDefect;
    // A source may carry a little of what stands out anywhere in a photo, but clearly less of it
    // than the spot holds.
    const double limit = defect ? std::max(MinDefect, 0.35 * spot.damage) : 1.0;
    const double lineLimit = spot.lineLimit();
    const auto isClean = [&](const Judgement &j) { return j.damage <= limit && j.lines <= lineLimit; };
    // A source that leaves a line through the spot's edge broken off is taken only when nothing
    // carries it on.
    constexpr double MissedAllowance = 0.25;
    const Judgement usual = spot.judge(whole(preferred));
    if (usual.valid && isClean(usual) && usual.missed <= MissedAllowance)
        return preferred;

    QPointF best = preferred;
    Judgement bestJudgement = usual;
    double bestScore = usual.valid ? usual.mismatch + MissedCost * usual.missed : 1e9;
    bool bestClean = usual.valid && isClean(usual);
    const auto consider = [&](const QPoint &offset, double distancePenalty) {
        const Judgement j = spot.judge(offset);
        if (!j.valid)
            return;
        const bool clean = isClean(j);
        // Farther places are taken only when they fit clearly better.
        const double score = j.mismatch + distancePenalty + MissedCost * j.missed;
        const bool better = clean ? (!bestClean || score < bestScore)
                                  : (!bestClean
                                     && (!bestJudgement.valid
                                         || j.damage + j.lines < bestJudgement.damage + bestJudgement.lines));
        if (better) {
            best = offset;
            bestJudgement = j;
            bestScore = score;
            bestClean = clean;
        }
    };
    // Rings of candidates around the spot, a brush diameter apart, in sixteen directions.
    for (int ring = 1; ring <= Rings; ++ring)
        for (int direction = 0; direction < 16; ++direction) {
            const double angle = direction * M_PI / 8;
            consider(whole(QPointF(std::cos(angle), std::sin(angle)) * (ring * step)), 1.5 * ring);
        }
    // Along the lines the spot's edge keeps, both ways, a pixel or two to either side: there the
    // source carries them on.
    if (spot.hasKeptLines()) {
        const QPointF along = spot.keptDirection();
        const QPointF across(-along.y(), along.x());
        for (int ring = 1; ring <= Rings; ++ring)
            for (int sign : {1, -1})
                for (int side = -2; side <= 2; ++side)
                    consider(whole(along * (sign * ring * step) + across * side), 1.5 * ring);
    }
    return best;
}

} // namespace SpotSource
