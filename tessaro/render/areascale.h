#pragma once
// Area-averaged reduction of 24-bit RGB images: each output pixel is the mean of the source
// pixels it covers, partly covered ones by their share. Rows run in parallel.

#include <QImage>
#include <QSize>

// `source` (RGB888) reduced to `size`, which must not exceed it in either direction; a null
// image when the arguments do not fit.
QImage areaScaledRgb(const QImage &source, const QSize &size);
