#pragma once
// The film grain panel.
//
// STAND-IN, to be completed by the film grain panel's own work: no controls; it keeps the edit
// state of the tool's opening for the main window's "unchanged" test.

#include <QWidget>

#include "panels/standinpanel.h"

class GrainWidget : public QWidget {
    Q_OBJECT
public:
    explicit GrainWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    void backupPreset() { backup = StandIn::currentPreset(); }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }

    Preset backup;

    void highlightStrength() { searchCalls << QStringLiteral("highlightStrength"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
};
