#pragma once
// The sun-rays panel: twelve sliders for the rays, the sun and the overall look. The sun itself
// is placed on the photo with the sun-rays tool; the panel only remembers it for Cancel.

#include <QImage>
#include <QWidget>

#include "presets/preset.h"

class ToolSet;

namespace Ui {
class SunraysWidget;
}

class SunraysWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools) { m_tools = tools; }
    explicit SunraysWidget(QWidget *parent = nullptr);
    ~SunraysWidget() override;

    // The twelve slider values; the sun position is left alone.
    void readPreset(Preset &preset);
    // Shows the values without valueChanged; the spin boxes and enabled states follow.
    void setPreset(const Preset &preset);
    // Double-click values of the sliders.
    void setDefault(const Preset &preset);
    // Backs up the edit state, starts at amount 60 and places an unplaced sun on the brightest
    // point. Nothing without a photo.
    void enterTool();

    // The edit state when the tool opened; Cancel restores its sun-rays part.
    Preset backup;
    // The GPU preview was on when the tool opened (the main window writes and reads it).
    bool gpuWasEnabled = false;

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(QString link);

public slots:
    void cancel();
    void reset();

private slots:
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_amountSlider_valueChanged(int value);

private:
    ToolSet *m_tools = nullptr;
    Ui::SunraysWidget *ui;
    QImage infoImage;
};
