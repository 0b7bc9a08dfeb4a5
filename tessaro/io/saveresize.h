#pragma once
// The resize and sharpening step of "Resize and save...": the target size from the resize
// dialog's unit, and the G'MIC command that makes it.

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

class GmicImageList;

namespace SaveResize {

enum Unit { NoResize = -1, Pixels = 0, Millimetres = 1, Centimetres = 2, Inches = 3, Percent = 4 };

// Target size in pixels for a source of `source` pixels, each edge truncated toward zero. A
// physical unit is converted at `dpi`, percent applies to the source's edge. An edge that is not
// a positive whole number of pixels (zero, negative, not finite, beyond int) gives an empty size.
QSize targetSize(QSize source, int unit, int dpi, float width, float height);

// "-resize W,H,100%,100%,I -sharpen S"; the numbers do not depend on the locale.
QString command(QSize target, int interpolation, int sharpen);

// Appends the image (24-bit RGB) to `list` as one 3-channel float image, planes R, G, B.
// False (logged) when the memory cannot be had.
bool toList(const QImage &image, GmicImageList &list);

// Image 0 of `list` (3 or more channels) as 24-bit RGB, each value truncated toward zero and
// clamped to 0..255. A null image when the list holds no such image or memory is short.
QImage fromList(const GmicImageList &list);

// Runs the resize and sharpening on `list` and reads the result back; the list is emptied before
// returning, also on failure. A null image when G'MIC fails (logged as "GMIC error" and its
// message) or gives an image of another size.
QImage run(GmicImageList &list, QSize target, int interpolation, int sharpen);

// True when `reduce` gives exactly the floats of G'MIC's resize: no edge grows, at least one
// shrinks, and the interpolation averages the covered pixels when it shrinks (2 average, 3 linear,
// 5 bicubic, 6 Lanczos all do).
bool reducesByAverage(QSize source, QSize target, int interpolation);

// The moving-average reduction of an RGB888 image to `target` as three float planes (R, G, B,
// each target width x height, x fastest), every value computed in G'MIC's own order of single
// precision operations: the edge along x first, then along y. False when memory is short or the
// sizes do not qualify (see reducesByAverage).
bool reduce(const QImage &rgb, QSize target, std::vector<float> (&planes)[3]);

// The resize and sharpening of a rendered picture to `target`: a reduction that averages runs here,
// in parallel and without the float copy of the whole picture, the rest through G'MIC (run).
// The same pixels either way; a null image on failure.
QImage resize(const QImage &image, QSize target, int interpolation, int sharpen);

} // namespace SaveResize
