#pragma once
// Masks of the graduated and radial filters: Grayscale8, 0 = no effect, 255 = full effect.
//
// `transform` maps image coordinates to mask coordinates and `origin` is subtracted from every
// mapped point. Both painters fill the whole mask; a null mask is left alone.

#include <QImage>
#include <QPointF>
#include <QTransform>

class RegionPreset;

// White up to the region's start point, falling along a half cosine to black at its finish point.
void paintGraduatedMask(QImage &mask, const RegionPreset &region, const QTransform &transform,
                        const QPointF &origin);
// The region's rotated ellipse, widened by its feather; with `invert` set the effect lies outside.
void paintRadialMask(QImage &mask, const RegionPreset &region, const QTransform &transform,
                     const QPointF &origin);
