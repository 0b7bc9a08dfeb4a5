/*
 * Scales and draws RGB888 pictures on several threads. The scaler looks up the nearest source
 * pixel through a precomputed column table, while the transformed drawing splits the target into
 * bands of rows, each with a painter of its own. Threads write to separate rows of one shared
 * buffer, so they need no locking.
 */
#include "render/rgbbands.h"

#include <algorithm>
#include <vector>

namespace {

// Rows per band of the transformed drawing: enough to amortise a painter, small enough to
// spread a view-sized picture over the threads.
constexpr int BandRows = 64;

} // namespace

namespace RgbBands {

QImage scaleNearest(const QImage &source, const QSize &size)
{
    QImage target(size, QImage::Format_RGB888);
    if (target.isNull() || source.isNull())
        return target;
    const QImage rgb = source.format() == QImage::Format_RGB888
        ? source
        : source.convertToFormat(QImage::Format_RGB888);
    const int sw = rgb.width();
    const int sh = rgb.height();
    const int tw = size.width();
    const int th = size.height();
    std::vector<int> columns(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x)
        columns[size_t(x)] = std::min(int((x + 0.5) * sw / tw), sw - 1) * 3;
    const uchar *const sourceBits = rgb.constBits();
    const qsizetype sourceStride = rgb.bytesPerLine();
    uchar *const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();

#pragma omp parallel for schedule(static)
    for (int y = 0; y < th; ++y) {
        const uchar *row = sourceBits + std::min(int((y + 0.5) * sh / th), sh - 1) * sourceStride;
        uchar *out = targetBits + y * targetStride;
        for (int x = 0; x < tw; ++x, out += 3) {
            const uchar *p = row + columns[size_t(x)];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
    return target;
}

void drawTransformed(QImage &target, const QImage &source, const QTransform &transform,
                     QPainter::RenderHints hints, const QColor &fill)
{
    if (target.isNull())
        return;
    // Targets in other formats are drawn whole by a single painter, since the band views below
    // assume three bytes per pixel.
    if (target.format() != QImage::Format_RGB888) {
        QPainter painter(&target);
        painter.fillRect(target.rect(), fill);
        painter.setRenderHints(hints, true);
        painter.setTransform(transform);
        painter.drawImage(0, 0, source);
        return;
    }
    const int width = target.width();
    const int height = target.height();
    const qsizetype stride = target.bytesPerLine();
    uchar *const bits = target.bits();
    // Rounded up so that a shorter last band covers the remainder: 150 rows give bands of 64, 64
    // and 22.
    const int bands = (height + BandRows - 1) / BandRows;

#pragma omp parallel for schedule(dynamic, 1)
    for (int band = 0; band < bands; ++band) {
        const int top = band * BandRows;
        const int rows = std::min(BandRows, height - top);
        // A view of the band's rows: the painter writes straight into the target.
        QImage view(bits + top * stride, width, rows, stride, QImage::Format_RGB888);
        QPainter painter(&view);
        painter.fillRect(view.rect(), fill);
        painter.setRenderHints(hints, true);
        // The shift comes after the transform, in target pixels, so the bands join into one
        // picture: in the band with top = 64, target row 70 becomes row 6 of the view.
        painter.setTransform(transform * QTransform::fromTranslate(0, -top));
        painter.drawImage(0, 0, source);
    }
}

} // namespace RgbBands
