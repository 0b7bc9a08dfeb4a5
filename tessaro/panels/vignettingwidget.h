#pragma once
// The vignetting panel.
//
// STAND-IN, to be completed by the vignetting panel's own work: no controls; it keeps the edit
// state of the tool's opening for the main window's "unchanged" test.

#include <QWidget>

#include "panels/standinpanel.h"

class VignettingWidget : public QWidget {
    Q_OBJECT
public:
    explicit VignettingWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    void backupPreset() { backup = StandIn::currentPreset(); }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }

    Preset backup;

    void highlightAmount() { searchCalls << QStringLiteral("highlightAmount"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
};
