/*
 * Rewrites left presses and releases as middle-button events before QSlider sees them, while the
 * moves in between reach it unchanged. Press and release must be rewritten as a pair.
 * GestureHook::ended runs last in a release, once QSlider has finished with the event. The centred
 * variant changes only the style sheet and inherits all mouse handling.
 */
#include "gui/slider.h"

#include "gui/gesturehook.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

Slider::Slider(QWidget *parent) : QSlider(parent), opacityEffect(new QGraphicsOpacityEffect(this))
{
    setGraphicsEffect(opacityEffect);
}

void Slider::setDefaultValue(int value)
{
    // A separate flag, because 0 or a negative number can be a real default.
    hasDefaultValue = true;
    defaultValue = value;
}

void Slider::resetToDefault()
{
    if (hasDefaultValue)
        setValue(defaultValue);
}

void Slider::removeOpacityEffect()
{
    // setGraphicsEffect deletes the old effect; the guarded pointer clears itself.
    setGraphicsEffect(nullptr);
    opacityEffect = nullptr;
}

qreal Slider::opacity() const { return opacityEffect ? opacityEffect->opacity() : 1.0; }

void Slider::forwardAsMiddleButton(QMouseEvent *e, Qt::MouseButtons buttons)
{
    // QSlider ignores a press when buttons() holds more than the pressed button, and a release
    // while any button is still held, so callers pass the middle button alone or none.
    QMouseEvent middle(e->type(), e->localPos(), e->windowPos(), e->screenPos(), Qt::MiddleButton,
                       buttons, e->modifiers(), e->source());
    middle.setTimestamp(e->timestamp());
    if (e->type() == QEvent::MouseButtonPress)
        QSlider::mousePressEvent(&middle);
    else
        QSlider::mouseReleaseEvent(&middle);
    // Hands the verdict back, so an event QSlider ignored, such as a press on an empty range,
    // still goes on to the parent.
    e->setAccepted(middle.isAccepted());
}

void Slider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        forwardAsMiddleButton(e, Qt::MiddleButton);
    else
        QSlider::mousePressEvent(e);
}

void Slider::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        forwardAsMiddleButton(e, Qt::NoButton);
    else
        QSlider::mouseReleaseEvent(e);
    // One gesture, one undo step.
    GestureHook::ended();
}

// The base handler is not called, because it would treat the second click as another press. The
// release that follows still ends the gesture.
void Slider::mouseDoubleClickEvent(QMouseEvent *e)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint pos(qRound(e->localPos().x()), qRound(e->localPos().y()));
    if (e->button() == Qt::LeftButton && handle.contains(pos) && hasDefaultValue)
        setValue(defaultValue);
}

void Slider::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QAbstractSlider::wheelEvent(e);
    else
        e->ignore(); // the surrounding panel scrolls instead
}

void Slider::paintEvent(QPaintEvent *e)
{
    // Owners such as the effect-strength bar remove the effect and fade the slider themselves.
    if (opacityEffect) {
        // Written only on a change, so a steady state schedules no further repaint.
        const qreal target = testAttribute(Qt::WA_Disabled) ? 0.6 : 1.0;
        if (!qFuzzyCompare(opacityEffect->opacity(), target))
            opacityEffect->setOpacity(target);
    }
    QSlider::paintEvent(e);
}

void SubCenterSlider::resizeEvent(QResizeEvent *e)
{
    // At a width of 200 both margins are 100 px: the page before the handle starts at the centre
    // and the page after it ends there, so only the stretch between centre and handle is filled.
    const QString half = QString::number(width() / 2);
    setStyleSheet(QStringLiteral("SubCenterSlider::add-page:horizontal { margin-right: ") + half
                  + QStringLiteral("px;}") + QStringLiteral("SubCenterSlider::sub-page:horizontal { margin-left: ")
                  + half + QStringLiteral("px;}"));
    style()->unpolish(this);
    style()->polish(this);
    Slider::resizeEvent(e);
}
