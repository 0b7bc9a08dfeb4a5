#include "io/pngtext.h"

#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

#include "io/forwardread.h"

namespace PngText {

View::View(QIODevice &source, QVector<Piece> pieces, int dropped)
    : m_source(source), m_pieces(std::move(pieces)), m_dropped(dropped)
{
    // Unbuffered: the position is the view's own, read straight from the source's pieces.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 View::size() const
{
    return m_pieces.isEmpty() ? 0 : m_pieces.last().viewAt + m_pieces.last().length;
}

bool View::seek(qint64 pos)
{
    if (pos < 0 || !QIODevice::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

qint64 View::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), m_pos,
                                  [](qint64 pos, const Piece &p) { return pos < p.viewAt; });
    if (piece != m_pieces.cbegin())
        --piece;
    for (; done < maxSize && piece != m_pieces.cend(); ++piece) {
        const qint64 offset = m_pos - piece->viewAt;
        if (offset < 0 || offset >= piece->length)
            continue;
        const qint64 want = std::min(maxSize - done, piece->length - offset);
        if (!m_source.seek(piece->sourceAt + offset))
            break;
        const qint64 n = m_source.read(data + done, want);
        if (n <= 0)
            break;
        done += n;
        m_pos += n;
        if (n < want)
            break;
    }
    return done;
}

namespace {

// Inflates one chunk's compressed text (`length` bytes ahead in `in`) without keeping it, and
// gives how much came out, stopping once that is past `most`. `complete` tells whether the
// stream ended within `most` and within the chunk.
qint64 inflated(ForwardRead &in, qint64 length, qint64 most, z_stream &zs, bool &complete)
{
    static thread_local unsigned char out[65536];
    unsigned char input[16384];
    complete = false;
    if (inflateReset(&zs) != Z_OK)
        return 0;
    qint64 total = 0, consumed = 0;
    for (;;) {
        if (zs.avail_in == 0) {
            const qint64 n = in.read(reinterpret_cast<char *>(input), std::min<qint64>(sizeof input, length - consumed));
            if (n <= 0)
                break;
            consumed += n;
            zs.next_in = input;
            zs.avail_in = uInt(n);
        }
        zs.next_out = out;
        zs.avail_out = sizeof out;
        const int status = inflate(&zs, Z_NO_FLUSH);
        total += qint64(sizeof out - zs.avail_out);
        if (total > most || (status != Z_OK && status != Z_STREAM_END))
            break;
        if (status == Z_STREAM_END) {
            complete = true;
            break;
        }
    }
    zs.avail_in = 0;
    return total;
}

// Reads a NUL-terminated field of at most `most` bytes; false without its NUL within `left`.
bool skipField(ForwardRead &in, qint64 &left, int most)
{
    for (int i = 0; i <= most && left > 0; ++i) {
        uchar c = 0;
        if (!in.byte(c))
            return false;
        --left;
        if (c == 0)
            return true;
    }
    return false;
}

struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() { ready = inflateInit(&zs) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
};

} // namespace

std::unique_ptr<View> bounded(QIODevice &source, qint64 maxInflated)
{
    if (!source.seek(0))
        return nullptr;
    const qint64 size = source.size();
    QVector<View::Piece> pieces;
    int dropped = 0;
    {
        ForwardRead in(source);
        char signature[8];
        if (in.read(signature, 8) != 8 || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) {
            source.seek(0);
            return nullptr;
        }
        Inflater inflater;
        qint64 left = maxInflated; // below zero once spent
        qint64 kept = 0;           // where the run of kept bytes started in the source
        qint64 viewAt = 0;
        auto leaveOut = [&](qint64 from, qint64 to) {
            if (from > kept)
                pieces.append(View::Piece{viewAt, kept, from - kept});
            viewAt += std::max<qint64>(0, from - kept);
            kept = to;
            ++dropped;
        };
        for (;;) {
            const qint64 start = in.pos();
            uchar head[8];
            if (in.read(reinterpret_cast<char *>(head), 8) != 8)
                break;
            const quint32 length = qFromBigEndian<quint32>(head);
            if (length > 0x7FFFFFFFu)
                break; // libpng refuses the file here
            const qint64 end = start + 12 + qint64(length);
            if (std::memcmp(head + 4, "IEND", 4) == 0)
                break;
            const bool ztxt = std::memcmp(head + 4, "zTXt", 4) == 0;
            const bool itxt = std::memcmp(head + 4, "iTXt", 4) == 0;
            if (ztxt || itxt) {
                qint64 rest = length;
                bool compressed = ztxt;
                bool sound = skipField(in, rest, 79); // the keyword
                if (sound && itxt) {
                    uchar flag = 0, method = 0;
                    sound = rest >= 2 && in.byte(flag) && in.byte(method);
                    rest -= 2;
                    compressed = flag != 0;
                    // The language tag and the translated keyword.
                    if (sound && compressed)
                        sound = skipField(in, rest, int(std::min<qint64>(rest, INT_MAX - 1)))
                            && skipField(in, rest, int(std::min<qint64>(rest, INT_MAX - 1)));
                } else if (sound) {
                    uchar method = 0;
                    sound = rest >= 1 && in.byte(method);
                    rest -= 1;
                }
                if (compressed) {
                    // Whatever is inflated counts, whether the chunk is kept or not: once the
                    // bound is spent, later chunks are left out uninflated.
                    bool complete = false;
                    if (sound && left >= 0 && inflater.ready)
                        left -= inflated(in, rest, left, inflater.zs, complete);
                    if (!complete)
                        leaveOut(start, end);
                }
            }
            if (!in.skip(end - in.pos()))
                break;
        }
        if (dropped > 0 && kept < size)
            pieces.append(View::Piece{viewAt, kept, size - kept});
    }
    source.seek(0);
    if (dropped == 0)
        return nullptr;
    return std::make_unique<View>(source, std::move(pieces), dropped);
}

} // namespace PngText
