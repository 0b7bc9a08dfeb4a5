#pragma once
// A structural check of EXIF blocks before FreeImage parses them: its parser trusts offsets and
// counts from the file and reads past the block when they point outside it. And the check of an
// XMP packet before a save carries it into another file.

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace ExifGuard {

// True when the TIFF structure of an EXIF block (from its byte-order mark on) keeps every
// directory, tag value, sub-directory and embedded thumbnail inside the block, uses known value
// types and visits no directory twice. An embedded JPEG thumbnail must pass jpegHeader itself.
bool isSound(const uchar *tiff, qint64 size);

// The markers of a JPEG from the start of image up to and including the start-of-scan header,
// followed by an end-of-image marker: everything a metadata read needs. EXIF segments that fail
// isSound are left out and counted in `dropped`. Empty when the data does not start as a JPEG.
QByteArray jpegHeader(QIODevice &device, int *dropped = nullptr);

// The deepest an XMP packet's elements may nest: real packets nest a dozen levels, and readers
// that descend one call per level fail on thousands, or overflow their stack.
constexpr int MaxXmpDepth = 100;
// The longest packet a JPEG's one XMP segment holds after its namespace header.
constexpr qint64 MaxJpegXmp = 65535 - 2 - 29;

// Why the XMP packet `packet` of `size` bytes cannot be written validly (into a JPEG when
// `jpeg`): nested deeper than MaxXmpDepth, or too long for the JPEG's segment. Empty when it can.
QString xmpProblem(const char *packet, qint64 size, bool jpeg);

} // namespace ExifGuard
