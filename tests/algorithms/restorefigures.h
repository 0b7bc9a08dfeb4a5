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
#include <functional>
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

// How wide the scratches are drawn (the odd ones `thin`, the even ones `wide`) and the range of
// the specks' radii.
struct DamageSizes {
    double thin = 1, wide = 2;
    double smallest = 0.8, largest = 2.5;
};

// Scratches as a large scan shows them (3–5 px) and specks from 2 to 8 px across.
constexpr DamageSizes ScanSizes{3, 5, 1.0, 4.0};

// Thin scratches (1–2 px, light and dark, long and short, antialiased) and round specks.
inline Damaged damage(const QImage &grey, quint32 seed = 5, int scratches = 8, int specks = 120,
                      const DamageSizes &sizes = DamageSizes())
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
        const double width = i % 2 ? sizes.wide : sizes.thin;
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
        const double r = uniform(sizes.smallest, sizes.largest);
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

// The share of the pixels more than `distance` pixels from the mask that `b` changed from `a` by
// more than `levels` (Grayscale8 images); every pixel counts when the mask is null.
inline double farChangedShare(const QImage &a, const QImage &b, const QImage &mask, int distance, int levels)
{
    const QImage far = mask.isNull() ? QImage() : farFrom(mask, distance);
    qint64 changed = 0, n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        const uchar *f = far.isNull() ? nullptr : far.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (f && !f[x])
                continue;
            ++n;
            changed += std::abs(int(p[x]) - int(q[x])) > levels ? 1 : 0;
        }
    }
    return n ? double(changed) / double(n) : 0.0;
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

// The figures over several damage layouts (seeds 1 … layouts) of one photo: how evenly a
// restoration repairs scratches and dust wherever they fall. `specks` as for damage().
struct Spread {
    int layouts = 0;
    double meanResidual = 0, worstResidual = 0; // shares of the damage left
    double leastGain = 99;                      // dB, the smallest improvement
    double mostFarChange = 0;                   // levels

    QString text() const
    {
        return QStringLiteral("over %1 layouts: residual mean %2 %, worst %3 %; least gain %4 dB; "
                              "far change at most %5")
            .arg(layouts)
            .arg(100 * meanResidual, 0, 'f', 0)
            .arg(100 * worstResidual, 0, 'f', 0)
            .arg(leastGain, 0, 'f', 2)
            .arg(mostFarChange, 0, 'f', 2);
    }
};

inline Spread spread(const QImage &clean, const std::function<QImage(const QImage &)> &restore, int layouts,
                     int specks)
{
    Spread sp;
    const QImage cleanRestored = restore(clean);
    for (int seed = 1; seed <= layouts; ++seed) {
        const Damaged damaged = damage(clean, quint32(seed), 8, specks);
        const Figures f = measure(clean, cleanRestored, damaged, restore(damaged.image));
        sp.meanResidual += f.residualShare() / layouts;
        sp.worstResidual = std::max(sp.worstResidual, f.residualShare());
        sp.leastGain = std::min(sp.leastGain, f.restoredPsnr - f.damagedPsnr);
        sp.mostFarChange = std::max(sp.mostFarChange, f.farChange);
    }
    sp.layouts = layouts;
    return sp;
}

// A speck that differs from its surroundings by less than this many levels is no more than the
// shipped parameter file lets count as damage at all: drawn in nearly the ground's own tone.
constexpr int FaintContrast = 14;

// Where what is left comes from: the drawn specks a restoration missed (more than half of their
// error left), how large and how strong they were, and the residual split between specks and
// scratches; and on the clean photo, how much of it the restoration touched.
struct Diagnosis {
    int specks = 0, missed = 0;           // specks that changed their pixels at all, and missed
    int faint = 0;                        // missed ones fainter than FaintContrast
    double missedRadius = 0, missedContrast = 0; // means over the missed ones
    double missedOnTexture = 0;           // share of missed ones whose surroundings vary by > 10
    double speckShare = 0, scratchShare = 0; // residual after on each, of all damage before
    double cleanTouched = 0;              // share of the clean photo's pixels changed
    double cleanChange = 0;               // their mean change, in levels

    QString text() const
    {
        return QStringLiteral("specks missed %1/%2 (%10 of them faint; r %3 px, contrast %4, %5 % on texture); "
                              "residual %6 % specks + %7 % scratches; clean photo touched on %8 % by %9 levels")
            .arg(missed).arg(specks)
            .arg(missedRadius, 0, 'f', 1).arg(missedContrast, 0, 'f', 0)
            .arg(100 * missedOnTexture, 0, 'f', 0)
            .arg(100 * speckShare, 0, 'f', 1).arg(100 * scratchShare, 0, 'f', 1)
            .arg(100 * cleanTouched, 0, 'f', 2).arg(cleanChange, 0, 'f', 0)
            .arg(faint);
    }
};

inline Diagnosis diagnose(const QImage &clean, const QImage &cleanRestored, const Damaged &damaged,
                          const QImage &damagedRestored)
{
    Diagnosis dg;
    const int w = clean.width(), h = clean.height();
    auto at = [](const QImage &image, int x, int y) { return int(image.constScanLine(y)[x]); };
    QImage speckArea(clean.size(), QImage::Format_Grayscale8);
    speckArea.fill(0);
    double missedRadius = 0, missedContrast = 0, onTexture = 0;
    for (const Speck &s : damaged.specks) {
        double before = 0, after = 0;
        std::vector<int> ring;
        const int reach = int(std::ceil(s.radius)) + 4;
        for (int y = std::max(0, int(s.at.y()) - reach); y <= std::min(h - 1, int(s.at.y()) + reach); ++y) {
            for (int x = std::max(0, int(s.at.x()) - reach); x <= std::min(w - 1, int(s.at.x()) + reach); ++x) {
                const double d = std::hypot(x + 0.5 - s.at.x(), y + 0.5 - s.at.y());
                if (d <= s.radius + 1.5)
                    speckArea.scanLine(y)[x] = 255;
                if (d <= s.radius + 0.5 && damaged.mask.constScanLine(y)[x]) {
                    before += std::abs(at(damaged.image, x, y) - at(clean, x, y));
                    after += std::abs(at(damagedRestored, x, y) - at(clean, x, y));
                } else if (d >= s.radius + 2 && d <= s.radius + 4) {
                    ring.push_back(at(clean, x, y));
                }
            }
        }
        if (before <= 0 || ring.empty())
            continue;
        ++dg.specks;
        if (after <= 0.5 * before)
            continue;
        ++dg.missed;
        std::nth_element(ring.begin(), ring.begin() + long(ring.size() / 2), ring.end());
        const int median = ring[ring.size() / 2];
        missedRadius += s.radius;
        missedContrast += std::abs(s.shade - median);
        dg.faint += std::abs(s.shade - median) < FaintContrast ? 1 : 0;
        for (int &v : ring)
            v = std::abs(v - median);
        std::nth_element(ring.begin(), ring.begin() + long(ring.size() / 2), ring.end());
        onTexture += 1.4826 * ring[ring.size() / 2] > 10 ? 1 : 0;
    }
    if (dg.missed) {
        dg.missedRadius = missedRadius / dg.missed;
        dg.missedContrast = missedContrast / dg.missed;
        dg.missedOnTexture = onTexture / dg.missed;
    }
    double before = 0, speckAfter = 0, scratchAfter = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!damaged.mask.constScanLine(y)[x])
                continue;
            before += std::abs(at(damaged.image, x, y) - at(clean, x, y));
            const int after = std::abs(at(damagedRestored, x, y) - at(clean, x, y));
            (speckArea.constScanLine(y)[x] ? speckAfter : scratchAfter) += after;
        }
    }
    if (before > 0) {
        dg.speckShare = speckAfter / before;
        dg.scratchShare = scratchAfter / before;
    }
    double change = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(at(cleanRestored, x, y) - at(clean, x, y));
            change += d;
            dg.cleanTouched += d ? 1 : 0;
        }
    dg.cleanChange = dg.cleanTouched > 0 ? change / dg.cleanTouched : 0;
    dg.cleanTouched /= std::max(1.0, double(w) * h);
    return dg;
}

} // namespace RestoreFigures
