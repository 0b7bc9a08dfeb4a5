#pragma once
// Compact form of the extraction tool's masks, kept in every undo step in place of the images.
//
// Layout before compression: height rows of pixel bytes, each row padded with zero bytes to a
// multiple of 4, then width and height as little-endian 32-bit signed integers. The whole buffer
// goes through qCompress at level 1 (fast: it runs at every stroke release). The pixel format is
// not stored; the reader supplies it. Equal images give byte-identical arrays.

#include <QByteArray>
#include <QImage>

class Rle {
public:
    // A null image, or a failed allocation, gives a null array.
    static QByteArray compress32(const QImage &image);
    // A null array gives a null image; so does any array that does not hold a whole image of the
    // stored size in the given format. The result owns its pixels.
    static QImage decompress(const QByteArray &data, QImage::Format format);
};
