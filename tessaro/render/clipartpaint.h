#pragma once
// How every CPU render (the view, the histogram, the catalogue previews) paints the clipart
// layers of an edit state. The engine sets it once: the pictures come from its clipart tool's
// cache. Unset, renders show no clipart.

#include <functional>

class Preset;
class QPainter;
class QTransform;

// Paints `preset`'s clipart layers through `map` (image to target).
using ClipartPaint = std::function<void(QPainter &painter, const Preset &preset, const QTransform &map)>;

void setClipartPaint(ClipartPaint paint);
