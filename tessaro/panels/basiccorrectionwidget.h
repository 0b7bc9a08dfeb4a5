#pragma once
// The Basic tab of the colour-correction panel: eleven global tone and colour values of the
// current photo, the automatic improvement (its button, strength, options popup and close
// button) and the handler of the Colors tab's "Light" autocorrection box.
//
// Like the other blocks of the colour-correction panel it keeps its values in its controls and
// writes them into the edit state only when the engine asks (readPreset); setPreset shows an edit
// state with the panel's signals blocked. The automatic-improvement block is built but kept
// hidden: code reaches it through autoSlider and the buttons.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class AutoWidget;
class ColorSlider;
class Preset;

namespace Ui {
class BasicCorrectionWidget;
}

class CurveWidget;
class GlamourWidget;

class BasicCorrectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit BasicCorrectionWidget(QWidget *parent = nullptr);
    ~BasicCorrectionWidget() override;

    AutoWidget *autoWidget() const;
    // The panels that show what the automatic improvement changes: the curves and the portrait
    // values (called directly: the improvement runs while this panel's signals may be blocked).
    void setSiblings(CurveWidget *curves, GlamourWidget *portrait);
    void showAutoCurves(Preset &preset);
    void showAutoPortrait(const Preset &preset);

    // Writes the eleven values into the edit state (never the improvement's strength).
    void readPreset(Preset &preset);
    // Shows the edit state without valueChanged and without running the strength handler.
    void setPreset(Preset &preset);
    // Double-click defaults of every slider; the values shown do not change.
    void setDefault(Preset &preset);

    // Show a value in the slider and its spin box, both with their own signals blocked.
    void setContrastValue(int value);
    void setExposureValue(int value);
    void setVibranceValue(int value);

    // Hides the automatic-improvement block and the options popup and shows the separator.
    // The argument is ignored (some callers pass one).
    void hideAutoControls(bool unused = false);
    // Drops the automatic improvement's strength to 0 and closes its controls.
    void resetAuto();
    // The Colors tab's "Light" box: ticked runs the tone, exposure and contrast autocorrection on
    // the open photo after remembering the values it overrides; cleared puts them back.
    void setLightCorrection(bool checked);

    QPoint exposureLabelPos() const;

public slots:
    void setSaturationEnabled(bool enabled);

    // Scroll the Basic tab to a row and point the attention outline at it.
    void highlightSaturation();
    void highlightClarity();
    void highlightWhiteBalance();
    void highlightTemp();
    void highlightTint();
    void highlightExposure();
    void highlightContrast();
    void highlightHighlights();
    void highlightShadows();
    void highlightWhites();
    void highlightBlacks();

signals:
    void valueChanged();
    // The search outlines a row: the tab scrolls it into view.
    void scrollRequested(int y);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_exposureSlider_valueChanged(int value);
    void on_contrastSlider_valueChanged(int value);
    void on_vibranceSlider_valueChanged(int value);
    void on_autoButton_clicked();
    void on_autoSlider_valueChanged(int value);
    void on_autoSettingsButton_clicked();
    void on_closeAutoButton_clicked();

    void on_saturationSlider_sliderReleased();
    void on_claritySlider_sliderReleased();
    void on_tempSlider_sliderReleased();
    void on_tintSlider_sliderReleased();
    void on_exposureSlider_sliderReleased();
    void on_contrastSlider_sliderReleased();
    void on_highlightsSlider_sliderReleased();
    void on_shadowsSlider_sliderReleased();
    void on_whitesSlider_sliderReleased();
    void on_blacksSlider_sliderReleased();
    void on_vibranceSlider_sliderReleased();

private:
    void highlightRow(QWidget *label, QWidget *spinBox);

    Ui::BasicCorrectionWidget *ui;
    // Highlights, shadows, whites, blacks.
    ColorSlider *partExpSliders[4];
    // A child of the window the panel is shown in; it may go first when the window closes.
    QPointer<AutoWidget> m_autoWidget;
    QPointer<CurveWidget> m_curves;
    QPointer<GlamourWidget> m_portrait;
};
