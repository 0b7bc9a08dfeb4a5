#include "gui/labelspinbox.h"

#include <QEvent>
#include <QKeyEvent>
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

// Undo and redo belong to the photo's history, not to the box's text: the box keeps focus after a
// typed value, and its own text undo would record the old number as a new edit and drop the redo
// steps. Left unclaimed, the keys reach the window's shortcuts.
bool leavesHistoryKey(QEvent *e)
{
    if (e->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    const bool ctrlY = key->key() == Qt::Key_Y
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (!key->matches(QKeySequence::Undo) && !key->matches(QKeySequence::Redo) && !ctrlY)
        return false;
    e->ignore();
    return true;
}
} // namespace

LabelSpinBox::LabelSpinBox(QWidget *parent) : QSpinBox(parent) { prepare(this); }

bool LabelSpinBox::event(QEvent *e)
{
    followHover(this, e);
    return leavesHistoryKey(e) || QSpinBox::event(e);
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
    return leavesHistoryKey(e) || QDoubleSpinBox::event(e);
}

void LabelDoubleSpinBox::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QAbstractSpinBox::wheelEvent(e);
    else
        e->ignore();
}
