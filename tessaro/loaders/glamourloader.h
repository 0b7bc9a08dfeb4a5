#pragma once
// Background loader of the portrait presets.
//
// STAND-IN, to be completed by the portrait preset loader's own work: it carries its folder and
// its results, and run() loads nothing yet.

#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

#include "presets/preset.h"

class GlamourLoader : public QThread {
    Q_OBJECT
public:
    GlamourLoader() = default;

    QString folder = QStringLiteral("perfectPortrait");
    // One item per portrait preset, with its values and preview; filled by the run.
    QVector<Effect> presets;
    // Raised by the GUI thread to end a run early.
    std::atomic<bool> stop{false};

protected:
    void run() override {}
};
