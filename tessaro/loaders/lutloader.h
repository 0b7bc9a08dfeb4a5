#pragma once
// Background loader of the LUT catalogue with previews of the photo through each table, and the
// converter of the catalogue's Cube files into binary tables.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include "presets/document.h"
#include "presets/preset.h"

class LutLoader : public QThread {
    Q_OBJECT
public:
    LutLoader() = default;
    // A run still going is stopped and awaited: it reads the members freed here.
    ~LutLoader() override;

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
    // The current edit state, each table laid over it in turn; the second stays at its defaults
    // (the automatic improvement takes its old values from it).
    Preset basePreset;
    Preset secondPreset;

    // Emptied when a run starts and when the engine releases the loader.
    QVector<Effect> effects;
    // Raised by the GUI thread to end a run early; polled by the run between items.
    std::atomic<bool> stop{false};

    // The "*.cube.bin" names of `folder` in display order: natural order, the names listed in
    // its "order.dat" (exact lines) first.
    static QStringList catalogueNames(const QString &folder);
    // The shown name of a catalogue file: the base name before the first full stop.
    static QString displayName(const QString &fileName);
    // Converts every "*.cube" of "lut/" into a ".cube.bin" beside it.
    static void convert();

signals:
    void prepareDummy(EffectList effects, QSize size);
    void lutLoaded(Effect effect);
    void refresh();

protected:
    void run() override;
};
