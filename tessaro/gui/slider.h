#pragma once
// The horizontal value slider of the tool panels. Unlike QSlider: a left press jumps straight to
// the pointer, a double-click on the handle restores the default, the wheel acts only with focus,
// it fades while disabled, and every release records an undo step.

#include <QPointer>
#include <QSlider>

class QGraphicsOpacityEffect;

class Slider : public QSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);

    void setDefaultValue(int value);
    bool hasDefault() const { return hasDefaultValue; }
    int defaultValueSet() const { return defaultValue; }
    // Sets the value to the default (with valueChanged) when one was given.
    void resetToDefault();

    // Drops the fade effect, for owners that fade the slider together with their own frame.
    void removeOpacityEffect();
    // The current fade, 1 when the effect was removed.
    qreal opacity() const;

protected slots:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    // Repeats `e` as a middle-button event: the style's absolute-set button.
    void forwardAsMiddleButton(QMouseEvent *e, Qt::MouseButtons buttons);

    QPointer<QGraphicsOpacityEffect> opacityEffect;
    bool hasDefaultValue = false;
    int defaultValue = 0;
};

// A name for the style sheet: pages left and right of the handle have their own pictures.
class SubSlider : public Slider {
    Q_OBJECT
public:
    explicit SubSlider(QWidget *parent = nullptr) : Slider(parent) {}
};

// The filled part runs from the centre of the groove to the handle.
class SubCenterSlider : public Slider {
    Q_OBJECT
public:
    explicit SubCenterSlider(QWidget *parent = nullptr) : Slider(parent) {}

protected:
    void resizeEvent(QResizeEvent *e) override;
};
