#pragma once
// The noise reduction panel: one strength control. While it moves only the embedded one-to-one
// view is denoised; once it settles (handle released, or 750 ms after the last keyboard, wheel or
// spin-box change) the whole photo is recomputed from the file image and an undo step is added.

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "presets/preset.h"

class MiniView;
class QProgressBar;
class QPushButton;

class ToolSet;

namespace Ui {
class DenoiseWidget;
}

class DenoiseWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools);
    explicit DenoiseWidget(QWidget *parent = nullptr);
    ~DenoiseWidget() override;

    void readPreset(Preset &preset);
    void setPreset(const Preset &preset);
    // The strength becomes the slider's double-click value.
    void setDefault(const Preset &preset);
    // Keeps the document's edit state for Cancel; the shell calls it when the tool opens.
    void backupPreset();
    MiniView *miniView() const;
    // The search's action: outlines the strength row.
    void highlightStrength();
    // Apply without the usage report: commits the denoised image as the new base and leaves the
    // tool (the button, the header's arrow and leaving for another tool).
    void apply();

    // The running full pass's progress row (shown once a pass takes longer than half a second)
    // and its Stop button, which keeps the last finished result.
    QProgressBar *progressBar() const { return passProgress; }
    QPushButton *stopButton() const { return passStop; }

    Preset savedPreset;
    // The search's requests, in order.
    QStringList searchCalls;
    QTimer computeTimer;

signals:
    void completeButtonClicked(bool cancel);
    void setQuestionLink(QString link);

public slots:
    void cancel();
    void compute();
    void on_valueSlider_valueChanged(int value);
    void on_valueSlider_sliderReleased();
    void on_valueSpinBox_valueChanged(int arg1);
    void on_minizoomButton_clicked();
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ToolSet *m_tools = nullptr;
    void report(const QString &action);
    void passDone(bool ok);
    void showProgress();
    void stopPass();

    Ui::DenoiseWidget *ui;
    QWidget *passRow = nullptr;
    QProgressBar *passProgress = nullptr;
    QPushButton *passStop = nullptr;
    QTimer progressTimer;
    QElapsedTimer passTime;
    // The strength the working image shows: what Stop returns the control to.
    int bakedStrength = 0;
};
