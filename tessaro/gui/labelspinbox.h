#pragma once
// Spin boxes that read like labels until the pointer is over them (the style sheet selects on
// buttonSymbols), take focus only by click and leave the wheel to the panel unless focused.

#include <QDoubleSpinBox>
#include <QSpinBox>

class LabelSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit LabelSpinBox(QWidget *parent = nullptr);

public slots:
    bool event(QEvent *e) override;

protected slots:
    void wheelEvent(QWheelEvent *e) override;
};

class LabelDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit LabelDoubleSpinBox(QWidget *parent = nullptr);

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
