// The healing brush: a freshly painted stroke is filled by G'MIC's patch inpainting, with patches
// taken from around it in the image as it currently looks (earlier healed strokes included).

#include "algorithms/spotremoval/healingbrush.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "algorithms/spotremoval/gmicthread.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "presets/preset.h"

namespace {

using HealingBrush::HealOutcome;

// How far from the stroke the inpainting takes most of its patches.
constexpr int HealReach = 48;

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

void HealThread::run()
{
    if (!prepare()) {
        job->ok = false;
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
    thread.setup(inpaintCommand(preset.inpaintParams), &job->images, &job->ok, &job->abort);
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
