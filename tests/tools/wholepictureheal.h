// A single inpainting of a stroke's work area, whatever its size: the reference a tiled heal is
// measured against, by the healing brush's tests and its comparison bench.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "algorithms/spotremoval/healingbrush.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "io/gmicbridge.h"
#include "presets/preset.h"
#include "presets/regionpreset.h"

// The heal of a stroke worked on the whole picture, as the job did before its work area was
// bounded (or on `area` of it, in a single run however large the stroke): the stroke's mask and the
// lines near it (the job's reach for them, 48) over the photo, G'MIC's inpainting, the stroke's
// rectangle read back by truncation.
inline QImage wholePictureHeal(const QImage &whole, const RegionPreset &stroke, const InpaintParams &params,
                        const QRect &area = QRect())
{
    const QRect cut = area.isNull() ? whole.rect() : area;
    const QImage photo = whole.copy(cut);
    const QRect r = stroke.bound.boundingRect().toRect().translated(-cut.topLeft());
    QImage mask(photo.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.drawImage(r.topLeft(), stroke.mask);
    }
    const QImage lines = SpotSource::defects(photo, mask, 48);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.scanLine(y)[x] |= lines.constScanLine(y)[x];
    GmicImageList images;
    if (images.append(photo) < 0 || images.append(mask) < 0
        || !runGmic(HealingBrush::inpaintCommand(params), images))
        return QImage();
    QImage heal(r.size(), QImage::Format_RGB888);
    heal.fill(0);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const QPoint p = r.topLeft() + QPoint(x, y);
            if (!photo.rect().contains(p))
                continue;
            const size_t at = size_t(p.y()) * size_t(photo.width()) + size_t(p.x());
            for (int c = 0; c < 3; ++c)
                heal.scanLine(y)[3 * x + c] = uchar(qBound(0, int(images.plane(0, c)[at]), 255));
        }
    return heal;
}
