#pragma once
// A decimal number field with up and down buttons: limits, a step, a fixed number of decimals,
// an optional suffix and a key filter. A down-step cut short by the minimum remembers where it
// came from, so the next up-step returns there.

#include <QAbstractSpinBox>
#include <functional>

class TsTolvDecimalSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TsTolvDecimalSpinEdit(QWidget *parent = nullptr);
    using QAbstractSpinBox::lineEdit;

    double Increment() const { return FIncrement; }
    void setIncrement(double v) { FIncrement = v; }
    double MinValue() const { return FMinValue; }
    void setMinValue(double v) { FMinValue = v; }
    double MaxValue() const { return FMaxValue; }
    void setMaxValue(double v) { FMaxValue = v; }

    // Parses the text; an unreadable text falls back to the last good value and is rewritten.
    double Value();
    void SetValue(double x);

    int DecimalPlaces() const { return fDecimalPlaces; }
    void SetDecimalPlaces(int places);
    QString AddChar() const { return FAddChar; }
    void SetAddChar(const QString &suffix);
    // The text without the suffix.
    QString TextTrim() const;

    double ClampValue(double x) const;
    void StepUp();
    void StepDown();

    // Typing into the field; the buttons and the wheel still work when it is off.
    void setEditorEnabled(bool on) { m_editorEnabled = on; }
    bool editorEnabled() const { return m_editorEnabled; }
    // When set, the buttons call these instead of stepping.
    std::function<void()> onUpClick;
    std::function<void()> onDownClick;

    // Keeps "+", "-" and digits; with separators allowed each ".", "," and the locale's separator
    // becomes the locale's separator; drops everything else.
    static QString NormalizeDecimalText(const QString &text, bool allowSeparators);

    void stepBy(int steps) override;

signals:
    // The text changed (typing, stepping or setting the value).
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void textChangedByUser(const QString &text);
    static bool isNumberChar(QChar c);

    QString FAddChar;
    double FOldValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    double FIncrement = 1;
    int fDecimalPlaces = 2;
    bool NextUpExists = false;
    double NextUpValue = 0;
    bool m_editorEnabled = true;
    bool m_settingText = false;
};
