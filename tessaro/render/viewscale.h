#pragma once
// The CPU view's buffers: clearing a buffer for the visible part of the photo, and painting the
// photo into it at the view's scale (a halved copy for the reduced levels).

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

// Makes `buffer` a black RGB888 view buffer covering the visible rectangle.
void resetViewBuffer(QImage &buffer, const QRectF &visible);
// Bilinear drawing of an RGB888 image into an RGB888 buffer: image point p lands on buffer point
// p * scale + offset.
void drawScaledRgb(QImage &target, const QImage &source, double scale, const QPointF &offset);
// An RGB888 image halved by 2 x 2 means.
QImage halveRgb(const QImage &source);
// Paints `source` into a view buffer through `transform` at `origin`, smoothly.
void paintTransformed(QImage &target, const QImage &source, const QTransform &transform,
                      const QPointF &origin, bool antialiased = false);
// Paints a pre-scaled copy into a view buffer with the transform's translation only.
void paintTranslated(QImage &target, const QImage &scaled, const QTransform &transform,
                     const QRectF &visible);
