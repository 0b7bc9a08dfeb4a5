/*
 * Turns an edit state into a histogram picture in the background. setSourceImage prepares the
 * reduced photo, compute accepts or drops a request, and startCompute hands a private copy of the
 * state to histogramThread. When the thread ends, threadFinished calls draw, which swaps the two
 * pictures and starts a request that came in meanwhile. threadIdle guards the work data:
 * startCompute is entered only while it is true, and it stays false until the result has been
 * drawn or clear has dropped it.
 */
#include "panels/histogramwidget.h"
#include "render/viewscale.h"
#include "ui_histogramwidget.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "render/fxthread.h"

#include <QDebug>

#include <cmath>
#include <new>

namespace {

constexpr int MaxSide = 512;

// The patch pass paints the regions and, in the patch tool, the selection being moved.
bool needsPatchPass(const Preset &preset)
{
    return !preset.healingBrushPreset.isEmpty() || !preset.patchPreset.isEmpty()
           || Engine::instance()->mode() == ToolMode::Patch;
}

} // namespace

HistogramWidget::HistogramWidget(QWidget *parent) : QWidget(parent), ui(new Ui::HistogramWidget)
{
    ui->setupUi(this);
    ui->comboBox->hide();
    ui->label->hide();
    ui->histogram->drawAsPixmap = true;

    const QSize size = pictureSize();
    frontImage = new (std::nothrow) QImage(size, QImage::Format_RGB888);
    backImage = new (std::nothrow) QImage(size, QImage::Format_RGB888);
    if (!frontImage || !backImage)
        qCritical() << "can't init histogram img";
    workPreset = new (std::nothrow) Preset;
    if (!workPreset)
        qCritical() << "can't init histogram preset";
    const int threads = QThread::idealThreadCount();
    // A worker that can't be allocated is left out, so fxThreads may be shorter than the core
    // count. startCompute therefore divides the rows by the list's real size.
    for (int i = 0; i < threads; ++i) {
        auto *worker = new (std::nothrow) FxThread;
        if (!worker) {
            qCritical() << "can't init threads";
            continue;
        }
        fxThreads.append(worker);
    }
    // Done in a second loop so that the list is complete when the workers receive it. They get a
    // pointer to the member itself.
    for (FxThread *worker : qAsConst(fxThreads))
        worker->setSiblings(&fxThreads);
    ui->histogram->setBackgroundColor(QColor(27, 30, 34, 255));
    setInfoVisible(false);
    // Queued, so that the slot runs from this widget's event loop. clear relies on this: the call
    // may still arrive after it has waited for the thread.
    connect(&histogramThread, &QThread::finished, this, &HistogramWidget::threadFinished,
            Qt::QueuedConnection);
}

HistogramWidget::~HistogramWidget()
{
    // The thread writes backImage and uses workPreset and the workers, so it must have ended
    // before any of them is deleted.
    histogramThread.quit();
    histogramThread.wait();
    // The view gives up its pointer to frontImage before that picture is deleted.
    ui->histogram->setImage(nullptr, QPoint(0, 0), false);
    qDeleteAll(fxThreads);
    delete frontImage;
    delete backImage;
    delete workPreset;
    delete ui;
}

QSize HistogramWidget::reducedSize(const QSize &size)
{
    const int longer = size.width() >= size.height() ? size.width() : size.height();
    if (longer <= 0)
        return QSize();
    // A 400 × 300 image gives a factor of 1.28 and is returned unchanged.
    const float factor = float(MaxSide) / float(longer);
    if (factor > 1.0f)
        return size;
    // The factor stays in single precision, the products do not: 3000 × 2000 gives 511 × 341.
    return QSize(int(double(size.width()) * double(factor)),
                 int(double(size.height()) * double(factor)));
}

QSize HistogramWidget::pictureSize() const
{
    // The view's size in device pixels: a width of 200 at a dpiFactor of 1.5 gives 300.
    return QSize(int(std::lround(dpiFactor * ui->histogram->width())),
                 int(std::lround(dpiFactor * ui->histogram->height())));
}

void HistogramWidget::setSourceImage(const QImage &image, const QImage &second)
{
    // A running computation reads sourceImage and images, so neither may change before it has
    // ended. Its result is still delivered later through the queued call.
    histogramThread.wait();
    if (image.isNull()) {
        sourceImage = QImage();
        images[5] = QImage();
        reducedFrom = reducedSecondFrom = 0;
        return;
    }
    Document *doc = Engine::instance()->currentDocument();
    const bool patched = doc && needsPatchPass(doc->preset);
    // The same pictures again (the open asks twice): the reduction of a whole photo is kept.
    if (!patched && !sourceImage.isNull() && image.cacheKey() == reducedFrom
        && second.cacheKey() == reducedSecondFrom)
        return;
    // A patched picture gets no key: its regions can change while the photo's cache key stays the
    // same, so the reduction must be made again each time.
    reducedFrom = patched ? 0 : image.cacheKey();
    reducedSecondFrom = patched ? 0 : second.cacheKey();
    const int longer = image.width() >= image.height() ? image.width() : image.height();
    // This exceeds 1 for small photos, for example 2.0 for a longer side of 256. Its uses for
    // layers and for the thread cap it at 1, as the source is not enlarged.
    scale = float(MaxSide) / float(longer);
    const QSize target = reducedSize(image.size());
    // Text and clipart layers of an unreduced source keep their size.
    const float layerScale = scale > 1.0f ? 1.0f : scale;
    overlayTransform = QTransform::fromScale(layerScale, layerScale);

    sourceImage = patched ? Engine::instance()->patchedPicture(image, doc->preset) : image;
    if (sourceImage.size() != target) {
        // A photo (24-bit RGB) is averaged in parallel rows without a 32-bit copy of it: the
        // toolkit's smooth scaling takes longer than the open's first frame on a camera photo.
        QImage reduced;
        // The row averaging is used only for shrinking. If it is not used or returns a null image,
        // the toolkit's scaling below takes over.
        if (target.width() <= sourceImage.width() && target.height() <= sourceImage.height())
            reduced = reducedRgb(sourceImage, target);
        sourceImage = reduced.isNull()
            ? sourceImage.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : reduced;
    }
    sourceImage = sourceImage.convertToFormat(QImage::Format_RGB888);

    // Stretched to exactly the source's size, ignoring its own proportions, so that both pictures
    // have the same pixel grid.
    images[5] = second.isNull() ? QImage()
                                : second.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void HistogramWidget::compute(Preset &given, bool force)
{
    if (!computeEnabled)
        return;
    const bool equal = preset.isEqual(given, false, true);
    if (equal && !force)
        return;
    if (fxThreads.isEmpty()) {
        qDebug().noquote() << LogColor::Warning << "can't init threads";
        return;
    }
    if (sourceImage.isNull())
        return;
    // Stored only after all the checks above. A request refused for want of workers or a source
    // would otherwise count as equal the next time and be skipped.
    preset = given;
    if (threadIdle)
        startCompute();
    else
        recomputePending = true;
}

void HistogramWidget::startCompute()
{
    if (!workPreset)
        return;
    // A failed picture allocation skips the computation instead of handing over nothing.
    const QSize size = pictureSize();
    // The back picture is replaced when the view has been resized since it was made, or when clear
    // has emptied it.
    if (!backImage || backImage->isNull() || backImage->size() != size) {
        delete backImage;
        backImage = new (std::nothrow) QImage(size, QImage::Format_RGB888);
        // A view of size zero gives a null picture too, and that is not treated as a failed
        // allocation.
        if (!backImage || (backImage->isNull() && !size.isEmpty())) {
            qDebug().noquote() << LogColor::Warning << "can't init histogram img";
            return;
        }
    }

    threadIdle = false;
    ++computations;
    Preset &work = *workPreset;
    // The thread works on this copy, so a request that arrives meanwhile can change preset without
    // disturbing it.
    work = preset;
    work.histogramChannel = work.state == 1 ? 4 : 0;

    // The workers write their rows of their own buffer, never a shared one.
    renderImage = sourceImage.copy();
    images[0] = sourceImage;
    work.mainImg = sourceImage;
    work.sourceImg = sourceImage;
    work.vignettingPreset.top = -1.0f;
    work.vignettingPreset.bottom = 1.0f;
    work.vignettingPreset.left = -1.0f;
    work.vignettingPreset.right = 1.0f;
    work.grainPreset.prepare(1.0f, sourceImage.width(), sourceImage.height());

    const int n = fxThreads.size();
    const int height = sourceImage.height();
    // The last worker takes the rows left over by the division: 341 rows on 8 workers give bands
    // of 42, and the last runs from 294 to 341. With fewer rows than workers the band is 0 and the
    // last one does them all.
    const int band = height / n;
    for (int i = 0; i < n; ++i) {
        const int last = i == n - 1 ? height : (i + 1) * band;
        fxThreads[i]->setParameters(&work.sourceImg, &renderImage, &images[3], i * band, last,
                                    &work, n);
        fxThreads[i]->setBlurredImage(&sourceImage);
    }

    CpuRendererThread &renderer = histogramThread.renderer();
    renderer.setThreads(fxThreads);
    renderer.setParameters(&images, &work, QTransform(), &renderImage, sourceImage.width(),
                           sourceImage.height(), false, QRectF());
    renderer.setOverlayTransform(overlayTransform);
    histogramThread.setParameters(&renderImage, &work, backImage,
                                  scale > 1.0f ? 1.0f : scale);
    histogramThread.start(QThread::LowPriority);
}

void HistogramWidget::threadFinished()
{
    if (discardFinished) {
        discardFinished = false;
        return;
    }
    draw();
}

void HistogramWidget::draw()
{
    // finished() is emitted just before the thread ends: make sure it has, so it can restart.
    histogramThread.wait();
    // The finished picture goes to the view, and the one shown before becomes the target of the
    // next computation.
    std::swap(frontImage, backImage);
    ui->histogram->setImage(frontImage, QPoint(0, 0), true);
    threadIdle = true;
    if (recomputePending) {
        recomputePending = false;
        startCompute();
    }
}

void HistogramWidget::clear()
{
    // Waiting does not remove the finish call that is already queued. The flag makes
    // threadFinished swallow that one call.
    if (!threadIdle) {
        histogramThread.wait();
        discardFinished = true;
        threadIdle = true;
    }
    recomputePending = false;
    if (frontImage)
        *frontImage = QImage();
    if (backImage)
        *backImage = QImage();
    draw();
}

void HistogramWidget::waitForIdle()
{
    // The finish call is delivered here by hand, without the event loop. It is a loop because draw
    // may start a pending computation, which has to be waited for too.
    while (!threadIdle) {
        histogramThread.wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void HistogramWidget::setInfoVisible(bool visible)
{
    ui->label_2->setVisible(visible);
    ui->label_3->setVisible(visible);
    ui->label_4->setVisible(visible);
}

void HistogramWidget::setExifInfo(const QMap<QString, QString> &metadata)
{
    const auto iso = metadata.constFind(QStringLiteral("ISOSpeedRatings"));
    const auto focal = metadata.constFind(QStringLiteral("FocalLength"));
    const auto fNumber = metadata.constFind(QStringLiteral("FNumber"));
    const auto exposure = metadata.constFind(QStringLiteral("ExposureTime"));
    const auto end = metadata.constEnd();

    ui->label_2->setText(iso != end ? QStringLiteral("ISO ") + iso.value() : QStringLiteral("-"));
    QString lens;
    // Either half may stand alone: 50 and 2.8 give "50 mm f/2.8", and without a focal length only
    // "f/2.8" remains.
    if (focal != end)
        lens = focal.value() + QStringLiteral(" mm ");
    if (fNumber != end)
        lens += QStringLiteral("f/") + fNumber.value();
    ui->label_3->setText(lens.isEmpty() ? QStringLiteral("-") : lens);
    ui->label_4->setText(exposure != end ? exposure.value() : QStringLiteral("-"));
    setInfoVisible(iso != end || focal != end || fNumber != end || exposure != end);
}

void HistogramWidget::on_comboBox_currentIndexChanged(int)
{
    // Forced, because the edit state is the one last accepted and would be dropped as equal.
    compute(preset, true);
}
