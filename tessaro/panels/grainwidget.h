#pragma once
// The film-grain panel: strength, grain size and the grain's weight in dark, grey and light
// tones. The other rows take input only while the strength is not 0.

#include <QWidget>

#include "presets/preset.h"

namespace Ui {
class GrainWidget;
}

class GrainWidget : public QWidget {
    Q_OBJECT
public:
    explicit GrainWidget(QWidget *parent = nullptr);
    ~GrainWidget() override;

    void readPreset(Preset &preset);
    // Shows the values without valueChanged; spin boxes and enabled states follow.
    void setPreset(const Preset &preset);
    // Double-click values of the sliders.
    void setDefault(const Preset &preset);
    // Takes the Cancel copy from the open photo's edit state.
    void backupPreset();
    // Outlines the Strength row and scrolls it 30 px below the top.
    void highlightStrength();

    // The edit state when the tool opened.
    Preset backup;

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(QString link);

public slots:
    // Back to the defaults of a new edit state.
    void reset();
    // Shows the backup, recomputes, then closes the tool.
    void cancel();

private slots:
    void on_strengthSlider_valueChanged(int value);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    Ui::GrainWidget *ui;
};
