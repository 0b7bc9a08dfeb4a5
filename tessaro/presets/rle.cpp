/*
 * Packs an image's pixel rows and its size into one deflated byte array and unpacks it again. The
 * writer spaces rows by a stride worked out from width and depth alone, so the reader can find
 * each row from the stored size and the format it is handed, whatever line length the image in
 * memory has. A failure is logged and gives an empty result; empty input gives one without a
 * message. The reader checks each length before relying on it: announced size, trailer, then rows.
 */
#include "presets/rle.h"

#include <QDebug>
#include <QtEndian>
#include <climits>
#include <cstring>
#include <new>

#include "app/logcolors.h"

namespace {

// Rows of the stored form are 4-byte aligned, as QImage lays out its own buffers.
qint64 storedStride(qint64 width, int depth)
{
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 8 bits give (40 + 31) / 32 = 2
    // words, so 8 bytes. The 64-bit product matters because a width read back from an array can be
    // near the int limit.
    return (width * depth + 31) / 32 * 4;
}

void logWarning(const char *text)
{
    qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QString::fromLatin1(text);
}

// Deflate cannot expand input by more than about 1032:1, so a length header above this bound
// is corrupt and must not be allowed to size an allocation.
constexpr qint64 MaxInflateRatio = 1032;

} // namespace

QByteArray Rle::compress32(const QImage &image)
{
    if (image.isNull())
        return QByteArray();

    const int width = image.width();
    const int height = image.height();
    const qint64 stride = storedStride(width, image.depth());
    // The bytes a row's pixels really use; the rest of the stored row is written as zeros, since
    // QImage leaves row padding uninitialised and equal images must give equal arrays.
    const qint64 used = qMin<qint64>(stride, (qint64(width) * image.depth() + 7) / 8);
    const qint64 total = stride * height + 8;
    // Sizes below are cast to int, so the rows plus the 8-byte trailer must fit in one.
    if (total > INT_MAX) {
        logWarning("bad_alloc QByteArray append");
        return QByteArray();
    }

    QByteArray buffer;
    try {
        // Room for the trailer is reserved now, so appending it after the row loop need not
        // reallocate.
        buffer.reserve(int(total));
        buffer.resize(int(stride * height));
    } catch (const std::bad_alloc &) {
        logWarning("bad_alloc QByteArray append");
        return QByteArray();
    }
    if (buffer.size() != int(stride * height)) {
        logWarning("bad_alloc QByteArray append");
        return QByteArray();
    }

    char *out = buffer.data();
    // For 5 pixels of 8 bits each row copies 5 bytes and clears the other 3 of its 8.
    const qint64 copied = qMin<qint64>(used, image.bytesPerLine());
    for (int y = 0; y < height; ++y) {
        char *row = out + qint64(y) * stride;
        std::memcpy(row, image.constScanLine(y), size_t(copied));
        std::memset(row + copied, 0, size_t(stride - copied));
    }

    char tail[8];
    qToLittleEndian<qint32>(width, tail);
    qToLittleEndian<qint32>(height, tail + 4);
    buffer.append(tail, 8);

    QByteArray compressed;
    try {
        compressed = qCompress(buffer, 1);
    } catch (const std::bad_alloc &) {
        compressed.clear();
    }
    if (compressed.isEmpty()) {
        logWarning("bad_alloc qCompress");
        return QByteArray();
    }
    return compressed;
}

QImage Rle::decompress(const QByteArray &data, QImage::Format format)
{
    if (data.isEmpty())
        return QImage();

    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats) {
        logWarning("Rle::decompress: invalid image format");
        return QImage();
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0) {
        logWarning("Rle::decompress: invalid image format");
        return QImage();
    }

    if (data.size() < 4) {
        logWarning("Rle::decompress: data too short");
        return QImage();
    }
    // qCompress puts the uncompressed length in front as four big-endian bytes. An array of 100
    // bytes thus has 96 bytes of deflate data and may announce at most 96 * 1032 = 99072.
    const quint32 announced = qFromBigEndian<quint32>(data.constData());
    if (qint64(announced) > qint64(data.size() - 4) * MaxInflateRatio) {
        logWarning("Rle::decompress: corrupt length header");
        return QImage();
    }

    QByteArray raw;
    try {
        raw = qUncompress(data);
    } catch (const std::bad_alloc &) {
        raw.clear();
    }
    if (raw.size() < 8) {
        logWarning("Rle::decompress: no image data");
        return QImage();
    }

    const qint64 pixelBytes = raw.size() - 8;
    const qint32 width = qFromLittleEndian<qint32>(raw.constData() + pixelBytes);
    const qint32 height = qFromLittleEndian<qint32>(raw.constData() + pixelBytes + 4);
    if (width <= 0 || height <= 0) {
        logWarning("Rle::decompress: bad image size");
        return QImage();
    }
    const qint64 stride = storedStride(width, depth);
    // Dividing avoids the overflow that stride * height could meet, and passing means all rows lie
    // before the trailer. With 20 pixel bytes and 3 rows the quotient is 6, so a stride of 8 is
    // refused; 24 bytes give 8 and pass.
    if (stride > pixelBytes / height) {
        logWarning("Rle::decompress: data shorter than the image");
        return QImage();
    }

    QImage image(width, height, format);
    if (image.isNull()) {
        logWarning("Rle::decompress: can't allocate the image");
        return QImage();
    }
    const qint64 copied = qMin<qint64>(stride, image.bytesPerLine());
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        std::memcpy(row, raw.constData() + qint64(y) * stride, size_t(copied));
        if (copied < image.bytesPerLine())
            std::memset(row + copied, 0, size_t(image.bytesPerLine() - copied));
    }
    return image;
}
