#include "algorithms/restorelib.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "algorithms/evenruns.h"
#include "app/logcolors.h"
#include "app/tuning.h"
#include "render/viewscale.h"

namespace {

using ProgressCallback = void (*)(int);
using InitModule = int (*)(const char16_t *modelPath, int scratchesMaskSize, int maxImageSize);
using ExecuteImage = int (*)(unsigned char *source, int width, int height, int one,
                             unsigned char *destination, ProgressCallback progress);
using GetLastError = int (*)(char *buffer, int capacity);
using ConcurrentCalls = int (*)();

QMutex folderLock;
QString folderOverride;

// The running restoration's progress, 0..100; a carried one reports its parts itself and the
// library's per-call steps are then not shown.
std::atomic<int> progressNow{0};
std::atomic<bool> carrying{false};
// While carrying: the parts made, in hundredths of a part (a part in the works counts for the
// percentage the library reported on it), out of `partsCarried` whole ones. The library reports
// on the thread that called it: `shownOfPart` is what it last reported on this thread's part.
std::atomic<long> partHundredths{0};
std::atomic<long> partsCarried{1};
thread_local bool carryingPart = false;
thread_local int shownOfPart = 0;

void reportProgress(int value)
{
    // Only ever forward: pieces finishing out of order never move it back.
    int seen = progressNow.load();
    const int wanted = std::clamp(value, 0, 100);
    while (wanted > seen && !progressNow.compare_exchange_weak(seen, wanted)) {
    }
}

// The parts take nine tenths of a carried restoration's work, the blemishes of the coarser
// levels the rest.
constexpr int PartsShare = 90;

// `hundredths` more of the carried parts made.
void partsAdvanced(long hundredths)
{
    const long made = partHundredths += hundredths;
    reportProgress(int(PartsShare * made / (100 * partsCarried.load())));
}

// The library bound for one restoration: loaded (never unloaded), initialised with the model and
// the tuning panel's sizes, its executeImage resolved. Failures are logged.
class LibrarySession {
public:
    bool open()
    {
        library.setFileName(pluginPath(QStringLiteral("restore")));
        if (!library.load()) {
            qDebug().noquote() << LogColor::Warning << "Error" << library.errorString();
            return false;
        }
        auto initModule = reinterpret_cast<InitModule>(library.resolve("initModule"));
        if (!initModule) {
            qDebug().noquote() << LogColor::Warning << "Error initModule";
            return false;
        }
        maxSize = Tuning::restoreMaxImageSize.load();
        const std::u16string model = modelPathArgument(modelsPath(QStringLiteral("restoreModel.dat")));
        initModule(model.c_str(), Tuning::restoreScratchesMask.load(), maxSize);
        execute = reinterpret_cast<ExecuteImage>(library.resolve("executeImage"));
        if (!execute) {
            qDebug().noquote() << LogColor::Warning << "Error executeImage";
            return false;
        }
        // Calls run one at a time unless the library says more may run at once.
        if (auto calls = reinterpret_cast<ConcurrentCalls>(library.resolve("concurrentCalls")))
            concurrent = std::max(1, calls());
        return true;
    }

    // The photo scaled to fit the maximum size (aspect kept), as the library takes it.
    QImage bounded(const QImage &image) const
    {
        QImage working = image;
        if (working.width() > maxSize || working.height() > maxSize) {
            // Smooth scaling takes a photo without alpha as RGB32, converted on one thread: that
            // conversion made first, on all of them.
            QImage source = image;
            if (image.format() == QImage::Format_RGB888) {
                source = QImage(image.size(), QImage::Format_RGB32);
                const cv::Mat from(image.height(), image.width(), CV_8UC3, const_cast<uchar *>(image.constBits()),
                                   size_t(image.bytesPerLine()));
                cv::Mat to(source.height(), source.width(), CV_8UC4, source.bits(), size_t(source.bytesPerLine()));
                cv::cvtColor(from, to, cv::COLOR_RGB2BGRA);
            }
            working = source.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return working.convertToFormat(QImage::Format_RGBA8888);
    }

    // The library's result for a picture within the maximum size, RGBA8888; null on a failure.
    QImage run(const QImage &picture)
    {
        const QImage working = picture.convertToFormat(QImage::Format_RGBA8888);
        // The library reads rows of exactly 4 × width bytes, which RGBA8888 always has.
        QImage destination = working;
        uchar *destinationBits = destination.bits();
        if (!destinationBits || working.isNull())
            return QImage();
        if (execute(const_cast<uchar *>(working.constBits()), working.width(), working.height(), 1,
                    destinationBits, restoreProgress))
            return destination;
        logLibraryError(library);
        return QImage();
    }

    int maxSize = 0;
    int concurrent = 1;

private:
    QLibrary library;
    ExecuteImage execute = nullptr;
};

// A change spread over the picture is measured per cell of this many pixels: at the bounded size,
// and on the full-size pieces.
constexpr int ReducedCell = 16;
constexpr int PieceCell = 32;
// Pixels of photo around each full-size piece beyond the part it repairs: the library sees a
// scratch or speck at the part's edge with its surroundings.
constexpr int PieceMargin = 12;
// Levels (in the channel that moved most) by which a repair changes a pixel beyond the change
// spread over the picture. A pixel that moved at least the strong amount seeds the damage; around
// a seed, neighbours that moved at least the weak amount belong to it too (the soft rim of a
// scratch or speck). Both grow with the spread of the change over the whole picture, so the
// library's noise smoothing alone is not carried.
constexpr int StrongChange = 12;
constexpr int WeakChange = 5;
// How far, in pixels, the damage reaches out from its seeds over weakly moved pixels.
constexpr int WeakReach = 3;
// A blemish a coarser repair found is carried when what it takes away from the full-size photo
// changes, somewhere, by at least this share of its height per pixel: dust and scratches are
// sharp-edged, a highlight or rim of the photo is soft at full size.
constexpr double SharpShare = 0.35;
// Damage drawn sharp on a print and scanned two or three times larger than the level that found
// it has an edge about one level pixel wide: per full-size pixel about CoarseShare / scale of its
// height, but never judged below SoftestShare, as soft as a photo's own details get.
constexpr double CoarseShare = 0.6;
constexpr double SoftestShare = 0.33;
// A stark blemish is carried whatever its edge at full size: a run at least LongRun level pixels
// long or a round speck, narrower than a cell of the spread change, that stands out by
// StarkContrast levels and is at least StarkShare steep. The highlights and rims of a photo that
// the library mistakes for damage are fainter, or softer, or short thick strokes.
constexpr double LongRun = 64;
constexpr double StarkShare = 0.22;
constexpr int StarkContrast = 100;
// The widest speck with the rim its repair grows, in full-size pixels: on a halved picture a find
// this wide is narrow enough to be stark or a soft speck. A cell of the bounded picture is wider
// there and would take in the photo's own highlights and shadows.
constexpr double SpeckBreadth = 38;
// Beside its steepest pixel, a blemish's edge is judged along all of it: its full-size pixels
// that stand out by EdgeLow to EdgeHigh of the most it stands out within EdgeReach pixels (at
// least half its height). At least SteepEdgeShare of them must be EdgeSlack as steep as asked,
// for that local height: damage scanned soft still passes, a soft highlight of the photo is
// several times softer.
constexpr double EdgeLow = 0.3;
constexpr double EdgeHigh = 0.7;
constexpr double SteepEdgeShare = 0.5;
constexpr double EdgeSlack = 0.5;
constexpr int EdgeReach = 3;
// A round blemish with a soft edge at full size is carried when at least PlateauShare of its
// middle lies within PlateauLevel of its height, it stands out by SoftSpeckContrast levels and its
// edge is at least SoftSpeckShare steep: a speck's plateau, where a highlight of the photo peaks.
constexpr double PlateauLevel = 0.8;
constexpr double PlateauShare = 0.5;
constexpr double SoftSpeckShare = 0.1;
constexpr int SoftSpeckContrast = 50;
// Within this many levels of black or white a flat tone is the photo clipped, not a speck's own.
constexpr int ClippedLevel = 5;
// Levels by which a coarser level's repair may take a pixel back towards the photo as it was,
// over what the finer repairs took away there (their own smoothing moves a pixel this much).
constexpr float UndoSlack = 4.0f;

// A piece beside a part the finer repairs took still needs carrying when at least this share of
// its height on the photo as it was stands out after them, by StarkContrast levels.
constexpr double StandingShare = 0.7;

// A speck a coarser level found within BorderReach pixels of a border between the pieces of a
// finer level was seen there on a cut ring (the library's coarsest speck search looks eight times
// wider than its detector): the finer level judges it again on a window of WindowSide pixels
// centred on it. Only speck-sized finds, at most SpeckSide full-size pixels with their rim.
constexpr int BorderReach = 48;
constexpr int WindowSide = 256;
constexpr int SpeckSide = 72;
// Pixels around a coarser find that the window's repair of it may reach.
constexpr int WindowRim = 4;

// Per cell of `cell` × `cell` pixels, the median change of each channel from `before` to `after`
// (RGBA8888, same size), then the median of each cell and its neighbours: damage filling part of
// a cell, or a cell or two, is no change spread over the picture. CV_32FC3.
cv::Mat changeGrid(const QImage &before, const QImage &after, int cell)
{
    const int w = before.width(), h = before.height();
    const int gw = (w + cell - 1) / cell, gh = (h + cell - 1) / cell;
    cv::Mat grid(gh, gw, CV_32FC3);
    cv::parallel_for_(cv::Range(0, gh), [&](const cv::Range &range) {
        // Per channel, how many pixels of the cell changed by each amount (-255..255): the median
        // is read off the counts.
        constexpr int Amounts = 511;
        std::vector<int> counts(3 * Amounts, 0);
        for (int j = range.start; j < range.end; ++j) {
            for (int i = 0; i < gw; ++i) {
                const int x0 = i * cell, x1 = std::min(w, (i + 1) * cell);
                const int y0 = j * cell, y1 = std::min(h, (j + 1) * cell);
                for (int y = y0; y < y1; ++y) {
                    const uchar *b = before.constScanLine(y), *a = after.constScanLine(y);
                    for (int x = x0; x < x1; ++x)
                        for (int c = 0; c < 3; ++c)
                            ++counts[size_t(c * Amounts + 255 + int(a[4 * x + c]) - int(b[4 * x + c]))];
                }
                const int half = (x1 - x0) * (y1 - y0) / 2;
                cv::Vec3f &g = grid.at<cv::Vec3f>(j, i);
                for (int c = 0; c < 3; ++c) {
                    int *n = counts.data() + c * Amounts;
                    int amount = 0;
                    for (int below = n[0]; below <= half; below += n[++amount]) {
                    }
                    g[c] = float(amount - 255);
                    std::fill(n, n + Amounts, 0);
                }
            }
        }
    });
    if (gw > 1 || gh > 1)
        cv::medianBlur(grid, grid, 3);
    return grid;
}

// Where a position falls between two samples (cells of a grid, pixels of a picture), bilinear,
// held at the ends.
struct Tap {
    int i0, i1;
    float f;
};

Tap tapAt(double at, int count)
{
    const int i0 = std::clamp(int(std::floor(at)), 0, count - 1);
    const int i1 = std::min(i0 + 1, count - 1);
    return Tap{i0, i1, float(std::clamp(at - i0, 0.0, 1.0))};
}

// Pixel `i` of a picture `full` long at the place the reduction to `reduced` put it, in pixels of
// the reduced picture (cell = 1) or in cells of it.
Tap reducedTap(int i, int full, int reduced, int cell, int count)
{
    return tapAt((i + 0.5) * double(reduced) / double(full) / cell - 0.5, count);
}

// The taps of every pixel of an axis `full` long (reducedTap), made once for a pass over it.
std::vector<Tap> reducedTaps(int full, int reduced, int cell, int count)
{
    std::vector<Tap> taps(static_cast<size_t>(std::max(0, full)));
    for (int i = 0; i < full; ++i)
        taps[size_t(i)] = reducedTap(i, full, reduced, cell, count);
    return taps;
}

// Rounded half away from zero, as std::lround, without its call in the per-pixel passes.
inline int roundLevel(float v)
{
    // Both made, one picked: small changes of either sign alternate, which a branch mispredicts.
    const int up = int(v + 0.5f), down = -int(0.5f - v);
    return v >= 0 ? up : down;
}

// roundLevel held to 0..255, of `count` values into bytes: below zero it is 0 in any case, so
// sixteen at a time take no sign.
void levelBytes(const float *v, uchar *out, int count)
{
    int k = 0;
#if CV_SIMD128
    const cv::v_float32x4 zero = cv::v_setzero_f32(), half = cv::v_setall_f32(0.5f), top = cv::v_setall_f32(255.0f);
    auto four = [&](int at) { return cv::v_trunc(cv::v_min(cv::v_max(cv::v_load(v + at), zero) + half, top)); };
    for (; k + 16 <= count; k += 16)
        cv::v_store(out + k, cv::v_pack_u(cv::v_pack(four(k), four(k + 4)), cv::v_pack(four(k + 8), four(k + 12))));
#endif
    for (; k < count; ++k)
        out[k] = uchar(std::clamp(roundLevel(v[k]), 0, 255));
}

cv::Vec3f sampleGrid(const cv::Mat &grid, const Tap &row, const Tap &col)
{
    const cv::Vec3f *r0 = grid.ptr<cv::Vec3f>(row.i0), *r1 = grid.ptr<cv::Vec3f>(row.i1);
    return (r0[col.i0] * (1 - col.f) + r0[col.i1] * col.f) * (1 - row.f)
        + (r1[col.i0] * (1 - col.f) + r1[col.i1] * col.f) * row.f;
}

// sampleGrid along the rows of a picture, for columns `columns`: many rows fall between the same
// two rows of the grid, whose blends along each row are then made once (the same sums as
// sampleGrid's, so the same values).
class GridRows {
public:
    GridRows(const cv::Mat &grid, const Tap *columns, int count)
        : grid(grid), columns(columns), upper(size_t(count)), lower(size_t(count))
    {
    }

    // Sets the picture row `row` falls on.
    void select(const Tap &row)
    {
        f = row.f;
        if (row.i0 == i0 && row.i1 == i1)
            return;
        i0 = row.i0, i1 = row.i1;
        const cv::Vec3f *r0 = grid.ptr<cv::Vec3f>(i0), *r1 = grid.ptr<cv::Vec3f>(i1);
        for (size_t x = 0; x < upper.size(); ++x) {
            const Tap &col = columns[x];
            upper[x] = r0[col.i0] * (1 - col.f) + r0[col.i1] * col.f;
            lower[x] = r1[col.i0] * (1 - col.f) + r1[col.i1] * col.f;
        }
    }

    // The sample at the `x`th column, on the row selected.
    cv::Vec3f at(int x) const { return upper[size_t(x)] * (1 - f) + lower[size_t(x)] * f; }

    // Every column's sample on the row selected, three floats each, into `out`: a flat loop the
    // compiler makes several at a time.
    void fill(float *out) const
    {
        const float *u = upper.empty() ? nullptr : upper[0].val, *l = lower.empty() ? nullptr : lower[0].val;
        const float g = 1 - f;
        for (size_t k = 0; k < 3 * upper.size(); ++k)
            out[k] = u[k] * g + l[k] * f;
    }

private:
    const cv::Mat &grid;
    const Tap *columns;
    std::vector<cv::Vec3f> upper, lower;
    int i0 = -1, i1 = -1;
    float f = 0;
};

// The thresholds for a change whose per-pixel amount (CV_8U, in levels) is `moved`: the fixed
// levels, or more where the change over the whole picture is noisy (its robust spread).
void changeThresholds(const cv::Mat &moved, int &strong, int &weak)
{
    // Counted on four histograms, summed after: runs of one level do not wait on one count.
    int counts[4][256] = {};
    for (int y = 0; y < moved.rows; ++y) {
        const uchar *m = moved.ptr<uchar>(y);
        int x = 0;
        for (; x + 4 <= moved.cols; x += 4) {
            ++counts[0][m[x]];
            ++counts[1][m[x + 1]];
            ++counts[2][m[x + 2]];
            ++counts[3][m[x + 3]];
        }
        for (; x < moved.cols; ++x)
            ++counts[0][m[x]];
    }
    int histogram[256];
    for (int v = 0; v < 256; ++v)
        histogram[v] = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
    const long half = long(moved.total()) / 2;
    long seen = 0;
    int median = 0;
    for (; median < 255; ++median) {
        seen += histogram[median];
        if (seen > half)
            break;
    }
    const double spread = 1.4826 * median;
    strong = std::max(StrongChange, int(std::ceil(5.0 * spread)));
    weak = std::max(WeakChange, int(std::ceil(2.5 * spread)));
}

// How much of a local repair each pixel takes, 0..255, from how far it moved (CV_8U); empty when
// nothing moved as far as a seed (`strongLevel`; its rim `weakLevel`).
cv::Mat repairWeight(const cv::Mat &moved, int strongLevel, int weakLevel)
{
    const cv::Mat strong = moved >= strongLevel;
    if (cv::countNonZero(strong) == 0)
        return cv::Mat();
    const cv::Mat weak = moved >= weakLevel;
    // The seeds grown over weakly moved neighbours, a step at a time, so a rim joins but the
    // smoothing of a whole noisy area does not.
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat damage = strong;
    for (int i = 0; i < WeakReach; ++i) {
        cv::Mat grown;
        cv::dilate(damage, grown, square);
        damage = (grown & weak) | strong;
    }
    // One pixel more takes the part of the damage spread below the thresholds; the blur then
    // fades the repair in over the next pixel, and keeps the weight whole on the damage itself.
    cv::dilate(damage, damage, square);
    cv::Mat weight;
    cv::blur(damage, weight, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    return weight;
}

// The same with the thresholds of the whole change.
cv::Mat repairWeight(const cv::Mat &moved)
{
    int strongLevel, weakLevel;
    changeThresholds(moved, strongLevel, weakLevel);
    return repairWeight(moved, strongLevel, weakLevel);
}

// The pieces an axis of `length` pixels is cut into for the library: parts of at most
// `piece` - 2 × margin pixels, each handed over with up to `margin` pixels on either side.
struct Span {
    int partStart, partEnd, pieceStart, pieceEnd;
};

std::vector<Span> spans(int length, int piece)
{
    const int part = std::max(1, piece - 2 * PieceMargin);
    std::vector<Span> out;
    for (const auto &[a, b] : evenRuns(length, (length + part - 1) / part))
        out.push_back({a, b, std::max(0, a - PieceMargin), std::min(length, b + PieceMargin)});
    return out;
}

// What a repair did to a picture beyond the change spread over it: per pixel and channel, in
// levels, and the most any channel moved.
struct LocalRepair {
    cv::Mat local; // CV_16SC3
    cv::Mat moved; // CV_8U
};

// `before` and `after` RGBA8888 of one size; `spread` the change spread over it, on cells of
// `cell` pixels.
LocalRepair localRepair(const QImage &before, const QImage &after, const cv::Mat &spread, int cell)
{
    LocalRepair r{cv::Mat(before.height(), before.width(), CV_16SC3), cv::Mat(before.height(), before.width(), CV_8U)};
    std::vector<Tap> columns(static_cast<size_t>(before.width()));
    for (int x = 0; x < before.width(); ++x)
        columns[size_t(x)] = tapAt((x + 0.5) / cell - 0.5, spread.cols);
    cv::parallel_for_(cv::Range(0, before.height()), [&](const cv::Range &range) {
        GridRows grid(spread, columns.data(), before.width());
        for (int y = range.start; y < range.end; ++y) {
            grid.select(tapAt((y + 0.5) / cell - 0.5, spread.rows));
            const uchar *b = before.constScanLine(y), *a = after.constScanLine(y);
            cv::Vec3s *l = r.local.ptr<cv::Vec3s>(y);
            uchar *m = r.moved.ptr<uchar>(y);
            for (int x = 0; x < before.width(); ++x) {
                const cv::Vec3f s = grid.at(x);
                int most = 0;
                for (int c = 0; c < 3; ++c) {
                    const int v = roundLevel(float(a[4 * x + c] - b[4 * x + c]) - s[c]);
                    l[x][c] = short(v);
                    most = std::max(most, std::abs(v));
                }
                m[x] = uchar(std::min(most, 255));
            }
        }
    });
    return r;
}

// A picture of the photo at a coarser level: the photo reduced (RGBA8888) and what a repair of
// it did locally.
struct Level {
    QImage picture;
    LocalRepair repair;
    std::vector<int> cutsX, cutsY; // where its pieces meet, if it was repaired in pieces
};

// The full-size photo being restored: `out` holds the photo with the repairs carried so far.
struct Carry {
    uchar *bits;
    qsizetype stride;
    int channels, width, height;
    const cv::Mat *spread; // the change spread over the bounded picture, on its cells
    std::vector<Tap> spreadRows, spreadColumns; // the taps of its rows and columns
    double cell = ReducedCell;                   // full-size pixels across one of its cells

    cv::Vec3f spreadAt(int x, int y) const
    {
        return sampleGrid(*spread, spreadRows[size_t(y)], spreadColumns[size_t(x)]);
    }
};

// The speck-sized blemishes of a coarser level's `repair` within `strips` of it (the ones touching
// a strip's side within the picture are left to the strip across it), as boxes on a finer picture
// `scaleX` × `scaleY` times its size, whose pixels are `fullPerFine` full-size pixels wide.
std::vector<cv::Rect> speckBoxes(const LocalRepair &repair, const std::vector<cv::Rect> &strips, double scaleX,
                                 double scaleY, double fullPerFine)
{
    int strongLevel, weakLevel;
    changeThresholds(repair.moved, strongLevel, weakLevel);
    const cv::Rect whole(0, 0, repair.moved.cols, repair.moved.rows);
    // The strips side by side, their boxes gathered in the strips' order.
    std::vector<std::vector<cv::Rect>> found(strips.size());
    cv::parallel_for_(cv::Range(0, int(strips.size())), [&](const cv::Range &range) {
        for (int s = range.start; s < range.end; ++s) {
            std::vector<cv::Rect> &boxes = found[size_t(s)];
            const cv::Rect area = strips[size_t(s)] & whole;
            const cv::Mat weight = area.empty() ? cv::Mat() : repairWeight(repair.moved(area), strongLevel, weakLevel);
            if (weight.empty())
                continue;
            cv::Mat labels, stats, centroids;
            const int count = cv::connectedComponentsWithStats(weight > 0, labels, stats, centroids, 8, CV_32S);
            for (int c = 1; c < count; ++c) {
                const int *st = stats.ptr<int>(c);
                const int left = area.x + st[cv::CC_STAT_LEFT], top = area.y + st[cv::CC_STAT_TOP];
                const int right = left + st[cv::CC_STAT_WIDTH], bottom = top + st[cv::CC_STAT_HEIGHT];
                if ((left == area.x && left > 0) || (top == area.y && top > 0) || (right == area.br().x && right < whole.width)
                    || (bottom == area.br().y && bottom < whole.height))
                    continue;
                const int x0 = int(std::floor(left * scaleX)), y0 = int(std::floor(top * scaleY));
                const int x1 = int(std::ceil(right * scaleX)), y1 = int(std::ceil(bottom * scaleY));
                const int w = x1 - x0, h = y1 - y0;
                if (std::max(w, h) * fullPerFine > SpeckSide || std::max(w, h) > 2 * std::min(w, h))
                    continue;
                boxes.emplace_back(x0, y0, w, h);
            }
        }
    });
    std::vector<cv::Rect> boxes;
    for (const std::vector<cv::Rect> &some : found)
        boxes.insert(boxes.end(), some.begin(), some.end());
    return boxes;
}

// Splits the components of `labels` (`count` of them, with their `stats`) that have a `done`
// part: their `strong` pixels beyond it seed pieces, which grow back over the rest of the
// component, never over the done part, as far as a blemish's rim reaches. The pieces are
// numbered after the whole components, which keep an empty entry; the done part gets no label.
// Returns the new count.
int splitAtDone(cv::Mat &labels, cv::Mat &stats, int count, const cv::Mat &done, const cv::Mat &strong)
{
    std::vector<char> split(size_t(count), 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int *l = labels.ptr<int>(y);
        const uchar *d = done.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (d[x])
                split[size_t(l[x])] = 1;
    }
    using Entry = cv::Vec<int, cv::CC_STAT_MAX>;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    std::vector<Entry> added;
    // Each component within its own box: the work follows the blemishes, not the picture.
    for (int c = 1; c < count; ++c) {
        if (!split[size_t(c)])
            continue;
        int *st = stats.ptr<int>(c);
        const cv::Rect box(st[cv::CC_STAT_LEFT], st[cv::CC_STAT_TOP], st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
        st[cv::CC_STAT_WIDTH] = st[cv::CC_STAT_HEIGHT] = st[cv::CC_STAT_AREA] = 0;
        cv::Mat area = labels(box);
        const cv::Mat open = (area == c) & ~done(box);
        cv::Mat seeded, pieces;
        const int seeds = cv::connectedComponents(open & strong(box), seeded, 8, CV_32S);
        seeded.convertTo(pieces, CV_32F); // dilation takes no integer labels; floats hold them exactly
        for (int i = 0; i < WeakReach + 2; ++i) {
            cv::Mat grown;
            cv::dilate(pieces, grown, square);
            grown.copyTo(pieces, open & (pieces == 0));
        }
        // Per piece: left, top, right, bottom within the box, and its area.
        std::vector<Entry> bounds(size_t(std::max(0, seeds - 1)), Entry(box.width, box.height, 0, 0, 0));
        const int first = count + int(added.size());
        for (int y = 0; y < box.height; ++y) {
            int *l = area.ptr<int>(y);
            const float *p = pieces.ptr<float>(y);
            for (int x = 0; x < box.width; ++x) {
                if (l[x] != c)
                    continue;
                const int piece = int(p[x]);
                l[x] = piece ? first + piece - 1 : 0;
                if (!piece)
                    continue;
                Entry &b = bounds[size_t(piece - 1)];
                b[0] = std::min(b[0], x);
                b[1] = std::min(b[1], y);
                b[2] = std::max(b[2], x + 1);
                b[3] = std::max(b[3], y + 1);
                ++b[4];
            }
        }
        for (const Entry &b : bounds) {
            Entry entry(0, 0, 0, 0, 0);
            if (b[4]) {
                entry[cv::CC_STAT_LEFT] = box.x + b[0];
                entry[cv::CC_STAT_TOP] = box.y + b[1];
                entry[cv::CC_STAT_WIDTH] = b[2] - b[0];
                entry[cv::CC_STAT_HEIGHT] = b[3] - b[1];
                entry[cv::CC_STAT_AREA] = b[4];
            }
            added.push_back(entry);
        }
    }
    if (added.empty())
        return count;
    const cv::Mat more(int(added.size()), cv::CC_STAT_MAX, CV_32S, added.data());
    cv::vconcat(stats, more, stats);
    return count + int(added.size());
}

// The blemishes a coarser level's repair found, carried to the full-size photo: each one only
// where the full-size photo (`full`) has a sharp edge inside it and the finer repairs did not
// already take most of it (a blemish they took in part is split, see splitAtDone); its repaired
// pixels scaled up (with the spread change) replace the photo's, blended over a rim. `reached`
// gets the share of the work done, 0..1, as it goes.
void carryBlemishes(Carry &carry, const QImage &full, const Level &level, const std::function<void(double)> &reached)
{
    const cv::Mat weight = repairWeight(level.repair.moved);
    if (weight.empty())
        return;
    const cv::Mat &moved = level.repair.moved;
    const int W = carry.width, H = carry.height, w = level.picture.width(), h = level.picture.height();
    cv::Mat labels, stats, centroids;
    int count = cv::connectedComponentsWithStats(weight > 0, labels, stats, centroids, 8, CV_32S);
    const int wholeCount = count;
    reached(0.3);
    // The level's repaired pixels without the spread change.
    cv::Mat fixed(h, w, CV_32FC3);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar *p = level.picture.constScanLine(y);
            const cv::Vec3s *l = level.repair.local.ptr<cv::Vec3s>(y);
            cv::Vec3f *f = fixed.ptr<cv::Vec3f>(y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    f[x][c] = float(p[4 * x + c] + l[x][c]);
        }
    });
    const std::vector<Tap> rows = reducedTaps(H, h, 1, h), columns = reducedTaps(W, w, 1, w);
    const double sx = double(W) / w, sy = double(H) / h;
    // This repair at a pixel of the full-size photo, without the spread change (the photo, and
    // what the repair replaces it by, both have that), and how far the photo is from it.
    auto fixedAt = [&](int x, int y) {
        const Tap &row = rows[size_t(y)];
        const Tap &col = columns[size_t(x)];
        const cv::Vec3f *r0 = fixed.ptr<cv::Vec3f>(row.i0), *r1 = fixed.ptr<cv::Vec3f>(row.i1);
        return cv::Vec3f((r0[col.i0] * (1 - col.f) + r0[col.i1] * col.f) * (1 - row.f)
                         + (r1[col.i0] * (1 - col.f) + r1[col.i1] * col.f) * row.f);
    };
    auto target = [&](int x, int y) { return fixedAt(x, y) + carry.spreadAt(x, y); };
    auto photoAt = [&](int x, int y) {
        const QRgb photo = full.pixel(x, y);
        return cv::Vec3f(float(qRed(photo)), float(qGreen(photo)), float(qBlue(photo)));
    };
    auto deviation = [&](int x, int y) { return photoAt(x, y) - fixedAt(x, y); };
    auto repaired = [&](int x, int y) {
        const uchar *p = carry.bits + carry.stride * y + carry.channels * x;
        return cv::Vec3f(float(p[0]), float(p[1]), float(p[2])) - target(x, y);
    };

    // A blemish the finer repairs took in part (a scratch repaired at full size) is judged by what
    // lies beyond that part, each piece on its own: a speck beside the scratch goes even though
    // the scratch is done, and a line of the photo this level joined to the scratch is not carried
    // for the scratch's sharp edge. Per level pixel, the mean over the full-size pixels nearest it
    // of how far the photo (was) and the photo with the finer repairs (is) are from this repair.
    cv::Mat wasMean(h, w, CV_32F, cv::Scalar(0)), isMean(h, w, CV_32F, cv::Scalar(0));
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range &range) {
        for (int ly = range.start; ly < range.end; ++ly) {
            const int *l = labels.ptr<int>(ly);
            float *wm = wasMean.ptr<float>(ly), *im = isMean.ptr<float>(ly);
            const int ya = std::clamp(int(std::ceil(ly * sy - 0.5)), 0, H);
            const int yb = std::clamp(int(std::ceil((ly + 1) * sy - 0.5)), 0, H);
            for (int lx = 0; lx < w; ++lx) {
                if (!l[lx])
                    continue;
                const int xa = std::clamp(int(std::ceil(lx * sx - 0.5)), 0, W);
                const int xb = std::clamp(int(std::ceil((lx + 1) * sx - 0.5)), 0, W);
                float was = 0, is = 0;
                for (int y = ya; y < yb; ++y) {
                    const uchar *o = carry.bits + carry.stride * y;
                    for (int x = xa; x < xb; ++x) {
                        const cv::Vec3f f = fixedAt(x, y), repair = f + carry.spreadAt(x, y), here = photoAt(x, y) - f;
                        float a = 0, b = 0;
                        for (int k = 0; k < 3; ++k) {
                            a = std::max(a, std::abs(here[k]));
                            b = std::max(b, std::abs(o[carry.channels * x + k] - repair[k]));
                        }
                        was += a;
                        is += b;
                    }
                }
                if (const int n = (yb - ya) * (xb - xa); n > 0) {
                    wm[lx] = was / float(n);
                    im[lx] = is / float(n);
                }
            }
        }
    });
    reached(0.45);
    int strongLevel, weakLevel;
    changeThresholds(moved, strongLevel, weakLevel);
    // Done: the photo stood clearly apart from this repair there and the finer repairs took at
    // least 70 % of that.
    const cv::Mat done = (wasMean >= weakLevel) & (isMean <= 0.3 * wasMean) & (labels > 0);
    reached(0.55);
    count = splitAtDone(labels, stats, count, done, moved >= strongLevel);
    reached(0.65);
    std::vector<int> contrast(size_t(count), 0);
    std::mutex contrastLock;
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range &range) {
        std::vector<int> most(size_t(count), 0);
        for (int y = range.start; y < range.end; ++y) {
            const int *l = labels.ptr<int>(y);
            const uchar *m = moved.ptr<uchar>(y);
            for (int x = 0; x < w; ++x)
                most[size_t(l[x])] = std::max(most[size_t(l[x])], int(m[x]));
        }
        std::lock_guard<std::mutex> guard(contrastLock);
        for (size_t c = 0; c < most.size(); ++c)
            contrast[c] = std::max(contrast[c], most[c]);
    });
    std::vector<char> kept(size_t(count), 0);
    // A halved picture, not the bounded one.
    const bool finer = ReducedCell * std::sqrt(sx * sy) < 0.75 * carry.cell;
    // How steep a blemish this level found must be at full size, for the scale it was found at.
    const double sharpShare = std::max(SoftestShare, std::min(SharpShare, CoarseShare / std::sqrt(sx * sy)));
    // How narrow a stark blemish or soft speck must be, in this level's pixels: a cell of the spread
    // change, or on a finer level the widest speck if that is wider.
    const double cell = std::max(double(ReducedCell), std::min(carry.cell, SpeckBreadth) / std::sqrt(sx * sy));
    cv::parallel_for_(cv::Range(1, count), [&](const cv::Range &range) {
        for (int c = range.start; c < range.end; ++c) {
            const int left = stats.at<int>(c, cv::CC_STAT_LEFT), top = stats.at<int>(c, cv::CC_STAT_TOP);
            const int right = left + stats.at<int>(c, cv::CC_STAT_WIDTH);
            const int bottom = top + stats.at<int>(c, cv::CC_STAT_HEIGHT);
            if (stats.at<int>(c, cv::CC_STAT_AREA) == 0)
                continue;
            const int x0 = std::max(1, int(std::floor(left * sx))), x1 = std::min(W - 1, int(std::ceil(right * sx)));
            const int y0 = std::max(1, int(std::floor(top * sy))), y1 = std::min(H - 1, int(std::ceil(bottom * sy)));
            const int core = (contrast[size_t(c)] + 1) / 2;
            float steepest = 0, amplitude = 0, photoAmplitude = 0, lightAmplitude = 0, darkAmplitude = 0;
            double toneSum = 0;
            double before = 0, remaining = 0;
            std::vector<float> heights, tones;
            // Per full-size pixel of its box, how far it stands out (levels, 0 where not judged)
            // and how steeply that changes, for its edge.
            cv::Mat standing(std::max(0, y1 - y0), std::max(0, x1 - x0), CV_8U, cv::Scalar(0));
            cv::Mat slopes(standing.size(), CV_8U, cv::Scalar(0));
            for (int y = y0; y < y1; ++y) {
                const Tap &row = rows[size_t(y)];
                const uchar *m0 = moved.ptr<uchar>(row.i0), *m1 = moved.ptr<uchar>(row.i1);
                const int *l0 = labels.ptr<int>(row.i0), *l1 = labels.ptr<int>(row.i1);
                const uchar *o = carry.bits + carry.stride * y;
                for (int x = x0; x < x1; ++x) {
                    const Tap &col = columns[size_t(x)];
                    if (l0[col.i0] != c && l0[col.i1] != c && l1[col.i0] != c && l1[col.i1] != c)
                        continue;
                    const float there = (m0[col.i0] * (1 - col.f) + m0[col.i1] * col.f) * (1 - row.f)
                        + (m1[col.i0] * (1 - col.f) + m1[col.i1] * col.f) * row.f;
                    // How far the photo, and the photo with the finer repairs, are from this
                    // repair, and how steeply that changes across the pixel: a blemish's own
                    // edge, not an edge of the photo, which the repair keeps.
                    // A piece beside a part the finer repairs took is judged on the photo with
                    // those repairs: the repaired scratch and its edge are no longer there.
                    const cv::Vec3f f = fixedAt(x, y), repair = f + carry.spreadAt(x, y), photo = photoAt(x, y);
                    const cv::Vec3f here = photo - f;
                    const cv::Vec3f photoAcross = 0.5f * (deviation(x + 1, y) - deviation(x - 1, y));
                    const cv::Vec3f photoDown = 0.5f * (deviation(x, y + 1) - deviation(x, y - 1));
                    const cv::Vec3f across = c < wholeCount ? photoAcross : 0.5f * (repaired(x + 1, y) - repaired(x - 1, y));
                    const cv::Vec3f down = c < wholeCount ? photoDown : 0.5f * (repaired(x, y + 1) - repaired(x, y - 1));
                    float was = 0, is = 0, slope = 0, photoSlope = 0;
                    for (int k = 0; k < 3; ++k) {
                        was = std::max(was, std::abs(here[k]));
                        is = std::max(is, std::abs(o[carry.channels * x + k] - repair[k]));
                        slope = std::max({slope, std::abs(across[k]), std::abs(down[k])});
                        photoSlope = std::max({photoSlope, std::abs(photoAcross[k]), std::abs(photoDown[k])});
                    }
                    const float height = c < wholeCount ? was : is;
                    // Its edge on the photo as it was, over the whole blemish, beyond the middle
                    // this level moved most: beside a part the finer repairs took, what they left
                    // fades in softly.
                    standing.at<uchar>(y - y0, x - x0) = uchar(std::clamp(int(was + 0.5f), 1, 255));
                    slopes.at<uchar>(y - y0, x - x0) = uchar(std::clamp(int(photoSlope + 0.5f), 0, 255));
                    if (there < core)
                        continue;
                    photoAmplitude = std::max(photoAmplitude, was);
                    const float tone = here[0] + here[1] + here[2];
                    float &ofTone = tone >= 0 ? lightAmplitude : darkAmplitude;
                    ofTone = std::max(ofTone, was);
                    toneSum += tone;
                    steepest = std::max(steepest, slope);
                    amplitude = std::max(amplitude, height);
                    heights.push_back(height);
                    if (finer)
                        tones.push_back((photo[0] + photo[1] + photo[2]) / 3);
                    before += was;
                    remaining += is;
                }
            }
            // The blemish's breadth on this level (twice its widest inscribed half-width) and its
            // length along its course (its area over that breadth): two scratches crossing
            // are as thin as one.
            const cv::Rect box(left, top, right - left, bottom - top);
            cv::Mat inside(box.height + 2, box.width + 2, CV_8U, cv::Scalar(0));
            inside(cv::Rect(1, 1, box.width, box.height)).setTo(255, labels(box) == c);
            cv::Mat distance;
            cv::distanceTransform(inside, distance, cv::DIST_L2, 3);
            double widest = 0;
            cv::minMaxLoc(distance, nullptr, &widest);
            const double breadth = 2 * widest;
            const double length = breadth > 0 ? stats.at<int>(c, cv::CC_STAT_AREA) / breadth : 0.0;
            // Its own edge is steep along most of it: where a pixel stands out by about half of
            // what the blemish stands out nearby, as steeply as that height asks. A highlight of
            // the photo with dust in it is steep only at the specks, which the full-size pieces
            // judge, and soft along the rest of its edge.
            cv::Mat peak;
            if (!standing.empty())
                cv::dilate(standing, peak, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * EdgeReach + 1, 2 * EdgeReach + 1)));
            // A piece's edge is judged against the height of its own tone: a speck of the other
            // tone on a scratch, which the finer repairs took, stands out far more than the
            // scratch beside it and would leave it no edge to judge.
            const float edgeAmplitude = c < wholeCount ? photoAmplitude : toneSum >= 0 ? lightAmplitude : darkAmplitude;
            auto edgeSteep = [&](double share) {
                if (steepest < share * amplitude)
                    return false;
                size_t rim = 0, steep = 0;
                for (int y = 0; y < standing.rows; ++y) {
                    const uchar *h = standing.ptr<uchar>(y), *p = peak.ptr<uchar>(y), *g = slopes.ptr<uchar>(y);
                    for (int x = 0; x < standing.cols; ++x) {
                        if (!h[x] || p[x] < 0.5 * edgeAmplitude || h[x] < EdgeLow * p[x] || h[x] > EdgeHigh * p[x])
                            continue;
                        ++rim;
                        steep += g[x] >= EdgeSlack * share * p[x] ? 1 : 0;
                    }
                }
                return !rim || double(steep) >= SteepEdgeShare * double(rim);
            };
            // A piece beside a part the finer repairs took keeps the bounded picture's cell, as does
            // a blemish across a border between this level's pieces: each of them filled it seeing
            // only part of it.
            auto across = [](const std::vector<int> &cuts, int from, int to) {
                return std::any_of(cuts.begin(), cuts.end(), [&](int at) { return at > from && at < to; });
            };
            const double narrow = c < wholeCount && !across(level.cutsX, left, right) && !across(level.cutsY, top, bottom)
                ? cell
                : double(ReducedCell);
            const bool stark = (length >= LongRun || length <= 2 * breadth) && breadth < narrow
                && edgeSteep(StarkShare) && contrast[size_t(c)] >= StarkContrast;
            // A soft-edged speck (out-of-focus dust, a mould spot) is of one tone over most of
            // it; a highlight of the photo as soft peaks in its middle.
            size_t flat = 0;
            for (const float v : heights)
                flat += v >= PlateauLevel * amplitude ? 1 : 0;
            // Across an edge of the photo the fill beneath it changes, so its height does too; the
            // speck's own tone stays: its middle, measured from its most standing tenth. Only for a
            // stark speck a halved picture found: a clipped highlight or shadow is flat too.
            if (finer && amplitude >= StarkContrast && !tones.empty()) {
                const size_t tenth = tones.size() / 10;
                if (toneSum >= 0)
                    std::nth_element(tones.begin(), tones.begin() + long(tenth), tones.end(), std::greater<float>());
                else
                    std::nth_element(tones.begin(), tones.begin() + long(tenth), tones.end());
                const float middle = tones[tenth];
                size_t oneTone = 0;
                if (middle > ClippedLevel && middle < 255 - ClippedLevel)
                    for (const float t : tones)
                        oneTone += std::abs(t - middle) <= (1 - PlateauLevel) * amplitude ? 1 : 0;
                flat = std::max(flat, oneTone);
            }
            const bool plateau = length <= 2 * breadth && breadth < narrow && steepest >= SoftSpeckShare * amplitude
                && contrast[size_t(c)] >= SoftSpeckContrast && double(flat) >= PlateauShare * double(heights.size());
            // Sharp-edged, stark or a soft speck, and the finer repairs left a good part of it, or,
            // beside a part they took, most of its height still stands out starkly: a small speck
            // on a repaired scratch weighs little beside the scratch's pixels around it.
            const bool enoughLeft = remaining > 0.3 * before
                || (c >= wholeCount && amplitude >= StarkContrast && amplitude >= StandingShare * photoAmplitude);
            kept[size_t(c)] = (stark || plateau || edgeSteep(sharpShare)) && enoughLeft;
        }
    });

    reached(0.75);
    // The kept blemishes' weights.
    cv::Mat share = weight.clone();
    std::vector<char> rowUsed(size_t(h), 0);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const int *l = labels.ptr<int>(y);
            uchar *s = share.ptr<uchar>(y);
            bool used = false;
            for (int x = 0; x < w; ++x) {
                if (!kept[size_t(l[x])])
                    s[x] = 0;
                used = used || s[x];
            }
            rowUsed[size_t(y)] = used;
        }
    });
    if (std::find(rowUsed.begin(), rowUsed.end(), 1) == rowUsed.end())
        return;
    cv::parallel_for_(cv::Range(0, H), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const Tap &row = rows[size_t(y)];
            if (!rowUsed[size_t(row.i0)] && !rowUsed[size_t(row.i1)])
                continue;
            const uchar *a0 = share.ptr<uchar>(row.i0), *a1 = share.ptr<uchar>(row.i1);
            const cv::Vec3f *r0 = fixed.ptr<cv::Vec3f>(row.i0), *r1 = fixed.ptr<cv::Vec3f>(row.i1);
            uchar *o = carry.bits + carry.stride * y;
            for (int x = 0; x < W; ++x) {
                const Tap &col = columns[size_t(x)];
                const int q00 = a0[col.i0], q01 = a0[col.i1], q10 = a1[col.i0], q11 = a1[col.i1];
                if (!(q00 | q01 | q10 | q11))
                    continue;
                const float w00 = (1 - col.f) * (1 - row.f), w01 = col.f * (1 - row.f);
                const float w10 = (1 - col.f) * row.f, w11 = col.f * row.f;
                // Over what the finer repairs did: they left a good part of the blemish.
                const float part = (q00 * w00 + q01 * w01 + q10 * w10 + q11 * w11) / 255.0f;
                const cv::Vec3f value = r0[col.i0] * w00 + r0[col.i1] * w01 + r1[col.i0] * w10 + r1[col.i1] * w11
                    + carry.spreadAt(x, y);
                uchar *p = o + carry.channels * x;
                const cv::Vec3f was = photoAt(x, y);
                for (int c = 0; c < 3; ++c) {
                    // Never back towards the photo as it was over what the finer repairs took
                    // away: this level's fill there may hold the speck they removed beside it.
                    const float taken = p[c] - was[c];
                    float move = (value[c] - p[c]) * part;
                    if (taken * move < 0)
                        move = std::copysign(std::min(std::abs(move), std::max(UndoSlack, std::abs(move) - std::abs(taken))), move);
                    p[c] = uchar(std::clamp(roundLevel(p[c] + move), 0, 255));
                }
            }
        }
    });
}

// A speck-sized blemish a piece's repair found across the edge of its part into a margin, where
// the piece beside it sees it cut.
struct CutFind {
    cv::Rect box;  // on the piece
    cv::Mat shape; // its pixels within the box
};

// The cut finds of a piece's repair (`weight`) around its part (`core`); `side` is the most a speck
// spans, in the piece's pixels. Only the bands along the part's edges are searched: such a speck
// lies within them.
std::vector<CutFind> cutFinds(const cv::Mat &weight, const cv::Rect &core, int side)
{
    std::vector<CutFind> finds;
    if (weight.empty())
        return finds;
    // Per edge, on the axis across it: where the part ends, which way the part lies from there,
    // and that end of the piece; the band runs from a speck's side inside the part to that end.
    struct Edge {
        bool vertical;
        int at, inward, end;
    };
    const Edge edges[] = {{true, core.x, 1, 0}, {true, core.br().x, -1, weight.cols},
                          {false, core.y, 1, 0}, {false, core.br().y, -1, weight.rows}};
    for (const Edge &e : edges) {
        if (e.at == e.end)
            continue; // the photo's edge: no piece beside it
        const int length = e.vertical ? weight.cols : weight.rows;
        const int inner = std::clamp(e.at + e.inward * (side + 1), 0, length);
        const int from = std::min(inner, e.end), to = std::max(inner, e.end);
        const cv::Rect band = e.vertical ? cv::Rect(from, 0, to - from, weight.rows) : cv::Rect(0, from, weight.cols, to - from);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(weight(band) > 0, labels, stats, centroids, 8, CV_32S);
        for (int c = 1; c < count; ++c) {
            const int *st = stats.ptr<int>(c);
            const cv::Rect box(band.x + st[cv::CC_STAT_LEFT], band.y + st[cv::CC_STAT_TOP], st[cv::CC_STAT_WIDTH],
                               st[cv::CC_STAT_HEIGHT]);
            const int lo = e.vertical ? box.x : box.y, hi = e.vertical ? box.br().x : box.br().y;
            // Across the edge, and no more than a speck (short of the band's inner side).
            if (lo >= e.at || hi <= e.at || std::max(box.width, box.height) > side || (e.inward > 0 ? hi >= to : lo <= from))
                continue;
            if (std::none_of(finds.begin(), finds.end(), [&](const CutFind &f) { return f.box == box; }))
                finds.push_back({box, labels(box - band.tl()) == c});
        }
    }
    return finds;
}

// `work` on the calling thread and on `count` - 1 more, each taking what is left until none is;
// returns when all are done.
template <typename Work>
void onThreads(int count, const Work &work)
{
    std::vector<std::thread> helpers;
    for (int i = 1; i < count; ++i)
        helpers.emplace_back(std::cref(work));
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

QString pluginsFolder()
{
    {
        QMutexLocker locker(&folderLock);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
}

void setPluginsFolder(const QString &folder)
{
    QMutexLocker locker(&folderLock);
    folderOverride = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

QString pluginPath(const QString &name)
{
    return pluginsFolder() + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

QString modelsPath(const QString &fileName)
{
    const QString folder =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
        QStringLiteral("/models/");
    QDir().mkpath(folder);
    if (QFileInfo::exists(folder + fileName))
        return folder + fileName;
    return QStringLiteral("models/") + fileName;
}

std::u16string modelPathArgument(const QString &path)
{
    return std::u16string(reinterpret_cast<const char16_t *>(path.utf16()), size_t(path.size()));
}

void logLibraryError(QLibrary &library)
{
    auto getLastError = reinterpret_cast<GetLastError>(library.resolve("getLastError"));
    if (!getLastError) {
        qDebug().noquote() << LogColor::Warning << "Error getLastError";
        qDebug().noquote() << LogColor::Warning << "Error in executeImage";
        return;
    }
    // The library may write up to the capacity; the rest of the buffer keeps the text ended.
    std::vector<char> buffer(4096, 0);
    getLastError(buffer.data(), 1024);
    qDebug().noquote() << LogColor::Warning << "Error in executeImage"
                       << QString::fromUtf8(buffer.data());
}

void restoreProgress(int value)
{
    if (!carrying.load()) {
        reportProgress(value);
        return;
    }
    // A part in the works moves the progress on too: the last pieces alone would hold it still.
    if (!carryingPart)
        return;
    const int shown = std::clamp(value, 0, 100);
    if (shown > shownOfPart) {
        const int more = shown - shownOfPart;
        shownOfPart = shown;
        partsAdvanced(more);
    }
}

int RestoreLib::progress()
{
    return progressNow.load();
}

QImage RestoreLib::restore(QImage image, QImage *handed)
{
    if (image.isNull())
        return QImage();
    progressNow = 0;
    carrying = false;
    LibrarySession session;
    if (!session.open())
        return QImage();
    const QImage working = session.bounded(image);
    const QImage result = session.run(working);
    if (handed && !result.isNull())
        *handed = working;
    return result;
}

QImage RestoreLib::restoreFullSize(const QImage &image)
{
    if (image.isNull())
        return QImage();
    progressNow = 0;
    carrying = false;
    LibrarySession session;
    if (!session.open())
        return QImage();
    const QImage handed = session.bounded(image);
    if (handed.size() == image.size())
        return session.run(handed);
    // The bounded picture is repaired beside the pieces.
    return carryOver(image, handed, [&session, &handed] { return session.run(handed); },
                     [&session](const QImage &piece) { return session.run(piece); }, session.maxSize,
                     session.concurrent);
}

QImage RestoreLib::carryRepair(const QImage &full, const QImage &handed, const QImage &repaired,
                               const Repair &repairPiece, int pieceSize, int concurrent)
{
    if (repaired.size() != handed.size())
        return QImage();
    return carryOver(full, handed, [&repaired] { return repaired; }, repairPiece, pieceSize, concurrent);
}

QImage RestoreLib::carryOver(const QImage &full, const QImage &handed, const std::function<QImage()> &repairHanded,
                             const Repair &repairPiece, int pieceSize, int concurrent)
{
    if (full.isNull() || handed.isNull())
        return QImage();
    progressNow = 0;
    const bool alpha = full.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // A photo of that format is copied on all threads (one thread's copy of a large one held up the rest).
    QImage out = full.format() == format ? QImage(full.size(), format) : full.convertToFormat(format);
    if (full.format() == format && !out.isNull()) {
        uchar *to = out.bits();
        const qsizetype stride = out.bytesPerLine();
        cv::parallel_for_(cv::Range(0, full.height()), [&](const cv::Range &range) {
            const size_t row = size_t(full.width()) * (alpha ? 4 : 3);
            for (int y = range.start; y < range.end; ++y)
                std::memcpy(to + stride * y, full.constScanLine(y), row);
        });
    }
    const QImage small = handed.convertToFormat(QImage::Format_RGBA8888);
    // Detached once here: the passes below only write through the pointer.
    uchar *bits = out.bits();
    if (!bits || small.isNull())
        return QImage();
    const int W = out.width(), H = out.height();

    // The change spread over the bounded picture, and what the repair did beyond it there: made
    // by the first job below while the others repair pieces, which wait for it only to write.
    cv::Mat spread;
    Level bounded;
    Carry carry{bits, out.bytesPerLine(), alpha ? 4 : 3, W, H, &spread, {}, {}};
    std::mutex boundedLock;
    std::condition_variable boundedMade;
    bool boundedDone = false, boundedFine = false;
    auto repairBounded = [&] {
        const QImage result = repairHanded();
        const bool made = !result.isNull() && result.size() == handed.size();
        if (made) {
            const QImage fixed = result.convertToFormat(QImage::Format_RGBA8888);
            spread = changeGrid(small, fixed, ReducedCell);
            carry.spreadRows = reducedTaps(H, small.height(), ReducedCell, spread.rows);
            carry.spreadColumns = reducedTaps(W, small.width(), ReducedCell, spread.cols);
            carry.cell = ReducedCell * std::sqrt(double(W) * H / (double(small.width()) * small.height()));
            bounded = Level{small, localRepair(small, fixed, spread, ReducedCell), {}, {}};
        }
        {
            std::lock_guard<std::mutex> guard(boundedLock);
            boundedDone = true;
            boundedFine = made;
        }
        boundedMade.notify_all();
        return made;
    };
    auto waitForBounded = [&] {
        std::unique_lock<std::mutex> lock(boundedLock);
        boundedMade.wait(lock, [&] { return boundedDone; });
        return boundedFine;
    };

    // Between the full size and the bounded one, the photo halved while it stays at least twice
    // the bounded size: damage too wide for the library at full size but thin there.
    const bool pieces = bool(repairPiece) && pieceSize > 2 * PieceMargin;
    std::vector<Level> halves;
    if (pieces) {
        const cv::Mat photo(H, W, alpha ? CV_8UC4 : CV_8UC3, bits, size_t(out.bytesPerLine()));
        const int boundedSide = std::max(small.width(), small.height());
        for (int side = std::max(W, H) / 2, k = 2; side >= 2 * boundedSide; side /= 2, k *= 2) {
            cv::Mat reduced;
            cv::resize(photo, reduced, cv::Size(std::max(1, W / k), std::max(1, H / k)), 0, 0, cv::INTER_AREA);
            QImage picture(reduced.cols, reduced.rows, QImage::Format_RGBA8888);
            cv::Mat rgba(reduced.rows, reduced.cols, CV_8UC4, picture.bits(), size_t(picture.bytesPerLine()));
            if (alpha)
                reduced.copyTo(rgba);
            else
                cv::cvtColor(reduced, rgba, cv::COLOR_RGB2RGBA);
            Level half{picture, {cv::Mat(reduced.rows, reduced.cols, CV_16SC3), cv::Mat(reduced.rows, reduced.cols, CV_8U)}, {}, {}};
            for (const Span &span : spans(reduced.cols, pieceSize))
                if (span.partStart > 0)
                    half.cutsX.push_back(span.partStart);
            for (const Span &span : spans(reduced.rows, pieceSize))
                if (span.partStart > 0)
                    half.cutsY.push_back(span.partStart);
            halves.push_back(std::move(half));
        }
    }

    // Every piece of the full-size photo and of the halved ones: the library's repair of it
    // beyond its own spread change. At full size it is carried at once (the spread change of the
    // bounded picture added everywhere, texture kept); a halved picture's is gathered first.
    struct Part {
        int level; // -2: the bounded picture, -1: full size, else index into halves
        Span rows, cols;
    };
    // The halved pictures' pieces before the full size's: they hold more detail per pixel and take
    // longer, and the last pieces to finish are then the quicker ones.
    std::vector<int> levels(halves.size());
    std::iota(levels.begin(), levels.end(), 0);
    levels.push_back(-1);
    std::vector<Part> parts{{-2, {}, {}}};
    for (const int level : levels) {
        const int lw = level < 0 ? W : halves[size_t(level)].picture.width();
        const int lh = level < 0 ? H : halves[size_t(level)].picture.height();
        const std::vector<Span> across = pieces ? spans(lw, pieceSize) : std::vector<Span>{{0, lw, 0, lw}};
        const std::vector<Span> down = pieces ? spans(lh, pieceSize) : std::vector<Span>{{0, lh, 0, lh}};
        for (const Span &rows : down)
            for (const Span &cols : across)
                parts.push_back({level, rows, cols});
    }
    std::atomic<size_t> nextPart{0};
    std::atomic<bool> failed{false};
    // A piece's repair of a speck it found across its part's edge, on its margin too.
    struct MarginRepair {
        int level;
        cv::Rect box, part;                  // on the level's picture
        cv::Mat shape, local, moved, weight; // within the box
    };
    std::vector<MarginRepair> margins;
    std::mutex marginLock;
    partHundredths = 0;
    partsCarried = long(parts.size());
    carrying = true;
    auto partDone = [&] {
        partsAdvanced(100 - shownOfPart);
        shownOfPart = 0;
    };
    // Each part writes only its own pixels.
    auto work = [&] {
        carryingPart = true;
        shownOfPart = 0;
        const struct Leave {
            ~Leave() { carryingPart = false; }
        } leave;
        for (size_t index = nextPart++; index < parts.size() && !failed; index = nextPart++) {
            const Part &part = parts[index];
            if (part.level == -2) {
                if (!repairBounded())
                    failed = true;
                partDone();
                continue;
            }
            const Span &rows = part.rows, &cols = part.cols;
            LocalRepair pieceRepair;
            cv::Mat pieceWeight;
            if (pieces) {
                const QRect rect(cols.pieceStart, rows.pieceStart, cols.pieceEnd - cols.pieceStart,
                                 rows.pieceEnd - rows.pieceStart);
                const QImage piece = (part.level < 0 ? full : halves[size_t(part.level)].picture)
                                         .copy(rect)
                                         .convertToFormat(QImage::Format_RGBA8888);
                const QImage result = repairPiece(piece);
                if (result.isNull() || result.size() != piece.size()) {
                    failed = true;
                    return;
                }
                const QImage pieceFixed = result.convertToFormat(QImage::Format_RGBA8888);
                pieceRepair = localRepair(piece, pieceFixed, changeGrid(piece, pieceFixed, PieceCell), PieceCell);
                pieceWeight = repairWeight(pieceRepair.moved);
                const cv::Rect core(cols.partStart - cols.pieceStart, rows.partStart - rows.pieceStart,
                                    cols.partEnd - cols.partStart, rows.partEnd - rows.partStart);
                const int speck = int(std::ceil(SpeckSide * double(part.level < 0 ? W : halves[size_t(part.level)].picture.width()) / W));
                if (const std::vector<CutFind> found = cutFinds(pieceWeight, core, speck); !found.empty()) {
                    const cv::Point at(cols.pieceStart, rows.pieceStart);
                    std::lock_guard<std::mutex> guard(marginLock);
                    for (const CutFind &f : found)
                        margins.push_back({part.level, f.box + at, core + at, f.shape, pieceRepair.local(f.box).clone(),
                                           pieceRepair.moved(f.box).clone(), pieceWeight(f.box).clone()});
                }
                if (part.level >= 0) {
                    const cv::Rect at(cols.partStart, rows.partStart, core.width, core.height);
                    LocalRepair &gathered = halves[size_t(part.level)].repair;
                    pieceRepair.local(core).copyTo(gathered.local(at));
                    pieceRepair.moved(core).copyTo(gathered.moved(at));
                    partDone();
                    continue;
                }
            }
            if (!waitForBounded()) {
                failed = true;
                return;
            }
            cv::parallel_for_(cv::Range(rows.partStart, rows.partEnd), [&](const cv::Range &range) {
                const int n = cols.partEnd - cols.partStart, channels = carry.channels;
                GridRows grid(spread, carry.spreadColumns.data() + cols.partStart, n);
                // A row at a time in flat steps: the photo plus the spread change, plus the piece's
                // repair by its share where it has one, rounded.
                std::vector<float> value(size_t(3 * n));
                float *v = value.data();
                for (int y = range.start; y < range.end; ++y) {
                    grid.select(carry.spreadRows[size_t(y)]);
                    grid.fill(v);
                    uchar *o = bits + carry.stride * y + channels * cols.partStart;
                    if (channels == 3)
                        for (int k = 0; k < 3 * n; ++k)
                            v[k] = o[k] + v[k];
                    else
                        for (int x = 0; x < n; ++x)
                            for (int c = 0; c < 3; ++c)
                                v[3 * x + c] = o[channels * x + c] + v[3 * x + c];
                    if (!pieceWeight.empty()) {
                        const int from = cols.partStart - cols.pieceStart;
                        const uchar *pw = pieceWeight.ptr<uchar>(y - rows.pieceStart) + from;
                        const cv::Vec3s *pl = pieceRepair.local.ptr<cv::Vec3s>(y - rows.pieceStart) + from;
                        for (int x = 0; x < n; ++x) {
                            const float share = pw[x] / 255.0f;
                            if (share > 0)
                                for (int c = 0; c < 3; ++c)
                                    v[3 * x + c] = v[3 * x + c] + share * pl[x][c];
                        }
                    }
                    if (channels == 3)
                        levelBytes(v, o, 3 * n);
                    else
                        for (int x = 0; x < n; ++x)
                            for (int c = 0; c < 3; ++c)
                                o[channels * x + c] = uchar(std::clamp(roundLevel(v[3 * x + c]), 0, 255));
                }
            });
            partDone();
        }
    };
    const int workers =
        pieces ? std::clamp(std::min(concurrent, QThread::idealThreadCount() - 1), 1, int(parts.size())) : 1;
    onThreads(workers, work);
    if (failed) {
        carrying = false;
        return QImage();
    }

    // A repair made apart from the pieces (`local`, moving the pixel `moved` levels, taken by
    // `share`) at pixel (u, v) of a halved picture (`fine`) or of the full size: only where it
    // moves the pixel further than the pieces did, and they moved it less than `most`.
    auto takeFurther = [&](Level *fine, int u, int v, const cv::Vec3s &local, uchar moved, float share, float most) {
        if (fine) {
            const uchar done = fine->repair.moved.at<uchar>(v, u);
            if (moved > done && done < most) {
                fine->repair.local.at<cv::Vec3s>(v, u) = local;
                fine->repair.moved.at<uchar>(v, u) = moved;
            }
            return;
        }
        // As a piece's repair: the photo with the spread change and this repair.
        const cv::Vec3f spreadHere = carry.spreadAt(u, v);
        const QRgb was = full.pixel(u, v);
        const float photo[3] = {qRed(was) + spreadHere[0], qGreen(was) + spreadHere[1], qBlue(was) + spreadHere[2]};
        uchar *p = bits + carry.stride * v + carry.channels * u;
        float before = 0;
        for (int c = 0; c < 3; ++c)
            before = std::max(before, std::abs(p[c] - photo[c]));
        if (moved <= before || before >= most)
            return;
        for (int c = 0; c < 3; ++c)
            p[c] = uchar(std::clamp(roundLevel(p[c] + share * (photo[c] + local[c] - p[c])), 0, 255));
    };

    // A speck a piece found across its part's edge, where the piece beside it saw it cut: the
    // first piece's repair reaches over its margin where the other piece left the speck.
    std::sort(margins.begin(), margins.end(), [](const MarginRepair &a, const MarginRepair &b) {
        return std::make_tuple(a.level, a.box.y, a.box.x, a.part.y, a.part.x)
            < std::make_tuple(b.level, b.box.y, b.box.x, b.part.y, b.part.x);
    });
    for (const MarginRepair &m : margins)
        for (int y = 0; y < m.box.height; ++y)
            for (int x = 0; x < m.box.width; ++x)
                if (m.shape.at<uchar>(y, x) && !m.part.contains(cv::Point(m.box.x + x, m.box.y + y)))
                    takeFurther(m.level < 0 ? nullptr : &halves[size_t(m.level)], m.box.x + x, m.box.y + y,
                                m.local.at<cv::Vec3s>(y, x), m.moved.at<uchar>(y, x), m.weight.at<uchar>(y, x) / 255.0f,
                                float(WeakChange));

    // A speck a coarser level found beside a border between the pieces of a finer level, where the
    // finer level left it, is judged again at that level on a window centred on it: its ring
    // whole. Each window's repair reaches only the finds it was made for.
    struct Window {
        Level *fine; // a halved picture, or null for the full size
        cv::Rect rect;
        std::vector<cv::Rect> boxes;
        LocalRepair repair;
        cv::Mat weight;
    };
    std::vector<Window> windows;
    auto findWindows = [&](int level) {
        Level *fine = level < 0 ? nullptr : &halves[size_t(level)];
        const int lw = fine ? fine->picture.width() : W, lh = fine ? fine->picture.height() : H;
        const std::vector<Span> across = spans(lw, pieceSize), down = spans(lh, pieceSize);
        auto nearBorder = [](int from, int to, const std::vector<Span> &runs) {
            for (size_t i = 1; i < runs.size(); ++i)
                if (runs[i].partStart >= from - BorderReach && runs[i].partStart <= to + BorderReach)
                    return true;
            return false;
        };
        // Left by this level: its repair did not move the find's middle as far as a seed.
        auto left = [&](const cv::Point &at) {
            if (fine)
                return fine->repair.moved.at<uchar>(at) < StrongChange;
            const QRgb was = full.pixel(at.x, at.y);
            const uchar *p = bits + carry.stride * at.y + carry.channels * at.x;
            return std::max({std::abs(p[0] - qRed(was)), std::abs(p[1] - qGreen(was)), std::abs(p[2] - qBlue(was))})
                < StrongChange;
        };
        const int side = std::min({WindowSide, lw, lh});
        const size_t first = windows.size();
        auto gather = [&](const Level &coarser) {
            // Strips of the coarser picture along this level's borders, wide enough for a speck
            // within reach of one.
            const int cw = coarser.picture.width(), ch = coarser.picture.height();
            const double sx = double(lw) / cw, sy = double(lh) / ch;
            const int reach = BorderReach + 2 * int(std::ceil(SpeckSide * lw / double(W)));
            std::vector<cv::Rect> strips;
            for (size_t i = 1; i < across.size(); ++i) {
                const int a = int(std::floor((across[i].partStart - reach) / sx));
                strips.emplace_back(a, 0, int(std::ceil((across[i].partStart + reach) / sx)) - a, ch);
            }
            for (size_t i = 1; i < down.size(); ++i) {
                const int a = int(std::floor((down[i].partStart - reach) / sy));
                strips.emplace_back(0, a, cw, int(std::ceil((down[i].partStart + reach) / sy)) - a);
            }
            for (const cv::Rect &box : speckBoxes(coarser.repair, strips, sx, sy, double(W) / lw)) {
                const cv::Point middle(std::clamp(box.x + box.width / 2, 0, lw - 1),
                                       std::clamp(box.y + box.height / 2, 0, lh - 1));
                if (!(nearBorder(box.x, box.br().x, across) || nearBorder(box.y, box.br().y, down)) || !left(middle))
                    continue;
                bool joined = false;
                for (size_t i = first; i < windows.size() && !joined; ++i) {
                    const cv::Rect &rect = windows[i].rect;
                    const cv::Rect inner(rect.x + side / 4, rect.y + side / 4, side / 2, side / 2);
                    if ((box & inner) == box) {
                        windows[i].boxes.push_back(box);
                        joined = true;
                    }
                }
                if (!joined)
                    windows.push_back({fine,
                                       cv::Rect(std::clamp(middle.x - side / 2, 0, lw - side),
                                                std::clamp(middle.y - side / 2, 0, lh - side), side, side),
                                       {box}, {}, {}});
            }
        };
        for (size_t i = size_t(level + 1); i < halves.size(); ++i)
            gather(halves[i]);
        gather(bounded);
    };
    if (pieces)
        for (int level = -1; level < int(halves.size()); ++level)
            findWindows(level);
    std::atomic<size_t> nextWindow{0};
    auto repairWindows = [&] {
        for (size_t i = nextWindow++; i < windows.size() && !failed; i = nextWindow++) {
            Window &window = windows[i];
            const QRect rect(window.rect.x, window.rect.y, window.rect.width, window.rect.height);
            const QImage piece =
                (window.fine ? window.fine->picture : full).copy(rect).convertToFormat(QImage::Format_RGBA8888);
            const QImage result = repairPiece(piece);
            if (result.isNull() || result.size() != piece.size()) {
                failed = true;
                return;
            }
            const QImage fixed = result.convertToFormat(QImage::Format_RGBA8888);
            window.repair = localRepair(piece, fixed, changeGrid(piece, fixed, PieceCell), PieceCell);
            window.weight = repairWeight(window.repair.moved);
        }
    };
    onThreads(std::min(workers, int(windows.size())), repairWindows);
    if (failed) {
        carrying = false;
        return QImage();
    }
    for (const Window &window : windows) {
        if (window.weight.empty())
            continue;
        Level *fine = window.fine;
        const cv::Rect whole(0, 0, fine ? fine->picture.width() : W, fine ? fine->picture.height() : H);
        // The window's blemishes that reach into its finds, within their rims.
        cv::Mat labels;
        cv::connectedComponents(window.weight > 0, labels, 8, CV_32S);
        cv::Mat within(labels.size(), CV_8U, cv::Scalar(0));
        std::vector<int> taken;
        for (const cv::Rect &found : window.boxes) {
            const cv::Rect at = ((found + cv::Size(2 * WindowRim, 2 * WindowRim) - cv::Point(WindowRim, WindowRim))
                                 & window.rect & whole)
                - window.rect.tl();
            within(at).setTo(255);
            for (int y = at.y; y < at.br().y; ++y)
                for (int x = at.x; x < at.br().x; ++x)
                    if (const int l = labels.at<int>(y, x); l && std::find(taken.begin(), taken.end(), l) == taken.end())
                        taken.push_back(l);
        }
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x) {
                if (!within.at<uchar>(y, x) || std::find(taken.begin(), taken.end(), labels.at<int>(y, x)) == taken.end())
                    continue;
                // Only where the window moves a pixel further than the pieces did: what they
                // took there (a speck beside this one) stays taken.
                takeFurther(fine, x + window.rect.x, y + window.rect.y, window.repair.local.at<cv::Vec3s>(y, x),
                            window.repair.moved.at<uchar>(y, x), window.weight.at<uchar>(y, x) / 255.0f,
                            std::numeric_limits<float>::infinity());
            }
    }

    // The coarser levels' blemishes, finest first, then the bounded picture's; each level's share of
    // the rest of the progress as large as its picture.
    double pixels = double(bounded.picture.width()) * bounded.picture.height(), before = 0;
    for (const Level &level : halves)
        pixels += double(level.picture.width()) * level.picture.height();
    auto carryLevel = [&](const Level &level) {
        const double share = double(level.picture.width()) * level.picture.height() / pixels;
        auto reached = [&](double done) {
            reportProgress(PartsShare + int((100 - PartsShare) * (before + share * done)));
        };
        carryBlemishes(carry, full, level, reached);
        reached(1);
        before += share;
    };
    for (const Level &level : halves)
        carryLevel(level);
    carryLevel(bounded);
    reportProgress(100);
    carrying = false;
    return out;
}

void RestoreLibThread::run()
{
    output = RestoreLib::restoreFullSize(input);
    // The window shows the result next: its reductions start from these halves.
    prepareHalves(output);
}
