#pragma once
// The foreground extraction panel: a three-step wizard. Step 1 marks object and background with
// strokes, step 2 corrects the border by hand, step 3 puts the object on a new background (a
// colour, a catalogue picture or the user's own) and can save it alone with a transparent
// background. The canvas work is the engine's extraction tool (FgExtract).

#include <QIcon>
#include <QImage>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include "presets/preset.h"
#include "presets/rgb8.h"

class FgExtract;
class ToolSet;

namespace Ui {
class FgExtractWidget;
}

class QListWidgetItem;

class FgExtractWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned); the hint and the stroke controls follow the
    // extraction tool from then on.
    void setTools(ToolSet *tools);
    explicit FgExtractWidget(QWidget *parent = nullptr);
    ~FgExtractWidget() override;

    // Keeps the edit state for Cancel and starts on step 1.
    void activate();
    void setStep(int step);
    int step() const { return currentStep; }
    void readPreset(Preset &preset);
    void setPreset(const Preset &preset);
    void setDefaultPreset(const Preset &preset);
    // Both brush sizes move by delta within 1..100.
    void changeBrushSize(int delta);
    // One picture tile of the background catalogue.
    void addBackgroundItem(const Effect &item);
    // The info text of the current step; after a stroke it also records the stroke's kind.
    void updateHint(bool afterStroke);
    // Enables the step-1 edge-smooth and opacity controls by what the strokes allow.
    void updateStrokeControls();
    // Shows or hides the background catalogue in place of the step-3 controls.
    void showCatalog(bool open);
    bool catalogOpen() const { return catalogShown; }

    Preset savedPreset;
    // The state after the mode change; the usage events compare against it.
    Preset referencePreset;
    // Tile of the background list to picture path, "___custom___" for the own-picture tile.
    QMap<QListWidgetItem *, QString> backgroundNames;
    QTimer blurExtendTimer;
    bool backgroundStrokeDrawn = false;
    bool objectStrokeDrawn = false;
    rgb8 savedBgColor{255, 255, 255};
    QString savedBgPath;
    int savedToneMode = 0;

public slots:
    void nextStep();
    void prevStep();
    // Ends the tool with the saved state; with confirm, asks first once something was done.
    // False when the user keeps the tool.
    bool cancel(bool confirm);
    bool cancel() { return cancel(true); }
    void on_s1EdgeSmoothSlider_valueChanged(int value);
    void on_s1OpacitySlider_valueChanged(int value);
    void on_s3BlurSlider_valueChanged(int value);
    void on_s3ExtendSlider_valueChanged(int value);
    void on_previewWidget_itemClicked(QListWidgetItem *item);
    void on_presetButton_clicked();
    void computeBlurExtend();
    void on_imageButton_clicked();
    void on_applyImgButton_clicked();
    void on_cancelImgButton_clicked();

signals:
    void completeButtonClicked(bool cancel);
    void valueChanged();
    void setQuestionLink(QString link);

private:
    ToolSet *m_tools = nullptr;
    FgExtract *tool() const;
    // The title of the window the panel sits in, for its questions.
    QString hostTitle() const;
    void resetStep1();
    void resetStep2();
    void resetStep3();
    void colorPicked();
    void openOwnPicture();
    // Sets the background picture; on failure the earlier background comes back and the warning
    // is shown.
    bool useBackground(const QString &path);
    void warn(const QString &text);
    // Blocks a slider and its spin box while both take the value.
    void setQuietly(const char *slider, const char *spinBox, int value);
    void layoutStepArea(int height, bool expanding);

    Ui::FgExtractWidget *ui;
    int currentStep = 0;
    QIcon nextIcon;
    QImage infoIcon;
    bool catalogShown = false;
};
