// Writes the patch tool's tutorial animation "patch.gif": two frames, the object circled, then
// the outline dragged onto a clean place and the object gone. Qt reads GIF but cannot write it,
// so the few bytes of the format are written here: a small fixed palette and LZW codes of one
// byte each (a clear code before the dictionary would need wider codes).
//
//     maketutorials <output folder>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVector>

#include <cstdio>

namespace {

constexpr int Width = 240;
constexpr int Height = 120;
constexpr int MinCodeSize = 7; // 128 palette entries, 8-bit codes
constexpr int ClearCode = 1 << MinCodeSize;
constexpr int EndCode = ClearCode + 1;
// Codes between two clears: the dictionary grows by one per code after the first and must stay
// below 256 entries.
constexpr int RunBetweenClears = 120;

const QVector<QRgb> Palette = {
    qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(104, 140, 178), qRgb(150, 180, 205),
    qRgb(96, 128, 72),   qRgb(70, 98, 56),    qRgb(178, 62, 52),   qRgb(222, 196, 140),
};

QImage frame(bool dragged)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, Width, 70, QColor(Palette[3]));
    painter.fillRect(0, 20, Width, 50, QColor(Palette[2]));
    painter.fillRect(0, 70, Width, 50, QColor(Palette[4]));
    painter.fillRect(0, 95, Width, 25, QColor(Palette[5]));
    const QRect object(52, 74, 26, 20);
    QPainterPath lasso;
    lasso.addEllipse(QRectF(44, 68, 42, 32));
    if (!dragged) {
        painter.setBrush(QColor(Palette[6]));
        painter.setPen(Qt::NoPen);
        painter.drawRect(object);
        painter.setBrush(QColor(Palette[7]));
        painter.drawRect(object.adjusted(6, 5, -6, -5));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(Palette[0]), 3));
    painter.drawPath(lasso);
    painter.setPen(QPen(QColor(Palette[1]), 1));
    painter.drawPath(lasso);
    if (dragged) {
        const QPainterPath copy = lasso.translated(110, 0);
        painter.setPen(QPen(QColor(Palette[0]), 3));
        painter.drawPath(copy);
        painter.setPen(QPen(QColor(Palette[1]), 1));
        painter.drawPath(copy);
        painter.setPen(QPen(QColor(Palette[1]), 2));
        painter.drawLine(92, 84, 146, 84);
        painter.drawLine(146, 84, 140, 79);
        painter.drawLine(146, 84, 140, 89);
    }
    return image;
}

int paletteIndex(QRgb c)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < Palette.size(); ++i) {
        const int dr = qRed(c) - qRed(Palette[i]);
        const int dg = qGreen(c) - qGreen(Palette[i]);
        const int db = qBlue(c) - qBlue(Palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void putShort(QByteArray &out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void appendFrame(QByteArray &out, const QImage &image, int delayCs)
{
    // Graphic control extension: the frame's delay.
    out.append("\x21\xF9\x04\x00", 4);
    putShort(out, delayCs);
    out.append("\x00\x00", 2);
    // Image descriptor: the whole screen, the global palette.
    out.append(char(0x2C));
    putShort(out, 0);
    putShort(out, 0);
    putShort(out, image.width());
    putShort(out, image.height());
    out.append(char(0));
    out.append(char(MinCodeSize));

    QByteArray codes;
    int run = 0;
    codes.append(char(ClearCode));
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (run == RunBetweenClears) {
                codes.append(char(ClearCode));
                run = 0;
            }
            codes.append(char(paletteIndex(row[x])));
            ++run;
        }
    }
    codes.append(char(EndCode));
    for (int i = 0; i < codes.size(); i += 255) {
        const int n = qMin(255, codes.size() - i);
        out.append(char(n));
        out.append(codes.mid(i, n));
    }
    out.append(char(0));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketutorials <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;

    QByteArray gif("GIF89a");
    putShort(gif, Width);
    putShort(gif, Height);
    gif.append(char(0xF0 | (MinCodeSize - 1))); // global palette, 8-bit colour, 2^7 entries
    gif.append(char(0));
    gif.append(char(0));
    for (int i = 0; i < (1 << MinCodeSize); ++i) {
        const QRgb c = i < Palette.size() ? Palette[i] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // Loop for ever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    appendFrame(gif, frame(false), 120);
    appendFrame(gif, frame(true), 120);
    gif.append(char(0x3B));

    QFile file(dir.filePath(QStringLiteral("patch.gif")));
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() || !file.flush())
        return 1;
    return 0;
}
