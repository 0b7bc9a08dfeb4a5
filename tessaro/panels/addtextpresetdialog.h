#pragma once
// Asks for the background on which a new text style's preview is drawn: a colour and a kind
// (none, blurred blobs or solid).

#include <QDialog>

#include "presets/rgb8.h"

class ColorChooserWidget;
class QPushButton;
class QRadioButton;

class AddTextPresetDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddTextPresetDialog(QWidget *parent = nullptr);

    rgb8 backgroundColor() const;
    // 1 "Disable", 2 "Blur", 0 "Solid".
    int backgroundType() const;

    ColorChooserWidget *widget = nullptr;
    QRadioButton *radioButton = nullptr;   // "Disable"
    QRadioButton *radioButton_2 = nullptr; // "Blur"
    QRadioButton *radioButton_3 = nullptr; // "Solid"
    QPushButton *pushButton = nullptr;     // "Add"
    QPushButton *pushButton_2 = nullptr;   // "Cancel"

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
};
