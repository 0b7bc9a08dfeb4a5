#pragma once
// The adjustment brush, graduated and radial filter panel.
//
// STAND-IN, to be completed by the retouch panels: the brush size the view's wheel changes, the
// variant switches and title, and the region list kept on activation for the main window's
// "unchanged" test.

#include <QString>
#include <QVector>
#include <QWidget>

#include "panels/regionlist.h"
#include "presets/preset.h"

class AdjustmentBrushWidget : public QWidget {
    Q_OBJECT
public:
    explicit AdjustmentBrushWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }
    void setSize(int size) { brushSize = size; }
    void setContrastVisible(bool visible) { contrastVisible = visible; }
    void setRadialControlsVisible(bool visible) { radialControlsVisible = visible; }
    void setBrushControlsVisible(bool visible) { brushControlsVisible = visible; }
    void removeColorsTab() { colorsTab = false; }
    void setTitle(const QString &text) { title = text; }
    void setRegion(const RegionPreset &region) { Q_UNUSED(region) }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(const Preset &preset) { Q_UNUSED(preset) }
    void setDefaultPreset(Preset &preset) { Q_UNUSED(preset) }
    void saveRegions(const QVector<RegionPreset> &regions) { saved = regions; }
    bool isUnchanged(const QVector<RegionPreset> &regions) const { return sameRegions(regions, saved); }

    int brushSize = 50;
    bool contrastVisible = true;
    bool radialControlsVisible = false;
    bool brushControlsVisible = true;
    bool colorsTab = true;
    QString title;
    QVector<RegionPreset> saved;

signals:
    void valueChanged();
    void reset();
    void completeButtonClicked();
};
