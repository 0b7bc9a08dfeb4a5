// The decoding half of opening a photo that reaches camera RAW; the rest of ImageOpen needs no
// RAW reader, so the print program shares it with the guarded picture reader.
#include "io/imageopen.h"

#include "io/guardedimage.h"
#include "io/rawreader.h"

namespace ImageOpen {

DecodeResult decodeForOpen(const QString &path, bool raw, QImage &image, const DecodeLimits &limits)
{
    return decodeForOpen(path, raw, image, limits, RawCancel());
}

DecodeResult decodeForOpen(const QString &path, bool raw, QImage &image, const DecodeLimits &limits,
                           const RawCancel &cancel)
{
    if (raw)
        return RawReader::decodeForOpen(path, image, limits, cancel);
    GuardedImage::Options options;
    options.limits = limits;
    options.rgb888 = true; // the open road keeps 24-bit RGB
    const GuardedImage::Result read = GuardedImage::read(path, options);
    if (read.outcome == DecodeResult::Full || read.outcome == DecodeResult::Reduced)
        image = read.image;
    return read.outcome;
}

bool decodeImage(const QString &path, bool raw, QImage &image)
{
    if (raw)
        return RawReader().open(path, image);
    QImage decoded;
    if (!decoded.load(path))
        return false;
    image = decoded;
    return true;
}

} // namespace ImageOpen
