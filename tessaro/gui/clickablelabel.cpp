#include "gui/clickablelabel.h"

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
    // Any button: the links also answer a right click.
    emit clicked();
}

void ClickableLabel::setUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}
