#include "io/saveresize.h"

#include "io/gmicbridge.h"
#include "app/logcolors.h"

#include <QDebug>

#include <climits>
#include <cmath>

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

} // namespace SaveResize
