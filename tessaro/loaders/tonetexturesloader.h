#pragma once
// Background loader of one picture catalogue (toning textures, background pictures, stickers or
// cliparts): fills `items` with one catalogue item per picture, with a small preview.

#include <QImage>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

#include "presets/preset.h"

class ToneTexturesLoader : public QThread {
    Q_OBJECT
public:
    ToneTexturesLoader() = default;
    // A run still going is stopped and awaited: it fills the list freed here.
    ~ToneTexturesLoader() override;

    QVector<Effect> items;
    // Catalogue folder relative to the working folder, with a trailing "/".
    QString folder = QStringLiteral("Textures/");
    // Fit each picture into a transparent tile rather than stretching it.
    bool fitInTile = false;
    std::atomic<bool> stopRequested{false};
    // Thumbnail width in logical pixels.
    int thumbnailSize = 122;

    // The preview of `picture` in a width x height thumbnail: stretched, or fitted into a
    // transparent tile.
    static QImage thumbnail(const QImage &picture, int width, int height, bool fit);

protected:
    void run() override;
};
