#pragma once
// Row-by-row decoding of PNG (libpng), TIFF (libtiff) and JPEG (libjpeg, scaled in the DCT)
// straight into an AreaScaler, for pictures too large to decode whole: only the output and a row
// or two live at a time. Each reader takes a path or a random-access device (read from its start).

#include <QImage>

class QIODevice;
#include <QSize>
#include <QString>

namespace StreamDecode {

// What the header says. `streamable` is false for layouts the row readers do not handle
// (interlaced PNG; tiled, planar, YCbCr, CMYK, floating-point or odd-depth TIFF).
struct Header {
    bool valid = false;
    QSize size;
    bool streamable = false;
    bool alpha = false; // a transparency the row readers drop
    // TIFF only. Decoders read a picture a strip or tile at a time: the largest block of decoded
    // samples they hold at once (one per plane a separate-plane picture is put together from),
    // and one row of decoded samples for the row reader. Sample counts and tile shapes decide
    // these, whatever the pixels come out as.
    qint64 blockBytes = 0;
    qint64 lineBytes = 0;
    // Why the sample count is not one the colour model allows (a palette with more than one
    // sample, RGB with fewer than three); null when it is.
    const char *fault = nullptr;
};

Header pngHeader(const QString &path);
Header pngHeader(QIODevice &device);
// `maxAlloc` bounds any single allocation of the TIFF library (0: its own default).
Header tiffHeader(const QString &path, qint64 maxAlloc);
Header tiffHeader(QIODevice &device, qint64 maxAlloc);

// What decoding the TIFF's embedded thumbnail whole takes (its pixels at 32 bits twice, and one
// strip or tile of its samples): the picture FreeImage's reader decodes even when asked for the
// header alone, the second picture when the first carries an EXIF block, else the first
// sub-picture. 0 without one; -1 when the file or that picture cannot be read or its sample
// count is unsound.
qint64 tiffThumbnailBytes(QIODevice &device, qint64 maxAlloc);

// The first picture of the file scaled down to `target` (within the declared size); a null
// image when decoding fails or the header's layout cannot be streamed.
QImage pngScaled(const QString &path, const QSize &target);
QImage pngScaled(QIODevice &device, const QSize &target);
QImage tiffScaled(const QString &path, const QSize &target, qint64 maxAlloc);
QImage tiffScaled(QIODevice &device, const QSize &target, qint64 maxAlloc);
// Decoded at the smallest DCT scale (1/1 to 1/8) that still covers `target`, then averaged down
// to it. libjpeg may buffer at most `maxMemory` (a progressive file's coefficients); a file that
// ends early stops there, its missing rows grey, and one without a single row gives null.
QImage jpegScaled(const QString &path, const QSize &target, qint64 maxMemory);
// GIF: the logical screen as `size`, whether the first frame has a transparent colour (`alpha`),
// and for an interlaced first frame, the bytes its visible part is gathered in (`blockBytes`).
Header gifHeader(QIODevice &device);
// The first frame on its logical screen, as the toolkit's reader paints it, scaled to `target`.
// Null when the file has no frame; data that ends early leaves the rest in the background colour.
QImage gifScaled(QIODevice &device, const QSize &target);
QImage jpegScaled(QIODevice &device, const QSize &target, qint64 maxMemory);
// The whole picture of a colour JPEG decoded straight into 24-bit RGB, with the pixels and the
// density the toolkit's reader gives (without its 32-bit copy and the conversion after it). Null
// for the files left to the toolkit: grey, CMYK or YCCK, a comment or colour profile it keeps
// with the picture, damaged or cut data, or a failure.
QImage jpegRgb888(const QString &path, qint64 maxMemory);
QImage jpegRgb888(QIODevice &device, qint64 maxMemory);

} // namespace StreamDecode
