/*
 * Builds a bar with a slider between two labels and a small button, and slides it in and out with
 * one timer. animateShow and animateHide pick a direction and a target x; each tick of
 * animationTimeout then shifts the bar, steps its opacity and stops at the target. Slides are
 * relative to the current x: a hidden bar is expected 50 px right of its resting place, where a
 * slide-out leaves it or prepareSlideIn puts it. Slider changes travel on as valueChanged, except
 * those made through setValue and setDefaultValue.
 */
#include "gui/effectsslider.h"

#include "gui/slider.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// The 18 px border slices the rounded picture; the negative padding gives the height back to the
// contents, which would otherwise be squeezed to nothing in a 36 px bar.
const char *const kFrameSheet = "QWidget#EffectsSlider {\n"
                                "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBg.png);\n"
                                "\tborder-width: 18px;\n"
                                "\tpadding: -18px 0px;\n"
                                "}";

// The plain QWidget rule keeps the slider's own background transparent, so the frame's picture
// shows through. The sub-page is the groove left of the handle, the add-page the groove right of
// it.
const char *const kSliderSheet =
    "QWidget {\n"
    "\tbackground: rgba(0, 0, 0, 0);\n"
    "}\n"
    "\n"
    "Slider::groove:horizontal {\n"
    "    height: 18px;\n"
    "\tposition: absolute;\n"
    "\ttop: 0px;\n"
    "\tborder-width: 0px 4px 0px 4px;\n"
    "\tpadding-left: -1px;\n"
    "\tpadding-right: -1px;\n"
    "}\n"
    "\n"
    "Slider::handle:horizontal {\n"
    "    background-image: url(:/styles/dark/resources/styles/dark/effectsSliderHandle.png);\n"
    "\theight: 18px;\n"
    "\twidth: 18px;\n"
    "\tmargin-left: -1px;\n"
    "\tmargin-right: -1px;\n"
    "\ttop: 0px;\n"
    "}\n"
    "\n"
    "Slider::handle:horizontal:hover {\n"
    "    background-image: url(:/styles/dark/resources/styles/dark/effectsSliderHandle.png);\n"
    "}\n"
    "\n"
    "SubSlider::groove:horizontal {\n"
    "    border: 0px;\n"
    "\tpadding: 0px;\n"
    "}\n"
    "\n"
    "SubSlider::add-page:horizontal {\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderRight.png);\n"
    "\tborder-width: 0px 4px 0px 0px;\n"
    "}\n"
    "\n"
    "SubSlider::sub-page:horizontal {\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderLeft.png);\n"
    "\tborder-width: 0px 0px 0px 4px;\n"
    "}";

const char *const kButtonSheet =
    "QPushButton {\n"
    "    background: none;\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnNormal.png);\n"
    "}\n"
    "\n"
    "QPushButton:hover {\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnHover.png);\n"
    "}\n"
    "\n"
    "QPushButton:pressed {\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnPressed.png);\n"
    "}\n"
    "\n"
    "QPushButton:pressed:hover {\n"
    "    border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnPressed.png);\n"
    "}\n";

const char *const kLabelSheet = "color: rgb(228, 228, 228);";
} // namespace

EffectsSlider::EffectsSlider(QWidget *parent) : QFrame(parent)
{
    // The form comes first: the lines below use its widgets, and connectSlotsByName can bind
    // on_pushButton_clicked only once a child named pushButton exists.
    buildForm();
    QMetaObject::connectSlotsByName(this);

    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(0);
    setGraphicsEffect(opacityEffect);
    // The frame fades as a whole; a second effect on the slider would fade it twice.
    ui.strengthSlider->removeOpacityEffect();

    connect(ui.strengthSlider, &QAbstractSlider::valueChanged, this, &EffectsSlider::valueChanged);
    connect(&animationTimer, &QTimer::timeout, this, &EffectsSlider::animationTimeout);
}

void EffectsSlider::buildForm()
{
    // The selector in kFrameSheet matches this object name; under another name the frame would
    // lose its picture and padding.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EffectsSlider"));
    resize(372, 36);
    setStyleSheet(QString::fromLatin1(kFrameSheet));
    setWindowFlags(Qt::FramelessWindowHint);
    setAutoFillBackground(true);

    ui.gridLayout = new QGridLayout(this);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui.gridLayout->setHorizontalSpacing(9);
    // The 4 px above and below plus the slider's minimum height of 28 px make up the bar's 36 px.
    ui.gridLayout->setContentsMargins(0, 4, 0, 4);

    ui.label = new QLabel(this);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.label->setStyleSheet(QString::fromLatin1(kLabelSheet));
    ui.label->setFont(QApplication::font());
    ui.gridLayout->addWidget(ui.label, 0, 0);

    ui.strengthSlider = new SubSlider(this);
    ui.strengthSlider->setObjectName(QStringLiteral("strengthSlider"));
    ui.strengthSlider->setMinimumSize(0, 28);
    ui.strengthSlider->setStyleSheet(QString::fromLatin1(kSliderSheet));
    ui.strengthSlider->setOrientation(Qt::Horizontal);
    // The range is set before the value: QAbstractSlider starts with 0 to 99 and would clamp the
    // 100 below to 99.
    ui.strengthSlider->setRange(0, 100);
    ui.strengthSlider->setSingleStep(5);
    ui.strengthSlider->setPageStep(5);
    ui.strengthSlider->setValue(100);
    ui.strengthSlider->setDefaultValue(100);
    ui.gridLayout->addWidget(ui.strengthSlider, 0, 1);

    ui.label_2 = new QLabel(this);
    ui.label_2->setObjectName(QStringLiteral("label_2"));
    ui.label_2->setStyleSheet(QString::fromLatin1(kLabelSheet));
    ui.label_2->setFont(QApplication::font());
    ui.gridLayout->addWidget(ui.label_2, 0, 2);

    ui.pushButton = new QPushButton(this);
    ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    ui.pushButton->setMinimumSize(18, 18);
    ui.pushButton->setMaximumSize(18, 18);
    ui.pushButton->setStyleSheet(QString::fromLatin1(kButtonSheet));
    ui.gridLayout->addWidget(ui.pushButton, 0, 3);

    setWindowTitle(QCoreApplication::translate("EffectsSlider", "Form"));
    ui.label->setText(QCoreApplication::translate("EffectsSlider", "Original"));
    ui.label_2->setText(QCoreApplication::translate("EffectsSlider", "Effect"));
    ui.pushButton->setText(QString());
}

int EffectsSlider::value() const { return ui.strengthSlider->value(); }

void EffectsSlider::setValue(int v)
{
    // Blocked so that a value set by code does not come back as valueChanged; the blocker restores
    // the slider's earlier state when it leaves scope.
    const QSignalBlocker blocker(ui.strengthSlider);
    ui.strengthSlider->setValue(v);
}

void EffectsSlider::setDefaultValue(int v)
{
    const QSignalBlocker blocker(ui.strengthSlider);
    ui.strengthSlider->setDefaultValue(v);
}

void EffectsSlider::resetToDefault() { ui.strengthSlider->resetToDefault(); }

void EffectsSlider::setLabels(const QString &left, const QString &right)
{
    ui.label->setText(left);
    ui.label_2->setText(right);
}

void EffectsSlider::setEffectLabelVisible(bool visible) { ui.label_2->setVisible(visible); }

qreal EffectsSlider::opacity() const { return opacityEffect->opacity(); }

void EffectsSlider::setOpacity(float value) { opacityEffect->setOpacity(value); }

void EffectsSlider::animateShow()
{
    if (animationTimer.isActive()) {
        if (animationState == SlidingIn)
            return;
        // A show request while sliding out turns the slide around towards the resting place.
        animationState = SlidingIn;
        // With a resting place of 300, the slide-out aims at 350. Turned around at 320 and opacity
        // 0.6, it aims at 300 again, and four ticks bring back full opacity. Timer, position and
        // opacity simply carry on, so nothing jumps.
        slideTargetX -= kSlideDistance;
        return;
    }
    if (!isHidden())
        return;
    // The bar must already stand 50 px right of its resting place: from 350 it slides to 300 in
    // ten ticks.
    slideTargetX = x() - kSlideDistance;
    animationState = SlidingIn;
    // Made transparent before show, so the bar cannot flash at full opacity.
    setOpacity(0);
    show();
    animationTimer.start(kStepMs);
}

void EffectsSlider::animateHide()
{
    if (animationTimer.isActive()) {
        if (animationState == SlidingOut)
            return;
        // A hide request while sliding in turns the slide around: the bar ends hidden, 50 px
        // right of its resting place, like after any slide-out.
        animationState = SlidingOut;
        slideTargetX += kSlideDistance;
        return;
    }
    if (isHidden())
        return;
    animationState = SlidingOut;
    slideTargetX = x() + kSlideDistance;
    animationTimer.start(kStepMs);
}

void EffectsSlider::animateVisible(bool show)
{
    if (show)
        animateShow();
    else
        animateHide();
}

// The shift is relative, so put the bar at its resting place before each call. The opacity test
// leaves a bar that is visible or partly faded in where it is.
void EffectsSlider::prepareSlideIn()
{
    if (opacityEffect->opacity() == 0.0)
        move(x() + kSlideDistance, y());
}

void EffectsSlider::animationTimeout()
{
    const float current = static_cast<float>(opacityEffect->opacity());
    if (animationState == SlidingIn) {
        move(x() - kStepPixels, y());
        setOpacity(qMin(current + 0.1f, 1.0f));
        // Steps of 5 px hit a target 50 px away exactly; the inequality also ends the slide if the
        // bar was moved past the target meanwhile.
        if (x() <= slideTargetX) {
            animationTimer.stop();
            animationState = Idle;
            show();
        }
    } else {
        move(x() + kStepPixels, y());
        setOpacity(qMax(current - 0.1f, 0.0f));
        if (x() >= slideTargetX) {
            animationTimer.stop();
            animationState = Idle;
            hide();
        }
    }
}

// The button hides nothing itself: whoever listens to hiden decides whether to slide the bar out.
void EffectsSlider::on_pushButton_clicked() { emit hiden(); }

void EffectsSlider::hideEvent(QHideEvent *e)
{
    // Repeated float steps of 0.1 need not end at exactly 0, which prepareSlideIn compares
    // against, so hiding sets it outright. Spontaneous hides come from the window system, such as
    // minimising, and keep the opacity for when the window returns.
    if (!e->spontaneous())
        setOpacity(0);
    QFrame::hideEvent(e);
}
