#pragma once
// Pictures kept compressed: the edit history keeps the pictures of its earlier steps so (a photo
// in 24 MP is 72 MB a picture). Rows are stored as their differences from the row above, each
// band of rows starting whole, and every band is entropy-coded on its own, so packing and
// unpacking run on all cores. Unpacking gives back the same bytes, row padding included, and the
// same resolution, colour table, colour space and texts.

#include <QImage>
#include <QSize>

#include <array>
#include <memory>
#include <vector>

class Preset;

class PackedPicture {
public:
    // Null when `image` is null, has fewer than 8 bits a pixel, or memory is short.
    static std::shared_ptr<const PackedPicture> pack(const QImage &image);

    // The picture; null when memory is short.
    QImage unpack() const;

    // The bytes this holds.
    qint64 bytes() const { return m_bytes; }
    // The cacheKey of the packed image: an image with that key holds the same pixels.
    qint64 key() const { return m_key; }
    QSize size() const { return m_size; }
    QImage::Format format() const { return m_format; }

private:
    QImage header; // 1 x 1, carrying what the image carries besides its pixels
    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    qsizetype bytesPerLine = 0;
    qint64 m_key = 0;
    qint64 m_bytes = 0;
    std::vector<std::vector<unsigned char>> bands;
};

// Snapshots of the history keep a packed picture as a stand-in image in the picture's field: a
// 1 x 1 image that keeps the packed picture alive as long as any copy of it lives, so a snapshot
// copied, moved or dropped carries its packed pictures along.
namespace PackedPictures {

// The working images of a Preset, in this order.
enum Field : int { CroppedFile, MainFile, Origin, Source, Coloring, Main, Count };
const std::array<QImage Preset::*, Count> &fields();

// A stand-in for `packed`; null when `packed` is.
QImage standIn(std::shared_ptr<const PackedPicture> packed);
// The packed picture `image` stands in for; null for any other image.
std::shared_ptr<const PackedPicture> packedOf(const QImage &image);
// The key of the picture `image` is or stands in for (0 for a null image).
qint64 key(const QImage &image);
// Leaves every working image of `preset` null (a copy kept for its values alone).
void drop(Preset &preset);
// Whether a field of `snapshot` holds a stand-in.
bool holdsPacked(const Preset &snapshot);
// Puts the pictures of the stand-ins of `snapshot` back into its fields, one image for fields
// that stood in for the same picture; false (nothing changed) when memory is short.
bool unpack(Preset &snapshot);

} // namespace PackedPictures
