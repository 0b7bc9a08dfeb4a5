/*
 * Shows rendered frames that are kept by pointer. A renderer signals a finished frame, showFrame
 * stores it and asks for a repaint, and paintEvent draws the frame, then the tool overlay, then
 * the caption. Requests go the other way: renderDocument, clear and waitIdle pass to the renderer
 * and do nothing until setRenderer has supplied one. The "before" view has no renderer and points
 * at an image inside the document.
 */
#include "gpu/cpuview.h"

#include "engine/engine.h"
#include "presets/document.h"
#include "presets/toolmode.h"
#include "render/cpurenderer.h"
#include "tools/toolrouter.h"

#include <QPainter>
#include <QTimerEvent>

CpuView::CpuView(QWidget *parent) : DrawWidget(parent)
{
    drawAsPixmap = true;
    setAttribute(Qt::WA_MouseTracking);
    updateTimer.start(250, this);
}

CpuView::~CpuView()
{
    updateTimer.stop();
    // The frame is the renderer's.
    image = nullptr;
}

void CpuView::renderDocument(Document *document)
{
    if (source)
        source->setParamAndRender(document, false);
}

void CpuView::showBuffer(QImage *buffer, const QPoint &offset)
{
    setImage(buffer, offset, true);
}

void CpuView::clear()
{
    if (source)
        source->clear();
}

void CpuView::waitIdle()
{
    if (source)
        source->waitForRender();
}

CpuBeforeView::CpuBeforeView(QWidget *parent) : DrawWidget(parent)
{
    drawAsPixmap = true;
}

void CpuBeforeView::renderDocument(Document *document)
{
    setImage(&document->images[DocumentImage::BeforeView],
             document->beforeVisibleRect.topLeft().toPoint(), true);
}

void CpuView::setRenderer(CpuRenderer *renderer)
{
    if (source == renderer)
        return;
    // Drops both connections below. Left in place, the old renderer's destruction would clear a
    // source that already names the new one.
    if (source)
        disconnect(source, nullptr, this, nullptr);
    source = renderer;
    if (!renderer) {
        setImage(nullptr, QPoint(), true);
        return;
    }
    // A direct call on the GUI thread: the frame is shown as soon as the renderer has it.
    connect(renderer, &CpuRenderer::frameReady, this, &CpuView::showFrame, Qt::DirectConnection);
    connect(renderer, &QObject::destroyed, this, [this] {
        source = nullptr;
        setImage(nullptr, QPoint(), true);
    });
    // A renderer that has shown nothing yet gives null, so the view stays empty until the first
    // frameReady; otherwise its current frame appears without a new render.
    const QImage *front = renderer->shownRender() > 0 ? renderer->frontImage() : nullptr;
    showFrame(front, renderer->frontOffset());
}

void CpuView::showFrame(const QImage *frame, const QPoint &offset)
{
    // DrawWidget never writes through the pointer.
    setImage(const_cast<QImage *>(frame), offset, false);
    update();
}

void CpuView::setShowAfter(bool show)
{
    showAfter = show;
    update();
}

void CpuView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != updateTimer.timerId()) {
        DrawWidget::timerEvent(event);
        return;
    }
    if (isVisible() && ToolMode::traits(Engine::instance()->mode()).brushOverlay)
        update();
}

void CpuView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (router)
        router->mouseDoubleClickEvent(event);
}

void CpuView::mousePressEvent(QMouseEvent *event)
{
    if (router)
        router->mousePressEvent(event);
}

void CpuView::mouseMoveEvent(QMouseEvent *event)
{
    if (router)
        router->mouseMoveEvent(event);
}

void CpuView::mouseReleaseEvent(QMouseEvent *event)
{
    if (router)
        router->mouseReleaseEvent(event);
}

void CpuView::resizeEvent(QResizeEvent *event)
{
    Engine *engine = Engine::instance();
    engine->resizeEvent(event);
    if (engine->fitFactor > 0)
        engine->fitInView(engine->fitFactor);
    else
        engine->moved(true);
}

void CpuView::paintEvent(QPaintEvent *event)
{
    DrawWidget::paintEvent(event);
    if (router)
        router->drawOverlay(this);
    if (!showAfter)
        return;
    // Created only after the overlay is drawn, as a widget may have one active painter at a time.
    QPainter painter(this);
    // Both corners are inclusive: 10 to 89 is 80 pixels wide, 10 to 35 is 26 high.
    const QRect box(QPoint(10, 10), QPoint(89, 35));
    painter.fillRect(box, QColor(17, 19, 21, 150));
    painter.setPen(QColor(255, 255, 255, 200));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(75);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, tr("After"));
}

// The router is held in a QPointer, so it reads as null once the router is destroyed.
void CpuView::setRouter(ToolRouter *toolRouter)
{
    router = toolRouter;
}
