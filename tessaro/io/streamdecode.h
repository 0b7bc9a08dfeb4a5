#pragma once
// Row-by-row decoding of PNG (libpng) and TIFF (libtiff) straight into an AreaScaler, for
// pictures too large to decode whole: only the output and a row or two live at a time.

#include <QImage>
#include <QSize>
#include <QString>

namespace StreamDecode {

// What the header says. `streamable` is false for layouts the row readers do not handle
// (interlaced PNG; tiled, planar, YCbCr, CMYK, floating-point or odd-depth TIFF).
struct Header {
    bool valid = false;
    QSize size;
    bool streamable = false;
};

Header pngHeader(const QString &path);
// `maxAlloc` bounds any single allocation of the TIFF library (0: its own default).
Header tiffHeader(const QString &path, qint64 maxAlloc);

// The first picture of the file scaled down to `target` (within the declared size); a null
// image when decoding fails or the header's layout cannot be streamed.
QImage pngScaled(const QString &path, const QSize &target);
QImage tiffScaled(const QString &path, const QSize &target, qint64 maxAlloc);

} // namespace StreamDecode
