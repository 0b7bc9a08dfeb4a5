#pragma once
// Camera RAW decoding through LibRaw, for the photo the editor opens. LibRaw runs in the RAW
// helper process (io/rawprocess.h); a file that crashes it or exceeds its limits is refused.

#include <QImage>
#include <QString>

class RawReader {
public:
    // Decodes the RAW file into 24-bit RGB with the camera's orientation applied. False on any
    // failure ("Cannot unpack" is logged with the path and LibRaw's reason); `image` is then left
    // untouched.
    bool open(const QString &path, QImage &image);

    // Bounds for the next opens, by the sensor size the file declares: above maxPixels the file
    // is refused before unpacking; above maxBytes of 24-bit RGB it is decoded at half size.
    // 0 leaves a bound off (the default). Whatever they are, a decode whose working memory would
    // exceed the helper's budget is refused.
    void setLimits(qint64 maxBytes, qint64 maxPixels);
    // What the last open did.
    bool refused() const { return m_refused; }
    bool halfSize() const { return m_halfSize; }

private:
    qint64 m_maxBytes = 0;
    qint64 m_maxPixels = 0;
    bool m_refused = false;
    bool m_halfSize = false;
};

// Copies a processed LibRaw bitmap (rows of `width` pixels of `colors` samples of `bits` bits,
// without gaps) into a new 24-bit RGB image. Three colours give red, green and blue; any other
// count repeats the first sample as grey. Only the first byte of wider samples is used. A null
// image when the dimensions are not positive or the pixels do not fit in `dataSize` bytes.
QImage LibRawImageToQImage(const uchar *data, qint64 dataSize, int width, int height, int colors, int bits);
