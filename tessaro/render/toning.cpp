#include "render/toning.h"

#include <QPainter>

#include <algorithm>

#include <omp.h>

namespace {

void paintFill(QImage &image, const QColor &color, int compositionMode, qreal opacity)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode(compositionMode));
    painter.setOpacity(opacity);
    painter.fillRect(image.rect(), color);
}

// On an opaque RGB888 picture a solid fill changes each colour byte as a function of that byte
// alone. The painter itself fills a strip holding every byte value, which gives one table per
// channel; a second, longer strip whose three channels differ checks that the tables give the
// painter's bytes wherever the pixel is and whatever its other channels hold. False when they
// do not: the caller then paints.
bool fillTables(const QColor &color, int compositionMode, qreal opacity, uchar tables[3][256])
{
    QImage ramp(256, 1, QImage::Format_RGB888);
    uchar *r = ramp.scanLine(0);
    for (int v = 0; v < 256; ++v)
        r[3 * v] = r[3 * v + 1] = r[3 * v + 2] = uchar(v);
    paintFill(ramp, color, compositionMode, opacity);
    r = ramp.scanLine(0);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            tables[c][v] = r[3 * v + c];

    // Longer than the painter's span buffer, so a change of code path along a row shows.
    const int width = 2048 + 256 + 37;
    QImage check(width, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y) {
        uchar *p = check.scanLine(y);
        for (int x = 0; x < width; ++x) {
            p[3 * x] = uchar(x + 101 * y);
            p[3 * x + 1] = uchar(3 * x + 85 + y);
            p[3 * x + 2] = uchar(7 * x + 170 + 29 * y);
        }
    }
    const QImage before = check.copy();
    paintFill(check, color, compositionMode, opacity);
    for (int y = 0; y < 2; ++y) {
        const uchar *in = before.constScanLine(y);
        const uchar *out = check.constScanLine(y);
        for (int i = 0; i < 3 * width; ++i)
            if (out[i] != tables[i % 3][in[i]])
                return false;
    }
    return true;
}

} // namespace

void fillToning(QImage &image, const QColor &color, int compositionMode, qreal opacity)
{
    if (image.isNull())
        return;
    const int h = image.height();
    const int w = image.width();
    // Small pictures and formats a band view cannot share go through one painter.
    const bool banded = qint64(w) * h >= 262144 && image.depth() >= 8 && image.colorCount() == 0;
    if (!banded) {
        paintFill(image, color, compositionMode, opacity);
        return;
    }
    uchar *bits = image.bits(); // detaches here, once, before the bands share the buffer
    const qsizetype bpl = image.bytesPerLine();
    const QImage::Format format = image.format();

    uchar tables[3][256];
    if (format == QImage::Format_RGB888 && fillTables(color, compositionMode, opacity, tables)) {
#pragma omp parallel for schedule(static)
        for (int y = 0; y < h; ++y) {
            uchar *p = bits + qsizetype(y) * bpl;
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = tables[0][p[0]];
                p[1] = tables[1][p[1]];
                p[2] = tables[2][p[2]];
            }
        }
        return;
    }

    const int bands = std::min(h, std::max(1, omp_get_max_threads()) * 4);
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < bands; ++b) {
        const int y0 = int(qint64(h) * b / bands);
        const int y1 = int(qint64(h) * (b + 1) / bands);
        if (y1 <= y0)
            continue;
        QImage band(bits + qsizetype(y0) * bpl, w, y1 - y0, bpl, format);
        paintFill(band, color, compositionMode, opacity);
    }
}
