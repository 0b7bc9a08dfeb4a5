#include "render/toning.h"

#include <QPainter>

#include <algorithm>

#include <omp.h>

void fillToning(QImage &image, const QColor &color, int compositionMode, qreal opacity)
{
    if (image.isNull())
        return;
    const int h = image.height();
    const int w = image.width();
    // Small pictures and formats a band view cannot share go through one painter.
    const bool banded = qint64(w) * h >= 262144 && image.depth() >= 8 && image.colorCount() == 0;
    if (!banded) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode(compositionMode));
        painter.setOpacity(opacity);
        painter.fillRect(image.rect(), color);
        return;
    }
    uchar *bits = image.bits(); // detaches here, once, before the bands share the buffer
    const qsizetype bpl = image.bytesPerLine();
    const QImage::Format format = image.format();
    const int bands = std::min(h, std::max(1, omp_get_max_threads()) * 4);
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < bands; ++b) {
        const int y0 = int(qint64(h) * b / bands);
        const int y1 = int(qint64(h) * (b + 1) / bands);
        if (y1 <= y0)
            continue;
        QImage band(bits + qsizetype(y0) * bpl, w, y1 - y0, bpl, format);
        QPainter painter(&band);
        painter.setCompositionMode(QPainter::CompositionMode(compositionMode));
        painter.setOpacity(opacity);
        painter.fillRect(band.rect(), color);
    }
}
