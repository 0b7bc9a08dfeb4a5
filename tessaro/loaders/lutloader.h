#pragma once
// Background loader of the LUT catalogue with previews of the photo through each table.
//
// STAND-IN, to be completed by the LUT loader's own work: it carries its folder, the inputs the
// engine prepares and its signals, and run() loads nothing yet.

#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>

#include "engine/document.h"
#include "presets/preset.h"

class LutLoader : public QThread {
    Q_OBJECT
public:
    LutLoader() = default;

    // Inputs, written by the engine only while the thread is stopped.
    QString folder = QStringLiteral("lut");
    // Size of every preview in device pixels; -1 until the engine sets it.
    int previewWidth = -1;
    int previewHeight = -1;
    // Preview width / source width.
    float previewScale = 0.0f;
    // Working images; slot 2 holds the preview-size source picture (RGB888).
    DocumentImages images;
    QSize sourceSize{-1, -1};
    // The current edit state, each table laid over it in turn; the second stays at its defaults.
    Preset basePreset;
    Preset secondPreset;

    // Emptied when a run starts and when the engine releases the loader.
    QVector<Effect> effects;
    // Raised by the GUI thread to end a run early; polled by the run between items.
    std::atomic<bool> stop{false};

signals:
    void prepareDummy(EffectList effects, QSize size);
    void lutLoaded(Effect effect);
    void refresh();

protected:
    void run() override {}
};
