#pragma once
// The manual colouring panel.
//
// STAND-IN, to be completed by the colouring panel: the brush size the view's wheel changes and
// the screen-colour pick the Alt key starts and ends.

#include <QColor>
#include <QWidget>

#include "panels/standinpanel.h"

class ColoringWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColoringWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }
    // Starts picking a colour from the screen; the colour held now is kept for a cancel.
    void pickScreenColor() { oldColor = color; }
    // Ends a pick and takes the colour held before it back.
    void endColorPickingWithOldColor() { color = oldColor; }
    // Keeps the edit state for Cancel.
    void activate() { backup = StandIn::currentPreset(); }
    // Hands the brush settings to the colouring tool.
    void doInnerValueChanged() {}

    int brushSize = 50;
    QColor color = Qt::white;
    QColor oldColor = Qt::white;
    // Set by the main window while Alt picks a colour.
    bool picking = false;
    // The edit state when the tool opened, and whether the GPU preview was on then.
    Preset backup;
    bool gpuWasOn = false;

signals:
    void valueChanged();
    void completeButtonClicked();
    void setQuestionLink(QString link);
};
