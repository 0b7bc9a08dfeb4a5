/*
 * Pairs a strength bar with a round button over a window, so that one stands in for the other. The
 * button's checked state decides which is out, and a bar that goes by itself reports back through
 * that state. The preview strip has to be set before place(), which does nothing without it. The
 * window may free both widgets, so guarded pointers hold them.
 */
#include "panels/floatingstrength.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>

namespace {

const char *const ToggleStyle =
    "QWidget {background: rgba(0, 0, 0, 0);}"
    "QPushButton {border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnHideNormal.png);}"
    "QPushButton:hover {border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnHideHover.png);}"
    "QPushButton:pressed {border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnHidePressed.png);}"
    "QPushButton:pressed:hover {border-image: url(:/styles/dark/resources/styles/dark/effectsSliderBtnHidePressed.png);}";

} // namespace

FloatingStrength::FloatingStrength(QWidget *window, QObject *owner)
    : QObject(owner)
    , m_slider(new EffectsSlider(window))
    , m_toggle(new QPushButton(window))
{
    m_toggle->setFixedSize(37, 37);
    m_toggle->setCheckable(true);
    // Checked before the handler is connected, so this first change moves nothing.
    m_toggle->setChecked(true);
    m_toggle->setToolTip(QCoreApplication::translate("EffectsWidget", "Effect strength"));
    m_toggle->setStyleSheet(QLatin1String(ToggleStyle));
    m_toggleFade = new QGraphicsOpacityEffect(m_toggle);
    m_toggle->setGraphicsEffect(m_toggleFade);

    connect(m_toggle, &QPushButton::toggled, this, [this](bool checked) {
        m_slider->animateVisible(checked);
        m_toggle->setVisible(!checked);
        m_toggleFade->setOpacity(checked ? 1.0 : 0.75);
    });
    // Unchecking runs the handler above, which shows the button; a button already unchecked emits
    // nothing, so the two cannot loop.
    connect(m_slider, &EffectsSlider::hiden, this, [this] { m_toggle->setChecked(false); });

    m_slider->hide();
    m_toggle->hide();
}

FloatingStrength::~FloatingStrength()
{
    // A bar hidden while it goes must not reach this half-destroyed object.
    if (m_slider)
        m_slider->disconnect(this);
    if (m_toggle)
        m_toggle->disconnect(this);
    delete m_slider;
    delete m_toggle;
}

void FloatingStrength::place()
{
    QWidget *window = m_slider ? m_slider->parentWidget() : nullptr;
    if (!m_slider || !m_toggle || !m_strip || !window)
        return;
    const int W = window->width();
    const int H = window->height();
    const int t = m_strip->isVisible() ? m_strip->height() : 0;
    // Centred in the window less 341 pixels: W 1341 and a bar 401 wide give 500 - 200 = 300.
    m_slider->move((W - 341) / 2 - (m_slider->width() - 1) / 2, H - 71 - m_slider->height() - t);
    m_slider->prepareSlideIn();
    m_toggle->move(W - 369 - m_toggle->width(), H - 71 - m_toggle->height() - t);
}

void FloatingStrength::hide()
{
    if (m_slider && m_toggle) {
        m_slider->hide();
        m_toggle->hide();
    }
}

// Applies the state the button already has; the toggled handler runs only on a change.
void FloatingStrength::showToggleState()
{
    if (m_toggle->isChecked()) {
        m_toggle->hide();
        m_slider->animateShow();
        m_toggleFade->setOpacity(1.0);
    } else {
        m_toggle->show();
        m_slider->animateHide();
        m_toggleFade->setOpacity(0.75);
    }
}

void FloatingStrength::setToggleChecked(bool checked)
{
    // With toggled held back, visibility and opacity also stay as they are until
    // showToggleState().
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(checked);
}
