/*
 * Decodes a camera RAW file by handing it to the helper process and copying the bitmap it returns
 * into a 24-bit RGB image. decodeForOpen sets up a fresh reader with the limits and the cancel,
 * calls open, then fits the result to the byte limit. open sorts the run by outcome first and by
 * reply status second, and only a Done reply reaches the pixel copy. Its flags describe the last
 * open alone, and the caller's image is assigned only on success.
 */
#include "io/rawreader.h"

#include <QDebug>
#include <QElapsedTimer>

#include "app/logcolors.h"
#include "io/guardedimage.h"

namespace {

// Indexed by RawProtocol::Step, so the order must follow that enum. A step added there without a
// name here still compiles and leaves a null entry.
const char *const StepNames[RawProtocol::StepCount] = {"rawProcessor.open_file", "rawProcessor.unpack",
                                                       "rawProcessor.dcraw_process",
                                                       "rawProcessor.dcraw_make_mem_image"};

void logStep(const char *name, qint64 ms)
{
    qDebug().noquote() << QLatin1String(LogColor::Timing) + QLatin1String(name)
                       << QString::number(ms) + QStringLiteral("ms");
}

void logFailure(const QString &path, const QString &reason)
{
    qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("Cannot unpack")
                       << QLatin1Char('"') + path + QLatin1Char('"') << reason;
}

} // namespace

QImage LibRawImageToQImage(const uchar *data, qint64 dataSize, int width, int height, int colors, int bits)
{
    // Every factor is bounded before the product is taken: nothing can wrap.
    const qint64 needed = RawProtocol::bitmapBytes(width, height, colors, bits);
    if (!data || needed < 0 || dataSize < needed)
        return QImage();
    // Rounded up to whole bytes: 8 bits give 1, 12 or 16 bits give 2. A row of 100 pixels with 3
    // colours at 16 bits is then 600 bytes.
    const int sampleBytes = (bits + 7) / 8;
    const qint64 pixelBytes = qint64(colors) * sampleBytes;
    const qint64 rowBytes = pixelBytes * width;

    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < height; ++y) {
        // The source rows are packed but QImage pads its lines to 4 bytes: 5 pixels take 15 bytes
        // here and 16 there. Hence each row start is computed separately.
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
    m_cancelled = false;
    QElapsedTimer timer;
    timer.start();

    // LibRaw runs in the helper process: a file that crashes it or exceeds its limits is refused
    // here, and the editor goes on.
    const RawProcess::Result result = RawProcess::decode(path, m_maxBytes, m_maxPixels, m_cancel);
    const RawProtocol::RawReply &reply = result.reply;
    // Must come before the general test below, which would log a cancel as a refusal and make
    // decodeForOpen return Refused instead of Failed.
    if (result.outcome == RawProcess::Outcome::Cancelled) {
        qDebug().noquote() << LogColor::Warning << QStringLiteral("open cancelled:")
                           << QLatin1Char('"') + path + QLatin1Char('"');
        m_cancelled = true;
        return false;
    }
    // Logged before the status is looked at, so a failed decode still shows how far it got.
    if (result.outcome == RawProcess::Outcome::Replied) {
        for (int step = 0; step < RawProtocol::StepCount; ++step)
            if (reply.stepMs[step] >= 0)
                logStep(StepNames[step], reply.stepMs[step]);
    }
    if (result.outcome != RawProcess::Outcome::Replied) {
        qDebug().noquote() << LogColor::Warning << QStringLiteral("image refused:")
                           << QLatin1Char('"') + path + QLatin1Char('"') << result.failure();
        m_refused = true;
        return false;
    }
    if (reply.status == RawProtocol::Refused) {
        qDebug().noquote() << LogColor::Warning << QStringLiteral("image refused:")
                           << QLatin1Char('"') + path + QLatin1Char('"')
                           << QStringLiteral("declared %1 x %2,").arg(reply.declaredWidth).arg(reply.declaredHeight)
                           << result.failure();
        m_refused = true;
        return false;
    }
    // m_refused stays false here, which is how decodeForOpen tells a LibRaw failure from a
    // refusal.
    if (reply.status != RawProtocol::Done) {
        logFailure(path, result.failure());
        return false;
    }
    m_halfSize = reply.halfSize != 0;

    // The mapped reply and its copy count in the editor's shared decode budget.
    const GuardedImage::SharedReservation reserved(result.data.size() + qint64(reply.width) * reply.height * 3);
    const QImage decoded = LibRawImageToQImage(reinterpret_cast<const uchar *>(result.data.constData()),
                                               result.data.size(), reply.width, reply.height, reply.colors,
                                               reply.bits);
    if (decoded.isNull()) {
        qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("LibRawImageToQImage failed")
                           << QLatin1Char('"') + path + QLatin1Char('"');
        return false;
    }
    // Counted from the start of open, helper run included, not the copy alone.
    logStep("LibRawImageToQImage", timer.elapsed());

    image = decoded;
    return true;
}

ImageOpen::DecodeResult RawReader::decodeForOpen(const QString &path, QImage &image,
                                                 const ImageOpen::DecodeLimits &limits, const RawCancel &cancel)
{
    RawReader reader;
    reader.setLimits(limits.maxBytes, limits.maxPixels);
    reader.setCancel(cancel);
    QImage decoded;
    if (!reader.open(path, decoded))
        return reader.refused() ? ImageOpen::DecodeResult::Refused : ImageOpen::DecodeResult::Failed;
    // limitImage must stay the left operand: after a half-size decode, || would otherwise skip it.
    // Half size may not be enough: 8000 x 6000 is 144,000,000 bytes, halved 36,000,000, still
    // above a limit of 30,000,000.
    const bool reduced = ImageOpen::limitImage(decoded, limits.maxBytes) || reader.halfSize();
    // open succeeded with an image, so a null one here comes from limitImage.
    if (decoded.isNull())
        return ImageOpen::DecodeResult::Refused;
    image = decoded;
    return reduced ? ImageOpen::DecodeResult::Reduced : ImageOpen::DecodeResult::Full;
}
