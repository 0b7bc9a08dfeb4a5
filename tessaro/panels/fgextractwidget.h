#pragma once
// The background extraction panel.
//
// STAND-IN, to be completed by the background extraction panel's own work: it records the
// background pictures the engine hands it and the brush size the view's wheel changes.

#include <QVector>
#include <QWidget>

#include "panels/standinpanel.h"

class FgExtractWidget : public QWidget {
    Q_OBJECT
public:
    explicit FgExtractWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // One background picture of the catalogue.
    void addBackgroundItem(const Effect &item) { backgroundItems.append(item); }

    // Changes the brush size by the step.
    void changeBrushSize(int step) { brushSize += step; }

    // Discards the extraction: false, with nothing changed, when the user keeps it; otherwise the
    // edit state of the tool's opening comes back and the tool ends.
    bool cancel(bool confirm)
    {
        if (confirm && keepOnQuestion)
            return false;
        if (Document *doc = Engine::instance()->currentDocument())
            doc->preset = backup;
        emit completeButtonClicked(true);
        return true;
    }
    void nextStep() { ++step; }
    // Keeps the edit state for Cancel and starts at the first step.
    void activate()
    {
        backup = StandIn::currentPreset();
        step = 0;
    }
    // The state the usage events compare against.
    Preset referencePreset;
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefaultPreset(Preset &preset) { Q_UNUSED(preset) }

    QVector<Effect> backgroundItems;
    int brushSize = 30;
    Preset backup;
    int step = 0;
    // What the discard question would be answered with: true keeps the tool open.
    bool keepOnQuestion = false;

signals:
    void valueChanged();
    void completeButtonClicked(bool cancel);
    void setQuestionLink(QString link);
};
