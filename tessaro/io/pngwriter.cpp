#include "io/pngwriter.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int BytesPerPixel = 3;
// zlib's window: each band is primed with this much of the data before it.
constexpr int Window = 32768;
// Raw bytes per band: many bands for the cores, each large enough that its flush costs nothing.
constexpr qint64 BandBytes = 1 << 20;
// Image data per IDAT chunk.
constexpr int ChunkBytes = 1 << 18;

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putBigEndian(unsigned char *out, quint32 value)
{
    out[0] = uchar(value >> 24);
    out[1] = uchar(value >> 16);
    out[2] = uchar(value >> 8);
    out[3] = uchar(value);
}

quint32 bigEndian(const unsigned char *in)
{
    return quint32(in[0]) << 24 | quint32(in[1]) << 16 | quint32(in[2]) << 8 | quint32(in[3]);
}

void appendChunk(QByteArray &out, const char *type, const unsigned char *data, quint32 length)
{
    unsigned char head[8];
    putBigEndian(head, length);
    std::memcpy(head + 4, type, 4);
    out.append(reinterpret_cast<const char *>(head), 8);
    if (length > 0)
        out.append(reinterpret_cast<const char *>(data), int(length));
    uLong crc = crc32(0L, head + 4, 4);
    if (length > 0)
        crc = crc32(crc, data, uInt(length));
    unsigned char tail[4];
    putBigEndian(tail, quint32(crc));
    out.append(reinterpret_cast<const char *>(tail), 4);
}

// The weight libpng gives a filtered byte when it compares filters: its distance from zero.
inline unsigned weight(unsigned char v)
{
    return v < 128 ? v : 256u - v;
}

inline unsigned char paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uchar(a);
    return pb <= pc ? uchar(b) : uchar(c);
}

// One row as PNG stores it: its filter type, then the row filtered by it. `prior` is the row
// above (zeros for the first). Of None, Sub, Up, Average and Paeth the one with the smallest sum
// of weights wins, the earlier one on a tie: libpng's choice for an 8-bit RGB image.
void filterRow(const unsigned char *row, const unsigned char *prior, int bytes, unsigned char *out,
               unsigned char *scratch)
{
    constexpr int B = BytesPerPixel;
    unsigned char *candidates[4] = {scratch, scratch + bytes, scratch + 2 * bytes, scratch + 3 * bytes};
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < bytes; ++i) {
        const int x = row[i];
        const int a = i >= B ? row[i - B] : 0;
        const int b = prior[i];
        const int c = i >= B ? prior[i - B] : 0;
        const unsigned char sub = uchar(x - a);
        const unsigned char up = uchar(x - b);
        const unsigned char average = uchar(x - ((a + b) >> 1));
        const unsigned char pae = uchar(x - paeth(a, b, c));
        candidates[0][i] = sub;
        candidates[1][i] = up;
        candidates[2][i] = average;
        candidates[3][i] = pae;
        sums[0] += weight(uchar(x));
        sums[1] += weight(sub);
        sums[2] += weight(up);
        sums[3] += weight(average);
        sums[4] += weight(pae);
    }
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    out[0] = uchar(best);
    std::memcpy(out + 1, best == 0 ? row : candidates[best - 1], size_t(bytes));
}

struct Band {
    qint64 begin = 0;
    qint64 length = 0;
    std::vector<unsigned char> deflated;
    uLong adler = 1;
    bool ok = false;
};

void deflateBand(const unsigned char *filtered, Band &band, int level, bool last)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    const unsigned char *data = filtered + band.begin;
    if (band.begin > 0) {
        const qint64 primed = std::min<qint64>(Window, band.begin);
        if (deflateSetDictionary(&stream, data - primed, uInt(primed)) != Z_OK) {
            deflateEnd(&stream);
            return;
        }
    }
    band.deflated.resize(size_t(deflateBound(&stream, uLong(band.length)) + 16));
    stream.next_in = const_cast<unsigned char *>(data);
    stream.avail_in = uInt(band.length);
    stream.next_out = band.deflated.data();
    stream.avail_out = uInt(band.deflated.size());
    // A band that is not the last ends on a byte boundary with its block open, so the next band's
    // blocks follow it in the same stream.
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
    band.deflated.resize(band.deflated.size() - stream.avail_out);
    deflateEnd(&stream);
    if (!done)
        return;
    band.adler = adler32(adler32(0L, nullptr, 0), data, uInt(band.length));
    band.ok = true;
}

} // namespace

namespace PngWriter {

QByteArray encodeImageData(const QImage &rgb, int level)
{
    if (rgb.isNull() || rgb.format() != QImage::Format_RGB888 || level < 1 || level > 9)
        return QByteArray();
    const int width = rgb.width();
    const int height = rgb.height();
    const qint64 rowBytes = qint64(width) * BytesPerPixel;
    const qint64 stored = rowBytes + 1;
    // Band offsets and zlib's counts are 32-bit.
    if (rowBytes > INT_MAX / 8 || stored * height > qint64(UINT_MAX) / 2)
        return QByteArray();

    std::vector<unsigned char> filtered;
    try {
        filtered.resize(size_t(stored * height));
    } catch (const std::bad_alloc &) {
        return QByteArray();
    }
    const std::vector<unsigned char> zeros(size_t(rowBytes), 0);
    const int rowsPerBand = int(std::max<qint64>(1, BandBytes / stored));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    bool scratchOk = true;

    // The rows are filtered on all cores, then every band is deflated on its own.
#pragma omp parallel
    {
        std::vector<unsigned char> scratch;
        try {
            scratch.resize(size_t(rowBytes * 4));
        } catch (const std::bad_alloc &) {
#pragma omp atomic write
            scratchOk = false;
        }
#pragma omp barrier
        if (scratchOk) {
#pragma omp for schedule(static)
            for (int y = 0; y < height; ++y)
                filterRow(rgb.constScanLine(y), y > 0 ? rgb.constScanLine(y - 1) : zeros.data(), int(rowBytes),
                          filtered.data() + stored * y, scratch.data());
#pragma omp for schedule(dynamic, 1)
            for (int i = 0; i < bandCount; ++i) {
                Band &band = bands[size_t(i)];
                const int first = i * rowsPerBand;
                band.begin = stored * first;
                band.length = stored * std::min(rowsPerBand, height - first);
                try {
                    deflateBand(filtered.data(), band, level, i == bandCount - 1);
                } catch (const std::bad_alloc &) {
                    band.ok = false;
                }
            }
        }
    }
    if (!scratchOk)
        return QByteArray();

    // The zlib stream: header, the bands in order, the Adler-32 of all the data.
    std::vector<unsigned char> stream;
    qint64 total = 6;
    for (const Band &band : bands) {
        if (!band.ok)
            return QByteArray();
        total += qint64(band.deflated.size());
    }
    if (total > INT_MAX / 2)
        return QByteArray();
    stream.reserve(size_t(total));
    const unsigned char levelFlag = level == 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned char header[2] = {0x78, uchar(levelFlag << 6)};
    header[1] = uchar(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
    stream.insert(stream.end(), header, header + 2);
    uLong adler = adler32(0L, nullptr, 0);
    for (Band &band : bands) {
        stream.insert(stream.end(), band.deflated.begin(), band.deflated.end());
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
        std::vector<unsigned char>().swap(band.deflated);
    }
    unsigned char check[4];
    putBigEndian(check, quint32(adler));
    stream.insert(stream.end(), check, check + 4);

    QByteArray chunks;
    const qint64 count = (qint64(stream.size()) + ChunkBytes - 1) / ChunkBytes;
    chunks.reserve(int(qint64(stream.size()) + count * 12));
    for (size_t at = 0; at < stream.size(); at += ChunkBytes) {
        const quint32 length = quint32(std::min<size_t>(ChunkBytes, stream.size() - at));
        appendChunk(chunks, "IDAT", stream.data() + at, length);
    }
    return chunks;
}

QByteArray splice(const QByteArray &carrier, int width, int height, const QByteArray &imageData)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(carrier.constData());
    const qint64 size = carrier.size();
    if (width <= 0 || height <= 0 || imageData.isEmpty() || size < 8
        || std::memcmp(bytes, Signature, 8) != 0)
        return QByteArray();

    QByteArray out;
    out.reserve(int(std::min<qint64>(INT_MAX, size + imageData.size())));
    out.append(reinterpret_cast<const char *>(Signature), 8);
    bool sawHeader = false, sawData = false, sawEnd = false;
    qint64 at = 8;
    while (at < size) {
        if (sawEnd || size - at < 12)
            return QByteArray();
        const quint32 length = bigEndian(bytes + at);
        if (length > quint32(size - at - 12))
            return QByteArray();
        const char *type = reinterpret_cast<const char *>(bytes + at + 4);
        const unsigned char *data = bytes + at + 8;
        const qint64 next = at + 12 + length;
        if (!sawHeader) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return QByteArray();
            unsigned char header[13];
            std::memcpy(header, data, 13);
            putBigEndian(header, quint32(width));
            putBigEndian(header + 4, quint32(height));
            // Only an 8-bit RGB image without interlace takes these rows.
            if (header[8] != 8 || header[9] != 2 || header[12] != 0)
                return QByteArray();
            appendChunk(out, "IHDR", header, 13);
            sawHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!sawData)
                out.append(imageData);
            sawData = true;
        } else {
            sawEnd = std::memcmp(type, "IEND", 4) == 0;
            out.append(carrier.constData() + at, int(next - at));
        }
        at = next;
    }
    if (!sawHeader || !sawData || !sawEnd)
        return QByteArray();
    return out;
}

} // namespace PngWriter
