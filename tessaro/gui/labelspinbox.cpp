#include "gui/labelspinbox.h"

#include "gui/gesturehook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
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

// Whether the box's text field shows the widest of `numbers` whole: the field's own margins of
// 2 px a side and a pixel for the cursor.
bool fieldHolds(const QAbstractSpinBox *box, const QStringList &numbers)
{
    const QLineEdit *field = box->findChild<QLineEdit *>();
    if (!field)
        return true;
    const QFontMetrics metrics(field->font());
    int widest = 0;
    for (const QString &number : numbers)
        widest = qMax(widest, metrics.horizontalAdvance(number));
    const QMargins margins = field->textMargins() + field->contentsMargins();
    return field->width() - margins.left() - margins.right() - 5 >= widest;
}

void showArrows(QAbstractSpinBox *box, bool show)
{
    box->setButtonSymbols(show ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    box->style()->unpolish(box);
    box->style()->polish(box);
    // The box placed its text field under the rules before the polish: place it again.
    QResizeEvent placeAgain(box->size(), box->size());
    QCoreApplication::sendEvent(box, &placeAgain);
}

// Arrows while the pointer is over the box, where they leave room for its widest number (the
// extremes of its range or what it shows): a narrow box of a panel row keeps the whole number and
// no arrows (its keys and the wheel still step it), rather than arrows over its last digits. The
// box keeps its size either way (the panel's sliders stay where they are).
template <class Numbers>
void followHover(QAbstractSpinBox *box, QEvent *e, const Numbers &numbers)
{
    if (e->type() != QEvent::HoverEnter && e->type() != QEvent::HoverLeave)
        return;
    const bool over = e->type() == QEvent::HoverEnter;
    showArrows(box, over);
    if (over && !fieldHolds(box, numbers()))
        showArrows(box, false);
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
    followHover(this, e, [this] {
        return QStringList{prefix() + textFromValue(minimum()) + suffix(),
                           prefix() + textFromValue(maximum()) + suffix(), text()};
    });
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
    followHover(this, e, [this] {
        return QStringList{prefix() + textFromValue(minimum()) + suffix(),
                           prefix() + textFromValue(maximum()) + suffix(), text()};
    });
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
