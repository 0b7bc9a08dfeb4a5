#pragma once
// What the catalogue loaders share: the hooks their owner fills (the automatic improvement, the
// face warp and the captions live above this layer), the inputs of a run over a catalogue of
// effect-like items, and the stop flag.

#include <QImage>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

#include "presets/document.h"
#include "presets/preset.h"

struct CatalogueHooks {
    // Measures the automatic improvement of `preset` on `picture` at `size`.
    std::function<void(Preset &preset, QSize size, QImage &picture)> autoImprove;
    // Warps the faces of `preset` in `picture`.
    std::function<void(QImage &picture, Preset &preset)> warpFaces;
    // Writes the item's shown name onto its pictures.
    std::function<void(Effect &item)> drawCaption;
};

// The text translated in the effects panel's context, so translation files can rename the
// built-in looks. Safe from any thread.
QString catalogueName(const QString &text);

// Edge of a catalogue preview in device pixels: 135 x dpiFactor, truncated.
int previewIconSize();

class CatalogueLoader : public QThread {
    Q_OBJECT
public:
    // Inputs, written by the owner only while the thread is stopped.
    QString folder;
    // Size of every preview in device pixels; -1 until the owner sets it.
    int previewWidth = -1;
    int previewHeight = -1;
    // Preview width / source width: maps full-image coordinates onto a preview.
    float previewScale = 0.0f;
    // Working images; slot 2 holds the preview-size source picture (RGB888).
    DocumentImages images;
    // Size of the full picture the previews stand for.
    QSize sourceSize{-1, -1};
    Preset basePreset;
    Preset secondPreset;
    // Filled by the owner; an empty hook skips its step.
    CatalogueHooks hooks;

    // Every item of the current run, in production order.
    QVector<Effect> effects;
    // Raised by the GUI thread to end a run early; polled by the run between items.
    std::atomic<bool> stop{false};

signals:
    void prepareDummy(EffectList effects, QSize size);

protected:
    explicit CatalogueLoader(const QString &folder);
    // Ends a run still going; the loaders call it first in their destructors, while the run's
    // own class is still whole.
    void halt();
    // Lays the automatic improvement over `preset` when it asks for one; `old` holds the values
    // it started from.
    void improve(Preset &preset, const Preset &old, QImage &source) const;
    void caption(Effect &item) const;
};
