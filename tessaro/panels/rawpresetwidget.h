#pragma once
// The RAW profile dialog shown after a camera RAW file was opened: the camera data and a grid of
// RAW presets rendered on the photo. It prepares the document's edit state with the chosen preset
// laid over it; the main window takes that state over when the dialog is accepted.

#include <QDialog>
#include <QMap>
#include <QString>

#include "presets/preset.h"

class QListWidgetItem;
class PreviewDelegate;

namespace Ui {
class RawPresetWidget;
}

class RawPresetWidget : public QDialog {
    Q_OBJECT
public:
    explicit RawPresetWidget(QWidget *parent = nullptr);
    ~RawPresetWidget() override;

    void setCameraInfo(const QMap<QString, QString> &info);
    // Fills the grid and applies the first preset; an empty list changes nothing.
    void setPresets(const QVector<Effect> &items);
    // `preset` = the current document's state with the RAW preset's effect part laid over it.
    void applyPreset(const Preset &rawPreset);
    // Forgets the grid and the result, so a previous photo's choice is never applied.
    void clear();
    // Whether the grid offers at least one preset to choose.
    bool hasPresets() const { return !itemPresets.isEmpty(); }

    Ui::RawPresetWidget *form() const { return ui; }

    // The result; its mainImg stays null until a preset was applied to the current photo.
    Preset preset;

private slots:
    void on_listWidget_itemClicked(QListWidgetItem *item);
    void on_listWidget_itemDoubleClicked(QListWidgetItem *item);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    void clearList();

    Ui::RawPresetWidget *ui;
    QMap<QListWidgetItem *, Preset> itemPresets;
    PreviewDelegate *delegate = nullptr;
};
