/*
 * Converts an edit state to a flat map of dotted keys such as "hsl[2].hue", and that map to a
 * big-endian QDataStream file and back. Saving runs toMap(), serialize() and then a whole-file
 * write. Loading runs a size check, parse() with a hand-written bounded reader, and apply() on a
 * copy of the state that replaces the caller's only on success. apply() weighs the memory the
 * pictures' headers announce before decoding any, then weighs the masks before rendering any, both
 * against one budget. The document is changed last, after the final check that can refuse the
 * file.
 */
#include "presets/presetfile.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QPainterPath>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "presets/document.h"
#include "app/logcolors.h"
#include "app/pictureformat.h"
#include "app/wholefile.h"
#include "presets/preset.h"
#include "presets/presetio.h"

// Flips every bit of the pixel data in place, so a second call restores the picture. An alpha
// channel, where the format has one, is flipped as well. Since scanLine() detaches, other QImage
// copies sharing the same data keep their pixels.
void invertImage(QImage &image)
{
    if (image.isNull())
        return;
    // The stride includes the padding at the end of each line. Flipping the padding too is
    // harmless and spares a calculation of the bytes per pixel.
    const int bytes = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < bytes; ++x)
            line[x] = uchar(~line[x]);
    }
}

namespace StateFile {

// Appended directly to the folder in toFile() and fromFile(), so the folder they receive must
// already end with a separator.
const QString FileName = QStringLiteral("preset");

namespace {

// ---------------------------------------------------------------------------------------------
// Logging

void warn(const QString &text)
{
    // noquote() keeps QDebug from wrapping the text in quotation marks and escaping it, which
    // would also spoil the prefix from LogColor.
    qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + text;
}

// ---------------------------------------------------------------------------------------------
// Parsing the version 7 stream

// Variant type numbers as a version 7 stream stores them.
enum StreamType : quint32 {
    // These numbers are part of the stored format, not of the running toolkit's own numbering.
    // They must stay as they are even if the toolkit renumbers its types.
    TypeInvalid = 0,
    TypeBool = 1,
    TypeInt = 2,
    TypeUInt = 3,
    TypeLongLong = 4,
    TypeULongLong = 5,
    TypeDouble = 6,
    TypeString = 10,
    TypeByteArray = 12,
    TypeRectF = 20,
    TypeSizeF = 22,
    TypePointF = 26,
    TypeFloat = 135,
};

// The smallest entry: an empty key (4 bytes), the type (4) and a bool (1).
constexpr int MinEntryBytes = 9;

// A cursor over bytes it does not own: the array passed in must outlive the parser and stay
// unmodified. Lengths are compared with m_left before anything is copied or allocated. The first
// failure puts its reason in `error`, and false travels up through the callers until map() adds
// the entry's position.
class StreamParser {
public:
    explicit StreamParser(const QByteArray &data)
        : m_p(reinterpret_cast<const uchar *>(data.constData())), m_left(qint64(data.size()))
    {
    }

    // Meaningful only after map() has returned false.
    QString error;

    // Reads the entry count, then that many pairs of key and typed value. `out` is assigned only
    // after the last entry was read, so a damaged stream leaves the caller's map as it was.
    bool map(QVariantMap &out)
    {
        quint32 count = 0;
        if (!u32(count))
            return false;
        // Refuses an impossible count before the loop starts. With 40 bytes left, 40 / 9 gives
        // room for 4 entries, so a count of 5 fails here. The division avoids the overflow that
        // multiplying count by the entry size could bring in 32 bits.
        if (count > quint64(m_left) / MinEntryBytes)
            return fail(QStringLiteral("%1 entries cannot fit in %2 bytes").arg(count).arg(m_left));
        QVariantMap result;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant value;
            // The inner reason is copied into the new text before fail() overwrites it, giving for
            // example "entry 3 of 10: data ends early".
            if (!string(key) || !variant(value))
                return fail(QStringLiteral("entry %1 of %2: %3").arg(i).arg(count).arg(error));
            // The toolkit's reader lets the later of two equal keys win; so does this one.
            result.insert(key, value);
        }
        // Bytes that follow the last entry are not looked at.
        out = result;
        return true;
    }

private:
    // The result is always false, so a caller can record the reason and leave in one return
    // statement.
    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    // Copies a fixed number of bytes and advances the cursor, or fails and consumes nothing.
    // string() and byteArray() advance the cursor themselves, after a length check of their own.
    bool take(void *out, qint64 bytes)
    {
        if (m_left < bytes)
            return fail(QStringLiteral("data ends early"));
        std::memcpy(out, m_p, size_t(bytes));
        // The pointer and the remaining count must move together, because later length checks look
        // at m_left alone.
        m_p += bytes;
        m_left -= bytes;
        return true;
    }

    // The stream is big-endian whatever the machine is: the bytes 00 00 00 0A give 10.
    bool u32(quint32 &v)
    {
        uchar b[4];
        if (!take(b, 4))
            return false;
        v = qFromBigEndian<quint32>(b);
        return true;
    }

    bool u64(quint64 &v)
    {
        uchar b[8];
        if (!take(b, 8))
            return false;
        v = qFromBigEndian<quint64>(b);
        return true;
    }

    // Goes through an integer so that the byte order is corrected first. The bits are then copied
    // with memcpy, as a pointer cast would break the aliasing rules.
    bool f64(double &v)
    {
        quint64 bits = 0;
        if (!u64(bits))
            return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }

    // Stops at the first value that cannot be read. Elements before it are already written, so
    // callers must drop the array when this returns false.
    bool doubles(double *v, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!f64(v[i]))
                return false;
        }
        return true;
    }

    // Byte length (all ones for a null string), then UTF-16 code units in the stream's order.
    bool string(QString &s)
    {
        quint32 bytes = 0;
        if (!u32(bytes))
            return false;
        // Null and empty strings are stored differently, and the difference is kept: this branch
        // gives a null string, the zero length below a non-null empty one.
        if (bytes == 0xffffffffu) {
            s = QString();
            return true;
        }
        // UTF-16 units take two bytes each, so an odd length can only be damage.
        if (bytes & 1u)
            return fail(QStringLiteral("odd string length %1").arg(bytes));
        // Checked before the allocation below; otherwise four damaged bytes could ask for a string
        // of up to 4 GiB.
        if (qint64(bytes) > m_left)
            return fail(QStringLiteral("string of %1 bytes beyond the data").arg(bytes));
        if (bytes == 0) {
            s = QLatin1String("");
            return true;
        }
        // The cast cannot overflow: the largest even length that is not the null marker is
        // 0xfffffffe, and half of it is 2147483647, the largest int.
        const int units = int(bytes / 2);
        s = QString(units, Qt::Uninitialized);
        // Converts the whole run at once. The source may sit at an odd address, for example after
        // a one-byte bool, which qFromBigEndian accepts.
        qFromBigEndian<quint16>(m_p, units, s.data());
        m_p += bytes;
        m_left -= bytes;
        return true;
    }

    // Same layout as string(), but the length counts plain bytes, so an odd one is valid.
    bool byteArray(QByteArray &a)
    {
        quint32 bytes = 0;
        if (!u32(bytes))
            return false;
        if (bytes == 0xffffffffu) {
            a = QByteArray();
            return true;
        }
        if (qint64(bytes) > m_left)
            return fail(QStringLiteral("byte array of %1 bytes beyond the data").arg(bytes));
        // This constructor copies the bytes, so the value stays valid after the input array is
        // gone.
        a = QByteArray(reinterpret_cast<const char *>(m_p), int(bytes));
        m_p += bytes;
        m_left -= bytes;
        return true;
    }

    // Reads a type number and then the value directly behind it; stream version 7 puts no null
    // flag between the two. `v` is assigned only when the value was read completely.
    bool variant(QVariant &v)
    {
        quint32 type = 0;
        if (!u32(type))
            return false;
        switch (type) {
        case TypeInvalid: {
            // Stored with an empty string after it.
            QString ignored;
            // The string must be read although it is dropped, or the next key would start at the
            // wrong byte.
            if (!string(ignored))
                return false;
            v = QVariant();
            return true;
        }
        case TypeBool: {
            quint8 b = 0;
            if (!take(&b, 1))
                return false;
            // Any non-zero byte counts as true.
            v = QVariant(b != 0);
            return true;
        }
        case TypeInt:
        case TypeUInt: {
            quint32 x = 0;
            if (!u32(x))
                return false;
            // Both types share the same four bytes and differ only in the sign: 0xffffffff becomes
            // -1 as an int and 4294967295 as an unsigned int.
            v = type == TypeInt ? QVariant(qint32(x)) : QVariant(uint(x));
            return true;
        }
        case TypeLongLong:
        case TypeULongLong: {
            quint64 x = 0;
            if (!u64(x))
                return false;
            v = type == TypeLongLong ? QVariant(qint64(x)) : QVariant(quint64(x));
            return true;
        }
        case TypeDouble: {
            double d = 0;
            if (!f64(d))
                return false;
            v = QVariant(d);
            return true;
        }
        case TypeFloat: {
            quint32 bits = 0;
            if (!u32(bits))
                return false;
            float f = 0;
            // A float takes four bytes here, not the eight of a double, so it cannot go through
            // f64().
            std::memcpy(&f, &bits, sizeof f);
            v = QVariant(f);
            return true;
        }
        case TypeString: {
            QString s;
            if (!string(s))
                return false;
            v = QVariant(s);
            return true;
        }
        case TypeByteArray: {
            QByteArray a;
            if (!byteArray(a))
                return false;
            v = QVariant(a);
            return true;
        }
        case TypePointF:
        case TypeSizeF: {
            double d[2];
            if (!doubles(d, 2))
                return false;
            // The two doubles are x and y for a point, width and height for a size.
            v = type == TypePointF ? QVariant(QPointF(d[0], d[1])) : QVariant(QSizeF(d[0], d[1]));
            return true;
        }
        case TypeRectF: {
            double d[4];
            if (!doubles(d, 4))
                return false;
            // The order is x, y, width, height, which is also the order of the constructor's
            // arguments.
            v = QVariant(QRectF(d[0], d[1], d[2], d[3]));
            return true;
        }
        default:
            // An unknown type has an unknown length, so the entry cannot be skipped and the whole
            // parse has to end here.
            return fail(QStringLiteral("value type %1 is not written by this program").arg(type));
        }
    }

    // The next unread byte; m_left counts the bytes from here to the end of the input.
    const uchar *m_p;
    qint64 m_left;
};

// ---------------------------------------------------------------------------------------------
// Value conversions. As the toolkit converts (numbers from strings, 0 for what does not convert),
// but numbers beyond the target's range are clamped rather than cast.

bool isFloating(const QVariant &v)
{
    // Only these two types need the range handling below; the others go to QVariant's own
    // conversion.
    return v.userType() == QMetaType::Double || v.userType() == QMetaType::Float;
}

// Floating values are rounded and kept in range by hand, because casting a double beyond the
// integer range is undefined. NaN becomes 0. Other types use toLongLong(), so the string "12"
// gives 12, and a missing map entry gives 0.
qint64 toInt64(const QVariant &v)
{
    if (!isFloating(v))
        return v.toLongLong();
    const double d = v.toDouble();
    if (std::isnan(d))
        return 0;
    // The limit lies slightly below the true maximum of about 9.223e18, clear of rounding at the
    // edge. A value such as 9.21e18 therefore already becomes the maximum.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qRound64(d);
}

int toInt(const QVariant &v)
{
    if (!isFloating(v))
        return v.toInt();
    // A double of 3e9 passes through toInt64() unchanged and is then clamped to 2147483647.
    return int(qBound<qint64>(std::numeric_limits<int>::min(), toInt64(v), std::numeric_limits<int>::max()));
}

// Only a double can exceed a float's range, and casting such a value is undefined, so it becomes
// an infinity: 1e39 gives plus infinity. NaN fails both comparisons and stays NaN.
float toFloat(const QVariant &v)
{
    if (v.userType() != QMetaType::Double)
        return v.toFloat();
    const double d = v.toDouble();
    if (d > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (d < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(d);
}

quint8 toChannel(const QVariant &v)
{
    // Keeps the low eight bits, so 0 to 255 pass unchanged while 300 becomes 44 and -1 becomes
    // 255.
    return quint8(toInt(v) & 0xff);
}

// A list's element count. Every element has keys of its own, so a count beyond the map's size
// (or the list's own limit) is damage: it reads as an empty list and is logged.
int listCount(const QVariantMap &map, const QString &key, int limit)
{
    // The tighter of the two limits applies: with a list limit of 1000 and a map of 50 entries,
    // the bound is 50. A missing key converts to 0 and gives an empty list.
    return PresetIO::boundedCount(toInt64(map.value(key)), qMin(limit, map.size()), key);
}

// ---------------------------------------------------------------------------------------------
// Key helpers

QString indexed(const QString &name, int i)
{
    // Builds "hsl[2]" from "hsl" and 2. Writer and reader both go through it, so the keys agree.
    return name + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
}

QString sizeKey(const QString &name)
{
    return name + QStringLiteral(".size");
}

// Stores the three channels as separate ints under ".r", ".g" and ".b", the form readColor()
// expects.
void writeColor(QVariantMap &map, const QString &key, rgb8 c)
{
    map.insert(key + QStringLiteral(".r"), int(c.r));
    map.insert(key + QStringLiteral(".g"), int(c.g));
    map.insert(key + QStringLiteral(".b"), int(c.b));
}

// A missing channel reads as 0, so an absent colour turns black rather than keeping its old value.
// Callers that want to keep it must test for a key first, as readLabel() and apply() do.
void readColor(const QVariantMap &map, const QString &key, rgb8 &c)
{
    c.r = toChannel(map.value(key + QStringLiteral(".r")));
    c.g = toChannel(map.value(key + QStringLiteral(".g")));
    c.b = toChannel(map.value(key + QStringLiteral(".b")));
}

// The region lists in file order.
struct RegionList {
    // A pointer to member lets toMap(), apply() and renderMasks() walk the same table, so a list
    // added there is saved, loaded and rendered together.
    QVector<RegionPreset> Preset::*list;
    // The key prefix in the file. With a changed name, the entries of existing files would no
    // longer be found and the list would load empty.
    const char *name;
};

const RegionList RegionLists[] = {
    {&Preset::spotRemovalPreset, "spotRemovalPreset"},
    {&Preset::spotAdjustmentPreset, "spotAdjustmentPreset"},
    {&Preset::graduatedPreset, "graduatedPreset"},
    {&Preset::radialPreset, "radialPreset"},
    {&Preset::healingBrushPreset, "healingBrushPreset"},
    {&Preset::patchPreset, "patchPreset"},
};

// ---------------------------------------------------------------------------------------------
// Region entries

void writePath(QVariantMap &map, const QString &key, const QPainterPath &path)
{
    // Stores the count under "<key>.elementCount" and the points under "<key>.element[0]" and so
    // on. The kind of each element is dropped: a cubic curve contributes its two control points
    // and its end point as three plain positions.
    const int count = path.elementCount();
    map.insert(key + QStringLiteral(".elementCount"), count);
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        map.insert(indexed(key + QStringLiteral(".element"), i), QPointF(e.x, e.y));
    }
}

// Only positions are stored: a stroke comes back as straight lines through them. A count below 2
// leaves the path as it was; a point missing from a damaged map ends the path there.
void readPath(const QVariantMap &map, const QString &key, QPainterPath &path)
{
    const QString countKey = key + QStringLiteral(".elementCount");
    // There is no limit of the list's own, so the size of the map alone bounds the count.
    const int count = listCount(map, countKey, std::numeric_limits<int>::max());
    if (count < 2)
        return;
    QPainterPath rebuilt;
    for (int i = 0; i < count; ++i) {
        const QString pointKey = indexed(key + QStringLiteral(".element"), i);
        // Looks the entry up instead of calling value(), which would turn a missing point into (0,
        // 0) and draw a line to the corner.
        const auto it = map.constFind(pointKey);
        if (it == map.constEnd()) {
            warn(QStringLiteral("state file: missing ") + pointKey);
            break;
        }
        // The first point must be a moveTo: a QPainterPath that begins with lineTo starts its line
        // at (0, 0).
        if (i == 0)
            rebuilt.moveTo(it->toPointF());
        else
            rebuilt.lineTo(it->toPointF());
    }
    // Also reached after a missing point. With a count of 5 and element 3 missing, the path keeps
    // elements 0 to 2; with element 0 missing it becomes empty.
    path = rebuilt;
}

// Writes one region under its prefix, for example "patchPreset[0].hue.value". The mask is not
// stored, since renderMasks() builds it again from the path and the brush. For temperature,
// exposure and partial exposure only the value goes in; readRegion() takes the rest from the
// state.
void writeRegion(QVariantMap &map, const RegionPreset &r, const QString &prefix)
{
    auto key = [&](const char *suffix) { return prefix + QLatin1String(suffix); };
    map.insert(key(".brushPreset.size"), QVariant(r.brushPreset.size));
    map.insert(key(".brushPreset.feather"), r.brushPreset.feather);
    map.insert(key(".brushPreset.opacity"), r.brushPreset.opacity);
    map.insert(key(".hue.value"), r.hue.value);
    map.insert(key(".saturation.value"), r.saturation.value);
    map.insert(key(".temp.value"), r.temp.value);
    map.insert(key(".exposure.value"), r.exposure.value);
    for (int i = 0; i < PartExpPreset::Count; ++i)
        map.insert(indexed(prefix + QStringLiteral(".partExp"), i) + QStringLiteral(".value"), r.partExp[i].value);
    map.insert(key(".unsharpMask.amount"), QVariant(r.unsharpMask.amount));
    map.insert(key(".unsharpMask.radius"), QVariant(r.unsharpMask.radius));
    map.insert(key(".unsharpMask.treshold"), r.unsharpMask.treshold);
    map.insert(key(".tintPreset.value"), r.tintPreset.value);
    map.insert(key(".blur.value"), r.blur.value);
    map.insert(key(".blur.blend"), r.blur.blend);
    map.insert(key(".contrast.value"), r.contrast.value);
    map.insert(key(".tonePreset.opacity"), r.tonePreset.opacity);
    writeColor(map, key(".tonePreset.color"), r.tonePreset.color);
    map.insert(key(".tonePreset.blend"), r.tonePreset.blend);
    writePath(map, key(".path"), r.path);
    writePath(map, key(".bound"), r.bound);
    writePath(map, key(".pathCopy"), r.pathCopy);
    // Without a heal picture no key is written, and readRegion() takes the missing key as "leave
    // the picture alone".
    if (!r.heal.isNull())
        map.insert(key(".heal"), encodeImage(r.heal, "JPG", 100));
    map.insert(key(".startPoint"), r.startPoint);
    map.insert(key(".finishPoint"), r.finishPoint);
    map.insert(key(".feather"), r.feather);
    map.insert(key(".rotate"), QVariant(r.rotate));
    map.insert(key(".invert"), r.invert);
    map.insert(key(".ellipse"), r.ellipse);
}

// A stroke from a damaged file may describe an outline no photo has, or one whose stamping would
// take hours; its mask is not rendered. A mask reaches at most twice the photo's width and height
// (a stroke across the whole photo with a brush as wide as the photo). The brush stamps every
// tenth of its radius along the path.
constexpr double MaxStamps = 1e6;
// The stamping one region, and all regions of a file together, may ask for (pixels painted).
constexpr double MaxStampPixels = 2e9;

// For an outline of finite size.
double stampPixels(const RegionPreset &r)
{
    // Estimates the work as the number of stamps times the pixels each one touches. A radius of 50
    // and a path of 1000 give 1000 / 5 + 1 = 201 stamps of at most 100 x 100 pixels, about 2
    // million in all.
    const QRectF rect = r.bound.boundingRect();
    const double area = rect.width() * rect.height();
    const double radius = double(r.brushPreset.size);
    const double length = r.path.length();
    const bool usable = radius > 0;
    // Without a usable radius or length the brush stamps once, at the end.
    const double stamps = usable && length > 0 ? length / (0.1 * radius) + 1 : 1;
    // A stamp is counted as the square around the brush, but never as more than the outline's own
    // area. Without a usable radius the whole area is counted once.
    return stamps * (usable ? std::min(4.0 * radius * radius, area) : area);
}

// Decides whether a region's mask may be rendered at all. For a photo of 4000 x 3000 the outline
// may span up to 8000 x 6000. Only the size counts; where the outline lies is not tested.
bool maskIsPlausible(const RegionPreset &r, const QSize &photo)
{
    const QRectF rect = r.bound.boundingRect();
    // Finiteness comes first because a NaN would pass the two size comparisons, which are false
    // for it.
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()) || rect.width() > 2.0 * photo.width()
        || rect.height() > 2.0 * photo.height())
        return false;
    const double radius = double(r.brushPreset.size);
    const double length = r.path.length();
    // Written as a negation so that NaN is caught too. Such a region counts as a single stamp, and
    // its area is already bounded above.
    if (!(radius > 0) || !(length > 0))
        return true;
    // A radius of 1 with a path of 200000 would need 2 million stamps and is refused, however few
    // pixels each one paints. An infinite length fails the first comparison.
    return length / (0.1 * radius) <= MaxStamps && stampPixels(r) <= MaxStampPixels;
}

// The photo a state belongs to, for the bounds above: the largest of the working images it holds,
// or, without any, the largest photo the editor keeps open.
QSize photoSize(const Preset &p)
{
    // apply() asks twice: before reading, to set the budget, and after the pictures are decoded,
    // to judge the outlines.
    QSize size;
    // expandedTo() takes the larger width and the larger height separately, so images of 4000 x
    // 3000 and 3000 x 4000 together give 4000 x 4000.
    for (const QImage *image : {&p.originImg, &p.mainImg, &p.croppedFileImg, &p.mainFileImg})
        size = size.expandedTo(image->size());
    if (size.isEmpty()) {
        // The cast rounds down, which keeps side * side within MaxImagePixels.
        const int side = int(std::sqrt(double(MaxImagePixels)));
        return QSize(side, side);
    }
    return size;
}

// Counts one byte per pixel with lines padded to four bytes, as QImage lays them out: 101 x 50
// takes 104 * 50 = 5200 bytes. An outline that rounds to no width or height costs nothing. The
// size must be finite, so maskIsPlausible() has to come first.
qint64 maskBytes(const RegionPreset &r)
{
    const QRectF rect = r.bound.boundingRect();
    const qint64 w = qRound64(rect.width()), h = qRound64(rect.height());
    return w > 0 && h > 0 ? (w + 3) / 4 * 4 * h : 0;
}

// The format of a picture entry as the writer stores them (JPEG, PNG), told from its first bytes:
// the toolkit's own choice by content would let an icon's or a vector picture's plugin answer.
// Empty for anything else.
QByteArray writtenFormat(const QByteArray &bytes)
{
    // Only the head of the data is handed over, as the format is told from its first bytes.
    const QByteArray format = PictureFormat::ofHead(bytes.left(PictureFormat::HeadBytes));
    return format == "jpeg" || format == "png" ? format : QByteArray();
}

// A reader of `format` and no other, whatever the content says.
struct BoundReader : QImageReader {
    BoundReader(QIODevice *device, const QByteArray &format) : QImageReader(device, format)
    {
        // With detection left on, QImageReader may also ask other plugins by content, which would
        // undo the choice made by writtenFormat().
        setAutoDetectImageFormat(false);
    }
};

// What a picture entry takes once decoded, judged from its header without decoding it: four bytes
// a pixel, or more for the formats that have more (16-bit PNG). Zero when it is not a picture the
// reader would decode.
qint64 declaredBytes(const QByteArray &bytes)
{
    // Uses the same format and size tests as decodeImage(), so an entry counted as zero here is
    // also one that decodeImage() refuses.
    const QByteArray format = writtenFormat(bytes);
    if (format.isEmpty())
        return 0;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BoundReader reader(&buffer, format);
    // size() gets its answer from the header; no pixel memory is allocated for it.
    const QSize size = reader.size();
    // The product is taken in 64 bits, as 100000 x 100000 would overflow an int.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxImagePixels)
        return 0;
    // Four is a floor: a grey JPEG is counted at four bytes although it decodes to fewer, so the
    // estimate errs on the high side.
    int pixelBytes = 4;
    // Some handlers answer with a value outside the enumeration when the header is damaged.
    const int decoded = int(reader.imageFormat());
    // The range check keeps toPixelFormat() from being asked about a value it has no entry for. A
    // 64-bit format raises the count to 8, so 1000 x 1000 pixels come to 8,000,000 bytes.
    if (decoded > QImage::Format_Invalid && decoded < QImage::NImageFormats)
        pixelBytes = std::max(pixelBytes, QImage::toPixelFormat(QImage::Format(decoded)).bitsPerPixel() / 8);
    return qint64(size.width()) * size.height() * pixelBytes;
}

// What the pictures the map carries (embedded images, heal pictures, red-eye masks) take once
// decoded, judged from their headers before any is decoded.
qint64 declaredPictureBytes(const QVariantMap &map)
{
    qint64 bytes = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        // Picks pictures by key, for example "data.originImg" or "patchPreset[0].heal". A new kind
        // of picture entry must be added here, or its memory escapes the budget. Entries count
        // whether or not apply() goes on to decode them.
        if (it->userType() != QMetaType::QByteArray
            || !(key.startsWith(QLatin1String("data.")) || key.endsWith(QLatin1String(".heal"))
                 || key.endsWith(QLatin1String(".mask.mask"))))
            continue;
        bytes += declaredBytes(it->toByteArray());
    }
    return bytes;
}

// Regions inherit from the state being read (`p`) what the file does not store: the exposure
// curves and tables, the temperature colour and the partial-exposure tuning.
void readRegion(const QVariantMap &map, const Preset &p, RegionPreset &r, const QString &prefix)
{
    // `prefix` names the region, as in "radialPreset[1]". A missing number reads as 0 and a
    // missing flag as false.
    auto value = [&](const char *suffix) { return map.value(prefix + QLatin1String(suffix)); };
    r.brushPreset.size = toFloat(value(".brushPreset.size"));
    r.brushPreset.feather = toInt(value(".brushPreset.feather"));
    r.brushPreset.opacity = toInt(value(".brushPreset.opacity"));
    r.hue.value = toInt(value(".hue.value"));
    r.saturation.value = toInt(value(".saturation.value"));

    // Copy first, then set the region's own value, then update: copying later would overwrite the
    // value, and updating earlier would work from the state's value. The exposure below follows
    // the same order.
    r.temp = p.temp;
    r.temp.value = toInt(value(".temp.value"));
    r.temp.updateColor();
    r.exposure = p.exposure;
    r.exposure.value = toInt(value(".exposure.value"));
    r.exposure.updateLut();
    for (int i = 0; i < PartExpPreset::Count; ++i) {
        // Takes over the tuning from the state, then replaces only the value with the region's
        // own.
        r.partExp[i] = p.partExp[i];
        r.partExp[i].value = toInt(map.value(indexed(prefix + QStringLiteral(".partExp"), i) + QStringLiteral(".value")));
    }

    r.unsharpMask.amount = toFloat(value(".unsharpMask.amount"));
    r.unsharpMask.radius = toFloat(value(".unsharpMask.radius"));
    r.unsharpMask.treshold = toInt(value(".unsharpMask.treshold"));
    r.tintPreset.value = toInt(value(".tintPreset.value"));
    r.blur.value = toInt(value(".blur.value"));
    r.blur.blend = toInt(value(".blur.blend"));
    r.contrast.value = toInt(value(".contrast.value"));
    r.tonePreset.opacity = toInt(value(".tonePreset.opacity"));
    readColor(map, prefix + QStringLiteral(".tonePreset.color"), r.tonePreset.color);
    r.tonePreset.blend = toInt(value(".tonePreset.blend"));

    // Each outline is rebuilt on its own; one with fewer than two stored points is left as the
    // region had it.
    readPath(map, prefix + QStringLiteral(".path"), r.path);
    readPath(map, prefix + QStringLiteral(".bound"), r.bound);
    readPath(map, prefix + QStringLiteral(".pathCopy"), r.pathCopy);

    const QString healKey = prefix + QStringLiteral(".heal");
    const auto heal = map.constFind(healKey);
    // A missing key and a picture that does not decode have the same effect: the region keeps the
    // heal picture it had.
    if (heal != map.constEnd())
        decodeImage(heal->toByteArray(), r.heal, healKey);

    r.startPoint = value(".startPoint").toPointF();
    r.finishPoint = value(".finishPoint").toPointF();
    r.feather = toInt(value(".feather"));
    r.rotate = toFloat(value(".rotate"));
    r.invert = value(".invert").toBool();
    r.ellipse = value(".ellipse").toRectF();

    // The mask is rendered later, once the whole file's demand is known (renderMasks).
    r.updateStrokes();
}

// Renders the masks of every region, unless together they ask for more memory than `left` (of a
// read budget of `total`) or more stamping than MaxStampPixels: then nothing is rendered and the
// reason is returned. Regions whose outline is implausible for `photo` keep no mask.
QString renderMasks(Preset &p, const QSize &photo, qint64 left, qint64 total)
{
    // Works in two passes: the first adds up the cost of all regions and collects those to render,
    // the second renders. A refusal therefore comes before any mask is rendered, not halfway
    // through.
    QVector<RegionPreset *> stamped;
    qint64 bytes = 0;
    double work = 0;
    for (const RegionList &l : RegionLists) {
        QVector<RegionPreset> &list = p.*l.list;
        for (int i = 0; i < list.size(); ++i) {
            RegionPreset &r = list[i];
            // An implausible outline costs the region its mask but does not refuse the file; the
            // loop goes on with the next region.
            if (!maskIsPlausible(r, photo)) {
                r.mask = QImage();
                warn(QStringLiteral("state file: implausible outline of ") + indexed(QLatin1String(l.name), i));
                continue;
            }
            if (r.path.isEmpty())
                continue; // rendering keeps the mask it has
            bytes += maskBytes(r);
            work += stampPixels(r);
            // The pointers stay valid because no list is resized or copied between here and the
            // rendering loop.
            stamped.append(&r);
        }
    }
    // The shift by 20 turns bytes into MiB for the message: 5242880 becomes 5.
    if (bytes > left)
        return QStringLiteral("masks of %1 MiB do not fit in the %2 MiB left of %3 MiB")
            .arg(bytes >> 20)
            .arg(left >> 20)
            .arg(total >> 20);
    // Regions that pass singly can still be too much together: 40 of 60 million pixels make 2.4e9,
    // above the limit of 2e9. The negated comparison also refuses a NaN.
    if (!(work <= MaxStampPixels))
        return QStringLiteral("masks would take %1 million brush pixels").arg(qint64(work / 1e6));
    for (RegionPreset *r : qAsConst(stamped))
        r->renderMask();
    // An empty result means success; apply() tests for just that.
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Text-layer entries

void writeLabel(QVariantMap &map, const LabelPreset &l, const QString &prefix)
{
    // All keys of one layer share the prefix, for example "labelPresets[0].text". readLabel() must
    // use the same suffixes and value types.
    auto key = [&](const char *suffix) { return prefix + QLatin1String(suffix); };
    map.insert(key(".text"), l.text);
    map.insert(key(".opacity"), l.opacity);
    writeColor(map, key(".color"), l.color);
    map.insert(key(".font"), l.font);
    map.insert(key(".left"), l.left);
    map.insert(key(".right"), l.right);
    map.insert(key(".center"), l.center);
    map.insert(key(".bold"), l.bold);
    map.insert(key(".italic"), l.italic);
    map.insert(key(".underline"), l.underline);
    map.insert(key(".strikeout"), l.strikeout);
    map.insert(key(".size"), QVariant(l.size));
    map.insert(key(".angle"), QVariant(l.angle));
    map.insert(key(".pos"), l.pos);
    map.insert(key(".outline"), l.outline);
    writeColor(map, key(".outlineColor"), l.outlineColor);
    map.insert(key(".shadowOpacity"), l.shadowOpacity);
    map.insert(key(".shadowSoftness"), l.shadowSoftness);
    writeColor(map, key(".shadowColor"), l.shadowColor);
    map.insert(key(".shadowAngle"), QVariant(l.shadowAngle));
    map.insert(key(".shadowShift"), l.shadowShift);
    map.insert(key(".sticker"), l.sticker);
    map.insert(key(".stickerOpacity"), l.stickerOpacity);
    map.insert(key(".stickerAngle"), QVariant(l.stickerAngle));
    map.insert(key(".stickerPos"), l.stickerPos);
    // The size is stored as a point, with the width in x and the height in y; readLabel() turns it
    // back the same way.
    map.insert(key(".stickerSize"), QPointF(l.stickerSize.width(), l.stickerSize.height()));
}

// The opacity and the outline group (outline, outline colour and shadow) are optional: without
// their key they keep what the layer had.
void readLabel(const QVariantMap &map, LabelPreset &l, const QString &prefix)
{
    auto key = [&](const char *suffix) { return prefix + QLatin1String(suffix); };
    auto value = [&](const char *suffix) { return map.value(key(suffix)); };
    l.text = value(".text").toString();
    // Tested first because a missing key would otherwise read as an opacity of 0.
    if (map.contains(key(".opacity")))
        l.opacity = toInt(value(".opacity"));
    readColor(map, key(".color"), l.color);
    l.font = value(".font").toString();
    l.left = value(".left").toBool();
    l.right = value(".right").toBool();
    l.center = value(".center").toBool();
    l.bold = value(".bold").toBool();
    l.italic = value(".italic").toBool();
    l.underline = value(".underline").toBool();
    l.strikeout = value(".strikeout").toBool();
    l.size = toFloat(value(".size"));
    l.angle = toFloat(value(".angle"));
    l.pos = value(".pos").toPointF();
    // One key stands for the whole group of outline and shadow settings. If it is present and one
    // of the others is missing, that one reads as 0 or black.
    if (map.contains(key(".outline"))) {
        l.outline = toInt(value(".outline"));
        readColor(map, key(".outlineColor"), l.outlineColor);
        l.shadowOpacity = toInt(value(".shadowOpacity"));
        l.shadowSoftness = toInt(value(".shadowSoftness"));
        readColor(map, key(".shadowColor"), l.shadowColor);
        l.shadowAngle = toFloat(value(".shadowAngle"));
        l.shadowShift = toInt(value(".shadowShift"));
    }
    l.sticker = value(".sticker").toString();
    l.stickerOpacity = toInt(value(".stickerOpacity"));
    l.stickerAngle = toFloat(value(".stickerAngle"));
    l.stickerPos = value(".stickerPos").toPointF();
    // Must be asked for as a point, the type writeLabel() stored; QVariant does not convert
    // between points and sizes.
    const QPointF stickerSize = value(".stickerSize").toPointF();
    l.stickerSize = QSizeF(stickerSize.x(), stickerSize.y());
}

// ---------------------------------------------------------------------------------------------
// The automatic colour correction's remembered curves

const struct {
    // The table serves both directions, toMap() and apply(), so a list added to it is written and
    // read alike.
    QPolygonF AutoImproveCbPreset::*points;
    const char *name;
} CbPointLists[] = {
    {&AutoImproveCbPreset::rgbOld, "autoImproveCb.rgbOld"},
    {&AutoImproveCbPreset::rOld, "autoImproveCb.rOld"},
    {&AutoImproveCbPreset::gOld, "autoImproveCb.gOld"},
    {&AutoImproveCbPreset::bOld, "autoImproveCb.bOld"},
};

// Gives null when there is no document, so the caller needs a single test for each slot.
QImage *documentImage(Document *document, int slot)
{
    return document ? &document->images[slot] : nullptr;
}

// The two working images of the document that a negative state keeps inverted.
constexpr int InvertedDocumentSlots[] = {2, 3};

} // namespace

// -------------------------------------------------------------------------------------------------

QByteArray encodeImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    // A null image gives an empty array. toMap() stores it as such, and decodeImage() later skips
    // it without a warning.
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        warn(QStringLiteral("state file: cannot encode a %1x%2 image").arg(image.width()).arg(image.height()));
    return bytes;
}

// Room for eight pictures of the photo's size at four bytes a pixel, kept between the two limits.
// For 6000 x 4000 that is 8 * 24,000,000 * 4 = 768,000,000 bytes before clamping. The first cast
// makes the whole product 64-bit.
qint64 readBudget(const QSize &photo)
{
    const qint64 bytes = 8 * qint64(photo.width()) * photo.height() * 4;
    return qBound(MinReadBudget, bytes, MaxReadBudget);
}

// Assigns `image` only at the very end, so each failure leaves the caller's picture as it was.
// Nothing is returned: a failure shows only in the log, under `key`.
void decodeImage(const QByteArray &bytes, QImage &image, const QString &key)
{
    if (bytes.isEmpty())
        return;
    const QByteArray format = writtenFormat(bytes);
    if (format.isEmpty()) {
        warn(QStringLiteral("state file: %1 is not a picture").arg(key));
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BoundReader reader(&buffer, format);
    const QSize size = reader.size();
    // Judged before read(), which would allocate the memory for all the pixels.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxImagePixels) {
        warn(QStringLiteral("state file: %1 has an unusable size %2x%3").arg(key).arg(size.width()).arg(size.height()));
        return;
    }
    QImage decoded;
    if (!reader.read(&decoded)) {
        warn(QStringLiteral("state file: %1 does not decode: %2").arg(key, reader.errorString()));
        return;
    }
    // The read budget was judged from the header: a picture larger than it declared is not kept.
    if (decoded.size() != size) {
        warn(QStringLiteral("state file: %1 decodes to %2x%3, not the %4x%5 its header declares")
                 .arg(key)
                 .arg(decoded.width())
                 .arg(decoded.height())
                 .arg(size.width())
                 .arg(size.height()));
        return;
    }
    image = decoded;
}

// Builds the complete map without changing the state. Any key added here needs its counterpart in
// apply(), with the same spelling and a matching type.
QVariantMap toMap(const Preset &p, float viewScale)
{
    QVariantMap map;
    // The view scale belongs to the document rather than to the state, so it comes in as a
    // parameter; apply() hands it back to the document.
    map.insert(QStringLiteral("scale"), QVariant(viewScale));
    map.insert(QStringLiteral("state"), p.state);
    for (int i = 0; i < HslPreset::Count; ++i) {
        const QString key = indexed(QStringLiteral("hsl"), i);
        map.insert(key + QStringLiteral(".hue"), p.hsl[i].hue);
        map.insert(key + QStringLiteral(".saturation"), p.hsl[i].saturation);
        map.insert(key + QStringLiteral(".lightness"), p.hsl[i].lightness);
    }
    for (int i = 0; i < BwPreset::Count; ++i)
        map.insert(indexed(QStringLiteral("bw"), i) + QStringLiteral(".value"), p.bw[i].value);
    map.insert(QStringLiteral("contrast.value"), p.contrast.value);
    map.insert(QStringLiteral("exposure.value"), p.exposure.value);
    map.insert(QStringLiteral("clarityPreset.value"), p.clarityPreset.value);
    for (int i = 0; i < PartExpPreset::Count; ++i)
        map.insert(indexed(QStringLiteral("partExp"), i) + QStringLiteral(".value"), p.partExp[i].value);
    map.insert(QStringLiteral("saturation.value"), p.saturation.value);
    map.insert(QStringLiteral("vibrance.value"), p.vibrance.value);
    map.insert(QStringLiteral("temp.value"), p.temp.value);
    map.insert(QStringLiteral("blur.value"), p.blur.value);
    map.insert(QStringLiteral("blur.blend"), p.blur.blend);
    map.insert(QStringLiteral("unsharpMask.amount"), QVariant(p.unsharpMask.amount));
    map.insert(QStringLiteral("unsharpMask.radius"), QVariant(p.unsharpMask.radius));
    map.insert(QStringLiteral("unsharpMask.treshold"), p.unsharpMask.treshold);
    map.insert(QStringLiteral("cropPreset.rect"), p.cropPreset.rect);
    map.insert(QStringLiteral("cropPreset.angle"), QVariant(p.cropPreset.angle));
    const GeometryPreset &g = p.geometryPreset;
    map.insert(QStringLiteral("geometryPreset.distortion"), g.distortion);
    map.insert(QStringLiteral("geometryPreset.vertical"), g.vertical);
    map.insert(QStringLiteral("geometryPreset.horizontal"), g.horizontal);
    map.insert(QStringLiteral("geometryPreset.aspect"), g.aspect);
    map.insert(QStringLiteral("geometryPreset.angle"), QVariant(g.angle));
    map.insert(QStringLiteral("geometryPreset.flipHorizontal"), g.flipHorizontal);
    map.insert(QStringLiteral("geometryPreset.flipVertical"), g.flipVertical);
    map.insert(QStringLiteral("geometryPreset.constrainCrop"), g.constrainCrop);
    map.insert(QStringLiteral("geometryPreset.showGrid"), g.showGrid);
    const VignettingPreset &v = p.vignettingPreset;
    map.insert(QStringLiteral("vignettingPreset.amount"), v.amount);
    map.insert(QStringLiteral("vignettingPreset.midpoint"), v.midpoint);
    map.insert(QStringLiteral("vignettingPreset.roundness"), v.roundness);
    map.insert(QStringLiteral("vignettingPreset.feather"), v.feather);
    map.insert(QStringLiteral("vignettingPreset.highlights"), v.highlights);

    for (const RegionList &l : RegionLists) {
        const QString name = QLatin1String(l.name);
        const QVector<RegionPreset> &list = p.*l.list;
        // The count is written even for an empty list, so reading it back clears the list.
        map.insert(sizeKey(name), list.size());
        for (int i = 0; i < list.size(); ++i)
            writeRegion(map, list[i], indexed(name, i));
    }

    map.insert(QStringLiteral("rasterized"), p.rasterized);
    // Only a rasterized state carries its picture. The main image needs no entry, since apply()
    // sets it from this one.
    if (p.rasterized)
        map.insert(QStringLiteral("data.originImg"), encodeImage(p.originImg, "JPG", 100));
    map.insert(QStringLiteral("fgExtractUsed"), p.fgExtractUsed);
    map.insert(QStringLiteral("denoiseUsed"), p.denoiseUsed);
    map.insert(QStringLiteral("croped"), p.croped);
    // The radial filter leaves the cropped image alone, so it does not call for keeping it.
    const bool regionsNeedCrop = !p.spotRemovalPreset.isEmpty() || !p.spotAdjustmentPreset.isEmpty()
        || !p.graduatedPreset.isEmpty() || !p.healingBrushPreset.isEmpty() || !p.patchPreset.isEmpty();
    if (p.croped && (p.rasterized || regionsNeedCrop))
        map.insert(QStringLiteral("data.croppedFileImg"), encodeImage(p.croppedFileImg, "JPG", 100));

    map.insert(QStringLiteral("tonePreset.opacity"), p.tonePreset.opacity);
    writeColor(map, QStringLiteral("tonePreset.color"), p.tonePreset.color);
    map.insert(QStringLiteral("tonePreset.mode"), p.tonePreset.mode);
    map.insert(QStringLiteral("tonePreset.imgName"), p.tonePreset.imgName);
    map.insert(QStringLiteral("tonePreset.blend"), p.tonePreset.blend);
    map.insert(QStringLiteral("tintPreset.value"), p.tintPreset.value);

    const QString labels = QStringLiteral("labelPresets");
    map.insert(sizeKey(labels), p.labelPresets.size());
    for (int i = 0; i < p.labelPresets.size(); ++i)
        writeLabel(map, p.labelPresets[i], indexed(labels, i));

    AutoImprovePreset::toVariantMap(map, p.autoImprove);
    map.insert(QStringLiteral("autoImproveCb.value"), p.autoImproveCb.value);
    writeColor(map, QStringLiteral("autoImproveCb.lightOld"), p.autoImproveCb.lightOld);
    writeColor(map, QStringLiteral("autoImproveCb.darkOld"), p.autoImproveCb.darkOld);
    for (const auto &l : CbPointLists) {
        const QString name = QLatin1String(l.name);
        const QPolygonF &points = p.autoImproveCb.*l.points;
        // Each list has its own count, followed by its points under "autoImproveCb.rgbOld[0]" and
        // so on.
        map.insert(sizeKey(name), points.size());
        for (int i = 0; i < points.size(); ++i)
            map.insert(indexed(name, i), points[i]);
    }
    writeColor(map, QStringLiteral("colorBalancePreset.light"), p.colorBalancePreset.light);
    writeColor(map, QStringLiteral("colorBalancePreset.dark"), p.colorBalancePreset.dark);
    map.insert(QStringLiteral("grainPreset.value"), p.grainPreset.value);
    map.insert(QStringLiteral("grainPreset.dark"), p.grainPreset.dark);
    map.insert(QStringLiteral("grainPreset.gray"), p.grainPreset.gray);
    map.insert(QStringLiteral("grainPreset.light"), p.grainPreset.light);
    map.insert(QStringLiteral("grainPreset.size"), p.grainPreset.size);

    // From here on the parts write their own entries. They share this one flat map, so their keys
    // must not clash with those above: a second insert replaces the first.
    p.curvePreset.toVariantMap(map);
    glamourPresetsToMap(map, p.glamourPresets, QString());
    RedEyesPreset::toVariantMap(map, p.redEyesPreset);
    DenoisePreset::toVariantMap(map, p.denoisePreset);
    LutPreset::toVariantMap(map, p.lutPreset);
    ClipartPreset::toVariantMap(map, p.clipartPresets);
    p.sunraysPreset.toVariantMap(map);
    return map;
}

QByteArray serialize(const QVariantMap &map)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Must come before the first write. Qt_4_0 is stream version 7, the only layout StreamParser
    // understands; later versions add a null flag to each variant, which would shift the bytes
    // after it.
    stream.setVersion(QDataStream::Qt_4_0);
    stream << map;
    return bytes;
}

// On failure `map` is unchanged and the reason goes to `error`, which may be null.
bool parse(const QByteArray &data, QVariantMap &map, QString *error)
{
    StreamParser parser(data);
    if (parser.map(map))
        return true;
    if (error)
        *error = parser.error;
    return false;
}

// Copies the map into `p`, group by group. A refusal over the masks comes after `p` has been
// changed, so callers must pass a copy they can throw away, as read() does. The document may be
// null and is untouched whenever this returns false. The images in `p` must arrive uninverted,
// because a negative state flips them here.
bool apply(const QVariantMap &map, Preset &p, Document *document, QString *error)
{
    auto value = [&](const QString &key) { return map.value(key); };
    auto intValue = [&](const QString &key) { return toInt(map.value(key)); };
    // Taken from the images `p` holds on entry, before the file's own pictures can replace them
    // and raise the limit.
    const qint64 budget = readBudget(photoSize(p));
    // Refused at once when the pictures' headers alone ask for more than the budget.
    const qint64 pictures = declaredPictureBytes(map);
    if (pictures > budget) {
        if (error)
            *error = QStringLiteral("its pictures would take %1 MiB, more than %2 MiB").arg(pictures >> 20).arg(budget >> 20);
        return false;
    }

    // Read first, because `negative` decides how the images further down are treated.
    p.state = intValue(QStringLiteral("state"));
    const bool negative = p.state == 2;
    for (int i = 0; i < HslPreset::Count; ++i) {
        const QString key = indexed(QStringLiteral("hsl"), i);
        // A missing key gives 0, not the previous value; only the groups guarded by contains()
        // further down keep what they had.
        p.hsl[i].hue = intValue(key + QStringLiteral(".hue"));
        p.hsl[i].saturation = intValue(key + QStringLiteral(".saturation"));
        p.hsl[i].lightness = intValue(key + QStringLiteral(".lightness"));
    }
    for (int i = 0; i < BwPreset::Count; ++i)
        p.bw[i].value = intValue(indexed(QStringLiteral("bw"), i) + QStringLiteral(".value"));
    p.contrast.value = intValue(QStringLiteral("contrast.value"));
    p.exposure.value = intValue(QStringLiteral("exposure.value"));
    p.clarityPreset.value = intValue(QStringLiteral("clarityPreset.value"));
    for (int i = 0; i < PartExpPreset::Count; ++i)
        p.partExp[i].value = intValue(indexed(QStringLiteral("partExp"), i) + QStringLiteral(".value"));
    p.saturation.value = intValue(QStringLiteral("saturation.value"));
    p.vibrance.value = intValue(QStringLiteral("vibrance.value"));
    p.temp.value = intValue(QStringLiteral("temp.value"));
    p.blur.value = intValue(QStringLiteral("blur.value"));
    p.blur.blend = intValue(QStringLiteral("blur.blend"));
    p.unsharpMask.amount = toFloat(value(QStringLiteral("unsharpMask.amount")));
    p.unsharpMask.radius = toFloat(value(QStringLiteral("unsharpMask.radius")));
    p.unsharpMask.treshold = intValue(QStringLiteral("unsharpMask.treshold"));
    p.cropPreset.rect = value(QStringLiteral("cropPreset.rect")).toRectF();
    p.cropPreset.angle = toFloat(value(QStringLiteral("cropPreset.angle")));
    GeometryPreset &g = p.geometryPreset;
    g.distortion = intValue(QStringLiteral("geometryPreset.distortion"));
    g.vertical = intValue(QStringLiteral("geometryPreset.vertical"));
    g.horizontal = intValue(QStringLiteral("geometryPreset.horizontal"));
    g.aspect = intValue(QStringLiteral("geometryPreset.aspect"));
    g.angle = toFloat(value(QStringLiteral("geometryPreset.angle")));
    g.flipHorizontal = value(QStringLiteral("geometryPreset.flipHorizontal")).toBool();
    g.flipVertical = value(QStringLiteral("geometryPreset.flipVertical")).toBool();
    g.constrainCrop = value(QStringLiteral("geometryPreset.constrainCrop")).toBool();
    g.showGrid = value(QStringLiteral("geometryPreset.showGrid")).toBool();
    VignettingPreset &v = p.vignettingPreset;
    v.amount = intValue(QStringLiteral("vignettingPreset.amount"));
    v.midpoint = intValue(QStringLiteral("vignettingPreset.midpoint"));
    v.roundness = intValue(QStringLiteral("vignettingPreset.roundness"));
    v.feather = intValue(QStringLiteral("vignettingPreset.feather"));
    v.highlights = intValue(QStringLiteral("vignettingPreset.highlights"));

    // Regions inherit from the values just read, so the lists come after them.
    for (const RegionList &l : RegionLists) {
        const QString name = QLatin1String(l.name);
        QVector<RegionPreset> &list = p.*l.list;
        // resize() keeps the regions already there and readRegion() overwrites them in place, so
        // what the file leaves out, such as a heal picture, stays with the region at that index.
        list.resize(listCount(map, sizeKey(name), RegionPreset::MaxRegions));
        int i = 0;
        for (RegionPreset &region : list)
            readRegion(map, p, region, indexed(name, i++));
    }

    p.rasterized = value(QStringLiteral("rasterized")).toBool();
    if (p.rasterized) {
        // If the entry is missing or does not decode, the image `p` came with stays and is used in
        // the steps below.
        decodeImage(value(QStringLiteral("data.originImg")).toByteArray(), p.originImg, QStringLiteral("data.originImg"));
        // Brings the decoded picture to three bytes a pixel whatever format the reader chose. The
        // main image then shares the same data until one of the two is modified.
        p.originImg = p.originImg.convertToFormat(QImage::Format_RGB888);
        p.mainImg = p.originImg;
    } else if (negative) {
        // Only for pictures that did not come from the file: toMap() stored the state's image as
        // it was, so a rasterized one must not be flipped again.
        invertImage(p.mainImg);
        invertImage(p.originImg);
    }

    p.fgExtractUsed = value(QStringLiteral("fgExtractUsed")).toBool();
    p.denoiseUsed = value(QStringLiteral("denoiseUsed")).toBool();
    p.croped = value(QStringLiteral("croped")).toBool();
    // The cropped image is taken from the file only when patch regions exist. In the other cases
    // the one already in `p` stays, flipped if the state is negative.
    if (p.croped && !p.patchPreset.isEmpty()) {
        decodeImage(value(QStringLiteral("data.croppedFileImg")).toByteArray(), p.croppedFileImg,
                    QStringLiteral("data.croppedFileImg"));
        p.croppedFileImg = p.croppedFileImg.convertToFormat(QImage::Format_RGB888);
    } else if (negative) {
        invertImage(p.croppedFileImg);
    }

    p.tonePreset.opacity = intValue(QStringLiteral("tonePreset.opacity"));
    readColor(map, QStringLiteral("tonePreset.color"), p.tonePreset.color);
    p.tonePreset.mode = intValue(QStringLiteral("tonePreset.mode"));
    p.tonePreset.imgName = value(QStringLiteral("tonePreset.imgName")).toString();
    p.tonePreset.blend = intValue(QStringLiteral("tonePreset.blend"));
    p.tintPreset.value = intValue(QStringLiteral("tintPreset.value"));

    const QString labels = QStringLiteral("labelPresets");
    // Layers beyond the new count are dropped, and added ones start with default values before
    // readLabel() fills them.
    p.labelPresets.resize(listCount(map, sizeKey(labels), MaxLabels));
    for (int i = 0; i < p.labelPresets.size(); ++i)
        readLabel(map, p.labelPresets[i], indexed(labels, i));

    AutoImprovePreset::fromVariantMap(map, p.autoImprove);
    AutoImproveCbPreset &cb = p.autoImproveCb;
    // Without this key the value and both colours keep what the state had; reading them anyway
    // would reset them to false and black.
    if (map.contains(QStringLiteral("autoImproveCb.value"))) {
        cb.value = value(QStringLiteral("autoImproveCb.value")).toBool();
        readColor(map, QStringLiteral("autoImproveCb.lightOld"), cb.lightOld);
        readColor(map, QStringLiteral("autoImproveCb.darkOld"), cb.darkOld);
    }
    // The count of the first list stands for all four. If it is present and another count is
    // missing, that other list becomes empty.
    if (map.contains(QStringLiteral("autoImproveCb.rgbOld.size"))) {
        for (const auto &l : CbPointLists) {
            const QString name = QLatin1String(l.name);
            QPolygonF &points = cb.*l.points;
            // Bounded by the size of the map, so a damaged count cannot ask for a huge list. A
            // point missing within the count reads as (0, 0).
            points.resize(listCount(map, sizeKey(name), std::numeric_limits<int>::max()));
            for (int i = 0; i < points.size(); ++i)
                points[i] = value(indexed(name, i)).toPointF();
        }
    }
    if (map.contains(QStringLiteral("colorBalancePreset.light.r"))) {
        readColor(map, QStringLiteral("colorBalancePreset.light"), p.colorBalancePreset.light);
        readColor(map, QStringLiteral("colorBalancePreset.dark"), p.colorBalancePreset.dark);
        // Called after both colours are set, so that it sees the new pair and not one new and one
        // old colour.
        p.colorBalancePreset.updateRange();
    }
    if (map.contains(QStringLiteral("grainPreset.value"))) {
        p.grainPreset.value = intValue(QStringLiteral("grainPreset.value"));
        p.grainPreset.dark = intValue(QStringLiteral("grainPreset.dark"));
        p.grainPreset.gray = intValue(QStringLiteral("grainPreset.gray"));
        p.grainPreset.light = intValue(QStringLiteral("grainPreset.light"));
        p.grainPreset.size = intValue(QStringLiteral("grainPreset.size"));
    }

    p.curvePreset.fromVariantMap(map);
    RedEyesPreset::fromVariantMap(map, p.redEyesPreset);
    DenoisePreset::fromVariantMap(map, p.denoisePreset);
    glamourPresetsFromMap(map, p.glamourPresets, QString());
    LutPreset::fromVariantMap(map, p.lutPreset);
    ClipartPreset::fromVariantMap(map, p.clipartPresets);
    p.sunraysPreset.fromVariantMap(map);

    // Masks last: the photo's size is known and the file's whole demand can be weighed first.
    // The document is touched only once nothing can fail.
    const QString refused = renderMasks(p, photoSize(p), budget - pictures, budget);
    // By now `p` holds the file's values already; returning false tells the caller to discard it.
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }

    // A file without this key leaves the document's scale as it is, where a plain lookup would set
    // it to 0.
    const auto scale = map.constFind(QStringLiteral("scale"));
    if (scale != map.constEnd() && document)
        document->viewScale = toFloat(*scale);
    if (negative) {
        invertImage(p.sourceImg);
        invertImage(p.mainFileImg);
        // Each image is flipped once, even if a document image shares its pixels with one in `p`,
        // because invertImage() detaches before writing.
        for (int slot : InvertedDocumentSlots) {
            if (QImage *image = documentImage(document, slot))
                invertImage(*image);
        }
        for (QVector<RegionPreset> *list : {&p.healingBrushPreset, &p.patchPreset}) {
            for (RegionPreset &r : *list)
                invertImage(r.heal);
        }
    }
    return true;
}

// `source` is used only in the log text. When this returns false, neither the state nor the
// document has changed.
bool read(const QByteArray &data, Preset &preset, Document *document, const QString &source)
{
    QVariantMap map;
    QString error;
    if (!parse(data, map, &error)) {
        warn(QStringLiteral("damaged state file ") + source + QStringLiteral(": ") + error);
        return false;
    }
    // Applied to a copy, so the state changes in one step.
    Preset result = preset;
    // The document is passed directly rather than as a copy, which works because apply() leaves it
    // alone until nothing can fail any more.
    if (!apply(map, result, document, &error)) {
        warn(QStringLiteral("damaged state file ") + source + QStringLiteral(": ") + error);
        return false;
    }
    preset = result;
    return true;
}

} // namespace StateFile

// -------------------------------------------------------------------------------------------------

bool Preset::toFile(const QString &folder, Document *document) const
{
    const QString path = folder + StateFile::FileName;
    // The view scale comes from the document, so nothing can be stored without one. Loading is
    // more lenient: fromFile() accepts null and skips the document's part.
    if (!document) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("no document to store in ") + path;
        return false;
    }
    // The complete content is built in memory before the file is opened, so the time spent
    // encoding pictures is not spent with a half-written file.
    const QByteArray bytes = StateFile::serialize(StateFile::toMap(*this, document->viewScale));

    // The old file stays whole until the new one is complete.
    WholeFile file(path);
    if (!file.open()) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("cant open") << path
                           << file.error();
        return false;
    }
    // Both steps must succeed. When write() fails, commit() is not called at all.
    if (!file.write(bytes) || !file.commit()) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("cant write") << path
                           << file.error();
        return false;
    }
    return true;
}

bool Preset::fromFile(const QString &folder, Document *document)
{
    const QString path = folder + StateFile::FileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("cant open") << path;
        return false;
    }
    // Checked before readAll(), which would otherwise take as much memory as the file is long.
    if (file.size() > StateFile::MaxFileBytes) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("state file too large:") << path
                           << file.size();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Closed before parsing and decoding, so the file is not held open during the slow part.
    file.close();
    // Replaces this object's values only if the whole file was accepted; otherwise they stay as
    // they are and the reason is in the log.
    return StateFile::read(bytes, *this, document, path);
}
