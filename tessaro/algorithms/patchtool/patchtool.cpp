#include "algorithms/patchtool/patchtool.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>
#include <QPen>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include "algorithms/opencvimage.h"
#include "app/logcolors.h"

namespace {

// The border's colour difference may always stray this far from the level difference.
constexpr int MinBorderSpread = 12;

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// Source pixels of a patch. When the source and the destination are one image, the rows the
// destination overwrites could still be read as source later: read a frozen copy instead.
class SourceRows {
public:
    SourceRows(const QImage *source, const QImage *destination, const QRect &rows)
    {
        if (source == destination) {
            area = rows.intersected(source->rect());
            frozen = source->copy(area);
        } else {
            image = source;
        }
    }
    // Pointer to pixel (x, y) of the source; (x, y) lies inside the source image.
    const uchar *pixel(int x, int y) const
    {
        if (image)
            return image->constScanLine(y) + 3 * x;
        return frozen.constScanLine(y - area.top()) + 3 * (x - area.left());
    }
    bool inside(int x, int y) const
    {
        return image ? image->rect().contains(x, y) : area.contains(x, y);
    }
    bool separate() const { return image != nullptr; }

private:
    const QImage *image = nullptr;
    QImage frozen;
    QRect area;
};

// Copies row `y` of the target rectangle's columns from `source` to `destination` (a no-op when
// they are one image).
void copyTargetRow(const QImage *source, QImage *destination, const QRect &target, int y)
{
    if (source == destination || y < 0 || y >= source->height() || y >= destination->height())
        return;
    const int x0 = std::max(0, target.left());
    const int x1 = std::min({target.right(), source->width() - 1, destination->width() - 1});
    if (x1 < x0)
        return;
    std::memcpy(destination->scanLine(y) + 3 * x0, source->constScanLine(y) + 3 * x0,
                size_t(x1 - x0 + 1) * 3);
}

} // namespace

void drawPolygonMask(cv::Mat &mask, const QPolygonF &outline)
{
    if (outline.isEmpty() || mask.empty())
        return;
    std::vector<std::vector<cv::Point>> contour(1);
    contour[0].reserve(size_t(outline.size()));
    for (const QPointF &p : outline)
        contour[0].emplace_back(roundHalfUp(p.x()), roundHalfUp(p.y()));
    cv::drawContours(mask, contour, 0, cv::Scalar(255), 4, cv::LINE_8);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(mask, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (int i = 0; i < int(found.size()); ++i)
        cv::drawContours(mask, found, i, cv::Scalar(255), cv::FILLED, cv::LINE_8);
}

void PatchTool::CountTable::clear()
{
    if (!bins)
        bins.reset(new qint32[size_t(count)]);
    std::memset(bins.get(), 0, size_t(count) * sizeof(qint32));
}

PatchTool::PatchTool(QObject *parent) : QObject(parent) {}

PatchTool::~PatchTool() = default;

void PatchTool::polygonSelected(const QImage *image, const QPolygonF &selection)
{
    QElapsedTimer timer;
    timer.start();
    spans.clear();
    selected = selection;
    selectedSize = image->size();
    haveSelection = true;

    const QRect r = selection.boundingRect().toAlignedRect();
    const int left = r.left();
    const int top = r.top();
    const int w = r.width();
    const int h = r.height();

    edge = QImage(image->size(), QImage::Format_RGB888);
    edge.fill(0);

    const int m = bandWidth(std::max(w, h));
    qDebug().noquote() << LogColor::Reset << "penWidthFullBig=" << m;
    if (!edge.isNull() && m > 0) {
        QPainter painter(&edge);
        for (int k = m; k >= 1; --k) {
            const int g = std::clamp(int((std::cos((k - 1) * M_PI / m) + 1.0) * 128.0), 0, 255);
            painter.setPen(QPen(QColor(g, g, g), k));
            painter.drawPolyline(selection);
        }
    }

    spans.resize(size_t(std::max(0, r.bottom() - r.top())));
    if (w <= 0 || h <= 0)
        return;
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    drawPolygonMask(mask, selection.translated(-left, -top));
    const QImage inside = cvMatToQImage(mask);
    for (int k = 0; k <= h - 2; ++k) {
        const int y = top + k;
        if (y < 0)
            continue;
        if (y >= image->height())
            break;
        const uchar *row = inside.constScanLine(k);
        std::vector<Span> &runs = spans[size_t(k)];
        for (int x = 0; x < w; ++x) {
            if (!row[x])
                continue;
            const int first = x;
            while (x + 1 < w && row[x + 1])
                ++x;
            runs.emplace_back(first, x);
        }
    }
    qDebug().noquote() << LogColor::Timing << "polygonSelected" << timer.elapsed();
}

void PatchTool::ensureSelected(const QImage *image, const QPolygonF &selection)
{
    if (haveSelection && selectedSize == image->size() && selected == selection)
        return;
    polygonSelected(image, selection);
}

void PatchTool::copySpans(const QImage *source, QImage *destination, const QPolygonF &target,
                          const QPolygonF &sourceOutline)
{
    const QRect rT = target.boundingRect().toAlignedRect();
    const QRect rS = sourceOutline.boundingRect().toAlignedRect();
    const SourceRows from(source, destination, rS);
    const int width = source->width();
    for (int k = 0; rS.top() + k < rS.bottom() && k < int(spans.size()); ++k) {
        const int ty = rT.top() + k;
        copyTargetRow(source, destination, rT, ty);
        const int y = rS.top() + k;
        if (y < 0 || y >= source->height() || ty < 0 || ty >= destination->height())
            continue;
        uchar *out = destination->scanLine(ty);
        for (const Span &span : spans[size_t(k)]) {
            const int xs = std::clamp(rS.left() + span.first, 0, width);
            const int xe = std::clamp(rS.left() + span.second, 0, width - 1);
            const int tx = rT.left() + (xs - rS.left());
            // Spans of a selection that left the destination are cut at its edge.
            const int n = std::min(xe - xs + 1, destination->width() - tx);
            if (n <= 0 || tx < 0 || !from.inside(xs, y))
                continue;
            std::memcpy(out + 3 * tx, from.pixel(xs, y), size_t(n) * 3);
        }
    }
    emit previewReady();
}

QImage PatchTool::inpaintImage(const QImage *image, const QPolygonF &outline, int radius, int blurSize)
{
    const cv::Mat matrix = qImageToCvMat(*image, true);
    if (matrix.empty()) {
        qDebug().noquote() << LogColor::Warning << "Can't imdecode";
        return QImage();
    }
    cv::Mat mask = cv::Mat::zeros(matrix.rows, matrix.cols, CV_8UC1);
    drawPolygonMask(mask, outline);
    cv::Mat inpainted;
    cv::inpaint(matrix, mask, inpainted, radius, cv::INPAINT_TELEA);
    if (blurSize > 0) {
        cv::Mat blurred;
        cv::GaussianBlur(inpainted, blurred, cv::Size(blurSize, blurSize), 0, 0, cv::BORDER_DEFAULT);
        return cvMatToQImage(blurred);
    }
    return cvMatToQImage(inpainted);
}

QImage PatchTool::inpaintAround(const QImage *image, const QPolygonF &outline, QPoint &origin)
{
    // Telea reads known pixels up to its radius (3) around the filled mask, which reaches about
    // two pixels past the outline; the 11 x 11 blur reads 5 more. A wider margin keeps the part's
    // own border handling away from every pixel read.
    constexpr int Margin = 24;
    const QRect area = outline.boundingRect()
                           .toAlignedRect()
                           .adjusted(-Margin, -Margin, Margin, Margin)
                           .intersected(image->rect());
    origin = area.topLeft();
    if (area.isEmpty())
        return QImage();
    const QImage part = image->copy(area);
    return inpaintImage(&part, outline.translated(-origin.x(), -origin.y()), 3, 11);
}

void PatchTool::calcMaxHistogramColorInSelected(const QImage &image, const QRect &rect, int &c0,
                                                int &c1, int &c2)
{
    QElapsedTimer timer;
    timer.start();
    histogram4.clear();
    histogram16.clear();
    histogram64.clear();
    histogram256.clear();

    qint32 *h4 = histogram4.bins.get();
    qint32 *h16 = histogram16.bins.get();
    qint32 *h64 = histogram64.bins.get();
    qint32 *h256 = histogram256.bins.get();
    const int width = image.width();
    for (int k = 0; rect.top() + k < rect.bottom() && k < int(spans.size()); ++k) {
        const int y = rect.top() + k;
        if (y < 0 || y >= image.height())
            continue;
        const uchar *row = image.constScanLine(y);
        for (const Span &span : spans[size_t(k)]) {
            const int xs = std::clamp(rect.left() + span.first, 0, width);
            const int xe = std::clamp(rect.left() + span.second, 0, width - 1);
            for (int x = xs; x <= xe; ++x) {
                const int b0 = row[3 * x];
                const int b1 = row[3 * x + 1];
                const int b2 = row[3 * x + 2];
                ++h4[(b0 >> 6) * 16 + (b1 >> 6) * 4 + (b2 >> 6)];
                ++h16[(b0 >> 4) * 256 + (b1 >> 4) * 16 + (b2 >> 4)];
                ++h64[(b0 >> 2) * 4096 + (b1 >> 2) * 64 + (b2 >> 2)];
                ++h256[b0 * 65536 + b1 * 256 + b2];
            }
        }
    }

    // The fullest bin of a level among the 4 × 4 × 4 bins under the previous level's winner;
    // ties keep the earlier bin.
    struct Bin {
        int i0 = 0, i1 = 0, i2 = 0;
        qint32 count = 0;
    };
    const auto search = [](const qint32 *table, int side, const Bin &under) {
        Bin best;
        for (int i0 = 4 * under.i0; i0 < 4 * under.i0 + 4; ++i0)
            for (int i1 = 4 * under.i1; i1 < 4 * under.i1 + 4; ++i1)
                for (int i2 = 4 * under.i2; i2 < 4 * under.i2 + 4; ++i2) {
                    const qint32 n = table[(i0 * side + i1) * side + i2];
                    if (n > best.count)
                        best = Bin{i0, i1, i2, n};
                }
        return best;
    };
    const Bin b4 = search(h4, 4, Bin());
    const Bin b16 = search(h16, 16, b4);
    const Bin b64 = search(h64, 64, b16);
    const Bin b256 = search(h256, 256, b64);
    if (b256.count > 0) {
        c0 = b256.i0;
        c1 = b256.i1;
        c2 = b256.i2;
    }
    qDebug().noquote() << LogColor::Timing << "histogram" << timer.elapsed();
}

void PatchTool::medianColorInSelected(const QImage &image, const QRect &rect, int colour[3]) const
{
    std::vector<uchar> channels[3];
    const int width = image.width();
    for (int k = 0; rect.top() + k < rect.bottom() && k < int(spans.size()); ++k) {
        const int y = rect.top() + k;
        if (y < 0 || y >= image.height())
            continue;
        const uchar *row = image.constScanLine(y);
        for (const Span &span : spans[size_t(k)]) {
            const int xs = std::clamp(rect.left() + span.first, 0, width);
            const int xe = std::clamp(rect.left() + span.second, 0, width - 1);
            for (int x = xs; x <= xe; ++x)
                for (int c = 0; c < 3; ++c)
                    channels[c].push_back(row[3 * x + c]);
        }
    }
    for (int c = 0; c < 3; ++c) {
        std::vector<uchar> &values = channels[c];
        if (values.empty())
            continue;
        const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        colour[c] = *middle;
    }
}

void PatchTool::applyMy(const QImage *source, QImage *destination, const QPolygonF &target,
                        const QPolygonF &sourceOutline)
{
    QElapsedTimer timer;
    timer.start();
    // Both inpaintings are needed only around their outlines (the whole image's result there).
    // They are independent and each runs on one core: the source's beside the target's.
    QPoint oT, oS;
    std::future<QImage> sourceFill =
        std::async(std::launch::async, [&] { return inpaintAround(source, sourceOutline, oS); });
    const QImage tt = inpaintAround(source, target, oT);
    const QImage ts = sourceFill.get();
    if (tt.isNull() || ts.isNull())
        return;
    const QRect rT = target.boundingRect().toAlignedRect();
    const QRect rS = sourceOutline.boundingRect().toAlignedRect();
    // The colour level of each place away from its outline. The median of the filled-in area,
    // not its most frequent colour bin: a dark or bright neighbour reaching into the fill (a
    // shadow, a highlight) can fill one coarse bin while the real surroundings spread over
    // several, and the whole patch would take that neighbour's level.
    int t[3] = {0, 0, 0};
    int s[3] = {0, 0, 0};
    medianColorInSelected(tt, rT.translated(-oT), t);
    medianColorInSelected(ts, rS.translated(-oS), s);

    const SourceRows from(source, destination, rS);
    const int width = source->width();
    // Visits every pixel of the patch: its target row (copied first when `copyRows`), the target
    // pixel, the source pixel, both filled-in surroundings and the border weight.
    const auto visit = [&](bool copyRows, const auto &pixel) {
        for (int k = 0; rS.top() + k < rS.bottom() && k < int(spans.size()); ++k) {
            const int ty = rT.top() + k;
            if (copyRows)
                copyTargetRow(source, destination, rT, ty);
            const int y = rS.top() + k;
            if (y < 0 || y >= source->height() || ty < 0 || ty >= destination->height()
                || ty >= edge.height() || ty < oT.y() || ty - oT.y() >= tt.height() || y < oS.y()
                || y - oS.y() >= ts.height())
                continue;
            uchar *out = destination->scanLine(ty);
            const uchar *ttRow = tt.constScanLine(ty - oT.y());
            const uchar *tsRow = ts.constScanLine(y - oS.y());
            const uchar *band = edge.constScanLine(ty);
            for (const Span &span : spans[size_t(k)]) {
                const int xs = std::clamp(rS.left() + span.first, 0, width);
                const int xe = std::clamp(rS.left() + span.second, 0, width - 1);
                for (int x = xs; x <= xe; ++x) {
                    const int px = rT.left() + x - rS.left();
                    const int tx = px - oT.x();
                    const int sx = x - oS.x();
                    if (px < 0 || px >= destination->width() || px >= edge.width() || tx < 0
                        || tx >= tt.width() || sx < 0 || sx >= ts.width() || !from.inside(x, y))
                        continue;
                    pixel(out + 3 * px, from.pixel(x, y), ttRow + 3 * tx, tsRow + 3 * sx, int(band[3 * px]));
                }
            }
        }
    };

    // On the border the source takes the target's surroundings through the difference of the two
    // filled-in surroundings. Where a dark or bright neighbour just outside one outline (a shadow,
    // a helmet, a highlight) reaches into its fill, that difference would smear the neighbour's
    // negative into the patch: it is kept within the spread the border shows elsewhere.
    int spread[3] = {0, 0, 0};
    {
        std::vector<int> deviations[3];
        visit(false, [&](uchar *, const uchar *, const uchar *tp, const uchar *sp, int a) {
            if (a == 0)
                return;
            for (int c = 0; c < 3; ++c)
                deviations[c].push_back(std::abs(int(tp[c]) - int(sp[c]) - (t[c] - s[c])));
        });
        for (int c = 0; c < 3; ++c) {
            std::vector<int> &d = deviations[c];
            int typical = 0;
            if (!d.empty()) {
                const auto middle = d.begin() + std::ptrdiff_t(d.size() / 2);
                std::nth_element(d.begin(), middle, d.end());
                typical = *middle;
            }
            spread[c] = std::max(MinBorderSpread, int(3 * 1.4826 * typical));
        }
    }

    visit(true, [&](uchar *out, const uchar *q, const uchar *tp, const uchar *sp, int a) {
        for (int c = 0; c < 3; ++c) {
            const int level = t[c] - s[c];
            const int border = std::clamp(int(tp[c]) - int(sp[c]), level - spread[c], level + spread[c]);
            const int sum = a * border + (255 - a) * level;
            const int v = int(q[c]) + (sum >> 8);
            out[c] = uchar(v > 255 ? 255 : (v < 1 ? 0 : v));
        }
    });
    emit applyReady();
    qDebug().noquote() << LogColor::Timing << "applyMy" << timer.elapsed();
}

QRect PatchTool::healRect(const QPainterPath &bound)
{
    const QRectF r = bound.boundingRect();
    const auto up = [](double v) { return int(std::floor(v + 0.5)); };
    return QRect(up(r.x()), up(r.y()), up(r.width()), up(r.height()));
}
