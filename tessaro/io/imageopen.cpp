#include "io/imageopen.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "app/logcolors.h"
#include "io/areascaler.h"
#include "io/rawreader.h"
#include "io/streamdecode.h"

namespace ImageOpen {

namespace {

// ---------------------------------------------------------------------------------------------
// Header facts the toolkit's readers do not tell

struct JpegFrame {
    QSize size;
    // The decoder keeps every DCT coefficient of the whole picture (progressive or multi-scan
    // files), however small the output.
    bool buffered = false;
    qint64 coefficientBytes = 0;
};

bool isStartOfFrame(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers up to the first scan. Unknown or damaged input gives an empty size.
JpegFrame jpegFrame(const QString &path)
{
    JpegFrame frame;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return frame;
    auto byte = [&file](uchar &b) {
        char c;
        if (!file.getChar(&c))
            return false;
        b = uchar(c);
        return true;
    };
    uchar a = 0, b = 0;
    if (!byte(a) || !byte(b) || a != 0xFF || b != 0xD8)
        return frame;

    int components = 0, hMax = 1, vMax = 1;
    int h[256] = {}, v[256] = {};
    bool progressive = false;
    QSize size;
    for (int segments = 0; segments < 65536; ++segments) {
        if (!byte(a))
            break;
        if (a != 0xFF)
            continue; // stray bytes between segments, as the decoder skips them
        do {
            if (!byte(b))
                return frame;
        } while (b == 0xFF);
        if (b == 0x00 || b == 0x01 || b == 0xD8 || (b >= 0xD0 && b <= 0xD7))
            continue; // markers without a length
        if (b == 0xD9)
            break;
        uchar hi = 0, lo = 0;
        if (!byte(hi) || !byte(lo))
            break;
        const int length = (hi << 8) | lo;
        if (length < 2)
            break;
        if (isStartOfFrame(b) && !size.isValid()) {
            const QByteArray body = file.read(length - 2);
            if (body.size() < 6)
                break;
            const auto *p = reinterpret_cast<const uchar *>(body.constData());
            const int height = (p[1] << 8) | p[2], width = (p[3] << 8) | p[4];
            components = p[5];
            if (body.size() < 6 + 3 * components)
                break;
            for (int i = 0; i < components; ++i) {
                h[i] = std::max(1, p[7 + 3 * i] >> 4);
                v[i] = std::max(1, p[7 + 3 * i] & 15);
                hMax = std::max(hMax, h[i]);
                vMax = std::max(vMax, v[i]);
            }
            size = QSize(width, height);
            progressive = b == 0xC2 || b == 0xC6 || b == 0xCA || b == 0xCE;
            continue;
        }
        if (b == 0xDA) {
            uchar scanComponents = 0;
            if (byte(scanComponents))
                frame.buffered = progressive || scanComponents < components;
            break;
        }
        if (!file.seek(file.pos() + length - 2))
            break;
    }
    if (!size.isValid() || size.isEmpty())
        return frame;
    frame.size = size;
    frame.buffered = frame.buffered || progressive;
    if (frame.buffered) {
        // One 8 x 8 block of 16-bit coefficients per component block, rows of blocks padded to
        // the sampling factor.
        for (int i = 0; i < components; ++i) {
            const qint64 w = (qint64(size.width()) * h[i] + hMax - 1) / hMax;
            const qint64 ht = (qint64(size.height()) * v[i] + vMax - 1) / vMax;
            const qint64 bw = ((w + 7) / 8 + h[i] - 1) / h[i] * h[i];
            const qint64 bh = ((ht + 7) / 8 + v[i] - 1) / v[i] * v[i];
            frame.coefficientBytes += bw * bh * 128;
        }
    }
    return frame;
}

// A GIF decoder paints every frame onto the logical screen, which the toolkit's size() leaves out.
QSize gifScreen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return QSize();
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    return QSize(p[6] | (p[7] << 8), p[8] | (p[9] << 8));
}

qint64 pixelsOf(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

void refuse(const QString &path, const QSize &size, const char *why)
{
    qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("image refused:")
                       << QLatin1Char('"') + path + QLatin1Char('"')
                       << QStringLiteral("declared %1 x %2,").arg(size.width()).arg(size.height()) << why;
}

void logReduced(const QSize &from, const QImage &image)
{
    qDebug() << LogColor::Reset << "ImageOpen::decodeForOpen reduced" << from << image.size()
             << qint64(image.width()) * image.height() * 3 / 1048576;
}

// The largest DCT scaling (1/1 to 1/8) that keeps the output at least `target`.
int jpegScaleDenominator(const QSize &size, const QSize &target)
{
    int denominator = 1;
    while (denominator < 8 && size.width() / (2 * denominator) >= target.width()
           && size.height() / (2 * denominator) >= target.height())
        denominator *= 2;
    return denominator;
}

DecodeResult decodeRaw(const QString &path, QImage &image, const DecodeLimits &limits)
{
    RawReader reader;
    reader.setLimits(limits.maxBytes, limits.maxPixels);
    QImage decoded;
    if (!reader.open(path, decoded))
        return reader.refused() ? DecodeResult::Refused : DecodeResult::Failed;
    const bool reduced = limitImage(decoded, limits.maxBytes) || reader.halfSize();
    if (decoded.isNull())
        return DecodeResult::Refused;
    image = decoded;
    return reduced ? DecodeResult::Reduced : DecodeResult::Full;
}

} // namespace

Declared declare(const QString &path)
{
    Declared d;
    QImageReader reader(path);
    d.format = reader.format();
    if (d.format.isEmpty())
        return d;
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return d;
    // Some handlers answer with a value outside the enumeration when the header is damaged.
    const int format = int(reader.imageFormat());
    const int bits = format <= QImage::Format_Invalid || format >= QImage::NImageFormats
        ? 32
        : QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
    if (d.format == "gif" && size.isValid())
        size = size.expandedTo(gifScreen(path));
    if (d.format == "jpeg") {
        const JpegFrame frame = jpegFrame(path);
        if (frame.size.isValid() && size.isValid())
            size = size.expandedTo(frame.size);
        d.bufferedBytes = frame.coefficientBytes;
    }
    if (!size.isValid() || size.isEmpty())
        return d;
    d.size = size;
    const qint64 rowBytes = (qint64(size.width()) * std::max(bits, 1) + 31) / 32 * 4;
    d.wholeDecodeBytes = rowBytes * size.height() + d.bufferedBytes;
    return d;
}

bool wholeDecodeAllowed(const Declared &declared, const DecodeLimits &limits)
{
    return declared.size.isValid() && pixelsOf(declared.size) <= limits.maxPixels
        && declared.wholeDecodeBytes <= limits.maxDecodeBytes;
}

QSize reducedSize(const QSize &size, qint64 maxBytes)
{
    QSize limited = size;
    if (!limitSize(limited, maxBytes))
        return size;
    QSize fitted = size.scaled(limited, Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        fitted = limited.expandedTo(QSize(1, 1));
    fitted = fitted.boundedTo(size);
    // A sliver whose short side rounded away keeps one pixel; the long side then takes the limit.
    const qint64 most = std::max<qint64>(1, maxBytes / 3);
    if (pixelsOf(fitted) > most) {
        if (fitted.width() == 1)
            fitted.setHeight(int(std::min<qint64>(fitted.height(), most)));
        else if (fitted.height() == 1)
            fitted.setWidth(int(std::min<qint64>(fitted.width(), most)));
    }
    return fitted;
}

DecodeResult decodeForOpen(const QString &path, bool raw, QImage &image, const DecodeLimits &limits)
{
    if (raw)
        return decodeRaw(path, image, limits);
    const Declared d = declare(path);
    if (d.format.isEmpty())
        return DecodeResult::Failed;

    if (!d.size.isValid()) {
        // Nothing tells how much decoding it would take (a damaged header, or a container such as
        // an icon file): not decoded blind.
        if (!QImageReader(path).canRead())
            return DecodeResult::Failed;
        refuse(path, d.size, "no size before decoding");
        return DecodeResult::Refused;
    }
    if (pixelsOf(d.size) > limits.maxPixels) {
        refuse(path, d.size, "more pixels than can be opened");
        return DecodeResult::Refused;
    }

    QSize limited = d.size;
    if (!limitSize(limited, limits.maxBytes)) {
        if (d.wholeDecodeBytes > limits.maxDecodeBytes) {
            refuse(path, d.size, "decoding needs more memory than allowed");
            return DecodeResult::Refused;
        }
        QImage decoded;
        if (!QImageReader(path).read(&decoded) || decoded.isNull())
            return DecodeResult::Failed;
        // A decoder that delivers more than its header declared still meets the limit.
        const bool reduced = limitImage(decoded, limits.maxBytes);
        if (decoded.isNull())
            return DecodeResult::Refused;
        image = decoded;
        return reduced ? DecodeResult::Reduced : DecodeResult::Full;
    }

    const QSize target = reducedSize(d.size, limits.maxBytes);
    const qint64 targetBytes = pixelsOf(target) * 4;
    QImage reduced;
    const StreamDecode::Header png =
        d.format == "png" ? StreamDecode::pngHeader(path) : StreamDecode::Header();
    const StreamDecode::Header tiff =
        d.format == "tiff" ? StreamDecode::tiffHeader(path, limits.maxDecodeBytes) : StreamDecode::Header();
    if (d.format == "jpeg") {
        // Scaled in the DCT: the decoder's output is at most twice the target on each side.
        const int denominator = jpegScaleDenominator(d.size, target);
        const qint64 dct = pixelsOf(d.size) / (qint64(denominator) * denominator) * 4;
        if (d.bufferedBytes + dct + targetBytes > limits.maxDecodeBytes) {
            refuse(path, d.size, "decoding needs more memory than allowed");
            return DecodeResult::Refused;
        }
        QImageReader reader(path);
        reader.setScaledSize(target);
        if (!reader.read(&reduced) || reduced.isNull())
            return DecodeResult::Failed;
    } else if (png.valid && png.streamable && png.size == d.size) {
        reduced = StreamDecode::pngScaled(path, target);
        if (reduced.isNull())
            return DecodeResult::Failed;
    } else if (tiff.valid && tiff.streamable && tiff.size == d.size) {
        reduced = StreamDecode::tiffScaled(path, target, limits.maxDecodeBytes);
        if (reduced.isNull())
            return DecodeResult::Failed;
    } else {
        if (d.wholeDecodeBytes + targetBytes > limits.maxDecodeBytes) {
            refuse(path, d.size, "decoding needs more memory than allowed");
            return DecodeResult::Refused;
        }
        QImage decoded;
        if (!QImageReader(path).read(&decoded) || decoded.isNull())
            return DecodeResult::Failed;
        reduced = scaleBounded(decoded, reducedSize(decoded.size(), limits.maxBytes));
        if (reduced.isNull()) {
            refuse(path, d.size, "the reduced picture cannot be allocated");
            return DecodeResult::Refused;
        }
    }
    // Decoders may round their own way; the result is never larger than the target.
    if (reduced.width() > target.width() || reduced.height() > target.height()) {
        reduced = scaleBounded(reduced, target.boundedTo(reduced.size()));
        if (reduced.isNull())
            return DecodeResult::Failed;
    }
    logReduced(d.size, reduced);
    image = reduced;
    return DecodeResult::Reduced;
}

QStringList rawExtensions()
{
    return {QStringLiteral("3fr"), QStringLiteral("ari"), QStringLiteral("arw"), QStringLiteral("bay"),
            QStringLiteral("crw"), QStringLiteral("cr2"), QStringLiteral("cap"), QStringLiteral("raf"),
            QStringLiteral("dcs"), QStringLiteral("dcr"), QStringLiteral("dng"), QStringLiteral("drf"),
            QStringLiteral("eip"), QStringLiteral("erf"), QStringLiteral("fff"), QStringLiteral("iiq"),
            QStringLiteral("k25"), QStringLiteral("kdc"), QStringLiteral("mdc"), QStringLiteral("mef"),
            QStringLiteral("mos"), QStringLiteral("mrw"), QStringLiteral("nef"), QStringLiteral("nrw"),
            QStringLiteral("obm"), QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("ptx"),
            QStringLiteral("pxn"), QStringLiteral("r3d"), QStringLiteral("raw"), QStringLiteral("rwl"),
            QStringLiteral("rw2"), QStringLiteral("rwz"), QStringLiteral("sr2"), QStringLiteral("srf"),
            QStringLiteral("srw"), QStringLiteral("x3f")};
}

QStringList imageExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
            QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("tiff")};
}

QStringList supportedExtensions()
{
    return imageExtensions() + rawExtensions();
}

bool isRawPath(const QString &path)
{
    static const QStringList raw = rawExtensions();
    for (const QString &ext : raw)
        if (path.endsWith(ext, Qt::CaseInsensitive))
            return true;
    return false;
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

bool limitSize(QSize &size, qint64 maxBytes, float *factor)
{
    if (factor)
        *factor = 1.0f;
    const qint64 bytes = qint64(size.width()) * size.height() * 3;
    if (bytes <= maxBytes || bytes <= 0)
        return false;
    const float k = float(std::sqrt(double(maxBytes) / double(bytes)));
    if (factor)
        *factor = k;
    // QSize's scaling rounds each side to the nearest integer, halves away from zero.
    size = size * qreal(k);
    return true;
}

bool limitImage(QImage &image, qint64 maxBytes)
{
    QSize size = image.size();
    float k = 1.0f;
    if (!limitSize(size, maxBytes, &k))
        return false;
    QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull() && !image.isNull()) {
        // The toolkit's smooth scaling works on a full-size 32-bit copy; by bands of rows instead.
        scaled = scaleBounded(image, reducedSize(image.size(), maxBytes));
        if (scaled.isNull())
            qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("can't reduce image of")
                               << image.width() << "x" << image.height();
    }
    image = scaled;
    qDebug() << LogColor::Reset << "Engine::limitImage" << k << image.size()
             << qint64(image.width()) * image.height() * 3 / 1048576;
    return true;
}

int orientationValue(const QMap<QString, QString> &metadata)
{
    const auto it = metadata.constFind(QStringLiteral("Orientation"));
    return it == metadata.constEnd() ? 0 : it->toShort();
}

QTransform orientationTransform(int value)
{
    // With Qt's convention each later call acts on the pixels first.
    QTransform t;
    switch (value) {
    case 2:
        t.scale(-1, 1);
        break;
    case 3:
        t.rotate(180);
        break;
    case 4:
        t.scale(-1, 1);
        t.rotate(180);
        break;
    case 5:
        t.scale(1, -1);
        t.rotate(-90);
        break;
    case 6:
        t.rotate(90);
        break;
    case 7:
        t.scale(1, -1);
        t.rotate(90);
        break;
    case 8:
        t.rotate(-90);
        break;
    default:
        break;
    }
    return t;
}

QTransform inverseOrientationTransform(int value)
{
    // Mirrors, the half turn, the transpose and the transverse are their own inverses; the two
    // quarter turns undo each other.
    if (value == 6)
        return orientationTransform(8);
    if (value == 8)
        return orientationTransform(6);
    return orientationTransform(value);
}

QImage applyOrientation(const QImage &image, int value)
{
    if (value < 2 || value > 8)
        return image;
    return image.transformed(orientationTransform(value), Qt::FastTransformation);
}

QImage undoOrientation(const QImage &image, int value)
{
    if (value < 2 || value > 8)
        return image;
    return image.transformed(inverseOrientationTransform(value), Qt::FastTransformation);
}

QImage toRgb888(const QImage &image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage orientedRgb888(const QImage &image, int value)
{
    if (value < 2 || value > 8)
        return toRgb888(image);
    // Decoders hand out 32-bit pixels; other layouts take the general road through 24 bits.
    const QImage::Format format = image.format();
    const bool fourBytes = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    const QImage source = fourBytes ? image : toRgb888(image);
    const int w = source.width(), h = source.height();
    const bool turned = value >= 5;
    QImage out(turned ? h : w, turned ? w : h, QImage::Format_RGB888);
    if (out.isNull())
        return QImage();
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());

    // Shown (x, y) comes from stored (x0 + x * dxx + y * dxy, y0 + x * dyx + y * dyy).
    int x0 = 0, y0 = 0, dxx = 1, dxy = 0, dyx = 0, dyy = 1;
    switch (value) {
    case 2: x0 = w - 1; dxx = -1; break;
    case 3: x0 = w - 1; y0 = h - 1; dxx = -1; dyy = -1; break;
    case 4: y0 = h - 1; dyy = -1; break;
    case 5: dxx = 0; dxy = 1; dyx = 1; dyy = 0; break;
    case 6: y0 = h - 1; dxx = 0; dxy = 1; dyx = -1; dyy = 0; break;
    case 7: x0 = w - 1; y0 = h - 1; dxx = 0; dxy = -1; dyx = -1; dyy = 0; break;
    case 8: x0 = w - 1; dxx = 0; dxy = -1; dyx = 1; dyy = 0; break;
    }

    const uchar *bits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const int pixelBytes = fourBytes ? 4 : 3;
    const int outWidth = out.width(), outHeight = out.height();
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    // Tiles keep the column walks of the quarter turns inside the cache.
    constexpr int Tile = 64;
#pragma omp parallel for schedule(static)
    for (int tileY = 0; tileY < outHeight; tileY += Tile) {
        const int yEnd = std::min(tileY + Tile, outHeight);
        for (int tileX = 0; tileX < outWidth; tileX += Tile) {
            const int xEnd = std::min(tileX + Tile, outWidth);
            for (int y = tileY; y < yEnd; ++y) {
                uchar *dst = outBits + y * outStride + 3 * tileX;
                int sx = x0 + tileX * dxx + y * dxy;
                int sy = y0 + tileX * dyx + y * dyy;
                for (int x = tileX; x < xEnd; ++x, sx += dxx, sy += dyx, dst += 3) {
                    const uchar *src = bits + sy * sourceStride + sx * pixelBytes;
                    if (fourBytes) {
                        const QRgb p = *reinterpret_cast<const QRgb *>(src);
                        dst[0] = uchar(qRed(p));
                        dst[1] = uchar(qGreen(p));
                        dst[2] = uchar(qBlue(p));
                    } else {
                        dst[0] = src[0];
                        dst[1] = src[1];
                        dst[2] = src[2];
                    }
                }
            }
        }
    }
    return out;
}

} // namespace ImageOpen
