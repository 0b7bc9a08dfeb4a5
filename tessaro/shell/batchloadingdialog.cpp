#include "shell/batchloadingdialog.h"
#include "ui_batchloadingdialog.h"

#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>

#include "app/tuning.h"

BatchLoadingDialog::BatchLoadingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::BatchLoadingDialog)
{
    ui->setupUi(this);
    setModal(true);
    setWindowFlags(Qt::SplashScreen);
    QFont font = ui->label->font();
    font.setFamily(QStringLiteral("Roboto"));
    font.setPixelSize(16);
    ui->label->setFont(font);

    connect(&batch, &QThread::finished, this, &BatchLoadingDialog::batchFinished);
    connect(&batch, &BatchColorize::setValueProgressBar, this, &BatchLoadingDialog::setProgress);
    connect(&timer, &QTimer::timeout, this, &BatchLoadingDialog::timeout);

    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    shown = 0;
}

BatchLoadingDialog::~BatchLoadingDialog()
{
    // Normally waited for when hidden; a dialog destroyed unshown must not leave it running.
    batch.cancel = true;
    batch.wait();
    delete ui;
}

void BatchLoadingDialog::setBusyMode()
{
    busy = true;
    ui->pushButton->hide();
    resize(width(), 114);
}

void BatchLoadingDialog::setText(const QString &text)
{
    ui->label->setText(text);
}

void BatchLoadingDialog::setBatch(const QStringList &files, const QString &outDir, bool useNew)
{
    batch.files = files;
    batch.outDir = outDir;
    batch.useNew = useNew;
    setProgress(0, files.size());
}

void BatchLoadingDialog::setProgress(int value, int max)
{
    if (busy) {
        ui->progressBar->setRange(0, max);
        ui->progressBar->setValue(value);
        return;
    }
    ui->progressBar->setRange(0, max * 100);
    ui->progressBar->setValue(value * 100);
    // The thread reports the photo just finished: head for the end of its share.
    target = float(value * 100 + 100);
}

void BatchLoadingDialog::workDone(int percent)
{
    if (!busy || percent <= shown)
        return;
    shown = std::min(double(percent), double(ui->progressBar->maximum()));
    ui->progressBar->setValue(int(shown));
}

void BatchLoadingDialog::timeout()
{
    if (batch.cancel.load())
        return;
    const double goal = busy ? double(ui->progressBar->maximum()) : double(target);
    shown += (goal - shown) * Tuning::busyProgressRate.load() * speed;
    ui->progressBar->setValue(int(shown));
}

void BatchLoadingDialog::on_pushButton_clicked()
{
    batch.cancel = true;
    ui->pushButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void BatchLoadingDialog::on_progressBar_valueChanged(int value)
{
    Q_UNUSED(value)
    ui->label_2->setText(ui->progressBar->text());
}

void BatchLoadingDialog::batchFinished()
{
    if (const int failed = batch.failedSaves()) {
        QMessageBox::warning(this, tr("Batch colorization"),
                             tr("%n colorized photo(s) could not be saved in the chosen folder.",
                                nullptr, failed));
    }
    accept();
}

void BatchLoadingDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Not from showEvent: showing a splash-screen window before the application's loop runs
    // processes pending events, and a short batch's end accepted there hides the dialog before
    // exec() has its loop, which then waits forever.
    if (visible && !busy && !batch.isRunning() && !batch.isFinished())
        batch.start(QThread::InheritPriority);
}

void BatchLoadingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    timer.start(16);
}

void BatchLoadingDialog::hideEvent(QHideEvent *event)
{
    batch.cancel = true;
    batch.wait();
    timer.stop();
    setCursor(Qt::ArrowCursor);
    QDialog::hideEvent(event);
}

void BatchLoadingDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog while the batch still runs.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
