/*
 * Compresses images without loss and lets a Preset carry the compressed form in its ordinary image
 * fields. Packing cuts a picture into bands of 64 rows, turns rows into differences and deflates
 * the bands in parallel; unpacking inflates each band and adds its rows up again from the top. The
 * second half ties a packed picture to a one-pixel image through a mutex-guarded registry keyed by
 * that image's buffer address. Code that needs the real pixels of a snapshot has to call unpack()
 * on it first, which swaps such images for full pictures.
 */
#include "presets/packedpicture.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "app/largeimage.h"
#include "presets/preset.h"

namespace {

// Rows a band: fixed, so the packed bytes do not depend on the number of threads.
constexpr int PackRows = 64;

// Differences from the row above are mostly small for a photo: Huffman coding alone takes them
// to about 60 % and runs several times faster than a search for repeats, which finds few in a
// photo's grain.
bool packBand(const unsigned char *data, qint64 length, std::vector<unsigned char> &out)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Window bits of -15 select raw deflate, with no header or checksum around the band;
    // unpackBand has to agree, or it cannot read the stream.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY) != Z_OK)
        return false;
    // deflateBound gives the worst-case size, so a single call with Z_FINISH can complete and no
    // output loop is needed.
    out.resize(size_t(deflateBound(&stream, uLong(length))));
    stream.next_in = const_cast<unsigned char *>(data);
    stream.avail_in = uInt(length);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // avail_out is what deflate left unused, so this keeps just the bytes written. Without the
    // shrink, the worst-case buffer would stay allocated as long as the picture is kept.
    out.resize(out.size() - stream.avail_out);
    out.shrink_to_fit();
    deflateEnd(&stream);
    return done;
}

bool unpackBand(const std::vector<unsigned char> &in, unsigned char *data, qint64 length)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char *>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = data;
    stream.avail_out = uInt(length);
    // Both tests are needed: the stream must end, and it must have filled the band exactly, as a
    // shorter result would leave rows without valid pixels.
    const bool done = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return done;
}

} // namespace

std::shared_ptr<const PackedPicture> PackedPicture::pack(const QImage &image)
{
    if (image.isNull() || image.depth() < 8)
        return nullptr;
    const qsizetype stride = image.bytesPerLine();
    const int height = image.height();
    // zlib counts a band's bytes in 32 bits.
    if (qint64(stride) * PackRows > qint64(UINT_MAX) / 2)
        return nullptr;
    auto packed = std::make_shared<PackedPicture>();
    packed->m_size = image.size();
    packed->m_format = image.format();
    packed->bytesPerLine = stride;
    packed->m_key = image.cacheKey();
    packed->header = QImage(1, 1, image.format());
    if (packed->header.isNull())
        return nullptr;
    LargeImage::copyMetadata(image, packed->header);
    // Rounds up to keep a short last band: 130 rows give (130 + 63) / 64 = 3 bands of 64, 64 and 2
    // rows.
    const int count = (height + PackRows - 1) / PackRows;
    try {
        // Sized before the loop, so each thread fills its own element and the outer vector never
        // moves under the others.
        packed->bands.resize(size_t(count));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }

    const uchar *const bits = image.constBits();
    bool ok = true;
#pragma omp parallel for schedule(dynamic, 1)
    for (int band = 0; band < count; ++band) {
        const int top = band * PackRows;
        const int rows = std::min(PackRows, height - top);
        // An exception must not leave an OpenMP loop body, so a failed allocation becomes the
        // shared flag and the remaining bands still run.
        try {
            // The band's first row whole, every other as its difference from the row above.
            std::vector<unsigned char> rowsOut(size_t(stride) * size_t(rows));
            std::memcpy(rowsOut.data(), bits + qint64(top) * stride, size_t(stride));
            for (int r = 1; r < rows; ++r) {
                const uchar *row = bits + qint64(top + r) * stride;
                const uchar *above = row - stride;
                unsigned char *out = rowsOut.data() + size_t(r) * size_t(stride);
                // Differences wrap modulo 256 and so fit a byte: a 3 under a 250 is stored as 9,
                // and unpack() gets 9 + 250 = 259, which wraps back to 3.
                for (qsizetype i = 0; i < stride; ++i)
                    out[i] = uchar(row[i] - above[i]);
            }
            if (!packBand(rowsOut.data(), qint64(rowsOut.size()), packed->bands[size_t(band)])) {
#pragma omp atomic write
                ok = false;
            }
        } catch (const std::bad_alloc &) {
#pragma omp atomic write
            ok = false;
        }
    }
    if (!ok)
        return nullptr;
    qint64 total = qint64(sizeof(PackedPicture));
    for (const std::vector<unsigned char> &band : packed->bands)
        total += qint64(band.capacity());
    packed->m_bytes = total;
    return packed;
}

QImage PackedPicture::unpack() const
{
    QImage image = LargeImage::create(m_size, m_format);
    // The bands include the row padding, so they fit only an image with the stride of the packed
    // one.
    if (image.isNull() || image.bytesPerLine() != bytesPerLine)
        return QImage();
    // Taken once before the threads start, because bits() may detach the image.
    uchar *const bits = image.bits();
    const int height = m_size.height();
    const int count = int(bands.size());
    bool ok = true;
#pragma omp parallel for schedule(dynamic, 1)
    for (int band = 0; band < count; ++band) {
        const int top = band * PackRows;
        const int rows = std::min(PackRows, height - top);
        uchar *const first = bits + qint64(top) * bytesPerLine;
        if (!unpackBand(bands[size_t(band)], first, qint64(bytesPerLine) * rows)) {
#pragma omp atomic write
            ok = false;
            continue;
        }
        // Works downwards in place: each row needs the one above it already restored.
        for (int r = 1; r < rows; ++r) {
            uchar *row = first + qint64(r) * bytesPerLine;
            const uchar *above = row - bytesPerLine;
            for (qsizetype i = 0; i < bytesPerLine; ++i)
                row[i] = uchar(row[i] + above[i]);
        }
    }
    if (!ok)
        return QImage();
    LargeImage::copyMetadata(header, image);
    return image;
}

namespace {

// The stand-ins alive, by their one-pixel buffer. A stand-in's last copy may go on any thread.
struct StandIns {
    QMutex mutex;
    QHash<const uchar *, std::shared_ptr<const PackedPicture>> packed;
};

// Never destroyed: the history's snapshots, and with them their stand-ins, may outlive any
// static object.
StandIns &standIns()
{
    static StandIns *registry = new StandIns;
    return *registry;
}

void releaseStandIn(void *buffer)
{
    {
        StandIns &registry = standIns();
        QMutexLocker lock(&registry.mutex);
        registry.packed.remove(static_cast<const uchar *>(buffer));
    }
    delete[] static_cast<uchar *>(buffer);
}

} // namespace

namespace PackedPictures {

const std::array<QImage Preset::*, Count> &fields()
{
    // Same order as the Field enum, so a Field value can index this list.
    static const std::array<QImage Preset::*, Count> list = {
        &Preset::croppedFileImg, &Preset::mainFileImg, &Preset::originImg,
        &Preset::sourceImg,      &Preset::coloringImg, &Preset::mainImg};
    return list;
}

QImage standIn(std::shared_ptr<const PackedPicture> packed)
{
    if (!packed)
        return QImage();
    auto *buffer = new uchar[4]();
    {
        StandIns &registry = standIns();
        QMutexLocker lock(&registry.mutex);
        registry.packed.insert(buffer, std::move(packed));
    }
    return QImage(buffer, 1, 1, 4, QImage::Format_RGB32, releaseStandIn, buffer);
}

std::shared_ptr<const PackedPicture> packedOf(const QImage &image)
{
    // The size test spares larger images the lock. A real 1 x 1 picture passes it but has no
    // entry, so the lookup gives null.
    if (image.isNull() || image.width() != 1 || image.height() != 1)
        return nullptr;
    StandIns &registry = standIns();
    QMutexLocker lock(&registry.mutex);
    return registry.packed.value(image.constBits());
}

qint64 key(const QImage &image)
{
    if (image.isNull())
        return 0;
    const std::shared_ptr<const PackedPicture> packed = packedOf(image);
    return packed ? packed->key() : image.cacheKey();
}

bool holdsPacked(const Preset &snapshot)
{
    for (QImage Preset::*field : fields())
        if (packedOf(snapshot.*field))
            return true;
    return false;
}

void drop(Preset &preset)
{
    for (QImage Preset::*field : fields())
        preset.*field = QImage();
}

bool unpack(Preset &snapshot)
{
    // Results are gathered here and assigned only after every picture has unpacked, so a failure
    // halfway leaves the snapshot as it was.
    std::array<QImage, Count> images;
    std::array<const PackedPicture *, Count> from{};
    bool any = false;
    for (int i = 0; i < Count; ++i) {
        const std::shared_ptr<const PackedPicture> packed = packedOf(snapshot.*fields()[size_t(i)]);
        if (!packed)
            continue;
        any = true;
        from[size_t(i)] = packed.get();
        for (int j = 0; j < i && images[size_t(i)].isNull(); ++j)
            if (from[size_t(j)] == packed.get())
                images[size_t(i)] = images[size_t(j)];
        if (images[size_t(i)].isNull())
            images[size_t(i)] = packed->unpack();
        if (images[size_t(i)].isNull())
            return false;
    }
    if (!any)
        return true;
    for (int i = 0; i < Count; ++i)
        if (from[size_t(i)])
            snapshot.*fields()[size_t(i)] = images[size_t(i)];
    return true;
}

} // namespace PackedPictures
