#pragma once
// Background loader of an effects catalogue (the effects, or the RAW presets): lists the effect
// files, announces every item with a placeholder, then reports each finished item with its
// rendered preview.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include "presets/document.h"
#include "presets/preset.h"

namespace CataloguePreview {
class Workers;
}

// The category key of the user's own effects.
extern const QString MyEffectsKey;

class EffectsLoader : public QThread {
    Q_OBJECT
public:
    EffectsLoader() = default;
    // A run still going is stopped and awaited: it reads the members freed here.
    ~EffectsLoader() override;

    // Inputs, written by the engine only while the thread is stopped.
    QString folder = QStringLiteral("effects");
    // Size of every preview in device pixels; -1 until the engine sets it.
    int previewWidth = -1;
    int previewHeight = -1;
    // Preview width / source width: maps full-image coordinates onto a preview.
    float previewScale = 0.0f;
    // Working images; slot 2 holds the preview-size source picture (RGB888), slot 3 the blurred
    // picture of the colour workers, slot 5 the tone texture of an effect that uses one.
    DocumentImages images;
    // Size of the full picture the previews stand for; region fractions are taken of it.
    QSize sourceSize{-1, -1};
    // The reference state (the document at opening, without images; automatic improvement
    // starts from it) and the state every effect file is laid over.
    Preset basePreset;
    Preset secondPreset;

    // Every item of the current run, in production order.
    QVector<Effect> effects;
    // Raised by the GUI thread to end a run early; polled by the run between items.
    std::atomic<bool> stop{false};

    // The user's folder of this catalogue ("<app data>/<folder>/"); empty: none.
    QString userFolder() const;

    // Paths and category keys of the catalogue in loading order: categories by key, the n-th
    // file of every category before the (n+1)-th of any.
    static void listFiles(const QString &folder, const QString &userFolder, QStringList &paths,
                          QStringList &categories);

signals:
    void prepareDummy(EffectList effects, QSize size);
    void effectLoaded(Effect effect);

protected:
    void run() override;

private:
    void loadEffectFile(const QString &path, const QString &category,
                        CataloguePreview::Workers &workers);
};
