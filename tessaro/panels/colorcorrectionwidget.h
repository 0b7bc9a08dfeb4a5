#pragma once
// The colour-correction panel, the tool of the default mode: the photo's colour mode (Colored,
// Black and white, Negative) and three tabs. Basic: Colorize and Restore, the "Color" and "Light"
// autocorrection boxes and the Basic block. Colors: hue, saturation and lightness of eight colour
// ranges (black-and-white mix weights in the Black and white mode) and the colour balance.
// Sharpness: unsharp mask, blur and the 1:1 mini view.
//
// Apart from the two autocorrection boxes, the panel writes into the edit state only when the
// engine asks (readPreset); setPreset shows an edit state with the panel's signals blocked.

#include <QWidget>

class BasicCorrectionWidget;
class ColorBalanceWidget;
class ColorCorrectionComponent;
class Preset;
class QPushButton;
class QStackedLayout;
class SharpnessWidget;

namespace Ui {
class ColorCorrectionWidget;
}

class ColorCorrectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorCorrectionWidget(QWidget *parent = nullptr);
    ~ColorCorrectionWidget() override;

    BasicCorrectionWidget *basicCorrectionWidget() const;
    SharpnessWidget *sharpnessWidget() const;
    ColorBalanceWidget *colorBalanceWidget() const;
    QPushButton *colorizeButton() const;

    // Writes every control of the panel and its blocks into the edit state, inverting the
    // working images when the photo enters or leaves the Negative mode.
    void readPreset(Preset &preset);
    // Shows the edit state without valueChanged and without running an autocorrection.
    void setPreset(const Preset &preset);
    // Double-click defaults of every slider; the values shown do not change.
    void setDefault(Preset &preset);
    // 0 Basic, 1 Colors, 2 Sharpness.
    void setCurrentTab(int index);
    // Shows the "Color" box's state without running or undoing the autocorrection.
    void showColorAutoCorrection(bool on);

    // The four colour-range pages: hue, saturation, lightness, black-and-white weights.
    ColorCorrectionComponent *huePage() const { return cccHue; }
    ColorCorrectionComponent *saturationPage() const { return cccSaturation; }
    ColorCorrectionComponent *lightnessPage() const { return cccLightness; }
    ColorCorrectionComponent *bwPage() const { return cccBw; }
    ColorCorrectionComponent *currentPage() const;

public slots:
    void highlightAutoCorrection();
    void scrollBasicTab(int value);
    void scrollSharpnessTab(int value);

signals:
    void valueChanged();
    void colorizeButtonClicked();
    void restoreButtonClicked();

private slots:
    void on_colorRadioButton_toggled(bool checked);
    void on_bwRadioButton_toggled(bool checked);
    void on_negativeRadioButton_toggled(bool checked);
    void on_tabWidget_currentChanged(int index);
    void on_lightCheckBox_clicked(bool checked);
    void on_colorCheckBox_clicked(bool checked);

private:
    void applyNegative(bool negative);

    Ui::ColorCorrectionWidget *ui;
    QStackedLayout *ccLayout = nullptr;
    ColorCorrectionComponent *cccHue = nullptr;
    ColorCorrectionComponent *cccSaturation = nullptr;
    ColorCorrectionComponent *cccLightness = nullptr;
    ColorCorrectionComponent *cccBw = nullptr;
};
