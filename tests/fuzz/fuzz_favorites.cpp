// Favourites file "favorite.dat" reader: any input must be read or refused without reading past
// its end or allocating for a count the data cannot hold, and what is read writes back to a
// stream that reads to the same list.
#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "panels/favoritefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer in;
    in.setData(input);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    QStringList list;
    FavoriteFile::read(in, list);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!FavoriteFile::write(out, list))
        __builtin_trap();
    out.close();
    out.open(QIODevice::ReadOnly);
    QStringList again;
    if (!FavoriteFile::read(out, again) || again != list)
        __builtin_trap();
    return 0;
}
