#pragma once
// The pixel side of opening a photo: which files are readable, which of them are camera RAW,
// decoding, the size cap, the EXIF orientation and the 24-bit RGB form every tool works on.

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

class RawCancel;

namespace ImageOpen {

// 75 MiB of 24-bit RGB: 5120 x 5120 pixels.
constexpr qint64 MaxImageBytes = 78643200;
// Pictures whose header declares more pixels than this are not opened at all.
constexpr qint64 MaxDeclaredPixels = 500000000;
// The most working memory one decode may take (decoded pixels, a JPEG's buffered coefficients);
// a picture that would need more is refused.
constexpr qint64 MaxDecodeBytes = qint64(512) << 20;

// The bounds of the open road; tests and the fuzz target use small ones.
struct DecodeLimits {
    qint64 maxBytes = MaxImageBytes;        // the size limit, as 24-bit RGB bytes
    qint64 maxPixels = MaxDeclaredPixels;   // the ceiling on the declared size
    qint64 maxDecodeBytes = MaxDecodeBytes; // the memory budget of one decode
};

enum class DecodeResult {
    Failed,  // not a picture, or damaged
    Full,    // decoded at its own size
    Reduced, // decoded down to the size limit
    Refused, // declared beyond what can be opened safely; nothing was decoded
};

// What a picture's header declares, read without decoding pixels.
struct Declared {
    QByteArray format;          // the decoder that reads the file, told by its first bytes: jpeg,
                                // png, tiff, gif or bmp; empty for anything else
    QByteArray foreign;         // a picture in another format, which is not read (ico, svg, ...)
    QSize size;                 // invalid when the header does not tell
    int transformation = 0;     // QImageReader::transformation() of the header (EXIF orientation)
    qint64 wholeDecodeBytes = 0; // what decoding the whole picture allocates
    qint64 bufferedBytes = 0;   // of that, what a JPEG decoder buffers whatever the output size
                                // or a TIFF decoder holds of one strip or tile
    const char *fault = nullptr; // why the header cannot describe a picture (a TIFF sample count
                                 // its colour model does not allow); such a file is refused
};
Declared declare(const QString &path);
// True when `declared` may be decoded whole within `limits` (its size known, not above the
// ceiling, and its whole decode within the memory budget).
bool wholeDecodeAllowed(const Declared &declared, const DecodeLimits &limits = DecodeLimits());

// Lower-case extensions without a dot, in the order the open dialog lists them.
QStringList rawExtensions();       // 38 camera RAW formats
QStringList imageExtensions();     // 7 formats read through QImage
QStringList supportedExtensions(); // the raster extensions followed by the RAW ones

// True when the path's text ends with a RAW extension, without regard to case. No dot is needed
// before it, so a file called "draw" counts as RAW.
bool isRawPath(const QString &path);

// Decodes the file whole, without any guard: RAW files through RawReader, everything else through
// QImage with the format taken from the content. False leaves `image` untouched. For comparisons
// only; pictures the editor is handed go through decodeForOpen or GuardedImage.
bool decodeImage(const QString &path, bool raw, QImage &image);

// The open road's decoding (the guarded reader for everything but camera RAW): reads the
// declared size first and decides before any pixel is decoded. Within the size limit the picture is
// decoded as by decodeImage (a colour JPEG straight into 24-bit RGB, the same pixels); above it, it is
// decoded straight to the reduced size where the decoder can (JPEG in the DCT, PNG and common
// TIFF row by row, camera RAW at half size) or else decoded whole and scaled down without a
// second full-size copy; beyond the ceiling or the memory budget, or when the header does not
// tell the size, it is refused (logged with the declared size). `image` is set only on Full and
// Reduced.
DecodeResult decodeForOpen(const QString &path, bool raw, QImage &image, const DecodeLimits &limits = DecodeLimits());
// The same; a raised `cancel` stops a camera RAW decode (Failed) from another thread.
DecodeResult decodeForOpen(const QString &path, bool raw, QImage &image, const DecodeLimits &limits,
                           const RawCancel &cancel);
// The size a picture of `size` is reduced to: limitSize's result fitted with the aspect ratio
// kept, as limitImage scales, and never empty.
QSize reducedSize(const QSize &size, qint64 maxBytes = MaxImageBytes);

// When width x height x 3 exceeds maxBytes, replaces `size` by the size scaled with
// k = sqrt(maxBytes / bytes) (single precision, each side rounded) and returns true; the new size
// may equal the old one when the excess is tiny. `factor` receives k (1 when nothing is reduced).
bool limitSize(QSize &size, qint64 maxBytes = MaxImageBytes, float *factor = nullptr);
// Scales the image down smoothly to limitSize's result; true when it was over the limit. When the
// toolkit's scaling cannot allocate, scales by bands of rows instead; only when even the output
// cannot be allocated is `image` left null (and true returned).
bool limitImage(QImage &image, qint64 maxBytes = MaxImageBytes);

// The "Orientation" entry of a metadata map as a number; missing or not a number gives 0.
int orientationValue(const QMap<QString, QString> &metadata);
// The transform that shows pixels stored with EXIF orientation `value` upright; identity for
// values outside 2..8.
QTransform orientationTransform(int value);
// The transform that turns upright pixels back into the stored layout of orientation `value`.
QTransform inverseOrientationTransform(int value);
// The EXIF orientation that the toolkit reader's transformation flags (QImageReader::transformation,
// read from the header without decoding) stand for; 1 for none or unknown flags.
int orientationOfTransformation(int transformation);
// The image turned upright (fast sampling), or the image itself for values outside 2..8.
QImage applyOrientation(const QImage &image, int value);
// The image stored back in the layout of orientation `value`.
QImage undoOrientation(const QImage &image, int value);

// 24-bit RGB (QImage::Format_RGB888); alpha is dropped. Shares the pixels when already in that form.
QImage toRgb888(const QImage &image);
// toRgb888(applyOrientation(image, value)) in one pass over the pixels: what the opener needs.
QImage orientedRgb888(const QImage &image, int value);

} // namespace ImageOpen
