#pragma once
// The sun-rays panel.
//
// STAND-IN, to be completed by the sun-rays panel's own work: it keeps the values it was last
// given instead of showing them on sliders.

#include <QWidget>

#include "panels/standinpanel.h"

class SunraysWidget : public QWidget {
    Q_OBJECT
public:
    explicit SunraysWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Shows the sun-rays values of the edit state with signals blocked.
    void setPreset(Preset &preset)
    {
        shown = preset.sunraysPreset;
        ++presetSet;
    }

    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }
    // Prepares the panel for a new use: backs up the edit state.
    void enterTool() { backup = StandIn::currentPreset(); }

    SunraysPreset shown;
    int presetSet = 0;
    Preset backup;
    // The GPU preview was on when the tool opened.
    bool gpuWasOn = false;

signals:
    void valueChanged();
    void completeButtonClicked();
};
