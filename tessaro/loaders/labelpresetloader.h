#pragma once
// Background loader of the text styles: reads every "labelStyles/*.json" in natural order and
// renders a small preview of each with the text-layer painter.

#include <QImage>
#include <QThread>
#include <QVector>

#include "presets/labelpreset.h"

class QJsonObject;

class LabelPresetLoader : public QThread {
    Q_OBJECT
public:
    LabelPresetLoader() = default;

    // One preview per text style, parallel by index to `presets`; the engine takes and empties
    // both after the run.
    QVector<QImage> previews;
    QVector<LabelPreset> presets;
    // Ends the run after the style just added.
    bool stop = false;

    // The folder the styles are read from (relative to the working folder).
    QString folder = QStringLiteral("labelStyles/");

    // The preview background of a style object: "Blur" and "Solid" fill with the "bgColor" keys,
    // anything else (also no "bgType") with the panel grey; "Blur" adds four blurred blobs.
    static QImage previewBackground(const QJsonObject &json, const QSize &size);

protected:
    void run() override;
};
