#pragma once
// A structural check of EXIF blocks before FreeImage parses them: its parser trusts offsets and
// counts from the file and reads past the block when they point outside it.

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

} // namespace ExifGuard
