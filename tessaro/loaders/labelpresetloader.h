#pragma once
// Background loader of the text styles with their rendered previews.
//
// STAND-IN, to be completed by the text-style loader's own work: it carries its results, and
// run() loads nothing yet.

#include <QImage>
#include <QThread>
#include <QVector>

#include "presets/labelpreset.h"

class LabelPresetLoader : public QThread {
    Q_OBJECT
public:
    LabelPresetLoader() = default;

    // One preview per text style, parallel by index to `presets`; filled by the run.
    QVector<QImage> previews;
    QVector<LabelPreset> presets;

protected:
    void run() override {}
};
