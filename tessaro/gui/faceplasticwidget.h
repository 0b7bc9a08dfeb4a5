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

    void focusEyes() { searchCalls << QStringLiteral("focusEyes"); }
    void focusFace() { searchCalls << QStringLiteral("focusFace"); }
    void focusNoseWidth() { searchCalls << QStringLiteral("focusNoseWidth"); }
    void focusNoseHeight() { searchCalls << QStringLiteral("focusNoseHeight"); }
    void focusLipsSize() { searchCalls << QStringLiteral("focusLipsSize"); }
    void focusLipsWidth() { searchCalls << QStringLiteral("focusLipsWidth"); }
    void focusLipsSmile() { searchCalls << QStringLiteral("focusLipsSmile"); }
    void focusBrowsHeight() { searchCalls << QStringLiteral("focusBrowsHeight"); }
    void focusBrowsDistance() { searchCalls << QStringLiteral("focusBrowsDistance"); }
    void focusBrowsCurve() { searchCalls << QStringLiteral("focusBrowsCurve"); }
    void focusBrowsWidth() { searchCalls << QStringLiteral("focusBrowsWidth"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
};
