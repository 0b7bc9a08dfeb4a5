#pragma once
// Camera RAW decoding through LibRaw, for the photo the editor opens.

#include <QImage>
#include <QString>

class RawReader {
public:
    // Decodes the RAW file into 24-bit RGB with the camera's orientation applied. False on any
    // failure ("Cannot unpack" is logged with the path and LibRaw's reason); `image` is then left
    // untouched.
    bool open(const QString &path, QImage &image);
};

// Copies a processed LibRaw bitmap (rows of `width` pixels of `colors` samples of `bits` bits,
// without gaps) into a new 24-bit RGB image. Three colours give red, green and blue; any other
// count repeats the first sample as grey. Only the first byte of wider samples is used. A null
// image when the dimensions are not positive or the pixels do not fit in `dataSize` bytes.
QImage LibRawImageToQImage(const uchar *data, qint64 dataSize, int width, int height, int colors, int bits);
