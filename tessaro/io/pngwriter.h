#pragma once
// Direct PNG encoding of the pixels of a PNG save.
//
// The rows are filtered as libpng filters them by default (per row the filter whose output has
// the smallest sum of absolute values) and deflated in bands on all cores: each band ends on a
// byte boundary and starts with the 32 KiB before it as its dictionary, so the bands join into
// one zlib stream (pigz's way). The metadata chunks come from a FreeImage write of a tiny
// bitmap; `splice` puts the image data into that file.

#include <QByteArray>

class QImage;

namespace PngWriter {

// zlib's level when the caller names none: on a photo's grain the higher ones compress no
// better and take longer.
constexpr int DefaultLevel = 4;

// The IDAT chunks of an RGB888 image (8 bits per channel, colour type 2, no interlace) deflated
// at `level` 1..9. Empty on failure.
QByteArray encodeImageData(const QImage &rgb888, int level);

// `carrier` (a whole PNG file) with its IHDR's size set to width x height and its IDAT chunks
// replaced by `imageData` at the place of the first one; every other chunk stays where it is.
// Empty when `carrier` is not a well-formed PNG stream.
QByteArray splice(const QByteArray &carrier, int width, int height, const QByteArray &imageData);

} // namespace PngWriter
