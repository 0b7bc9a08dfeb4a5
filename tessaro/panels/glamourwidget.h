#pragma once
// The portrait retouch panel.
//
// STAND-IN, to be completed by the portrait panel's own work: it keeps the face values it was
// last given instead of showing them on sliders, and records the preset list the engine hands it.

#include <QVector>
#include <QWidget>

#include "panels/standinpanel.h"

class GlamourWidget : public QWidget {
    Q_OBJECT
public:
    explicit GlamourWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Shows the retouch values of the selected face of the edit state.
    void loadFaceValues(Preset &preset)
    {
        faces = preset.glamourPresets;
        ++faceValuesLoaded;
    }

    // Fills the preset list (name, values and preview per item).
    void setPresets(QVector<Effect> &items)
    {
        presets = items;
        ++setPresetsCalls;
    }

    // Shows one face's values with signals blocked.
    void setValues(const GlamourPreset &preset) { shown = preset; }
    void setDefaultValues() { shown = GlamourPreset(); }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void backupPreset() { backup = StandIn::currentPreset(); }
    void setManualSkinTone(bool manual) { manualSkinTone = manual; }
    void clearPresets() { presets.clear(); }
    bool manualSkinTone = false;

    QVector<GlamourPreset> faces;
    int faceValuesLoaded = 0;
    QVector<Effect> presets;
    int setPresetsCalls = 0;
    GlamourPreset shown;
    Preset backup;
    // The view scale before the tool zoomed in, the scale it zoomed to, and whether the view was
    // fitted then.
    float scaleBefore = 0.0f;
    float scaleZoomed = -1.0f;
    bool wasFitted = false;

    void showPresetsTab() { searchCalls << QStringLiteral("showPresetsTab"); }
    void showManualTab() { searchCalls << QStringLiteral("showManualTab"); }
    void focusFaceGroup() { searchCalls << QStringLiteral("focusFaceGroup"); }
    void focusTeethGroup() { searchCalls << QStringLiteral("focusTeethGroup"); }
    void focusSkinGroup() { searchCalls << QStringLiteral("focusSkinGroup"); }
    void focusEyesGroup() { searchCalls << QStringLiteral("focusEyesGroup"); }
    void focusLipsGroup() { searchCalls << QStringLiteral("focusLipsGroup"); }
    void focusBrowsGroup() { searchCalls << QStringLiteral("focusBrowsGroup"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
};
