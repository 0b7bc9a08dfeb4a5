#pragma once
// The floating strength bar ("Original" ... "Effect", 0 to 100) that the effects and LUT panels lay
// over their picture lists. It slides in from the right while fading in and slides out to the
// right while fading out: 10 steps of 5 px and 0.1 opacity, 10 ms apart.

#include <QFrame>
#include <QTimer>

class QGraphicsOpacityEffect;
class QGridLayout;
class QLabel;
class QPushButton;
class SubSlider;

class EffectsSlider : public QFrame {
    Q_OBJECT
public:
    explicit EffectsSlider(QWidget *parent = nullptr);

    int value() const;
    // Neither emits valueChanged.
    void setValue(int v);
    void setDefaultValue(int v);
    // Emits valueChanged when the value changes.
    void resetToDefault();

    void setLabels(const QString &left, const QString &right);
    void setEffectLabelVisible(bool visible);

    void animateShow();
    void animateHide();
    void animateVisible(bool show);
    // Places a bar that has not faded in yet 50 px right, where the next slide-in starts.
    void prepareSlideIn();

    qreal opacity() const;
    bool isAnimating() const { return animationTimer.isActive(); }

signals:
    void valueChanged(int value);
    void hiden();

public slots:
    void on_pushButton_clicked();
    void animationTimeout();

protected slots:
    void hideEvent(QHideEvent *e) override;

private:
    enum { Idle = 0, SlidingOut = 1, SlidingIn = 2 };
    static constexpr int kSlideDistance = 50;
    static constexpr int kStepPixels = 5;
    static constexpr int kStepMs = 10;

    struct Form {
        QGridLayout *gridLayout = nullptr;
        QLabel *label = nullptr;
        SubSlider *strengthSlider = nullptr;
        QLabel *label_2 = nullptr;
        QPushButton *pushButton = nullptr;
    };
    void buildForm();
    void setOpacity(float value);

    Form ui;
    int slideTargetX = 0;
    QTimer animationTimer;
    int animationState = Idle;
    QGraphicsOpacityEffect *opacityEffect = nullptr;
};
