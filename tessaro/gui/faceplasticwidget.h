#pragma once
// The face-reshaping panel.
//
// STAND-IN, to be completed by the face-reshaping panel's own work: it keeps the values it was
// last given instead of showing them on sliders.

#include <QWidget>

#include "presets/glamourpreset.h"

class FacePlasticWidget : public QWidget {
    Q_OBJECT
public:
    explicit FacePlasticWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Sets the sixteen reshaping sliders with signals blocked.
    void setValues(const GlamourPreset &preset)
    {
        shown = preset;
        ++valuesSet;
    }

    GlamourPreset shown;
    int valuesSet = 0;
};
