#pragma once
// The developer tuning panel: the numbers the algorithms read that no tool panel shows. It is
// never shown, but its controls exist, are filled from "settings.conf" and are read by every
// seeding: before any tool panel writes into an edit state, applyToPreset() writes the tuning
// fields into it and copies the page-bound controls into the process-wide values (tuning.h).
//
// Everything here runs in the GUI thread, the only writer of the process-wide values.

#include <QImage>
#include <QVector>
#include <QWidget>

#include <functional>

#include "presets/preset.h"

class Face;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class Slider;
class SplineViewer;

// The panel's links to the engine and the canvas tools. The defaults stand in for parts that do
// not exist yet: no photo is ever open, the view is not redrawn, face masks are not rebuilt, the
// filter tools get no guide-line settings. The engine installs the real calls; tests watch them.
struct DebugWidgetLinks {
    enum class GuideLine { UnderWidth, OverWidth, UnderOpacity, OverOpacity };

    // The open document's current edit state, null when no photo is open.
    std::function<Preset *()> currentPreset;
    // Rebuilds the view transforms and, with true, redraws.
    std::function<void(bool needUpdate)> moved;
    // Prepares the working image for the renderer, seeding the current edit state first with true.
    std::function<void(bool read)> precompute;
    // Rebuilds the feathered part masks of a face on the given image.
    std::function<void(Face &face, const QImage &image)> createMasks;
    // One guide-line setting of the graduated and radial filter tools.
    std::function<void(GuideLine which, double value)> setGuideLine;
};
DebugWidgetLinks &debugWidgetLinks();
void resetDebugWidgetLinks();

class DebugWidget : public QWidget {
    Q_OBJECT
public:
    // Builds the controls and loads "settings.conf" from the working folder.
    explicit DebugWidget(QWidget *parent = nullptr);
    ~DebugWidget() override;

    // Seeds `target` with the tuning and copies the page-bound controls into the process-wide
    // values. Runs on every slider move: constant time, no image copies.
    void applyToPreset(Preset &target);
    // Shows the process-wide values and the tuning held in `source` in the controls without
    // emitting valueChanged.
    void updateControls(Preset &source);

    // History memory limit in megabytes (historyLimitChanged follows its control).
    int historyLimit() const;
    void setHistoryUsage(int megabytes);
    void setHistoryComputeTime(int milliseconds);
    // Sets the HDR slider back to 0 (its change is signalled).
    void resetHdrSlider();

    // QPainter::CompositionMode of each item of the two blend-mode combo boxes: "Normal" is
    // source-over, "Multiply" … "Exclusion" are the modes 13 to 23.
    const QVector<qint32> compositionModes = {0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    // The panel's own edit state: the tuning of all hue ranges and partial exposures.
    const Preset &ownPreset() const { return preset; }

    // The saturation histogram of "Sat hist" (256 × 256) and the saturation map of the image
    // scaled to fit 768 × 768. With no pixel in the counted band the histogram stays black.
    static QImage saturationHistogram(const QImage &image);
    static QImage saturationMap(const QImage &image);

signals:
    // A tuning value that affects rendering has changed.
    void valueChanged();
    void historyLimitChanged(int megabytes);

public slots:
    void on_hueComboBox_currentIndexChanged(int index);
    void load();
    void save();
    void on_partExpComboBox_currentIndexChanged(int index);
    void precomputeValueChanged();
    void on_orderPartExp_valueChanged(int value);
    void on_orderExposure_valueChanged(int value);
    void on_orderContrast_valueChanged(int value);
    void on_orderWb_valueChanged(int value);
    void updateAuto();
    void on_underLineW_valueChanged(double value);
    void on_overLineW_valueChanged(double value);
    void on_underLineO_valueChanged(int value);
    void on_overLineO_valueChanged(int value);
    void updateFaceMasks();
    void on_wbButton_clicked();
    void on_contrastButton_clicked();
    void on_exposureButton_clicked();
    void on_toneButton_clicked();
    void on_hUpdateHistoryUsageButton_clicked();
    void on_aHdrSlider_valueChanged(int value);
    void on_aHdrBlurSlider_valueChanged(int value);
    void on_aPortraitSlider_valueChanged(int value);
    void on_aPortraitButton_clicked();
    void on_aHdrButton_clicked();
    void on_aContrastButton_clicked();
    void on_aVibranceButton_clicked();
    void on_aSkyButton_clicked();
    void on_aSkyButton_2_clicked();
    void on_aExpButton_clicked();
    void on_aFullAutoButton_clicked();
    void on_cbRangeSlider_valueChanged(int value);
    void on_aVibranceButton_2_clicked();
    void on_createWrinklesMaskButton_clicked();
    void updateWrinkles();
    void on_spinBox_31_valueChanged(int value);
    void on_doubleSpinBox_valueChanged(double value);
    void on_spinBox_32_valueChanged(int value);
    void on_spinBox_33_valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;


private:
    QPushButton *addButton(QWidget *parent, const QString &text, const QString &name);
    // One light autocorrection step on the open photo, then a compute.
    void runLightStep(bool whiteBalance, bool contrast, bool exposure, bool tones);
    // The "Auto 2" analysis copy of the open photo: 768 × 768, aspect ignored, RGB888.
    static QImage analysisCopy(const QImage &working);
    // The sky step of "Auto" and "Mask": the sky mask, blurred with the new mask radius.
    QImage runSkyStep(QImage &copy, bool blurFirst);
    void announce(Preset &current);
    QWidget *addPage(const QString &objectName, const QString &title, QFormLayout **form);
    Slider *addSlider(QFormLayout *form, const QString &caption, const QString &sliderName,
                      const QString &spinName, int min, int max, int value, bool sub = false);
    QSpinBox *addSpinBox(QFormLayout *form, const QString &caption, const QString &name, int min,
                         int max, int step, int value);
    QDoubleSpinBox *addDoubleSpinBox(QFormLayout *form, const QString &caption, const QString &name,
                                     double min, double max, double step, int decimals, double value);
    QCheckBox *addCheckBox(QFormLayout *form, const QString &caption, const QString &name);
    QComboBox *addComboBox(QFormLayout *form, const QString &caption, const QString &name);
    void buildControls();
    void connectControls();
    void selectBlendMode(QComboBox *box, int mode);

    Preset preset;
    bool blockAutoUpdate = false;
    bool blockFaceMaskUpdate = false;

    QTabWidget *debugSettingsTabWidget = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *resetButton = nullptr;

    // "Exp": kept for the layout, connected to nothing.
    QComboBox *ExpComboBox = nullptr;
    SplineViewer *splineViewer = nullptr;

    // "CC" and "GPU"
    QComboBox *hueComboBox = nullptr;
    Slider *hueSliderPos = nullptr;
    Slider *hueSliderRange = nullptr;
    Slider *hueSliderSmooth = nullptr;
    Slider *gpuSharpnessDbgSlider = nullptr;
    // "Part exp"
    QComboBox *partExpComboBox = nullptr;
    Slider *expLevelDbgSlider = nullptr;
    Slider *expSatDbgSlider = nullptr;
    Slider *expComprDbgSlider = nullptr;
    Slider *expRadDbgSlider = nullptr;
    // "Vignetting"
    QDoubleSpinBox *hSpinBox = nullptr;
    QDoubleSpinBox *sSpinBox = nullptr;
    QDoubleSpinBox *thresholdSpinBox = nullptr;
    // "HB"
    QSpinBox *patchSizeSpinBox = nullptr;
    QSpinBox *lookupSizeSpinBox = nullptr;
    QDoubleSpinBox *lookupFactorSpinBox = nullptr;
    QSpinBox *lookupIncrementSpinBox = nullptr;
    QSpinBox *blendSizeSpinBox = nullptr;
    QDoubleSpinBox *blendThresholdSpinBox = nullptr;
    QDoubleSpinBox *blendDecaySpinBox = nullptr;
    QSpinBox *blendScalesSpinBox = nullptr;
    QCheckBox *isBlendOuterCheckBox = nullptr;
    QSpinBox *radiusSpinBox = nullptr;
    // "Auto"
    QSpinBox *orderPartExp = nullptr;
    QSpinBox *orderExposure = nullptr;
    QSpinBox *orderContrast = nullptr;
    QSpinBox *orderWb = nullptr;
    QDoubleSpinBox *hPower = nullptr;
    QSpinBox *hShift = nullptr;
    QDoubleSpinBox *sPower = nullptr;
    QSpinBox *sShift = nullptr;
    QDoubleSpinBox *wPower = nullptr;
    QSpinBox *wShift = nullptr;
    QDoubleSpinBox *bPower = nullptr;
    QSpinBox *bShift = nullptr;
    QDoubleSpinBox *tintPower = nullptr;
    QDoubleSpinBox *tempPower = nullptr;
    QDoubleSpinBox *wbRange = nullptr;
    Slider *cbRangeSlider = nullptr;
    QDoubleSpinBox *ePower = nullptr;
    QSpinBox *eShift = nullptr;
    QDoubleSpinBox *cPower = nullptr;
    QSpinBox *cShift = nullptr;
    // "Auto 2"
    Slider *aPortraitSlider = nullptr;
    QCheckBox *aPortraitCheckBox = nullptr;
    QCheckBox *aCurvesCheckBox = nullptr;
    QCheckBox *aHdrCheckBox = nullptr;
    QCheckBox *aExposureCheckBox = nullptr;
    QCheckBox *aContrastCheckBox = nullptr;
    QCheckBox *aVibranceCheckBox = nullptr;
    QCheckBox *aSkyCheckBox = nullptr;
    QPushButton *aFullAutoButton = nullptr;
    Slider *aHdrSlider = nullptr;
    Slider *aHdrBlurSlider = nullptr;
    Slider *aCoefficientSlider = nullptr;
    Slider *aShiftSlider = nullptr;
    Slider *aContrastCoefficientSlider = nullptr;
    Slider *aVibranceCoefficientSlider = nullptr;
    Slider *aSkyColorSlider = nullptr;
    Slider *aSkyMaskSlider = nullptr;
    Slider *aSkyCoefficientSlider = nullptr;
    Slider *aExpCoefficientSlider = nullptr;
    // "Glamour"
    QCheckBox *gShowFrame = nullptr;
    QCheckBox *gShowFaceMask = nullptr;
    QCheckBox *gShowEyesMask = nullptr;
    QCheckBox *gShowEyesMask_2 = nullptr;
    QCheckBox *gShowLipsMask = nullptr;
    QCheckBox *gShowGlareMask = nullptr;
    QCheckBox *gShowRednessMask = nullptr;
    Slider *skinBlurRadiusSlider = nullptr;
    QComboBox *skinBlurBlendModeComboBox = nullptr;
    QComboBox *skinToneBlendModeComboBox = nullptr;
    QSpinBox *hpRadiusSpinBox = nullptr;
    QSpinBox *hFaceMaskSpinBox = nullptr;
    QSpinBox *lFaceMaskSpinBox = nullptr;
    // In the order of the process-wide values blurEyesMask … scaleUnderNoseMask.
    static constexpr int FaceMaskSliders = 12;
    Slider *faceMaskSliders[FaceMaskSliders] = {};
    // "fPlastic"
    static constexpr int FacePlasticControls = 7;
    static constexpr int EyePlasticControls = 6;
    QDoubleSpinBox *facePlasticK[FacePlasticControls] = {};
    QDoubleSpinBox *eyePlasticK[EyePlasticControls] = {};
    // "Wrinkles"
    QCheckBox *wrinklesShowMaskCB = nullptr;
    Slider *plasticWrinklesBlurRadiusSlider = nullptr;
    Slider *plasticWrinklesMaskRangeSlider = nullptr;
    QDoubleSpinBox *plasticWrinklesStrengeSB = nullptr;
    Slider *plasticWrinklesImageBlurRadiusSlider = nullptr;
    Slider *plasticWrinklesMaskContrastSlider = nullptr;
    Slider *plasticWrinklesMaskContrastPointSlider = nullptr;
    Slider *plasticWrinklesMaskPowerSlider = nullptr;
    // "Line"
    QDoubleSpinBox *underLineW = nullptr;
    QDoubleSpinBox *overLineW = nullptr;
    QSpinBox *underLineO = nullptr;
    QSpinBox *overLineO = nullptr;
    // "History"
    QSpinBox *hLimitSpinBox = nullptr;
    QLabel *hUsageLabel = nullptr;
    QLabel *hComputeHistoryTimeLabel = nullptr;
    // "Lib"
    QSpinBox *spinBox_31 = nullptr;
    QDoubleSpinBox *doubleSpinBox = nullptr;
    QSpinBox *spinBox_32 = nullptr;
    QSpinBox *spinBox_33 = nullptr;
};
