#include "io/pngwriter.h"

#include <QImage>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Paeth's predictor of eight 16-bit lanes, ties going to a, then b.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i pa = abs16(_mm_sub_epi16(b, c));
    const __m128i pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    return select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
}

// Two 64-bit lanes holding the sums of the weights of 16 bytes: min(v, 256 - v) is the distance.
inline __m128i weights(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}
#endif

// One row as PNG stores it: its filter type, then the row filtered by it. `prior` is the row
// above (zeros for the first). Of None, Sub, Up, Average and Paeth the one with the smallest sum
// of weights wins, the earlier one on a tie: libpng's choice for an 8-bit RGB image.
void filterRow(const unsigned char *row, const unsigned char *prior, int bytes, unsigned char *out,
               unsigned char *scratch)
{
    constexpr int B = BytesPerPixel;
    unsigned char *candidates[4] = {scratch, scratch + bytes, scratch + 2 * bytes, scratch + 3 * bytes};
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    const auto scalar = [&](int i) {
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
    };
    int i = 0;
    // The first pixel has no left neighbour; the vectors start after it.
    for (; i < std::min(B, bytes); ++i)
        scalar(i);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    __m128i vsums[5] = {zero, zero, zero, zero, zero};
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - B));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prior + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prior + i - B));
        const __m128i sub = _mm_sub_epi8(x, a);
        const __m128i up = _mm_sub_epi8(x, b);
        // (a + b) >> 1: the rounded-up mean less the carry of an odd sum.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i average = _mm_sub_epi8(x, mean);
        const __m128i predictor = _mm_packus_epi16(
            paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
            paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        const __m128i pae = _mm_sub_epi8(x, predictor);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(candidates[0] + i), sub);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(candidates[1] + i), up);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(candidates[2] + i), average);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(candidates[3] + i), pae);
        vsums[0] = _mm_add_epi64(vsums[0], weights(x));
        vsums[1] = _mm_add_epi64(vsums[1], weights(sub));
        vsums[2] = _mm_add_epi64(vsums[2], weights(up));
        vsums[3] = _mm_add_epi64(vsums[3], weights(average));
        vsums[4] = _mm_add_epi64(vsums[4], weights(pae));
    }
    for (int f = 0; f < 5; ++f) {
        alignas(16) quint64 lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), vsums[f]);
        sums[f] += static_cast<unsigned long>(lanes[0] + lanes[1]);
    }
#endif
    for (; i < bytes; ++i)
        scalar(i);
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

// Deflates the band's `band.length` bytes at `data`; the `primed` bytes before them (up to the
// window) are its dictionary.
void deflateBand(const unsigned char *data, qint64 primed, Band &band, int level, bool last)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    primed = std::min<qint64>(Window, primed);
    if (primed > 0 && deflateSetDictionary(&stream, data - primed, uInt(primed)) != Z_OK) {
        deflateEnd(&stream);
        return;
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

    const std::vector<unsigned char> zeros(size_t(rowBytes), 0);
    const int rowsPerBand = int(std::max<qint64>(1, BandBytes / stored));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    // A band's dictionary is the filtered rows before it: each band filters those again itself,
    // so every band is filtered and deflated on its own, its rows still in the cache.
    const int primingRows = int(std::min<qint64>(height, (Window + stored - 1) / stored));
    std::vector<Band> bands(static_cast<size_t>(bandCount));

#pragma omp parallel
    {
        std::vector<unsigned char> scratch;
        std::vector<unsigned char> filtered;
#pragma omp for schedule(dynamic, 1)
        for (int i = 0; i < bandCount; ++i) {
            Band &band = bands[size_t(i)];
            const int first = i * rowsPerBand;
            const int rows = std::min(rowsPerBand, height - first);
            const int from = std::max(0, first - primingRows);
            band.begin = stored * first;
            band.length = stored * rows;
            try {
                scratch.resize(size_t(rowBytes * 4));
                filtered.resize(size_t(stored * (first + rows - from)));
                for (int y = from; y < first + rows; ++y)
                    filterRow(rgb.constScanLine(y), y > 0 ? rgb.constScanLine(y - 1) : zeros.data(), int(rowBytes),
                              filtered.data() + stored * (y - from), scratch.data());
                const qint64 primed = stored * (first - from);
                deflateBand(filtered.data() + primed, primed, band, level, i == bandCount - 1);
            } catch (const std::bad_alloc &) {
                band.ok = false;
            }
        }
    }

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
