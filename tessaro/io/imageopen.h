#pragma once
// The pixel side of opening a photo: which files are readable, which of them are camera RAW,
// decoding, the size cap, the EXIF orientation and the 24-bit RGB form every tool works on.

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

namespace ImageOpen {

// 75 MiB of 24-bit RGB: 5120 x 5120 pixels.
constexpr qint64 MaxImageBytes = 78643200;

// Lower-case extensions without a dot, in the order the open dialog lists them.
QStringList rawExtensions();       // 38 camera RAW formats
QStringList imageExtensions();     // 7 formats read through QImage
QStringList supportedExtensions(); // the raster extensions followed by the RAW ones

// True when the path's text ends with a RAW extension, without regard to case. No dot is needed
// before it, so a file called "draw" counts as RAW.
bool isRawPath(const QString &path);

// Decodes the file: RAW files through RawReader, everything else through QImage with the format
// taken from the content. False leaves `image` untouched.
bool decodeImage(const QString &path, bool raw, QImage &image);

// When width x height x 3 exceeds maxBytes, replaces `size` by the size scaled with
// k = sqrt(maxBytes / bytes) (single precision, each side rounded) and returns true; the new size
// may equal the old one when the excess is tiny. `factor` receives k (1 when nothing is reduced).
bool limitSize(QSize &size, qint64 maxBytes = MaxImageBytes, float *factor = nullptr);
// Scales the image down smoothly to limitSize's result; true when it was over the limit.
bool limitImage(QImage &image, qint64 maxBytes = MaxImageBytes);

// The "Orientation" entry of a metadata map as a number; missing or not a number gives 0.
int orientationValue(const QMap<QString, QString> &metadata);
// The transform that shows pixels stored with EXIF orientation `value` upright; identity for
// values outside 2..8.
QTransform orientationTransform(int value);
// The transform that turns upright pixels back into the stored layout of orientation `value`.
QTransform inverseOrientationTransform(int value);
// The image turned upright (fast sampling), or the image itself for values outside 2..8.
QImage applyOrientation(const QImage &image, int value);
// The image stored back in the layout of orientation `value`.
QImage undoOrientation(const QImage &image, int value);

// 24-bit RGB (QImage::Format_RGB888); alpha is dropped. Shares the pixels when already in that form.
QImage toRgb888(const QImage &image);
// toRgb888(applyOrientation(image, value)) in one pass over the pixels: what the opener needs.
QImage orientedRgb888(const QImage &image, int value);

} // namespace ImageOpen
