#pragma once
// Spin boxes that read like labels until the pointer is over them (the style sheet selects on
// buttonSymbols; arrows come only where the whole number still fits beside them), take focus only by click and leave the wheel to the panel unless focused. A
// number typed past the range becomes the nearest bound. Inside the window that keeps the photo's
// history (GestureHook::claimHistoryKeys) they leave Ctrl+Z and Ctrl+Y to its shortcuts; anywhere
// else they keep their own text undo.

#include <QDoubleSpinBox>
#include <QSpinBox>

class LabelSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit LabelSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

public slots:
    bool event(QEvent *e) override;

protected slots:
    void wheelEvent(QWheelEvent *e) override;
};

class LabelDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit LabelDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

public slots:
    bool event(QEvent *e) override;

protected slots:
    void wheelEvent(QWheelEvent *e) override;
};

// The zoom box of the view controls: framed by the style sheet even without buttons.
class AlterDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit AlterDoubleSpinBox(QWidget *parent = nullptr) : QDoubleSpinBox(parent) {}
};
