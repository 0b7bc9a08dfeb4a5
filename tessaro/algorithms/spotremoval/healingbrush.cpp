// The healing brush: a freshly painted stroke is filled by G'MIC's patch inpainting, with patches
// taken from around it in the image as it currently looks (earlier healed strokes included).

#include "algorithms/spotremoval/healingbrush.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <climits>
#include <cstring>
#include <memory>

#include "algorithms/spotremoval/gmicthread.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "presets/preset.h"

namespace {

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

// One inpainting job: the worker and everything it touches, kept together so that a cancelled
// job can outlive the stroke that started it.
struct HealJob {
    GmicImageList images;
    bool ok = true;
    bool abort = false;
    GmicThread thread;
};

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

HealResult heal(const Document &document, const RegionPreset &stroke,
                const QVector<RegionPreset> &regions, const WaitForJob &waitForJob)
{
    HealResult result;
    const RegionPreset *region = &stroke;
    const Preset &preset = document.preset;
    const QImage &main = preset.mainImg;

    const QRectF b = region->bound.boundingRect();
    const QRect r(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
    if (!r.intersects(main.rect()))
        return result;
    const int radius = qMax(0, preset.inpaintParams.radius);
    const auto grow = [radius](int v, int by) { return int(qBound<qint64>(INT_MIN, qint64(v) + by, INT_MAX)); };
    const QRect area(QPoint(qMax(0, grow(r.left(), -radius)), qMax(0, grow(r.top(), -radius))),
                     QPoint(qMin(main.width() - 1, grow(r.right(), radius)),
                            qMin(main.height() - 1, grow(r.bottom(), radius))));

    // The stroke mask placed in the image, cut to the work area.
    QImage maskCut(area.size(), QImage::Format_Grayscale8);
    if (maskCut.isNull()) {
        result.outcome = HealOutcome::NoMemory;
        return result;
    }
    maskCut.fill(0);
    bool anyPixel = false;
    const QImage mask = region->mask.convertToFormat(QImage::Format_Grayscale8);
    const QRect placed = QRect(r.topLeft(), mask.size()).intersected(area);
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const uchar *src = mask.constScanLine(y - r.top()) + (placed.left() - r.left());
        uchar *dst = maskCut.scanLine(y - area.top()) + (placed.left() - area.left());
        std::memcpy(dst, src, size_t(placed.width()));
        for (int x = 0; x < placed.width() && !anyPixel; ++x)
            anyPixel = src[x] != 0;
    }
    if (!anyPixel)
        return result;

    // The picture as it looks now: earlier healed strokes drawn over the photo.
    QImage cut = main.copy(area).convertToFormat(QImage::Format_RGB888);
    {
        QPainter painter(&cut);
        for (const RegionPreset &other : regions) {
            if (other.heal.isNull())
                continue;
            const QRectF ob = other.bound.boundingRect();
            painter.drawImage(QPoint(qRound(ob.x()), qRound(ob.y())) - area.topLeft(),
                              withAlpha(other.heal, other.mask));
        }
    }

    // Thin lines and specks near the stroke (a fold, a hair), where the inpainting looks for
    // patches, are filled along with it, so none is copied in; only the stroke's pixels are shown.
    const QImage lines = SpotSource::defects(cut, maskCut, HealReach);
    for (int y = 0; y < lines.height(); ++y) {
        const uchar *flag = lines.constScanLine(y);
        uchar *dst = maskCut.scanLine(y);
        for (int x = 0; x < lines.width(); ++x)
            dst[x] |= flag[x];
    }

    std::unique_ptr<HealJob> job(new HealJob);
    GmicImageList &images = job->images;
    result.outcome = HealOutcome::NoMemory;
    if (images.append(cut) < 0) {
        qDebug().noquote() << LogColor::Warning << "GMIC: not enouth memory 1 " << area;
        return result;
    }
    if (images.append(maskCut) < 0) {
        images.clear();
        qDebug().noquote() << LogColor::Warning << "GMIC: not enouth memory 2 " << area;
        return result;
    }
    cut = QImage();
    maskCut = QImage();

    GmicThread &thread = job->thread;
    thread.setup(inpaintCommand(preset.inpaintParams), &images, &job->ok, &job->abort);
    thread.start();
    if (waitForJob && !waitForJob(&thread)) {
        // The worker reads and writes the list until it has really stopped.
        abandon(job.release());
        result.outcome = HealOutcome::Cancelled;
        return result;
    }
    thread.wait();
    if (!job->ok) {
        images.clear();
        return result;
    }

    // Read back by truncation, so unchanged pixels come back exactly.
    QImage healed(area.size(), QImage::Format_RGB888);
    const int w = images.width(0);
    const int h = images.height(0);
    if (healed.isNull() || w != area.width() || h != area.height() || images.channels(0) < 3) {
        images.clear();
        return result;
    }
    const float *planes[3] = {images.plane(0, 0), images.plane(0, 1), images.plane(0, 2)};
    for (int y = 0; y < h; ++y) {
        uchar *line = healed.scanLine(y);
        const size_t row = size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = uchar(qBound(0, int(planes[c][row + size_t(x)]), 255));
    }
    images.clear();

    result.outcome = HealOutcome::Healed;
    result.heal = healed.copy(r.translated(-area.topLeft()));
    return result;
}

} // namespace HealingBrush
