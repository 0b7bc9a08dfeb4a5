#include "io/rawthumbnailreader.h"

#include <QFile>
#include <QTransform>

#include <libraw.h>

#include <cstring>
#include <memory>

QImage RawThumbnailReader::toImage(const uchar *data, int dataSize, int width, int height, int colors, int bits)
{
    if (!data || width <= 0 || height <= 0 || colors <= 0 || (bits != 8 && bits != 16))
        return QImage();
    const int sampleBytes = bits / 8;
    const qint64 needed = qint64(width) * height * colors * sampleBytes;
    if (needed > dataSize)
        return QImage();
    const bool rgb = colors >= 3;
    QImage image(width, height, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull())
        return QImage();
    const qint64 rowBytes = qint64(width) * colors * sampleBytes;
    // 16-bit samples are in host order; the high byte is kept.
    for (int y = 0; y < height; ++y) {
        const uchar *row = data + rowBytes * y;
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar *pixel = row + qint64(x) * colors * sampleBytes;
            const int channels = rgb ? 3 : 1;
            for (int c = 0; c < channels; ++c) {
                const uchar *sample = pixel + c * sampleBytes;
                if (sampleBytes == 1) {
                    out[x * channels + c] = sample[0];
                } else {
                    quint16 wide = 0;
                    std::memcpy(&wide, sample, sizeof wide);
                    out[x * channels + c] = uchar(wide >> 8);
                }
            }
        }
    }
    return image;
}

namespace {

struct MemImageDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};
using MemImage = std::unique_ptr<libraw_processed_image_t, MemImageDeleter>;

QImage fromMemImage(const libraw_processed_image_t *mem)
{
    if (!mem)
        return QImage();
    if (mem->type == LIBRAW_IMAGE_JPEG) {
        QImage image;
        image.loadFromData(mem->data, int(mem->data_size), "JPEG");
        return image;
    }
    return RawThumbnailReader::toImage(mem->data, int(mem->data_size), mem->width, mem->height, mem->colors,
                                       mem->bits);
}

} // namespace

QImage RawThumbnailReader::read(const QString &path)
{
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_file(QFile::encodeName(path).constData(), 262144000) != LIBRAW_SUCCESS)
        return QImage();

    QImage image;
    const int thumb = raw->unpack_thumb();
    int error = 0;
    if (thumb >= -100000 && thumb != LIBRAW_SUCCESS) {
        // No usable preview: decode the whole file. LibRaw's processed image already stands
        // upright, so it is not turned again.
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
            return QImage();
        MemImage mem(raw->dcraw_make_mem_image(&error));
        if (!mem || error != LIBRAW_SUCCESS)
            return QImage();
        return fromMemImage(mem.get());
    }
    if (thumb != LIBRAW_SUCCESS)
        return QImage();
    {
        MemImage mem(raw->dcraw_make_mem_thumb(&error));
        if (!mem || error != LIBRAW_SUCCESS)
            return QImage();
        image = fromMemImage(mem.get());
    }
    if (image.isNull())
        return image;

    int angle = 0;
    switch (raw->imgdata.sizes.flip) {
    case 3:
    case 180:
        angle = 180;
        break;
    case 5:
    case 270:
        angle = 270;
        break;
    case 6:
    case 90:
        angle = 90;
        break;
    default:
        break;
    }
    if (angle != 0)
        image = image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
    return image;
}
