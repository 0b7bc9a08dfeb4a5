// Writes the patch tool's tutorial animation "patch.gif": two frames, the object circled, then
// the outline dragged onto a clean place and the object gone, in a small fixed palette.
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

#include "gifwriter.h"

namespace {

constexpr int Width = 240;
constexpr int Height = 120;
// frame() picks its colours by position and the GIF receives the same table, so reordering entries
// recolours the drawing.
const QVector<QRgb> Palette = {
    qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(104, 140, 178), qRgb(150, 180, 205),
    qRgb(96, 128, 72),   qRgb(70, 98, 56),    qRgb(178, 62, 52),   qRgb(222, 196, 140),
};

QImage frame(bool dragged)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Smoothed edges would blend colours that are not in the palette; without them the pixels keep
    // the exact entries.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, Width, 70, QColor(Palette[3]));
    // Covers the lower part of the band above, leaving the lighter sky only in rows 0 to 19.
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
    // A wide black stroke under a thin white one keeps the outline visible on light and dark
    // ground alike.
    painter.setPen(QPen(QColor(Palette[0]), 3));
    painter.drawPath(lasso);
    painter.setPen(QPen(QColor(Palette[1]), 1));
    painter.drawPath(lasso);
    if (dragged) {
        // The outline spans x = 44 to 86, and its copy 154 to 196. The arrow from 92 to 146 fits
        // in the gap between them.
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

// Finds the entry with the smallest squared RGB distance; alpha is ignored and a tie keeps the
// lower index. The largest possible distance is 3 · 255² = 195075, well below the starting value,
// so the first entry always replaces it.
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

    // The header comes first, then the frames in playing order, then the end mark. The palette
    // passed here must be the one paletteIndex() searches, or the stored indices would name other
    // colours.
    QByteArray gif = Gif::begin(Width, Height, Palette);
    Gif::appendFrame(gif, frame(false), paletteIndex, 120);
    Gif::appendFrame(gif, frame(true), paletteIndex, 120);
    Gif::end(gif);

    QFile file(dir.filePath(QStringLiteral("patch.gif")));
    // Flushing brings out errors of buffered data while they can still change the exit code.
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() || !file.flush())
        return 1;
    return 0;
}
