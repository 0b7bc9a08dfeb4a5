/*
 * Copies a JPEG's segments up to the start of its scan into a small header of their own, leaving
 * out EXIF blocks whose TIFF structure does not hold together, and checks XMP packets for size and
 * nesting. The segment reader hands each EXIF payload to the block checker, which walks the
 * directories and sends a JPEG thumbnail back through the segment reader one level deeper. Offsets
 * in a block count from its TIFF header and are tested against the block's size before anything is
 * read there. The XMP check stands apart and answers with a description of the problem.
 */
#include "io/exifguard.h"

#include <QBuffer>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QVector>

#include <climits>
#include <cstring>

namespace ExifGuard {

namespace {

// Directories in one block; real files have a handful.
constexpr int MaxDirectories = 64;
constexpr quint32 MaxEntries = 4096;
// A thumbnail may carry EXIF of its own, but no further thumbnails inside.
constexpr int MaxNesting = 1;

// Reads numbers in the block's byte order: the bytes 2A 00 are 42 in little-endian and 10752 in
// big-endian order. Nothing is bounds-checked here, so callers must first make sure that the 2 or
// 4 bytes lie inside the block.
struct Reader {
    const uchar *data;
    bool bigEndian;

    quint16 u16(qint64 at) const
    {
        return bigEndian ? quint16(data[at] << 8 | data[at + 1]) : quint16(data[at + 1] << 8 | data[at]);
    }
    quint32 u32(qint64 at) const
    {
        return bigEndian ? quint32(data[at]) << 24 | quint32(data[at + 1]) << 16 | quint32(data[at + 2]) << 8 | data[at + 3]
                         : quint32(data[at + 3]) << 24 | quint32(data[at + 2]) << 16 | quint32(data[at + 1]) << 8 | data[at];
    }
};

// Bytes per value of the TIFF types 1 to 13; 0 for anything else.
int typeWidth(quint16 type)
{
    static const int widths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(widths) / sizeof(widths[0]) ? widths[type] : 0;
}

bool isSubDirectoryTag(quint16 tag)
{
    return tag == 0x8769 /* Exif */ || tag == 0x8825 /* GPS */ || tag == 0xA005 /* interoperability */;
}

QByteArray headerOf(QIODevice &device, int *dropped, int nesting);

// Walks the directories with a work list instead of recursion. One bad directory or entry fails
// the whole block.
bool soundBlock(const uchar *tiff, qint64 size, int nesting)
{
    if (!tiff || size < 8)
        return false;
    Reader r{tiff, false};
    if (tiff[0] == 'M' && tiff[1] == 'M')
        r.bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return false;
    if (r.u16(2) != 42)
        return false;

    // The list grows while it is being walked, so the loop goes by index; push_back could
    // invalidate an iterator.
    QVector<quint32> pending = {r.u32(4)};
    QSet<quint32> visited;
    quint32 thumbnailDirectory = 0;
    qint64 thumbnailOffset = -1, thumbnailLength = -1;
    for (int index = 0; index < pending.size(); ++index) {
        const quint32 at = pending[index];
        // Offsets below 8 would overlap the TIFF header. Refusing a directory seen before stops
        // links that form a loop, and also fails a block that reaches one directory by two ways.
        if (at < 8 || visited.contains(at) || visited.size() >= MaxDirectories)
            return false;
        visited.insert(at);
        if (qint64(at) + 2 > size)
            return false;
        const quint32 count = r.u16(at);
        // The count takes 2 bytes, each entry 12 and the closing link 4, so 3 entries need 42
        // bytes. This one test covers the entry reads below and the link read after them.
        if (count > MaxEntries || qint64(at) + 2 + 12 * qint64(count) + 4 > size)
            return false;
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = qint64(at) + 2 + 12 * qint64(i);
            const quint16 tag = r.u16(entry);
            const quint16 type = r.u16(entry + 2);
            const quint32 values = r.u32(entry + 4);
            const int width = typeWidth(type);
            if (width == 0)
                return false;
            const qint64 bytes = qint64(values) * width;
            // Up to 4 bytes of values sit in the entry itself; larger ones lie at an offset. Three
            // 8-byte values at offset 100 need a block of at least 124 bytes. The 64-bit sum
            // cannot wrap.
            if (bytes > 4 && qint64(r.u32(entry + 8)) + bytes > size)
                return false;
            if (isSubDirectoryTag(tag)) {
                if ((type != 4 && type != 13) || values < 1)
                    return false;
                pending.push_back(r.u32(entry + 8));
            }
            // The thumbnail's directory is known only once the first one has been read, so these
            // tags in the first directory are ignored. Its initial 0 matches nothing, as `at` is
            // at least 8.
            if (at == thumbnailDirectory && (tag == 0x0201 || tag == 0x0202) && values >= 1) {
                const qint64 value = type == 4 ? r.u32(entry + 8) : type == 3 ? r.u16(entry + 8) : -1;
                if (value < 0)
                    return false;
                (tag == 0x0201 ? thumbnailOffset : thumbnailLength) = value;
            }
        }
        // The first directory links to the thumbnail's; links of the others are not followed.
        if (index == 0) {
            thumbnailDirectory = r.u32(qint64(at) + 2 + 12 * qint64(count));
            if (thumbnailDirectory != 0)
                pending.push_back(thumbnailDirectory);
        }
    }
    if (thumbnailOffset < 0 && thumbnailLength < 0)
        return true;
    if (thumbnailOffset < 0 || thumbnailLength < 0 || thumbnailOffset + thumbnailLength > size)
        return false;
    // A JPEG thumbnail is decoded with its own EXIF; other bytes are kept as they are.
    const uchar *thumbnail = tiff + thumbnailOffset;
    if (thumbnailLength < 2 || thumbnail[0] != 0xFF || thumbnail[1] != 0xD8)
        return true;
    // The outer block is checked at level 0 and its thumbnail's EXIF at level 1. A JPEG thumbnail
    // found there fails that inner block, which counts as dropped and so fails the outer one too.
    if (nesting >= MaxNesting)
        return false;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(thumbnail), int(thumbnailLength));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int dropped = 0;
    // Only the count matters, not the rebuilt header: a thumbnail that breaks off early still
    // passes if no EXIF block was dropped before that.
    headerOf(buffer, &dropped, nesting + 1);
    return dropped == 0;
}

QByteArray headerOf(QIODevice &device, int *dropped, int nesting)
{
    const QByteArray start = device.read(2);
    if (start.size() != 2 || uchar(start[0]) != 0xFF || uchar(start[1]) != 0xD8)
        return QByteArray();
    QByteArray out = start;
    for (;;) {
        char c = 0;
        // Markers may be preceded by any number of fill bytes.
        bool more = true;
        do
            more = device.getChar(&c);
        while (more && uchar(c) == 0xFF);
        if (!more)
            break;
        const uchar marker = uchar(c);
        if (marker == 0xD9)
            break;
        // These markers stand alone without a length field; reading one would swallow the bytes
        // that follow.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            out += char(0xFF);
            out += char(marker);
            continue;
        }
        const QByteArray lengthBytes = device.read(2);
        if (lengthBytes.size() != 2)
            break;
        // The length includes its own two bytes: 00 10 means 16, so 14 bytes of payload follow.
        // Below 2 the payload size would be negative.
        const int length = uchar(lengthBytes[0]) << 8 | uchar(lengthBytes[1]);
        if (length < 2)
            break;
        const QByteArray payload = device.read(length - 2);
        // A cut-off segment is left out, but the segments gathered before it are still returned.
        if (payload.size() != length - 2)
            break;
        // The explicit size 6 keeps the two zero bytes in the comparison. The TIFF header starts
        // right after them, hence the + 6 below.
        const bool exif = marker == 0xE1 && payload.startsWith(QByteArray("Exif\0\0", 6));
        if (exif && !soundBlock(reinterpret_cast<const uchar *>(payload.constData()) + 6, payload.size() - 6, nesting)) {
            ++*dropped;
        } else {
            out += char(0xFF);
            out += char(marker);
            out += lengthBytes;
            out += payload;
        }
        // The scan header itself is kept; the compressed data after it is not read, and the end
        // marker is appended straight away.
        if (marker == 0xDA)
            break;
    }
    return out + QByteArray("\xFF\xD9", 2);
}

// The deepest nesting of elements in XML text, counted no further than `limit + 1`. Declarations,
// comments and character data do not nest; a construct left open ends the text.
int xmlDepth(const QByteArray &text, int limit)
{
    const int n = text.size();
    int depth = 0, deepest = 0;
    int i = 0;
    // Without an end mark the position goes to the end of the text, which finishes the scan.
    const auto skipPast = [&text, &i, n](const char *end) {
        const int at = text.indexOf(end, i);
        i = at < 0 ? n : at + int(qstrlen(end));
    };
    while (i < n) {
        i = text.indexOf('<', i);
        if (i < 0)
            break;
        const char *at = text.constData() + i;
        const int left = n - i;
        const auto startsWith = [at, left](const char *prefix) {
            const int length = int(qstrlen(prefix));
            return left >= length && std::memcmp(at, prefix, size_t(length)) == 0;
        };
        // The comment and CDATA tests must come before the plain "<!", which matches both and
        // would stop at the first ">" inside them.
        if (startsWith("<?")) {
            skipPast("?>");
        } else if (startsWith("<!--")) {
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (startsWith("<!")) {
            skipPast(">");
        } else if (startsWith("</")) {
            --depth;
            skipPast(">");
        } else {
            // A start tag, to its end past quoted attribute values; "/>" ends an empty element.
            char quote = 0;
            int j = i + 1;
            for (; j < n; ++j) {
                const char c = text.at(j);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // In "<a/>" j stops at the ">" and the "/" is just before it, so the depth stays. A
            // tag that never closes leaves j at n and still counts as a level.
            const bool empty = j < n && text.at(j - 1) == '/';
            i = j + 1;
            if (!empty && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        }
    }
    return deepest;
}

} // namespace

QString xmpProblem(const char *packet, qint64 size, bool jpeg)
{
    if (jpeg && size > MaxJpegXmp)
        return QStringLiteral("%1 bytes, more than the %2 a JPEG segment holds").arg(size).arg(MaxJpegXmp);
    if (!packet || size <= 0)
        return QString();
    // The byte array below takes its length as an int, so a longer packet is refused before the
    // cast.
    if (size > INT_MAX)
        return QStringLiteral("%1 bytes").arg(size);
    const int depth = xmlDepth(QByteArray::fromRawData(packet, int(size)), MaxXmpDepth);
    if (depth > MaxXmpDepth)
        return QStringLiteral("nested more than %1 levels deep").arg(MaxXmpDepth);
    return QString();
}

// `tiff` must point at the byte-order mark, not at the "Exif" prefix a JPEG segment puts before
// it.
bool isSound(const uchar *tiff, qint64 size)
{
    return soundBlock(tiff, size, 0);
}

QByteArray jpegHeader(QIODevice &device, int *dropped)
{
    // The segment reader increments its counter without a null test, so it gets a local one and
    // `dropped` may be null here.
    int count = 0;
    const QByteArray header = headerOf(device, &count, 0);
    if (dropped)
        *dropped = count;
    return header;
}

} // namespace ExifGuard
