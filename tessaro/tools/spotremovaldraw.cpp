// The overlay of the brushed region tools: outlines, source arrows, markers, the resting mask
// preview, the stroke in progress and the brush cursor.

#include "tools/spotremoval.h"

#include <QCursor>
#include <QLineF>
#include <QPainter>
#include <QWidget>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"

namespace {

// How long the pointer rests on a region before its mask is previewed.
constexpr qint64 PreviewDelayMs = 900;

QPointF midPoint(const QPainterPath &path)
{
    return path.isEmpty() ? QPointF() : path.pointAtPercent(0.5);
}

// The centre is taken as floating point, so an image 17 pixels wide is shifted by 8.5 and not by
// 8. A null image draws nothing.
void drawCentred(QPainter *painter, const QImage &image, QPointF at)
{
    if (!image.isNull())
        painter->drawImage(at - QRectF(image.rect()).center(), image);
}

// The region's mask in red at its place on screen, half transparent.
void drawMaskPreview(QPainter *painter, const RegionPreset &region, const QTransform &transform)
{
    if (region.mask.isNull())
        return;
    // The mask is stretched over the bounding box of the mapped outline, so the preview follows
    // zoom and pan.
    const QRectF r = transform.map(region.bound).boundingRect();
    const int w = qRound(r.width());
    const int h = qRound(r.height());
    if (w <= 0 || h <= 0)
        return;
    QImage preview(w, h, QImage::Format_RGBA8888);
    // The image is null when its buffer could not be allocated, and scanLine must not be used
    // then.
    if (preview.isNull())
        return;
    preview.fill(Qt::red);
    const QImage alpha = region.mask.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
    // Only the alpha byte changes: RGBA8888 stores it at offset 3 on every platform. A mask value
    // of 0 leaves the pixel clear, 255 leaves it solid red before the opacity below halves it. The
    // scaling ignored the aspect ratio, so both images are exactly w by h and share the loop
    // bounds.
    for (int y = 0; y < h; ++y) {
        uchar *line = preview.scanLine(y);
        const uchar *a = alpha.constScanLine(y);
        for (int x = 0; x < w; ++x)
            line[4 * x + 3] = a[x];
    }
    painter->setOpacity(0.5);
    painter->drawImage(r.topLeft(), preview);
    painter->setOpacity(1.0);
}

} // namespace

// The order matters: the thin line covers the middle of the gray one, which stays visible on both
// sides. The widths carry dpiFactor because drawUi scales its painter by the inverse. The painter
// keeps the changed pen and brush.
void SpotRemoval::drawOutlinedPath(QPainter *painter, const QPainterPath &path, const QColor &color)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::gray, 2 * dpiFactor));
    painter->drawPath(path);
    painter->setPen(QPen(color, 1 * dpiFactor));
    painter->drawPath(path);
}

// Runs on each repaint and also keeps the hover state: it finds the region under the pointer,
// draws according to that and the selection, then updates the resting timer for the next repaint.
// Nothing here requests a repaint, so a mask preview appears with the first one after the delay.
void SpotRemoval::drawUi(QWidget *widget, Document *document)
{
    view = widget;
    if (!widget || !document)
        return;
    // Read through a const pointer and at(), so drawing never detaches the list from the snapshots
    // sharing it.
    const QVector<RegionPreset> *list = regions(document);
    if (!list)
        return;
    const Engine *engine = Engine::instance();
    const int mode = currentMode();
    const bool spot = mode == ToolMode::SpotRemoval;
    const bool markers = spotMarkersVisible();
    const QTransform &transform = document->mainTransform;
    const float viewScale = document->viewScale;

    const QPoint local = widget->mapFromGlobal(QCursor::pos());
    const QPointF cursor(qRound(local.x() * dpiFactor), qRound(local.y() * dpiFactor));

    QPainter painter(widget);
    // From here on one painter unit is one device pixel, the space mainTransform maps into.
    painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    painter.setRenderHint(QPainter::Antialiasing);

    const auto outline = [&](const QPainterPath &path, const QColor &color) {
        // Simplifying merges overlapping parts, so a stroke crossing itself shows no inner edges.
        drawOutlinedPath(&painter, transform.map(path).simplified(), color);
    };
    const auto mid = [&](const QPainterPath &path) { return transform.map(midPoint(path)); };
    const auto drawArrow = [&](const RegionPreset &r) {
        arrow.draw(&painter, mid(r.pathCopy), mid(r.path));
    };

    // The index may have outlived its region, so it is checked against the list before use.
    const bool hasSelection = selected >= 0 && selected < list->size();
    int hoveredNow = -1;

    if (spot && !markers) {
        if (hasSelection) {
            const RegionPreset &sel = list->at(selected);
            outline(sel.bound, Qt::white);
            outline(sel.boundCopy, Qt::lightGray);
            if (!painting)
                drawArrow(sel);
        }
    } else {
        for (int i = 0; i < list->size(); ++i) {
            const RegionPreset &r = list->at(i);
            // The loop runs on after a hit, so where regions overlap the last one wins, as in
            // regionAt.
            if (spot) {
                if (transform.map(r.bound).contains(cursor))
                    hoveredNow = i;
            } else if (!r.path.isEmpty() && QLineF(mid(r.path), cursor).length() < 15.0f / viewScale) {
                hoveredNow = i;
            }
            if (i != selected && markers)
                drawCentred(&painter, markerInactive, mid(r.path));
        }
        // With the button down, hover gives way to the selection, so the selected region stays
        // outlined while it is dragged over others.
        if (spot && pressed)
            hoveredNow = -1;

        if (hoveredNow >= 0 && hoveredNow != selected) {
            const RegionPreset &h = list->at(hoveredNow);
            if (!spot) {
                // hovered still holds the previous repaint's region here. Requiring a match
                // ensures the elapsed time belongs to this region and not to one the pointer has
                // just left.
                if (hoveredNow == hovered && markers && hoverTime.isValid()
                    && hoverTime.elapsed() > PreviewDelayMs) {
                    drawMaskPreview(&painter, h, transform);
                    drawCentred(&painter, markerUnder, mid(h.path));
                }
            } else {
                outline(h.boundCopy, Qt::lightGray);
                if (markers)
                    drawCentred(&painter, markerUnder, mid(h.path));
                outline(h.bound, Qt::white);
                if (markers)
                    drawCentred(&painter, markerInactive, mid(h.pathCopy));
                drawArrow(h);
            }
            // While another region is hovered, the selected one is reduced to its marker.
            if (hasSelection && markers && !painting)
                drawCentred(&painter, markerActive, mid(list->at(selected).path));
        } else if (hasSelection && !painting) {
            const RegionPreset &sel = list->at(selected);
            if (spot)
                outline(sel.bound, Qt::white);
            else if (markers && transform.map(sel.bound).contains(cursor) && selected == hovered
                     && hoverTime.isValid() && hoverTime.elapsed() > PreviewDelayMs)
                drawMaskPreview(&painter, sel, transform);
            if (spot)
                outline(sel.boundCopy, Qt::lightGray);
            // A marker would cover a short stroke, so the mapped path must be longer than three
            // brush widths: size 40 at scale 0.5 needs more than 60 device pixels.
            const qreal shortest = 3.0 * sel.brushPreset.size * viewScale;
            if (markers && transform.map(sel.path).length() > shortest)
                drawCentred(&painter, markerActive, mid(sel.path));
            if (spot) {
                if (markers && transform.map(sel.pathCopy).length() > shortest)
                    drawCentred(&painter, markerActive, mid(sel.pathCopy));
                drawArrow(sel);
            }
        }
    }

    // The resting timer restarts whenever the pointer comes to another region.
    if (pressed || hoveredNow < 0) {
        // Forgetting the region on a press or on leaving makes the full delay run again
        // afterwards.
        hovered = -1;
    } else if (hovered != hoveredNow) {
        hovered = hoveredNow;
        hoverTime.start();
    }

    const QImage &strokeMask = document->images[DocumentImage::StrokeMask];
    // The mask serves as the alpha of a white image and is drawn at the view's origin without
    // mainTransform, so it is already in view pixels. The finishing flag keeps the stroke on
    // screen after release, until its region can take over.
    if (((pressed && painting) || finishing) && dragged < 0 && !strokeMask.isNull()) {
        QImage stroke(strokeMask.size(), QImage::Format_ARGB32);
        stroke.fill(Qt::white);
        stroke.setAlphaChannel(strokeMask);
        painter.setOpacity(0.6);
        painter.drawImage(QPointF(0, 0), stroke);
        painter.setOpacity(1.0);
    }

    // The brush replaces the pointer only where the system cursor is hidden. Its size comes from
    // the working region, not the selected one; size 8 at scale 0.5 gives 4, below the limit of 5
    // that turns the cross on in every mode.
    if (widget->cursor().shape() == Qt::BlankCursor && !engine->panning && !engine->pickingColor) {
        const float size = document->preset.currentRegion.brushPreset.size * viewScale;
        const bool cross = size < 5 ? true : spot;
        stamp.drawCursor(&painter, cursor, cross, true);
    }
    painter.end();
}
