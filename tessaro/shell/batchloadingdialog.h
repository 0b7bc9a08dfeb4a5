#pragma once
// The small frameless progress window of long jobs. Batch mode (the default) owns and runs the
// batch colorization, shows its progress per photo and offers Cancel; busy mode (a restoration
// or colorization running elsewhere) has no Cancel and lets the bar creep toward 100 % until the
// caller closes the dialog. Either way a 16 ms timer eases the bar toward its goal.

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include "algorithms/batchcolorize.h"

namespace Ui {
class BatchLoadingDialog;
}

class BatchLoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchLoadingDialog(QWidget *parent = nullptr);
    ~BatchLoadingDialog() override;

    void setBusyMode();
    void setText(const QString &text);
    // Hands the job to the batch thread and resets the progress to 0 of the file count.
    void setBatch(const QStringList &files, const QString &outDir, bool useNew);

    // Showing starts the batch (batch mode) once the window is up.
    void setVisible(bool visible) override;

    bool isBusyMode() const { return busy; }
    double shownValue() const { return shown; }
    float targetValue() const { return target; }
    BatchColorize &batchThread() { return batch; }

    // Multiplier of the animation rate; the restore command sets 0.5.
    double speed = 1.0;

public slots:
    void setProgress(int value, int max);
    // Busy mode: the work reports how far it has come (0..100); the bar never shows less, and
    // creeps on from there.
    void workDone(int percent);
    void timeout();

private slots:
    void on_pushButton_clicked();
    void on_progressBar_valueChanged(int value);
    void batchFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::BatchLoadingDialog *ui;
    BatchColorize batch;
    QTimer timer;
    bool busy = false;
    double shown = 0;
    float target = 0;
};
