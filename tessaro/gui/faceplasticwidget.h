#pragma once
// The face-reshaping panel.
//
// STAND-IN, to be completed by the face-reshaping panel's own work: it keeps the values it was
// last given instead of showing them on sliders.

#include <QWidget>

#include "panels/standinpanel.h"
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
    void setDefaultValues() { setValues(GlamourPreset()); }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void backupPreset() { backup = StandIn::currentPreset(); }

    GlamourPreset shown;
    int valuesSet = 0;
    Preset backup;
    // The view scale before the tool zoomed in, the scale it zoomed to, and whether the view was
    // fitted then.
    float scaleBefore = 0.0f;
    float scaleZoomed = -1.0f;
    bool wasFitted = false;

signals:
    void valueChanged();
    void completeButtonClicked();
};
