#pragma once
// The document state file: a whole edit state as one flat key/value map, serialised with a
// version 7 data stream (big-endian count, then key and typed value per entry, keys descending).
//
// Preset::toFile and Preset::fromFile are the file-level entry points; the pieces below are
// exposed for the tests and the fuzz target.
//
// The file is outside input. It is parsed here rather than by the toolkit's variant loader, which
// trusts stored lengths inside its type loaders: only the value types the writer produces are
// accepted, and every length is checked against the bytes that remain.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariantMap>

class Document;
class Preset;
class QImage;

// The negative of an image in place: every byte of every scan line, padding included, becomes its
// complement. A null image stays null. Shared by the colour-state switch and the state file.
void invertImage(QImage &image);

namespace StateFile {

// The file name inside the folder the caller gives.
extern const QString FileName;

// Largest file read at all; larger ones are damage.
constexpr qint64 MaxFileBytes = qint64(1) << 30;
// Largest embedded picture decoded: the biggest photo the editor keeps open (78,643,200 bytes of
// 24-bit RGB).
constexpr qint64 MaxImagePixels = 78643200 / 3;
// Most text layers a file may hold; a larger or negative count reads as an empty list.
constexpr int MaxLabels = 10000;

// The memory the pictures and masks of one file may take together: eight times the photo as
// 32-bit pixels, within these bounds. A file that asks for more is refused as damaged.
constexpr qint64 MinReadBudget = qint64(256) << 20;
constexpr qint64 MaxReadBudget = qint64(2) << 30;

// The budget for a photo of `photo`.
qint64 readBudget(const QSize &photo);

// `image` in `format` ("JPG", "PNG") as bytes for the map; a null image gives empty bytes.
QByteArray encodeImage(const QImage &image, const char *format, int quality = -1);
// Decodes picture bytes read from the map into `image`; on any failure `image` stays as it was and
// the reason is logged under `key`. Only the formats written (JPEG, PNG), told from the first bytes,
// are decoded, only up to MaxImagePixels and only at the size their header declares.
void decodeImage(const QByteArray &bytes, QImage &image, const QString &key);

// The map of `preset` with `viewScale` as "scale".
QVariantMap toMap(const Preset &preset, float viewScale);
// `map` as file content: version 7 data stream, the toolkit's own map serialisation.
QByteArray serialize(const QVariantMap &map);

// Parses file content into `map`. False, with the reason in `error`, for anything the writer does
// not produce: a truncated entry, a length beyond the data, a value type outside the accepted
// set. Bytes after the last entry are ignored.
bool parse(const QByteArray &data, QVariantMap &map, QString *error = nullptr);

// Reads `map` into `preset` and, when given, the document's view scale and images. Missing keys
// follow the file's rules (zero, kept or list emptied). Fails, with the reason in `error`, only
// when the pictures (judged from their headers, before any is decoded) and the masks the map asks
// for exceed the read budget of the photo `preset` holds, or the masks' stamping exceeds its
// bound; `preset` is then partly read and must be dropped, and the document is untouched.
bool apply(const QVariantMap &map, Preset &preset, Document *document, QString *error = nullptr);

// parse() then apply() on a copy of `preset`, which replaces it only when both succeeded.
// `source` names the data in log messages.
bool read(const QByteArray &data, Preset &preset, Document *document, const QString &source);

using ::invertImage;

} // namespace StateFile
