/*
 * Runs a small modal form for a name and an optional category, and leaves the answer in its fields
 * for the caller to read after exec. The save buttons set the result flags and then close the
 * dialog; the add button opens a second dialog of the same class, without the category row, to
 * name a new category.
 */
#include "gui/enterstrdialog.h"
#include "ui_enterstrdialog.h"

#include "gui/itemdelegates.h"

#include <QAbstractItemView>

EnterStrDialog::EnterStrDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::EnterStrDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The fixed-size hint only works on Windows: pin the form's size here.
    setFixedSize(size());
    ui->categoryBox->view()->setItemDelegate(new ComboBoxPopupItemDelegate(this));
    ui->alterSaveButton->hide();
    QFont font = ui->addButton->font();
    font.setPixelSize(20);
    ui->addButton->setFont(font);
}

EnterStrDialog::~EnterStrDialog() { delete ui; }

void EnterStrDialog::setLabelText(const QString &text) { ui->label->setText(text); }

void EnterStrDialog::setSaveText(const QString &text) { ui->saveButton->setText(text); }

void EnterStrDialog::setCategories(const QStringList &categories)
{
    ui->categoryBox->addItems(categories);
}

void EnterStrDialog::setCategoryVisible(bool visible)
{
    ui->categoryBox->setVisible(visible);
    ui->categoryLabel->setVisible(visible);
    ui->addButton->setVisible(visible);
    setFixedSize(width(), 100);
}

void EnterStrDialog::setAlterSaveVisible(bool visible) { ui->alterSaveButton->setVisible(visible); }

QString EnterStrDialog::text() const { return ui->lineEdit->text(); }

QString EnterStrDialog::category() const { return ui->categoryBox->currentText(); }

void EnterStrDialog::on_saveButton_clicked()
{
    // Set before accept, so the flag is already right for anything that reacts to the dialog
    // closing.
    accepted = true;
    accept();
}

void EnterStrDialog::on_cancelButton_clicked()
{
    accepted = false;
    reject();
}

void EnterStrDialog::on_alterSaveButton_clicked()
{
    alternativeChosen = true;
    accepted = true;
    accept();
}

void EnterStrDialog::on_addButton_clicked()
{
    EnterStrDialog dialog;
    dialog.setCategoryVisible(false);
    dialog.setLabelText(tr("Name:"));
    dialog.setWindowTitle(tr("New category"));
    dialog.setSaveText(tr("Add"));
    // Cancelling or leaving the name empty adds nothing. The nested dialog is a local object, so
    // its text can still be read after exec.
    if (dialog.exec() && !dialog.text().isEmpty()) {
        ui->categoryBox->addItem(dialog.text());
        // Selects the new entry, so category() returns it without another click.
        ui->categoryBox->setCurrentText(dialog.text());
    }
}
