#include "io/imagereader.h"

#include <FreeImage.h>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <tiffio.h>

#ifdef TESSARO_HAVE_EXIV2
#include <exiv2/exiv2.hpp>
#endif

#include "io/exifguard.h"
#include "io/guardedimage.h"
#include "io/streamdecode.h"
#include "io/imageopen.h"
#include "io/jpegwriter.h"
#include "io/pngtext.h"
#include "io/pngwriter.h"
#include "io/rawprocess.h"
#include "app/logcolors.h"
#include "app/wholefile.h"

namespace {

constexpr double DotsPerMeterPerInch = 39.37007874016;

// FreeImage's metadata models from comments to raw EXIF.
constexpr int FirstModel = FIMD_COMMENTS;
constexpr int LastModel = FIMD_EXIF_RAW;

const FREE_IMAGE_MDMODEL ExifModels[] = {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS,
                                         FIMD_EXIF_MAKERNOTE, FIMD_EXIF_INTEROP, FIMD_EXIF_RAW};

void silenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // FreeImage's RAW plugin runs LibRaw inside this process, even to tell a file's type
        // (on every TIFF-like file); camera RAW files go to the RAW helper process instead.
        FreeImage_SetPluginEnabled(FIF_RAW, FALSE);
        // libtiff reports every unknown tag of a cloned EXIF block on stderr.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
#ifdef TESSARO_HAVE_EXIV2
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Not thread-safe on first use; readers and writers may run in several threads.
        Exiv2::XmpParser::initialize();
#endif
    });
}

QString warning(const char *text)
{
    // The space a streamed colour is followed by: the console line takes it out, not a word's.
    return QLatin1String(LogColor::Warning) + QLatin1Char(' ') + QLatin1String(text);
}

struct MemoryDeleter {
    void operator()(FIMEMORY *memory) const { FreeImage_CloseMemory(memory); }
};

// Formats the editor opens, camera RAW aside (loadRawMetadata). FreeImage's EXIF parser trusts
// offsets from the file, so only these are handed to it, JPEG after ExifGuard has removed unsound
// EXIF blocks.
bool isOpenedFormat(FREE_IMAGE_FORMAT fif)
{
    return fif == FIF_JPEG || fif == FIF_PNG || fif == FIF_BMP || fif == FIF_GIF || fif == FIF_TIFF;
}

// The FreeImage type of the format the guarded reader tells from the first bytes.
FREE_IMAGE_FORMAT sniffedType(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FIF_UNKNOWN;
    const QByteArray format = GuardedImage::sniff(file);
    if (format == "jpeg")
        return FIF_JPEG;
    if (format == "png")
        return FIF_PNG;
    if (format == "tiff")
        return FIF_TIFF;
    if (format == "gif")
        return FIF_GIF;
    if (format == "bmp")
        return FIF_BMP;
    return FIF_UNKNOWN;
}

// FreeImage reading from a device.
unsigned deviceRead(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto *device = static_cast<QIODevice *>(handle);
    if (size == 0)
        return 0;
    const qint64 n = device->read(static_cast<char *>(buffer), qint64(size) * count);
    return n > 0 ? unsigned(n / size) : 0;
}

unsigned deviceWrite(void *, unsigned, unsigned, fi_handle)
{
    return 0;
}

int deviceSeek(fi_handle handle, long offset, int origin)
{
    auto *device = static_cast<QIODevice *>(handle);
    const qint64 base = origin == SEEK_CUR ? device->pos() : origin == SEEK_END ? device->size() : 0;
    return base + offset >= 0 && device->seek(base + offset) ? 0 : -1;
}

long deviceTell(fi_handle handle)
{
    return long(static_cast<QIODevice *>(handle)->pos());
}

FIBITMAP *loadFromDevice(FREE_IMAGE_FORMAT fif, QIODevice &device, int flags)
{
    FreeImageIO io{deviceRead, deviceWrite, deviceSeek, deviceTell};
    if (!device.seek(0))
        return nullptr;
    return FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&device), flags);
}

#ifdef TESSARO_HAVE_EXIV2
// A TIFF as FreeImage may read it: libtiff now counts the IPTC tag's data in bytes, FreeImage
// takes that count for LONGs and parses up to three times past the data. Here the tag's type
// reads as one libtiff ignores for it; the block is read apart (readSourceIptc).
class IptcHiddenTiff : public QIODevice {
public:
    explicit IptcHiddenTiff(const QString &path) : m_file(path) {}

    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly) || !findIptcTypes())
            return false;
        // Unbuffered: the position is the device's own, read straight from the file.
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || !QIODevice::seek(pos))
            return false;
        m_pos = pos;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_file.seek(m_pos))
            return -1;
        const qint64 n = m_file.read(data, maxSize);
        if (n <= 0)
            return n;
        for (const qint64 at : m_types)
            for (int i = 0; i < 2; ++i)
                if (at + i >= m_pos && at + i < m_pos + n)
                    data[at + i - m_pos] = m_double[i];
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The type fields of the IPTC entries of the first directory, classic or BigTIFF.
    bool findIptcTypes()
    {
        const QByteArray header = m_file.read(16);
        if (header.size() < 8)
            return false;
        const bool little = header.startsWith("II");
        const auto number = [little](const QByteArray &bytes, int at, int width) {
            quint64 value = 0;
            for (int i = 0; i < width; ++i)
                value |= quint64(uchar(bytes.at(at + (little ? i : width - 1 - i)))) << (8 * i);
            return value;
        };
        const bool big = number(header, 2, 2) == 43;
        if (big && header.size() < 16)
            return false;
        const qint64 directory = qint64(big ? number(header, 8, 8) : number(header, 4, 4));
        const int countWidth = big ? 8 : 2, entryWidth = big ? 20 : 12;
        if (directory < 0 || !m_file.seek(directory))
            return true; // no directory to read: FreeImage fails on its own
        const QByteArray count = m_file.read(countWidth);
        if (count.size() < countWidth)
            return true;
        const quint64 entries = std::min<quint64>(number(count, 0, countWidth), 65535);
        const QByteArray table = m_file.read(qint64(entries) * entryWidth);
        for (int at = 0; at + entryWidth <= table.size(); at += entryWidth)
            if (number(table, at, 2) == TIFFTAG_RICHTIFFIPTC)
                m_types.append(directory + countWidth + at + 2);
        m_double[little ? 0 : 1] = char(TIFF_DOUBLE);
        return true;
    }

    QFile m_file;
    qint64 m_pos = 0;
    QVector<qint64> m_types;
    char m_double[2] = {0, 0};
};
#endif

// The header and metadata of the file, without pixels where the format allows: the type from
// the first bytes, the same the pixels are decoded by; null when FreeImage cannot read it.
// `droppedExif` counts EXIF blocks left out as unsound. A load that decodes the pixels holds its
// share of the decode budget in `reserved`, for as long as the caller keeps the bitmap.
FIBITMAP *loadImageFile(const QString &path, int *droppedExif,
                        std::unique_ptr<GuardedImage::SharedReservation> &reserved, QByteArray *jpegHeader)
{
    *droppedExif = 0;
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = sniffedType(path);
    if (fif == FIF_UNKNOWN || !isOpenedFormat(fif) || !FreeImage_FIFSupportsReading(fif))
        return nullptr;
    const int flags = FreeImage_FIFSupportsNoPixels(fif) ? FIF_LOAD_NOPIXELS : 0;
    // Without a header-only load (GIF) the pixels are decoded too: only when opening would, and
    // within the budget the opener's decode draws on at the same time.
    if (flags == 0) {
        const ImageOpen::Declared declared = ImageOpen::declare(path);
        if (!ImageOpen::wholeDecodeAllowed(declared))
            return nullptr;
        reserved = std::make_unique<GuardedImage::SharedReservation>(declared.wholeDecodeBytes);
    }
    if (fif == FIF_TIFF) {
        // FreeImage decodes a TIFF's thumbnail whole even for a header-only load, whatever size
        // the file declares for it.
        QFile file(path);
        const qint64 thumbnail =
            file.open(QIODevice::ReadOnly) ? StreamDecode::tiffThumbnailBytes(file, GuardedImage::SmallDecodeBytes) : -1;
        if (thumbnail < 0 || thumbnail > GuardedImage::SmallDecodeBytes) {
            qDebug().noquote() << warning("metadata not read: the TIFF's thumbnail cannot be decoded within its budget:")
                               << path;
            return nullptr;
        }
    }
    if (fif == FIF_PNG) {
        // Its compressed text past the bound is left out, as for the pixels.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const std::unique_ptr<PngText::View> view = PngText::bounded(file);
        if (view)
            return loadFromDevice(FIF_PNG, *view, flags);
        file.close();
    }
#ifdef TESSARO_HAVE_EXIV2
    if (fif == FIF_TIFF) {
        IptcHiddenTiff file(path);
        return file.open() ? loadFromDevice(FIF_TIFF, file, flags) : nullptr;
    }
#endif
    if (fif != FIF_JPEG)
        return FreeImage_Load(fif, name.constData(), flags);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray header = ExifGuard::jpegHeader(file, droppedExif);
    if (header.isEmpty())
        return nullptr;
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(
        FreeImage_OpenMemory(reinterpret_cast<BYTE *>(header.data()), DWORD(header.size())));
    FIBITMAP *dib = memory ? FreeImage_LoadFromMemory(FIF_JPEG, memory.get(), FIF_LOAD_NOPIXELS) : nullptr;
    if (dib)
        *jpegHeader = header;
    return dib;
}

struct TagDeleter {
    void operator()(FITAG *tag) const { FreeImage_DeleteTag(tag); }
};

bool setTag(FIBITMAP *dib, FREE_IMAGE_MDMODEL model, WORD id, const char *key, FREE_IMAGE_MDTYPE type,
            DWORD count, DWORD length, const void *value)
{
    std::unique_ptr<FITAG, TagDeleter> tag(FreeImage_CreateTag());
    return tag && FreeImage_SetTagKey(tag.get(), key) && FreeImage_SetTagID(tag.get(), id) &&
           FreeImage_SetTagType(tag.get(), type) && FreeImage_SetTagCount(tag.get(), count) &&
           FreeImage_SetTagLength(tag.get(), length) && FreeImage_SetTagValue(tag.get(), value) &&
           FreeImage_SetMetadata(model, dib, key, tag.get());
}

// The EXIF thumbnail a saved copy of a RAW photo gets is at most this wide.
constexpr int MaxRawThumbnailWidth = 160;

// Camera RAW files are never handed to FreeImage, whose RAW plugin runs LibRaw in this process:
// the RAW helper reads their camera data, which become the EXIF tags of a small bitmap, as a
// header-only load would have given them. `thumbnailWidth` receives the width of the EXIF
// thumbnail to write on save (-1 for none). Null when the helper cannot read the file.
FIBITMAP *loadRawMetadata(const QString &path, int *thumbnailWidth, const RawCancel &cancel)
{
    *thumbnailWidth = -1;
    const RawProcess::Result result = RawProcess::metadata(path, cancel);
    if (result.outcome != RawProcess::Outcome::Replied || result.reply.status != RawProtocol::Done) {
        qDebug().noquote() << QLatin1String(LogColor::Warning) + QStringLiteral("RAW metadata not read:")
                           << path << result.failure();
        return nullptr;
    }
    FIBITMAP *dib = FreeImage_Allocate(8, 8, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!dib)
        return nullptr;
    struct Text {
        const char *key;
        WORD id;
    };
    static const Text texts[] = {{"Make", 0x010F}, {"Model", 0x0110}, {"DateTime", 0x0132}};
    struct Ratio {
        const char *key;
        WORD id;
    };
    static const Ratio ratios[] = {{"ExposureTime", 0x829A}, {"FNumber", 0x829D}, {"FocalLength", 0x920A}};

    for (const QByteArray &line : result.data.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1).left(63);
        for (const Text &t : texts)
            if (key == t.key) {
                const QByteArray text = value + '\0';
                setTag(dib, FIMD_EXIF_MAIN, t.id, t.key, FIDT_ASCII, DWORD(text.size()), DWORD(text.size()),
                       text.constData());
            }
        for (const Ratio &r : ratios)
            if (key == r.key) {
                const QList<QByteArray> parts = value.split('/');
                bool numeratorOk = false, denominatorOk = false;
                const quint32 pair[2] = {parts.value(0).toUInt(&numeratorOk), parts.value(1).toUInt(&denominatorOk)};
                if (parts.size() == 2 && numeratorOk && denominatorOk && pair[1] != 0)
                    setTag(dib, FIMD_EXIF_EXIF, r.id, r.key, FIDT_RATIONAL, 1, sizeof pair, pair);
            }
        bool ok = false;
        if (key == "ISOSpeedRatings") {
            const quint16 iso = value.toUShort(&ok);
            if (ok)
                setTag(dib, FIMD_EXIF_EXIF, 0x8827, "ISOSpeedRatings", FIDT_SHORT, 1, sizeof iso, &iso);
        } else if (key == "ThumbnailWidth") {
            const int width = value.toInt(&ok);
            if (ok && width > 0)
                *thumbnailWidth = std::min(width, MaxRawThumbnailWidth);
        }
    }
    return dib;
}

// The output type for a file name, or FIF_UNKNOWN when FreeImage cannot write 24-bit pixels in it.
FREE_IMAGE_FORMAT writableFormat(const QString &path)
{
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(QFile::encodeName(path).constData());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif) || !FreeImage_FIFSupportsExportBPP(fif, 24))
        return FIF_UNKNOWN;
    return fif;
}

struct BitmapDeleter {
    void operator()(FIBITMAP *dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// What one read finds.
struct ReadResult {
    QMap<QString, QString> values;
    QString author;
    QString comment;
};

// Tag values come from the file: each reader checks type, count and length before it looks.
bool firstShort(FITAG *tag, quint16 &out)
{
    const void *value = FreeImage_GetTagValue(tag);
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1 ||
        FreeImage_GetTagLength(tag) < sizeof(quint16) || !value)
        return false;
    std::memcpy(&out, value, sizeof(out));
    return true;
}

bool firstRational(FITAG *tag, quint32 &numerator, quint32 &denominator)
{
    const void *value = FreeImage_GetTagValue(tag);
    if (FreeImage_GetTagType(tag) != FIDT_RATIONAL || FreeImage_GetTagCount(tag) < 1 ||
        FreeImage_GetTagLength(tag) < 2 * sizeof(quint32) || !value)
        return false;
    quint32 pair[2];
    std::memcpy(pair, value, sizeof(pair));
    numerator = pair[0];
    denominator = pair[1];
    return denominator != 0;
}

// The bytes of an ASCII tag up to its first NUL, never beyond its length. Null for another type.
QByteArray asciiBytes(FITAG *tag, bool *ok)
{
    *ok = FreeImage_GetTagType(tag) == FIDT_ASCII;
    const char *value = static_cast<const char *>(FreeImage_GetTagValue(tag));
    if (!*ok || !value)
        return QByteArray();
    const DWORD length = FreeImage_GetTagLength(tag);
    const void *nul = std::memchr(value, 0, length);
    return QByteArray(value, nul ? int(static_cast<const char *>(nul) - value) : int(length));
}

// XP tags hold UTF-16LE in a byte array: length / 2 units, up to the first NUL unit.
bool utf16Text(FITAG *tag, QString &out)
{
    const FREE_IMAGE_MDTYPE type = FreeImage_GetTagType(tag);
    if (type != FIDT_BYTE && type != FIDT_UNDEFINED)
        return false;
    const uchar *value = static_cast<const uchar *>(FreeImage_GetTagValue(tag));
    const DWORD units = value ? FreeImage_GetTagLength(tag) / 2 : 0;
    out.clear();
    out.reserve(int(units));
    for (DWORD i = 0; i < units; ++i) {
        const ushort unit = ushort(value[2 * i] | (value[2 * i + 1] << 8));
        if (unit == 0)
            break;
        out.append(QChar(unit));
    }
    return true;
}

void readTag(FITAG *tag, ReadResult &result)
{
    const char *key = FreeImage_GetTagKey(tag);
    if (!key)
        return;
    quint16 shortValue = 0;
    quint32 numerator = 0, denominator = 0;
    bool ok = false;
    if (std::strcmp(key, "ISOSpeedRatings") == 0) {
        if (firstShort(tag, shortValue))
            result.values.insert(QStringLiteral("ISOSpeedRatings"), QString::number(shortValue));
    } else if (std::strcmp(key, "FocalLength") == 0) {
        if (firstRational(tag, numerator, denominator))
            result.values.insert(QStringLiteral("FocalLength"),
                                 QString::number(std::round(double(numerator) / denominator), 'g', 6));
    } else if (std::strcmp(key, "FNumber") == 0) {
        if (firstRational(tag, numerator, denominator))
            result.values.insert(QStringLiteral("FNumber"), formatFNumber(float(double(numerator) / denominator)));
    } else if (std::strcmp(key, "ExposureTime") == 0) {
        if (firstRational(tag, numerator, denominator) && numerator != 0)
            result.values.insert(QStringLiteral("ExposureTime"),
                                 formatRational(qint32(numerator), qint32(denominator)));
    } else if (std::strcmp(key, "Orientation") == 0) {
        if (firstShort(tag, shortValue))
            result.values.insert(QStringLiteral("Orientation"), QString::number(shortValue));
    } else if (std::strcmp(key, "Make") == 0 || std::strcmp(key, "Model") == 0 || std::strcmp(key, "DateTime") == 0) {
        const QByteArray text = asciiBytes(tag, &ok);
        if (ok)
            result.values.insert(QLatin1String(key), QString::fromLatin1(text));
    } else if (std::strcmp(key, "Artist") == 0) {
        const QByteArray text = asciiBytes(tag, &ok);
        if (ok)
            result.author = QString::fromUtf8(text);
    } else if (std::strcmp(key, "XPComment") == 0) {
        utf16Text(tag, result.comment);
    }
}

void readTags(FIBITMAP *dib, ReadResult &result)
{
    for (int model = FirstModel; model <= LastModel; ++model) {
        FITAG *tag = nullptr;
        FIMETADATA *search = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), dib, &tag);
        if (!search)
            continue;
        do {
            if (tag)
                readTag(tag, result);
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
}

// Copies 24-bit RGB rows into a new FreeImage bitmap (stored bottom-up, in its own byte order).
Bitmap toBitmap(const QImage &rgb)
{
    Bitmap dib(FreeImage_Allocate(rgb.width(), rgb.height(), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                  FI_RGBA_BLUE_MASK));
    if (!dib)
        return dib;
    const int height = rgb.height();
    FIBITMAP *bitmap = dib.get();
    // Rows are independent: a large picture is copied on all cores.
#pragma omp parallel for if (qint64(rgb.width()) * height > 262144)
    for (int y = 0; y < height; ++y) {
        const uchar *in = rgb.constScanLine(y);
        BYTE *out = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < rgb.width(); ++x, in += 3, out += 3) {
            out[FI_RGBA_RED] = in[0];
            out[FI_RGBA_GREEN] = in[1];
            out[FI_RGBA_BLUE] = in[2];
        }
    }
    return dib;
}

// FreeImage_MakeThumbnail of the 24-bit bitmap of `rgb`, without that bitmap: the bilinear
// rescale of a smaller picture filters along the rows first and then along the columns, and
// the first pass, the costly one, treats every row on its own; it runs here on strips of rows
// on all cores, each rescaled to the thumbnail's width alone, and the columns pass runs on the
// joined strips. Null when the picture is not larger than the thumbnail (the caller then asks
// FreeImage itself).
Bitmap rowParallelThumbnail(const QImage &rgb, int maxPixelSize)
{
    const int width = rgb.width();
    const int height = rgb.height();
    if (maxPixelSize <= 0 || (width < maxPixelSize && height < maxPixelSize))
        return nullptr;
    // The thumbnail size as FreeImage works it out.
    int newWidth, newHeight;
    if (width > height) {
        newWidth = maxPixelSize;
        newHeight = int(height * (double(newWidth) / double(width)) + 0.5);
        if (newHeight == 0)
            newHeight = 1;
    } else {
        newHeight = maxPixelSize;
        newWidth = int(width * (double(newHeight) / double(height)) + 0.5);
        if (newWidth == 0)
            newWidth = 1;
    }
    if (newWidth >= width || newHeight >= height)
        return nullptr;

    Bitmap rows(FreeImage_Allocate(newWidth, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                   FI_RGBA_BLUE_MASK));
    if (!rows)
        return nullptr;
    constexpr int Strip = 128;
    const int strips = (height + Strip - 1) / Strip;
    const unsigned rowBytes = unsigned(newWidth) * 3;
    bool ok = true;
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < strips; ++i) {
        const int y0 = i * Strip;
        const int n = std::min(Strip, height - y0);
        const QImage strip(rgb.constScanLine(y0), width, n, rgb.bytesPerLine(), QImage::Format_RGB888);
        Bitmap source = toBitmap(strip);
        Bitmap scaled(source ? FreeImage_Rescale(source.get(), newWidth, n, FILTER_BILINEAR) : nullptr);
        if (!scaled || FreeImage_GetBPP(scaled.get()) != 24) {
#pragma omp atomic write
            ok = false;
            continue;
        }
        // Both bitmaps are stored bottom-up.
        for (int j = 0; j < n; ++j)
            std::memcpy(FreeImage_GetScanLine(rows.get(), height - 1 - (y0 + j)),
                        FreeImage_GetScanLine(scaled.get(), n - 1 - j), rowBytes);
    }
    if (!ok)
        return nullptr;
    return Bitmap(FreeImage_Rescale(rows.get(), newWidth, newHeight, FILTER_BILINEAR));
}

void removeExifModels(FIBITMAP *dib)
{
    for (FREE_IMAGE_MDMODEL model : ExifModels)
        FreeImage_SetMetadata(model, dib, nullptr, nullptr);
}

// An XMP packet goes only where it can be written whole: nested no deeper than readers can
// follow, and in a JPEG within its one segment (FreeImage's writer cuts a longer packet into
// segments that each claim to be a whole packet, none of them valid). Otherwise it is left out.
void dropUnwritableXmp(FIBITMAP *dib, bool jpeg)
{
    FITAG *tag = nullptr;
    FIMETADATA *search = FreeImage_FindFirstMetadata(FIMD_XMP, dib, &tag);
    if (!search)
        return;
    QString problem;
    do {
        problem = ExifGuard::xmpProblem(static_cast<const char *>(FreeImage_GetTagValue(tag)),
                                        qint64(FreeImage_GetTagLength(tag)), jpeg);
    } while (problem.isEmpty() && FreeImage_FindNextMetadata(search, &tag));
    FreeImage_FindCloseMetadata(search);
    if (problem.isEmpty())
        return;
    qDebug().noquote() << warning("XMP left out of the saved file:") << problem;
    FreeImage_SetMetadata(FIMD_XMP, dib, nullptr, nullptr);
}

// FreeImage reads the repeated values of these IPTC fields into one tag, joined by ';' in file
// order, and its writer emits them last first: they are handed to it reversed so the saved file
// keeps the source's order.
void orderJoinedIptcFields(FIBITMAP *dib)
{
    for (const char *key : {"Keywords", "SupplementalCategories"}) {
        FITAG *tag = nullptr;
        if (!FreeImage_GetMetadata(FIMD_IPTC, dib, key, &tag) || !tag || FreeImage_GetTagType(tag) != FIDT_ASCII)
            continue;
        const auto *value = static_cast<const char *>(FreeImage_GetTagValue(tag));
        if (!value)
            continue;
        const QByteArray joined(value, int(qstrnlen(value, FreeImage_GetTagLength(tag))));
        QList<QByteArray> parts = joined.split(';');
        if (parts.size() < 2)
            continue;
        std::reverse(parts.begin(), parts.end());
        FreeImage_SetMetadataKeyValue(FIMD_IPTC, dib, key, parts.join(';').constData());
    }
}

#ifdef TESSARO_HAVE_EXIV2
// FreeImage's JPEG writer only re-emits the source's EXIF block, so the tags the user chose and
// the removals are applied to the written bytes. `orientation` is the tag the pixels were stored
// for (below 2: upright), so the written tag always matches them.
// `iptc`, when given, becomes the file's IPTC block: left out (and said) when one JPEG segment
// cannot hold it.
bool finishJpegExif(QByteArray &jpeg, const QString &author, const QString &comment, bool deleteExif,
                    bool deleteGps, int orientation, const Exiv2::IptcData *iptc)
{
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                               long(jpeg.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        if (deleteExif) {
            exif.clear();
        } else if (deleteGps) {
            for (auto it = exif.begin(); it != exif.end();)
                it = it->groupName() == "GPSInfo" ? exif.erase(it) : std::next(it);
        }

        const Exiv2::ExifKey orientationKey("Exif.Image.Orientation");
        if (orientation >= 2 && orientation <= 8)
            exif[orientationKey.key()] = uint16_t(orientation);
        else if (exif.findKey(orientationKey) != exif.end())
            exif[orientationKey.key()] = uint16_t(1);

        exif["Exif.Image.Artist"] = std::string(author.toUtf8().constData());
        QByteArray ucs2;
        for (const QChar c : comment) {
            ucs2.append(char(c.unicode() & 0xFF));
            ucs2.append(char(c.unicode() >> 8));
        }
        ucs2.append(2, '\0');
        Exiv2::DataValue xpComment(Exiv2::unsignedByte);
        xpComment.read(reinterpret_cast<const Exiv2::byte *>(ucs2.constData()), long(ucs2.size()),
                       Exiv2::littleEndian);
        exif["Exif.Image.XPComment"] = xpComment;

        if (iptc && !iptc->empty()) {
            // The segment's length, the Photoshop signature and the resource header, then the
            // block at even length.
            const long size = Exiv2::IptcParser::encode(*iptc).size_;
            if (2 + 14 + 12 + size + (size & 1) <= 0xFFFF)
                image->iptcData() = *iptc;
            else
                qDebug().noquote() << warning("IPTC left out of the saved file: it does not fit the format");
        }

        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0)
            return false;
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf data = io.read(long(io.size()));
        io.close();
        jpeg = QByteArray(reinterpret_cast<const char *>(data.pData_), int(data.size_));
        return !jpeg.isEmpty();
    } catch (const std::exception &e) {
        qDebug().noquote() << warning("exiv2 error") << e.what();
        return false;
    }
}

// The IPTC datasets of an opened JPEG or TIFF in file order. FreeImage keeps one value per field
// (only Keywords and SupplementalCategories joined), so a save writes these in place of its own.
struct SourceIptc {
    Exiv2::IptcData data;
    // The file has an IPTC block, perhaps without a readable dataset.
    bool found = false;
    // The block breaks off in a dataset or resource that cannot be read: `data` holds those before.
    bool damaged = false;
};

// The IPTC resources among Photoshop image resources, joined as one block.
QByteArray iptcResources(const QByteArray &resources, bool *damaged)
{
    QByteArray block;
    const auto *p = reinterpret_cast<const Exiv2::byte *>(resources.constData());
    const auto *end = p + resources.size();
    while (p < end) {
        const Exiv2::byte *record = nullptr;
        uint32_t header = 0, size = 0;
        const int rc = Exiv2::Photoshop::locateIptcIrb(p, long(end - p), &record, &header, &size);
        if (rc != 0) {
            *damaged = rc < 0;
            break;
        }
        block.append(reinterpret_cast<const char *>(record + header), int(size));
        p = record + header + size + (size & 1);
    }
    return block;
}

// The Photoshop resources of a JPEG's APP13 segments, joined; `header` is a sound JPEG header
// (ExifGuard::jpegHeader).
QByteArray jpegPhotoshopResources(const QByteArray &header)
{
    static const QByteArray signature("Photoshop 3.0\0", 14);
    const auto byte = [&header](int i) { return uchar(header.at(i)); };
    QByteArray resources;
    int pos = 2;
    while (pos + 4 <= header.size() && byte(pos) == 0xFF && byte(pos + 1) != 0xDA && byte(pos + 1) != 0xD9) {
        const int length = (byte(pos + 2) << 8) | byte(pos + 3);
        if (length < 2 || pos + 2 + length > header.size())
            break;
        if (byte(pos + 1) == 0xED && length >= 2 + signature.size() && header.mid(pos + 4, signature.size()) == signature)
            resources += header.mid(pos + 4 + signature.size(), length - 2 - signature.size());
        pos += 2 + length;
    }
    return resources;
}

// The raw IPTC block of a TIFF's first directory: its IPTC tag, or else the IPTC resource of its
// Photoshop tag. Read with libtiff as FreeImage reads it (Exiv2's TIFF reader would also parse
// the file's XMP and maker notes, which nothing has checked).
QByteArray tiffIptcBlock(const QString &path, bool *damaged)
{
    struct Closer {
        void operator()(TIFF *tif) const { TIFFClose(tif); }
    };
    const std::unique_ptr<TIFF, Closer> tif(TIFFOpen(QFile::encodeName(path).constData(), "rm"));
    if (!tif)
        return QByteArray();
    uint32_t count = 0;
    void *data = nullptr;
    // libtiff counts this tag in bytes or in LONGs, by its version.
    const TIFFField *field = TIFFFieldWithTag(tif.get(), TIFFTAG_RICHTIFFIPTC);
    const int width = field ? TIFFDataWidth(TIFFFieldDataType(field)) : 0;
    if ((width == 1 || width == 4) && TIFFGetField(tif.get(), TIFFTAG_RICHTIFFIPTC, &count, &data) == 1 && data
        && count > 0 && count <= uint32_t(std::numeric_limits<int>::max() / width)) {
        QByteArray bytes(static_cast<const char *>(data), int(count) * width);
        // As LONGs the values are in the machine's order: the file's bytes again in the file's.
        if (width == 4 && TIFFIsByteSwapped(tif.get()))
            TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(bytes.data()), count);
        return bytes;
    }
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOSHOP, &count, &data) == 1 && data && count > 0
        && count <= uint32_t(std::numeric_limits<int>::max()))
        return iptcResources(QByteArray(static_cast<const char *>(data), int(count)), damaged);
    return QByteArray();
}

// `jpegHeader` is the sound header of a JPEG; empty for any other file.
SourceIptc readSourceIptc(const QString &path, const QByteArray &jpegHeader)
{
    SourceIptc out;
    try {
        QByteArray block;
        if (!jpegHeader.isEmpty())
            block = iptcResources(jpegPhotoshopResources(jpegHeader), &out.damaged);
        else if (sniffedType(path) == FIF_TIFF)
            block = tiffIptcBlock(path, &out.damaged);
        out.found = !block.isEmpty() || out.damaged;
        if (!block.isEmpty()
            && Exiv2::IptcParser::decode(out.data, reinterpret_cast<const Exiv2::byte *>(block.constData()),
                                         uint32_t(block.size()))
                != 0)
            out.damaged = true;
    } catch (const std::exception &e) {
        // FreeImage's reading of the block stays.
        qDebug().noquote() << warning("exiv2 error") << e.what();
        return SourceIptc();
    }
    return out;
}

// Points the IPTC tag of the first directory of the classic TIFF `tiff` at `block`, to be
// written right after the file; returns what to write there (empty, the file untouched, when
// the directory has no such tag or the block would end past the format's 4 GB).
QByteArray pointTiffIptcAt(BYTE *tiff, quint64 size, const QByteArray &block)
{
    if (size < 8 || block.isEmpty())
        return QByteArray();
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return QByteArray();
    const auto get = [tiff, little](quint64 at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint32(tiff[at + quint64(little ? i : bytes - 1 - i)]) << (8 * i);
        return value;
    };
    const auto put = [tiff, little](quint64 at, int bytes, quint32 value) {
        for (int i = 0; i < bytes; ++i)
            tiff[at + quint64(little ? i : bytes - 1 - i)] = BYTE(value >> (8 * i));
    };
    if (get(2, 2) != 42)
        return QByteArray();
    const quint64 directory = get(4, 4);
    if (directory + 2 > size)
        return QByteArray();
    const quint64 entries = get(directory, 2);
    if (directory + 2 + 12 * entries > size)
        return QByteArray();
    // Offsets are even; the values go as LONGs.
    const quint64 start = (size + 3) & ~quint64(3);
    const quint64 length = (quint64(block.size()) + 3) & ~quint64(3);
    if (start + length > 0xFFFFFFFFu)
        return QByteArray();
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 entry = directory + 2 + 12 * i;
        if (get(entry, 2) != 0x83BB)
            continue;
        put(entry + 2, 2, 4);
        put(entry + 4, 4, quint32(length / 4));
        put(entry + 8, 4, quint32(start));
        return QByteArray(int(start - size), '\0') + block + QByteArray(int(length - quint64(block.size())), '\0');
    }
    return QByteArray();
}
#endif

} // namespace

struct ImageReader::Private {
    mutable QMutex mutex;
    QString saveError;
    QMap<QString, QString> metadata;
    QString author;
    QString comment;
    bool deleteExif = false;
    bool deleteGps = false;
    bool deleteMetadata = false;
    int dpi = -1;
    // A tiny bitmap holding every metadata model and the resolution of the opened file.
    Bitmap metadataCarrier;
    int thumbnailWidth = -1;
    QString path;
    RawCancel rawCancel;
#ifdef TESSARO_HAVE_EXIV2
    SourceIptc iptc;
#endif
};

ImageReader::ImageReader(QObject *parent) : QThread(parent), d(new Private)
{
    silenceLibraries();
}

ImageReader::~ImageReader()
{
    wait();
}

const QVector<double> &ImageReader::fNumbers()
{
    static const QVector<double> stops = {0.7, 0.8, 0.9, 0.95, 1.0, 1.1, 1.2, 1.4, 1.6, 1.8, 2.0,
                                          2.2, 2.5, 2.8, 3.2, 3.5, 4.0, 4.5, 5.0, 5.6, 6.3, 7.1,
                                          8,   9,   10,  11,   13,  14,  16,  18,  20,  22,  25,
                                          29,  32,  36,  40,   45,  51,  57,  64,  72,  80,  90};
    return stops;
}

void ImageReader::waitForRead() const
{
    if (QThread::currentThread() != this)
        const_cast<ImageReader *>(this)->wait();
}

void ImageReader::setPath(const QString &path)
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->path = path;
}

void ImageReader::setRawCancel(const RawCancel &cancel)
{
    QMutexLocker lock(&d->mutex);
    d->rawCancel = cancel;
}

QString ImageReader::path() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->path;
}

QMap<QString, QString> ImageReader::metadata() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->metadata;
}

QString ImageReader::metadataValue(const QString &key) const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->metadata.value(key);
}

void ImageReader::setMetadataValue(const QString &key, const QString &value)
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->metadata.insert(key, value);
}

void ImageReader::clearMetadata()
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->metadata.clear();
}

QString ImageReader::author() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->author;
}

void ImageReader::setAuthor(const QString &author)
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->author = author;
}

QString ImageReader::comment() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->comment;
}

void ImageReader::setComment(const QString &comment)
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->comment = comment;
}

int ImageReader::dpi() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->dpi;
}

void ImageReader::setDpi(int dpi)
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    d->dpi = dpi;
}

int ImageReader::thumbnailWidth() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return d->thumbnailWidth;
}

bool ImageReader::hasMetadataCarrier() const
{
    waitForRead();
    QMutexLocker lock(&d->mutex);
    return bool(d->metadataCarrier);
}

bool ImageReader::deleteExif() const
{
    QMutexLocker lock(&d->mutex);
    return d->deleteExif;
}

void ImageReader::setDeleteExif(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->deleteExif = on;
}

bool ImageReader::deleteGps() const
{
    QMutexLocker lock(&d->mutex);
    return d->deleteGps;
}

void ImageReader::setDeleteGps(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->deleteGps = on;
}

bool ImageReader::deleteMetadata() const
{
    QMutexLocker lock(&d->mutex);
    return d->deleteMetadata;
}

void ImageReader::setDeleteMetadata(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->deleteMetadata = on;
}

void ImageReader::swapResults(ImageReader &other)
{
    if (&other == this)
        return;
    waitForRead();
    other.waitForRead();
    // A fixed locking order, so two swaps in opposite directions cannot block each other.
    Private *first = d.get() < other.d.get() ? d.get() : other.d.get();
    Private *second = first == d.get() ? other.d.get() : d.get();
    QMutexLocker lockFirst(&first->mutex);
    QMutexLocker lockSecond(&second->mutex);
    std::swap(d->path, other.d->path);
    std::swap(d->metadata, other.d->metadata);
    std::swap(d->author, other.d->author);
    std::swap(d->comment, other.d->comment);
    std::swap(d->dpi, other.d->dpi);
    std::swap(d->thumbnailWidth, other.d->thumbnailWidth);
    std::swap(d->metadataCarrier, other.d->metadataCarrier);
#ifdef TESSARO_HAVE_EXIV2
    std::swap(d->iptc, other.d->iptc);
#endif
}

void ImageReader::run()
{
    QString file;
    RawCancel cancel;
    {
        QMutexLocker lock(&d->mutex);
        file = d->path;
        cancel = d->rawCancel;
        d->author.clear();
        d->comment.clear();
        d->metadataCarrier.reset();
        d->thumbnailWidth = -1;
#ifdef TESSARO_HAVE_EXIV2
        d->iptc = SourceIptc();
#endif
    }

    // Only the header and the metadata: the pixels are decoded by the opener.
    int droppedExif = 0, rawThumbnailWidth = -1;
    const bool raw = ImageOpen::isRawPath(file);
    std::unique_ptr<GuardedImage::SharedReservation> reserved;
    QByteArray jpegHeader;
    Bitmap source(raw ? loadRawMetadata(file, &rawThumbnailWidth, cancel)
                      : loadImageFile(file, &droppedExif, reserved, &jpegHeader));
    if (droppedExif > 0)
        qDebug().noquote() << warning("broken EXIF block skipped:") << file;
    if (!source) {
        qDebug().noquote() << warning("FreeImage: can't open file") << file;
        return;
    }
#ifdef TESSARO_HAVE_EXIV2
    SourceIptc iptc;
    if (!raw)
        iptc = readSourceIptc(file, jpegHeader);
    jpegHeader.clear();
    if (iptc.damaged)
        qDebug().noquote() << warning("damaged IPTC block: the fields after the damage are left out:") << file;
#endif

    int thumbnailWidth = rawThumbnailWidth;
    if (FIBITMAP *thumbnail = FreeImage_GetThumbnail(source.get()))
        thumbnailWidth = int(FreeImage_GetWidth(thumbnail));

    // Keeps every metadata model and the resolution in 64 pixels until the next save.
    Bitmap carrier(FreeImage_Allocate(8, 8, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (carrier && !FreeImage_CloneMetadata(carrier.get(), source.get()))
        carrier.reset();
    const int dpi = int(std::lround(FreeImage_GetDotsPerMeterX(source.get()) / DotsPerMeterPerInch));

    ReadResult found;
    readTags(source.get(), found);
    source.reset();
    reserved.reset();

    {
        QMutexLocker lock(&d->mutex);
        d->metadataCarrier = std::move(carrier);
        d->thumbnailWidth = thumbnailWidth;
        d->dpi = dpi;
        d->author = found.author;
        d->comment = found.comment;
#ifdef TESSARO_HAVE_EXIV2
        d->iptc = std::move(iptc);
#endif
        for (auto it = found.values.cbegin(); it != found.values.cend(); ++it)
            d->metadata.insert(it.key(), it.value());
    }
    emit fillMeta();
}

std::atomic<bool> ImageReader::s_directJpeg{true};

void ImageReader::setDirectJpeg(bool on)
{
    s_directJpeg.store(on);
}

std::atomic<bool> ImageReader::s_directPng{true};

void ImageReader::setDirectPng(bool on)
{
    s_directPng.store(on);
}

QString ImageReader::saveError() const
{
    QMutexLocker lock(&d->mutex);
    return d->saveError;
}

bool ImageReader::save(QImage *image, const QString &path, int flags)
{
    {
        QMutexLocker lock(&d->mutex);
        d->saveError.clear();
    }
    if (!image || image->isNull() || image->width() <= 0 || image->height() <= 0)
        return false;
    const FREE_IMAGE_FORMAT fif = writableFormat(path);
    if (fif == FIF_UNKNOWN)
        return false;
    waitForRead();

    QString author, comment;
    bool deleteExif = false, deleteGps = false, deleteMetadata = false, carriesExifBlock = false;
    int dpi = -1, thumbnailWidth = -1, orientation = 0;
    {
        QMutexLocker lock(&d->mutex);
        author = d->author;
        comment = d->comment;
        deleteExif = d->deleteExif;
        deleteGps = d->deleteGps;
        deleteMetadata = d->deleteMetadata;
        dpi = d->dpi;
        thumbnailWidth = d->thumbnailWidth;
        orientation = ImageOpen::orientationValue(d->metadata);
        carriesExifBlock = d->metadataCarrier && FreeImage_GetMetadataCount(FIMD_EXIF_RAW, d->metadataCarrier.get()) > 0;
    }
#ifdef TESSARO_HAVE_EXIV2
    const bool dropExif = deleteExif;
    // The formats FreeImage writes IPTC for get the source's own datasets instead.
    Exiv2::IptcData iptc;
    bool ownIptc = false;
    if (!deleteMetadata && (fif == FIF_JPEG || fif == FIF_TIFF)) {
        QMutexLocker lock(&d->mutex);
        ownIptc = d->iptc.found && d->metadataCarrier;
        iptc = d->iptc.data;
    }
    QByteArray tiffIptc;
    if (ownIptc && fif == FIF_TIFF && !iptc.empty()) {
        const Exiv2::DataBuf block = Exiv2::IptcParser::encode(iptc);
        tiffIptc = QByteArray(reinterpret_cast<const char *>(block.pData_), int(block.size_));
    }
#else
    // Without a way to edit the EXIF block, GPS can only go with the whole block.
    const bool dropExif = deleteExif || deleteGps;
#endif

    // Only the JPEG writer re-emits the source's EXIF block with its orientation tag; every other
    // output must get its pixels upright.
    const bool keepsOrientation = fif == FIF_JPEG && !deleteMetadata && !dropExif && carriesExifBlock;
    if (!keepsOrientation || orientation < 2 || orientation > 8)
        orientation = 0;
    if (orientation)
        *image = ImageOpen::undoOrientation(*image, orientation);

    const QImage rgb = ImageOpen::toRgb888(*image);
    // A plain-quality JPEG gets its pixels straight from libjpeg and its marker segments from the
    // FreeImage writer run on a tiny bitmap with the same metadata, thumbnail and resolution: the
    // same bytes as FreeImage writing the whole image, without its bitmap copy and per-row work.
    const bool directJpeg = fif == FIF_JPEG && (flags & ~0x7F) == 0 && s_directJpeg.load();
    const int quality = (flags & 0x7F) == 0 ? 75 : (flags & 0x7F);
    // Likewise a PNG without interlace: its image data comes from the band encoder, its other
    // chunks from the FreeImage writer run on the tiny bitmap. FreeImage takes a zlib level from
    // the low four bits and leaves zlib's default for any other value.
    const bool directPng = fif == FIF_PNG && (flags & (PNG_INTERLACED | PNG_Z_NO_COMPRESSION)) == 0
        && s_directPng.load();
    const int level = (flags & 0x0F) >= 1 && (flags & 0x0F) <= 9 ? (flags & 0x0F) : PngWriter::DefaultLevel;
    const bool direct = directJpeg || directPng;
    // The frame is encoded beside the thumbnail and the marker segments.
    std::future<QByteArray> frame;
    if (directJpeg)
        frame = std::async(std::launch::async, [&rgb, quality] { return JpegWriter::encodeFrame(rgb, quality); });
    else if (directPng)
        frame = std::async(std::launch::async, [&rgb, level] { return PngWriter::encodeImageData(rgb, level); });

    Bitmap dib;
    Bitmap carrier;
    Bitmap thumbnail;
    if (direct && thumbnailWidth > 0)
        thumbnail = rowParallelThumbnail(rgb, thumbnailWidth);
    if (!direct || (thumbnailWidth > 0 && !thumbnail)) {
        dib = toBitmap(rgb);
        if (!dib)
            return false;
    }
    if (direct) {
        carrier.reset(FreeImage_Allocate(16, 16, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                         FI_RGBA_BLUE_MASK));
        if (!carrier)
            return false;
    }
    FIBITMAP *target = direct ? carrier.get() : dib.get();
    if (!deleteMetadata) {
        QMutexLocker lock(&d->mutex);
        if (d->metadataCarrier)
            FreeImage_CloneMetadata(target, d->metadataCarrier.get());
    }
    dropUnwritableXmp(target, fif == FIF_JPEG);
    orderJoinedIptcFields(target);
#ifdef TESSARO_HAVE_EXIV2
    if (ownIptc) {
        FreeImage_SetMetadata(FIMD_IPTC, target, nullptr, nullptr);
        // A stand-in for FreeImage to write the tag of, which is then pointed at the whole block.
        if (!tiffIptc.isEmpty())
            FreeImage_SetMetadataKeyValue(FIMD_IPTC, target, "ObjectName", "-");
    }
#endif
    if (dropExif)
        removeExifModels(target);
    else if (deleteGps)
        FreeImage_SetMetadata(FIMD_EXIF_GPS, target, nullptr, nullptr);
    FreeImage_SetMetadataKeyValue(FIMD_EXIF_MAIN, target, "Artist", author.toUtf8().constData());
    FreeImage_SetMetadataKeyValue(FIMD_EXIF_MAIN, target, "XPComment", comment.toUtf8().constData());

    if (thumbnailWidth > 0) {
        if (!thumbnail)
            thumbnail.reset(FreeImage_MakeThumbnail(dib.get(), thumbnailWidth, TRUE));
        if (thumbnail)
            FreeImage_SetThumbnail(target, thumbnail.get());
        thumbnail.reset();
    }
    if (direct)
        dib.reset();
    if (dpi > 0) {
        const unsigned dotsPerMeter = unsigned(std::lround(dpi * DotsPerMeterPerInch));
        FreeImage_SetDotsPerMeterX(target, dotsPerMeter);
        FreeImage_SetDotsPerMeterY(target, dotsPerMeter);
    }

    // Encoded in memory first: the target is only replaced by a complete file.
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(FreeImage_OpenMemory());
    if (!memory)
        return false;
    if (!FreeImage_SaveToMemory(fif, target, memory.get(), flags)) {
        // A JPEG has one 64 KB segment for the IPTC block and FreeImage refuses a larger one: the
        // picture is saved without it rather than not at all.
        if (FreeImage_GetMetadataCount(FIMD_IPTC, target) == 0)
            return false;
        FreeImage_SetMetadata(FIMD_IPTC, target, nullptr, nullptr);
        memory.reset(FreeImage_OpenMemory());
        if (!memory || !FreeImage_SaveToMemory(fif, target, memory.get(), flags))
            return false; // not the IPTC block's fault: nothing to say about it
        qDebug().noquote() << warning("IPTC left out of the saved file: it does not fit the format");
    }
    BYTE *bytes = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &bytes, &size) || !bytes || size == 0)
        return false;
#ifdef TESSARO_HAVE_EXIV2
    if (!tiffIptc.isEmpty() && FreeImage_GetMetadataCount(FIMD_IPTC, target) > 0) {
        tiffIptc = pointTiffIptcAt(bytes, size, tiffIptc);
        if (tiffIptc.isEmpty()) {
            FreeImage_SetMetadata(FIMD_IPTC, target, nullptr, nullptr);
            memory.reset(FreeImage_OpenMemory());
            if (!memory || !FreeImage_SaveToMemory(fif, target, memory.get(), flags)
                || !FreeImage_AcquireMemory(memory.get(), &bytes, &size) || !bytes || size == 0)
                return false;
            qDebug().noquote() << warning("IPTC left out of the saved file: it does not fit the format");
        }
    } else {
        tiffIptc.clear();
    }
#endif
    dib.reset();
    QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));

#ifdef TESSARO_HAVE_EXIV2
    if (fif == FIF_JPEG
        && !finishJpegExif(encoded, author, comment, dropExif, deleteGps, orientation, ownIptc ? &iptc : nullptr))
        return false;
#endif

    // The small file's segments up to its frame, then the frame of the whole image, written one
    // after the other (the frame is megabytes: no joined copy).
    QByteArray pixels;
    if (directJpeg) {
        const int header = JpegWriter::headerLength(encoded);
        pixels = frame.get();
        if (header <= 0 || pixels.isEmpty())
            return false;
        encoded.truncate(header);
    } else if (directPng) {
        // The small file's chunks around the image data of the whole image.
        encoded = PngWriter::splice(encoded, rgb.width(), rgb.height(), frame.get());
        if (encoded.isEmpty())
            return false;
    }

    WholeFile file(path);
#ifndef TESSARO_HAVE_EXIV2
    const QByteArray tiffIptc;
#endif
    const bool written =
        file.open() && file.write(encoded) && file.write(pixels) && file.write(tiffIptc) && file.commit();
    if (!written) {
        QMutexLocker lock(&d->mutex);
        d->saveError = file.error();
    }
    return written;
}

QString formatRational(qint32 numerator, qint32 denominator)
{
    if (denominator == 0)
        return QString();
    if (numerator < denominator && numerator != 0)
        return QStringLiteral("1/") + QString::number(denominator / numerator);
    return QString::number(double(numerator) / double(denominator), 'g', 6);
}

QString formatFNumber(float value)
{
    const QVector<double> &stops = ImageReader::fNumbers();
    const double v = value;
    if (v < stops.first())
        return QString::number(stops.first(), 'g', 6);
    if (v > stops.last())
        return QString::number(stops.last(), 'g', 6);
    for (int i = 0; i + 1 < stops.size(); ++i) {
        const double lo = stops[i];
        const double hi = stops[i + 1];
        const double mid = (lo + hi) / 2;
        if (v < mid && v >= lo)
            return QString::number(lo, 'g', 6);
        if (v >= mid && v < hi)
            return QString::number(hi, 'g', 6);
    }
    // Only the last stop itself gets here.
    return QString::number(v, 'f', 1);
}
