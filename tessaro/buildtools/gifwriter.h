// Animated GIF writing for the build tools: Qt reads GIF but cannot write it. One global palette
// of up to 256 colours, 8-bit LZW codes growing from 9 to 12 bits, a loop for ever.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

#include <algorithm>
#include <vector>

namespace Gif {

inline void putShort(QByteArray &out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

class BitWriter {
public:
    void write(int code, int bits)
    {
        buffer |= quint32(code) << used;
        used += bits;
        while (used >= 8) {
            bytes.append(char(buffer & 0xff));
            buffer >>= 8;
            used -= 8;
        }
    }
    QByteArray finish()
    {
        if (used > 0)
            bytes.append(char(buffer & 0xff));
        buffer = 0;
        used = 0;
        return bytes;
    }

private:
    QByteArray bytes;
    quint32 buffer = 0;
    int used = 0;
};

// LZW with 8-bit symbols: a full table starts over with a clear code.
inline QByteArray lzw(const std::vector<uchar> &indices)
{
    constexpr int MinCodeSize = 8;
    constexpr int Clear = 1 << MinCodeSize;
    constexpr int End = Clear + 1;
    std::vector<int> next(4096 * 256, 0);
    BitWriter out;
    int codeSize = MinCodeSize + 1;
    int maxCode = End;
    out.write(Clear, codeSize);
    int current = indices.empty() ? 0 : indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const int symbol = indices[i];
        int &child = next[size_t(current) * 256 + size_t(symbol)];
        if (child) {
            current = child;
            continue;
        }
        out.write(current, codeSize);
        child = ++maxCode;
        if (maxCode >= (1 << codeSize))
            ++codeSize;
        if (maxCode == 4095) {
            out.write(Clear, codeSize);
            std::fill(next.begin(), next.end(), 0);
            codeSize = MinCodeSize + 1;
            maxCode = End;
        }
        current = symbol;
    }
    out.write(current, codeSize);
    out.write(Clear, codeSize);
    out.write(End, MinCodeSize + 1);
    return out.finish();
}

// The header, the global palette (padded to 256 entries) and the loop extension.
inline QByteArray begin(int width, int height, const QVector<QRgb> &palette)
{
    QByteArray gif("GIF89a");
    putShort(gif, width);
    putShort(gif, height);
    gif.append(char(0xF7)); // a global palette of 256 entries, 8-bit colour
    gif.append(char(0));
    gif.append(char(0));
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    return gif;
}

// One whole-screen frame; `index` maps a colour to its palette entry.
template <typename Index>
void appendFrame(QByteArray &gif, const QImage &frame, Index &&index, int delayCs)
{
    gif.append("\x21\xF9\x04\x00", 4);
    putShort(gif, delayCs);
    gif.append("\x00\x00", 2);
    gif.append(char(0x2C));
    putShort(gif, 0);
    putShort(gif, 0);
    putShort(gif, frame.width());
    putShort(gif, frame.height());
    gif.append(char(0));
    gif.append(char(8));
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> indices;
    indices.reserve(size_t(rgb.width()) * size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            indices.push_back(uchar(index(row[x])));
    }
    const QByteArray data = lzw(indices);
    for (int i = 0; i < data.size(); i += 255) {
        const int n = std::min(255, data.size() - i);
        gif.append(char(n));
        gif.append(data.mid(i, n));
    }
    gif.append(char(0));
}

inline void end(QByteArray &gif)
{
    gif.append(char(0x3B));
}

} // namespace Gif
