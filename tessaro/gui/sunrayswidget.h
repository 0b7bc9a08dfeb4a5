#pragma once
// The sun-rays panel.
//
// STAND-IN, to be completed by the sun-rays panel's own work: it keeps the values it was last
// given instead of showing them on sliders.

#include <QWidget>

#include "presets/preset.h"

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

    SunraysPreset shown;
    int presetSet = 0;
};
