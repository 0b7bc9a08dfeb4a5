#pragma once
// Camera RAW decoding through LibRaw, for the photo the editor opens. LibRaw runs in the RAW
// helper process (io/rawprocess.h); a file that crashes it or exceeds its limits is refused.

#include <QImage>
#include <QString>

#include "io/imageopen.h"
#include "io/rawprocess.h"

class RawReader {
public:
    // Decodes the RAW file into 24-bit RGB with the camera's orientation applied. False on any
    // failure ("Cannot unpack" is logged with the path and LibRaw's reason); `image` is then left
    // untouched.
    bool open(const QString &path, QImage &image);

    // Stops this reader's open from another thread (the user's cancel): open then returns false at
    // once and cancelled() is true.
    void setCancel(const RawCancel &cancel) { m_cancel = cancel; }
    bool cancelled() const { return m_cancelled; }

    // The open road for a RAW file: decoded within the limits (at half size above the size limit,
    // then reduced to it), or Refused / Failed. A raised `cancel` gives Failed at once.
    static ImageOpen::DecodeResult decodeForOpen(const QString &path, QImage &image,
                                                 const ImageOpen::DecodeLimits &limits = ImageOpen::DecodeLimits(),
                                                 const RawCancel &cancel = RawCancel());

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
    bool m_cancelled = false;
    RawCancel m_cancel;
};

// Copies a processed LibRaw bitmap (rows of `width` pixels of `colors` samples of `bits` bits,
// without gaps) into a new 24-bit RGB image. Three colours give red, green and blue; any other
// count repeats the first sample as grey. Only the first byte of wider samples is used. A null
// image when the geometry is not one LibRaw makes (RawProtocol::bitmapBytes) or the pixels do not
// fit in `dataSize` bytes.
QImage LibRawImageToQImage(const uchar *data, qint64 dataSize, int width, int height, int colors, int bits);
