#pragma once
// Whole-image work of the crop and geometry tools split into bands of rows that run in
// parallel: nearest-pixel scaling and transformed drawing of RGB888 images. Band boundaries are
// fixed row counts, so results do not depend on the number of threads.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QTransform>

namespace RgbBands {

// Nearest-pixel scaling sampling at pixel centres (the source pixel under the centre of each
// target pixel). RGB888 in and out; a null image when the target cannot be allocated.
QImage scaleNearest(const QImage &source, const QSize &size);

// Fills `target` with `fill`, then draws `source` at (0, 0) through `transform` with `hints`,
// as one painter would; `target` must be RGB888.
void drawTransformed(QImage &target, const QImage &source, const QTransform &transform,
                     QPainter::RenderHints hints, const QColor &fill);

} // namespace RgbBands
