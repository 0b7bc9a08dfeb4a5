#include "gui/labelspinbox.h"

#include "gui/gesturehook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QResizeEvent>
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
// The box places its text field when the symbols change, still under the old rules: once the
// arrows go, the field is placed again under the new ones, or a narrow box of a panel row kept
// the few pixels its arrows had left and showed a sliver of its number. Over the box the field
// keeps the box's width (a narrow column leaves none beside the arrows), and the box its size
// (the panel's sliders stay where they are).
void followHover(QAbstractSpinBox *box, QEvent *e)
{
    if (e->type() != QEvent::HoverEnter && e->type() != QEvent::HoverLeave)
        return;
    const bool over = e->type() == QEvent::HoverEnter;
    box->setButtonSymbols(over ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    box->style()->unpolish(box);
    box->style()->polish(box);
    if (!over) {
        QResizeEvent placeAgain(box->size(), box->size());
        QCoreApplication::sendEvent(box, &placeAgain);
    }
}

// Undo and redo belong to the photo's history, not to the box's text: the box keeps focus after a
// typed value, and its own text undo would record the old number as a new edit and drop the redo
// steps. Left unclaimed, the keys reach the window's shortcuts. A box in a window of its own (a
// dialog) has no such shortcuts and keeps its text undo.
bool leavesHistoryKey(const QWidget *box, QEvent *e)
{
    if (e->type() != QEvent::ShortcutOverride || !GestureHook::historyKeysClaimed(box))
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    const bool ctrlY = key->key() == Qt::Key_Y
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (!key->matches(QKeySequence::Undo) && !key->matches(QKeySequence::Redo) && !ctrlY)
        return false;
    e->ignore();
    return true;
}

// The nearest bound when `input` is a number outside [min, max]. The toolkit refuses the
// keystroke that takes a number past the maximum, so 400 typed where 150 is the most stayed 40.
bool boundPastRange(const QAbstractSpinBox *box, QString input, const QString &prefix,
                    const QString &suffix, double min, double max, double *bound)
{
    input = input.trimmed();
    if (!prefix.isEmpty() && input.startsWith(prefix))
        input.remove(0, prefix.size());
    if (!suffix.isEmpty() && input.endsWith(suffix))
        input.chop(suffix.size());
    bool ok = false;
    const double typed = box->locale().toDouble(input.trimmed(), &ok);
    if (!ok || (typed >= min && typed <= max))
        return false;
    *bound = typed > max ? max : min;
    return true;
}

template <class Box>
bool boundPastRange(const Box *box, const QString &input, double *bound)
{
    return boundPastRange(box, input, box->prefix(), box->suffix(), box->minimum(), box->maximum(), bound);
}

// Past the range is not wrong, only unfinished: Return or leaving the box takes the bound.
template <class Box>
QValidator::State allowPastRange(const Box *box, const QString &input, QValidator::State state)
{
    double bound = 0;
    if (state == QValidator::Invalid && boundPastRange(box, input, &bound))
        return QValidator::Intermediate;
    return state;
}

} // namespace

LabelSpinBox::LabelSpinBox(QWidget *parent) : QSpinBox(parent) { prepare(this); }

bool LabelSpinBox::event(QEvent *e)
{
    followHover(this, e);
    return leavesHistoryKey(this, e) || QSpinBox::event(e);
}

QValidator::State LabelSpinBox::validate(QString &input, int &pos) const
{
    return allowPastRange(this, input, QSpinBox::validate(input, pos));
}

void LabelSpinBox::fixup(QString &input) const
{
    QSpinBox::fixup(input);
    double bound = 0;
    if (boundPastRange(this, input, &bound))
        input = prefix() + textFromValue(int(bound)) + suffix();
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
    return leavesHistoryKey(this, e) || QDoubleSpinBox::event(e);
}

QValidator::State LabelDoubleSpinBox::validate(QString &input, int &pos) const
{
    return allowPastRange(this, input, QDoubleSpinBox::validate(input, pos));
}

void LabelDoubleSpinBox::fixup(QString &input) const
{
    QDoubleSpinBox::fixup(input);
    double bound = 0;
    if (boundPastRange(this, input, &bound))
        input = prefix() + textFromValue(bound) + suffix();
}

void LabelDoubleSpinBox::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QAbstractSpinBox::wheelEvent(e);
    else
        e->ignore();
}
