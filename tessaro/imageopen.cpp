/*
 * Lists the extensions that can be opened, decodes a file through the raw reader or Qt's loader,
 * shrinks pictures to a byte budget and turns them between stored and upright orientation. The
 * functions share no state. Budgets count three bytes a pixel whatever the image's own format, and
 * the image version leaves the arithmetic to the size version. Both directions of turning come
 * from one table of transforms for the orientation values 2 to 8.
 */
#include "imageopen.h"

#include <QDebug>
#include <cmath>

#include "logcolors.h"
#include "rawreader.h"

namespace ImageOpen {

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
    // Loading into a local leaves the caller's image untouched when Qt cannot read the file.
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
    // The cast makes the whole product 64-bit: 30000 x 30000 x 3 is 2,700,000,000, too much for an
    // int.
    const qint64 bytes = qint64(size.width()) * size.height() * 3;
    if (bytes <= maxBytes || bytes <= 0)
        return false;
    // Both sides shrink by k, so the bytes shrink by its square: 6000 x 4000 is 72,000,000 bytes,
    // and a budget of 18,000,000 gives k = 0.5 and 3000 x 2000.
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
    // The rounded size is only a box to fit into: 100 x 33 at k = 0.5 asks for 50 x 17 and comes
    // out as 50 x 16.
    image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    qDebug() << LogColor::Reset << "Engine::limitImage" << k << image.size()
             << qint64(image.width()) * image.height() * 3 / 1048576;
    return true;
}

int orientationValue(const QMap<QString, QString> &metadata)
{
    const auto it = metadata.constFind(QStringLiteral("Orientation"));
    // A missing entry and text that is no number both give 0, which the turning functions treat as
    // nothing to do.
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
    // The turn takes (x, y) to (y, -x) and the flip then to (y, x), the transpose. Case 7 likewise
    // ends at (-y, -x), the transverse.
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
    // transformed() shifts the result back to the origin, so the table needs no translations.
    // These turns move whole pixels, so the fast mode loses nothing.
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

} // namespace ImageOpen
