#pragma once
// The thumbnail of a camera RAW file: its embedded preview through LibRaw, or, when it has no
// usable one, the whole file decoded (at half size for large sensors), reduced in the helper to
// the size the caller needs. Stateless; LibRaw runs in the RAW helper process, one per call.

#include <QImage>
#include <QSize>
#include <QString>

#include "io/rawprocess.h"

class RawThumbnailReader {
public:
    // Null when the file is no readable RAW file or `cancel` was raised. Turned upright by the
    // file's orientation; no smaller than needed to cover `cover` when the preview is that large,
    // and at most RawProtocol::ThumbnailCoverFactor times its longer side.
    static QImage read(const QString &path, const QSize &cover = RawProcess::DefaultCover,
                       const RawCancel &cancel = RawCancel());
    // LibRaw's memory image (packed rows of width * colours samples of `bits` bits) as
    // RGB888 (3 or more colours) or Grayscale8; null unless the samples are of 8 or 16 bits, or
    // when the geometry is not one LibRaw makes (RawProtocol::bitmapBytes) or the data are too
    // short.
    static QImage toImage(const uchar *data, int dataSize, int width, int height, int colors, int bits);
};
