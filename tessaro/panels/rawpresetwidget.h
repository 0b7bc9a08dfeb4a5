#pragma once
// The RAW presets dialog.
//
// STAND-IN, to be completed by the RAW presets dialog's own work: it records the preset list the
// engine hands it and the camera data; run modally it rejects at once.

#include <QDialog>
#include <QMap>
#include <QString>
#include <QVector>

#include "presets/preset.h"

class RawPresetWidget : public QDialog {
    Q_OBJECT
public:
    explicit RawPresetWidget(QWidget *parent = nullptr) : QDialog(parent) {}

    // Fills the preview list with the RAW presets rendered on the opened photo.
    void setPresets(QVector<Effect> &items)
    {
        presets = items;
        ++setPresetsCalls;
    }

    void setCameraInfo(const QMap<QString, QString> &info) { cameraInfo = info; }
    int exec() override
    {
        ++execCalls;
        return QDialog::Rejected;
    }

    QVector<Effect> presets;
    int setPresetsCalls = 0;
    QMap<QString, QString> cameraInfo;
    int execCalls = 0;
    // The state a chosen preset gives the photo (no image until one was applied).
    Preset preset;
};
