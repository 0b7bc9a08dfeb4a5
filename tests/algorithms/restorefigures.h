#pragma once
// Real photos made grey, with scratches and dust drawn on them, and the figures that tell whether
// a restoration repaired the damage and left the rest of the photo alone. Shared by the
// restoration tests, the window's restore test and the restoration benchmark.

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace RestoreFigures {

// The photo as Grayscale8, its long side scaled to `longSide` when that is not 0.
inline QImage greyPhoto(const QString &path, int longSide = 0)
{
    QImage photo(path);
    if (photo.isNull())
        return photo;
    if (longSide > 0)
        photo = photo.scaled(longSide, longSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return photo.convertToFormat(QImage::Format_Grayscale8);
}

struct Speck {
    QPointF at;
    double radius;
    int shade;
};

struct Damaged {
    QImage image; // Grayscale8, the photo with the damage
    QImage mask;  // Grayscale8, 255 wherever the damage touched a pixel
    std::vector<Speck> specks; // as drawn, to tell which ones a restoration missed
};

// Thin scratches (1–2 px, light and dark, long and short, antialiased) and round specks.
inline Damaged damage(const QImage &grey, quint32 seed = 5, int scratches = 8, int specks = 120)
{
    QImage image = grey.convertToFormat(QImage::Format_RGB32);
    QImage mask(grey.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    QRandomGenerator random(seed);
    auto uniform = [&](double a, double b) { return a + (b - a) * random.generateDouble(); };
    const int w = grey.width(), h = grey.height();
    auto shade = [&](int i) {
        const int v = (i % 2) ? int(uniform(225, 250)) : int(uniform(5, 30));
        return QColor(v, v, v);
    };
    QPainter painter(&image);
    QPainter maskPainter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < scratches; ++i) {
        const bool longOne = i % 3 != 2;
        const double length = longOne ? uniform(0.3, 0.7) * std::max(w, h) : uniform(20, 60);
        const double angle = uniform(0, M_PI);
        const QPointF centre(uniform(0.1, 0.9) * w, uniform(0.1, 0.9) * h);
        const QPointF half(std::cos(angle) * length / 2, std::sin(angle) * length / 2);
        const double width = 1 + i % 2;
        painter.setPen(QPen(shade(i), width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(centre - half, centre + half);
        maskPainter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
        maskPainter.drawLine(centre - half, centre + half);
    }
    painter.setPen(Qt::NoPen);
    maskPainter.setPen(Qt::NoPen);
    std::vector<Speck> drawn;
    for (int i = 0; i < specks; ++i) {
        const QPointF at(uniform(3, w - 3), uniform(3, h - 3));
        const double r = uniform(0.8, 2.5);
        const QColor colour = shade(i);
        drawn.push_back({at, r, colour.red()});
        painter.setBrush(colour);
        painter.drawEllipse(at, r, r);
        maskPainter.setBrush(Qt::white);
        maskPainter.drawEllipse(at, r, r);
    }
    painter.end();
    maskPainter.end();
    QImage touched(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const QRgb *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        uchar *t = touched.scanLine(y);
        for (int x = 0; x < w; ++x)
            t[x] = qRed(m[x]) > 0 ? 255 : 0;
    }
    return {image.convertToFormat(QImage::Format_Grayscale8), touched, std::move(drawn)};
}

// 255 where a pixel lies more than `distance` pixels (chessboard) from the mask.
inline QImage farFrom(const QImage &mask, int distance)
{
    QImage near = mask.copy();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *m = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (!m[x])
                continue;
            for (int v = std::max(0, y - distance); v <= std::min(mask.height() - 1, y + distance); ++v) {
                uchar *n = near.scanLine(v);
                std::fill(n + std::max(0, x - distance), n + std::min(mask.width(), x + distance + 1), uchar(255));
            }
        }
    }
    near.invertPixels();
    return near;
}

// Mean absolute difference of two Grayscale8 images where `where` is set (everywhere when null).
inline double meanChange(const QImage &a, const QImage &b, const QImage &where = QImage())
{
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        const uchar *m = where.isNull() ? nullptr : where.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (m && !m[x])
                continue;
            sum += std::abs(int(p[x]) - int(q[x]));
            ++n;
        }
    }
    return n ? sum / double(n) : 0.0;
}

// Peak signal-to-noise ratio of two same-sized images of the same format, in dB (over every
// byte, so over every channel for colour images; 99 for identical ones).
inline double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    qint64 n = 0;
    const int bytes = a.width() * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int x = 0; x < bytes; ++x) {
            const double d = double(p[x]) - double(q[x]);
            sum += d * d;
        }
        n += bytes;
    }
    const double mse = n ? sum / double(n) : 0.0;
    return mse <= 1e-10 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline QImage grey(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

struct Figures {
    double cleanPsnr = 0;     // the undamaged photo restored, against itself
    double damagedPsnr = 0;   // the damaged photo against the undamaged one
    double restoredPsnr = 0;  // the damaged photo restored, against the undamaged one
    double residualBefore = 0, residualAfter = 0; // mean error on the damage
    double farChange = 0;     // mean change of pixels more than 3 px from the damage

    double residualShare() const { return residualBefore > 0 ? residualAfter / residualBefore : 0; }
    QString text() const
    {
        return QStringLiteral("clean %1 dB; damaged %2 → %3 dB (%4 dB); residual %5 → %6 (%7 %); "
                              "far change %8")
            .arg(cleanPsnr, 0, 'f', 2)
            .arg(damagedPsnr, 0, 'f', 2)
            .arg(restoredPsnr, 0, 'f', 2)
            .arg(restoredPsnr - damagedPsnr, 0, 'f', 2)
            .arg(residualBefore, 0, 'f', 1)
            .arg(residualAfter, 0, 'f', 1)
            .arg(100 * residualShare(), 0, 'f', 0)
            .arg(farChange, 0, 'f', 2);
    }
};

// Every image Grayscale8 and of one size.
inline Figures measure(const QImage &clean, const QImage &cleanRestored, const Damaged &damaged,
                       const QImage &damagedRestored)
{
    Figures f;
    f.cleanPsnr = psnr(cleanRestored, clean);
    f.damagedPsnr = psnr(damaged.image, clean);
    f.restoredPsnr = psnr(damagedRestored, clean);
    f.residualBefore = meanChange(damaged.image, clean, damaged.mask);
    f.residualAfter = meanChange(damagedRestored, clean, damaged.mask);
    f.farChange = meanChange(damagedRestored, damaged.image, farFrom(damaged.mask, 3));
    return f;
}

} // namespace RestoreFigures
