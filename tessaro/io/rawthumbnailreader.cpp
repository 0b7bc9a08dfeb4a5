#include "io/rawthumbnailreader.h"

#include <QDebug>
#include <QTransform>

#include <cstring>

#include "app/logcolors.h"
#include "io/guardedimage.h"

QImage RawThumbnailReader::toImage(const uchar *data, int dataSize, int width, int height, int colors, int bits)
{
    const qint64 needed = RawProtocol::bitmapBytes(width, height, colors, bits);
    if (!data || needed < 0 || needed > dataSize || (bits != 8 && bits != 16))
        return QImage();
    const int sampleBytes = bits / 8;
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

QImage RawThumbnailReader::read(const QString &path, const QSize &cover, const RawCancel &cancel)
{
    // LibRaw runs in the helper process: a file that crashes it gives no thumbnail, nothing more.
    const RawProcess::Result result = RawProcess::thumbnail(path, cover, cancel);
    if (result.outcome == RawProcess::Outcome::Cancelled)
        return QImage();
    if (result.outcome != RawProcess::Outcome::Replied || result.reply.status == RawProtocol::Refused) {
        // Said as the other readers say it: the strip shows no thumbnail and the log tells why.
        qDebug().noquote() << LogColor::Warning << QStringLiteral("image refused:")
                           << QLatin1Char('"') + path + QLatin1Char('"')
                           << (result.outcome == RawProcess::Outcome::Replied
                                   ? QStringLiteral("declared %1 x %2,").arg(result.reply.declaredWidth).arg(result.reply.declaredHeight)
                                   : QString())
                           << result.failure();
        return QImage();
    }
    if (result.reply.status != RawProtocol::Done)
        return QImage();
    const RawProtocol::RawReply &reply = result.reply;
    // The mapped reply, its copy and a turned copy count in the editor's shared decode budget.
    const GuardedImage::SharedReservation reserved(result.data.size() + 2 * qint64(reply.width) * reply.height * 3);
    QImage image = toImage(reinterpret_cast<const uchar *>(result.data.constData()), result.data.size(), reply.width,
                           reply.height, reply.colors, reply.bits);
    // A whole decode already stands upright; a preview is turned by the file's orientation.
    if (image.isNull() || reply.kind == RawProtocol::Upright)
        return image;

    int angle = 0;
    switch (reply.flip) {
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
