/*
 * Lets the user drag the origin of the sun rays and shows a marker for it that fades away. Press,
 * move and release store the position as a fraction of the main image and ask the engine to
 * recompute, at low quality until the release. Each of them also restarts the marker: a delay
 * timer holds it at full opacity, then a fade timer lowers the opacity and repaints the view.
 * drawUi reads the same position and opacity.
 */
#include "tools/sunrays.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/sunrayspreset.h"
#include "render/cpurenderer.h"
#include "render/rays.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Halves go up for negative values too: -2.5 gives -2, where std::round would give -3.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// The drag computes at drag quality.
void setDragQuality(bool on)
{
    if (RaysGenerator *rays = Engine::instance()->raysGenerator())
        rays->setLowQuality(on);
}

} // namespace

Sunrays::Sunrays(QObject *parent)
    : CanvasTool(parent), markerImage(QStringLiteral("://resources/sunraysMarker.png"))
{
    connect(&delayTimer, &QTimer::timeout, this, &Sunrays::delayTimeout);
    connect(&fadeTimer, &QTimer::timeout, this, &Sunrays::fadeTimeout);
}

Sunrays::~Sunrays() = default;

// --- Mouse and marker ---

void Sunrays::placeSun(QMouseEvent *event, Document *document)
{
    const QPointF local = event->localPos();
    // Rounded before and after scaling: 10.4 at a factor of 1.5 becomes 10, then 15.
    const QPointF device(roundHalfUp(roundHalfUp(local.x()) * double(dpiFactor)),
                         roundHalfUp(roundHalfUp(local.y()) * double(dpiFactor)));
    bool invertible = false;
    const QTransform toImage = document->mainTransform.inverted(&invertible);
    if (!invertible)
        return;
    const QPointF p = toImage.map(device);
    Preset &preset = document->preset;
    const QSize size = preset.mainImg.size();
    if (size.isEmpty())
        return;
    // Not clamped, so a sun dragged outside the image gets a fraction below 0 or above 1.
    preset.sunraysPreset.pos = QPointF(p.x() / size.width(), p.y() / size.height());
}

void Sunrays::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!document)
        return;
    Engine *engine = Engine::instance();
    engine->setHistogramUpdates(false);
    dragging = true;
    setDragQuality(true);
    placeSun(event, document);
    engine->compute();
    showMarker();
}

void Sunrays::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!dragging || !document)
        return;
    placeSun(event, document);
    Engine::instance()->compute();
    showMarker();
}

void Sunrays::mouseReleaseEvent(QMouseEvent *, Document *document)
{
    if (!document)
        return;
    Engine *engine = Engine::instance();
    engine->setHistogramUpdates(true);
    // Full quality must be back before compute, or the final image would keep the drag quality.
    setDragQuality(false);
    engine->compute();
    dragging = false;
    showMarker();
}

void Sunrays::showMarker()
{
    // Stopping the fade first lets a new drag bring a half-faded marker back to full strength for
    // another three seconds.
    fadeTimer.stop();
    delayTimer.start(3000);
    markerOpacity = 1.0f;
}

void Sunrays::delayTimeout()
{
    delayTimer.stop();
    fadeTimer.start(20);
}

void Sunrays::fadeTimeout()
{
    if (markerOpacity <= 0.0f) {
        fadeTimer.stop();
        return;
    }
    // From 1.0 this takes about 75 ticks of 20 ms, roughly 1.5 seconds.
    markerOpacity -= 0.013333334f;
    if (QWidget *view = activeView())
        view->update();
}

void Sunrays::drawUi(QWidget *view, Document *document)
{
    drawMarker(view, document);
}

void Sunrays::drawMarker(QWidget *view, Document *document)
{
    if (markerOpacity <= 0.0f) {
        fadeTimer.stop();
        return;
    }
    if (!view || !document)
        return;
    const QImage &main = document->preset.mainImg;
    const QPointF sun(main.width() * document->preset.sunraysPreset.pos.x(),
                      main.height() * document->preset.sunraysPreset.pos.y());
    const QPoint rounded(roundHalfUp(sun.x()), roundHalfUp(sun.y()));
    // The marker appears only for a sun outside the image. In an image 4000 wide the last column
    // is 3999, so a fraction of 1.0 already counts as outside.
    if (main.rect().contains(rounded))
        return;
    const QPointF at = document->mainTransform.map(sun)
                       - QPointF(markerImage.width() / 2, markerImage.height() / 2);
    QPainter painter(view);
    painter.scale(1.0 / double(dpiFactor), 1.0 / double(dpiFactor));
    painter.setOpacity(double(markerOpacity));
    painter.drawImage(at, markerImage);
}
