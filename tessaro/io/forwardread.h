#pragma once
// Reads a device forward in blocks of its own, for walks over a picture's structure (markers,
// chunks) that look at a few bytes and skip the rest: a byte at a time through the device, or a
// seek per skip, takes seconds on a large file. Header-only: the print program compiles the
// guarded reader in without the editor's library.

#include <QIODevice>
#include <algorithm>
#include <cstring>

class ForwardRead {
public:
    // Starts at the device's current position.
    explicit ForwardRead(QIODevice &device) : m_device(device) {}
    ForwardRead(const ForwardRead &) = delete;
    ForwardRead &operator=(const ForwardRead &) = delete;

    // The offset in the device of the next byte.
    qint64 pos() const { return m_device.pos() - (m_end - m_at); }

    bool byte(uchar &b)
    {
        if (m_at == m_end && !refill())
            return false;
        b = m_buffer[m_at++];
        return true;
    }

    // Up to `count` bytes; fewer at the end of the data.
    qint64 read(char *out, qint64 count)
    {
        qint64 done = 0;
        while (done < count) {
            if (m_at == m_end && !refill())
                break;
            const qint64 n = std::min<qint64>(count - done, m_end - m_at);
            std::memcpy(out + done, m_buffer + m_at, size_t(n));
            m_at += int(n);
            done += n;
        }
        return done;
    }

    // False when the data ends first.
    bool skip(qint64 count)
    {
        const qint64 held = m_end - m_at;
        if (count <= held) {
            m_at += int(count);
            return true;
        }
        const qint64 target = m_device.pos() + (count - held);
        m_at = m_end = 0;
        if (target > m_device.size())
            return false;
        return m_device.seek(target);
    }

    // Moves past the next 0xFF byte; false when there is none.
    bool pastNext0xFF()
    {
        for (;;) {
            if (m_at == m_end && !refill())
                return false;
            const void *found = std::memchr(m_buffer + m_at, 0xFF, size_t(m_end - m_at));
            if (found) {
                m_at = int(static_cast<const uchar *>(found) - m_buffer) + 1;
                return true;
            }
            m_at = m_end;
        }
    }

private:
    bool refill()
    {
        const qint64 n = m_device.read(reinterpret_cast<char *>(m_buffer), sizeof m_buffer);
        m_at = 0;
        m_end = n > 0 ? int(n) : 0;
        return m_end > 0;
    }

    QIODevice &m_device;
    uchar m_buffer[65536];
    int m_at = 0;
    int m_end = 0;
};
