#pragma once
// The curves panel.
//
// STAND-IN, to be completed by the curves panel's own work: it holds the curves it was last shown
// instead of editing them, and writes them back as the panel does at every compute.

#include <QWidget>

#include "panels/standinpanel.h"

class CurveWidget : public QWidget {
    Q_OBJECT
public:
    explicit CurveWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Shows the edit state's tone curves.
    void setPreset(Preset &preset)
    {
        curves = preset.curvePreset;
        ++presetSet;
    }
    // The curves shown become the edit state's.
    void readPreset(Preset &preset) { preset.curvePreset = curves; }

    void setDefault(Preset &preset) { Q_UNUSED(preset) }
    // Copies the current edit state into the backup the main window compares against.
    void backupPreset() { backup = StandIn::currentPreset(); }
    // Back to the RGB channel and the first preset entry for a new photo.
    void resetChannelBox() {}
    void resetPresetComboBox() {}

    CurvePreset curves;
    int presetSet = 0;
    Preset backup;

signals:
    void valueChanged();
    void completeButtonClicked();
};
