#pragma once
// "Resize and save...": the target size in pixels, millimetres, centimetres, inches or percent,
// the resolution that turns physical units into pixels, interpolation and sharpening, and the
// "Save for" presets read from "resizePresets/resizePresets.txt".

#include <QDialog>
#include <QString>
#include <QVector>

namespace Ui {
class ResizeDialog;
}

// One line of the presets file: "<value> <unit token> <name...>".
struct ResizePreset {
    QString name;
    float value = 0;
    int unit = 0;
};

class ResizeDialog : public QDialog {
    Q_OBJECT
public:
    enum Unit { Pixels = 0, Millimeters = 1, Centimeters = 2, Inches = 3, Percent = 4 };

    explicit ResizeDialog(QWidget *parent = nullptr);
    ~ResizeDialog() override;

    // The photo's pixel size and its file's resolution (0 or less: none, 300 is used).
    void setImageSize(int width, int height, int dpi);
    void readPresets();
    // The presets of a presets file's text; malformed lines are logged and skipped.
    static QVector<ResizePreset> parsePresets(const QString &text);
    void updateDecimals();
    void storeSettings();

    Ui::ResizeDialog *form() const { return ui; }
    const QVector<ResizePreset> &presetList() const { return presets; }
    int chosenPixelWidth() const { return pixelWidth; }
    int chosenPixelHeight() const { return pixelHeight; }

    // The values of the last "Apply".
    int unit = -1;
    int dpi = -1;
    float width = -1.0f;
    float height = -1.0f;
    int interpolation = -1;
    int sharpen = -1;

private slots:
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_resetDpiButton_clicked();
    void on_unitsComboBox_currentIndexChanged(int index);
    void on_wSpinBox_valueChanged(double value);
    void on_hSpinBox_valueChanged(double value);
    void on_lockButton_clicked();
    void on_resetSizeButton_clicked();
    void on_presetComboBox_currentIndexChanged(int index);

private:
    // Pixels of the width (or height) to the value shown in `unit`, and back.
    double toShown(int pixels, int unit, bool isWidth) const;
    int toPixels(double shown, int unit, bool isWidth) const;
    void selectCustom();

    Ui::ResizeDialog *ui;
    int imageWidth = 1;
    int imageHeight = 1;
    int imageDpi = 1;
    int pixelWidth = 1;
    int pixelHeight = 1;
    QVector<ResizePreset> presets;
};
