#pragma once
// The RAW presets dialog.
//
// STAND-IN, to be completed by the RAW presets dialog's own work: it records the preset list the
// engine hands it.

#include <QDialog>
#include <QVector>

#include "presets/preset.h"

class RawPresetWidget : public QDialog {
    Q_OBJECT
public:
    explicit RawPresetWidget(QWidget *parent = nullptr) : QDialog(parent) {}

    // Fills the preview list with the RAW presets rendered on the opened photo.
    void setPresets(QVector<Effect> &items)
    {
        presets = items;
        ++setPresetsCalls;
    }

    QVector<Effect> presets;
    int setPresetsCalls = 0;
};
