/*
 * Keeps one frame widget that highlight moves around a pair of controls and fades through its
 * border colour. highlight stores the controls, places the frame and starts a timer; timerEvent
 * advances the animation, while an application-wide event filter keeps the frame in place when the
 * controls or their parent change. The controls must share a parent, because their geometries are
 * combined in its coordinates.
 */
#include "gui/frameoutline.h"

#include "app/globals.h"

#include <QApplication>
#include <QEvent>
#include <QTimerEvent>

namespace {
// Cleared by Qt when the outline dies with the widget that currently parents it.
QPointer<FrameOutline> g_outline;

const float kTick = 0.016f;
const float kFadeInEnd = 0.5f;
const float kHoldEnd = 3.5f;
const float kEnd = 6.5f;

QString borderColour(int alpha)
{
    return QStringLiteral("border-color: rgba(255, 127, 0, %1);").arg(alpha);
}

FrameOutline *ensureShared()
{
    if (!g_outline)
        g_outline = new FrameOutline(mainWindowInstance);
    return g_outline;
}
} // namespace

FrameOutline::FrameOutline(QWidget *parent)
    : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("FrameOutline"));
}

FrameOutline::~FrameOutline()
{
    if (animationTimer.isActive())
        animationTimer.stop();
}

FrameOutline *FrameOutline::shared() { return g_outline; }

void FrameOutline::highlight(QWidget *from, QWidget *to, int margin)
{
    FrameOutline *outline = ensureShared();
    outline->from = from;
    outline->margin = margin;
    outline->to = to;
    outline->placeAround();
    outline->elapsed = 0.0f;
    outline->shownAlpha = -1;
    if (from)
        outline->setParent(from->parentWidget());
    // setParent hides a widget that it moves to a new parent, so show has to come after it.
    outline->show();
    outline->raise();
    outline->animationTimer.start(16, outline);
}

void FrameOutline::hideOutline()
{
    // The timer is left running: the animation goes on out of sight until it ends.
    ensureShared()->hide();
}

// With margin 0, controls at (10, 20) sized 80x20 and (100, 22) sized 60x24 give an outline at (5,
// 18) sized 159x32.
void FrameOutline::placeAround()
{
    if (!from || !to)
        return;
    const QRect a = from->geometry();
    const QRect b = to->geometry();
    const int top = qMin(a.y(), b.y());
    const int bottom = qMax(a.y() + a.height(), b.y() + b.height());
    move(a.x() - margin - 5, top - margin - 2);
    resize(b.right() - a.x() + 10 + 2 * margin, bottom - top + 6 + 2 * margin);
}

// Gives 127 at 0.25 s, 255 during the hold and 127 again at 5 s; at 6.4 s the formula yields 8,
// which is raised to 10.
int FrameOutline::alphaAt(float e)
{
    if (e < kFadeInEnd)
        return int(e * 2 * 255);
    if (e < kHoldEnd)
        return 255;
    if (e < kEnd)
        return qMax(10, int((1 - (e - 0.5f - 3) / 3) * 255));
    return 0;
}

void FrameOutline::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != animationTimer.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    // Time is counted in ticks, not read from a clock, so late ticks lengthen the animation.
    elapsed += kTick;
    if (elapsed >= kEnd) {
        setStyleSheet(borderColour(0));
        shownAlpha = 0;
        animationTimer.stop();
        elapsed = 0.0f;
        from = nullptr;
        to = nullptr;
        hide();
        return;
    }
    // A new style sheet polishes the outline again and lays out and repaints what lies under
    // it: only when the colour changes (not through the 3 s hold).
    const int alpha = alphaAt(elapsed);
    if (alpha == shownAlpha)
        return;
    setStyleSheet(borderColour(alpha));
    shownAlpha = alpha;
}

bool FrameOutline::eventFilter(QObject *watched, QEvent *event)
{
    if (watched) {
        if ((event->type() == QEvent::Resize && watched == parentWidget())
            || (from && watched == from) || (to && watched == to))
            placeAround();
    }
    return QFrame::eventFilter(watched, event);
}
