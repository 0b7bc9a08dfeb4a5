#pragma once
// The red-eye correction panel.
//
// STAND-IN, to be completed by the red-eye panel: the brush size the view's wheel changes, the
// red-eye regions kept on activation and the zoom it remembers for the way back.

#include <QWidget>

#include "panels/standinpanel.h"

class RedEyesWidget : public QWidget {
    Q_OBJECT
public:
    explicit RedEyesWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }
    // Keeps a copy of the red-eye regions of the edit state.
    void activate() { saved = StandIn::currentPreset().redEyesPreset; }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefaultPreset(Preset &preset) { Q_UNUSED(preset) }
    // Whether the whole photo is in view when the tool opens.
    void setWholeImageVisible(bool visible) { wholeImageVisible = visible; }
    // Zooms to the eyes of the detected faces; regions are placed by clicks.
    void zoomToEyes() { ++zoomToEyesCalls; }
    bool wholeImageVisible = false;
    int zoomToEyesCalls = 0;

    int brushSize = 20;
    RedEyesPreset saved;
    // The view scale before the tool zoomed in, the scale it zoomed to, and whether the view was
    // fitted then.
    float scaleBefore = 0.0f;
    float scaleZoomed = -1.0f;
    bool wasFitted = false;

signals:
    void valueChanged();
    void completeButtonClicked();
    void setQuestionLink(QString link);
};
