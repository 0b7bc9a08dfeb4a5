#include "gui/labelspinbox.h"

#include <QEvent>
#include <QStyle>
#include <QWheelEvent>

namespace {
void prepare(QAbstractSpinBox *box)
{
    box->setFocusPolicy(Qt::ClickFocus);
    // Hover events drive the arrows; they only arrive with this attribute.
    box->setAttribute(Qt::WA_Hover, true);
}

// Arrows while the pointer is over the box; re-polish so rules on buttonSymbols apply at once.
void followHover(QAbstractSpinBox *box, QEvent *e)
{
    if (e->type() != QEvent::HoverEnter && e->type() != QEvent::HoverLeave)
        return;
    box->setButtonSymbols(e->type() == QEvent::HoverEnter ? QAbstractSpinBox::UpDownArrows
                                                          : QAbstractSpinBox::NoButtons);
    box->style()->unpolish(box);
    box->style()->polish(box);
}
} // namespace

LabelSpinBox::LabelSpinBox(QWidget *parent) : QSpinBox(parent) { prepare(this); }

bool LabelSpinBox::event(QEvent *e)
{
    followHover(this, e);
    return QSpinBox::event(e);
}

void LabelSpinBox::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QAbstractSpinBox::wheelEvent(e);
    else
        e->ignore();
}

LabelDoubleSpinBox::LabelDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent) { prepare(this); }

bool LabelDoubleSpinBox::event(QEvent *e)
{
    followHover(this, e);
    return QDoubleSpinBox::event(e);
}

void LabelDoubleSpinBox::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QAbstractSpinBox::wheelEvent(e);
    else
        e->ignore();
}
