#pragma once
// Small photo files made on the spot: JPEGs with a hand-built EXIF block (every tag's type, count
// and bytes under the test's control) and synthetic DNGs written with libtiff.

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <tiffio.h>
#include <sys/resource.h>
#include <vector>

namespace IoFixtures {

enum ExifType : quint16 { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

// A little-endian TIFF structure inside an APP1 "Exif" segment: IFD0, an Exif IFD, a GPS IFD
// and, when a thumbnail is given, IFD1 pointing at it.
class ExifBlock {
public:
    enum Dir { Ifd0, ExifIfd, GpsIfd };

    ExifBlock &raw(Dir dir, quint16 tag, quint16 type, quint32 count, const QByteArray &bytes)
    {
        entries(dir).push_back({tag, type, count, bytes});
        return *this;
    }
    ExifBlock &ascii(Dir dir, quint16 tag, const QByteArray &text)
    {
        return raw(dir, tag, Ascii, quint32(text.size() + 1), text + '\0');
    }
    ExifBlock &shortValue(Dir dir, quint16 tag, quint16 value) { return raw(dir, tag, Short, 1, le16(value)); }
    ExifBlock &rational(Dir dir, quint16 tag, quint32 numerator, quint32 denominator)
    {
        return raw(dir, tag, Rational, 1, le32(numerator) + le32(denominator));
    }
    // UTF-16LE with a closing NUL unit, as Windows writes its XP tags.
    ExifBlock &xpText(quint16 tag, const QString &text)
    {
        QByteArray bytes;
        for (QChar c : text)
            bytes += le16(c.unicode());
        bytes += le16(0);
        return raw(Ifd0, tag, Byte, quint32(bytes.size()), bytes);
    }
    ExifBlock &thumbnail(const QByteArray &jpeg)
    {
        m_thumbnail = jpeg;
        return *this;
    }

    QByteArray tiff() const
    {
        QVector<Entry> ifd0 = m_ifd0, exif = m_exif, gps = m_gps;
        if (!exif.isEmpty())
            ifd0.push_back({0x8769, Long, 1, le32(0)});
        if (!gps.isEmpty())
            ifd0.push_back({0x8825, Long, 1, le32(0)});
        QVector<Entry> ifd1;
        if (!m_thumbnail.isEmpty()) {
            ifd1.push_back({0x0103, Short, 1, le16(6)});
            ifd1.push_back({0x0201, Long, 1, le32(0)});
            ifd1.push_back({0x0202, Long, 1, le32(quint32(m_thumbnail.size()))});
        }
        const quint32 ifd0At = 8;
        const quint32 exifAt = ifd0At + ifdSize(ifd0);
        const quint32 gpsAt = exifAt + ifdSize(exif);
        const quint32 ifd1At = gpsAt + ifdSize(gps);
        const quint32 thumbAt = ifd1At + ifdSize(ifd1);
        for (Entry &e : ifd0) {
            if (e.tag == 0x8769)
                e.bytes = le32(exifAt);
            if (e.tag == 0x8825)
                e.bytes = le32(gpsAt);
        }
        for (Entry &e : ifd1)
            if (e.tag == 0x0201)
                e.bytes = le32(thumbAt);

        QByteArray out("II*\0", 4);
        out += le32(ifd0At);
        writeIfd(out, ifd0, ifd1.isEmpty() ? 0 : ifd1At);
        writeIfd(out, exif, 0);
        writeIfd(out, gps, 0);
        writeIfd(out, ifd1, 0);
        out += m_thumbnail;
        return out;
    }

    QByteArray app1() const
    {
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff();
        QByteArray segment("\xFF\xE1", 2);
        segment += char((body.size() + 2) >> 8);
        segment += char((body.size() + 2) & 0xFF);
        return segment + body;
    }

    static QByteArray le16(quint16 v)
    {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    static QByteArray le32(quint32 v)
    {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }

private:
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray bytes;
    };

    QVector<Entry> &entries(Dir dir) { return dir == Ifd0 ? m_ifd0 : dir == ExifIfd ? m_exif : m_gps; }

    static quint32 padded(int n) { return quint32(n + (n & 1)); }

    static quint32 ifdSize(const QVector<Entry> &entries)
    {
        if (entries.isEmpty())
            return 0;
        quint32 size = 2 + 12 * quint32(entries.size()) + 4;
        for (const Entry &e : entries)
            if (e.bytes.size() > 4)
                size += padded(e.bytes.size());
        return size;
    }

    static void writeIfd(QByteArray &out, QVector<Entry> entries, quint32 next)
    {
        if (entries.isEmpty())
            return;
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        const quint32 start = quint32(out.size());
        quint32 dataAt = start + 2 + 12 * quint32(entries.size()) + 4;
        QByteArray data;
        out += le16(quint16(entries.size()));
        for (const Entry &e : entries) {
            out += le16(e.tag) + le16(e.type) + le32(e.count);
            if (e.bytes.size() <= 4) {
                out += e.bytes + QByteArray(4 - e.bytes.size(), '\0');
            } else {
                out += le32(dataAt + quint32(data.size()));
                data += e.bytes;
                if (e.bytes.size() & 1)
                    data += '\0';
            }
        }
        out += le32(next);
        out += data;
    }

    QVector<Entry> m_ifd0, m_exif, m_gps;
    QByteArray m_thumbnail;
};

// A JPEG of the image with the segment placed right after the start-of-image marker.
inline QByteArray jpegWithSegment(const QImage &image, const QByteArray &segment, int quality = 95)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 4 x 3 pixels of clearly different colours, far apart enough to survive JPEG compression in
// 8 x 8 blocks of one colour each (the image is 32 x 24 with 8-pixel cells).
inline QImage cellImage(int columns = 4, int rows = 3, int cell = 8)
{
    QImage image(columns * cell, rows * cell, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int cx = x / cell, cy = y / cell;
            image.setPixelColor(x, y, QColor(40 + 60 * cx, 40 + 90 * cy, (cx + cy) % 2 ? 220 : 30));
        }
    return image;
}

// The camera tags every synthetic DNG carries.
inline void writeDngCameraTags(TIFF *tif, int orientation, const char *dateTime = nullptr)
{
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_MAKE, "Synth");
    TIFFSetField(tif, TIFFTAG_MODEL, "CFA64");
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Synth CFA64");
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    const float neutral[3] = {0.5f, 1.0f, 0.7f};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    if (dateTime)
        TIFFSetField(tif, TIFFTAG_DATETIME, dateTime);
}

// The raw directory: width x height 16-bit RGGB samples, each `sample(x, y)`, in strips of
// `rowsPerStrip` rows.
template <typename Sample>
inline bool writeCfaDirectory(TIFF *tif, int width, int height, int rowsPerStrip, Sample sample)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    const uint16_t dim[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white = 65535;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = uint16_t(sample(x, y));
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    return true;
}

// A DNG of width x height samples from `sample(x, y)` and no preview.
template <typename Sample>
inline bool writeCfaDng(const QString &path, int width, int height, int rowsPerStrip, Sample sample)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    writeDngCameraTags(tif, 1);
    const bool ok = writeCfaDirectory(tif, width, height, rowsPerStrip, sample) && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok;
}

// A DNG of 64 x 48 16-bit RGGB samples, optionally preceded by a 32 x 24 RGB preview in IFD0
// with the raw data in its SubIFD, as cameras lay them out. The preview is one strip unless
// `previewRowsPerStrip` cuts it into several; `dateTime` ("YYYY:MM:DD HH:MM:SS") is the
// camera's date when given.
inline bool writeDng(const QString &path, int orientation, bool withThumbnail, int previewRowsPerStrip = 24,
                     const char *dateTime = nullptr)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    auto common = [&] { writeDngCameraTags(tif, orientation, dateTime); };
    auto rawIfd = [&] {
        writeCfaDirectory(tif, 64, 48, 48, [](int x, int y) { return 1000 + 800 * x + 300 * y; });
    };
    if (withThumbnail) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 24);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, previewRowsPerStrip);
        common();
        toff_t subIfd[1] = {0};
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, subIfd);
        std::vector<uint8_t> row(32 * 3, 200);
        for (uint32_t y = 0; y < 24; ++y)
            TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFWriteDirectory(tif);
        rawIfd();
    } else {
        common();
        rawIfd();
    }
    const bool ok = TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok;
}

// A DNG without preview whose raw directory declares width x height over its 64 x 48 samples.
inline bool writeHugeSensorDng(const QString &path, quint32 width, quint32 height)
{
    if (!writeDng(path, 1, false))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
    int patched = 0;
    for (int i = 0; i < entries; ++i) {
        char *entry = bytes.data() + ifd + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        if (tag != 256 && tag != 257)
            continue;
        qToLittleEndian<quint16>(4, entry + 2);
        qToLittleEndian<quint32>(tag == 256 ? width : height, entry + 8);
        ++patched;
    }
    return patched == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}

// The DNG of writeDng with a preview whose Compression entry claims 0xF00001 values instead of
// one, a single changed byte. LibRaw 0.20's preview unpacking then allocates 3840 bytes and
// reads 6911 bytes of the file into them: a heap overflow that ends the process reading it
// ("double free or corruption").
inline bool writeDngWithBrokenPreview(const QString &path)
{
    if (!writeDng(path, 1, true))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.size() < 8 || !bytes.startsWith(QByteArray("II*\0", 4)))
        return false;
    const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
    if (qint64(ifd) + 2 > bytes.size())
        return false;
    const int entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
    for (int i = 0; i < entries; ++i) {
        const qint64 at = ifd + 2 + 12 * qint64(i);
        if (at + 12 > bytes.size())
            return false;
        if (qFromLittleEndian<quint16>(bytes.constData() + at) != 259)
            continue;
        qToLittleEndian<quint32>(0xF00001, bytes.data() + at + 4);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

// A baseline JPEG of a 16 x 16 picture of one colour whose frame header then claims
// width x height (a few hundred bytes).
inline QByteArray jpegDeclaring(int width, int height, QColor colour = QColor(120, 140, 160))
{
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    const int frame = jpeg.indexOf("\xff\xc0");
    if (frame < 0)
        return QByteArray();
    qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    return jpeg;
}

// The DNG of writeDng (64 x 48 sensor) whose preview in IFD0 is the JPEG stream `jpeg`, its
// directory declaring width x height, as cameras store previews. libtiff writes the stream as an
// uncompressed strip; the compression entry is then set to JPEG.
inline bool writeDngWithJpegPreview(const QString &path, const QByteArray &jpeg, quint32 width, quint32 height)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif || jpeg.isEmpty())
        return false;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    writeDngCameraTags(tif, 1);
    toff_t subIfd[1] = {0};
    TIFFSetField(tif, TIFFTAG_SUBIFD, 1, subIfd);
    QByteArray strip = jpeg;
    bool ok = TIFFWriteRawStrip(tif, 0, strip.data(), strip.size()) == strip.size() && TIFFWriteDirectory(tif) == 1;
    ok = ok && writeCfaDirectory(tif, 64, 48, 48, [](int x, int y) { return 1000 + 800 * x + 300 * y; })
         && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!ok)
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
    for (int i = 0; i < entries; ++i) {
        char *entry = bytes.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != 259)
            continue;
        qToLittleEndian<quint16>(7, entry + 8);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

// The process's or its largest child's peak resident memory, in MiB.
inline qint64 peakMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return qint64(usage.ru_maxrss) / 1024;
}

} // namespace IoFixtures
