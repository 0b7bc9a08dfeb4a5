/*
 * Joins two spin boxes into one reported pair: a change in either box ends in
 * on_hSpinBox_valueChanged, which sends both values. Each showing stores the current pair as the
 * one Cancel returns to, so setValues has to run before the dialog is shown for its pair to become
 * that one.
 */
#include "panels/enterproportiondialog.h"
#include "ui_enterproportiondialog.h"

EnterProportionDialog::EnterProportionDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::EnterProportionDialog)
{
    ui->setupUi(this);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

EnterProportionDialog::~EnterProportionDialog()
{
    delete ui;
}

void EnterProportionDialog::setValues(int width, int height)
{
    const bool wasBlocked = ui->wSpinBox->blockSignals(true);
    const bool hWasBlocked = ui->hSpinBox->blockSignals(true);
    ui->wSpinBox->setValue(width);
    ui->hSpinBox->setValue(height);
    ui->wSpinBox->blockSignals(wasBlocked);
    ui->hSpinBox->blockSignals(hWasBlocked);
}

int EnterProportionDialog::widthValue() const
{
    return ui->wSpinBox->value();
}

int EnterProportionDialog::heightValue() const
{
    return ui->hSpinBox->value();
}

void EnterProportionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    rememberedWidth = ui->wSpinBox->value();
    rememberedHeight = ui->hSpinBox->value();
    emit valueChanged(rememberedWidth, rememberedHeight);
}

void EnterProportionDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    emit closed();
}

void EnterProportionDialog::on_wSpinBox_valueChanged(int)
{
    on_hSpinBox_valueChanged(ui->hSpinBox->value());
}

void EnterProportionDialog::on_hSpinBox_valueChanged(int)
{
    emit valueChanged(ui->wSpinBox->value(), ui->hSpinBox->value());
}

void EnterProportionDialog::on_completeButton_clicked()
{
    accept();
}

void EnterProportionDialog::on_cancelButton_clicked()
{
    // Each box that changes reports by itself, so going back from 16 x 9 to 3 x 2 sends 3 x 9,
    // then 3 x 2. The explicit signal repeats the remembered pair and is the only report when
    // nothing had changed.
    ui->wSpinBox->setValue(rememberedWidth);
    ui->hSpinBox->setValue(rememberedHeight);
    emit valueChanged(rememberedWidth, rememberedHeight);
    reject();
}
