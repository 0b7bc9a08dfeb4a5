/*
 * Edits a decimal number with an optional suffix, keeping the current value in the line edit's
 * text rather than in a field. SetValue clamps and formats into that text and Value parses it
 * back; steps, wheel, focus loss and format changes go through this pair. FOldValue holds the last
 * number that parsed, as the fallback for unreadable input, and m_settingText lets the text
 * handler tell SetValue's writes from the user's.
 */
#include "decimalspinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QWheelEvent>
#include <cmath>

namespace {
QChar decimalSeparator()
{
    return QLocale().decimalPoint();
}
} // namespace

TsTolvDecimalSpinEdit::TsTolvDecimalSpinEdit(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TsTolvDecimalSpinEdit::textChangedByUser);
    FOldValue = FMinValue;
    SetValue(FMinValue);
}

bool TsTolvDecimalSpinEdit::isNumberChar(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char(',')
        || c == QLatin1Char('-') || c == QLatin1Char('.') || c == decimalSeparator();
}

double TsTolvDecimalSpinEdit::ClampValue(double x) const
{
    // Equal bounds mean no limit: with 0 and 0, 250 passes unchanged.
    if (FMinValue == FMaxValue)
        return x;
    if (x < FMinValue)
        return FMinValue;
    if (x > FMaxValue)
        return FMaxValue;
    return x;
}

QString TsTolvDecimalSpinEdit::NormalizeDecimalText(const QString &text, bool allowSeparators)
{
    const QChar sep = decimalSeparator();
    QString out;
    for (QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-'))
            out += c;
        else if (allowSeparators && (c == QLatin1Char('.') || c == QLatin1Char(',') || c == sep))
            out += sep;
    }
    return out;
}

// Takes the leading run of number characters, "12.5" from "12.5 mm", so a suffix must not start
// with a digit, sign, point or comma.
QString TsTolvDecimalSpinEdit::TextTrim() const
{
    const QString t = lineEdit()->text();
    int i = 0;
    while (i < t.size() && isNumberChar(t[i]))
        ++i;
    return t.left(i);
}

// Reading does not clamp: with a maximum of 100, a typed 500 is returned as 500 until focus
// leaves. It can also rewrite the text: "1.2.3" does not parse and is replaced by the last good
// value.
double TsTolvDecimalSpinEdit::Value()
{
    double result = FMinValue;
    if (lineEdit()->text().isEmpty())
        return result;
    const QString number = TextTrim();
    if (!number.isEmpty()) {
        QLocale loc;
        loc.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = loc.toDouble(NormalizeDecimalText(number, true), &ok);
        if (ok && std::isfinite(v)) {
            result = v;
            FOldValue = v;
        } else {
            result = ClampValue(FOldValue);
            SetValue(result);
        }
    }
    return result;
}

void TsTolvDecimalSpinEdit::SetValue(double x)
{
    NextUpExists = false;
    QLocale loc;
    // Grouping would break the round trip: where the point is the decimal sign, "1,234.5" becomes
    // "1.234.5" in NormalizeDecimalText, which does not parse.
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString text = loc.toString(ClampValue(x), 'f', qBound(0, fDecimalPlaces, 18)) + FAddChar;
    m_settingText = true;
    lineEdit()->setText(text);
    m_settingText = false;
}

void TsTolvDecimalSpinEdit::SetDecimalPlaces(int places)
{
    if (places == fDecimalPlaces)
        return;
    // The text holds only the rounded number: 1.27 reduced to one place becomes 1.3, and going
    // back to two places gives 1.30.
    const double v = Value();
    fDecimalPlaces = places;
    SetValue(ClampValue(v));
}

void TsTolvDecimalSpinEdit::SetAddChar(const QString &suffix)
{
    const QString s = suffix == QString(QChar(0)) ? QString() : suffix;
    if (s == FAddChar)
        return;
    const double v = Value();
    FAddChar = s;
    SetValue(v);
}

void TsTolvDecimalSpinEdit::StepUp()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    if (onUpClick) {
        onUpClick();
        return;
    }
    const double target = NextUpExists ? NextUpValue : Value() + FIncrement;
    SetValue(target);
    NextUpExists = false;
}

void TsTolvDecimalSpinEdit::StepDown()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    if (onDownClick) {
        onDownClick();
        return;
    }
    NextUpExists = false;
    const double v = Value();
    // Remembers a value cut off by the minimum: with minimum 1, increment 10 and value 5, down
    // shows 1 and the next up returns to 5 instead of 11. The flag is set after SetValue, which
    // clears it.
    if (FMinValue != FMaxValue && FMinValue > v - FIncrement && v != FMinValue) {
        SetValue(v - FIncrement);
        NextUpValue = v;
        NextUpExists = true;
    } else {
        SetValue(v - FIncrement);
    }
}

void TsTolvDecimalSpinEdit::stepBy(int steps)
{
    for (int i = 0; i < steps; ++i)
        StepUp();
    for (int i = 0; i > steps; --i)
        StepDown();
}

QAbstractSpinBox::StepEnabled TsTolvDecimalSpinEdit::stepEnabled() const
{
    // Both arrows stay active at the limits, so onUpClick and onDownClick can still be reached
    // there.
    return StepUpEnabled | StepDownEnabled;
}

void TsTolvDecimalSpinEdit::textChangedByUser(const QString &text)
{
    if (!m_settingText)
        NextUpExists = false;
    // Typing 7 over a fully selected "5 mm" leaves "7"; the suffix is put back and the caret set
    // behind the 7, since digits typed after the suffix would not be read. Blocking signals keeps
    // setText from re-entering this slot.
    if (!m_settingText && hasFocus() && !FAddChar.isEmpty() && !text.isEmpty() && !text.endsWith(FAddChar)) {
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(text + FAddChar);
        lineEdit()->setCursorPosition(text.size());
    }
    emit changed();
}

void TsTolvDecimalSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // no character; the dialog may still use the key
        return;
    }
    const QString text = event->text();
    if (text.size() != 1 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QAbstractSpinBox::keyPressEvent(event); // navigation, shortcuts, stepping keys
        return;
    }
    const QChar c = text[0];
    const QChar sep = decimalSeparator();
    const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
    bool acceptable = digit || sign || c == sep || control;
    const QString current = lineEdit()->text();
    const int caret = lineEdit()->cursorPosition();
    if (c == sep) {
        if (fDecimalPlaces < 1 || current.contains(sep))
            acceptable = false;
        // A separator in front of a sign, as in ".-5", would not parse.
        for (int i = caret; i < current.size() && acceptable; ++i)
            if (current[i] == QLatin1Char('+') || current[i] == QLatin1Char('-'))
                acceptable = false;
    }
    if (sign && (caret != 0 || current.contains(QLatin1Char('+')) || current.contains(QLatin1Char('-'))))
        acceptable = false;
    if (!acceptable) {
        event->accept();
        return;
    }
    if (!m_editorEnabled && (!control || c == QLatin1Char('\b'))) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TsTolvDecimalSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    const double v = Value();
    // Value does not clamp, so an out-of-range entry is corrected here; an empty field reads as
    // FMinValue and stays empty.
    if (ClampValue(v) != v)
        SetValue(v);
}

void TsTolvDecimalSpinEdit::wheelEvent(QWheelEvent *event)
{
    // A wheel notch is 120 units: 240 with an increment of 0.5 adds 1.0, while less than 120
    // divides to 0 and changes nothing.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        SetValue(Value() + notches * FIncrement);
    event->accept();
}
