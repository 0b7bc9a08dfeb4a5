#pragma once
// The clipart panel.
//
// STAND-IN, to be completed by the clipart panel's own work: it records the previews and the
// pictures the engine hands it.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "panels/standinpanel.h"

class ClipartWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClipartWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    struct Preview {
        QImage preview;
        QString name; // the picture's path
        QString category;
    };

    // One clipart picture of the catalogue, filed under its category.
    void addPreview(QImage preview, QString name, QString category)
    {
        previews.append({preview, name, category});
    }
    // The picture at the path becomes a new clipart layer of the current photo.
    void addImage(QString path) { addedImages.append(path); }

    // Prepares the panel for a new use: backs up the edit state.
    void enterTool() { backup = StandIn::currentPreset(); }
    // True when a picture from a file was added (no file dialog yet: the answer is preset).
    bool openCustomImage() { return customImageAnswer; }
    void setSinglePreset(ClipartPreset preset) { Q_UNUSED(preset) }
    void checkUiEnable() {}
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }

    QVector<Preview> previews;
    QStringList addedImages;
    Preset backup;
    bool customImageAnswer = false;

signals:
    void valueChanged();
    void completeButtonClicked();
    void setQuestionLink(QString link);
};
