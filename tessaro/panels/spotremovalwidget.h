#pragma once
// The spot removal and healing brush panel.
//
// STAND-IN, to be completed by the retouch panels: the brush size the view's wheel changes, the
// title, and the region list kept on activation for the main window's "unchanged" test.

#include <QString>
#include <QVector>
#include <QWidget>

#include "panels/regionlist.h"
#include "presets/preset.h"

class SpotRemovalWidget : public QWidget {
    Q_OBJECT
public:
    explicit SpotRemovalWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }
    void setSize(int size) { brushSize = size; }
    void setTitle(const QString &text) { title = text; }
    void setPreset(const Preset &preset) { Q_UNUSED(preset) }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefaultPreset(Preset &preset) { Q_UNUSED(preset) }
    void setMarkersChecked(bool checked) { markersChecked = checked; }
    void saveRegions(const QVector<RegionPreset> &regions) { saved = regions; }
    bool isUnchanged(const QVector<RegionPreset> &regions) const { return sameRegions(regions, saved); }

    int brushSize = 50;
    QString title;
    bool markersChecked = false;
    QVector<RegionPreset> saved;

signals:
    void valueChanged();
    void reset();
    void markersChanged(bool hide);
    void completeButtonClicked();
};
