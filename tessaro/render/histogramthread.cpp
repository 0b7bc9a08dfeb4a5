/*
 * Renders a small photo, counts its histograms and draws them as a picture, all on a background
 * thread. run() scales the label and clipart settings to the small photo, lets the inner renderer
 * thread finish, then passes the image to countHistogram and the filled tables to drawHistogram.
 * The thread works through pointers it does not own, so setParameters and the renderer's own setup
 * must come before start().
 */
#include "render/histogramthread.h"

#include "render/pixelmath.h"
#include "presets/preset.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>

using PixelMath::clampByte;

namespace {

const QColor background(27, 30, 34);
const QColor bar(220, 220, 220);

// Top row of each column's bar; -1 (the whole height) when the reference is 0.
std::array<int, 256> barTops(const int *counts, int ref, int height)
{
    std::array<int, 256> tops;
    for (int i = 0; i < 256; ++i) {
        if (ref == 0) {
            tops[i] = -1;
            continue;
        }
        // With height 100 and reference 200, a count of 50 gives top 75, and the callers fill the
        // rows below it, from 76 on. Only -1 fills row 0 too; the clamp holds taller bars there.
        const double top = std::trunc(double(height) - double(height) * counts[i] / double(ref));
        tops[i] = int(std::max(-1.0, std::min(double(height), top)));
    }
    return tops;
}

// Takes the value at a sorted position plus a tenth, so a few extreme bins can't flatten the rest:
// index 250 of 256 leaves five values above it, 753 of 768 leaves fourteen. `values` is a copy, so
// sorting does not disturb the tables.
int reference(std::vector<int> values, int index)
{
    std::sort(values.begin(), values.end());
    return int(std::trunc(values[size_t(index)] * 1.1));
}

} // namespace

HistogramThread::HistogramThread(QObject *parent) : QThread(parent) {}

void HistogramThread::setParameters(QImage *source_, Preset *preset_, QImage *histogramImage_,
                                    float scale_)
{
    source = source_;
    preset = preset_;
    histogramImage = histogramImage_;
    scale = scale_;
}

int HistogramThread::dither(quint32 index)
{
    // A fixed integer hash: the same pixel always gets the same dither, on any thread.
    quint32 h = index;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return int(h % 5) - 2;
}

void HistogramThread::countHistogram(const QImage &image, Preset &p)
{
    for (auto &table : p.histogram)
        std::fill(std::begin(table), std::end(table), 0);
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *px = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x, px += 3) {
            // One dither value serves all four tables of a pixel. The sums can leave the byte
            // range, such as 254 + 2, so each is clamped before it indexes a table.
            const int d = dither(quint32(y) * quint32(width) + quint32(x));
            const int r = px[0], g = px[1], b = px[2];
            ++p.histogram[0][clampByte((r + g + b) / 3 + d)];
            ++p.histogram[1][clampByte(r + d)];
            ++p.histogram[2][clampByte(g + d)];
            ++p.histogram[3][clampByte(b + d)];
        }
    }
    // Compression comes after the counting, once per table: 1000 becomes 251, so tall bins lose
    // more than low ones.
    for (auto &table : p.histogram)
        for (int &n : table)
            n = int(std::trunc(std::pow(double(n), 0.8)));
}

QImage HistogramThread::drawHistogram(const Preset &p, const QSize &size)
{
    const int channel = p.histogramChannel;
    // Channel 0 overlays the three colour tables, 1 to 3 show one of them, and 4 shows table 0,
    // the mean of the colours.
    if (channel < 0 || channel > 4)
        return QImage();
    const int height = size.height();
    if (height <= 0 || size.width() <= 0)
        return QImage();
    // One column per bin at the final height; the scaling at the end then only changes the width.
    QImage picture(256, height, QImage::Format_RGB888);
    picture.fill(background);

    if (channel == 0) {
        std::vector<int> all;
        for (int c = 1; c <= 3; ++c)
            all.insert(all.end(), std::begin(p.histogram[c]), std::end(p.histogram[c]));
        const int ref = reference(all, 753);
        const std::array<int, 256> tops[3] = {barTops(p.histogram[1], ref, height),
                                              barTops(p.histogram[2], ref, height),
                                              barTops(p.histogram[3], ref, height)};
        for (int y = 0; y < height; ++y) {
            uchar *row = picture.scanLine(y);
            for (int i = 0; i < 256; ++i) {
                const bool in[3] = {tops[0][i] < y, tops[1][i] < y, tops[2][i] < y};
                if (!in[0] && !in[1] && !in[2])
                    continue;
                uchar *px = row + 3 * i;
                if (in[0] && in[1] && in[2]) {
                    px[0] = px[1] = px[2] = 220;
                    continue;
                }
                // Where bars overlap only in part, the colours present get 255 and the others 100:
                // red alone is (255, 100, 100), red with green (255, 255, 100).
                for (int c = 0; c < 3; ++c)
                    px[c] = in[c] ? 255 : 100;
            }
        }
    } else {
        const int *counts = p.histogram[channel == 4 ? 0 : channel];
        const int ref = reference(std::vector<int>(counts, counts + 256), 250);
        const std::array<int, 256> tops = barTops(counts, ref, height);
        for (int y = 0; y < height; ++y) {
            uchar *row = picture.scanLine(y);
            for (int i = 0; i < 256; ++i) {
                if (tops[i] < y) {
                    row[3 * i] = uchar(bar.red());
                    row[3 * i + 1] = uchar(bar.green());
                    row[3 * i + 2] = uchar(bar.blue());
                }
            }
        }
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void HistogramThread::run()
{
    if (!preset || !source)
        return;
    // The settings are scaled in place, so a second run on the same preset would scale them twice;
    // each run needs a fresh one.
    for (LabelPreset &label : preset->labelPresets) {
        label.size *= scale;
        label.pos *= scale;
        label.outline = int(label.outline * scale);
        label.shadowShift = int(label.shadowShift * scale);
        label.stickerPos *= scale;
        label.stickerSize *= scale;
    }
    for (ClipartPreset &clipart : preset->clipartPresets)
        clipart.pos *= scale;

    // The wait blocks only this thread, and counting must not begin before the renderer has
    // finished writing the source.
    m_renderer.start(priority());
    m_renderer.wait();

    countHistogram(*source, *preset);
    if (!histogramImage)
        return;
    // The old histogram image supplies the size, so it must already have the wanted one. An
    // unknown channel leaves it as it was.
    QImage picture = drawHistogram(*preset, histogramImage->size());
    if (!picture.isNull())
        *histogramImage = picture;
}
