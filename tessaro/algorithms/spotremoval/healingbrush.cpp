// The healing brush: a freshly painted stroke is filled by G'MIC's patch inpainting, with patches
// taken from around it in the image as it currently looks (earlier healed strokes included).

#include "algorithms/spotremoval/healingbrush.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "algorithms/evenruns.h"
#include "algorithms/spotremoval/gmicthread.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "presets/preset.h"

namespace {

using HealingBrush::HealOutcome;

// How far from the stroke the inpainting takes most of its patches.
constexpr int HealReach = 48;

// The patch inpainting looks over the whole rectangle of what is left to fill for every patch it
// places, so its time grows with the square of the stroke's area: a stroke drawn across a large
// photo took many minutes in one piece. Up to this many pixels to fill it runs in one piece;
// above, in tiles of about this side laid over what is to fill.
constexpr qint64 OnePiecePixels = 65536;
constexpr int TileSide = 96;
constexpr int StripLimit = 448;
// A tile fills its own part and this much of its neighbours' not healed yet, so that its edges are
// healed as the middle of a longer fill is; it looks for patches this much around it. With less
// margin the first tiles' edges are healed from their sides alone, and the later tiles carry what
// those edges got wrong into their own part: at 100 % a long stroke showed blotches and smears
// one inpainting of the same area does not have.
constexpr int TileMargin = 32;
constexpr int TileContext = 64;
// A tile healed after a neighbour fills this much of the neighbour's part anew and fades into it
// (at most the context, so that the tile still sees healed picture beyond the band).
constexpr int Feather = 32;
// A tile whose window shows fewer pixels than this that are not to fill waits for its neighbours.
constexpr qint64 MinKnown = 256;

// A healed image with its stroke mask as alpha.
QImage withAlpha(const QImage &heal, const QImage &mask)
{
    QImage out = heal.convertToFormat(QImage::Format_ARGB32);
    if (!mask.isNull())
        out.setAlphaChannel(mask.size() == out.size()
                                ? mask
                                : mask.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return out;
}

// An earlier healed stroke as drawn over the picture: its heal with its mask as alpha, at its
// place in the image.
struct Layer {
    QImage heal;
    QImage mask;
    QPoint at;
};

struct HealJob;

// The job's worker: besides running G'MIC it cuts the work area out of the picture and reads the
// result back, so none of the large copies holds the GUI thread.
class HealThread : public GmicThread {
public:
    explicit HealThread(HealJob *job) : job(job) {}

protected:
    void run() override;

private:
    bool prepare();
    void readBack();
    bool healInTiles();
    HealJob *job;
};

// One inpainting job: the worker and everything it touches, kept together so that a cancelled
// job can outlive the stroke that started it. The inputs are shared copies, never written.
struct HealJob {
    QImage picture;
    QVector<Layer> layers;
    QImage strokeMask; // Grayscale8, top-left at stroke.topLeft()
    QRect stroke;
    QRect area;

    GmicImageList images;
    // The work area and what is filled in it, kept for a stroke healed in tiles.
    QImage cut;
    QImage fill;
    bool tiled = false;
    QString command;
    bool ok = true;
    bool abort = false;
    HealOutcome outcome = HealOutcome::NoMemory;
    QImage heal;
    HealThread thread{this};
};

bool HealThread::prepare()
{
    HealJob &j = *job;
    const QRect &area = j.area;
    // The stroke mask placed in the image, cut to the work area.
    QImage maskCut(area.size(), QImage::Format_Grayscale8);
    if (maskCut.isNull())
        return false;
    maskCut.fill(0);
    const QRect placed = QRect(j.stroke.topLeft(), j.strokeMask.size()).intersected(area);
    for (int y = placed.top(); y <= placed.bottom(); ++y)
        std::memcpy(maskCut.scanLine(y - area.top()) + (placed.left() - area.left()),
                    j.strokeMask.constScanLine(y - j.stroke.top()) + (placed.left() - j.stroke.left()),
                    size_t(placed.width()));

    // The picture as it looks now: earlier healed strokes drawn over the photo.
    QImage cut = j.picture.copy(area).convertToFormat(QImage::Format_RGB888);
    if (cut.isNull())
        return false;
    {
        QPainter painter(&cut);
        for (const Layer &layer : j.layers)
            painter.drawImage(layer.at - area.topLeft(), withAlpha(layer.heal, layer.mask));
    }
    if (j.abort)
        return false;

    // Thin lines and specks near the stroke (a fold, a hair), where the inpainting looks for
    // patches, are filled along with it, so none is copied in; only the stroke's pixels are shown.
    const QImage lines = SpotSource::defects(cut, maskCut, HealReach);
    for (int y = 0; y < lines.height(); ++y) {
        const uchar *flag = lines.constScanLine(y);
        uchar *dst = maskCut.scanLine(y);
        for (int x = 0; x < lines.width(); ++x)
            dst[x] |= flag[x];
    }
    if (j.abort)
        return false;

    qint64 toFill = 0;
    for (int y = 0; y < maskCut.height(); ++y) {
        const uchar *m = maskCut.constScanLine(y);
        toFill += std::count_if(m, m + maskCut.width(), [](uchar v) { return v != 0; });
    }
    if (toFill > OnePiecePixels) {
        j.tiled = true;
        j.cut = cut;
        j.fill = maskCut;
        return true;
    }

    if (j.images.append(cut) < 0) {
        qDebug().noquote() << LogColor::Warning << "GMIC: not enouth memory 1 " << area;
        return false;
    }
    if (j.images.append(maskCut) < 0) {
        j.images.clear();
        qDebug().noquote() << LogColor::Warning << "GMIC: not enouth memory 2 " << area;
        return false;
    }
    return true;
}

// Only the stroke's rectangle is read back, by truncation, so unchanged pixels come back exactly;
// where it lies outside the picture it holds zeros.
void HealThread::readBack()
{
    HealJob &j = *job;
    const QRect &area = j.area;
    GmicImageList &images = j.images;
    if (images.width(0) != area.width() || images.height(0) != area.height() || images.channels(0) < 3)
        return;
    QImage healed(j.stroke.size(), QImage::Format_RGB888);
    if (healed.isNull())
        return;
    healed.fill(0);
    const QRect inside = j.stroke.intersected(area);
    const float *planes[3] = {images.plane(0, 0), images.plane(0, 1), images.plane(0, 2)};
    const int w = area.width();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        uchar *line = healed.scanLine(y - j.stroke.top());
        const size_t row = size_t(y - area.top()) * size_t(w);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const size_t at = row + size_t(x - area.left());
            uchar *px = line + 3 * (x - j.stroke.left());
            for (int c = 0; c < 3; ++c)
                px[c] = uchar(qBound(0, int(planes[c][at]), 255));
        }
    }
    j.heal = healed;
    j.outcome = HealOutcome::Healed;
}

struct Tile {
    QRect rect;  // in the work area
    int phase;   // tiles of one phase never touch each other
    QRect kept;  // what of its inpainting is kept: the tile and its seam band
    QImage healed;
    bool done = false;
};

bool anyIn(const QImage &mask, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar *m = mask.constScanLine(y) + rect.left();
        if (std::any_of(m, m + rect.width(), [](uchar v) { return v != 0; }))
            return true;
    }
    return false;
}

// Tiles over the rectangle of what is to fill: strips across a thin stroke, else squares; tiles
// with nothing to fill are left out. The phases alternate so that tiles of one phase never touch.
std::vector<Tile> layTiles(const QImage &fill)
{
    QRect bounds;
    for (int y = 0; y < fill.height(); ++y) {
        const uchar *m = fill.constScanLine(y);
        const uchar *first = std::find_if(m, m + fill.width(), [](uchar v) { return v != 0; });
        if (first == m + fill.width())
            continue;
        int last = fill.width() - 1;
        while (!m[last])
            --last;
        bounds |= QRect(int(first - m), y, last - int(first - m) + 1, 1);
    }
    std::vector<Tile> tiles;
    if (bounds.isEmpty())
        return tiles;
    // A stroke no thicker than StripLimit is cut across into strips, each with picture on both
    // sides to take patches from.
    const bool across = bounds.height() <= StripLimit && bounds.height() <= bounds.width();
    const bool down = !across && bounds.width() <= StripLimit;
    // Runs of about TileSide, or one across the whole stroke.
    const auto cut = [](int length, int side) { return evenRuns(length, std::max(1, (length + side - 1) / side)); };
    const auto columns = cut(bounds.width(), down ? bounds.width() : TileSide);
    const auto rows = cut(bounds.height(), across ? bounds.height() : TileSide);
    for (size_t iy = 0; iy < rows.size(); ++iy) {
        for (size_t ix = 0; ix < columns.size(); ++ix) {
            const QRect rect(bounds.left() + columns[ix].first, bounds.top() + rows[iy].first,
                             columns[ix].second - columns[ix].first, rows[iy].second - rows[iy].first);
            if (anyIn(fill, rect))
                tiles.push_back({rect, int(ix % 2 + 2 * (iy % 2)), QRect(), QImage(), false});
        }
    }
    return tiles;
}

// Heals the work area tile by tile in phases, the tiles of a phase side by side on the cores.
// A tile's inpainting fills its own part and a margin of its neighbours' still to heal, and only
// its own part is kept: the tiles of later phases go on from what the earlier ones healed around
// them, as one inpainting goes on from what it has already filled. Past the margin a neighbour's
// part still to heal would be taken for picture, so on such a side the tile sees no further than
// its margin. Where a tile meets one healed before, it fills a band of that one anew and fades
// into it: a tile's edge is healed less well than its middle, and the inpainting's blend of
// patches stops at the edge of its fill. The result is the stroke's rectangle of the healed work
// area, like readBack's.
bool HealThread::healInTiles()
{
    HealJob &j = *job;
    QImage &work = j.cut;
    const QImage &fill = j.fill;
    // What is still to heal; a phase's tiles clear their part once they are all done.
    QImage left = fill.copy();
    if (left.isNull())
        return false;
    std::vector<Tile> tiles = layTiles(fill);

    std::atomic<bool> failed{false};
    const unsigned threads = unsigned(std::max(1, QThread::idealThreadCount()));
    // A tile inside a large stroke may see nothing but what is to fill: it waits for a later round,
    // once the tiles around it are healed. When a whole cycle of phases heals nothing, the rest
    // runs as it is.
    size_t waiting = tiles.size();
    int idle = 0;
    for (int round = 0; waiting > 0 && !failed && !j.abort; ++round) {
        const int phase = round % 4;
        const bool force = idle >= 4;
        std::vector<Tile *> now;
        for (Tile &tile : tiles) {
            if (tile.phase == phase && !tile.done)
                now.push_back(&tile);
        }
        std::atomic<size_t> next{0};
        const QImage &picture = work; // read only while the phase runs
        const QImage &toHeal = left;
        auto worker = [&] {
            for (size_t i = next++; i < now.size() && !failed && !j.abort; i = next++) {
                Tile &tile = *now[i];
                const QRect bounds = picture.rect();
                const QRect near = tile.rect.adjusted(-TileMargin, -TileMargin, TileMargin, TileMargin) & bounds;
                const QRect far = tile.rect.adjusted(-TileContext, -TileContext, TileContext, TileContext) & bounds;
                QRect window = far;
                if (near.left() > far.left() && anyIn(toHeal, QRect(QPoint(far.left(), far.top()), QPoint(near.left() - 1, far.bottom()))))
                    window.setLeft(near.left());
                if (near.right() < far.right() && anyIn(toHeal, QRect(QPoint(near.right() + 1, far.top()), QPoint(far.right(), far.bottom()))))
                    window.setRight(near.right());
                if (near.top() > far.top() && anyIn(toHeal, QRect(QPoint(far.left(), far.top()), QPoint(far.right(), near.top() - 1))))
                    window.setTop(near.top());
                if (near.bottom() < far.bottom() && anyIn(toHeal, QRect(QPoint(far.left(), near.bottom() + 1), QPoint(far.right(), far.bottom()))))
                    window.setBottom(near.bottom());
                // What this tile fills: what is still to heal within its margin.
                QImage mask(window.size(), QImage::Format_Grayscale8);
                if (mask.isNull()) {
                    failed = true;
                    return;
                }
                mask.fill(0);
                const QRect filled = near & window;
                for (int y = filled.top(); y <= filled.bottom(); ++y)
                    std::memcpy(mask.scanLine(y - window.top()) + (filled.left() - window.left()),
                                toHeal.constScanLine(y) + filled.left(), size_t(filled.width()));
                // The band next to the tile: healed pixels there are filled anew, to fade across.
                const QRect band = tile.rect.adjusted(-Feather, -Feather, Feather, Feather) & window;
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    const uchar *f = fill.constScanLine(y);
                    uchar *m = mask.scanLine(y - window.top()) - window.left();
                    for (int x = band.left(); x <= band.right(); ++x)
                        if (f[x] && !tile.rect.contains(x, y))
                            m[x] = 255;
                }
                if (!force) {
                    qint64 known = 0;
                    for (int y = 0; y < mask.height(); ++y) {
                        const uchar *m = mask.constScanLine(y);
                        known += std::count(m, m + mask.width(), uchar(0));
                    }
                    if (known < MinKnown)
                        continue;
                }
                GmicImageList images;
                QString message;
                if (images.append(picture.copy(window)) < 0 || images.append(mask) < 0
                    || !runGmic(j.command, images, &message, &j.abort) || images.width(0) != window.width()
                    || images.height(0) != window.height() || images.channels(0) < 3) {
                    if (!j.abort)
                        qDebug().noquote() << LogColor::Warning << "ERROR:" << message;
                    failed = true;
                    return;
                }
                // Truncated, as readBack reads a stroke healed in one piece; with the seam band
                // around the tile.
                tile.kept = tile.rect.adjusted(-Feather, -Feather, Feather, Feather) & window;
                QImage healed(tile.kept.size(), QImage::Format_RGB888);
                if (healed.isNull()) {
                    failed = true;
                    return;
                }
                const float *planes[3] = {images.plane(0, 0), images.plane(0, 1), images.plane(0, 2)};
                for (int y = 0; y < healed.height(); ++y) {
                    uchar *line = healed.scanLine(y);
                    const size_t row = size_t(tile.kept.top() + y - window.top()) * size_t(window.width());
                    for (int x = 0; x < healed.width(); ++x) {
                        const size_t at = row + size_t(tile.kept.left() + x - window.left());
                        for (int c = 0; c < 3; ++c)
                            line[3 * x + c] = uchar(qBound(0, int(planes[c][at]), 255));
                    }
                }
                tile.healed = healed;
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < std::min<size_t>(threads, now.size()); ++t)
            pool.emplace_back(worker);
        worker();
        for (std::thread &thread : pool)
            thread.join();
        // Only the pixels to fill change: the rest stays the photo's for the next phases. The
        // inpainting blends its patches with the healed pixels around them; across the band next
        // to a tile healed before, its result fades into that tile's, so the blend crosses the
        // seam as it does inside one fill.
        bool any = false;
        for (Tile *tile : now) {
            if (tile->healed.isNull())
                continue;
            tile->done = true;
            --waiting;
            any = true;
            for (int y = tile->kept.top(); y <= tile->kept.bottom(); ++y) {
                const uchar *m = fill.constScanLine(y);
                const uchar *l = left.constScanLine(y);
                const uchar *src = tile->healed.constScanLine(y - tile->kept.top()) - 3 * tile->kept.left();
                uchar *dst = work.scanLine(y);
                const int dy = std::max({0, tile->rect.top() - y, y - tile->rect.bottom()});
                for (int x = tile->kept.left(); x <= tile->kept.right(); ++x) {
                    if (!m[x])
                        continue;
                    const int dx = std::max({0, tile->rect.left() - x, x - tile->rect.right()});
                    const int d = std::max(dx, dy);
                    if (d == 0) {
                        std::memcpy(dst + 3 * x, src + 3 * x, 3);
                    } else if (!l[x]) {
                        const int w = Feather + 1 - d; // of Feather + 1
                        for (int c = 0; c < 3; ++c)
                            dst[3 * x + c] = uchar((src[3 * x + c] * w + dst[3 * x + c] * (Feather + 1 - w)
                                                    + (Feather + 1) / 2) / (Feather + 1));
                    }
                }
            }
            for (int y = tile->rect.top(); y <= tile->rect.bottom(); ++y)
                std::memset(left.scanLine(y) + tile->rect.left(), 0, size_t(tile->rect.width()));
            tile->healed = QImage();
        }
        idle = any ? 0 : idle + 1;
    }
    if (failed || j.abort)
        return false;

    QImage healed(j.stroke.size(), QImage::Format_RGB888);
    if (healed.isNull())
        return false;
    healed.fill(0);
    const QRect inside = j.stroke.intersected(j.area);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        std::memcpy(healed.scanLine(y - j.stroke.top()) + 3 * (inside.left() - j.stroke.left()),
                    work.constScanLine(y - j.area.top()) + 3 * (inside.left() - j.area.left()),
                    size_t(inside.width()) * 3);
    j.heal = healed;
    j.outcome = HealOutcome::Healed;
    return true;
}

void HealThread::run()
{
    if (!prepare()) {
        job->ok = false;
        return;
    }
    if (job->tiled) {
        if (!healInTiles())
            job->ok = false;
        job->cut = QImage();
        job->fill = QImage();
        return;
    }
    GmicThread::run();
    if (job->ok)
        readBack();
    job->images.clear();
}

// Jobs given up on while their worker still ran; each frees itself once its worker has ended.
QAtomicInt abandonedCount = 0;

// Hands a cancelled job over to the event loop: its list and worker are released only after the
// worker has stopped, since G'MIC does not look at the abort flag inside every command.
void abandon(HealJob *job)
{
    job->abort = true;
    if (job->thread.wait(100)) {
        delete job;
        return;
    }
    abandonedCount.ref();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, job] {
        if (!job->thread.isFinished())
            return;
        poll->stop();
        poll->deleteLater();
        job->thread.wait();
        delete job;
        abandonedCount.deref();
    });
    poll->start(100);
    // Quitting waits for the worker rather than pulling the interpreter away from under it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, poll, [job] { job->thread.wait(); });
}

} // namespace

namespace HealingBrush {

int abandonedJobs()
{
    return abandonedCount.loadAcquire();
}

QString inpaintCommand(const InpaintParams &p)
{
    const auto f = [](float v) { return QString::number(double(v), 'g', 6); };
    return QStringLiteral("-inpaint[0] [1],") + QString::number(p.patchSize) + ','
        + QString::number(p.lookupSize) + ',' + f(p.lookupFactor) + ',' + QString::number(p.lookupIncrement)
        + ',' + QString::number(p.blendSize) + ',' + f(p.blendThreshold) + ',' + f(p.blendDecay) + ','
        + QString::number(p.blendScales) + ',' + QString::number(p.isBlendOuter);
}

int reach(const InpaintParams &p)
{
    // The search window grows by half at most three times when no patch fits, and the lookup
    // factor widens it when healed neighbours guide the search; guided searches may drift from
    // the stroke by a few windows, and the outer blend reaches past the stroke's bounds.
    qint64 lookup = qMax(1, p.lookupSize);
    for (int i = 0; i < 3; ++i)
        lookup += lookup / 2;
    const double window = std::ceil(double(lookup) * qMax(1.0, double(p.lookupFactor))) + 1;
    const double far = 4.0 * (std::floor(window / 2) + qMax(1, p.patchSize)) + qMax(0, p.blendSize) + HealReach;
    return int(qMin(far, double(INT_MAX / 4)));
}

QRect workArea(const QRect &image, const QRect &stroke, const InpaintParams &params)
{
    const qint64 radius = qBound(0, params.radius, reach(params));
    const auto at = [](qint64 v) { return int(qBound<qint64>(INT_MIN, v, INT_MAX)); };
    const QRect grown(QPoint(at(stroke.left() - radius), at(stroke.top() - radius)),
                      QPoint(at(stroke.right() + radius), at(stroke.bottom() + radius)));
    return grown.intersected(image);
}

HealResult heal(const Document &document, const RegionPreset &stroke,
                const QVector<RegionPreset> &regions, const WaitForJob &waitForJob)
{
    HealResult result;
    const Preset &preset = document.preset;
    const QImage &main = preset.mainImg;

    const QRectF b = stroke.bound.boundingRect();
    const QRect r(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
    if (!r.intersects(main.rect()))
        return result;
    const QRect area = workArea(main.rect(), r, preset.inpaintParams);

    // Only the stroke's own rectangle is looked at here: the large copies are the worker's.
    const QImage mask = stroke.mask.convertToFormat(QImage::Format_Grayscale8);
    const QRect placed = QRect(r.topLeft(), mask.size()).intersected(area);
    bool anyPixel = false;
    for (int y = placed.top(); y <= placed.bottom() && !anyPixel; ++y) {
        const uchar *src = mask.constScanLine(y - r.top()) + (placed.left() - r.left());
        for (int x = 0; x < placed.width() && !anyPixel; ++x)
            anyPixel = src[x] != 0;
    }
    if (!anyPixel)
        return result;

    std::unique_ptr<HealJob> job(new HealJob);
    job->picture = main;
    job->strokeMask = mask;
    job->stroke = r;
    job->area = area;
    for (const RegionPreset &other : regions) {
        if (other.heal.isNull())
            continue;
        const QRectF ob = other.bound.boundingRect();
        const QPoint at(qRound(ob.x()), qRound(ob.y()));
        if (QRect(at, other.heal.size()).intersects(area))
            job->layers.append({other.heal, other.mask, at});
    }

    HealThread &thread = job->thread;
    job->command = inpaintCommand(preset.inpaintParams);
    thread.setup(job->command, &job->images, &job->ok, &job->abort);
    thread.start();
    if (waitForJob && !waitForJob(&thread)) {
        // The worker reads and writes the job until it has really stopped.
        abandon(job.release());
        result.outcome = HealOutcome::Cancelled;
        return result;
    }
    thread.wait();
    result.outcome = job->outcome;
    result.heal = job->heal;
    return result;
}

} // namespace HealingBrush
