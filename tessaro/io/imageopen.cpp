/*
 * Works out the size limits, extension lists and orientation arithmetic used when a picture is
 * opened. Limits are counted at three bytes per pixel: limitSize finds the scale factor,
 * reducedSize fits its answer to the picture's proportions, and limitImage applies the limit to
 * pixels, using reducedSize when the toolkit's own scaling fails. Orientation values 2 to 8 become
 * transforms or, in orientedRgb888, a direct pixel walk; values outside that range leave the
 * picture as stored. Header reading is passed on to GuardedImage.
 */
#include "io/imageopen.h"

#include <QDebug>
#include <QFile>
#include <algorithm>
#include <cmath>

#include "app/logcolors.h"
#include "io/areascaler.h"
#include "io/guardedimage.h"

namespace ImageOpen {

namespace {

qint64 pixelsOf(const QSize &size)
{
    // Widening before the product matters: 50000 x 50000 is 2.5 billion, past the range of int. An
    // invalid size of -1 x -1 yields 1, so validity has to be tested separately.
    return qint64(size.width()) * size.height();
}

} // namespace

Declared declare(const QString &path)
{
    return GuardedImage::declare(path);
}

bool wholeDecodeAllowed(const Declared &declared, const DecodeLimits &limits)
{
    // A size without a valid value or a declared fault refuses the whole decode, whatever the
    // numbers say. Both limits are inclusive, and both must hold, since pixel count alone doesn't
    // tell what the decoder allocates.
    return declared.size.isValid() && !declared.fault && pixelsOf(declared.size) <= limits.maxPixels
        && declared.wholeDecodeBytes <= limits.maxDecodeBytes;
}

QSize reducedSize(const QSize &size, qint64 maxBytes)
{
    QSize limited = size;
    if (!limitSize(limited, maxBytes))
        return size;
    // limitSize rounds each side on its own, which can bend the proportions and overshoot; fitting
    // inside its answer truncates one side instead. With 4000 x 3000 and 3,000,000 bytes,
    // limitSize gives 1155 x 866 and the fit gives 1154 x 866.
    QSize fitted = size.scaled(limited, Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        fitted = limited.expandedTo(QSize(1, 1));
    fitted = fitted.boundedTo(size);
    // A sliver whose short side rounded away keeps one pixel; the long side then takes the limit.
    const qint64 most = std::max<qint64>(1, maxBytes / 3);
    // For 1 x 100000 and 3000 bytes the factor is 0.1, the width rounds to 0 and is raised to 1,
    // leaving 1 x 10000. That is ten times the 1000 pixels permitted, so the height is cut to 1000
    // and the proportions are given up.
    if (pixelsOf(fitted) > most) {
        if (fitted.width() == 1)
            fitted.setHeight(int(std::min<qint64>(fitted.height(), most)));
        else if (fitted.height() == 1)
            fitted.setWidth(int(std::min<qint64>(fitted.width(), most)));
    }
    return fitted;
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
    // Built once, on the first call, because rawExtensions makes a new list each time.
    static const QStringList raw = rawExtensions();
    for (const QString &ext : raw)
        if (path.endsWith(ext, Qt::CaseInsensitive))
            return true;
    return false;
}

bool limitSize(QSize &size, qint64 maxBytes, float *factor)
{
    if (factor)
        *factor = 1.0f;
    // A null or empty picture counts zero bytes and is left alone, which also keeps the division
    // below from meeting a zero.
    const qint64 bytes = qint64(size.width()) * size.height() * 3;
    if (bytes <= maxBytes || bytes <= 0)
        return false;
    // The root spreads the reduction over both sides: a quarter of the bytes means half the width
    // and half the height.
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
    // The result replaces the picture even when both scalings failed, so true means the limit
    // applied, not that pixels exist; callers have to test for null.
    image = scaled;
    qDebug() << LogColor::Reset << "Engine::limitImage" << k << image.size()
             << qint64(image.width()) * image.height() * 3 / 1048576;
    return true;
}

int orientationValue(const QMap<QString, QString> &metadata)
{
    const auto it = metadata.constFind(QStringLiteral("Orientation"));
    // A missing entry and text that is no number both give 0, which the functions below treat as
    // upright.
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

int orientationOfTransformation(int transformation)
{
    // The entries fit an index read as bits: 1 mirrors left to right, 2 flips top to bottom, 4
    // then turns clockwise by a quarter. Index 6 is flip plus turn, which is the transpose,
    // orientation 5.
    static const int orientation[8] = {1, 2, 4, 3, 6, 7, 5, 8};
    if (transformation < 0 || transformation > 7)
        return 1;
    return orientation[transformation];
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
    // Mirrors and quarter turns only move pixels, so with the fast mode this restores exactly the
    // stored arrangement that applyOrientation was given.
    return image.transformed(inverseOrientationTransform(value), Qt::FastTransformation);
}

QImage toRgb888(const QImage &image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

// Converts and turns in a single pass, so 32-bit input needs no intermediate turned or 24-bit
// copy. Alpha is dropped, not blended.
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
    // Catches a failed allocation and also a null source, whose zero sides make an empty output.
    if (out.isNull())
        return QImage();
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());

    // Shown (x, y) comes from stored (x0 + x * dxx + y * dxy, y0 + x * dyx + y * dyy).
    int x0 = 0, y0 = 0, dxx = 1, dxy = 0, dyx = 0, dyy = 1;
    // Value 6 on a stored 4 x 3 picture gives a 3 x 4 output with sx = y and sy = 2 - x: shown (0,
    // 0) reads stored (0, 2), and shown (2, 3) reads stored (3, 0).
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
    // Fetched once before the threads start, since bits() may detach the image.
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    // Tiles keep the column walks of the quarter turns inside the cache.
    constexpr int Tile = 64;
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own band of up to 64 output rows and reads the shared source,
    // so the threads need no locking.
    for (int tileY = 0; tileY < outHeight; tileY += Tile) {
        const int yEnd = std::min(tileY + Tile, outHeight);
        for (int tileX = 0; tileX < outWidth; tileX += Tile) {
            const int xEnd = std::min(tileX + Tile, outWidth);
            for (int y = tileY; y < yEnd; ++y) {
                uchar *dst = outBits + y * outStride + 3 * tileX;
                // The start is computed afresh for each tile row, so no position carries over
                // between tiles or threads.
                int sx = x0 + tileX * dxx + y * dxy;
                int sy = y0 + tileX * dyx + y * dyy;
                for (int x = tileX; x < xEnd; ++x, sx += dxx, sy += dyx, dst += 3) {
                    const uchar *src = bits + sy * sourceStride + sx * pixelBytes;
                    if (fourBytes) {
                        // Read as a whole 32-bit value, the channels come out right on either byte
                        // order.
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
