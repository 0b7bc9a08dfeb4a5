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
#include "presets/preset.h"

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

    void onShow() {}
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(LabelPreset preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }
    // Sets the size box without signals.
    void setTextSize(int size) { textSize = size; }
    // Takes the process-wide largest text size into the size box's range.
    void updateMaxSize() {}
    // The largest text size: the height of the opened photo.
    static inline int maxTextSize = 0;
    void setDeleteButtonEnabled(bool enabled) { deleteButtonEnabled = enabled; }
    void addText() { searchCalls << QStringLiteral("addText"); }
    void addStickerButton() { searchCalls << QStringLiteral("addStickerButton"); }
    void setEnableControl(bool enabled) { Q_UNUSED(enabled) }
    void labelMode() {}
    void stickerMode() {}

    QVector<Sticker> stickers;
    QVector<Style> styles;
    int textSize = 0;
    bool deleteButtonEnabled = false;

    // Points at the text field; the text panel's own version does nothing either.
    void highlightTextField() { searchCalls << QStringLiteral("highlightTextField"); }
    // Requests of the function search and the main window, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
    void addLabel();
    void addSticker();
    void deleteLabel();
    void setQuestionLink(QString link);
};
