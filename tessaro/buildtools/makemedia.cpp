// Writes the colorize hint's animation "media/mediaColorize.gif": a black-and-white print, then
// the same print colorized by the editor's own colorizer plugin with its shipped model, revealed
// by a wipe from left to right and back. The print is drawn here; the colour is the plugin's real
// output, so the hint shows what the Colorize button does.
//
// One 255-colour palette is cut from all frames (median cut).
//
//     makemedia <program folder>
// reads "plugins/libcolorizer.so" and "models/colorizeModel.dat" there and writes
// "media/mediaColorize.gif" there.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gifwriter.h"

namespace {

// Builds a looping GIF from a painted scene and a plugin's colouring of it. main draws the scene,
// turns it into grainy grey, passes that to the plugin, and blends the grey and coloured pictures
// into wipe frames. The palette is cut only once all frames exist, because they share it; one
// Indexer then maps pixels to palette entries for the whole animation. The GIF bytes must be put
// together in the order begin, frames, end. Frames are kept as RGB32, since the palette and wipe
// code read or paint them in that layout.
constexpr int Width = 267;
constexpr int Height = 152;

using InitModule = int (*)(const char16_t *);
using SetRenderFactor = int (*)(int);
using ExecuteImage = int (*)(unsigned char *, int, int, int, unsigned char *, void (*)(int));
using GetLastError = int (*)(char *, int);

// An old portrait-format print of a lake under hills, drawn twice as large and scaled down.
QImage drawPrint()
{
    // Positions are fractions of w and h, but sizes such as the 58 by 40 cottage are pixels of
    // this doubled picture. Changing Width or Height therefore moves the objects without resizing
    // them.
    const int w = Width * 2, h = Height * 2;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.55);
    sky.setColorAt(0, QColor(118, 150, 190));
    sky.setColorAt(1, QColor(228, 222, 206));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    QRadialGradient sun(QPointF(w * 0.74, h * 0.2), 40);
    sun.setColorAt(0, QColor(255, 246, 214));
    // Same colour with zero alpha at the ellipse's edge, so the sun melts into the sky without a
    // rim.
    sun.setColorAt(1, QColor(255, 246, 214, 0));
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(w * 0.74, h * 0.2), 40, 40);

    const QColor hills[] = {QColor(132, 146, 130), QColor(96, 118, 82), QColor(64, 88, 56)};
    // Layers go from far to near, each painted over the last: the base line drops from 0.36 to
    // 0.46 to 0.56 of the height, and the waves get longer. The layer * 1.9 shift keeps the ridges
    // from running in parallel.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        path.moveTo(0, h);
        // w is 534, a multiple of 6, so the last point falls exactly on the right edge before the
        // path turns down to the corner.
        for (int x = 0; x <= w; x += 6)
            path.lineTo(x, h * (0.36 + 0.1 * layer) + 22 * std::sin(x / (48.0 + 20 * layer) + layer * 1.9));
        path.lineTo(w, h);
        painter.setBrush(hills[layer]);
        painter.drawPath(path);
    }
    // The lake and its bank.
    QLinearGradient water(0, h * 0.68, 0, h);
    water.setColorAt(0, QColor(92, 126, 160));
    water.setColorAt(1, QColor(40, 62, 88));
    painter.setBrush(water);
    painter.drawRect(QRectF(0, h * 0.7, w, h * 0.3));
    painter.setBrush(QColor(150, 120, 84));
    QPainterPath bank;
    bank.moveTo(0, h * 0.9);
    // The curve is the bank's upper edge; the two lines after it close the shape along the bottom,
    // covering part of the water.
    bank.cubicTo(w * 0.3, h * 0.8, w * 0.6, h * 0.97, w, h * 0.88);
    bank.lineTo(w, h);
    bank.lineTo(0, h);
    painter.drawPath(bank);
    // A cottage with a red roof and two trees.
    painter.setBrush(QColor(222, 210, 186));
    painter.drawRect(QRectF(w * 0.18, h * 0.55, 58, 40));
    painter.setBrush(QColor(170, 58, 44));
    // The roof overhangs the 58 pixel wall by 6 on each side, with its peak over the middle at 29.
    painter.drawPolygon(QPolygonF({QPointF(w * 0.18 - 6, h * 0.55), QPointF(w * 0.18 + 29, h * 0.55 - 26),
                                   QPointF(w * 0.18 + 64, h * 0.55)}));
    painter.setBrush(QColor(80, 58, 40));
    painter.drawRect(QRectF(w * 0.55, h * 0.5, 8, 50));
    painter.drawRect(QRectF(w * 0.62, h * 0.54, 6, 40));
    painter.setBrush(QColor(56, 96, 48));
    // The crowns come after the trunks to hide their tops, and are centred on them: 4 is half of
    // the 8 pixel trunk, 3 half of the 6 pixel one.
    painter.drawEllipse(QPointF(w * 0.55 + 4, h * 0.46), 26, 32);
    painter.drawEllipse(QPointF(w * 0.62 + 3, h * 0.5), 20, 24);
    painter.end();
    return image.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The print as a black-and-white photo: its lightness with a little grain.
QImage blackAndWhite(const QImage &colour)
{
    // RGBA8888 fixes the byte order in memory as red, green, blue, alpha, which the byte writes
    // below rely on. With four bytes a pixel the rows have no padding, so colorize can pass the
    // buffer with just a width and height.
    QImage grey(colour.size(), QImage::Format_RGBA8888);
    QRandomGenerator random(11);
    for (int y = 0; y < colour.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < colour.width(); ++x) {
            // Adds -4 to 4. The roof colour 170, 58, 44 has a grey of 94 and so ends between 90
            // and 98; the bounds keep near-white and near-black from wrapping.
            const int v = qBound(0, qGray(in[x]) + int(random.bounded(9)) - 4, 255);
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = uchar(v);
            out[4 * x + 3] = 255;
        }
    }
    return grey;
}

// The black-and-white print colorized by the plugin, or a null image (the reason on stderr).
QImage colorize(const QDir &program, const QImage &grey)
{
    QLibrary library(program.filePath(QStringLiteral("plugins/libcolorizer.so")));
    if (!library.load()) {
        std::fprintf(stderr, "makemedia: %s\n", qPrintable(library.errorString()));
        return QImage();
    }
    auto init = reinterpret_cast<InitModule>(library.resolve("initModule"));
    auto factor = reinterpret_cast<SetRenderFactor>(library.resolve("setRenderFactor"));
    auto execute = reinterpret_cast<ExecuteImage>(library.resolve("executeImage"));
    auto lastError = reinterpret_cast<GetLastError>(library.resolve("getLastError"));
    if (!init || !factor || !execute || !lastError) {
        std::fprintf(stderr, "makemedia: the colorizer plugin lacks its functions\n");
        return QImage();
    }
    const QString model = program.filePath(QStringLiteral("models/colorizeModel.dat"));
    // Makes a zero-terminated copy that lives until the calls below are done.
    const std::u16string path(reinterpret_cast<const char16_t *>(model.utf16()), size_t(model.size()));
    // Shares grey's pixels until bits() detaches it, so the plugin gets a writable buffer and the
    // caller's picture stays unchanged.
    QImage source = grey;
    QImage result(grey.size(), QImage::Format_RGBA8888);
    // Zero from a call counts as failure. The || chain keeps the order init, factor, execute and
    // stops at the first failure, so lastError is asked right after the call that failed.
    if (!init(path.c_str()) || !factor(33)
        || !execute(source.bits(), source.width(), source.height(), 1, result.bits(), nullptr)) {
        char message[512] = {};
        lastError(message, sizeof message);
        std::fprintf(stderr, "makemedia: colorization failed: %s\n", message);
        return QImage();
    }
    return result.convertToFormat(QImage::Format_RGB32);
}

// Before on the right of `split`, after on its left, with a light divider on the seam.
QImage wipe(const QImage &before, const QImage &after, int split)
{
    // The painter works on a detached copy, so `before` can serve again for the next frame.
    QImage frame = before.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&frame);
    if (split > 0)
        painter.drawImage(QRect(0, 0, split, Height), after, QRect(0, 0, split, Height));
    // The divider covers the columns split - 1 and split, so both must lie inside the picture; at
    // either end there is no seam to mark.
    if (split > 0 && split < Width) {
        painter.fillRect(QRect(split - 1, 0, 2, Height), QColor(250, 250, 250));
    }
    return frame;
}

// --- Palette ---

struct Box {
    std::vector<QRgb> pixels;
    int channel = 0;
    int range = 0;
    void measure()
    {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (QRgb p : pixels) {
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        // Starting below zero lets a box of a single colour record a spread of 0, while an empty
        // box keeps -1. On a tie the earlier channel wins, red before green before blue.
        range = -1;
        for (int k = 0; k < 3; ++k)
            if (hi[k] - lo[k] > range) {
                range = hi[k] - lo[k];
                channel = k;
            }
    }
    QRgb mean() const
    {
        double r = 0, g = 0, b = 0;
        for (QRgb p : pixels) {
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
        // At least 1, so an empty box gives black instead of dividing by zero.
        const double n = std::max<size_t>(pixels.size(), 1);
        return qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
    }
};

int channelOf(QRgb p, int k)
{
    return k == 0 ? qRed(p) : (k == 1 ? qGreen(p) : qBlue(p));
}

// Starts with one box of all pixels and keeps halving the box with the widest spread until there
// are enough. Pixels are kept with their repeats, so common colours pull the medians and means
// towards them. Each frame must be in a 32-bit format that can be read as QRgb.
QVector<QRgb> medianCut(const QVector<QImage> &frames, int colours)
{
    std::vector<Box> boxes(1);
    for (const QImage &frame : frames)
        for (int y = 0; y < frame.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                boxes[0].pixels.push_back(row[x] | 0xff000000u);
        }
    boxes[0].measure();
    while (int(boxes.size()) < colours) {
        auto widest = std::max_element(boxes.begin(), boxes.end(),
                                       [](const Box &a, const Box &b) { return a.range < b.range; });
        // If even the widest box has no spread, every box holds one colour and the palette ends up
        // shorter than asked for.
        if (widest->range <= 0 || widest->pixels.size() < 2)
            break;
        Box &box = *widest;
        const int k = box.channel;
        auto middle = box.pixels.begin() + std::ptrdiff_t(box.pixels.size() / 2);
        // Only a partial sort: nothing before the middle is larger in channel k, nothing after it
        // smaller. With at least two pixels neither half is empty; five split into 2 and 3.
        std::nth_element(box.pixels.begin(), middle, box.pixels.end(),
                         [k](QRgb a, QRgb b) { return channelOf(a, k) < channelOf(b, k); });
        Box upper;
        upper.pixels.assign(middle, box.pixels.end());
        box.pixels.erase(middle, box.pixels.end());
        box.measure();
        upper.measure();
        // Comes last because growing the vector may move its elements and leave `box` dangling.
        boxes.push_back(std::move(upper));
    }
    QVector<QRgb> palette;
    for (const Box &box : boxes)
        palette.append(box.mean());
    return palette;
}

// Finds the nearest palette entry and remembers it for each cell of 8 by 8 by 8 colours, with -1
// for a cell not looked up yet. The first colour met in a cell decides for the rest, which spares
// a palette search per pixel.
class Indexer {
public:
    explicit Indexer(const QVector<QRgb> &palette) : palette(palette), cache(1 << 15, -1) {}
    int operator()(QRgb c)
    {
        // Five bits per channel make a key below 32768. Both 200, 100, 50 and 207, 103, 55 give
        // 25, 12, 6 and so key 25990.
        const int key = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
        int &slot = cache[size_t(key)];
        if (slot < 0) {
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < palette.size(); ++i) {
                const int dr = qRed(c) - qRed(palette[i]);
                const int dg = qGreen(c) - qGreen(palette[i]);
                const int db = qBlue(c) - qBlue(palette[i]);
                // Green differences weigh most and blue least, roughly as the eye sees them. The
                // largest sum is 455175, well below the starting distance.
                const int d = 2 * dr * dr + 4 * dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            slot = best;
        }
        return slot;
    }

private:
    QVector<QRgb> palette;
    std::vector<int> cache;
};

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object exists, since that is when Qt picks its platform;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object, which removes the options Qt itself understands from
    // argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: makemedia <program folder>\n");
        return 2;
    }
    const QDir program(QString::fromLocal8Bit(argv[1]));
    if (!program.mkpath(QStringLiteral("media")))
        return 1;

    const QImage grey = blackAndWhite(drawPrint());
    const QImage colour = colorize(program, grey);
    if (colour.isNull())
        return 1;
    const QImage before = grey.convertToFormat(QImage::Format_RGB32);

    // Before held, the wipe to the colorized print, after held, the wipe back.
    QVector<QImage> frames;
    // Runs parallel to frames: each frame needs its delay, in hundredths of a second, at the same
    // index. One loop lasts 130 + 9 * 6 + 220 + 9 * 4 = 440, or 4.4 seconds.
    QVector<int> delays;
    frames << before;
    delays << 130;
    constexpr int Steps = 10;
    for (int i = 1; i < Steps; ++i) {
        // Integer division puts the seam at 26, 53, 80 and so on up to 240, so these frames stay
        // clear of both ends.
        frames << wipe(before, colour, Width * i / Steps);
        delays << 6;
    }
    frames << colour;
    delays << 220;
    for (int i = Steps - 1; i > 0; --i) {
        frames << wipe(before, colour, Width * i / Steps);
        delays << 4;
    }

    // At most 255 entries, so every index fits the byte that appendFrame stores. The black that
    // begin() pads with is unknown to the Indexer and is not chosen.
    const QVector<QRgb> palette = medianCut(frames, 255);
    Indexer index(palette);
    QByteArray gif = Gif::begin(Width, Height, palette);
    // The Indexer is passed by reference, so its cache carries over and a colour keeps its palette
    // entry from frame to frame.
    for (int i = 0; i < frames.size(); ++i)
        Gif::appendFrame(gif, frames[i], index, delays[i]);
    Gif::end(gif);

    QFile file(program.filePath(QStringLiteral("media/mediaColorize.gif")));
    // flush() pushes out the buffered bytes, so a write error shows up here and not unnoticed when
    // the file closes.
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() || !file.flush()) {
        std::fprintf(stderr, "makemedia: can't write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}
