#include "io/saveresize.h"

#include "io/gmicbridge.h"
#include "app/logcolors.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace SaveResize {

namespace {

// A whole positive number of pixels, or 0.
int pixels(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated < 1.0 || truncated > double(INT_MAX))
        return 0;
    return int(truncated);
}

int edge(int sourceEdge, int unit, int dpi, float size)
{
    switch (unit) {
    case Pixels:
        return pixels(size);
    case Millimetres:
        // Single precision before truncating, as the resize dialog computes it.
        return pixels(float(double(size) * dpi / 25.4));
    case Centimetres:
        return pixels(float(double(size) * dpi / 2.54));
    case Inches:
        return pixels(double(size) * dpi);
    case Percent:
        return pixels(double(size) * sourceEdge / 100.0);
    default:
        return 0;
    }
}

inline uchar truncatedByte(float v)
{
    // Written so that NaN lands on 0.
    return v > 0.f ? (v < 255.f ? uchar(int(v)) : uchar(255)) : uchar(0);
}

} // namespace

QSize targetSize(QSize source, int unit, int dpi, float width, float height)
{
    const int w = edge(source.width(), unit, dpi, width);
    const int h = edge(source.height(), unit, dpi, height);
    if (w <= 0 || h <= 0)
        return QSize();
    return QSize(w, h);
}

QString command(QSize target, int interpolation, int sharpen)
{
    return QStringLiteral("-resize ") + QString::number(target.width()) + QLatin1Char(',')
           + QString::number(target.height()) + QStringLiteral(",100%,100%,")
           + QString::number(interpolation) + QStringLiteral(" -sharpen ")
           + QString::number(sharpen);
}

bool toList(const QImage &image, GmicImageList &list)
{
    // The list takes RGB888 as three planes R, G, B; other formats would keep an alpha plane.
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    return !rgb.isNull() && list.append(rgb) >= 0;
}

QImage fromList(const GmicImageList &list)
{
    if (list.size() < 1 || list.channels(0) < 3)
        return QImage();
    const int width = list.width(0);
    const int height = list.height(0);
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    const float *planes[3] = {list.plane(0, 0), list.plane(0, 1), list.plane(0, 2)};
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        const size_t row = size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            line[3 * x] = truncatedByte(planes[0][row + x]);
            line[3 * x + 1] = truncatedByte(planes[1][row + x]);
            line[3 * x + 2] = truncatedByte(planes[2][row + x]);
        }
    }
    return image;
}

QImage run(GmicImageList &list, QSize target, int interpolation, int sharpen)
{
    QString error;
    QImage result;
    if (!runGmic(command(target, interpolation, sharpen), list, &error)) {
        qDebug().noquote() << LogColor::Warning << "GMIC error" << error;
    } else {
        result = fromList(list);
        if (result.size() != target) {
            qDebug().noquote() << LogColor::Warning << "resize on save: G'MIC gave" << result.size()
                               << "instead of" << target;
            result = QImage();
        }
    }
    // A photo's float list is hundreds of megabytes.
    list.clear();
    return result;
}

namespace {

// One source pixel's share of an output pixel: its index and its weight, a whole number.
struct Tap {
    int source;
    unsigned weight;
};

// The taps of every output pixel of an edge of `from` pixels averaged down to `to`, in the order
// G'MIC's moving average adds them.
std::vector<std::vector<Tap>> averageTaps(unsigned from, unsigned to)
{
    std::vector<std::vector<Tap>> taps(to);
    unsigned a = from * to, b = from, c = to, s = 0, t = 0;
    while (a) {
        const unsigned d = std::min(b, c);
        a -= d;
        b -= d;
        c -= d;
        taps[t].push_back({int(s), d});
        if (!b) {
            ++t;
            b = from;
        }
        if (!c) {
            ++s;
            c = to;
        }
    }
    return taps;
}

bool qualifies(QSize source, QSize target)
{
    if (target.isEmpty() || source.isEmpty() || target.width() > source.width()
        || target.height() > source.height() || target == source)
        return false;
    // The weights' products must stay within 32 bits, as G'MIC's do.
    return quint64(source.width()) * quint64(target.width()) < quint64(UINT_MAX)
        && quint64(source.height()) * quint64(target.height()) < quint64(UINT_MAX);
}

} // namespace

bool reducesByAverage(QSize source, QSize target, int interpolation)
{
    return (interpolation == 2 || interpolation == 3 || interpolation == 5 || interpolation == 6)
        && qualifies(source, target);
}

bool reduce(const QImage &rgb, QSize target, std::vector<float> (&planes)[3])
{
    if (rgb.format() != QImage::Format_RGB888 || !qualifies(rgb.size(), target))
        return false;
    const int sw = rgb.width();
    const int sh = rgb.height();
    const int tw = target.width();
    const int th = target.height();
    const bool alongX = tw != sw;
    const bool alongY = th != sh;
    const std::vector<std::vector<Tap>> columns = alongX ? averageTaps(unsigned(sw), unsigned(tw))
                                                         : std::vector<std::vector<Tap>>();
    std::vector<std::vector<Tap>> rows;
    if (alongY) {
        rows = averageTaps(unsigned(sh), unsigned(th));
    } else {
        rows.resize(size_t(th));
        for (int y = 0; y < th; ++y)
            rows[size_t(y)] = {{y, 1u}};
    }
    try {
        for (std::vector<float> &plane : planes)
            plane.assign(size_t(tw) * size_t(th), 0.0f);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // G'MIC's build divides by multiplying with the single precision reciprocal.
    const float xFactor = 1.0f / float(unsigned(sw));
    const float yFactor = 1.0f / float(unsigned(sh));
    const uchar *const bits = rgb.constBits();
    const qsizetype stride = rgb.bytesPerLine();
    float *const out[3] = {planes[0].data(), planes[1].data(), planes[2].data()};

#pragma omp parallel
    {
        // One source row reduced along x (planar), and the output row being summed.
        std::vector<float> line(size_t(tw) * 3);
        std::vector<float> sum(size_t(tw) * 3);
#pragma omp for schedule(dynamic, 4)
        for (int t = 0; t < th; ++t) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (const Tap &row : rows[size_t(t)]) {
                const uchar *src = bits + qsizetype(row.source) * stride;
                for (int c = 0; c < 3; ++c) {
                    float *reduced = line.data() + size_t(c) * tw;
                    if (alongX) {
                        for (int x = 0; x < tw; ++x) {
                            float acc = 0.0f;
                            for (const Tap &tap : columns[size_t(x)])
                                acc += float(src[3 * tap.source + c]) * float(tap.weight);
                            reduced[x] = acc * xFactor;
                        }
                    } else {
                        for (int x = 0; x < tw; ++x)
                            reduced[x] = float(src[3 * x + c]);
                    }
                    float *acc = sum.data() + size_t(c) * tw;
                    if (alongY) {
                        const float weight = float(row.weight);
                        for (int x = 0; x < tw; ++x)
                            acc[x] += reduced[x] * weight;
                    } else {
                        std::memcpy(acc, reduced, size_t(tw) * sizeof(float));
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                const float *acc = sum.data() + size_t(c) * tw;
                float *dst = out[c] + size_t(t) * tw;
                if (alongY) {
                    for (int x = 0; x < tw; ++x)
                        dst[x] = acc[x] * yFactor;
                } else {
                    std::memcpy(dst, acc, size_t(tw) * sizeof(float));
                }
            }
        }
    }
    return true;
}

QImage resize(const QImage &image, QSize target, int interpolation, int sharpen)
{
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QImage();
    std::vector<float> planes[3];
    if (!reducesByAverage(rgb.size(), target, interpolation) || !reduce(rgb, target, planes)) {
        GmicImageList list;
        if (!toList(rgb, list))
            return QImage();
        return run(list, target, interpolation, sharpen);
    }
    const int w = target.width();
    const int h = target.height();
    if (sharpen != 0) {
        // Sharpening looks at the whole picture (it scales by the strongest edge): G'MIC does it on
        // the reduced floats.
        GmicImageList list;
        if (list.append(w, h, 3) < 0)
            return QImage();
        for (int c = 0; c < 3; ++c)
            std::memcpy(list.plane(0, c), planes[c].data(), planes[c].size() * sizeof(float));
        for (std::vector<float> &plane : planes)
            std::vector<float>().swap(plane);
        QString error;
        QImage result;
        if (!runGmic(QStringLiteral("-sharpen ") + QString::number(sharpen), list, &error))
            qDebug().noquote() << LogColor::Warning << "GMIC error" << error;
        else
            result = fromList(list);
        return result.size() == target ? result : QImage();
    }
    QImage result(w, h, QImage::Format_RGB888);
    if (result.isNull())
        return result;
    uchar *const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
#pragma omp parallel for schedule(static) if (qint64(w) * h >= 262144)
    for (int y = 0; y < h; ++y) {
        uchar *line = bits + y * stride;
        const size_t row = size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            line[3 * x] = truncatedByte(planes[0][row + x]);
            line[3 * x + 1] = truncatedByte(planes[1][row + x]);
            line[3 * x + 2] = truncatedByte(planes[2][row + x]);
        }
    }
    return result;
}

} // namespace SaveResize
