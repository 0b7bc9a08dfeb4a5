#pragma once
// Small files that declare huge pictures, as damaged or hostile files do, and honest large ones:
// a JPEG with a patched frame header, a TIFF whose strips all share one compressed blob, a PNG
// whose rows compress a thousandfold, a GIF with a huge logical screen; files that cost far more
// time than their size says (a progressive JPEG of many scans, a PNG of many compressed text
// chunks) and a GIF of one colour whose data compresses a thousandfold; and pictures in formats
// no photo is read in that hide a huge one (an icon holding a PNG, vector pictures naming one). Shared by the hostile-file
// test and the benchmark; every generator streams, so none holds the declared picture.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <QImageWriter>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace HostileFiles {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A baseline JPEG of a small picture whose frame header then claims width x height.
inline QByteArray jpegClaiming(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(QColor(120, 140, 160));
    QByteArray jpeg = encoded(image, "JPG", 90);
    const int frame = jpeg.indexOf("\xff\xc0");
    if (frame < 0)
        return QByteArray();
    qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    return jpeg;
}

// An 8-bit grey TIFF, deflate-compressed, whose strips of rowsPerStrip rows all point at the same
// blob: a grey ramp along each row.
inline QByteArray sharedStripTiff(quint32 width, quint32 height, quint32 rowsPerStrip)
{
    QByteArray rows(int(width * rowsPerStrip), '\0');
    for (quint32 x = 0; x < width; ++x)
        rows[int(x)] = char(40 + x % 200);
    for (quint32 y = 1; y < rowsPerStrip; ++y)
        std::copy(rows.constData(), rows.constData() + width, rows.data() + y * width);
    const QByteArray blob = qCompress(rows, 9).mid(4); // a zlib stream without Qt's length prefix
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;

    QByteArray tiff("II*\0", 4);
    const quint32 blobAt = 8;
    const quint32 offsetsAt = blobAt + quint32(blob.size());
    const quint32 countsAt = offsetsAt + 4 * strips;
    const quint32 ifdAt = countsAt + 4 * strips;
    tiff += le32(ifdAt) + blob;
    for (quint32 i = 0; i < strips; ++i)
        tiff += le32(blobAt);
    for (quint32 i = 0; i < strips; ++i)
        tiff += le32(quint32(blob.size()));
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const Entry entries[] = {
        {256, 4, 1, width},     {257, 4, 1, height},     {258, 3, 1, 8},          {259, 3, 1, 8},
        {262, 3, 1, 1},         {273, 4, strips, strips == 1 ? blobAt : offsetsAt},
        {277, 3, 1, 1},         {278, 4, 1, rowsPerStrip},
        {279, 4, strips, strips == 1 ? quint32(blob.size()) : countsAt}, {284, 3, 1, 1},
    };
    tiff += le16(quint16(std::size(entries)));
    for (const Entry &e : entries)
        tiff += le16(e.tag) + le16(e.type) + le32(e.count) + (e.type == 3 ? le16(quint16(e.value)) + le16(0) : le32(e.value));
    tiff += le32(0);
    return tiff;
}

// A deflate TIFF of width x height in the given colour model (TIFF's photometric value: 1 grey, 2
// RGB, 3 palette) with `samples` 8-bit samples a pixel, whatever the model allows, in strips of
// rowsPerStrip rows, or in tiles of tileSide when that is set. Every strip or tile points at one
// small blob of zeros: decoders allocate by the layout, the blob decodes to a part of it.
inline QByteArray samplesTiff(quint32 width, quint32 height, quint16 photometric, quint16 samples,
                              quint32 rowsPerStrip, quint32 tileSide = 0)
{
    const QByteArray blob = qCompress(QByteArray(int(std::min<quint64>(quint64(width) * samples, 1u << 22)), '\0'), 9).mid(4);
    const quint32 across = tileSide ? (width + tileSide - 1) / tileSide : 1;
    const quint32 down = tileSide ? (height + tileSide - 1) / tileSide : (height + rowsPerStrip - 1) / rowsPerStrip;
    const quint32 blocks = across * down;

    struct Entry {
        quint16 tag, type;
        quint32 count;
        QByteArray data; // the value's bytes: inline when they fit in four, else stored after the IFD
    };
    auto shorts = [](quint32 count, quint16 v) {
        QByteArray b;
        for (quint32 i = 0; i < count; ++i)
            b += le16(v);
        return b;
    };
    auto longs = [](quint32 count, quint32 v) {
        QByteArray b;
        for (quint32 i = 0; i < count; ++i)
            b += le32(v);
        return b;
    };
    const quint32 blobAt = 8;
    QList<Entry> entries{
        {256, 4, 1, le32(width)},
        {257, 4, 1, le32(height)},
        {258, 3, samples, shorts(samples, 8)},
        {259, 3, 1, le16(8)},
        {262, 3, 1, le16(photometric)},
    };
    if (!tileSide)
        entries.append({273, 4, blocks, longs(blocks, blobAt)});
    entries.append({277, 3, 1, le16(samples)});
    if (!tileSide) {
        entries.append({278, 4, 1, le32(rowsPerStrip)});
        entries.append({279, 4, blocks, longs(blocks, quint32(blob.size()))});
    }
    entries.append({284, 3, 1, le16(1)});
    if (photometric == 3) {
        QByteArray map;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                map += le16(quint16(((i * (c + 1) * 37) & 255) * 257));
        entries.append({320, 3, 768, map});
    }
    if (tileSide) {
        entries.append({322, 4, 1, le32(tileSide)});
        entries.append({323, 4, 1, le32(tileSide)});
        entries.append({324, 4, blocks, longs(blocks, blobAt)});
        entries.append({325, 4, blocks, longs(blocks, quint32(blob.size()))});
    }

    QByteArray tiff("II*\0", 4);
    const quint32 ifdAt = blobAt + quint32(blob.size());
    tiff += le32(ifdAt) + blob;
    quint32 dataAt = ifdAt + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray data;
    tiff += le16(quint16(entries.size()));
    for (const Entry &e : entries) {
        tiff += le16(e.tag) + le16(e.type) + le32(e.count);
        if (e.data.size() <= 4) {
            tiff += e.data + QByteArray(4 - e.data.size(), '\0');
        } else {
            tiff += le32(dataAt + quint32(data.size()));
            data += e.data;
        }
    }
    tiff += le32(0);
    return tiff + data;
}

// A 16 x 16 grey TIFF carrying an EXIF block, whose second picture (the EXIF thumbnail, which
// FreeImage decodes even for a header-only load) declares side x side grey, in one-row deflate
// strips that all point at one blob.
inline QByteArray exifThumbnailTiff(quint32 side)
{
    const QByteArray blob = qCompress(QByteArray(int(side), '\0'), 9).mid(4);
    auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        return le16(tag) + le16(type) + le32(count) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    };
    const quint32 ifd0At = 8, ifd0Size = 2 + 10 * 12 + 4;
    const quint32 exifAt = ifd0At + ifd0Size, stripAt = exifAt + 6, blobAt = stripAt + 256;
    const quint32 ifd1At = blobAt + quint32(blob.size()), ifd1Size = 2 + 10 * 12 + 4;
    const quint32 offsetsAt = ifd1At + ifd1Size, countsAt = offsetsAt + 4 * side;
    QByteArray tiff("II*\0", 4);
    tiff += le32(ifd0At);
    tiff += le16(10) + entry(256, 3, 1, 16) + entry(257, 3, 1, 16) + entry(258, 3, 1, 8) + entry(259, 3, 1, 1)
        + entry(262, 3, 1, 1) + entry(273, 4, 1, stripAt) + entry(277, 3, 1, 1) + entry(278, 3, 1, 16)
        + entry(279, 4, 1, 256) + entry(34665, 4, 1, exifAt) + le32(ifd1At);
    tiff += le16(0) + le32(0);                  // the EXIF block: no entries
    tiff += QByteArray(256, char(128)) + blob;  // the picture, the thumbnail's blob
    tiff += le16(10) + entry(254, 4, 1, 1) + entry(256, 4, 1, side) + entry(257, 4, 1, side) + entry(258, 3, 1, 8)
        + entry(259, 3, 1, 8) + entry(262, 3, 1, 1) + entry(273, 4, side, offsetsAt) + entry(277, 3, 1, 1)
        + entry(278, 4, 1, 1) + entry(279, 4, side, countsAt) + le32(0);
    for (quint32 i = 0; i < side; ++i)
        tiff += le32(blobAt);
    for (quint32 i = 0; i < side; ++i)
        tiff += le32(quint32(blob.size()));
    return tiff;
}

// A PNG written row by row through libpng: grey rows of one level, or RGB rows from `row`.
inline void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

inline void pngFlush(png_structp) {}

inline QByteArray pngRows(quint32 width, quint32 height, int colorType, int depth, bool interlaced,
                          const std::function<void(quint32 y, std::vector<png_byte> &row)> &fill)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &bytes, pngWrite, pngFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = {png_byte(i), png_byte(255 - i), png_byte((i * 7) & 255)};
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    if (depth == 16)
        png_set_swap(png); // rows are filled in the machine's order
    png_set_filter(png, 0, PNG_FILTER_NONE);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (quint32 y = 0; y < height; ++y) {
            fill(y, row);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// width x height of one grey level: a thousandfold compression.
inline QByteArray pngBomb(quint32 width, quint32 height, png_byte level)
{
    return pngRows(width, height, PNG_COLOR_TYPE_GRAY, 8, false,
                   [level](quint32, std::vector<png_byte> &row) { std::fill(row.begin(), row.end(), level); });
}

// A GIF whose logical screen is width x height, holding one 1 x 1 frame.
inline QByteArray gifScreen(quint16 width, quint16 height)
{
    QByteArray gif("GIF89a", 6);
    gif += le16(width) + le16(height);
    gif += QByteArray("\x80\x00\x00", 3);                // a global table of two colours
    gif += QByteArray("\x10\x20\x30\xf0\xe0\xd0", 6);
    gif += QByteArray("\x2c", 1) + le16(0) + le16(0) + le16(1) + le16(1) + QByteArray("\x00", 1);
    gif += QByteArray("\x02\x02\x44\x01\x00", 5);        // LZW: colour 1
    gif += QByteArray("\x3b", 1);
    return gif;
}

// A 1-bit grey PNG of width x height, all black: 40000 x 40000 takes about 200 KB.
inline QByteArray pngBilevel(quint32 width, quint32 height)
{
    return pngRows(width, height, PNG_COLOR_TYPE_GRAY, 1, false,
                   [](quint32, std::vector<png_byte> &row) { std::fill(row.begin(), row.end(), png_byte(0)); });
}

// An icon file whose one entry says 1 x 1 but holds `png`.
inline QByteArray icoHolding(const QByteArray &png)
{
    QByteArray ico = le16(0) + le16(1) + le16(1);                 // reserved, icon, one entry
    ico += QByteArray("\x01\x01\x00\x00", 4) + le16(1) + le16(32); // 1 x 1, planes, bits
    ico += le32(quint32(png.size())) + le32(22);
    return ico + png;
}

// A vector picture of 1 x 1 whose one image is `href` (a data: address or a file name).
inline QByteArray svgImage(const QByteArray &href)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"1\" height=\"1\"><image width=\"1\" height=\"1\" xlink:href=\"")
        + href + QByteArray("\"/></svg>\n");
}

inline QByteArray svgWithPng(const QByteArray &png)
{
    return svgImage(QByteArray("data:image/png;base64,") + png.toBase64());
}

// Colour that varies smoothly with small detail, as photos do.
inline QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::vector<double> wave(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        wave[size_t(x)] = 90 * std::sin(x * 0.004);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        const double c = std::cos(y * 0.003);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar(128 + wave[size_t(x)] * c);
            line[3 * x + 1] = uchar((x / 7 + y / 11) % 200 + 20);
            line[3 * x + 2] = uchar(((x ^ y) >> 3) & 0xff);
        }
    }
    return image;
}

// A progressive JPEG of a small picture whose frame header claims width x height, with its first
// scan (the DC scan of every component) repeated until the file holds `scans` scans: each is a
// few bytes, and decoders go over every block of the claimed picture for each.
inline QByteArray jpegScans(int width, int height, int scans)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(90);
        QImage image(16, 16, QImage::Format_RGB888);
        image.fill(QColor(120, 140, 160));
        writer.write(image);
    }
    const int frame = jpeg.indexOf("\xff\xc2");
    const int first = jpeg.indexOf("\xff\xda");
    const int eoi = jpeg.lastIndexOf("\xff\xd9");
    if (frame < 0 || first < 0 || eoi < first)
        return QByteArray();
    qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
    // The scan runs to the next marker that is neither a stuffed zero nor a restart.
    int end = first + 2 + ((uchar(jpeg[first + 2]) << 8) | uchar(jpeg[first + 3]));
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    const QByteArray scan = jpeg.mid(first, end - first);
    int have = 0;
    for (int at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2))
        ++have;
    QByteArray out = jpeg.left(eoi);
    out.reserve(out.size() + scan.size() * std::max(0, scans - have) + 2);
    for (int i = have; i < scans; ++i)
        out += scan;
    return out + QByteArray("\xff\xd9", 2);
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PNG chunk of `type` with its length and checksum.
inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
    return be32(quint32(data.size())) + body + be32(quint32(crc));
}

// A zlib stream of `bytes` bytes of the letter a, at most deflate's thousandfold.
inline QByteArray deflatedText(int bytes)
{
    return qCompress(QByteArray(bytes, 'a'), 9).mid(4);
}

// A compressed text chunk (zTXt) holding `compressed`, a zlib stream.
inline QByteArray ztxtChunk(const QByteArray &compressed, const QByteArray &keyword = "Comment")
{
    return pngChunk("zTXt", keyword + QByteArray(2, '\0') + compressed);
}

// A 16 x 16 PNG with `chunks` placed after its header chunk.
inline QByteArray pngWith(const QByteArray &chunks)
{
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(QColor(200, 120, 40));
    const QByteArray png = encoded(image, "PNG");
    const int afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

// A 16 x 16 PNG holding `count` compressed text chunks that each inflate to `bytes`, with the
// keywords Comment0, Comment1 and so on.
inline QByteArray pngTextChunks(int count, int bytes)
{
    const QByteArray text = deflatedText(bytes);
    QByteArray chunks;
    chunks.reserve((text.size() + 32) * count);
    for (int i = 0; i < count; ++i)
        chunks += ztxtChunk(text, "Comment" + QByteArray::number(i));
    return pngWith(chunks);
}

// LZW codes of a GIF's image data, packed least significant bit first into sub-blocks.
struct GifCodes {
    QByteArray blocks;
    QByteArray block;
    quint32 bits = 0;
    int held = 0;
    void put(int code, int size)
    {
        bits |= quint32(code) << held;
        held += size;
        while (held >= 8) {
            byte(char(bits & 0xFF));
            bits >>= 8;
            held -= 8;
        }
    }
    void byte(char c)
    {
        block += c;
        if (block.size() == 255) {
            blocks += char(255) + block;
            block.clear();
        }
    }
    QByteArray finish()
    {
        if (held > 0)
            byte(char(bits & 0xFF));
        if (!block.isEmpty())
            blocks += char(block.size()) + block;
        return blocks + QByteArray(1, '\0');
    }
};

// A GIF of width x height in one colour, one frame covering the screen (its rows interlaced when
// asked, which one colour does not show): LZW codes of ever longer runs of colour 0, a clear
// code each time the table is full, so 10000 x 10000 is about 75 KB.
inline QByteArray gifOneColour(quint16 width, quint16 height, bool interlaced = false)
{
    QByteArray gif("GIF89a", 6);
    gif += le16(width) + le16(height);
    gif += QByteArray("\x80\x00\x00", 3); // a global table of two colours
    gif += QByteArray("\x50\x80\xb0\xff\xff\xff", 6);
    gif += QByteArray("\x2c", 1) + le16(0) + le16(0) + le16(width) + le16(height)
        + QByteArray(1, interlaced ? '\x40' : '\0');
    const int minimum = 2, clear = 1 << minimum, stop = clear + 1;
    gif += char(minimum);
    GifCodes codes;
    qint64 left = qint64(width) * height;
    int size = minimum + 1, next = stop + 1;
    codes.put(clear, size);
    // After a clear the table grows by runs of colour 0: code stop + r - 1 stands for r pixels
    // (each first sent as the code the decoder is about to add), colour 0 itself for one.
    qint64 run = 1;
    int previous = -1;
    while (left > 0) {
        const qint64 take = std::min(run, left);
        const int code = take == 1 ? 0 : int(stop + take - 1);
        codes.put(code, size);
        left -= take;
        if (previous >= 0 && next < 4096) {
            ++next;
            if (next == (1 << size) && size < 12)
                ++size;
        }
        previous = code;
        if (next >= 4096) {
            codes.put(clear, size);
            size = minimum + 1;
            next = stop + 1;
            run = 1;
            previous = -1;
            continue;
        }
        ++run;
    }
    codes.put(stop, size);
    gif += codes.finish();
    gif += QByteArray("\x3b", 1);
    return gif;
}

// A GIF of `image` in a 6 x 7 x 6 colour cube, every pixel a code of its own (a clear code keeps
// them at 9 bits), as one frame at `at` on a screen of `screen` (the image's size when empty),
// rows interlaced when asked, colour `transparent` marked transparent when not negative.
inline QByteArray gifPicture(const QImage &image, bool interlaced, QSize screen = QSize(), QPoint at = QPoint(),
                             int transparent = -1)
{
    if (screen.isEmpty())
        screen = image.size();
    QByteArray gif("GIF89a", 6);
    gif += le16(quint16(screen.width())) + le16(quint16(screen.height()));
    gif += QByteArray("\xf7\x07\x00", 3); // a global table of 256 colours, background 7
    for (int i = 0; i < 256; ++i) {
        const int c = std::min(i, 251);
        gif += char(c / 42 * 51) + QByteArray(1, char(c / 6 % 7 * 42)) + QByteArray(1, char(c % 6 * 51));
    }
    if (transparent >= 0)
        gif += QByteArray("\x21\xf9\x04\x01\x00\x00", 6) + char(transparent) + QByteArray(1, '\0');
    gif += QByteArray("\x2c", 1) + le16(quint16(at.x())) + le16(quint16(at.y())) + le16(quint16(image.width()))
        + le16(quint16(image.height())) + QByteArray(1, interlaced ? '\x40' : '\0');
    gif += char(8);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<int> order;
    if (interlaced) {
        for (const auto &pass : {std::make_pair(0, 8), std::make_pair(4, 8), std::make_pair(2, 4), std::make_pair(1, 2)})
            for (int y = pass.first; y < rgb.height(); y += pass.second)
                order.push_back(y);
    } else {
        for (int y = 0; y < rgb.height(); ++y)
            order.push_back(y);
    }
    GifCodes codes;
    int sinceClear = 254;
    for (const int y : order) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            if (sinceClear == 254) {
                codes.put(256, 9);
                sinceClear = 0;
            }
            const int r = (line[3 * x] + 25) / 51, g = (line[3 * x + 1] + 21) / 42, b = (line[3 * x + 2] + 25) / 51;
            codes.put(std::min(r * 42 + std::min(g, 6) * 6 + b, 251), 9);
            ++sinceClear;
        }
    }
    codes.put(257, 9);
    gif += codes.finish();
    gif += QByteArray("\x3b", 1);
    return gif;
}

} // namespace HostileFiles
