#pragma once
// Helpers shared by the benchmarks: a camera-like test photo, timing and reporting.

#include <QElapsedTimer>
#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace Bench {

// Smooth gradients with fine texture, so the JPEG is about as large as a camera's.
inline QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7919 + y * 104729) >> 3) & 15;
            line[3 * x] = uchar((x * 255 / width + texture) & 0xFF);
            line[3 * x + 1] = uchar((y * 255 / height + texture) & 0xFF);
            line[3 * x + 2] = uchar(((x + y) * 127 / (width + height) + 64 + texture) & 0xFF);
        }
    }
    return image;
}

struct Figure {
    const char *name;
    std::vector<double> ms;
};

inline void print(const Figure &f, int nameWidth = 44)
{
    std::vector<double> v = f.ms;
    std::sort(v.begin(), v.end());
    std::printf("%-*s median %8.1f ms   fastest %8.1f ms\n", nameWidth, f.name, v[v.size() / 2],
                v.front());
}

inline double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace Bench
