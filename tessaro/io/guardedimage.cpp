#include "io/guardedimage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <sys/stat.h>

#include "app/logcolors.h"
#include "app/pictureformat.h"
#include "io/areascaler.h"
#include "io/forwardread.h"
#include "io/pngtext.h"
#include "io/streamdecode.h"

using ImageOpen::DecodeLimits;
using ImageOpen::DecodeResult;
using ImageOpen::Declared;

namespace GuardedImage {

namespace {

// ---------------------------------------------------------------------------------------------
// Header facts the toolkit's readers do not tell

struct JpegFrame {
    QSize size;
    // The decoder keeps every DCT coefficient of the whole picture (progressive or multi-scan
    // files), however small the output.
    bool buffered = false;
    qint64 coefficientBytes = 0;
    // Why decoding it would take far longer than a photo of its size: every scan of such a file
    // is decoded over all the blocks of its components, and a scan can be a dozen bytes.
    const char *fault = nullptr;
};

bool isStartOfFrame(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A photo's progressive script has about ten scans and decodes each block a few times (the
// encoders' usual scripts six at most). A scan costs its decoder a few nanoseconds a block even
// when it holds no data, and a file can hold tens of thousands of them: one that decodes its
// blocks more often than this is refused before any decoder sees it (the toolkit's has no limit).
constexpr int MaxBlockPasses = 32;

// Walks the markers up to the first scan, and on through every scan of a file whose coefficients
// are buffered. Unknown or damaged input gives an empty size.
JpegFrame jpegFrame(QIODevice &file)
{
    JpegFrame frame;
    if (!file.seek(0))
        return frame;
    ForwardRead in(file);
    uchar a = 0, b = 0;
    if (!in.byte(a) || !in.byte(b) || a != 0xFF || b != 0xD8)
        return frame;

    int components = 0, hMax = 1, vMax = 1;
    int h[256] = {}, v[256] = {}, ids[256] = {};
    qint64 blocks[256] = {};
    bool progressive = false;
    bool inScans = false; // past the first scan: walking the others of a buffered file
    qint64 passes = 0, allBlocks = 0;
    QSize size;
    for (int segments = 0; inScans || segments < 65536; ++segments) {
        if (inScans) {
            // The entropy-coded data runs to the next marker: 0xFF followed by neither a stuffed
            // zero nor a restart marker.
            if (!in.pastNext0xFF())
                break;
            do {
                if (!in.byte(b))
                    return frame;
            } while (b == 0xFF);
            if (b == 0x00 || (b >= 0xD0 && b <= 0xD7))
                continue;
        } else {
            if (!in.byte(a))
                break;
            if (a != 0xFF)
                continue; // stray bytes between segments, as the decoder skips them
            do {
                if (!in.byte(b))
                    return frame;
            } while (b == 0xFF);
            if (b == 0x00 || b == 0x01 || b == 0xD8 || (b >= 0xD0 && b <= 0xD7))
                continue; // markers without a length
        }
        if (b == 0xD9)
            break;
        uchar hi = 0, lo = 0;
        if (!in.byte(hi) || !in.byte(lo))
            break;
        const int length = (hi << 8) | lo;
        if (length < 2)
            break;
        if (isStartOfFrame(b) && !size.isValid()) {
            QByteArray body(length - 2, Qt::Uninitialized);
            body.resize(int(in.read(body.data(), body.size())));
            if (body.size() < 6)
                break;
            const auto *p = reinterpret_cast<const uchar *>(body.constData());
            const int height = (p[1] << 8) | p[2], width = (p[3] << 8) | p[4];
            components = p[5];
            if (body.size() < 6 + 3 * components)
                break;
            for (int i = 0; i < components; ++i) {
                ids[i] = p[6 + 3 * i];
                h[i] = std::max(1, p[7 + 3 * i] >> 4);
                v[i] = std::max(1, p[7 + 3 * i] & 15);
                hMax = std::max(hMax, h[i]);
                vMax = std::max(vMax, v[i]);
            }
            size = QSize(width, height);
            progressive = b == 0xC2 || b == 0xC6 || b == 0xCA || b == 0xCE;
            // One 8 x 8 block of 16-bit coefficients per component block, rows of blocks padded
            // to the sampling factor.
            for (int i = 0; i < components; ++i) {
                const qint64 w = (qint64(width) * h[i] + hMax - 1) / hMax;
                const qint64 ht = (qint64(height) * v[i] + vMax - 1) / vMax;
                const qint64 bw = ((w + 7) / 8 + h[i] - 1) / h[i] * h[i];
                const qint64 bh = ((ht + 7) / 8 + v[i] - 1) / v[i] * v[i];
                blocks[i] = bw * bh;
                allBlocks += blocks[i];
            }
            continue;
        }
        if (b == 0xDA) {
            uchar scanComponents = 0;
            if (!in.byte(scanComponents))
                break;
            if (!inScans) {
                frame.buffered = progressive || scanComponents < components;
                if (!frame.buffered || !size.isValid())
                    break; // one scan carries the whole picture: the decoder reads no other
                inScans = true;
            }
            // The header: the count, a selector and a table byte per component, then three bytes.
            int consumed = 1;
            for (int s = 0; s < scanComponents && consumed + 2 <= length - 2; ++s, consumed += 2) {
                uchar id = 0, tables = 0;
                if (!in.byte(id) || !in.byte(tables))
                    break;
                for (int i = 0; i < components; ++i)
                    if (ids[i] == id) {
                        passes += blocks[i];
                        break;
                    }
            }
            if (passes > MaxBlockPasses * std::max<qint64>(allBlocks, 1)) {
                frame.fault = "its scans decode every block more often than a photo's do";
                break;
            }
            if (!in.skip(std::max(0, length - 2 - consumed)))
                break;
            continue;
        }
        if (!in.skip(length - 2))
            break;
    }
    if (!size.isValid() || size.isEmpty())
        return frame;
    frame.size = size;
    frame.buffered = frame.buffered || progressive;
    if (frame.buffered)
        frame.coefficientBytes = std::accumulate(blocks, blocks + components, qint64(0)) * 128;
    return frame;
}

// The toolkit's GIF decoder paints every frame onto one canvas: the logical screen, grown to
// take in any frame that reaches past it. The whole file is walked (without decoding) for them.
QSize gifCanvas(QIODevice &file)
{
    if (!file.seek(0))
        return QSize();
    const QByteArray head = file.read(13);
    if (head.size() < 13 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return QSize();
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    int width = p[6] | (p[7] << 8), height = p[8] | (p[9] << 8);
    auto skipTable = [&file](uchar flags) {
        if (flags & 0x80)
            return file.seek(file.pos() + 3 * (2 << (flags & 7)));
        return true;
    };
    auto skipBlocks = [&file] {
        for (;;) {
            char length = 0;
            if (!file.getChar(&length))
                return false;
            if (length == 0)
                return true;
            if (!file.seek(file.pos() + uchar(length)))
                return false;
        }
    };
    if (!skipTable(p[10]))
        return QSize(width, height);
    for (;;) {
        char kind = 0;
        if (!file.getChar(&kind) || uchar(kind) == 0x3B)
            break;
        if (uchar(kind) == 0x21) {
            char label = 0;
            if (!file.getChar(&label) || !skipBlocks())
                break;
        } else if (uchar(kind) == 0x2C) {
            const QByteArray d = file.read(9);
            if (d.size() < 9)
                break;
            const auto *q = reinterpret_cast<const uchar *>(d.constData());
            const int left = q[0] | (q[1] << 8), top = q[2] | (q[3] << 8);
            const int w = q[4] | (q[5] << 8), h = q[6] | (q[7] << 8);
            width = std::max(width, left + w);
            height = std::max(height, top + h);
            char minimumCode = 0;
            if (!skipTable(q[8]) || !file.getChar(&minimumCode) || !skipBlocks())
                break;
        } else {
            break;
        }
    }
    return QSize(width, height);
}

qint64 pixelsOf(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

// A reader that uses the named decoder and no other, whatever the content says.
struct BoundReader : QImageReader {
    BoundReader(QIODevice *device, const QByteArray &format) : QImageReader(device, format)
    {
        setAutoDetectImageFormat(false);
    }
};

void refuse(const QString &name, const QSize &size, const char *why)
{
    qDebug().noquote() << LogColor::Warning << QStringLiteral("image refused:")
                       << QLatin1Char('"') + name + QLatin1Char('"')
                       << QStringLiteral("declared %1 x %2,").arg(size.width()).arg(size.height()) << why;
}

void logReduced(const QString &name, const QSize &from, const QImage &image)
{
    qDebug().noquote() << LogColor::Reset << QStringLiteral("image reduced:")
                       << QLatin1Char('"') + name + QLatin1Char('"') << from << image.size();
}

// ---------------------------------------------------------------------------------------------
// The shared budget: a decode waits until its working memory fits beside the running ones.

QMutex budgetLock;
QWaitCondition budgetFreed;
qint64 budgetUsed = 0;

class Reservation {
public:
    explicit Reservation(qint64 bytes) : m_bytes(std::clamp<qint64>(bytes, 0, SharedDecodeBytes))
    {
        QMutexLocker lock(&budgetLock);
        while (budgetUsed + m_bytes > SharedDecodeBytes)
            budgetFreed.wait(&budgetLock);
        budgetUsed += m_bytes;
    }
    ~Reservation()
    {
        QMutexLocker lock(&budgetLock);
        budgetUsed -= m_bytes;
        budgetFreed.wakeAll();
    }
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;

private:
    qint64 m_bytes;
};

// ---------------------------------------------------------------------------------------------
// Decodes of pictures the open road reduces, shared: the folder strip asks for the thumbnail of
// the photo being opened at about the moment the open decodes it (a 20000 x 20000 PNG inflates
// 1.2 GB of rows each time). A small copy of each recent result is kept for thumbnails.

constexpr int KeptSide = 1024; // the long side of a kept copy, at most
constexpr int KeptCount = 4;

struct Running {
    QString key;
    QSize kept; // the size of the copy it will leave
    bool operator==(const Running &o) const { return key == o.key && kept == o.kept; }
};

struct Kept {
    QString key;
    QImage image;
};

QMutex sharedLock;
QWaitCondition sharedDone;
QList<Running> sharedRunning;
QList<Kept> sharedKept; // most recent first

std::atomic<int> sharedCount{0};

// Path, file, length, modification time and a digest of the file's ends: a file rewritten is
// decoded again, even within the file system's time stamp resolution.
QString fileKey(QIODevice &device, const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    constexpr qint64 End = 64 << 10;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    if (!device.seek(0))
        return QString();
    digest.addData(device.read(End));
    if (device.size() > End && device.seek(std::max(End, device.size() - End)))
        digest.addData(device.read(End));
    return QFileInfo(path).absoluteFilePath()
           + QStringLiteral("\n%1 %2 %3 %4.%5 ")
                 .arg(st.st_dev)
                 .arg(st.st_ino)
                 .arg(st.st_size)
                 .arg(st.st_mtim.tv_sec)
                 .arg(st.st_mtim.tv_nsec)
           + QString::fromLatin1(digest.result().toHex());
}

QSize keptSize(const QSize &size)
{
    if (size.width() <= KeptSide && size.height() <= KeptSide)
        return size;
    return size.scaled(KeptSide, KeptSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool covers(const QSize &size, const QSize &wanted)
{
    return size.width() >= wanted.width() && size.height() >= wanted.height();
}

// Under sharedLock.
QImage keptFor(const QString &key, const QSize &wanted)
{
    for (const Kept &k : qAsConst(sharedKept))
        if (k.key == key && covers(k.image.size(), wanted))
            return k.image;
    return QImage();
}

bool runningCovers(const QString &key, const QSize &wanted)
{
    for (const Running &r : qAsConst(sharedRunning))
        if (r.key == key && covers(r.kept, wanted))
            return true;
    return false;
}

QImage wholeDecode(QIODevice &device, const QByteArray &format)
{
    if (!device.seek(0))
        return QImage();
    BoundReader reader(&device, format);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

// Per-row state of a streamed decode: two float rows of the scaler, a decoded row, a converted row.
qint64 streamRowBytes(int width)
{
    return qint64(width) * 3 * (2 * 4 + 2) + qint64(width) * 8;
}

} // namespace

// What a decoded picture is brought to: the target when the decoder delivered the declared size,
// otherwise the same rule applied to what it delivered.
static QSize wantedSize(const QSize &delivered, const Declared &d, const QSize &target, const Options &options)
{
    if (delivered == d.size)
        return target;
    QSize wanted = ImageOpen::reducedSize(delivered, options.limits.maxBytes);
    if (options.cover.isValid() && !options.cover.isEmpty()) {
        const QSize covering = coverSize(delivered, options.cover);
        if (pixelsOf(covering) < pixelsOf(wanted))
            wanted = covering;
    }
    return wanted;
}

QByteArray sniff(QIODevice &device)
{
    if (!device.seek(0))
        return QByteArray();
    const QByteArray head = device.read(PictureFormat::HeadBytes);
    device.seek(0);
    return PictureFormat::ofHead(head);
}

// Compressed PNG text past its bound is left out of what every decoder reads: null when the
// device can be read as it is.
static std::unique_ptr<QIODevice> boundedText(QIODevice &device, const QString &name = QString())
{
    if (sniff(device) != "png")
        return nullptr;
    std::unique_ptr<PngText::View> view = PngText::bounded(device);
    if (view && !name.isEmpty())
        qDebug().noquote() << LogColor::Warning << QStringLiteral("PNG text skipped:")
                           << QLatin1Char('"') + name + QLatin1Char('"')
                           << QStringLiteral("%1 compressed text chunks beyond %2 KiB of text")
                                  .arg(view->droppedChunks())
                                  .arg(PngText::MaxInflatedBytes >> 10);
    return view;
}

static Declared declareOn(QIODevice &device)
{
    Declared d;
    d.format = sniff(device);
    if (d.format.isEmpty()) {
        // Only named for the log: the plugins' content checks peek at the first bytes, no more.
        if (device.seek(0)) {
            d.foreign = QImageReader::imageFormat(&device);
            device.seek(0);
        }
        return d;
    }
    BoundReader reader(&device, d.format);
    QSize size;
    int bits = 32;
    if (d.format == "gif") {
        // The toolkit's answer walks the frames too, but leaves out the canvas they are painted on.
        size = gifCanvas(device);
    } else {
        size = reader.size();
        // Some handlers answer with a value outside the enumeration when the header is damaged.
        const int format = int(reader.imageFormat());
        if (format > QImage::Format_Invalid && format < QImage::NImageFormats)
            bits = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
    }
    if (!size.isValid() || size.isEmpty())
        return d;
    // Orientation lives in JPEG's EXIF and TIFF's tags; the other decoders have none to tell.
    if (d.format == "jpeg" || d.format == "tiff")
        d.transformation = int(reader.transformation());
    if (d.format == "jpeg") {
        const JpegFrame frame = jpegFrame(device);
        if (frame.size.isValid())
            size = size.expandedTo(frame.size);
        d.bufferedBytes = frame.coefficientBytes;
        d.fault = frame.fault;
    }
    if (d.format == "tiff") {
        // The toolkit's decoder reads strip by strip (or tile by tile) into a buffer of every
        // sample the file stores, however few the picture it delivers: a palette picture
        // declaring thousands of samples a pixel asks for gigabytes there.
        const StreamDecode::Header tiff = StreamDecode::tiffHeader(device, ImageOpen::MaxDecodeBytes);
        if (!tiff.valid || tiff.size != size) {
            d.fault = "a header the TIFF library does not read as the decoder does";
        } else {
            d.fault = tiff.fault;
            d.bufferedBytes = tiff.blockBytes;
        }
    }
    d.size = size;
    const qint64 rowBytes = (qint64(size.width()) * std::max(bits, 1) + 31) / 32 * 4;
    d.wholeDecodeBytes = rowBytes * size.height() + d.bufferedBytes;
    return d;
}

Declared declare(QIODevice &device)
{
    const std::unique_ptr<QIODevice> bounded = boundedText(device);
    return declareOn(bounded ? *bounded : device);
}

Declared declare(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Declared();
    return declare(file);
}

QSize coverSize(const QSize &size, const QSize &cover)
{
    const qint64 w = size.width(), h = size.height();
    if (w <= 0 || h <= 0 || cover.width() <= 0 || cover.height() <= 0)
        return size;
    const QSize byWidth(cover.width(), int(std::min<qint64>(INT_MAX, h * cover.width() / w)));
    const QSize byHeight(int(std::min<qint64>(INT_MAX, w * cover.height() / h)), cover.height());
    QSize out = w < h ? byWidth : byHeight;
    if (out.width() < cover.width() || out.height() < cover.height())
        out = w < h ? byHeight : byWidth;
    return out.boundedTo(size).expandedTo(QSize(1, 1));
}

static Result readDeclared(QIODevice &device, const QString &name, const Options &options, const Declared &d)
{
    const DecodeLimits &limits = options.limits;
    const QSize &cover = options.cover;
    Result r;
    r.declared = d;
    if (d.format.isEmpty()) {
        if (!d.foreign.isEmpty()) {
            qDebug().noquote() << LogColor::Warning << QStringLiteral("image refused:")
                               << QLatin1Char('"') + name + QLatin1Char('"')
                               << QStringLiteral("a picture in %1 format, which is not opened as a photo")
                                      .arg(QString::fromLatin1(d.foreign.toUpper()));
            r.outcome = DecodeResult::Refused;
        }
        return r;
    }

    if (!d.size.isValid()) {
        // Nothing tells how much decoding it would take (a damaged header): not decoded blind.
        device.seek(0);
        if (!BoundReader(&device, d.format).canRead())
            return r;
        refuse(name, d.size, "no size before decoding");
        r.outcome = DecodeResult::Refused;
        return r;
    }
    if (pixelsOf(d.size) > limits.maxPixels) {
        refuse(name, d.size, "more pixels than can be opened");
        r.outcome = DecodeResult::Refused;
        return r;
    }
    if (d.fault) {
        refuse(name, d.size, d.fault);
        r.outcome = DecodeResult::Refused;
        return r;
    }

    QSize target = ImageOpen::reducedSize(d.size, limits.maxBytes);
    if (cover.isValid() && !cover.isEmpty()) {
        const QSize covering = coverSize(d.size, cover);
        if (pixelsOf(covering) < pixelsOf(target))
            target = covering;
    }

    if (target == d.size) {
        r.workingBytes = d.wholeDecodeBytes;
        if (d.wholeDecodeBytes > limits.maxDecodeBytes) {
            refuse(name, d.size, "decoding needs more memory than allowed");
            r.outcome = DecodeResult::Refused;
            return r;
        }
        QImage decoded;
        {
            Reservation reserved(r.workingBytes);
            if (options.rgb888 && !options.keepAlpha && d.format == "jpeg")
                decoded = StreamDecode::jpegRgb888(device, limits.maxDecodeBytes);
            if (decoded.isNull())
                decoded = wholeDecode(device, d.format);
        }
        if (decoded.isNull())
            return r;
        // A decoder that delivers more than its header declared still meets the limit.
        const QSize wanted = wantedSize(decoded.size(), d, target, options);
        // Over the limit counts as reduced even when the factor rounds back to the same size.
        QSize limited = decoded.size();
        const bool overLimit = ImageOpen::limitSize(limited, options.limits.maxBytes);
        const bool reduced = wanted != decoded.size() || overLimit;
        if (wanted != decoded.size() && !options.keepAlpha)
            decoded = ImageOpen::scaleBounded(decoded, wanted);
        else if (wanted != decoded.size())
            decoded = decoded.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (decoded.isNull()) {
            r.outcome = DecodeResult::Refused;
            return r;
        }
        r.image = decoded;
        r.outcome = reduced ? DecodeResult::Reduced : DecodeResult::Full;
        return r;
    }

    const qint64 targetBytes = pixelsOf(target) * 3;
    QImage reduced;
    const StreamDecode::Header png =
        d.format == "png" ? StreamDecode::pngHeader(device) : StreamDecode::Header();
    const StreamDecode::Header tiff =
        d.format == "tiff" ? StreamDecode::tiffHeader(device, limits.maxDecodeBytes) : StreamDecode::Header();
    const StreamDecode::Header gif =
        d.format == "gif" ? StreamDecode::gifHeader(device) : StreamDecode::Header();
    const bool alpha = png.alpha || tiff.alpha || (d.format == "gif" && (!gif.valid || gif.alpha));
    // The toolkit's smooth scaling keeps alpha, on a premultiplied copy of the whole picture: at
    // least 32 bits a pixel, however few the decoded picture has (a palette, one bit).
    const qint64 alphaBytes =
        d.wholeDecodeBytes + std::max(d.wholeDecodeBytes, pixelsOf(d.size) * 4) + pixelsOf(target) * 4;
    if (options.keepAlpha && alpha && alphaBytes <= limits.maxDecodeBytes) {
        r.workingBytes = alphaBytes;
        QImage decoded;
        {
            Reservation reserved(r.workingBytes);
            decoded = wholeDecode(device, d.format);
            if (decoded.isNull())
                return r;
            const QSize wanted = wantedSize(decoded.size(), d, target, options);
            if (wanted != decoded.size())
                decoded = decoded.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (decoded.isNull())
            return r;
        logReduced(name, d.size, decoded);
        r.image = decoded;
        r.outcome = DecodeResult::Reduced;
        return r;
    }
    if (d.format == "jpeg") {
        // Scaled in the DCT, then averaged row by row: beside the output only a few rows of the
        // scaled picture and, for progressive files, the buffered coefficients.
        r.workingBytes = d.bufferedBytes + targetBytes + streamRowBytes(d.size.width());
        if (r.workingBytes > limits.maxDecodeBytes) {
            refuse(name, d.size, "decoding needs more memory than allowed");
            r.outcome = DecodeResult::Refused;
            return r;
        }
        Reservation reserved(r.workingBytes);
        reduced = StreamDecode::jpegScaled(device, target, limits.maxDecodeBytes);
        if (reduced.isNull())
            return r;
    } else if ((png.valid && png.streamable && png.size == d.size)
               || (tiff.valid && tiff.streamable && tiff.size == d.size)
               || (gif.valid && gif.streamable && gif.size == d.size)) {
        // The row reader holds one row of every stored sample beside its own rows; an interlaced
        // GIF frame is gathered at a byte a pixel.
        r.workingBytes = targetBytes + streamRowBytes(d.size.width()) * 2 + tiff.lineBytes + gif.blockBytes;
        if (r.workingBytes > limits.maxDecodeBytes) {
            refuse(name, d.size, "decoding needs more memory than allowed");
            r.outcome = DecodeResult::Refused;
            return r;
        }
        Reservation reserved(r.workingBytes);
        reduced = png.valid    ? StreamDecode::pngScaled(device, target)
                  : tiff.valid ? StreamDecode::tiffScaled(device, target, limits.maxDecodeBytes)
                               : StreamDecode::gifScaled(device, target);
        if (reduced.isNull())
            return r;
    } else {
        // No row reader for this layout: decoded whole when that fits, then scaled by bands.
        const qint64 band = std::min<qint64>(qint64(4) << 20, pixelsOf(d.size) * 3);
        r.workingBytes = d.wholeDecodeBytes + targetBytes + band;
        if (r.workingBytes > limits.maxDecodeBytes) {
            refuse(name, d.size, "decoding needs more memory than allowed");
            r.outcome = DecodeResult::Refused;
            return r;
        }
        Reservation reserved(r.workingBytes);
        QImage decoded = wholeDecode(device, d.format);
        if (decoded.isNull())
            return r;
        // What the decoder delivered decides, should it differ from the header.
        const QSize wanted = wantedSize(decoded.size(), d, target, options);
        reduced = wanted == decoded.size() ? ImageOpen::toRgb888(decoded) : ImageOpen::scaleBounded(decoded, wanted);
        if (reduced.isNull()) {
            refuse(name, d.size, "the reduced picture cannot be allocated");
            r.outcome = DecodeResult::Refused;
            return r;
        }
    }
    // Decoders may round their own way; the result is never larger than the target.
    if (reduced.width() > target.width() || reduced.height() > target.height()) {
        reduced = ImageOpen::scaleBounded(reduced, target.boundedTo(reduced.size()));
        if (reduced.isNull())
            return r;
    }
    logReduced(name, d.size, reduced);
    r.image = reduced;
    r.outcome = DecodeResult::Reduced;
    return r;
}

Result read(QIODevice &device, const QString &name, const Options &options)
{
    const std::unique_ptr<QIODevice> bounded = boundedText(device, name);
    QIODevice &source = bounded ? *bounded : device;
    return readDeclared(source, name, options, declareOn(source));
}

Result read(const QString &path, const Options &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result();
    const std::unique_ptr<QIODevice> bounded = boundedText(file, path);
    QIODevice &source = bounded ? *bounded : file;
    const Declared d = declareOn(source);
    if (!d.size.isValid() || ImageOpen::reducedSize(d.size) == d.size)
        return readDeclared(source, path, options, d);

    // A picture the open road reduces: a thumbnail of it is scaled from a decode of the same file
    // that is running or just ran, rather than decoded once more.
    const QString key = fileKey(file, path);
    if (key.isEmpty())
        return readDeclared(source, path, options, d);
    const bool wantsCover = options.cover.isValid() && !options.cover.isEmpty() && !options.keepAlpha;
    const QSize covering = wantsCover ? coverSize(d.size, options.cover) : QSize();
    if (wantsCover) {
        QMutexLocker lock(&sharedLock);
        for (;;) {
            const QImage kept = keptFor(key, covering);
            if (!kept.isNull()) {
                lock.unlock();
                Result r;
                r.declared = d;
                r.image = ImageOpen::scaleBounded(kept, covering.boundedTo(kept.size()));
                if (r.image.isNull())
                    break;
                r.outcome = DecodeResult::Reduced;
                r.workingBytes = pixelsOf(r.image.size()) * 3;
                ++sharedCount;
                logReduced(path, d.size, r.image);
                return r;
            }
            if (!runningCovers(key, covering))
                break;
            sharedDone.wait(&sharedLock);
        }
    }
    const QSize delivers = wantsCover ? covering : ImageOpen::reducedSize(d.size, options.limits.maxBytes);
    const Running running{key, keptSize(delivers)};
    {
        QMutexLocker lock(&sharedLock);
        sharedRunning.append(running);
    }
    const Result r = readDeclared(source, path, options, d);
    // The kept copy is made outside the lock; it is small beside what was just decoded.
    QImage kept;
    if (!r.image.isNull())
        kept = r.image.size() == keptSize(r.image.size()) ? r.image : ImageOpen::scaleBounded(r.image, keptSize(r.image.size()));
    QMutexLocker lock(&sharedLock);
    sharedRunning.removeOne(running);
    if (!kept.isNull()) {
        for (int i = sharedKept.size() - 1; i >= 0; --i)
            if (sharedKept.at(i).key == key)
                sharedKept.removeAt(i);
        sharedKept.prepend(Kept{key, kept});
        while (sharedKept.size() > KeptCount)
            sharedKept.removeLast();
    }
    sharedDone.wakeAll();
    return r;
}

Result readData(const QByteArray &bytes, const QString &name, const Options &options)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return Result();
    return read(buffer, name, options);
}

Options thumbnail(const QSize &cover, bool keepAlpha)
{
    Options options;
    options.limits.maxDecodeBytes = SmallDecodeBytes;
    options.cover = cover;
    options.keepAlpha = keepAlpha;
    return options;
}

QImage load(const QString &path, const QSize &cover)
{
    Options options = cover.isValid() ? thumbnail(cover, true) : Options();
    options.keepAlpha = true;
    return read(path, options).image;
}

QImage loadData(const QByteArray &bytes, const QString &name, const QSize &cover)
{
    Options options = cover.isValid() ? thumbnail(cover, true) : Options();
    options.keepAlpha = true;
    return readData(bytes, name, options).image;
}

int sharedThumbnails()
{
    return sharedCount;
}

SharedReservation::SharedReservation(qint64 bytes) : m_bytes(std::clamp<qint64>(bytes, 0, SharedDecodeBytes))
{
    QMutexLocker lock(&budgetLock);
    while (budgetUsed + m_bytes > SharedDecodeBytes)
        budgetFreed.wait(&budgetLock);
    budgetUsed += m_bytes;
}

SharedReservation::~SharedReservation()
{
    QMutexLocker lock(&budgetLock);
    budgetUsed -= m_bytes;
    budgetFreed.wakeAll();
}

qint64 reservedBytes()
{
    QMutexLocker lock(&budgetLock);
    return budgetUsed;
}

} // namespace GuardedImage
