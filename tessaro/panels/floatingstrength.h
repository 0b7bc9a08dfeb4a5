#pragma once
// The strength bar the effects and LUT panels float over the photo, and the round button that
// brings it back once hidden. Both are children of the window the panel is in, placed above its
// bottom edge and, while shown, above the preview strip.

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include "gui/effectsslider.h"

class QGraphicsOpacityEffect;

class FloatingStrength : public QObject {
    Q_OBJECT
public:
    // `window` holds the bar and the button; the bar starts hidden.
    FloatingStrength(QWidget *window, QObject *owner);
    // The window may have freed the bar and button already.
    ~FloatingStrength() override;

    EffectsSlider *slider() const { return m_slider; }
    QPushButton *toggle() const { return m_toggle; }
    // The preview strip (not owned); its height lifts the bar while it is shown.
    void setPreviewStrip(QWidget *strip) { m_strip = strip; }

    // Places both above the window's bottom edge; a bar not faded in waits for its slide in.
    void place();
    void hide();
    // The bar slides in while the button is checked, else the button shows and the bar goes.
    void showToggleState();
    // Checks the button without the bar following.
    void setToggleChecked(bool checked);

private:
    QPointer<EffectsSlider> m_slider;
    QPointer<QPushButton> m_toggle;
    QPointer<QWidget> m_strip;
    QGraphicsOpacityEffect *m_toggleFade = nullptr;
};
