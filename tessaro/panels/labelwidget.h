#pragma once
// The text and sticker panel.
//
// STAND-IN, to be completed by the text panel's own work: it records the stickers and text
// styles the engine hands it.

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include "presets/labelpreset.h"

class LabelWidget : public QWidget {
    Q_OBJECT
public:
    explicit LabelWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    struct Sticker {
        QImage preview;
        QString name; // the picture's path
    };
    struct Style {
        QImage preview;
        LabelPreset preset;
    };

    // One sticker for the sticker list and its popup.
    void addStickerPreset(QImage preview, QString name) { stickers.append({preview, name}); }
    // One text style with its preview.
    void addPreset(QImage preview, LabelPreset preset) { styles.append({preview, preset}); }

    QVector<Sticker> stickers;
    QVector<Style> styles;
};
