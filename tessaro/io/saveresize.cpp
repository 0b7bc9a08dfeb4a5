#include "io/saveresize.h"

#include "io/gmicbridge.h"
#include "app/largeimage.h"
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

namespace {

// The moving-average reduction of one RGB888 image to one size, a row at a time.
class Reducer {
public:
    Reducer(const QImage &rgb, QSize target)
        : bits(rgb.constBits()), stride(rgb.bytesPerLine()), sw(rgb.width()), sh(rgb.height()),
          tw(target.width()), th(target.height()), alongX(tw != sw), alongY(th != sh),
          // G'MIC's build divides by multiplying with the single precision reciprocal.
          xFactor(1.0f / float(unsigned(sw))), yFactor(1.0f / float(unsigned(sh)))
    {
        if (alongX)
            columns = averageTaps(unsigned(sw), unsigned(tw));
        if (alongY) {
            rows = averageTaps(unsigned(sh), unsigned(th));
        } else {
            rows.resize(size_t(th));
            for (int y = 0; y < th; ++y)
                rows[size_t(y)] = {{y, 1u}};
        }
    }

    // Row t of the result as three planar rows of tw floats in `out` (R, G, B), each value
    // computed in G'MIC's own order of single precision operations. `line` is scratch space.
    // Both hold 3 * tw floats.
    void row(int t, float *line, float *out) const
    {
        std::fill(out, out + size_t(tw) * 3, 0.0f);
        for (const Tap &tapRow : rows[size_t(t)]) {
            const uchar *src = bits + qsizetype(tapRow.source) * stride;
            for (int c = 0; c < 3; ++c) {
                float *reduced = line + size_t(c) * tw;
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
                float *acc = out + size_t(c) * tw;
                if (alongY) {
                    const float weight = float(tapRow.weight);
                    for (int x = 0; x < tw; ++x)
                        acc[x] += reduced[x] * weight;
                } else {
                    std::memcpy(acc, reduced, size_t(tw) * sizeof(float));
                }
            }
        }
        if (alongY)
            for (size_t i = 0; i < size_t(tw) * 3; ++i)
                out[i] *= yFactor;
    }

    // Every row, in parallel: `take(t, floats)` receives row t as row() gives it.
    template <class Take>
    void run(const Take &take) const
    {
#pragma omp parallel
        {
            std::vector<float> line(size_t(tw) * 3);
            std::vector<float> sum(size_t(tw) * 3);
#pragma omp for schedule(dynamic, 4)
            for (int t = 0; t < th; ++t) {
                row(t, line.data(), sum.data());
                take(t, sum.data());
            }
        }
    }

    int width() const { return tw; }
    int height() const { return th; }

private:
    const uchar *bits;
    qsizetype stride;
    int sw, sh, tw, th;
    bool alongX, alongY;
    float xFactor, yFactor;
    std::vector<std::vector<Tap>> columns;
    std::vector<std::vector<Tap>> rows;
};

} // namespace

bool reduce(const QImage &rgb, QSize target, std::vector<float> (&planes)[3])
{
    if (rgb.format() != QImage::Format_RGB888 || !qualifies(rgb.size(), target))
        return false;
    const Reducer reducer(rgb, target);
    const size_t tw = size_t(target.width());
    try {
        for (std::vector<float> &plane : planes)
            plane.resize(tw * size_t(target.height()));
    } catch (const std::bad_alloc &) {
        return false;
    }
    reducer.run([&planes, tw](int t, const float *values) {
        for (int c = 0; c < 3; ++c)
            std::memcpy(planes[c].data() + size_t(t) * tw, values + size_t(c) * tw,
                        tw * sizeof(float));
    });
    return true;
}

QImage resize(const QImage &image, QSize target, int interpolation, int sharpen)
{
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QImage();
    if (!reducesByAverage(rgb.size(), target, interpolation)) {
        GmicImageList list;
        if (!toList(rgb, list))
            return QImage();
        return run(list, target, interpolation, sharpen);
    }
    const Reducer reducer(rgb, target);
    const int w = target.width();
    const int h = target.height();
    if (sharpen != 0) {
        // Sharpening looks at the whole picture (it scales by the strongest edge): G'MIC does it on
        // the reduced floats, written straight into its list.
        GmicImageList list;
        if (list.append(w, h, 3) < 0)
            return QImage();
        float *const planes[3] = {list.plane(0, 0), list.plane(0, 1), list.plane(0, 2)};
        reducer.run([&planes, w](int t, const float *values) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(planes[c] + size_t(t) * w, values + size_t(c) * w,
                            size_t(w) * sizeof(float));
        });
        QString error;
        QImage result;
        if (!runGmic(QStringLiteral("-sharpen ") + QString::number(sharpen), list, &error))
            qDebug().noquote() << LogColor::Warning << "GMIC error" << error;
        else
            result = fromList(list);
        return result.size() == target ? result : QImage();
    }
    // The bytes straight from each row's floats: no float copy of the whole picture.
    QImage result = LargeImage::create(target, QImage::Format_RGB888);
    if (result.isNull())
        return result;
    uchar *const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    reducer.run([bits, stride, w](int t, const float *values) {
        uchar *line = bits + t * stride;
        const float *r = values;
        const float *g = values + w;
        const float *b = values + 2 * size_t(w);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = truncatedByte(r[x]);
            line[3 * x + 1] = truncatedByte(g[x]);
            line[3 * x + 2] = truncatedByte(b[x]);
        }
    });
    return result;
}

} // namespace SaveResize
