#pragma once
// Pixel buffers for whole photos.
//
// A fresh buffer is mapped page by page as it is first written: a 24 MP RGB888 image is about
// 18 000 page faults, and on virtual machines a fault can cost tens of microseconds, more than the
// pixel work itself. These buffers are aligned to 2 MB and marked for transparent huge pages
// (honoured where the kernel's setting is "always" or "madvise"), so the same image takes a few
// dozen faults. The images are ordinary QImages: they share, detach and free as any other.

#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace LargeImage {

namespace Detail {
constexpr size_t HugePage = size_t(2) << 20;
// Smaller images are left to the allocator: their faults do not matter.
constexpr size_t Threshold = size_t(4) << 20;
inline void release(void *buffer) { std::free(buffer); }
} // namespace Detail

// An image of `size` and `format` with the row layout of QImage(size, format) and uninitialised
// pixels. Below a few megabytes it is a plain QImage. Null when the size is empty or memory short.
inline QImage create(QSize size, QImage::Format format)
{
    using namespace Detail;
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    const int depth = int(QImage::toPixelFormat(format).bitsPerPixel());
    // QImage's own row layout: whole 32-bit words.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    const qint64 bytes = bytesPerLine * size.height();
    if (depth < 8 || format == QImage::Format_Indexed8
        || bytesPerLine > std::numeric_limits<int>::max() || quint64(bytes) < Threshold)
        return QImage(size, format);
    const size_t rounded = (size_t(bytes) + HugePage - 1) / HugePage * HugePage;
    void *buffer = nullptr;
    if (posix_memalign(&buffer, HugePage, rounded) != 0 || !buffer)
        return QImage();
    // Only advice: without huge pages the buffer is an ordinary one.
    madvise(buffer, rounded, MADV_HUGEPAGE);
    QImage image(static_cast<uchar *>(buffer), size.width(), size.height(),
                 qsizetype(bytesPerLine), format, release, buffer);
    if (image.isNull()) {
        std::free(buffer);
        return QImage();
    }
    return image;
}

// What an image carries besides its pixels (colour table, resolution, colour space, offset, texts),
// given to `to`.
inline void copyMetadata(const QImage &from, QImage &to)
{
    to.setColorTable(from.colorTable());
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setDevicePixelRatio(from.devicePixelRatio());
    to.setOffset(from.offset());
    to.setColorSpace(from.colorSpace());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

// A deep copy of `image` (pixels, resolution, colour space) in such a buffer; null when `image`
// is null or memory is short.
inline QImage copy(const QImage &image)
{
    if (image.isNull())
        return QImage();
    QImage out = create(image.size(), image.format());
    if (out.isNull())
        return out;
    const size_t bytes = size_t(qMin(image.bytesPerLine(), out.bytesPerLine()));
    // Row pointers taken once (scanLine detaches); the faults of the fresh buffer are taken by
    // several threads at once.
    uchar *const to = out.bits();
    const uchar *const from = image.constBits();
    const qsizetype toStride = out.bytesPerLine();
    const qsizetype fromStride = image.bytesPerLine();
    const int rows = image.height();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < rows; ++y)
        std::memcpy(to + y * toStride, from + y * fromStride, bytes);
    copyMetadata(image, out);
    return out;
}

} // namespace LargeImage
