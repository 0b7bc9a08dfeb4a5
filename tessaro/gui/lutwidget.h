#pragma once
// The LUT catalogue panel.
//
// STAND-IN, to be completed by the LUT panel's own work: it carries only the slots the engine
// connects to the LUT loader, and counts the times the engine empties its list.

#include <QSize>
#include <QWidget>

#include "presets/preset.h"

class LutWidget : public QWidget {
    Q_OBJECT
public:
    explicit LutWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Removes every item of the preview list.
    void clearList() { ++clearListCalls; }
    int clearListCalls = 0;

    void resetView() {}
    // Places the floating opacity slider over the view again.
    void updateOpacitySlider() {}
    void hideOpacitySlider() {}
    void placeOpacitySlider() {}
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }

    // The edit state when the tool opened; Cancel goes back to it.
    Preset backup;
    // The applied LUT was opened from a user's file rather than the catalogue.
    bool fromFile = false;

signals:
    void valueChanged();
    void completeButtonClicked();
    void cancel();

public slots:
    void addEffect(Effect effect) { Q_UNUSED(effect) }
    void prepareDummy(EffectList effects, QSize size) { Q_UNUSED(effects) Q_UNUSED(size) }
    void refresh() {}
};
