#include "gui/clickablelabel.h"

#include "gui/gesturehook.h"

#include <QEvent>
#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent, Qt::WindowFlags())
{
    setCursor(Qt::PointingHandCursor);
    setUnderline(true);
    installEventFilter(this);
}

void ClickableLabel::setHoverUnderline(bool on)
{
    setUnderline(!on);
    underlineOnHover = on;
    setAttribute(Qt::WA_MouseTracking, on);
}

bool ClickableLabel::eventFilter(QObject *watched, QEvent *event)
{
    const bool result = QLabel::eventFilter(watched, event);
    if (underlineOnHover && watched == this) {
        if (event->type() == QEvent::Enter)
            setUnderline(true);
        else if (event->type() == QEvent::Leave)
            setUnderline(false);
    }
    return result;
}

void ClickableLabel::mousePressEvent(QMouseEvent *)
{
    // Any button: the links also answer a right click. A click is one gesture: what it changes
    // (a panel's "Reset all") is an undo step of its own, apart from whatever the press left
    // unrecorded before it.
    GestureHook::ended();
    emit clicked();
    GestureHook::ended();
}

void ClickableLabel::setUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}
