#pragma once
// Background loader of one picture catalogue (toning textures, background pictures, stickers or
// cliparts): fills `items` with one catalogue item per picture, with a small preview.
//
// STAND-IN, to be completed by the picture-catalogue loader's own work: it carries its settings
// with their defaults, and run() loads nothing yet.

#include <QString>
#include <QThread>
#include <QVector>

#include "presets/preset.h"

class ToneTexturesLoader : public QThread {
    Q_OBJECT
public:
    ToneTexturesLoader() = default;

    QVector<Effect> items;
    // Catalogue folder relative to the working folder, with a trailing "/".
    QString folder = QStringLiteral("Textures/");
    // Fit each picture into a transparent tile rather than stretching it.
    bool fitInTile = false;
    bool stopRequested = false;
    // Thumbnail width in logical pixels.
    int thumbnailSize = 122;

protected:
    void run() override {}
};
