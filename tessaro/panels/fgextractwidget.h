#pragma once
// The background extraction panel.
//
// STAND-IN, to be completed by the background extraction panel's own work: it records the
// background pictures the engine hands it and the brush size the view's wheel changes.

#include <QVector>
#include <QWidget>

#include "presets/preset.h"

class FgExtractWidget : public QWidget {
    Q_OBJECT
public:
    explicit FgExtractWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // One background picture of the catalogue.
    void addBackgroundItem(const Effect &item) { backgroundItems.append(item); }

    // Changes the brush size by the step.
    void changeBrushSize(int step) { brushSize += step; }

    QVector<Effect> backgroundItems;
    int brushSize = 30;
};
