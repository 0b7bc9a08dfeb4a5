#pragma once
// The vignetting panel: amount, midpoint, roundness, feather and the highlights a darkening
// vignette spares. The other rows take input only while the amount is not 0, Highlights only
// while it is below 0.

#include <QWidget>

#include "presets/preset.h"

namespace Ui {
class VignettingWidget;
}

class VignettingWidget : public QWidget {
    Q_OBJECT
public:
    explicit VignettingWidget(QWidget *parent = nullptr);
    ~VignettingWidget() override;

    void readPreset(Preset &preset);
    // Shows the values without valueChanged; spin boxes and enabled states follow.
    void setPreset(const Preset &preset);
    // Double-click values of the sliders.
    void setDefault(const Preset &preset);
    // Takes the Cancel copy from the open photo's edit state.
    void backupPreset();
    // Outlines the Amount row and scrolls it 30 px below the top.
    void highlightAmount();

    // The edit state when the tool opened.
    Preset backup;

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(QString link);

public slots:
    // Back to the photo's values at opening.
    void reset();
    // Shows the backup, recomputes, then closes the tool.
    void cancel();

private slots:
    void on_amountSlider_valueChanged(int value);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    Ui::VignettingWidget *ui;
};
