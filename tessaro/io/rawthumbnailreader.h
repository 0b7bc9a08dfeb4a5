#pragma once
// The thumbnail of a camera RAW file: its embedded preview through LibRaw, or, when it has no
// usable one, the whole file decoded (at half size for large sensors). Stateless; LibRaw runs in
// the RAW helper process, one per call.

#include <QImage>
#include <QString>

class RawThumbnailReader {
public:
    // Null when the file is no readable RAW file. Turned upright by the file's orientation.
    static QImage read(const QString &path);
    // LibRaw's memory image (packed rows of width * colours samples of `bits` bits) as
    // RGB888 (3 or more colours) or Grayscale8; null when the data are too short.
    static QImage toImage(const uchar *data, int dataSize, int width, int height, int colors, int bits);
};
