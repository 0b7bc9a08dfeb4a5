/*
 * Cuts an object out of a photo in three steps, and currStep decides what the mouse does: 0 paints
 * marker strokes on a scaled copy, 1 retouches the mask at full size, 2 places the cut object over
 * a background. Call init first, as it fills the scaled copy, its scale and the full-size photo
 * that the rest works from. drawUi stores the widget, and until then the mouse handlers return at
 * once. stepChanged prepares the data for the next step, and renderResult makes the finished
 * picture.
 */
#include "tools/fgextracttool.h"

#include "algorithms/fgextract.h"
#include "app/busywait.h"
#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/opencancel.h"
#include "io/imageopen.h"
#include "io/rawprocess.h"
#include "render/brushstamp.h"
#include "render/cpurenderer.h"

#include <QCursor>
#include <QDebug>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace {

int nearest(double v)
{
    return int(std::floor(v + 0.5));
}

// Turns the event's logical position into whole device pixels, the space mainTransform maps into:
// at a dpiFactor of 1.5, x 3 becomes 4.5 and then 5.
QPoint devicePoint(const QMouseEvent *event)
{
    return QPoint(nearest(event->pos().x() * double(dpiFactor)),
                  nearest(event->pos().y() * double(dpiFactor)));
}

} // namespace

FgExtract::FgExtract(QObject *parent) : CanvasTool(parent)
{
    // Dragging outside the object turns it.
    frame.rotateHandle = false;
}

void FgExtract::init(Document *document)
{
    if (!document)
        return;
    savedBgPath.clear();
    const bool current = document == Engine::instance()->currentDocument();
    const QImage main = document->preset.mainImg;
    // A large photo's smooth scaling runs aside with the window painting.
    QImage scaled;
    BusyWait::aside([&] {
        scaled = main.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
    });
    // Nothing closes the photo during the wait; should it have, there is nothing to prepare.
    if (current && document != Engine::instance()->currentDocument())
        return;
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    work = scaled;
    // Work pixels per photo pixel: a 4000 by 3000 photo is reduced to 1024 by 768, giving 0.256. A
    // photo smaller than 1024 is enlarged, so the factor can exceed 1.
    workScale = main.width() > 0 ? float(work.width()) / float(main.width()) : 1.0f;
    fg.lines = QImage(work.size(), QImage::Format_ARGB32);
    fg.lines.fill(Qt::transparent);
    fg.mask = QImage(work.size(), QImage::Format_Grayscale8);
    fg.mask.fill(255);
    fg.maskSmoothed = fg.mask;
    // Going back from step 2 to step 1 puts this copy into mainImg again, and the cut and
    // background calls are given it instead of mainImg.
    photo = main;
    fg.compressAll();
}

QPointF FgExtract::toImagePoint(QPointF point, Document *document) const
{
    if (!document)
        return point;
    return document->mainTransform.inverted().map(point);
}

QPointF FgExtract::toWorkPoint(QPointF point, Document *document) const
{
    return toImagePoint(point, document) * double(workScale);
}

void FgExtract::paintStroke(Document *document, QPoint from, QPoint to)
{
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    if (fg.lines.isNull())
        return;
    QPainter painter(&fg.lines);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour(0, 255, 0);
    if (fg.s1BrushType == 1) {
        colour = QColor(255, 0, 0);
    } else if (fg.s1BrushType == 2) {
        // The eraser writes fully transparent pixels. In the default source-over mode a
        // transparent pen would change nothing, so Source mode is needed to replace what is there.
        colour = QColor(0, 0, 0, 0);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    // The brush size counts photo pixels, so it scales with the copy: 100 at a scale of 0.256
    // gives a pen 25.6 wide.
    painter.setPen(QPen(colour, double(fg.s1BrushSize) * double(workScale), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    const QPointF a = toWorkPoint(from, document), b = toWorkPoint(to, document);
    // A zero-length line draws nothing: a click is a round dot of the pen's width.
    if (a == b)
        painter.drawPoint(a);
    else
        painter.drawLine(QLineF(a, b));
}

void FgExtract::paintMask(Document *document, QPoint from, QPoint to)
{
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    if (fg.maskPainted.isNull() || (fg.s2BrushType != 0 && fg.s2BrushType != 1))
        return;
    QPainterPath path(toImagePoint(from, document));
    path.lineTo(toImagePoint(to, document));
    BrushStamp stamp(false);
    stamp.setup(float(fg.s2BrushSize) * 0.5f, float(fg.s2BrushSmooth), 100.0f, fg.s2BrushType == 1);
    QPainter painter(&fg.maskPainted);
    stamp.stroke(&painter, path,
                 fg.s2BrushType == 0 ? QPainter::CompositionMode_Lighten
                                     : QPainter::CompositionMode_Darken);
}

// Applies the movement since the last event to the placement already reached, so from has to be
// the previous pointer position, not the point of the press.
void FgExtract::transformObject(Document *document, QPoint from, QPoint to)
{
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    const QTransform inverse = document->mainTransform.inverted();
    const QPointF p = inverse.map(QPointF(to)).toPoint();
    const QPointF q = inverse.map(QPointF(from)).toPoint();
    const QPointF c(float(fg.currRect.center().x()), float(fg.currRect.center().y()));
    switch (hitHandle) {
    case TransformFrame::TopLeft:
    case TransformFrame::TopRight:
    case TransformFrame::BottomRight:
    case TransformFrame::BottomLeft: {
        // A corner scales the rectangle about its centre by the change in the pointer's distance
        // from it. For 300 by 400 the half diagonal h is 250; moving from 250 to 300 away gives d
        // = 50, f = 1.2 and 360 by 480.
        const float d = float(QLineF(p, c).length() - QLineF(q, c).length());
        const float h = float(std::hypot(fg.currRect.width() * 0.5, fg.currRect.height() * 0.5));
        if (h <= 0)
            return;
        const float f = (h + d) / h;
        const double w = fg.currRect.width() * f, ht = fg.currRect.height() * f;
        // A move that would bring either side to 5 or less is dropped, so the rectangle can't
        // collapse or turn inside out.
        if (w > 5 && ht > 5) {
            const QPointF centre = fg.currRect.center();
            fg.currRect = QRectF(centre.x() - w * 0.5, centre.y() - ht * 0.5, w, ht);
        }
        break;
    }
    case TransformFrame::Inside:
        fg.currRect.translate(p - q);
        break;
    case TransformFrame::Rotate: {
        // angleTo answers 0 to 360 counter-clockwise, here from the new direction to the old one,
        // so clockwise dragging increases the angle. Ten degrees the other way gives 350, and from
        // 0 the wrap below turns that into -10.
        float a = fg.angle + float(QLineF(p, c).angleTo(QLineF(q, c)));
        if (a > 180)
            a -= 360;
        if (a < -180)
            a += 360;
        fg.angle = a;
        break;
    }
    default:
        break;
    }
}

void FgExtract::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPoint p = devicePoint(event);
    // Held off until the release, which then records the whole drag as one entry.
    Engine::instance()->historyEnabled = false;
    pressed = true;
    // Set before the switch, so the press starts with a zero-length segment, which paintStroke
    // turns into a dot.
    lastPoint = p;
    switch (document->preset.fgExtractPreset.currStep) {
    case 0: paintStroke(document, lastPoint, p); break;
    case 1: paintMask(document, lastPoint, p); break;
    // The handle found here stays for the whole drag, since moves with the button down don't test
    // again.
    case 2: hitTestFrame(document, p.x(), p.y()); break;
    default: break;
    }
}

void FgExtract::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPoint p = devicePoint(event);
    const int step = document->preset.fgExtractPreset.currStep;
    if (pressed) {
        switch (step) {
        case 0: paintStroke(document, lastPoint, p); break;
        case 1: paintMask(document, lastPoint, p); break;
        case 2: transformObject(document, lastPoint, p); break;
        default: break;
        }
    } else if (step == 2) {
        hitTestFrame(document, p.x(), p.y());
    }
    lastPoint = p;
    Engine::instance()->computeOnly();
}

void FgExtract::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const QPoint p = devicePoint(event);
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    switch (fg.currStep) {
    case 0:
        extract(document);
        document->preset.fgExtractPreset.compressLines();
        break;
    case 1: fg.compressMaskPainted(); break;
    case 2: hitTestFrame(document, p.x(), p.y()); break;
    default: break;
    }
    pressed = false;
    Engine *engine = Engine::instance();
    engine->historyEnabled = true;
    engine->addToHistory();
    emit strokeEnded();
}

void FgExtract::keyPressEvent(QKeyEvent *event, Document *document)
{
    Q_UNUSED(event)
    Q_UNUSED(document)
}

void FgExtract::hitTestFrame(Document *document, double x, double y)
{
    if (!document)
        return;
    const FgExtractPreset &fg = document->preset.fgExtractPreset;
    const QTransform &t = document->mainTransform;
    const QRectF r(t.map(fg.currRect.topLeft()), t.map(fg.currRect.bottomRight()));
    const QPointF c = r.center();
    // The pointer is turned back about the centre instead of turning the frame, so the test can
    // use an upright rectangle. At an angle of 90, a point straight below the centre is tested as
    // one to its right.
    const QTransform turn = QTransform::fromTranslate(-c.x(), -c.y())
        * QTransform().rotate(-double(fg.angle)) * QTransform::fromTranslate(c.x(), c.y());
    const QPointF at = turn.map(QPointF(x, y));
    hitHandle = frame.hitTest(r, at, view, false, fg.angle, false);
}

void FgExtract::drawUi(QWidget *widget, Document *document)
{
    frame.rotateHandle = false;
    view = widget;
    if (!widget || !document)
        return;
    updateCursor(document);
    const FgExtractPreset &fg = document->preset.fgExtractPreset;
    QPainter painter(widget);
    if (fg.currStep == 0 && !fg.lines.isNull() && workScale > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.5);
        // Qt applies the left factor first: scaled copy to photo, photo to device pixels, device
        // to logical pixels. At a workScale of 0.256, x 256 in the strokes lands on photo x 1000.
        painter.setTransform(QTransform::fromScale(1.0 / double(workScale), 1.0 / double(workScale))
                             * document->mainTransform
                             * QTransform::fromScale(1.0 / double(dpiFactor), 1.0 / double(dpiFactor)));
        painter.drawImage(QPointF(0, 0), fg.lines);
    } else if (fg.currStep == 2) {
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        const QTransform &t = document->mainTransform;
        const QRectF r(t.map(fg.currRect.topLeft()), t.map(fg.currRect.bottomRight()));
        // After this scale the coordinates are device pixels, as r is. The turn about the centre
        // of r is the reverse of the one in hitTestFrame, so the handles react where they are
        // drawn.
        painter.scale(1.0 / double(dpiFactor), 1.0 / double(dpiFactor));
        painter.translate(r.center());
        painter.rotate(double(fg.angle));
        painter.translate(-r.center());
        frame.draw(&painter, r);
    }
}

void FgExtract::updateCursor(Document *document)
{
    if (!document || !view)
        return;
    const FgExtractPreset &fg = document->preset.fgExtractPreset;
    float s = 0;
    if (fg.currStep == 0)
        s = float(fg.s1BrushSize) / dpiFactor * document->viewScale;
    else if (fg.currStep == 1)
        s = float(fg.s2BrushSize) / dpiFactor * document->viewScale;
    else
        return;
    const float smooth = fg.currStep == 1 ? float(fg.s2BrushSmooth) : cursorSmooth;
    if (s != cursorSize || smooth != cursorSmooth || cursorImage.isNull()) {
        // The image leaves a small rim around the circle: a diameter of 30 gives 33 pixels. Up to
        // 11 it stays 13 wide, room for the cross with its radius of 5.5.
        const int n = s > 11 ? int(s) + 3 : 13;
        cursorImage = QImage(n, n, QImage::Format_ARGB32);
        cursorImage.fill(Qt::transparent);
        QPainter painter(&cursorImage);
        painter.setRenderHint(QPainter::Antialiasing);
        BrushStamp stamp(false);
        const QPointF centre(n * 0.5, n * 0.5);
        if (s < 11) {
            stamp.setup(5.5f, 0, 100, false);
            stamp.drawCrossCursor(&painter, centre);
        } else {
            stamp.setup(s * 0.5f, 0, 100, false);
            for (int i = 0; i < 3; ++i)
                stamp.drawCursor(&painter, centre, false, false);
        }
        cursorSize = s;
        cursorSmooth = smooth;
    }
    view->setCursor(QCursor(QPixmap::fromImage(cursorImage), cursorImage.width() / 2,
                            cursorImage.height() / 2));
}

// --- Image operations (algorithms/fgextract.h) ---

void FgExtract::extract(Document *document)
{
    if (!document)
        return;
    emit extracting();
    if (FgExtractAlgo::segment(*document, work))
        smooth(document);
}

void FgExtract::smooth(Document *document)
{
    if (document && FgExtractAlgo::smoothMask(*document))
        Engine::instance()->computeOnly();
}

void FgExtract::blurExtend(Document *document)
{
    if (document)
        FgExtractAlgo::blurExtend(*document, photo);
}

// currStep still names the step being left, so call this before changing it. False means the new
// step can't be entered; changes that need no preparation return true.
bool FgExtract::stepChanged(int step)
{
    Engine *engine = Engine::instance();
    Document *document = engine->currentDocument();
    if (!document)
        return false;
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    if (step == 1) {
        if (fg.currStep == 0) {
            if (!fg.maskSmoothed.isNull() && !photo.isNull()) {
                // Coming from step 0 replaces maskPainted with the smoothed mask scaled up to the
                // photo, so earlier retouching is lost; coming back from step 2 keeps it.
                fg.maskPainted = FgExtractAlgo::scaledGrey(fg.maskSmoothed, photo.size());
                fg.compressMaskPainted();
            }
        } else if (fg.currStep == 2) {
            savedBgPath = fg.bgPath;
            document->preset.mainImg = photo;
            engine->fitInView(fitFactor);
        }
        return true;
    }
    if (step != 2 || fg.currStep != 1)
        return true;

    fg.rect = FgExtractAlgo::paintedBounds(fg.maskPainted);
    if (fg.rect.isNull())
        return false;
    FgExtractAlgo::cutObject(*document, photo);
    FgExtractAlgo::blurExtend(*document, photo);
    if (savedBgPath.isEmpty()) {
        updateToneColor(document);
        return true;
    }
    fg.bgPath = savedBgPath;
    // loadBackground decodes the path just when toneMode isn't 0, so this has to be set before the
    // call.
    fg.toneMode = 1;
    if (!loadBackground(document, true)) {
        // The remembered picture is gone: the colour background takes over.
        fg.bgPath.clear();
        fg.toneMode = 0;
        updateToneColor(document);
    }
    engine->fitInView(fitFactor);
    return true;
}

void FgExtract::resetStep()
{
    if (Document *document = Engine::instance()->currentDocument())
        FgExtractAlgo::resetStep(*document, photo);
}

bool FgExtract::decodeBackground(const QString &path, QImage &picture, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    // As a photo opens: only a RAW decode waits on a helper that may hang.
    if (!ImageOpen::isRawPath(path))
        return FgExtractAlgo::loadPicture(path, picture);
    const RawCancel cancel;
    QImage decoded;
    bool read = false;
    // The same cancel object goes to the reader and to the waiting, so stopping the wait can reach
    // the reader as well.
    const bool stopped = EngineOpen::runWithCancel(
        [&] { read = FgExtractAlgo::loadPicture(path, decoded, cancel); }, cancel);
    if (cancelled)
        *cancelled = stopped;
    if (stopped || !read)
        return false;
    picture = std::move(decoded);
    return true;
}

bool FgExtract::loadBackground(Document *document, bool keepPlacement, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (!document)
        return false;
    const FgExtractPreset &fg = document->preset.fgExtractPreset;
    QImage picture;
    // With toneMode 0 or no path the picture stays null and is passed on like that; a stopped
    // decode returns before the document is touched.
    if (fg.toneMode != 0 && !fg.bgPath.isEmpty()) {
        bool stopped = false;
        decodeBackground(fg.bgPath, picture, &stopped);
        if (cancelled)
            *cancelled = stopped;
        if (stopped)
            return false;
    }
    return setBackground(document, picture, keepPlacement);
}

bool FgExtract::setBackground(Document *document, const QImage &picture, bool keepPlacement)
{
    if (!document)
        return false;
    // The algorithm asks for a loader by path; this one ignores the path and hands over the
    // decoded picture, reporting a null one as a failed load.
    return FgExtractAlgo::loadBackground(*document, photo, keepPlacement, [&picture](const QString &, QImage &image) {
        image = picture;
        return !image.isNull();
    });
}

void FgExtract::toneFromBackground(Document *document)
{
    if (document)
        FgExtractAlgo::toneFromBackground(*document);
}

void FgExtract::updateToneColor(Document *document)
{
    if (document)
        FgExtractAlgo::updateToneColor(*document);
}

QImage FgExtract::renderResult(bool transparent)
{
    Engine *engine = Engine::instance();
    Document *document = engine->currentDocument();
    if (!document || document->preset.fgExtractPreset.object.isNull())
        return QImage();
    FgExtractPreset &fg = document->preset.fgExtractPreset;
    if (transparent)
        fg.transparentRender = true;
    engine->renderFinal();
    QImage r = engine->takeFinalRender("cut-out");
    // Nothing closes the photo during the render; should it have, there is no cut-out to make.
    if (engine->currentDocument() != document)
        return QImage();
    // renderFinal reads the panels into the edit state: take the record again.
    FgExtractPreset &now = document->preset.fgExtractPreset;
    if (r.isNull()) {
        now.transparentRender = false;
        return QImage();
    }

    const float m = FgExtractAlgo::objectMargin(now.maskPainted.isNull() ? photo.size() : now.maskPainted.size());
    const auto nearest = [](double v) { return int(std::floor(v + 0.5)); };
    // The + 1 counts both edge pixels: from 10 to 19 is 10 wide. With a margin of 5 the box then
    // starts at 5 and is 20 wide, before it is clipped to the photo.
    const double rw = now.rect.right() - now.rect.left() + 1;
    const double rh = now.rect.bottom() - now.rect.top() + 1;
    const QRect box = QRect(nearest(now.rect.left() - m), nearest(now.rect.top() - m),
                            nearest(2 * m + rw), nearest(2 * m + rh))
                          .intersected(QRect(QPoint(0, 0), photo.size()));
    // Compares the cut box with its placed width. An object enlarged from 400 to 800 gives 0.5, so
    // a 1600 wide render shrinks to 800 and the object returns to its own resolution. A reduced
    // object gives more than 1, and the render isn't enlarged.
    const float q = now.currRect.width() > 0 ? float(box.width() / now.currRect.width()) : 1.0f;
    if (q < 1.0f && q > 0.0f)
        r = r.scaled(QSize(nearest(r.width() * double(q)), nearest(r.height() * double(q))),
                     Qt::KeepAspectRatio, Qt::SmoothTransformation);

    if (transparent) {
        now.transparentRender = false;
        return r;
    }
    const QImage baked = r.convertToFormat(QImage::Format_RGB888);
    Preset &p = document->preset;
    // The opaque result becomes the document's new photo in all three images, and the crop is set
    // to its full size. The empty return value is normal here, so a caller can't tell it from a
    // failed render.
    p.originImg = baked;
    p.mainFileImg = baked;
    p.mainImg = baked;
    p.cropPreset.rect = QRectF(0, 0, baked.width(), baked.height());
    engine->updateHistogram();
    return QImage();
}
