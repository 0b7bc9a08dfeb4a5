#pragma once
// Background loader of the portrait presets: reads every preset file of its folder and renders,
// per preset, one small image per face and a preview, cut from the photo with the preset's face
// retouch applied.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

#include "loaders/catalogueloader.h"
#include "presets/glamourpreset.h"
#include "presets/preset.h"

class GlamourLoader : public QThread {
    Q_OBJECT
public:
    GlamourLoader() = default;
    // Stops a run and waits for it: the run reads this object's members.
    ~GlamourLoader() override;

    QString folder = QStringLiteral("perfectPortrait");
    // The state the automatic correction starts from when the base state has it on.
    Preset referencePreset;
    // The state the base image is rendered with and every preset starts from.
    Preset basePreset;
    // The photo; a run replaces it by the photo as basePreset renders it.
    QImage sourceImage;
    // The faces found on the photo; every preset receives this list.
    QVector<GlamourPreset> faces;
    // One item per portrait preset, with its values and preview; filled by the run.
    QVector<Effect> presets;
    // Filled by the owner; an empty hook skips its step.
    CatalogueHooks hooks;
    // Raised by the GUI thread to end a run after the preset being built.
    std::atomic<bool> stop{false};

    // The crop of a face rectangle (fractions of the photo) padded by 0.2 of its width, made
    // square in pixels or as high as wide in fractions, clipped to the photo; in photo pixels.
    static QRect faceCrop(const QRectF &rect, const QSize &photo);
    // The preview's rectangle for two or more faces: the union of their rectangles widened by
    // 0.75 of the first face's width on each side, 1.5 of it above and 2.25 of it below, clipped
    // to the photo; in photo pixels.
    static QRect groupCrop(const QVector<GlamourPreset> &faces, const QSize &photo);
    // The preset files of the folder in numeric order (2.json before 10.json).
    static QStringList presetFiles(const QString &folder);

protected:
    void run() override;
};
