/*
 * Asks a yes/no question or shows a message, and leaves the outcome in `answer`. Both Yes buttons
 * end in one handler; the buttons only hide the dialog, so its owner can read `answer` afterwards.
 * A ticked box also stores the outcome under the label's current text, the same key the lookup
 * uses, so changing the text changes which stored answer is found.
 */
#include "gui/yesnodialog.h"
#include "ui_yesnodialog.h"

#include "gui/textkey.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QVariant>

namespace {
const char *const kGroup = "YesNoDialog";
}

YesNoDialog::YesNoDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::YesNoDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The fixed-size hint only works on Windows; the layout keeps the size to the content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    icon = QImage(QStringLiteral(":/resources/icons/36/question.png"));
    ui->widget->setImage(&icon, QPoint(0, 0), true);
    ui->showBox->hide();
    ui->yesButton_2->hide();
}

YesNoDialog::~YesNoDialog() { delete ui; }

void YesNoDialog::setText(const QString &text) { ui->label->setText(text); }

void YesNoDialog::setYesText(const QString &text)
{
    ui->yesButton->setText(text);
    ui->yesButton_2->setText(text);
}

void YesNoDialog::setNoText(const QString &text) { ui->noButton->setText(text); }

void YesNoDialog::setShowBoxVisible(bool visible) { ui->showBox->setVisible(visible); }

void YesNoDialog::setYesHighlighted(bool highlighted)
{
    ui->yesButton->setVisible(highlighted);
    ui->yesButton_2->setVisible(!highlighted);
}

void YesNoDialog::setInformationMode()
{
    ui->yesButton->setText(tr("OK"));
    ui->yesButton_2->hide();
    ui->noButton->hide();
}

void YesNoDialog::focusYesButton()
{
    // isHidden() reports an explicit hide, so the choice is also right before the dialog is first
    // shown, when isVisible() would be false for both buttons.
    if (!ui->yesButton->isHidden())
        ui->yesButton->setFocus(Qt::OtherFocusReason);
    else
        ui->yesButton_2->setFocus(Qt::OtherFocusReason);
}

bool YesNoDialog::loadRememberedAnswer()
{
    QVariant stored;
    // Without a stored value `answer` keeps what it held.
    if (!rememberedValue(kGroup, ui->label->text(), &stored))
        return false;
    answer = stored.toInt();
    return true;
}

void YesNoDialog::storeAnswer(int value)
{
    rememberValue(kGroup, ui->label->text(), value);
}

// setupUi() connects this slot through its name, on_<object>_<signal>; renaming it or the button
// silently breaks the connection.
void YesNoDialog::on_yesButton_clicked()
{
    answer = 1;
    if (ui->showBox->isChecked())
        storeAnswer(1);
    hide();
}

void YesNoDialog::on_yesButton_2_clicked() { on_yesButton_clicked(); }

void YesNoDialog::on_noButton_clicked()
{
    answer = 0;
    if (ui->showBox->isChecked())
        storeAnswer(0);
    hide();
}

void YesNoDialog::closeEvent(QCloseEvent *event)
{
    // A close with the box ticked counts as a remembered yes; this showing reports -1.
    if (ui->showBox->isChecked())
        storeAnswer(1);
    answer = -1;
    event->accept();
}
