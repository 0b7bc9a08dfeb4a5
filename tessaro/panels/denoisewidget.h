#pragma once
// The noise reduction panel.
//
// STAND-IN, to be completed by the noise reduction panel's own work: no controls; it keeps the
// edit state of the tool's opening and gives it back on cancel.

#include <QWidget>

#include "panels/standinpanel.h"

class DenoiseWidget : public QWidget {
    Q_OBJECT
public:
    explicit DenoiseWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    void activate() { backup = StandIn::currentPreset(); }
    void setPreset(Preset preset) { Q_UNUSED(preset) }
    void setDefaultPreset(Preset &preset) { Q_UNUSED(preset) }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    // Restores the edit state saved on activation and leaves the tool as its Cancel button does.
    void cancel()
    {
        ++cancelCalls;
        if (Document *doc = Engine::instance()->currentDocument())
            doc->preset = backup;
        emit completeButtonClicked(true);
    }

    Preset backup;
    int cancelCalls = 0;

    void highlightStrength() { searchCalls << QStringLiteral("highlightStrength"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked(bool cancel);
};
