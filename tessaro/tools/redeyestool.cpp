/*
 * Adds a red-eye region for each press and draws the round brush cursor. A press maps the pointer
 * to an image pixel, makes a mask at the preset's size and has the engine compute; drawUi supplies
 * the view that the mouse methods need. One brushStamp serves both mask and cursor at different
 * radii, so each use sets it up again first.
 */
#include "tools/redeyestool.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

QImage RedEyesTool::makeMask(int size)
{
    // A size of 20 gives a 40 x 40 mask; zero or less gives a null image.
    const int s = int(2 * size);
    if (s <= 0)
        return QImage();
    QImage mask(s, s, QImage::Format_Grayscale8);
    if (mask.isNull())
        return mask;
    // New QImage pixels are uninitialised, so without this the area outside the disc would hold
    // leftovers.
    mask.fill(0);
    brushStamp.setup(float(size), 30, 100, false);
    QPainter painter(&mask);
    brushStamp.fillLighten(&painter, QRectF(0, 0, s, s));
    return mask;
}

void RedEyesTool::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPointF local(std::round(event->localPos().x()), std::round(event->localPos().y()));
    const QPointF device(std::round(local.x() * double(dpiFactor)),
                         std::round(local.y() * double(dpiFactor)));
    const QPoint pos = document->mainTransform.inverted().map(device).toPoint();

    RedEyesRegion region;
    region.mask.mask = makeMask(document->preset.redEyesPreset.size);
    region.mask.pos = QPointF(pos);
    document->preset.redEyesPreset.regions.append(region);
    Engine::instance()->compute();
}

void RedEyesTool::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    Q_UNUSED(document)
    if (!view)
        return;
    view->setCursor(Qt::BlankCursor);
    if (AppConfig::instance().useGpu)
        view->update();
}

void RedEyesTool::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    Q_UNUSED(document)
    if (view)
        view->setCursor(Qt::BlankCursor);
}

void RedEyesTool::keyPressEvent(QKeyEvent *event, Document *document)
{
    Q_UNUSED(event)
    Q_UNUSED(document)
}

void RedEyesTool::drawUi(QWidget *widget, Document *document)
{
    view = widget;
    if (!widget || !document)
        return;
    const QPointF at = widget->mapFromGlobal(QCursor::pos());
    const Engine *engine = Engine::instance();
    // The blank cursor set by the mouse methods shows that the tool has the pointer; under another
    // shape no circle is drawn.
    if (engine->pickingColor || engine->panning || widget->cursor().shape() != Qt::BlankCursor)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Image pixels to view pixels: size 30 at viewScale 0.5 and dpiFactor 2 gives 7.5.
    const float r = float(document->preset.redEyesPreset.size) / dpiFactor * document->viewScale;
    brushStamp.setup(r, 30, 100, false);
    brushStamp.drawCursor(&painter, at, r < 5, true);
}
