#pragma once
// The patch panel.
//
// STAND-IN, to be completed by the patch panel's own work: no controls; it keeps the patch list
// of the tool's opening for the main window's "unchanged" test.

#include <QVector>
#include <QWidget>

#include "panels/regionlist.h"

class PatchWidget : public QWidget {
    Q_OBJECT
public:
    explicit PatchWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // True when the list equals the copy kept on activation.
    bool isUnchanged(const QVector<RegionPreset> &regions) const { return sameRegions(regions, saved); }
    void showTutorial(const QVector<RegionPreset> &regions) { saved = regions; }
    void setDefaultPreset() {}

    QVector<RegionPreset> saved;
    // The GPU preference when the tool opened.
    bool gpuWasOn = false;

signals:
    void valueChanged();
    void resetSignal();
    void completeButtonClicked();
};
