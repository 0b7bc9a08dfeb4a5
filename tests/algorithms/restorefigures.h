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

namespace RestoreFigures {

// Damage as a large scan shows it, drawn on a colour photo (RGB888): specks and spots 3–25 px
// across, light and dark, hard- and soft-edged, placed on smooth, textured and saturated ground,
// some touching a scratch; scratches 3–5 px wide, light and dark, some laid across smooth colour,
// dark ground and bright structure. The same damage drawn on the photo made grey tells colour
// from grey.

enum Ground { Smooth, Textured, Saturated, AnyGround };

struct ScanSpeck {
    QPointF at;
    double radius;
    QColor shade;
    bool soft;
    Ground ground;
    bool onScratch;
};

struct ScanLine {
    QPointF a, b;
    double width;
    QColor shade;
};

struct ScanDamage {
    std::vector<ScanSpeck> specks;
    std::vector<ScanLine> scratches;
};

// The level of a pixel of an RGB888 picture (luma, 0..255).
inline int lumaAt(const QImage &rgb, int x, int y)
{
    const uchar *p = rgb.constScanLine(y) + 3 * x;
    return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
}

// The ground within `reach` pixels of a place: its mean level, its roughness (the mean step to
// the next pixel, at the scale of a speck) and its saturation (mean of max - min channel).
struct GroundStats {
    double mean = 0, rough = 0, saturation = 0;
};

inline GroundStats groundAt(const QImage &rgb, QPointF at, int reach)
{
    GroundStats g;
    int n = 0;
    const int cx = int(at.x()), cy = int(at.y());
    for (int y = std::max(0, cy - reach); y < std::min(rgb.height() - 1, cy + reach); ++y) {
        for (int x = std::max(0, cx - reach); x < std::min(rgb.width() - 1, cx + reach); ++x) {
            const uchar *p = rgb.constScanLine(y) + 3 * x;
            const int l = lumaAt(rgb, x, y);
            g.mean += l;
            g.rough += std::abs(l - lumaAt(rgb, x + 3 < rgb.width() ? x + 3 : x, y)) +
                       std::abs(l - lumaAt(rgb, x, y + 3 < rgb.height() ? y + 3 : y));
            g.saturation += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            ++n;
        }
    }
    if (n) {
        g.mean /= n;
        g.rough /= 2.0 * n;
        g.saturation /= n;
    }
    return g;
}

inline bool groundIs(const GroundStats &g, Ground kind)
{
    switch (kind) {
    case Smooth:
        return g.rough < 2.5 && g.saturation < 60;
    case Textured:
        return g.rough > 7;
    case Saturated:
        return g.saturation > 90 && g.rough < 4;
    default:
        return true;
    }
}

// The layout of the damage for a photo of that content (RGB888): where each speck and scratch
// goes, drawn from `seed`. `specks` specks, a third each of 3–8, 9–15 and 16–25 px across.
inline ScanDamage planScanDamage(const QImage &photo, quint32 seed, int specks = 120)
{
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    ScanDamage plan;
    QRandomGenerator random(seed);
    auto uniform = [&](double a, double b) { return a + (b - a) * random.generateDouble(); };
    const int w = rgb.width(), h = rgb.height();
    // A place of the wanted ground, or any place after enough tries.
    auto placeOn = [&](Ground kind, int reach, double margin, const std::function<bool(const GroundStats &)> &also) {
        QPointF at;
        for (int tries = 0; tries < 400; ++tries) {
            at = QPointF(uniform(margin, w - margin), uniform(margin, h - margin));
            const GroundStats g = groundAt(rgb, at, reach);
            if (groundIs(g, kind) && (!also || also(g)))
                return at;
        }
        return at;
    };
    auto greyShade = [&](bool light) {
        const int v = light ? int(uniform(225, 250)) : int(uniform(5, 30));
        return QColor(v, v, v);
    };
    // Scratches: across smooth saturated colour (dark), dark ground (light), bright structure
    // (dark), two long ones anywhere, one across smooth ground, two short ones.
    const double longSide = std::max(w, h);
    for (int i = 0; i < 8; ++i) {
        QPointF centre;
        double length = uniform(0.3, 0.7) * longSide;
        bool light = i % 2 == 1;
        switch (i) {
        case 0:
            centre = placeOn(Saturated, 40, 0.1 * w, {});
            length = uniform(0.06, 0.12) * longSide;
            light = false;
            break;
        case 1:
            centre = placeOn(AnyGround, 30, 0.1 * w, [](const GroundStats &g) { return g.mean < 50; });
            length = uniform(0.1, 0.2) * longSide;
            light = true;
            break;
        case 2:
            centre = placeOn(Textured, 30, 0.1 * w, [](const GroundStats &g) { return g.mean > 140; });
            length = uniform(0.1, 0.2) * longSide;
            light = false;
            break;
        case 5:
            centre = placeOn(Smooth, 40, 0.1 * w, {});
            length = uniform(0.1, 0.2) * longSide;
            break;
        case 6:
        case 7:
            centre = QPointF(uniform(0.1, 0.9) * w, uniform(0.1, 0.9) * h);
            length = uniform(40, 120);
            break;
        default:
            centre = QPointF(uniform(0.1, 0.9) * w, uniform(0.1, 0.9) * h);
        }
        const double angle = uniform(0, M_PI);
        const QPointF half(std::cos(angle) * length / 2, std::sin(angle) * length / 2);
        plan.scratches.push_back({centre - half, centre + half, double(3 + i % 3), greyShade(light)});
    }
    // Specks: by size class, ground and contrast in turn; every eighth touches a scratch.
    for (int i = 0; i < specks; ++i) {
        const int sizeClass = i % 3;
        const double across = sizeClass == 0 ? uniform(3, 8.99) : sizeClass == 1 ? uniform(9, 15.99) : uniform(16, 25);
        const double r = across / 2;
        const Ground ground = Ground((i / 3) % 3);
        const bool soft = (i / 9) % 2 == 1;
        ScanSpeck s{{}, r, QColor(), soft, ground, i % 8 == 7};
        if (s.onScratch) {
            const ScanLine &line = plan.scratches[size_t(i / 8) % plan.scratches.size()];
            const double t = uniform(0.2, 0.8);
            const QPointF d = line.b - line.a;
            const double len = std::hypot(d.x(), d.y());
            const QPointF normal(-d.y() / len, d.x() / len);
            const double side = (i / 8) % 2 ? 1 : -1;
            s.at = line.a + t * d + normal * side * (line.width / 2 + 0.7 * r);
            s.ground = AnyGround;
        } else {
            s.at = placeOn(ground, int(r) + 6, r + 8, {});
        }
        // Light on dark ground, dark on light ground, either on the middle tones.
        const double mean = groundAt(rgb, s.at, int(r) + 6).mean;
        const bool light = mean < 90 ? true : mean > 165 ? false : (i / 2) % 2 == 0;
        s.shade = greyShade(light);
        plan.specks.push_back(s);
    }
    return plan;
}

struct ScanDamaged {
    QImage image; // RGB888, the photo with the damage
    QImage mask;  // Grayscale8, 255 wherever the damage changed a pixel
    ScanDamage plan;
};

inline ScanDamaged drawScanDamage(const QImage &photo, const ScanDamage &plan)
{
    const QImage clean = photo.convertToFormat(QImage::Format_RGB888);
    QImage image = clean.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const ScanLine &line : plan.scratches) {
            painter.setPen(QPen(line.shade, line.width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(line.a, line.b);
        }
        painter.setPen(Qt::NoPen);
        for (const ScanSpeck &s : plan.specks) {
            if (s.soft) {
                // Opaque in the middle, fading out over the outer part of its radius and a bit more.
                QRadialGradient fade(s.at, 1.3 * s.radius);
                QColor edge = s.shade;
                edge.setAlpha(0);
                fade.setColorAt(0, s.shade);
                fade.setColorAt(0.55, s.shade);
                fade.setColorAt(1, edge);
                painter.setBrush(fade);
                painter.drawEllipse(s.at, 1.3 * s.radius, 1.3 * s.radius);
            } else {
                painter.setBrush(s.shade);
                painter.drawEllipse(s.at, s.radius, s.radius);
            }
        }
    }
    ScanDamaged out{image.convertToFormat(QImage::Format_RGB888), QImage(clean.size(), QImage::Format_Grayscale8), plan};
    for (int y = 0; y < clean.height(); ++y) {
        const uchar *a = clean.constScanLine(y), *b = out.image.constScanLine(y);
        uchar *m = out.mask.scanLine(y);
        for (int x = 0; x < clean.width(); ++x)
            m[x] = (a[3 * x] != b[3 * x] || a[3 * x + 1] != b[3 * x + 1] || a[3 * x + 2] != b[3 * x + 2]) ? 255 : 0;
    }
    return out;
}

// How far two RGB888 pixels are apart: the channel that differs most.
inline int levelsApart(const uchar *a, const uchar *b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// What a restoration of scan damage left, against the clean photo (every image RGB888).
struct ScanFigures {
    double residualShare = 0;   // of the damage drawn, what is left
    double scratchShare = 0;    // of that, on the scratches (of the damage drawn)
    int specks[3] = {}, visible[3] = {}; // per size class (3–8, 9–15, 16–25 px): counted, still seen
    int visibleOnScratch = 0, onScratch = 0;
    double farChanged = 0;      // share of pixels > 20 px from the damage changed by > 8 levels
    qint64 highlightsBrightened = 0; // of those, bright pixels made brighter
    int mostBrightened = 0;     // by how many levels at most
    std::vector<size_t> seen;   // the specks still seen
    std::vector<int> seenLeft;  // and how many levels of each are left
    QPoint worstFar;            // where the far change is largest

    int visibleTotal() const { return visible[0] + visible[1] + visible[2]; }
    int specksTotal() const { return specks[0] + specks[1] + specks[2]; }
    QString text() const
    {
        return QStringLiteral("damage left %1 % (%15 % on scratches), specks visible %2/%3 (3–8 px %4/%5, 9–15 px %6/%7, 16–25 px "
                              "%8/%9; touching a scratch %10/%11), far changed %12 %, highlights brightened "
                              "%13 px (at most +%14)")
            .arg(100 * residualShare, 0, 'f', 1)
            .arg(visibleTotal()).arg(specksTotal())
            .arg(visible[0]).arg(specks[0]).arg(visible[1]).arg(specks[1]).arg(visible[2]).arg(specks[2])
            .arg(visibleOnScratch).arg(onScratch)
            .arg(100 * farChanged, 0, 'f', 4)
            .arg(highlightsBrightened).arg(mostBrightened)
            .arg(100 * scratchShare, 0, 'f', 1);
    }
};

// A speck is still seen at 100 % when what is left of it over its middle stands out from the
// clean photo by 8 levels and by a quarter of what was drawn. Specks drawn fainter than
// FaintContrast are not counted.
inline ScanFigures measureScan(const QImage &cleanPhoto, const ScanDamaged &damaged, const QImage &restoredPhoto)
{
    const QImage clean = cleanPhoto.convertToFormat(QImage::Format_RGB888);
    const QImage restored = restoredPhoto.convertToFormat(QImage::Format_RGB888);
    ScanFigures f;
    const int w = clean.width(), h = clean.height();
    double before = 0, after = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *c = clean.constScanLine(y), *d = damaged.image.constScanLine(y), *r = restored.constScanLine(y);
        const uchar *m = damaged.mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (m[x]) {
                before += levelsApart(c + 3 * x, d + 3 * x);
                after += levelsApart(c + 3 * x, r + 3 * x);
            }
    }
    f.residualShare = before > 0 ? after / before : 0;
    {
        // What is left on the scratches alone.
        QImage lines(w, h, QImage::Format_RGB32);
        lines.fill(Qt::black);
        QPainter painter(&lines);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const ScanLine &line : damaged.plan.scratches) {
            painter.setPen(QPen(Qt::white, line.width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(line.a, line.b);
        }
        painter.end();
        double scratchAfter = 0;
        for (int y = 0; y < h; ++y) {
            const QRgb *l = reinterpret_cast<const QRgb *>(lines.constScanLine(y));
            const uchar *c = clean.constScanLine(y), *r = restored.constScanLine(y);
            for (int x = 0; x < w; ++x)
                if (qRed(l[x]))
                    scratchAfter += levelsApart(c + 3 * x, r + 3 * x);
        }
        f.scratchShare = before > 0 ? scratchAfter / before : 0;
    }
    for (size_t i = 0; i < damaged.plan.specks.size(); ++i) {
        const ScanSpeck &s = damaged.plan.specks[i];
        const double core = std::max(1.0, (s.soft ? 0.9 : 1.0) * s.radius - 0.5);
        double drawn = 0, left = 0;
        int n = 0;
        for (int y = std::max(0, int(s.at.y() - core) - 1); y <= std::min(h - 1, int(s.at.y() + core) + 1); ++y)
            for (int x = std::max(0, int(s.at.x() - core) - 1); x <= std::min(w - 1, int(s.at.x() + core) + 1); ++x) {
                if (std::hypot(x + 0.5 - s.at.x(), y + 0.5 - s.at.y()) > core)
                    continue;
                const int cl = lumaAt(clean, x, y);
                drawn += lumaAt(damaged.image, x, y) - cl;
                left += lumaAt(restored, x, y) - cl;
                ++n;
            }
        if (!n)
            continue;
        drawn /= n, left /= n;
        if (std::abs(drawn) < FaintContrast)
            continue;
        const int sizeClass = 2 * s.radius < 9 ? 0 : 2 * s.radius < 16 ? 1 : 2;
        ++f.specks[sizeClass];
        f.onScratch += s.onScratch ? 1 : 0;
        // Left in the direction it was drawn.
        const double towards = drawn > 0 ? left : -left;
        if (towards >= 8 && towards >= 0.25 * std::abs(drawn)) {
            ++f.visible[sizeClass];
            f.visibleOnScratch += s.onScratch ? 1 : 0;
            f.seen.push_back(i);
            f.seenLeft.push_back(int(std::lround(left)));
        }
    }
    const QImage far = farFrom(damaged.mask, 20);
    qint64 changed = 0, n = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *c = clean.constScanLine(y), *d = damaged.image.constScanLine(y), *r = restored.constScanLine(y);
        const uchar *fa = far.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (!fa[x])
                continue;
            ++n;
            const int apart = levelsApart(d + 3 * x, r + 3 * x);
            if (apart > 8) {
                ++changed;
                if (apart > worst)
                    worst = apart, f.worstFar = QPoint(x, y);
            }
            const int brighter = lumaAt(restored, x, y) - lumaAt(damaged.image, x, y);
            if (brighter > 8 && lumaAt(clean, x, y) >= 170) {
                ++f.highlightsBrightened;
                f.mostBrightened = std::max(f.mostBrightened, brighter);
            }
            (void)c;
        }
    }
    f.farChanged = n ? double(changed) / double(n) : 0;
    return f;
}

} // namespace RestoreFigures
