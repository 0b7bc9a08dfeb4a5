#pragma once
// The portrait retouch panel.
//
// STAND-IN, to be completed by the portrait panel's own work: it records the preset list the
// engine hands it.

#include <QVector>
#include <QWidget>

#include "presets/preset.h"

class GlamourWidget : public QWidget {
    Q_OBJECT
public:
    explicit GlamourWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Fills the preset list (name, values and preview per item).
    void setPresets(QVector<Effect> &items)
    {
        presets = items;
        ++setPresetsCalls;
    }

    QVector<Effect> presets;
    int setPresetsCalls = 0;
};
