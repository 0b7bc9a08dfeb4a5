#pragma once
// Real photos made grey, with scratches and dust drawn on them, and the figures that tell whether
// a restoration repaired the damage and left the rest of the photo alone. Shared by the
// restoration tests, the window's restore test and the restoration benchmark.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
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

// Whether damage drawn on ground of that mean level is light: light on dark ground, dark on light
// ground, `middle` on the middle tones.
inline bool lightOn(double mean, bool middle)
{
    return mean < 90 ? true : mean > 165 ? false : middle;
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
        s.shade = greyShade(lightOn(groundAt(rgb, s.at, int(r) + 6).mean, (i / 2) % 2 == 0));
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
    double seenShare = 0;       // of that, on the specks still seen (of the damage drawn)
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
                              "%13 px (at most +%14); %16 % on specks seen")
            .arg(100 * residualShare, 0, 'f', 1)
            .arg(visibleTotal()).arg(specksTotal())
            .arg(visible[0]).arg(specks[0]).arg(visible[1]).arg(specks[1]).arg(visible[2]).arg(specks[2])
            .arg(visibleOnScratch).arg(onScratch)
            .arg(100 * farChanged, 0, 'f', 4)
            .arg(highlightsBrightened).arg(mostBrightened)
            .arg(100 * scratchShare, 0, 'f', 1)
            .arg(100 * seenShare, 0, 'f', 1);
    }
};

// The drawn scratches alone, white on black, as they were painted on the photo.
inline QImage scratchMask(const ScanDamaged &damaged, int w, int h)
{
    QImage lines(w, h, QImage::Format_RGB32);
    lines.fill(Qt::black);
    QPainter painter(&lines);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ScanLine &line : damaged.plan.scratches) {
        painter.setPen(QPen(Qt::white, line.width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line.a, line.b);
    }
    painter.end();
    return lines;
}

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
        const QImage lines = scratchMask(damaged, w, h);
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
    if (before > 0) {
        // What the missed specks leave, over the whole of each one drawn.
        QImage done(w, h, QImage::Format_Grayscale8);
        done.fill(0);
        double seenAfter = 0;
        for (size_t i : f.seen) {
            const ScanSpeck &s = damaged.plan.specks[i];
            const double reach = (s.soft ? 1.3 : 1.0) * s.radius + 1;
            for (int y = std::max(0, int(s.at.y() - reach)); y <= std::min(h - 1, int(s.at.y() + reach)); ++y)
                for (int x = std::max(0, int(s.at.x() - reach)); x <= std::min(w - 1, int(s.at.x() + reach)); ++x)
                    if (damaged.mask.constScanLine(y)[x] && !done.constScanLine(y)[x]
                        && std::hypot(x + 0.5 - s.at.x(), y + 0.5 - s.at.y()) <= reach) {
                        done.scanLine(y)[x] = 1;
                        seenAfter += levelsApart(clean.constScanLine(y) + 3 * x, restored.constScanLine(y) + 3 * x);
                    }
        }
        f.seenShare = seenAfter / before;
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

namespace RestoreFigures {

// Damage a dusty scan shows beside round specks and straight scratches: hairs and fibres (thin
// curves 1–3 px wide, 30–300 px long), irregular blotches (5–25 px, not round), clusters of fine
// dust (many 2–4 px specks close together) and soft mould spots with a halo, each kind on smooth
// and on textured ground. Drawn with grey shades, or the mould's brown made grey, on a photo made
// grey.

enum RealKind { Hair, Blotch, DustCluster, Mould, RealKinds };

inline const char *realKindName(int kind)
{
    static const char *const names[] = {"hair", "blotch", "dust", "mould"};
    return names[kind];
}

struct RealItem {
    RealKind kind;
    Ground ground;      // Smooth or Textured
    QPointF at;         // its middle
    double size;        // the hair's length, the blotch's or spot's breadth, the cluster's reach
    QColor shade;       // the mould's core
    QColor halo;        // the mould's halo
    QPainterPath shape; // hair: its course (stroked `width` wide); blotch: its outline
    double width = 0;
    std::vector<QPointF> dust; // a cluster's specks, with their radii in `dustRadius`
    std::vector<double> dustRadius;
};

struct RealDamage {
    std::vector<RealItem> items;
};

// A place of that ground (Smooth or Textured) within the margin, or the last one tried.
inline QPointF placeOnGround(const QImage &rgb, QRandomGenerator &random, Ground kind, int reach, double margin)
{
    auto uniform = [&](double a, double b) { return a + (b - a) * random.generateDouble(); };
    QPointF at;
    for (int tries = 0; tries < 400; ++tries) {
        at = QPointF(uniform(margin, rgb.width() - margin), uniform(margin, rgb.height() - margin));
        if (groundIs(groundAt(rgb, at, reach), kind))
            return at;
    }
    return at;
}

// `perKind` of each kind, half on smooth and half on textured ground, drawn from `seed`.
inline RealDamage planRealDamage(const QImage &photo, quint32 seed, int perKind = 24)
{
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    RealDamage plan;
    QRandomGenerator random(seed);
    auto uniform = [&](double a, double b) { return a + (b - a) * random.generateDouble(); };
    auto greyShade = [&](bool light) {
        const int v = light ? int(uniform(215, 245)) : int(uniform(15, 45));
        return QColor(v, v, v);
    };
    for (int kind = 0; kind < RealKinds; ++kind) {
        for (int i = 0; i < perKind; ++i) {
            RealItem item{RealKind(kind), i % 2 ? Textured : Smooth, {}, 0, {}, {}, {}, 0, {}, {}};
            switch (item.kind) {
            case Hair: {
                // A curve bending once or twice, its length spread evenly over 30–300 px.
                item.size = 30 + 270 * (i + uniform(0, 1)) / perKind;
                item.width = uniform(1, 3);
                item.at = placeOnGround(rgb, random, item.ground, 12, item.size / 2 + 10);
                const double angle = uniform(0, M_PI), bend = uniform(-0.5, 0.5) * item.size;
                const QPointF along(std::cos(angle) * item.size / 2, std::sin(angle) * item.size / 2);
                const QPointF across(-along.y(), along.x());
                const double unit = std::hypot(across.x(), across.y());
                const QPointF side = across / unit;
                QPainterPath path(item.at - along);
                path.cubicTo(item.at - along / 3 + side * bend, item.at + along / 3 - side * bend * uniform(-1, 1),
                             item.at + along);
                item.shape = path;
                break;
            }
            case Blotch: {
                item.size = uniform(5, 25);
                item.at = placeOnGround(rgb, random, item.ground, int(item.size) + 6, item.size + 8);
                // A ring of 7–11 points at 45–100 % of the half breadth, joined smoothly.
                const int corners = 7 + int(uniform(0, 4.99));
                const double turn = uniform(0, 2 * M_PI);
                std::vector<QPointF> ring;
                for (int k = 0; k < corners; ++k) {
                    const double a = turn + 2 * M_PI * (k + uniform(-0.3, 0.3)) / corners;
                    const double r = item.size / 2 * uniform(0.45, 1.0);
                    ring.push_back(item.at + QPointF(std::cos(a) * r, std::sin(a) * r));
                }
                QPainterPath path((ring[0] + ring[1]) / 2);
                for (int k = 1; k <= corners; ++k)
                    path.quadTo(ring[size_t(k % corners)], (ring[size_t(k % corners)] + ring[size_t((k + 1) % corners)]) / 2);
                path.closeSubpath();
                item.shape = path;
                break;
            }
            case DustCluster: {
                item.size = uniform(20, 45);
                item.at = placeOnGround(rgb, random, item.ground, int(item.size), item.size + 8);
                const int count = 12 + int(uniform(0, 24.99));
                for (int k = 0; k < count; ++k) {
                    // Denser towards the middle.
                    const double a = uniform(0, 2 * M_PI), r = item.size * std::sqrt(uniform(0, 1)) * uniform(0.4, 1);
                    item.dust.push_back(item.at + QPointF(std::cos(a) * r, std::sin(a) * r));
                    item.dustRadius.push_back(uniform(1.0, 2.0));
                }
                break;
            }
            case Mould:
                item.size = uniform(8, 24);
                item.at = placeOnGround(rgb, random, item.ground, int(item.size) + 6, 1.2 * item.size + 8);
                break;
            default:
                break;
            }
            const bool light = lightOn(groundAt(rgb, item.at, int(item.size / 2) + 6).mean, i % 4 < 2);
            if (item.kind == Mould) {
                // Foxing: a brown core, a paler brown halo; light on dark ground.
                item.shade = light ? QColor(int(uniform(190, 215)), int(uniform(160, 180)), int(uniform(110, 130)))
                                   : QColor(int(uniform(95, 125)), int(uniform(65, 85)), int(uniform(30, 50)));
                item.halo = light ? QColor(150, 130, 95) : QColor(170, 140, 95);
            } else {
                item.shade = greyShade(light);
            }
            plan.items.push_back(item);
        }
    }
    return plan;
}

struct RealDamaged {
    QImage image; // RGB888, the photo with the damage
    QImage mask;  // Grayscale8, 255 wherever the damage changed a pixel
    RealDamage plan;
    std::vector<QRect> boxes;    // per item, the box it was drawn within
    std::vector<QImage> touched; // per item, Grayscale8 over its box: 255 where drawing it changed a pixel
};

inline QColor greyOf(const QColor &c)
{
    const int v = (299 * c.red() + 587 * c.green() + 114 * c.blue() + 500) / 1000;
    return QColor(v, v, v, c.alpha());
}

inline RealDamaged drawRealDamage(const QImage &photo, const RealDamage &plan, bool grey)
{
    QImage image = photo.convertToFormat(QImage::Format_RGB32);
    RealDamaged out{QImage(), QImage(photo.size(), QImage::Format_Grayscale8), plan, {}, {}};
    out.mask.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const RealItem &item : plan.items) {
        const double reach = item.kind == Hair ? item.size : item.kind == Mould ? 1.3 * item.size : item.size + 4;
        const QRect box = QRectF(item.at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                              .toAlignedRect()
                              .adjusted(-4, -4, 4, 4)
                              .intersected(image.rect());
        const QImage before = image.copy(box);
        const QColor shade = grey ? greyOf(item.shade) : item.shade;
        painter.setPen(Qt::NoPen);
        switch (item.kind) {
        case Hair: {
            // A fibre is a little out of focus: its edge antialiased, its tone not quite opaque.
            QColor c = shade;
            c.setAlpha(215);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(c, item.width, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(item.shape);
            break;
        }
        case Blotch:
            painter.setBrush(shade);
            painter.drawPath(item.shape);
            break;
        case DustCluster:
            painter.setBrush(shade);
            for (size_t k = 0; k < item.dust.size(); ++k)
                painter.drawEllipse(item.dust[k], item.dustRadius[k], item.dustRadius[k]);
            break;
        case Mould: {
            const QColor halo = grey ? greyOf(item.halo) : item.halo;
            QRadialGradient fade(item.at, 1.3 * item.size);
            auto with = [](QColor c, int alpha) {
                c.setAlpha(alpha);
                return c;
            };
            fade.setColorAt(0, with(shade, 220));
            fade.setColorAt(0.25, with(shade, 190));
            fade.setColorAt(0.42, with(halo, 110));
            fade.setColorAt(0.7, with(halo, 45));
            fade.setColorAt(1, with(halo, 0));
            painter.setBrush(fade);
            painter.drawEllipse(item.at, 1.3 * item.size, 1.3 * item.size);
            break;
        }
        default:
            break;
        }
        QImage touched(box.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < box.height(); ++y) {
            const QRgb *b = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            const QRgb *a = reinterpret_cast<const QRgb *>(image.constScanLine(box.y() + y)) + box.x();
            uchar *t = touched.scanLine(y);
            uchar *m = out.mask.scanLine(box.y() + y) + box.x();
            for (int x = 0; x < box.width(); ++x) {
                t[x] = (b[x] & 0xffffff) != (a[x] & 0xffffff) ? 255 : 0;
                m[x] |= t[x];
            }
        }
        out.boxes.push_back(box);
        out.touched.push_back(touched);
    }
    painter.end();
    out.image = image.convertToFormat(QImage::Format_RGB888);
    return out;
}

// What a restoration left of each kind of real scan damage (every image RGB888).
struct RealFigures {
    double drawn[RealKinds] = {}, left[RealKinds] = {}; // summed over the kind's pixels
    int items[RealKinds] = {}, visible[RealKinds] = {}; // counted (not faint), still seen
    // On smooth and textured ground apart, per kind.
    int itemsOn[RealKinds][2] = {}, visibleOn[RealKinds][2] = {};
    int dustSpecks = 0, dustSpecksVisible = 0; // the clusters' specks one by one
    double farChanged = 0;                     // share of pixels > 20 px from the damage changed by > 8 levels
    QPoint worstFar;
    std::vector<size_t> seen;     // the items still seen
    std::vector<double> seenLeft; // and the share of their middle still seen

    double leftShare(int kind) const { return drawn[kind] > 0 ? left[kind] / drawn[kind] : 0; }
    QString text() const
    {
        QStringList parts;
        for (int k = 0; k < RealKinds; ++k)
            parts << QStringLiteral("%1 left %2 %, seen %3/%4 (smooth %5/%6, textured %7/%8)")
                         .arg(QLatin1String(realKindName(k)))
                         .arg(100 * leftShare(k), 0, 'f', 1)
                         .arg(visible[k])
                         .arg(items[k])
                         .arg(visibleOn[k][0])
                         .arg(itemsOn[k][0])
                         .arg(visibleOn[k][1])
                         .arg(itemsOn[k][1]);
        parts << QStringLiteral("dust specks seen %1/%2").arg(dustSpecksVisible).arg(dustSpecks);
        parts << QStringLiteral("far changed %1 %").arg(100 * farChanged, 0, 'f', 4);
        return parts.join(QStringLiteral("; "));
    }
};

// A pixel of the damage is still seen when what is left of it stands out from the clean photo by
// 8 levels and a quarter of what was drawn there, in the direction it was drawn. An item is seen
// when a quarter of its middle (its pixels drawn at least half as strongly as its strongest) is;
// a dust speck when its middle is. Items drawn fainter than FaintContrast are not counted.
inline RealFigures measureReal(const QImage &cleanPhoto, const RealDamaged &damaged, const QImage &restoredPhoto)
{
    const QImage clean = cleanPhoto.convertToFormat(QImage::Format_RGB888);
    const QImage restored = restoredPhoto.convertToFormat(QImage::Format_RGB888);
    RealFigures f;
    auto stillSeen = [&](int x, int y, double &drawn, double &left) {
        const int cl = lumaAt(clean, x, y);
        drawn = lumaAt(damaged.image, x, y) - cl;
        left = lumaAt(restored, x, y) - cl;
        const double towards = drawn > 0 ? left : -left;
        return towards >= 8 && towards >= 0.25 * std::abs(drawn);
    };
    for (size_t i = 0; i < damaged.plan.items.size(); ++i) {
        const RealItem &item = damaged.plan.items[i];
        const QRect box = damaged.boxes[i];
        const QImage &touched = damaged.touched[i];
        int strongest = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                if (touched.constScanLine(y)[x]) {
                    const int px = box.x() + x, py = box.y() + y;
                    const uchar *c = clean.constScanLine(py) + 3 * px;
                    f.drawn[item.kind] += levelsApart(c, damaged.image.constScanLine(py) + 3 * px);
                    f.left[item.kind] += levelsApart(c, restored.constScanLine(py) + 3 * px);
                    strongest = std::max(strongest, std::abs(lumaAt(damaged.image, px, py) - lumaAt(clean, px, py)));
                }
        if (strongest < FaintContrast)
            continue;
        int middle = 0, seen = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const int px = box.x() + x, py = box.y() + y;
                if (!touched.constScanLine(y)[x]
                    || 2 * std::abs(lumaAt(damaged.image, px, py) - lumaAt(clean, px, py)) < strongest)
                    continue;
                double drawn, left;
                ++middle;
                seen += stillSeen(px, py, drawn, left) ? 1 : 0;
            }
        const int g = item.ground == Textured ? 1 : 0;
        ++f.items[item.kind];
        ++f.itemsOn[item.kind][g];
        if (middle > 0 && 4 * seen >= middle) {
            ++f.visible[item.kind];
            ++f.visibleOn[item.kind][g];
            f.seen.push_back(i);
            f.seenLeft.push_back(double(seen) / middle);
        }
        for (size_t k = 0; k < item.dust.size(); ++k) {
            const QPointF at = item.dust[k];
            double drawnSum = 0, leftSum = 0;
            int n = 0;
            for (int y = int(at.y()) - 2; y <= int(at.y()) + 2; ++y)
                for (int x = int(at.x()) - 2; x <= int(at.x()) + 2; ++x) {
                    if (x < 0 || y < 0 || x >= clean.width() || y >= clean.height()
                        || std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y()) > std::max(0.8, item.dustRadius[k] - 0.3))
                        continue;
                    double drawn, left;
                    stillSeen(x, y, drawn, left);
                    drawnSum += drawn;
                    leftSum += left;
                    ++n;
                }
            if (!n || std::abs(drawnSum / n) < FaintContrast)
                continue;
            ++f.dustSpecks;
            const double drawn = drawnSum / n, left = leftSum / n, towards = drawn > 0 ? left : -left;
            f.dustSpecksVisible += towards >= 8 && towards >= 0.25 * std::abs(drawn) ? 1 : 0;
        }
    }
    const QImage far = farFrom(damaged.mask, 20);
    qint64 changed = 0, n = 0;
    int worst = 0;
    for (int y = 0; y < clean.height(); ++y) {
        const uchar *d = damaged.image.constScanLine(y), *r = restored.constScanLine(y), *fa = far.constScanLine(y);
        for (int x = 0; x < clean.width(); ++x) {
            if (!fa[x])
                continue;
            ++n;
            const int apart = levelsApart(d + 3 * x, r + 3 * x);
            if (apart > 8) {
                ++changed;
                if (apart > worst)
                    worst = apart, f.worstFar = QPoint(x, y);
            }
        }
    }
    f.farChanged = n ? double(changed) / double(n) : 0;
    return f;
}

} // namespace RestoreFigures
