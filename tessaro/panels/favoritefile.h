#pragma once
// The effects favourites file "favorite.dat": a version 7 data stream of a 32-bit count and that
// many strings (a 32-bit byte length, 0xFFFFFFFF for a null string, then UTF-16 big-endian).

#include <QStringList>

class QIODevice;

namespace FavoriteFile {

// Reads string by string; stops at the first one the rest of the data cannot hold, keeping those
// before it. A count larger than the data could hold is refused before anything is read.
// Returns true when the whole list was read.
bool read(QIODevice &device, QStringList &list);
bool write(QIODevice &device, const QStringList &list);

} // namespace FavoriteFile
