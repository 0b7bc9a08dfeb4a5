#pragma once
// Fixtures of the automatic-correction tests: synthetic photos and the shipped tuning file.

#include <QFile>
#include <QImage>
#include <QString>

#include "app/tuning.h"
#include "presets/tuningfile.h"
#include "presets/preset.h"

namespace AutoFixture {

inline QImage solid(int width, int height, int r, int g, int b)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(r, g, b));
    return image;
}

inline QImage grey(int size, int level)
{
    return solid(size, size, level, level, level);
}

// The rows from `top` down to the bottom painted in one colour.
inline void paintRows(QImage &image, int top, int r, int g, int b)
{
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            uchar *p = image.scanLine(y) + 3 * x;
            p[0] = uchar(r);
            p[1] = uchar(g);
            p[2] = uchar(b);
        }
}

// Every hue across and lightness down, with a warm cast and a dark corner: something for every
// step to act on.
inline QImage photo(int width = 96, int height = 64)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = QColor::fromHsv(x * 359 / (width - 1), 40 + (y * 150) / height,
                                             40 + (y * 190) / height);
            uchar *p = image.scanLine(y) + 3 * x;
            p[0] = uchar(qMin(255, c.red() + 20));
            p[1] = uchar(c.green());
            p[2] = uchar(qMax(0, c.blue() - 25));
        }
    return image;
}

// The shipped tuning file "settings.conf" next to the test programs, applied to the preset and
// the process-wide values; false when it cannot be read.
inline bool applyShippedTuning(Preset &preset)
{
    QFile file(QStringLiteral(TEST_BIN_DIR "/settings.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TuningFile tuning;
    if (TuningFile::read(file, tuning) != TuningFile::ReadResult::Ok)
        return false;
    tuning.apply(preset);
    return true;
}

inline bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

} // namespace AutoFixture
