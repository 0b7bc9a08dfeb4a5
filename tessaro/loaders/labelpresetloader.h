#pragma once
// Background loader of the text styles with their rendered previews.
//
// STAND-IN, to be completed by the text-style loader's own work: run() loads nothing yet.

#include <QThread>

class LabelPresetLoader : public QThread {
    Q_OBJECT
public:
    LabelPresetLoader() = default;

protected:
    void run() override {}
};
