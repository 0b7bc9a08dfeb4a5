#include "render/viewscale.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include "render/areascale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pixel loops smaller than this run in one thread: waking the others costs more.
constexpr qint64 ParallelPixels = 256 * 1024;

} // namespace

// Makes `buffer` a black RGB888 view buffer covering the visible rectangle (black, so partly
// covered edge pixels are defined). A buffer of that size that nobody else shares is reused:
// fresh memory of this size costs a page fault per page on every pan.
void resetViewBuffer(QImage &buffer, const QRectF &visible)
{
    const QSize size(qRound(visible.width()), qRound(visible.height()));
    if (size.isEmpty()) {
        buffer = QImage();
        return;
    }
    if (buffer.size() != size || buffer.format() != QImage::Format_RGB888 || !buffer.isDetached()) {
        buffer = QImage(); // release the old buffer before allocating its successor
        buffer = QImage(size, QImage::Format_RGB888);
        if (buffer.isNull())
            return;
    }
    std::memset(buffer.bits(), 0, size_t(buffer.sizeInBytes()));
}

// Bilinear drawing of an RGB888 image into an RGB888 buffer under a scale-and-shift mapping
// (image point p lands on buffer point p * scale + offset), sampling at pixel centres with the
// image's edge pixels repeated, like a smooth painter transform. Buffer pixels whose centre lies
// outside the image are left alone. Only the buffer's pixels are visited, in parallel rows, so
// the cost follows the view's size, not the photo's.
void drawScaledRgb(QImage &target, const QImage &source, double scale, const QPointF &offset)
{
    const int tw = target.width();
    const int th = target.height();
    const int sw = source.width();
    const int sh = source.height();

    struct Tap {
        int first;  // byte offset of the left or top sample
        int second; // of the right or bottom sample
        int weight; // of the second sample, 0..256
    };
    const auto taps = [scale](int count, int limit, double shift, int step, std::vector<Tap> &out,
                              int &begin, int &end) {
        out.resize(size_t(std::max(count, 0)));
        begin = count;
        end = 0;
        for (int i = 0; i < count; ++i) {
            const double u = (i + 0.5 - shift) / scale;
            if (u < 0 || u >= limit)
                continue;
            begin = std::min(begin, i);
            end = i + 1;
            const double at = u - 0.5;
            const int i0 = int(std::floor(at));
            const int weight = int(std::lround((at - i0) * 256));
            out[size_t(i)] = {std::clamp(i0, 0, limit - 1) * step,
                              std::clamp(i0 + 1, 0, limit - 1) * step, weight};
        }
    };
    std::vector<Tap> xs;
    std::vector<Tap> ys;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    taps(tw, sw, offset.x(), 3, xs, x0, x1);
    taps(th, sh, offset.y(), 1, ys, y0, y1);
    if (x0 >= x1 || y0 >= y1)
        return;

    const uchar *const sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar *const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();

#pragma omp parallel for schedule(dynamic, 16) if (qint64(x1 - x0) * (y1 - y0) >= ParallelPixels)
    for (int y = y0; y < y1; ++y) {
        const Tap &ty = ys[size_t(y)];
        const uchar *top = sourceBits + ty.first * sourceStride;
        const uchar *bottom = sourceBits + ty.second * sourceStride;
        const int wy = ty.weight;
        uchar *out = targetBits + y * targetStride + x0 * 3;
        for (int x = x0; x < x1; ++x, out += 3) {
            const Tap &tx = xs[size_t(x)];
            const int wx = tx.weight;
            for (int c = 0; c < 3; ++c) {
                const int upper = top[tx.first + c] * (256 - wx) + top[tx.second + c] * wx;
                const int lower = bottom[tx.first + c] * (256 - wx) + bottom[tx.second + c] * wx;
                out[c] = uchar((upper * (256 - wy) + lower * wy + 32768) >> 16);
            }
        }
    }
}

// Halves an RGB888 image by 2 x 2 means (an odd last column or row is paired with itself).
QImage halveRgb(const QImage &source)
{
    const int sw = source.width();
    const int sh = source.height();
    QImage target((sw + 1) / 2, (sh + 1) / 2, QImage::Format_RGB888);
    if (target.isNull())
        return target;
    const int tw = target.width();
    const int th = target.height();
    const int pairs = sw / 2; // output columns with two source columns
    const uchar *const sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar *const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();

#pragma omp parallel if (qint64(sw) * sh >= ParallelPixels)
    {
        std::vector<quint16> column(size_t(sw) * 3);
#pragma omp for schedule(dynamic, 16)
        for (int y = 0; y < th; ++y) {
            const uchar *a = sourceBits + 2 * y * sourceStride;
            const uchar *b = 2 * y + 1 < sh ? a + sourceStride : a;
            quint16 *v = column.data();
            for (int i = 0; i < sw * 3; ++i)
                v[i] = quint16(a[i] + b[i]);
            uchar *out = targetBits + y * targetStride;
            for (int x = 0; x < pairs; ++x) {
                const quint16 *p = v + 6 * x;
                out[3 * x] = uchar((p[0] + p[3] + 2) >> 2);
                out[3 * x + 1] = uchar((p[1] + p[4] + 2) >> 2);
                out[3 * x + 2] = uchar((p[2] + p[5] + 2) >> 2);
            }
            if (pairs < tw) {
                const quint16 *p = v + 6 * pairs;
                for (int c = 0; c < 3; ++c)
                    out[3 * pairs + c] = uchar((p[c] + 1) >> 1);
            }
        }
    }
    return target;
}

bool updateHalvesRgb(QVector<QImage> &halves, const QImage &source, const QRect &changed)
{
    const QImage *above = &source;
    QRect dirty = changed.intersected(source.rect());
    for (QImage &half : halves) {
        if (above->format() != QImage::Format_RGB888 || half.format() != QImage::Format_RGB888
            || half.size() != QSize((above->width() + 1) / 2, (above->height() + 1) / 2))
            return false;
        if (dirty.isEmpty())
            return true;
        // Whole 2 x 2 cells, so the pairs are those of halving the whole picture.
        const QRect cells = QRect(QPoint(dirty.left() & ~1, dirty.top() & ~1),
                                  QPoint(dirty.right() | 1, dirty.bottom() | 1))
                                .intersected(above->rect());
        const QImage part = halveRgb(above->copy(cells));
        if (part.isNull())
            return false;
        const QPoint at(cells.left() / 2, cells.top() / 2);
        const qsizetype bytes = qsizetype(part.width()) * 3;
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(half.scanLine(at.y() + y) + at.x() * 3, part.constScanLine(y), size_t(bytes));
        dirty = QRect(at, part.size());
        above = &half;
    }
    return true;
}

namespace {

// Halving stops at this side: the view and the histogram never reduce below it from a half.
constexpr int SmallestHalf = 256;

struct PreparedHalves {
    qint64 key = 0;
    QVector<QImage> halves;
};
QMutex preparedMutex;
// The newest first; two, so that a picture and its successor can both be waiting.
QVector<PreparedHalves> prepared;

} // namespace

void prepareHalves(const QImage &source)
{
    if (source.format() != QImage::Format_RGB888)
        return;
    PreparedHalves made;
    made.key = source.cacheKey();
    const QImage *base = &source;
    while (base->width() / 2 >= SmallestHalf && base->height() / 2 >= SmallestHalf) {
        made.halves.append(halveRgb(*base));
        if (made.halves.last().isNull()) {
            made.halves.removeLast();
            break;
        }
        base = &made.halves.last();
    }
    if (made.halves.isEmpty())
        return;
    QMutexLocker lock(&preparedMutex);
    prepared.prepend(made);
    while (prepared.size() > 2)
        prepared.removeLast();
}

QVector<QImage> preparedHalves(const QImage &source)
{
    QMutexLocker lock(&preparedMutex);
    for (const PreparedHalves &entry : qAsConst(prepared)) {
        if (entry.key == source.cacheKey())
            return entry.halves;
    }
    return {};
}

QImage reducedRgb(const QImage &source, const QSize &size)
{
    const QImage *base = &source;
    const QVector<QImage> halves = preparedHalves(source);
    for (const QImage &half : halves) {
        if (half.width() < size.width() || half.height() < size.height())
            break;
        base = &half;
    }
    return areaScaledRgb(*base, size);
}

// Paints `source` into a view buffer through `transform` at `origin` with smooth
// transformation. The view transforms only scale and shift, so RGB888 images take the fast
// path above; other formats go through the painter.
void paintTransformed(QImage &target, const QImage &source, const QTransform &transform,
                      const QPointF &origin, bool antialiased)
{
    if (target.isNull() || source.isNull())
        return;
    // A pure shift is a plain copy for the painter as well.
    const bool scaleAndShift = transform.type() == QTransform::TxScale
        && transform.m11() == transform.m22() && transform.m11() > 0;
    if (scaleAndShift && source.format() == QImage::Format_RGB888
        && target.format() == QImage::Format_RGB888) {
        const double scale = transform.m11();
        const QPointF offset = transform.map(origin);
        drawScaledRgb(target, source, scale, offset);
        return;
    }
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (antialiased)
        painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(transform);
    painter.drawImage(origin, source);
}

void paintTranslated(QImage &target, const QImage &scaled, const QTransform &transform,
                     const QRectF &visible)
{
    if (target.isNull() || scaled.isNull())
        return;
    QPainter painter(&target);
    painter.setTransform(QTransform::fromTranslate(transform.dx(), transform.dy()));
    painter.drawImage(QPointF(-visible.x(), -visible.y()), scaled);
}
