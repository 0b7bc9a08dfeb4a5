// Restoration on real photos made grey, at the working size the editor hands the plugin (the long
// side scaled to 1024): per photo the PSNR of the clean photo restored against itself, the PSNR
// of the scratched photo before and after against the clean one, the residual error on the
// damage, the mean change of pixels more than 3 px from the damage, and the time of one
// restoration (median of 3). Then where the rest comes from: the drawn specks it missed (their
// size, contrast and whether they sit on texture), the residual on specks and on scratches, and
// how much of the clean photo it touched (false detections; the clean photo gets no smoothing).
// Last the spread over ten layouts of the damage: its mean and worst residual, least gain and
// largest far change.
// Goals: clean >= 40 dB, residual <= 25 %, far change <= 1.5 levels, >= 6 dB better, < 1.5 s.
// Then photos scaled up to 5120 x 2880 with scan-sized damage, restored at full size (the damage
// left, the specks left, the far pixels changed). Then large scans through the restoration thread (5120 x 2880 and 24 MP, scratched and dusty):
// the time to the result and its size. Last RESTORE in the real window (CPU view, offscreen) on a
// scratched 24 MP JPEG: the time to the result and the GUI thread's longest hold meanwhile
// (goal: the result within a few seconds, no hold above 200 ms beyond the 100 ms poll).
// Reads the plugins and models beside the editor (<build>/bin) and the photos in .testdata. The
// argument "window" runs the last part alone, "scan" the photos at 5120 x 2880 ("scan 7": with the
// damage drawn from seed 7 in place of 3, another layout of it); "wide" damage of every size and
// kind a scan shows on colour and grey photos (see wideFigures); "draw" and "measure" the same
// damage on a 24 MP colour photo for a restoration in the editor, and what it left; "roads" the
// editor's road against the plugin run on the whole photo at once; "scan-real" hairs, blotches,
// dust clusters and mould spots (see realFigures), "draw-real" and "measure-real" those for the
// editor. With TESSARO_BENCH_SPLIT set, "wide" and "roads" also tell where the damage left lies
// (see printSplit); with TESSARO_BENCH_BORDERS, "wide" tells it near the pieces' borders (printBorders).

#include "benchsupport.h"
#include "largewindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <ctime>
#include <map>
#include <string>

#include "algorithms/evenruns.h"
#include "algorithms/restorelib.h"
#include "app/tuning.h"
#include "engine/engine.h"
#include "panels/colorcorrectionwidget.h"
#include "../tests/algorithms/restorefigures.h"

namespace {

// A camera-sized photo with scratches and dust drawn at its scale.
QImage scratchedScan(int width, int height)
{
    QImage scan = Bench::grainyPhoto(width, height, 777u, 8);
    QPainter painter(&scan);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(11);
    auto uniform = [&](double a, double b) { return a + (b - a) * random.generateDouble(); };
    for (int i = 0; i < 12; ++i) {
        const QPointF a(uniform(0, width), uniform(0, height)), b(uniform(0, width), uniform(0, height));
        painter.setPen(QPen(i % 2 ? QColor(240, 238, 230) : QColor(20, 18, 15), uniform(3, 8)));
        painter.drawLine(a, b);
    }
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(i % 2 ? QColor(245, 245, 240) : QColor(12, 12, 10));
        const double r = uniform(3, 10);
        painter.drawEllipse(QPointF(uniform(0, width), uniform(0, height)), r, r);
    }
    return scan;
}

// RESTORE from the colour panel on a JPEG of that size in the real window.
void restoreInTheWindow(const QSize &size)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.jpg"));
    if (!scratchedScan(size.width(), size.height()).save(path, "JPG", 90)) {
        std::printf("could not write the %dx%d JPEG\n", size.width(), size.height());
        return;
    }
    AppConfig::instance().useGpu = false;
    MainWindow window;
    Bench::showOnCpu(window);
    Bench::StrayDialogCloser closer(Bench::isBusyBox);
    Bench::BlockProbe probe;
    Bench::openInWindow(window, path);
    // The progress the busy box shows, sampled while it runs: the longest time it stood still.
    QElapsedTimer clock;
    clock.start();
    qint64 movedAt = 0, stillest = 0;
    int last = -1, stillAt = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int now = RestoreLib::progress();
        if (now != last) {
            last = now;
            movedAt = clock.elapsed();
        } else if (now > 0 && now < 100 && clock.elapsed() - movedAt > stillest) {
            stillest = clock.elapsed() - movedAt;
            stillAt = now;
        }
    });
    sampler.start(20);
    Bench::measureColourButton(probe, window, "restoreButton",
                               QStringLiteral("RESTORE in the window, %1x%2").arg(size.width()).arg(size.height()));
    sampler.stop();
    std::printf("%-34s the progress stood still at most %lld ms (at %d %%)\n", "", stillest, stillAt);
}

// Photos scaled up to 5120 x 2880 (grey), scratches 3-5 px wide and 80 specks drawn at that
// size, restored at full size: the share of the damage left, the specks left, the pixels more
// than 20 px from the damage changed by more than 8 levels, and the clean photo's pixels changed
// that much. Goals: <= 20 %, <= 8 of 80, <= 0.02 %, <= 0.02 %. `seed` draws the damage.
int scanFigures(quint32 seed = 3)
{
    std::printf("damage drawn from seed %u\n", seed);
    int measured = 0;
    for (const char *name : {"motorcycle_left.png", "coffee.png", "astronaut.png"}) {
        const QImage photo(QStringLiteral(BENCH_PHOTO_DIR "/") + QLatin1String(name));
        if (photo.isNull()) {
            std::printf("%-20s missing\n", name);
            continue;
        }
        const QImage clean = RestoreFigures::grey(
            photo.scaled(5120, 2880, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const RestoreFigures::Damaged damaged = RestoreFigures::damage(clean, seed, 8, 80, RestoreFigures::ScanSizes);
        auto full = [](const QImage &grey) {
            return RestoreFigures::grey(RestoreLib::restoreFullSize(grey.convertToFormat(QImage::Format_RGB888)));
        };
        QImage restored;
        const double ms = Bench::timed([&] { restored = full(damaged.image); });
        const QImage cleanRestored = full(clean);
        if (restored.isNull() || cleanRestored.isNull()) {
            std::printf("%-20s restoration failed\n", name);
            continue;
        }
        const RestoreFigures::Figures f = RestoreFigures::measure(clean, cleanRestored, damaged, restored);
        const RestoreFigures::Diagnosis d = RestoreFigures::diagnose(clean, cleanRestored, damaged, restored);
        std::printf("%-20s 5120x2880: damage left %.0f %%, specks left %d of %d, far changed %.4f %%, clean changed "
                    "%.4f %%; %.0f ms\n",
                    name, 100 * f.residualShare(), d.missed, d.specks,
                    100 * RestoreFigures::farChangedShare(damaged.image, restored, damaged.mask, 20, 8),
                    100 * RestoreFigures::farChangedShare(clean, cleanRestored, QImage(), 0, 8), ms);
        std::printf("   %s\n", qPrintable(d.text()));
        ++measured;
    }
    return measured;
}

// A photo of .testdata enlarged to `size` in colour (RGB888), or made grey and back to RGB888.
QImage scanPhoto(const QString &name, const QSize &size, bool grey)
{
    const QImage photo(QStringLiteral(BENCH_PHOTO_DIR "/") + name);
    if (photo.isNull())
        return photo;
    // Smooth scaling hands back a 32-bit image whatever went in.
    const QImage colour = photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    return grey ? colour.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888) : colour;
}

// Several pictures of one place side by side at 100 %, into `folder`.
void writeSheet(const QString &folder, const QString &name, const QList<QImage> &images, QPoint at, int side = 120)
{
    const QRect box = QRect(at - QPoint(side / 2, side / 2), QSize(side, side)).intersected(images.front().rect());
    QImage sheet(int(images.size()) * (box.width() + 4) - 4, box.height(), QImage::Format_RGB888);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const QImage &image : images) {
        painter.drawImage(x, 0, image.copy(box));
        x += box.width() + 4;
    }
    painter.end();
    sheet.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// With TESSARO_BENCH_HASH set, a hash of each restored picture: a change meant to keep the output
// is checked by these, not only by the figures.
void printHash(const char *what, const QImage &picture)
{
    if (!qEnvironmentVariableIsSet("TESSARO_BENCH_HASH"))
        return;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    quint64 h = 1469598103934665603ULL;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < 3 * rgb.width(); ++x)
            h = (h ^ line[x]) * 1099511628211ULL;
    }
    std::printf("  hash %s %016llx\n", what, static_cast<unsigned long long>(h));
}

// Clean, damaged and restored side by side at 100 % around a place, into `folder`.
void writeCrop(const QString &folder, const QString &name, const QImage &clean, const QImage &damaged,
               const QImage &restored, QPoint at, int side = 120)
{
    writeSheet(folder, name, {clean, damaged, restored}, at, side);
}

// Where the damage left lies, with TESSARO_BENCH_SPLIT set (to 1; to a folder: with crops): a "split"
// line of points of the damage drawn, abs and (in brackets) left in the direction drawn, on the
// scratches the restoration changed by > 8 levels ("scr F") or not ("scr U"), 1.5 px and more
// inside their edge ("mid"), the pixel inside it ("in1") and their edge; on the specks still seen;
// and on the others by kind (soft or hard, 3–8 / 9–15 / 16–25 px) in their core (as measureScan
// takes it) and rim. Then the mean level left in the direction drawn across the found scratches
// (by half pixels from 3 px inside their edge, with the level drawn there) and over the found
// 16–25 px specks (by tenths of their radius). The crops: every found 16–25 px speck with 4 levels
// or more left over it, and three places along each scratch.
void printSplit(const QImage &cleanPhoto, const RestoreFigures::ScanDamaged &damaged, const QImage &restoredPhoto,
                const RestoreFigures::ScanFigures &f, const QString &tag)
{
    using namespace RestoreFigures;
    const QImage clean = cleanPhoto.convertToFormat(QImage::Format_RGB888);
    const QImage restored = restoredPhoto.convertToFormat(QImage::Format_RGB888);
    const int w = clean.width(), h = clean.height();
    const QString folder = qEnvironmentVariable("TESSARO_BENCH_SPLIT");
    const bool crops = !folder.isEmpty() && folder != QLatin1String("1");
    if (crops)
        QDir().mkpath(folder);
    double before = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (damaged.mask.constScanLine(y)[x])
                before += levelsApart(clean.constScanLine(y) + 3 * x, damaged.image.constScanLine(y) + 3 * x);
    if (before <= 0)
        return;
    auto towards = [&](int x, int y, bool light) {
        const int left = lumaAt(restored, x, y) - lumaAt(clean, x, y);
        return light ? left : -left;
    };
    std::map<std::string, std::pair<double, double>> sums;
    auto add = [&](const std::string &key, int x, int y) {
        auto &s = sums[key];
        s.first += levelsApart(clean.constScanLine(y) + 3 * x, restored.constScanLine(y) + 3 * x);
        s.second += towards(x, y, lumaAt(damaged.image, x, y) >= lumaAt(clean, x, y));
    };
    const QImage lines = scratchMask(damaged, w, h);
    std::vector<uchar> done(size_t(w) * h, 0);
    double lineLeft[10] = {}, lineDrawn[10] = {}, lineCount[10] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!qRed(reinterpret_cast<const QRgb *>(lines.constScanLine(y))[x]))
                continue;
            done[size_t(y) * w + x] = 1;
            if (!damaged.mask.constScanLine(y)[x])
                continue;
            // How far inside (< 0) or beyond the nearest scratch's edge.
            double across = 1e9;
            for (const ScanLine &line : damaged.plan.scratches) {
                const QPointF d = line.b - line.a, q = QPointF(x + 0.5, y + 0.5) - line.a;
                const double length = std::hypot(d.x(), d.y());
                const double t = (q.x() * d.x() + q.y() * d.y()) / (length * length);
                if (t >= 0 && t <= 1)
                    across = std::min(across, std::abs(q.x() * d.y() - q.y() * d.x()) / length - line.width / 2);
            }
            const bool found = levelsApart(damaged.image.constScanLine(y) + 3 * x, restored.constScanLine(y) + 3 * x) > 8;
            add(std::string(found ? "scr F" : "scr U") + (across < -1.5 ? " mid" : across < -0.5 ? " in1" : " edge"), x, y);
            if (found && across < 2) {
                const int drawn = lumaAt(damaged.image, x, y) - lumaAt(clean, x, y);
                const int b = std::clamp(int(std::floor(2 * (across + 3))), 0, 9);
                lineLeft[b] += towards(x, y, drawn >= 0);
                lineDrawn[b] += std::abs(drawn);
                lineCount[b] += 1;
            }
        }
    std::vector<bool> seen(damaged.plan.specks.size(), false);
    for (const size_t i : f.seen)
        seen[i] = true;
    // The seen ones first: a pixel two specks share counts once.
    for (const bool seenOnes : {true, false})
        for (size_t i = 0; i < damaged.plan.specks.size(); ++i) {
            if (seen[i] != seenOnes)
                continue;
            const ScanSpeck &s = damaged.plan.specks[i];
            const double reach = (s.soft ? 1.3 : 1.0) * s.radius + 1;
            const double core = std::max(1.0, (s.soft ? 0.9 : 1.0) * s.radius - 0.5);
            const char *size = 2 * s.radius < 9 ? "S" : 2 * s.radius < 16 ? "M" : "L";
            for (int y = std::max(0, int(s.at.y() - reach)); y <= std::min(h - 1, int(s.at.y() + reach)); ++y)
                for (int x = std::max(0, int(s.at.x() - reach)); x <= std::min(w - 1, int(s.at.x() + reach)); ++x) {
                    const double d = std::hypot(x + 0.5 - s.at.x(), y + 0.5 - s.at.y());
                    if (d > reach || done[size_t(y) * w + x] || !damaged.mask.constScanLine(y)[x])
                        continue;
                    done[size_t(y) * w + x] = 1;
                    add(seen[i] ? std::string("speck seen")
                                : std::string(s.soft ? "soft " : "hard ") + size + (d <= core ? " core" : " rim"),
                        x, y);
                }
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (damaged.mask.constScanLine(y)[x] && !done[size_t(y) * w + x])
                add("other", x, y);
    std::printf("split");
    for (const auto &[key, s] : sums)
        std::printf("  %s %.2f(%+.2f)", key.c_str(), 100 * s.first / before, 100 * s.second / before);
    std::printf("\nacross found scratches, left/drawn:");
    for (int b = 0; b < 10; ++b)
        if (lineCount[b])
            std::printf(" %.1f/%.0f", lineLeft[b] / lineCount[b], lineDrawn[b] / lineCount[b]);
    std::printf("\n");
    for (const bool soft : {false, true}) {
        double sum[16] = {}, count[16] = {};
        for (size_t i = 0; i < damaged.plan.specks.size(); ++i) {
            const ScanSpeck &s = damaged.plan.specks[i];
            if (seen[i] || s.soft != soft || 2 * s.radius < 16 || s.onScratch)
                continue;
            const bool light = s.shade.red() > 128;
            const double reach = 1.5 * s.radius + 1;
            double over = 0;
            int n = 0;
            for (int y = std::max(0, int(s.at.y() - reach)); y <= std::min(h - 1, int(s.at.y() + reach)); ++y)
                for (int x = std::max(0, int(s.at.x() - reach)); x <= std::min(w - 1, int(s.at.x() + reach)); ++x) {
                    const double d = std::hypot(x + 0.5 - s.at.x(), y + 0.5 - s.at.y()) / s.radius;
                    if (d >= 1.6)
                        continue;
                    sum[int(10 * d)] += towards(x, y, light);
                    count[int(10 * d)] += 1;
                    if (d <= 1.2)
                        over += towards(x, y, light), ++n;
                }
            if (crops && n && over / n >= 4)
                writeCrop(folder,
                          QStringLiteral("%1_found%2_speck%3_left%4").arg(tag).arg(soft ? "soft" : "hard").arg(i).arg(qRound(over / n)),
                          clean, damaged.image, restored, s.at.toPoint(), 60);
        }
        std::printf("over found %s 16–25 px specks:", soft ? "soft" : "hard");
        for (int b = 0; b < 16; ++b)
            std::printf(" %.1f", count[b] ? sum[b] / count[b] : 0.0);
        std::printf("\n");
    }
    if (crops)
        for (size_t k = 0; k < damaged.plan.scratches.size(); ++k) {
            const ScanLine &line = damaged.plan.scratches[k];
            for (const int t : {3, 5, 7})
                writeCrop(folder, QStringLiteral("%1_scratch%2_at%3").arg(tag).arg(k).arg(t), clean, damaged.image,
                          restored, (line.a + 0.1 * t * (line.b - line.a)).toPoint(), 60);
        }
}

// Beside the split: the damage left within 16 px of a border between the editor's pieces (full
// size and halved, as restorelib cuts them) against the rest, in points of the damage drawn there
// (left / drawn share), and the specks still seen that a border runs through.
void printBorders(const QImage &cleanPhoto, const RestoreFigures::ScanDamaged &damaged, const QImage &restoredPhoto,
                  const RestoreFigures::ScanFigures &f)
{
    using namespace RestoreFigures;
    const QImage clean = cleanPhoto.convertToFormat(QImage::Format_RGB888);
    const QImage restored = restoredPhoto.convertToFormat(QImage::Format_RGB888);
    const int w = clean.width(), h = clean.height();
    const int part = Tuning::restoreMaxImageSize.load() - 24;
    std::vector<int> bx, by;
    for (int k = 1; k <= 2; k *= 2) {
        const int lw = w / k, lh = h / k;
        if (k > 1 && std::max(lw, lh) < 2 * Tuning::restoreMaxImageSize.load())
            break;
        const auto across = evenRuns(lw, (lw + part - 1) / part), down = evenRuns(lh, (lh + part - 1) / part);
        for (size_t i = 1; i < across.size(); ++i)
            bx.push_back(k * across[i].first);
        for (size_t i = 1; i < down.size(); ++i)
            by.push_back(k * down[i].first);
    }
    auto apart = [](const std::vector<int> &at, double v) {
        double d = 1e9;
        for (const int b : at)
            d = std::min(d, std::abs(v - b));
        return d;
    };
    double drawn[2] = {}, left[2] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!damaged.mask.constScanLine(y)[x])
                continue;
            const int near = std::min(apart(bx, x + 0.5), apart(by, y + 0.5)) <= 16 ? 1 : 0;
            drawn[near] += levelsApart(clean.constScanLine(y) + 3 * x, damaged.image.constScanLine(y) + 3 * x);
            left[near] += levelsApart(clean.constScanLine(y) + 3 * x, restored.constScanLine(y) + 3 * x);
        }
    int seenOn = 0, on = 0;
    std::vector<bool> seen(damaged.plan.specks.size(), false);
    for (const size_t i : f.seen)
        seen[i] = true;
    for (size_t i = 0; i < damaged.plan.specks.size(); ++i) {
        const ScanSpeck &s = damaged.plan.specks[i];
        if (std::min(apart(bx, s.at.x()), apart(by, s.at.y())) > s.radius + 1)
            continue;
        ++on;
        seenOn += seen[i] ? 1 : 0;
    }
    const double all = drawn[0] + drawn[1];
    std::printf("borders  near %.2f pt (%.1f %% of %.1f %% drawn)  elsewhere %.2f pt (%.1f %%)  specks across a border seen %d/%d\n",
                all > 0 ? 100 * left[1] / all : 0.0, drawn[1] > 0 ? 100 * left[1] / drawn[1] : 0.0,
                all > 0 ? 100 * drawn[1] / all : 0.0, all > 0 ? 100 * left[0] / all : 0.0,
                drawn[0] > 0 ? 100 * left[0] / drawn[0] : 0.0, seenOn, on);
}

// Every photo whose name holds `only`, at each size, in colour and in grey, with one damage plan
// made on the colour picture for both: `each(name, size, grey, clean, plan)` runs the case and says
// whether it measured it. Returns the cases measured.
template <typename Plan, typename Each>
int forEachScanCase(const QString &only, const QList<QSize> &sizes, Plan plan, Each each)
{
    int measured = 0;
    for (const char *name : {"coffee.png", "astronaut.png", "chelsea.png", "motorcycle_left.png"}) {
        if (!only.isEmpty() && !QString::fromLatin1(name).contains(only))
            continue;
        for (const QSize &size : sizes) {
            const QImage colour = scanPhoto(QLatin1String(name), size, false);
            if (colour.isNull()) {
                std::printf("%-20s missing\n", name);
                break;
            }
            const auto damage = plan(colour);
            for (const bool grey : {false, true})
                measured += each(name, size, grey, grey ? scanPhoto(QLatin1String(name), size, true) : colour, damage)
                    ? 1 : 0;
        }
    }
    return measured;
}

QString photoTag(const char *name, bool grey, const QSize &size)
{
    return QStringLiteral("%1_%2_%3")
        .arg(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0))
        .arg(grey ? QStringLiteral("grey") : QStringLiteral("colour"))
        .arg(size.width());
}

// Damage as a large scan shows it on colour and grey photos at 5120 x 2880 and 6000 x 4000 (see
// RestoreFigures::planScanDamage), restored at full size: the damage left, the specks still seen
// at 100 % per size class, the far pixels changed and the far highlights brightened; the clean
// photo restored at the working size (PSNR) and at full size (pixels changed by > 8 levels).
// Goals: <= 5 %, <= 1 in 10 specks, <= 0.02 %, no highlight brightened, >= 40 dB. `only` keeps
// the photos whose name holds it; `crops` (may be empty) gets each seen speck and the worst far
// change at 100 %.
int wideFigures(quint32 seed, const QString &only, const QString &crops, const QList<QSize> &sizes)
{
    std::printf("scan damage drawn from seed %u\n", seed);
    int seen = 0, counted = 0;
    double worstLeft = 0, worstFar = 0, leastClean = 99;
    qint64 brightened = 0;
    const int measured = forEachScanCase(
        only, sizes, [seed](const QImage &colour) { return RestoreFigures::planScanDamage(colour, seed); },
        [&](const char *name, const QSize &size, bool grey, const QImage &clean, const RestoreFigures::ScanDamage &plan) {
                const RestoreFigures::ScanDamaged damaged = RestoreFigures::drawScanDamage(clean, plan);
                auto full = [](const QImage &rgb) {
                    return RestoreLib::restoreFullSize(rgb).convertToFormat(QImage::Format_RGB888);
                };
                QImage restored;
                const double ms = Bench::timed([&] { restored = full(damaged.image); });
                const QImage cleanRestored = full(clean);
                QImage handed;
                const QImage working = RestoreLib::restore(clean, &handed);
                if (restored.isNull() || cleanRestored.isNull() || working.isNull()) {
                    std::printf("%-20s restoration failed\n", name);
                    return false;
                }
                const double cleanDb = RestoreFigures::psnr(working.convertToFormat(QImage::Format_RGB888),
                                                            handed.convertToFormat(QImage::Format_RGB888));
                const RestoreFigures::ScanFigures f = RestoreFigures::measureScan(clean, damaged, restored);
                const double cleanChanged = RestoreFigures::farChangedShare(
                    RestoreFigures::grey(clean), RestoreFigures::grey(cleanRestored), QImage(), 0, 8);
                std::printf("%-20s %s %dx%d: %s; clean %.2f dB, clean changed %.4f %%; %.0f ms\n", name,
                            grey ? "grey  " : "colour", size.width(), size.height(), qPrintable(f.text()), cleanDb,
                            100 * cleanChanged, ms);
                printHash("restored", restored);
                printHash("clean restored", cleanRestored);
                printHash("working", working);
                if (qEnvironmentVariableIsSet("TESSARO_BENCH_SPLIT"))
                    printSplit(clean, damaged, restored, f, QStringLiteral("s%1_").arg(seed) + photoTag(name, grey, size));
                if (qEnvironmentVariableIsSet("TESSARO_BENCH_BORDERS"))
                    printBorders(clean, damaged, restored, f);
                std::fflush(stdout);
                worstLeft = std::max(worstLeft, f.residualShare);
                worstFar = std::max(worstFar, f.farChanged);
                leastClean = std::min(leastClean, cleanDb);
                brightened += f.highlightsBrightened;
                seen += f.visibleTotal();
                counted += f.specksTotal();
                if (!crops.isEmpty()) {
                    const QString tag = QStringLiteral("s%1_").arg(seed) + photoTag(name, grey, size);
                    for (size_t k = 0; k < f.seen.size(); ++k) {
                        const size_t i = f.seen[k];
                        const RestoreFigures::ScanSpeck &s = plan.specks[i];
                        writeCrop(crops,
                                  QStringLiteral("%1_speck%2_left%7_d%3_%4%5%6")
                                      .arg(tag)
                                      .arg(i)
                                      .arg(int(std::lround(2 * s.radius)))
                                      .arg(s.shade.red() > 128 ? QStringLiteral("light") : QStringLiteral("dark"))
                                      .arg(s.soft ? QStringLiteral("_soft") : QString())
                                      .arg(s.onScratch ? QStringLiteral("_scratch") : QString())
                                      .arg(f.seenLeft[k]),
                                  clean, damaged.image, restored, s.at.toPoint());
                    }
                    if (f.farChanged > 0)
                        writeCrop(crops, tag + QStringLiteral("_far"), clean, damaged.image, restored, f.worstFar, 200);
                }
                return true;
            });
    std::printf("overall: damage left at most %.1f %%, specks seen %d of %d (%.1f %%), far changed at most "
                "%.4f %%, highlights brightened %lld px, clean at least %.2f dB\n",
                100 * worstLeft, seen, counted, counted ? 100.0 * seen / counted : 0.0, 100 * worstFar,
                brightened, leastClean);
    return measured;
}

// The plugin run on the whole photo at once, whatever it costs: the bound raised to the photo.
QImage restoreInOnePiece(const QImage &photo)
{
    const int bound = Tuning::restoreMaxImageSize.load();
    Tuning::restoreMaxImageSize = std::max(photo.width(), photo.height());
    const QImage result = RestoreLib::restore(photo);
    Tuning::restoreMaxImageSize = bound;
    return result.convertToFormat(QImage::Format_RGB888);
}

QImage restoreAsTheEditor(const QImage &photo)
{
    return RestoreLib::restoreFullSize(photo).convertToFormat(QImage::Format_RGB888);
}

// Where the wide mode's damage left on scratches lies, scratch by scratch: its width, length,
// shade, the ground beside it (mean level, roughness, saturation) and the contrast drawn; the
// share of it left, and along it the length not found (>= 60 % of the drawn contrast left across
// it), found in part (15-60 %) and done; the points of the whole damage it leaves. `crops` gets
// clean | damaged | restored at the middle of the longest stretch not done on each scratch.
int scratchFigures(quint32 seed, const QString &only, const QString &crops, const QList<QSize> &sizes)
{
    std::printf("scan damage drawn from seed %u; per scratch\n", seed);
    const int measured = forEachScanCase(
        only, sizes, [seed](const QImage &colour) { return RestoreFigures::planScanDamage(colour, seed); },
        [&](const char *name, const QSize &size, bool grey, const QImage &clean, const RestoreFigures::ScanDamage &plan) {
            const RestoreFigures::ScanDamaged damaged = RestoreFigures::drawScanDamage(clean, plan);
            const QImage restored = restoreAsTheEditor(damaged.image);
            if (restored.isNull())
                return false;
            const int w = clean.width(), h = clean.height();
            double allBefore = 0;
            for (int y = 0; y < h; ++y) {
                const uchar *c = clean.constScanLine(y), *d = damaged.image.constScanLine(y);
                const uchar *m = damaged.mask.constScanLine(y);
                for (int x = 0; x < w; ++x)
                    if (m[x])
                        allBefore += RestoreFigures::levelsApart(c + 3 * x, d + 3 * x);
            }
            const QString tag = photoTag(name, grey, size);
            std::printf("%s\n", qPrintable(tag));
            for (size_t i = 0; i < plan.scratches.size(); ++i) {
                const RestoreFigures::ScanLine &line = plan.scratches[i];
                QImage alone(w, h, QImage::Format_Grayscale8);
                alone.fill(0);
                {
                    QPainter painter(&alone);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(QPen(Qt::white, line.width, Qt::SolidLine, Qt::FlatCap));
                    painter.drawLine(line.a, line.b);
                }
                const QPointF d = line.b - line.a;
                const double length = std::hypot(d.x(), d.y());
                const QPointF along = d / length, normal(-along.y(), along.x());
                const int bins = int(length) + 1;
                std::vector<double> drawn(size_t(bins), 0), left(size_t(bins), 0);
                const QRect box = QRectF(line.a, line.b).normalized().toAlignedRect().adjusted(-8, -8, 8, 8).intersected(clean.rect());
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        if (alone.constScanLine(y)[x] < 128)
                            continue;
                        const QPointF at(x + 0.5 - line.a.x(), y + 0.5 - line.a.y());
                        const int bin = std::clamp(int(at.x() * along.x() + at.y() * along.y()), 0, bins - 1);
                        drawn[size_t(bin)] += RestoreFigures::levelsApart(clean.constScanLine(y) + 3 * x,
                                                                          damaged.image.constScanLine(y) + 3 * x);
                        left[size_t(bin)] += RestoreFigures::levelsApart(clean.constScanLine(y) + 3 * x,
                                                                         restored.constScanLine(y) + 3 * x);
                    }
                double drawnAll = 0, leftAll = 0, leftUnfound = 0, leftPart = 0;
                int unfound = 0, part = 0, counted = 0, run = 0, worstRun = 0, worstEnd = 0;
                for (int b = 0; b < bins; ++b) {
                    drawnAll += drawn[size_t(b)];
                    leftAll += left[size_t(b)];
                    if (drawn[size_t(b)] < 1) {
                        run = 0;
                        continue;
                    }
                    ++counted;
                    const double share = left[size_t(b)] / drawn[size_t(b)];
                    if (share >= 0.6) {
                        ++unfound;
                        leftUnfound += left[size_t(b)];
                    } else if (share >= 0.15) {
                        ++part;
                        leftPart += left[size_t(b)];
                    }
                    run = share >= 0.15 ? run + 1 : 0;
                    if (run > worstRun) {
                        worstRun = run;
                        worstEnd = b;
                    }
                }
                // The ground on either side, clear of the scratch.
                RestoreFigures::GroundStats ground;
                int samples = 0;
                for (int k = 1; k < 8; ++k)
                    for (const double side : {-1.0, 1.0}) {
                        const QPointF at = line.a + d * (k / 8.0) + normal * side * (line.width / 2 + 8);
                        if (!clean.rect().contains(at.toPoint()))
                            continue;
                        const RestoreFigures::GroundStats g = RestoreFigures::groundAt(clean, at, 5);
                        ground.mean += g.mean;
                        ground.rough += g.rough;
                        ground.saturation += g.saturation;
                        ++samples;
                    }
                if (samples) {
                    ground.mean /= samples;
                    ground.rough /= samples;
                    ground.saturation /= samples;
                }
                const double contrast = counted ? drawnAll / (counted * line.width) : 0;
                std::printf("  scratch %zu (%.0f,%.0f-%.0f,%.0f): %.0f px wide, %4.0f px long, %s, ground %3.0f rough %4.1f sat %3.0f, "
                            "contrast %3.0f; left %5.1f %% (%.2f points: not found %.2f, in part %.2f); length not found %d, "
                            "in part %d of %d, longest stretch %d\n",
                            i, line.a.x(), line.a.y(), line.b.x(), line.b.y(), line.width, length, line.shade.red() > 128 ? "light" : "dark ", ground.mean, ground.rough,
                            ground.saturation, contrast, drawnAll > 0 ? 100 * leftAll / drawnAll : 0.0,
                            100 * leftAll / allBefore, 100 * leftUnfound / allBefore, 100 * leftPart / allBefore,
                            unfound, part, counted, worstRun);
                if (!crops.isEmpty() && worstRun > 0) {
                    const QPointF at = line.a + along * (worstEnd - worstRun / 2.0);
                    writeCrop(crops,
                              QStringLiteral("s%1_%2_scratch%3_w%4_%5_run%6")
                                  .arg(seed).arg(tag).arg(i).arg(int(line.width))
                                  .arg(line.shade.red() > 128 ? QStringLiteral("light") : QStringLiteral("dark"))
                                  .arg(worstRun),
                              clean, damaged.image, restored, at.toPoint(), std::clamp(worstRun + 40, 80, 200));
                }
            }
            std::fflush(stdout);
            return true;
        });
    return measured;
}

// The editor's road (the bounded picture and pieces carried to full size) beside the plugin run
// on the whole photo at once, on the wide mode's scan damage: the damage left, specks seen, far
// change and time of each. `crops` gets clean | damaged | editor | one piece for every speck
// either road left, and for the worst far change of each.
int roadFigures(quint32 seed, const QString &only, const QString &crops, const QList<QSize> &sizes)
{
    std::printf("scan damage drawn from seed %u; the editor's road against one piece\n", seed);
    const int measured = forEachScanCase(
        only, sizes, [seed](const QImage &colour) { return RestoreFigures::planScanDamage(colour, seed); },
        [&](const char *name, const QSize &size, bool grey, const QImage &clean, const RestoreFigures::ScanDamage &plan) {
                const RestoreFigures::ScanDamaged damaged = RestoreFigures::drawScanDamage(clean, plan);
                QImage editor, whole;
                const double editorMs = Bench::timed([&] { editor = restoreAsTheEditor(damaged.image); });
                const double wholeMs = Bench::timed([&] { whole = restoreInOnePiece(damaged.image); });
                if (editor.isNull() || whole.isNull()) {
                    std::printf("%-20s restoration failed\n", name);
                    return false;
                }
                const RestoreFigures::ScanFigures e = RestoreFigures::measureScan(clean, damaged, editor);
                const RestoreFigures::ScanFigures o = RestoreFigures::measureScan(clean, damaged, whole);
                const QString tag = photoTag(name, grey, size);
                std::printf("%s\n  editor    %s (worst at %d,%d); %.0f ms\n  one piece %s (worst at %d,%d); %.0f ms\n",
                            qPrintable(tag), qPrintable(e.text()), e.worstFar.x(), e.worstFar.y(), editorMs,
                            qPrintable(o.text()), o.worstFar.x(), o.worstFar.y(), wholeMs);
                std::printf("  load %s\n", qPrintable(Bench::loadAverage()));
                if (qEnvironmentVariableIsSet("TESSARO_BENCH_SPLIT")) {
                    printSplit(clean, damaged, editor, e, tag + QStringLiteral("_editor"));
                    printSplit(clean, damaged, whole, o, tag + QStringLiteral("_whole"));
                }
                std::fflush(stdout);
                if (!crops.isEmpty()) {
                    std::vector<size_t> either = e.seen;
                    either.insert(either.end(), o.seen.begin(), o.seen.end());
                    std::sort(either.begin(), either.end());
                    either.erase(std::unique(either.begin(), either.end()), either.end());
                    for (const size_t i : either) {
                        const RestoreFigures::ScanSpeck &s = plan.specks[i];
                        const bool byEditor = std::find(e.seen.begin(), e.seen.end(), i) != e.seen.end();
                        const bool byWhole = std::find(o.seen.begin(), o.seen.end(), i) != o.seen.end();
                        writeSheet(crops,
                                   QStringLiteral("roads_s%1_%2_speck%3_d%4%5_left_%6")
                                       .arg(seed)
                                       .arg(tag)
                                       .arg(i)
                                       .arg(int(std::lround(2 * s.radius)))
                                       .arg(s.soft ? QStringLiteral("_soft") : QString())
                                       .arg(byEditor && byWhole ? QStringLiteral("both")
                                                                : byEditor ? QStringLiteral("editor")
                                                                           : QStringLiteral("onepiece")),
                                   {clean, damaged.image, editor, whole}, s.at.toPoint());
                    }
                    for (size_t i = 0; i < plan.scratches.size(); ++i) {
                        const RestoreFigures::ScanLine &l = plan.scratches[i];
                        writeSheet(crops, QStringLiteral("roads_s%1_%2_scratch%3").arg(seed).arg(tag).arg(i),
                                   {clean, damaged.image, editor, whole}, ((l.a + l.b) / 2).toPoint(), 160);
                    }
                    writeSheet(crops, QStringLiteral("roads_s%1_%2_far_editor").arg(seed).arg(tag),
                               {clean, damaged.image, editor, whole}, e.worstFar, 160);
                    writeSheet(crops, QStringLiteral("roads_s%1_%2_far_onepiece").arg(seed).arg(tag),
                               {clean, damaged.image, editor, whole}, o.worstFar, 160);
                }
                return true;
            });
    return measured;
}

// Hairs, blotches, dust clusters and mould spots (RestoreFigures::planRealDamage) on colour and
// grey photos at full size, through the editor's road and, with `onePiece`, the plugin on the
// whole photo too: what is left of each kind, on smooth and textured ground, and the far change.
// `crops` gets clean | damaged | editor (| one piece) for every item still seen.
int realFigures(quint32 seed, const QString &only, const QString &crops, const QList<QSize> &sizes, bool onePiece)
{
    std::printf("real scan damage drawn from seed %u\n", seed);
    int seen[RestoreFigures::RealKinds] = {}, counted[RestoreFigures::RealKinds] = {};
    int dustSeen = 0, dustCounted = 0;
    double worstFar = 0;
    const int measured = forEachScanCase(
        only, sizes, [seed](const QImage &colour) { return RestoreFigures::planRealDamage(colour, seed); },
        [&](const char *name, const QSize &size, bool grey, const QImage &clean, const RestoreFigures::RealDamage &plan) {
                const RestoreFigures::RealDamaged damaged = RestoreFigures::drawRealDamage(clean, plan, grey);
                QImage editor, whole;
                const double editorMs = Bench::timed([&] { editor = restoreAsTheEditor(damaged.image); });
                double wholeMs = 0;
                if (onePiece)
                    wholeMs = Bench::timed([&] { whole = restoreInOnePiece(damaged.image); });
                if (editor.isNull() || (onePiece && whole.isNull())) {
                    std::printf("%-20s restoration failed\n", name);
                    return false;
                }
                const QString tag = photoTag(name, grey, size);
                const RestoreFigures::RealFigures e = RestoreFigures::measureReal(clean, damaged, editor);
                std::printf("%s\n  editor    %s (worst at %d,%d); %.0f ms\n", qPrintable(tag), qPrintable(e.text()),
                            e.worstFar.x(), e.worstFar.y(), editorMs);
                printHash("editor", editor);
                RestoreFigures::RealFigures o;
                if (onePiece) {
                    o = RestoreFigures::measureReal(clean, damaged, whole);
                    std::printf("  one piece %s; %.0f ms\n", qPrintable(o.text()), wholeMs);
                }
                std::printf("  load %s\n", qPrintable(Bench::loadAverage()));
                std::fflush(stdout);
                for (int k = 0; k < RestoreFigures::RealKinds; ++k) {
                    seen[k] += e.visible[k];
                    counted[k] += e.items[k];
                }
                dustSeen += e.dustSpecksVisible;
                dustCounted += e.dustSpecks;
                worstFar = std::max(worstFar, e.farChanged);
                if (!crops.isEmpty()) {
                    QList<QImage> sheet{clean, damaged.image, editor};
                    if (onePiece)
                        sheet << whole;
                    std::vector<size_t> either = e.seen;
                    either.insert(either.end(), o.seen.begin(), o.seen.end());
                    std::sort(either.begin(), either.end());
                    either.erase(std::unique(either.begin(), either.end()), either.end());
                    for (const size_t i : either) {
                        const RestoreFigures::RealItem &item = plan.items[i];
                        const bool byEditor = std::find(e.seen.begin(), e.seen.end(), i) != e.seen.end();
                        const bool byWhole = std::find(o.seen.begin(), o.seen.end(), i) != o.seen.end();
                        const int side = item.kind == RestoreFigures::Hair ? std::max(120, int(item.size) + 40)
                                                                           : std::max(120, int(3 * item.size));
                        writeSheet(crops,
                                   QStringLiteral("real_s%1_%2_%3%4_%5_%6_left_%7")
                                       .arg(seed)
                                       .arg(tag)
                                       .arg(QLatin1String(RestoreFigures::realKindName(item.kind)))
                                       .arg(i)
                                       .arg(int(std::lround(item.size)))
                                       .arg(item.ground == RestoreFigures::Textured ? QStringLiteral("textured")
                                                                                    : QStringLiteral("smooth"))
                                       .arg(byEditor && byWhole ? QStringLiteral("both")
                                                                : byEditor ? QStringLiteral("editor")
                                                                           : QStringLiteral("onepiece")),
                                   sheet, item.at.toPoint(), side);
                    }
                    if (e.farChanged > 0)
                        writeSheet(crops, QStringLiteral("real_s%1_%2_far").arg(seed).arg(tag), sheet, e.worstFar, 160);
                }
                return true;
            });
    QStringList overall;
    for (int k = 0; k < RestoreFigures::RealKinds; ++k)
        overall << QStringLiteral("%1 seen %2/%3").arg(QLatin1String(RestoreFigures::realKindName(k))).arg(seen[k]).arg(counted[k]);
    std::printf("overall (editor): %s, dust specks seen %d/%d, far changed at most %.4f %%\n",
                qPrintable(overall.join(QStringLiteral(", "))), dustSeen, dustCounted, 100 * worstFar);
    return measured;
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::WindowBenchApp windowApp(argc, argv);
    qputenv("OPENCV_LOG_LEVEL", "SILENT");
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    if (!QDir::setCurrent(bin) || !QFile::exists(QStringLiteral("models/restoreModel.dat"))) {
        std::printf("models not found in %s: build the editor first\n", qPrintable(bin));
        return 1;
    }
    setPluginsFolder(bin + QStringLiteral("/plugins"));

    // "scan": the photos at 5120 x 2880 alone.
    const QStringList arguments = windowApp.app.arguments();
    if (const int at = int(arguments.indexOf(QStringLiteral("scan"))); at > 0) {
        const int seed = arguments.value(at + 1).toInt();
        const int measured = scanFigures(seed > 0 ? quint32(seed) : 3u);
        std::printf("load %s\n", qPrintable(Bench::loadAverage()));
        return measured ? 0 : 1;
    }
    // "wide [seed] [photo|all] [5k|24m] [crops folder]": scan damage of every size and kind, colour
    // and grey; "roads" (the same arguments): the editor's road against one piece on the wide
    // mode's damage; "scan-real" (the same, then [one]): hairs, blotches, dust clusters and mould
    // spots, with "one" through one piece as well; "scratches" (the same): the wide mode's scratches
    // one by one.
    for (const QString &mode : {QStringLiteral("wide"), QStringLiteral("roads"), QStringLiteral("scan-real"),
                                QStringLiteral("scratches")}) {
        const int at = int(arguments.indexOf(mode));
        if (at <= 0)
            continue;
        const int seed = arguments.value(at + 1).toInt();
        const QString only = arguments.value(at + 2) == QLatin1String("all") ? QString() : arguments.value(at + 2);
        const QString which = arguments.value(at + 3);
        QList<QSize> sizes;
        if (which != QLatin1String("24m"))
            sizes << QSize(5120, 2880);
        if (which != QLatin1String("5k"))
            sizes << QSize(6000, 4000);
        const QString crops = arguments.value(at + 4);
        if (!crops.isEmpty())
            QDir().mkpath(crops);
        const quint32 from = seed > 0 ? quint32(seed) : 3u;
        const int measured = mode == QLatin1String("wide")        ? wideFigures(from, only, crops, sizes)
                             : mode == QLatin1String("roads")     ? roadFigures(from, only, crops, sizes)
                             : mode == QLatin1String("scratches") ? scratchFigures(from, only, crops, sizes)
                                                              : realFigures(from, only, crops, sizes,
                                                                            arguments.value(at + 5) == QLatin1String("one"));
        std::printf("load %s\n", qPrintable(Bench::loadAverage()));
        return measured ? 0 : 1;
    }
    // "draw photo seed file [5k] [grey]": the photo at 6000 x 4000 (5120 x 2880) in colour (made
    // grey) with scan damage, to restore in the editor; "measure photo seed file [crops] [5k]
    // [grey]": what the editor's restored file left of it. The damage is planned on the colour
    // photo, as the wide mode does.
    const QSize drawnSize = arguments.contains(QStringLiteral("5k")) ? QSize(5120, 2880) : QSize(6000, 4000);
    const bool drawnGrey = arguments.contains(QStringLiteral("grey"));
    auto drawn = [&](int at, QImage &clean) {
        clean = scanPhoto(arguments.value(at + 1), drawnSize, drawnGrey);
        return RestoreFigures::drawScanDamage(
            clean, RestoreFigures::planScanDamage(scanPhoto(arguments.value(at + 1), drawnSize, false),
                                                  quint32(arguments.value(at + 2).toInt())));
    };
    if (const int at = int(arguments.indexOf(QStringLiteral("draw"))); at > 0) {
        QImage clean;
        return drawn(at, clean).image.save(arguments.value(at + 3)) ? 0 : 1;
    }
    // "time photo seed runs [5k] [grey]": the editor's road alone on the photo with scan damage,
    // `runs` times, for a profile of it: the time of each run (wall and CPU) and a hash of its picture.
    if (const int at = int(arguments.indexOf(QStringLiteral("time"))); at > 0) {
        QImage clean;
        const QImage damaged = drawn(at, clean).image;
        for (int i = 0; i < std::max(1, arguments.value(at + 3).toInt()); ++i) {
            QImage restored;
            timespec from{}, to{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &from);
            const double ms = Bench::timed([&] { restored = restoreAsTheEditor(damaged); });
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &to);
            std::printf("%.0f ms, CPU %.0f ms\n", ms, 1e3 * double(to.tv_sec - from.tv_sec) + 1e-6 * double(to.tv_nsec - from.tv_nsec));
            printHash("restored", restored);
        }
        std::printf("load %s\n", qPrintable(Bench::loadAverage()));
        return 0;
    }
    // "draw-real photo seed file [5k] [grey]": the same photo with the scan-real mode's hairs,
    // blotches, dust clusters and mould spots, to restore in the editor; "measure-real" (the same
    // arguments): what the editor's restored file left of them, and the far change.
    for (const QString &mode : {QStringLiteral("draw-real"), QStringLiteral("measure-real")}) {
        const int at = int(arguments.indexOf(mode));
        if (at <= 0)
            continue;
        const QImage clean = scanPhoto(arguments.value(at + 1), drawnSize, drawnGrey);
        const RestoreFigures::RealDamage plan = RestoreFigures::planRealDamage(
            scanPhoto(arguments.value(at + 1), drawnSize, false), quint32(arguments.value(at + 2).toInt()));
        const RestoreFigures::RealDamaged damaged = RestoreFigures::drawRealDamage(clean, plan, drawnGrey);
        if (mode == QLatin1String("draw-real"))
            return damaged.image.save(arguments.value(at + 3)) ? 0 : 1;
        const QImage restored(arguments.value(at + 3));
        if (restored.size() != clean.size()) {
            std::printf("the restored file is not %d x %d\n", clean.width(), clean.height());
            return 1;
        }
        const RestoreFigures::RealFigures f =
            RestoreFigures::measureReal(clean, damaged, restored.convertToFormat(QImage::Format_RGB888));
        std::printf("%s (worst at %d,%d)\n", qPrintable(f.text()), f.worstFar.x(), f.worstFar.y());
        return 0;
    }
    if (const int at = int(arguments.indexOf(QStringLiteral("measure"))); at > 0) {
        QImage clean;
        const RestoreFigures::ScanDamaged damaged = drawn(at, clean);
        const QImage restored(arguments.value(at + 3));
        if (restored.size() != clean.size()) {
            std::printf("the restored file is not %d x %d\n", clean.width(), clean.height());
            return 1;
        }
        std::printf("%s\n", qPrintable(RestoreFigures::measureScan(clean, damaged, restored).text()));
        const QString crops = arguments.value(at + 4) == QLatin1String("5k") || arguments.value(at + 4) == QLatin1String("grey")
                                  ? QString()
                                  : arguments.value(at + 4);
        if (!crops.isEmpty()) {
            QDir().mkpath(crops);
            const RestoreFigures::ScanFigures f = RestoreFigures::measureScan(clean, damaged, restored);
            for (const size_t i : f.seen)
                writeCrop(crops, QStringLiteral("editor_speck%1").arg(i), clean, damaged.image, restored,
                          damaged.plan.specks[i].at.toPoint());
            for (size_t i = 0; i < damaged.plan.scratches.size(); ++i) {
                const RestoreFigures::ScanLine &l = damaged.plan.scratches[i];
                writeCrop(crops, QStringLiteral("editor_scratch%1").arg(i), clean, damaged.image, restored,
                          ((l.a + l.b) / 2).toPoint(), 200);
            }
        }
        return 0;
    }
    // "window": RESTORE in the window alone.
    if (windowApp.app.arguments().contains(QStringLiteral("window"))) {
        restoreInTheWindow(QSize(6000, 4000));
        std::printf("load %s\n", qPrintable(Bench::loadAverage()));
        return 0;
    }

    auto restore = [](const QImage &grey) {
        return RestoreFigures::grey(RestoreLib::restore(grey.convertToFormat(QImage::Format_RGB888)));
    };
    int measured = 0;
    std::printf("machine load: %s\n", qPrintable(Bench::loadAverage()));
    for (const int longSide : {1024, 0}) {
        std::printf(longSide ? "scaled to the working size (long side 1024):\n" : "as stored:\n");
        for (const char *name : {"astronaut.png", "coffee.png", "camera.png", "chelsea.png"}) {
            const QImage clean =
                RestoreFigures::greyPhoto(QStringLiteral(BENCH_PHOTO_DIR "/") + QLatin1String(name), longSide);
            if (clean.isNull()) {
                std::printf("%-14s missing (scripts/install-deps.sh fetches it)\n", name);
                continue;
            }
            // Scratches and dust scaled with the photo: twice the specks on four times the area.
            const RestoreFigures::Damaged damaged =
                longSide ? RestoreFigures::damage(clean, 5, 8, 240) : RestoreFigures::damage(clean);
            QImage cleanRestored, damagedRestored;
            std::vector<double> ms;
            for (int i = 0; i < 3; ++i)
                ms.push_back(Bench::timed([&] { damagedRestored = restore(damaged.image); }));
            cleanRestored = restore(clean);
            if (cleanRestored.isNull() || damagedRestored.isNull()) {
                std::printf("%-14s restoration failed\n", name);
                continue;
            }
            std::sort(ms.begin(), ms.end());
            const RestoreFigures::Figures f =
                RestoreFigures::measure(clean, cleanRestored, damaged, damagedRestored);
            std::printf("%-14s %dx%d  %s; %.0f ms\n", name, clean.width(), clean.height(),
                        qPrintable(f.text()), ms[1]);
            std::printf("               %s\n",
                        qPrintable(RestoreFigures::diagnose(clean, cleanRestored, damaged, damagedRestored).text()));
            std::printf("               %s\n",
                        qPrintable(RestoreFigures::spread(clean, restore, 10, longSide ? 240 : 120).text()));
            ++measured;
        }
    }

    measured += scanFigures();

    // Large scans through the thread the window runs: the time to the result, median of 3.
    for (const QSize size : {QSize(5120, 2880), QSize(6000, 4000)}) {
        const QImage scan = scratchedScan(size.width(), size.height());
        QImage result;
        std::vector<double> ms;
        for (int i = 0; i < 3; ++i)
            ms.push_back(Bench::timed([&] {
                RestoreLibThread thread;
                thread.input = scan;
                thread.start();
                thread.wait();
                result = thread.output;
            }));
        std::sort(ms.begin(), ms.end());
        std::printf("thread on %dx%d: %.0f ms, the result %dx%d\n", size.width(), size.height(), ms[1],
                    result.width(), result.height());
    }

    restoreInTheWindow(QSize(6000, 4000));
    std::printf("load %s\n", qPrintable(Bench::loadAverage()));
    return measured ? 0 : 1;
}
