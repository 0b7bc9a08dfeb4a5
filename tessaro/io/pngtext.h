#pragma once
// Compressed PNG text is inflated by every reader that meets it, libpng up to 8 MB a chunk and a
// thousand chunks a file: a 7 MB file of such chunks costs half a minute on each read. Readers are
// handed a view of the file whose compressed text, all chunks together, inflates to a bounded
// amount; the chunks past it are left out. Header and source both compile into the print program.

#include <QIODevice>
#include <QVector>
#include <memory>

namespace PngText {

// What the compressed text chunks of one file may inflate to, together. Text a photo carries
// (comments, an XMP packet) is far smaller.
constexpr qint64 MaxInflatedBytes = qint64(1) << 20;

// Reads a PNG with some of its chunks left out; every other chunk whole and in order, so each
// keeps its checksum. Read-only and seekable; the source must stay open while the view is used.
class View : public QIODevice {
public:
    struct Piece {
        qint64 viewAt;
        qint64 sourceAt;
        qint64 length;
    };
    View(QIODevice &source, QVector<Piece> pieces, int dropped);

    // Chunks left out.
    int droppedChunks() const { return m_dropped; }

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_source;
    QVector<Piece> m_pieces;
    int m_dropped = 0;
    qint64 m_pos = 0;
};

// A view of the PNG `source` without the compressed text chunks (zTXt, compressed iTXt) that do
// not inflate whole within what is left of `maxInflated`: what each inflates counts against it,
// kept or not, and once it is spent the later ones are left out uninflated, so the check inflates
// no more than the bound either. Null when nothing is left out or the source is no PNG. The
// source is left at its start.
std::unique_ptr<View> bounded(QIODevice &source, qint64 maxInflated = MaxInflatedBytes);

} // namespace PngText
