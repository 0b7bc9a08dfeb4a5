// The crop tool's document side: the turned working image, the re-fit of the crop rectangle
// after a rotation step, reset, restore and the cut itself.
#include "tools/crop.h"

#include <QDebug>
#include <QPainter>
#include <QPolygon>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/cropcut.h"

namespace {

Document *currentDocument()
{
    return Engine::instance()->currentDocument();
}

} // namespace

// Only two opposite corners are mapped, which is exact for scaling and shifting; under a rotation
// the result would not be the bounding box.
QRectF mapRectByCorners(const QRectF &rect, const QTransform &transform)
{
    const QPointF a = transform.map(rect.topLeft());
    const QPointF b = transform.map(QPointF(rect.x() + rect.width(), rect.y() + rect.height()));
    return QRectF(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
}

Crop::Crop(QObject *parent)
    : CanvasTool(parent)
{
}

// --- Rectangles ---

QRectF Crop::viewCropRect(Document *document) const
{
    const Preset &preset = document->preset;
    if (preset.cropPreset.isValid())
        return mapRectByCorners(preset.cropPreset.rect, document->mainTransform);
    return mapRectByCorners(QRectF(preset.originImg.rect()), document->mainTransform);
}

void Crop::setDocumentCropRect(Document *document, const QRectF &viewRect) const
{
    // The inverse of the mapping in viewCropRect(), so mainTransform must be invertible for a
    // rectangle to survive the round trip.
    const QTransform toImage = document->mainTransform.inverted();
    document->preset.cropPreset.rect = mapRectByCorners(viewRect, toImage);
}

bool Crop::insideRotatedImage(Document *document, const QRectF &rect) const
{
    const Preset &preset = document->preset;
    const double w = preset.originImg.width();
    const double h = preset.originImg.height();
    QPolygonF outline(QRectF(0, 0, w, h));
    // The photo's outline and the candidate are both centred on the origin, so the photo turns
    // about its own middle. A 400 x 300 photo at 90 degrees spans -150 to 150 across, and a
    // centred candidate 400 wide sticks out.
    outline.translate(-w / 2, -h / 2);
    QTransform turn;
    turn.rotate(preset.cropPreset.angle);
    const QPolygon turned = turn.map(outline).toPolygon();

    const QRectF main(preset.mainImg.rect());
    const QRectF centred = rect.translated(-(main.x() + main.width() / 2),
                                           -(main.y() + main.height() / 2));
    const QRect candidate(qRound(centred.x()), qRound(centred.y()), qRound(centred.width()),
                          qRound(centred.height()));
    // Nothing left after taking the turned photo away means that no part of the candidate lies
    // outside it. Both shapes have been rounded to whole pixels by now.
    return QPolygon(candidate, false).subtracted(turned).isEmpty();
}

// --- The turned working image ---

void Crop::rotateImage(float angle, bool preview, bool adjust)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    // The step and the old size are taken before the turn, because the re-fit needs the change
    // from the previous state.
    const float step = angle - preset.cropPreset.angle;
    const QSize oldSize = preset.mainImg.size();
    if (!CropCut::turnWorkingImage(preset, angle, doc->viewScale, preview))
        return;

    // Both flags are needed: a turn without preview leaves the crop rectangle as it is, even when
    // adjust is set.
    if (preview && adjust)
        adjustCropToRotation(step, oldSize);
}

void Crop::adjustCropToRotation(float angleStep, const QSize &oldSize)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    const QRectF rect = preset.cropPreset.rect;
    const double w = rect.width();
    const double h = rect.height();
    // Written as a negation so that NaN sizes are rejected too.
    if (!(w > 0) || !(h > 0))
        return;
    const QSize newSize = preset.mainImg.size();

    QTransform step;
    // Applied from the last call to the first: old centre to the origin, turn, origin to the new
    // centre. With a 90 degree step from 400 x 300 to 300 x 400, the point (300, 150) becomes
    // (100, 0), then (0, 100), then (150, 300).
    step.translate(newSize.width() * 0.5, newSize.height() * 0.5);
    step.rotate(angleStep);
    step.translate(-oldSize.width() * 0.5, -oldSize.height() * 0.5);
    const QPointF centre = step.map(rect.center());
    const QRectF moved(centre.x() - w / 2, centre.y() - h / 2, w, h);
    // Growing up to the size of workingRect lets a rectangle that shrank at a steep angle recover
    // when the photo is turned back.
    preset.cropPreset.rect = fitIntoRotatedImage(doc, moved, workingRect.size());
}

QRectF Crop::fitIntoRotatedImage(Document *document, const QRectF &rect, const QSizeF &growTo) const
{
    const double w = rect.width();
    const double h = rect.height();
    if (!(w > 0) || !(h > 0))
        return rect;
    QPointF centre = rect.center();
    const QPointF imageCentre = QPointF(document->preset.mainImg.rect().center());
    const auto around = [](const QPointF &c, double width, double height) {
        return QRectF(c.x() - width / 2, c.y() - height / 2, width, height);
    };
    QRectF candidate = rect;
    // Each round covers a growing share of the distance still left: 100 becomes 99, then 97.02. In
    // round 100 the share is 1, so the centre reaches the image centre if no earlier place fitted.
    for (int i = 1; i <= 100; ++i) {
        if (insideRotatedImage(document, candidate))
            break;
        const double f = i / 100.0;
        centre += (imageCentre - centre) * f;
        candidate = around(centre, w, h);
    }

    // Height changes by k times the change in width, which keeps the proportion: 200 x 100 grows
    // to 204 x 102 about the same centre.
    const double k = h / w;
    while (insideRotatedImage(document, candidate) && candidate.width() <= growTo.width()
           && candidate.height() <= growTo.height())
        candidate.setRect(candidate.x() - 2, candidate.y() - 2 * k, candidate.width() + 4,
                          candidate.height() + 4 * k);
    // Also takes back a last growth step that went outside the photo. The 20 pixel floor ends the
    // loop even when nothing fits.
    while (!insideRotatedImage(document, candidate) && candidate.width() > 20 && candidate.height() > 20)
        candidate.setRect(candidate.x() + 2, candidate.y() + 2 * k, candidate.width() - 4,
                          candidate.height() - 4 * k);
    return candidate;
}

void Crop::feedGpuViews(Document *document)
{
    Engine::instance()->showBaseImage(document, true);
}

void Crop::fitView()
{
    // In the crop mode the engine replaces the factor by fitFactor.
    Engine::instance()->fitInView(0.99f);
}

// --- Slots ---

void Crop::resizeEvent(QResizeEvent *, Document *) {}

void Crop::reset()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // Only the crop part of this preset enters the document; the panel is shown the whole of it.
    Preset fresh;
    fresh.cropPreset.rect = QRectF(doc->preset.originImg.rect());
    workingRect = fresh.cropPreset.rect;
    emit presetShown(fresh);
    Preset &preset = doc->preset;
    preset.cropPreset = fresh.cropPreset;
    preset.mainImg = preset.originImg;
    preset.mainFileImg = preset.originImg;
    feedGpuViews(doc);
    // restore() can also lead here, so the zoom is left alone unless the crop mode is active.
    if (Engine::instance()->mode() == ToolMode::Crop)
        fitView();
}

void Crop::restore()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    if (!preset.cropPreset.isValid()) {
        reset();
        return;
    }
    // The stored rectangle becomes the size that later rotation steps may grow back to.
    workingRect = preset.cropPreset.rect;
    emit presetShown(preset);
    preset.mainImg = preset.originImg;
    preset.mainFileImg = preset.originImg;
    // Turns from the unturned pictures put back above; without preview the stored rectangle is not
    // re-fitted.
    rotateImage(preset.cropPreset.angle, false, true);
    feedGpuViews(doc);
}

void Crop::rotate()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // Passes the angle already stored, so the working image is rebuilt as a preview while the
    // rectangle stays put.
    rotateImage(doc->preset.cropPreset.angle, true, false);
    feedGpuViews(doc);
}

void Crop::rotateAndUpdate(float angle)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    // The turn comes first because the views must receive the new working image before the zoom is
    // fitted to it.
    rotateImage(angle, true, true);
    feedGpuViews(doc);
    fitView();
}

void Crop::crop()
{
    crop(false);
}

void Crop::crop(bool recrop)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    const bool inTool = Engine::instance()->mode() == ToolMode::Crop;
    if (recrop) {
        // A recrop works directly on the document and returns without the wait used below.
        CropCut::apply(doc->preset, doc->viewScale, recrop, inTool);
        return;
    }
    // Apply turns and cuts the whole photo: aside, on a copy of the state (sharing its pictures),
    // the window painting the state as it was until the result is taken over.
    Preset work = doc->preset;
    const float viewScale = doc->viewScale;
    BusyWait::aside([&] { CropCut::apply(work, viewScale, false, inTool); });
    // Nothing opens or closes a photo during the wait; should one have, the cut is not its.
    if (doc != currentDocument())
        return;
    // Only these fields are taken over, so anything else in the document's preset keeps its
    // current value. A further field written by the cut would have to be added here, or its result
    // is lost with the copy.
    Preset &preset = doc->preset;
    preset.cropPreset.rect = work.cropPreset.rect;
    preset.cropPreset.angle = work.cropPreset.angle;
    preset.mainImg = work.mainImg;
    preset.mainFileImg = work.mainFileImg;
    preset.croppedFileImg = work.croppedFileImg;
    preset.labelPresets = work.labelPresets;
    preset.clipartPresets = work.clipartPresets;
}
