/*
 * Renders one region of the open photo and shows it with one image pixel per device pixel.
 * Dragging, resizing, showing, a pick on the main view and the engine's startCompute signal lead
 * to compute(), which clamps the region to the photo, cuts it out, renders it and hands the result
 * to the base view. The region is remembered as `center`, an offset from the middle of the working
 * image. A press on the main view counts only in select mode, which minizoomButtonClicked() starts
 * and a pick or hiding the view ends. drawFrame() must have run once before that, because it
 * supplies the main view.
 */
#include "panels/miniview.h"

#include "tools/denoise.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "render/fxthread.h"

#include <QDebug>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Rounds halves upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would
// truncate towards zero.
int nearest(double v)
{
    return int(std::floor(v + 0.5));
}

// The hint about picking a region is the window's: asked by name, so the view needs no window
// header (and a window without that hint is left alone).
void callWindow(QWidget *view, const char *slot)
{
    QWidget *window = view->window();
    // window() returns the view itself while it has no window around it, so there is nobody to
    // ask.
    if (window == view)
        return;
    // The lookup needs the full signature, so only a slot without arguments is found.
    const QByteArray signature = QByteArray(slot) + "()";
    if (window->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    QMetaObject::invokeMethod(window, slot, Qt::DirectConnection);
}

} // namespace

MiniView::MiniView(QWidget *parent) : DrawWidget(parent)
{
    drawAsPixmap = true;
    setCursor(Qt::OpenHandCursor);
    setBackgroundColor(AppConfig::instance().background);
    connect(Engine::instance(), &Engine::startCompute, this, &MiniView::compute);
    const int threads = QThread::idealThreadCount();
    // A failed allocation stays in the list as null. compute() looks for it and then shows the
    // plain cut-out instead of rendering.
    for (int i = 0; i < threads; ++i)
        workers.append(new (std::nothrow) FxThread);
    for (FxThread *worker : qAsConst(workers)) {
        if (!worker)
            qCritical() << "can't init threads";
        else
            worker->setSiblings(&workers);
    }
    renderPreset = new (std::nothrow) Preset;
    if (!renderPreset)
        qCritical() << "can't init threads";
}

MiniView::~MiniView()
{
    // The render thread was given pointers to the workers, the preset and the images, so it must
    // have ended before they go.
    renderThread.wait();
    // compute() gave the base view the address of `image`. That member is destroyed before the
    // base class, so the pointer is taken back first.
    setImage(nullptr, QPoint(), false);
    qDeleteAll(workers);
    delete renderPreset;
}

// The logical position is rounded before it is scaled: at a factor of 1.5, x = 10.4 becomes 10 and
// then 15, not 16.
QPoint MiniView::devicePoint(const QPointF &pos) const
{
    const double d = dpiFactor;
    return QPoint(nearest(d * nearest(pos.x())), nearest(d * nearest(pos.y())));
}

void MiniView::setMainViewCursor(Qt::CursorShape shape)
{
    // Null until the first drawFrame(), and again once the main view has been destroyed.
    if (mainView)
        mainView->setCursor(shape);
}

void MiniView::compute()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // A hidden view skips the work, and showEvent() catches up.
    if (!doc || !isVisible() || engine->showOriginal)
        return;
    engine->waitRenderer();
    renderThread.wait();

    Preset &current = doc->preset;
    const QImage &main = current.mainImg;
    if (main.isNull())
        return;
    const double d = dpiFactor;
    // The view's size in device pixels is the region's size in image pixels: 200 wide at a factor
    // of 1.25 covers 250.
    const int w = int(std::floor(width() * d));
    const int h = int(std::floor(height() * d));
    const int wi = main.width();
    const int hi = main.height();
    const QPoint c((wi - 1) / 2, (hi - 1) / 2);

    // Keeps the region inside the photo. With a photo 1000 wide and a region 200 wide, a centre at
    // 49 moves to 100 and one at 950 to 900. If the photo is narrower than the view, the
    // intersection below leaves its whole width.
    QPoint a = center + c;
    if (a.x() - w / 2 < 0)
        a.rx() = w / 2;
    if (a.x() + w / 2 > wi)
        a.rx() = wi - w / 2;
    if (a.y() - h / 2 < 0)
        a.ry() = h / 2;
    if (a.y() + h / 2 > hi)
        a.ry() = hi - h / 2;
    // The clamped centre is stored, so dragging past an edge adds up no hidden distance and
    // dragging back moves the region at once.
    center = a - c;

    region = QRect(a.x() - (w - 1) / 2, a.y() - (h - 1) / 2, w, h).intersected(main.rect());
    if (region.isEmpty())
        return;

    // Faces and patches are laid over the whole image, like the main render does; otherwise
    // only the region is copied. The denoise path starts from the file image, as the full pass
    // does (the working image may already be denoised), and reads only the region's surroundings.
    const bool whole = !denoiseMode && (!current.glamourPresets.isEmpty() || !current.healingBrushPreset.isEmpty()
                                        || !current.patchPreset.isEmpty());
    if (denoiseMode) {
        // `region` is in working-image coordinates, so the file image serves only when it has the
        // same size.
        const QImage &file = current.mainFileImg.size() == main.size() ? current.mainFileImg : main;
        image = file.copy(region).convertToFormat(QImage::Format_RGB888);
    } else if (whole) {
        QImage prepared = main.convertToFormat(QImage::Format_RGB888);
        engine->warpFaces(prepared, current);
        engine->applyPatch(prepared, current);
        image = prepared.copy(region).convertToFormat(QImage::Format_RGB888);
    } else {
        image = main.copy(region).convertToFormat(QImage::Format_RGB888);
    }

    if (denoiseMode) {
        denoise();
    } else if (renderPreset && !workers.contains(nullptr) && !workers.isEmpty()) {
        renderImages = doc->images;
        const QImage &texture = renderImages[DocumentImage::ToneTexture];
        // The texture is cut to the same region, so that its pixels line up with the cut-out.
        renderImages[DocumentImage::ToneView] =
            texture.isNull() ? QImage() : texture.copy(region).convertToFormat(QImage::Format_RGB888);

        Preset &work = *renderPreset;
        // Framing the vignette, preparing the grain and setting the source image all change the
        // preset, so they work on a copy and the document keeps its own.
        work = current;
        work.vignettingPreset.setFrame(QRectF(region), QTransform(), main.size());
        const QImage &working = renderImages[DocumentImage::Source];
        work.grainPreset.prepare(1.0f, working.width(), working.height());
        // The render's base image: the region, edited in place by the region stages.
        work.sourceImg = image.copy();

        // Splits the rows into bands, and the last worker takes the remainder: 250 rows on 8
        // workers give 31 each and rows 217 to 249 for the last.
        const int n = workers.size();
        const int band = image.height() / n;
        for (int i = 0; i < n; ++i) {
            const int last = i == n - 1 ? image.height() : (i + 1) * band;
            workers[i]->setParameters(&work.sourceImg, &image, &renderImages[3], i * band, last,
                                      &work, n);
        }
        // The translation moves the region's top left corner to (0, 0), the origin of the cut-out.
        renderThread.setParameters(&renderImages, &work,
                                   QTransform::fromTranslate(-region.x(), -region.y()), &image,
                                   working.width(), working.height(), false, QRectF(region));
        renderThread.setThreads(workers);
        renderThread.start(QThread::NormalPriority);
        // Waiting here makes compute() blocking, so `image` is complete when it reaches the view
        // below.
        renderThread.wait();
    }
    ++computations;

    // Centres a region smaller than the view: 150 pixels in a view of 200 start at 25.
    const QPoint offset(int(std::floor((width() * d - region.width()) * 0.5)),
                        int(std::floor((height() * d - region.height()) * 0.5)));
    setImage(&image, offset, true);
}

void MiniView::denoise()
{
    const Preset &current = Engine::instance()->currentDocument()->preset;
    const int strength = current.denoisePreset.strength;
    if (strength <= 0 || image.isNull())
        return;
    const QImage &file = current.mainFileImg.size() == current.mainImg.size() ? current.mainFileImg : current.mainImg;
    const QImage result = Denoise::denoised(file, region, strength);
    // A result of another size is dropped, and the cut-out stays as it was.
    if (result.size() == image.size())
        image = result;
}

void MiniView::drawFrame(QWidget *widget, Document *document)
{
    // Remembered outside select mode too, since the cursor changes and the press handler need it.
    mainView = widget;
    if (!selectMode || !widget || !document)
        return;
    const float s = document->viewScale;
    const int fw = int(std::floor(width() * s));
    const int fh = int(std::floor(height() * s));
    const QRect frame(cursorPos.x() - (fw - 1) / 2 - 1, cursorPos.y() - (fh - 1) / 2 - 1, fw, fh);
    QPainter painter(widget);
    painter.setPen(QPen(QColor(0, 0, 0, 100), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // The light outline lies one pixel outside the dark one, so the frame shows on bright and dark
    // photos alike.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
    painter.drawRect(frame.adjusted(-1, -1, 1, 1));
}

void MiniView::mainMouseMove(QMouseEvent *event, Document *)
{
    cursorPos = QPoint(nearest(event->localPos().x()), nearest(event->localPos().y()));
}

void MiniView::mainMousePress(QMouseEvent *event, Document *document)
{
    if (!selectMode || !mainView || !document)
        return;
    const QPoint pos(nearest(event->localPos().x()), nearest(event->localPos().y()));
    // A press outside the main view leaves select mode on.
    if (!mainView->rect().contains(pos))
        return;
    selectMode = false;
    setMainViewCursor(Qt::ArrowCursor);
    bool invertible = false;
    const QTransform toImage = document->mainTransform.inverted(&invertible);
    if (invertible) {
        const QImage &main = document->preset.mainImg;
        const QPoint c((main.width() - 1) / 2, (main.height() - 1) / 2);
        // Goes from widget to device pixels, then through the inverse view transform to the image,
        // then to an offset from its middle. In a photo 1001 wide, a click that lands on x = 700
        // gives 200.
        center = toImage.map(QPointF(devicePoint(event->localPos()))).toPoint() - c;
    }
    compute();
    callWindow(this, "hideMiniViewPopup");
}

void MiniView::minizoomButtonClicked()
{
    selectMode = true;
    setMainViewCursor(Qt::CrossCursor);
    callWindow(this, "showMiniViewPopup");
}

void MiniView::mousePressEvent(QMouseEvent *event)
{
    setCursor(Qt::ClosedHandCursor);
    lastPos = devicePoint(event->localPos());
}

void MiniView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = devicePoint(event->localPos());
    // The region moves against the pointer, so the photo follows the hand: 10 pixels to the right
    // shift the centre 10 to the left.
    center += lastPos - p;
    lastPos = p;
    compute();
}

void MiniView::mouseReleaseEvent(QMouseEvent *)
{
    setCursor(Qt::OpenHandCursor);
    compute();
}

void MiniView::paintEvent(QPaintEvent *event)
{
    DrawWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the widget's edge, so about half of its width is visible.
    painter.drawRect(QRect(0, 0, width(), height()));
}

void MiniView::resizeEvent(QResizeEvent *event)
{
    DrawWidget::resizeEvent(event);
    compute();
}

void MiniView::showEvent(QShowEvent *event)
{
    DrawWidget::showEvent(event);
    compute();
}

void MiniView::hideEvent(QHideEvent *event)
{
    DrawWidget::hideEvent(event);
    // Otherwise the next press on the main view would still pick a region for a hidden view.
    selectMode = false;
    setMainViewCursor(Qt::ArrowCursor);
    callWindow(this, "hideMiniViewPopup");
    // Rebuilding the view removes the frame; not while the window goes away.
    Engine *engine = Engine::instance();
    if (engine->currentDocument() && !engine->closing)
        engine->moved(true);
}
