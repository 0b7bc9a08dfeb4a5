#pragma once
// The CPU view's buffers: clearing a buffer for the visible part of the photo, and painting the
// photo into it at the view's scale (a halved copy for the reduced levels).

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <QRectF>
#include <QTransform>

// Makes `buffer` a black RGB888 view buffer covering the visible rectangle.
void resetViewBuffer(QImage &buffer, const QRectF &visible);
// Bilinear drawing of an RGB888 image into an RGB888 buffer: image point p lands on buffer point
// p * scale + offset.
void drawScaledRgb(QImage &target, const QImage &source, double scale, const QPointF &offset);
// An RGB888 image halved by 2 x 2 means.
QImage halveRgb(const QImage &source);
// Brings `halves` (source halved, that halved again, ...) up to date where `source` changed within
// `changed`: the same pixels as halving it anew, reading only the changed part. False when the
// halves do not fit the source.
bool updateHalvesRgb(QVector<QImage> &halves, const QImage &source, const QRect &changed);

// A picture the window is about to show can be halved ahead on the worker that made it: the view's
// and the histogram's first reductions of it then start from those halves instead of reading the
// whole photo on the GUI thread. A few pictures are kept, by their cache key.
void prepareHalves(const QImage &source);
// The halves made ahead for this very picture, or none.
QVector<QImage> preparedHalves(const QImage &source);
// `source` (RGB888) area-reduced to `size`, from the nearest prepared half at least that size
// when there is one; null when the arguments do not fit (as areaScaledRgb).
QImage reducedRgb(const QImage &source, const QSize &size);
// Paints `source` into a view buffer through `transform` at `origin`, smoothly.
void paintTransformed(QImage &target, const QImage &source, const QTransform &transform,
                      const QPointF &origin, bool antialiased = false);
// Paints a pre-scaled copy into a view buffer with the transform's translation only.
void paintTranslated(QImage &target, const QImage &scaled, const QTransform &transform,
                     const QRectF &visible);
