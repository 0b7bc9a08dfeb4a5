#pragma once
// Photo files for the print program's tests.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace PhotoFixtures {

// A JPEG of `image`; with `orientation` > 1 an EXIF block carrying that orientation follows SOI.
inline bool writeJpeg(const QString &path, const QImage &image, int orientation = 1, int quality = 95)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(quality);
    if (!w.write(image))
        return false;
    if (orientation > 1) {
        // "Exif\0\0", big-endian TIFF header, one IFD entry: Orientation (0x0112), SHORT, 1.
        QByteArray exif("Exif\0\0", 6);
        exif += QByteArray("MM\0*\0\0\0\x08", 8);
        exif += QByteArray("\0\x01", 2);
        exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
        exif += char(0);
        exif += char(orientation);
        exif += QByteArray("\0\0", 2);
        exif += QByteArray("\0\0\0\0", 4);
        QByteArray app1("\xFF\xE1", 2);
        const int len = exif.size() + 2;
        app1 += char((len >> 8) & 0xFF);
        app1 += char(len & 0xFF);
        app1 += exif;
        jpeg.insert(2, app1);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(jpeg) == jpeg.size();
}

// The first value of the first quantisation table of a JPEG file (1 at quality 100); -1 when the
// file cannot be read or has no table.
inline int firstQuantValue(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray d = f.readAll();
    const int at = d.indexOf("\xFF\xDB");
    return at < 0 || at + 5 >= d.size() ? -1 : uchar(d[at + 5]);
}

} // namespace PhotoFixtures
