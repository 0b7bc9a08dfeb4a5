#pragma once
// Background loader of an effects catalogue (the effects, or the RAW presets): announces every
// item with a placeholder, then reports each finished item with its rendered preview.
//
// STAND-IN, to be completed by the effects loader's own work: it carries its folder, the inputs
// the engine prepares and its signals, and run() loads nothing yet.

#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>

#include "engine/document.h"
#include "presets/preset.h"

class EffectsLoader : public QThread {
    Q_OBJECT
public:
    EffectsLoader() = default;

    // Inputs, written by the engine only while the thread is stopped.
    QString folder = QStringLiteral("effects");
    // Size of every preview in device pixels; -1 until the engine sets it.
    int previewWidth = -1;
    int previewHeight = -1;
    // Preview width / source width: maps full-image coordinates onto a preview.
    float previewScale = 0.0f;
    // Working images; slot 2 holds the preview-size source picture (RGB888).
    DocumentImages images;
    // Size of the full picture the previews stand for.
    QSize sourceSize{-1, -1};
    // The two edit states a run works from: for the effects the state at opening (without its
    // working images) and the current one, for the RAW presets both the state at opening.
    Preset basePreset;
    Preset secondPreset;

    // Every item of the current run, in production order.
    QVector<Effect> effects;
    // Raised by the GUI thread to end a run early; polled by the run between items.
    std::atomic<bool> stop{false};

signals:
    void prepareDummy(EffectList effects, QSize size);
    void effectLoaded(Effect effect);

protected:
    void run() override {}
};
