#include "io/rawreader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <libraw.h>
#include <memory>
#include <new>

#include "app/logcolors.h"

namespace {

// LibRaw's default for the largest file it buffers in memory (250 MiB).
constexpr INT64 MaxBufferedFile = 262144000;

struct MemImageDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

void logStep(const char *name, const QElapsedTimer &timer)
{
    qDebug().noquote() << QLatin1String(LogColor::Timing) + QLatin1String(name)
                       << QString::number(timer.elapsed()) + QStringLiteral("ms");
}

void logFailure(const QString &path, int code)
{
    qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("Cannot unpack")
                       << QLatin1Char('"') + path + QLatin1Char('"') << QString::fromLatin1(libraw_strerror(code));
}

} // namespace

QImage LibRawImageToQImage(const uchar *data, qint64 dataSize, int width, int height, int colors, int bits)
{
    if (!data || width <= 0 || height <= 0 || colors <= 0 || bits <= 0)
        return QImage();
    const int sampleBytes = (bits + 7) / 8;
    const qint64 pixelBytes = qint64(colors) * sampleBytes;
    const qint64 rowBytes = pixelBytes * width;
    if (dataSize < rowBytes * height)
        return QImage();

    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < height; ++y) {
        const uchar *in = data + rowBytes * y;
        uchar *out = image.scanLine(y);
        if (colors == 3) {
            for (int x = 0; x < width; ++x, in += pixelBytes, out += 3) {
                out[0] = in[0];
                out[1] = in[sampleBytes];
                out[2] = in[2 * sampleBytes];
            }
        } else {
            for (int x = 0; x < width; ++x, in += pixelBytes, out += 3)
                out[0] = out[1] = out[2] = in[0];
        }
    }
    return image;
}

void RawReader::setLimits(qint64 maxBytes, qint64 maxPixels)
{
    m_maxBytes = maxBytes;
    m_maxPixels = maxPixels;
}

bool RawReader::open(const QString &path, QImage &image)
{
    m_refused = false;
    m_halfSize = false;
    QElapsedTimer timer;
    timer.start();

    // Over half a megabyte: on the heap, for this one decode only.
    std::unique_ptr<LibRaw> processor(new (std::nothrow) LibRaw(0));
    if (!processor) {
        qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("can't create rawProcessor");
        return false;
    }
    // The camera's recorded white balance and 8-bit samples, which the copy below relies on.
    processor->imgdata.params.use_camera_wb = 1;
    processor->imgdata.params.output_bps = 8;

    int code = processor->open_file(QFile::encodeName(path).constData(), MaxBufferedFile);
    if (code != LIBRAW_SUCCESS) {
        logFailure(path, code);
        return false;
    }
    logStep("rawProcessor.open_file", timer);

    // Decided on the declared size, before anything is unpacked.
    const qint64 width = processor->imgdata.sizes.width, height = processor->imgdata.sizes.height;
    if (m_maxPixels > 0 && width * height > m_maxPixels) {
        qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("image refused:")
                           << QLatin1Char('"') + path + QLatin1Char('"')
                           << QStringLiteral("declared %1 x %2,").arg(width).arg(height)
                           << "more pixels than can be opened";
        m_refused = true;
        return false;
    }
    if (m_maxBytes > 0 && width * height * 3 > m_maxBytes) {
        processor->imgdata.params.half_size = 1;
        m_halfSize = true;
    }

    code = processor->unpack();
    if (code != LIBRAW_SUCCESS) {
        logFailure(path, code);
        return false;
    }
    logStep("rawProcessor.unpack", timer);

    code = processor->dcraw_process();
    if (code != LIBRAW_SUCCESS) {
        logFailure(path, code);
        return false;
    }
    logStep("rawProcessor.dcraw_process", timer);

    code = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, MemImageDeleter> processed(processor->dcraw_make_mem_image(&code));
    if (!processed || code != LIBRAW_SUCCESS) {
        logFailure(path, code != LIBRAW_SUCCESS ? code : int(LIBRAW_UNSPECIFIED_ERROR));
        return false;
    }
    logStep("rawProcessor.dcraw_make_mem_image", timer);

    QImage result;
    if (processed->type == LIBRAW_IMAGE_BITMAP)
        result = LibRawImageToQImage(processed->data, processed->data_size, processed->width, processed->height,
                                     processed->colors, processed->bits);
    if (result.isNull()) {
        qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("LibRawImageToQImage failed")
                           << QLatin1Char('"') + path + QLatin1Char('"');
        return false;
    }
    logStep("LibRawImageToQImage", timer);

    image = result;
    return true;
}
