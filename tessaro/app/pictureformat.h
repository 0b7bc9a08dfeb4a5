#pragma once
// The format of a picture told from its first bytes, never by the toolkit's plugins: their
// content checks would hand icons and vector pictures to decoders whose size answer parses the
// whole file or says nothing about what decoding takes. Only JPEG, PNG, TIFF, GIF and BMP are
// told; the name is the one the toolkit gives their decoders. Header-only: the print program
// compiles the guarded reader in without the editor's library.

#include <QByteArray>

namespace PictureFormat {

// How many first bytes tell the format.
constexpr int HeadBytes = 8;

// "jpeg", "png", "tiff", "gif", "bmp", or empty for any other content.
inline QByteArray ofHead(const QByteArray &head)
{
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return QByteArrayLiteral("jpeg");
    if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QByteArrayLiteral("tiff");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

} // namespace PictureFormat
