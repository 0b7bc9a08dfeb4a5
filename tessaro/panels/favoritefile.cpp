/*
 * Stores the favourites list on a device and loads it back. Both directions fix the same stream
 * version, so the bytes do not change with the Qt release, and the reader checks the count and
 * each length against the bytes left before it allocates.
 */
#include "panels/favoritefile.h"

#include <QDataStream>
#include <QIODevice>

namespace FavoriteFile {

bool read(QIODevice &device, QStringList &list)
{
    list.clear();
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    // Each string needs at least its 4-byte length.
    if (qint64(count) > device.bytesAvailable() / 4)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 bytes = 0;
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            return false;
        // Tested before the length check, because this marker is odd and would be refused there.
        if (bytes == 0xFFFFFFFFu) {
            list << QString();
            continue;
        }
        // A length the rest of the data cannot hold is not allocated.
        if (bytes % 2 != 0 || qint64(bytes) > device.bytesAvailable())
            return false;
        QByteArray raw(int(bytes), Qt::Uninitialized);
        if (in.readRawData(raw.data(), int(bytes)) != int(bytes))
            return false;
        QString text(int(bytes / 2), Qt::Uninitialized);
        // Joins the high byte first whatever the host's order: bytes 04 10 become 0x0410.
        for (int k = 0; k < text.size(); ++k)
            text[k] = QChar(ushort((uchar(raw.at(2 * k)) << 8) | uchar(raw.at(2 * k + 1))));
        list << text;
    }
    return true;
}

bool write(QIODevice &device, const QStringList &list)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(list.size());
    for (const QString &text : list)
        out << text;
    return out.status() == QDataStream::Ok;
}

} // namespace FavoriteFile
