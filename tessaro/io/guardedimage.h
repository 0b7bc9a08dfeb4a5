#pragma once
// The one way the editor decodes a picture it is handed (a photo to open, a folder neighbour's
// thumbnail, a catalogue picture, a background, a sticker, a pasted or downloaded picture): the
// size the header declares is read first and decides, before any pixel is decoded, whether the
// picture is decoded whole, decoded reduced (JPEG in the DCT, PNG and common TIFF row by row,
// the rest whole and scaled by bands when that fits the budget) or refused with a log line.
// Every decode reserves its working memory from one budget shared by all threads, so parallel
// readers never add up to more than one large decode. Camera RAW is not read here.
// The format is told from the file's first bytes, never by the toolkit's plugins: only JPEG,
// PNG, TIFF, GIF and BMP are read, each by its own decoder named explicitly. Icons, vector
// pictures and the other plugins' formats are refused before any of their code sees the file
// (an icon's directory or a vector picture's size says nothing about what decoding it takes).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "io/imageopen.h"

class QIODevice;

namespace GuardedImage {

// Thumbnails, previews and tiles need no more than this working memory each.
constexpr qint64 SmallDecodeBytes = qint64(128) << 20;
// What all decodes running at one moment may hold together.
constexpr qint64 SharedDecodeBytes = ImageOpen::MaxDecodeBytes;

struct Result {
    ImageOpen::DecodeResult outcome = ImageOpen::DecodeResult::Failed;
    QImage image;                 // set only on Full and Reduced
    ImageOpen::Declared declared; // what the header said
    // The most the chosen decode allocates (pixels, rows, buffered coefficients), as estimated
    // before it started; for a refusal, what it would have needed.
    qint64 workingBytes = 0;
};

// The format the first bytes show, as the toolkit names its decoder ("jpeg", "png", "tiff",
// "gif", "bmp"), or empty for any other content. Leaves the device at its start.
QByteArray sniff(QIODevice &device);

// What the header declares, read without decoding pixels. The device must allow seeking.
ImageOpen::Declared declare(QIODevice &device);
ImageOpen::Declared declare(const QString &path);

struct Options {
    ImageOpen::DecodeLimits limits;
    // When valid only this much is needed (a thumbnail, a preview): the result is reduced to the
    // smallest size with the picture's proportions that covers it, never enlarged.
    QSize cover;
    // Transparency matters (stickers, cliparts, their previews): a reduced picture with alpha is
    // decoded whole and scaled with its alpha when that fits the budget. Otherwise reduced
    // pictures come out as 24-bit RGB.
    bool keepAlpha = false;
    // The caller turns the picture into 24-bit RGB anyway: a colour JPEG decoded whole may come
    // out in that format straight away (same pixels, no 32-bit copy).
    bool rgb888 = false;
};

// Decodes within the options' limits. `name` is how the log names the picture. Camera RAW is
// not read here (it gives Failed).
Result read(const QString &path, const Options &options = Options());
Result read(QIODevice &device, const QString &name, const Options &options = Options());
Result readData(const QByteArray &bytes, const QString &name, const Options &options = Options());

// Thumbnails, catalogue previews: the small budget, reduced to cover `cover`.
Options thumbnail(const QSize &cover, bool keepAlpha = false);

// The picture at `path` within the open road's limits (reduced when larger), alpha kept, or
// null after a log line: catalogue pictures, stickers, textures, backgrounds and the like.
// With a valid `cover`, reduced to cover it within the small budget.
QImage load(const QString &path, const QSize &cover = QSize());
QImage loadData(const QByteArray &bytes, const QString &name, const QSize &cover = QSize());

// The size a picture of `size` is decoded at to cover `cover`: the shorter side brought to
// cover's matching side (integer arithmetic, the folder strip's rule), or the other side when
// that does not cover; never larger than `size`, never empty.
QSize coverSize(const QSize &size, const QSize &cover);

// Holds `bytes` of the shared budget while it lives, waiting until they fit beside the running
// decodes: pictures decoded elsewhere (camera RAW, in its helper) count in the budget too.
class SharedReservation {
public:
    explicit SharedReservation(qint64 bytes);
    ~SharedReservation();
    SharedReservation(const SharedReservation &) = delete;
    SharedReservation &operator=(const SharedReservation &) = delete;

private:
    qint64 m_bytes;
};

// Working memory currently reserved by running decodes (for tests).
qint64 reservedBytes();
// Thumbnails scaled from another decode of the same file instead of decoded (for tests).
int sharedThumbnails();

} // namespace GuardedImage
