/*
 * Offers two links to pages of the product site and a box to silence the prompt. Following either
 * link also silences it: openAndClose stores "ReviewNoShow" as true, just as ticking the box does,
 * while the close button stores nothing.
 */
#include "notices/feedbackdialog.h"
#include "notices/noticeform.h"

#include "gui/helplink.h"
#include "app/siteaddress.h"

#include "ui_feedbackdialog.h"

#include <QSettings>

FeedbackDialog::FeedbackDialog(QWidget *parent) : QDialog(parent), ui(new Ui::FeedbackDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    for (QWidget *widget : {static_cast<QWidget *>(ui->titleLabel), static_cast<QWidget *>(ui->futureButton),
                            static_cast<QWidget *>(ui->feedbackButton)})
        NoticeForm::setPixelSize(widget, 16);

    top.load(QStringLiteral(":/resources/feedback/Top.png"));
    ui->widget->setImage(&top, QPoint(0, 0), true);

    icon.load(QStringLiteral(":/resources/icon.ico"));
    if (!icon.isNull())
        icon = icon.scaled(ui->iconWidget->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->iconWidget->setImage(&icon, QPoint(0, 0), true);
}

FeedbackDialog::~FeedbackDialog()
{
    // The image widgets hold pointers to this dialog's members, so the pointers are cleared before
    // the members go away.
    ui->widget->setImage(nullptr, QPoint(0, 0), false);
    ui->iconWidget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

void FeedbackDialog::openAndClose(const QString &pageName)
{
    openHelpLink(Sites::page(Sites::Site::Product, pageName));
    // Overrides whatever the box last stored.
    QSettings().setValue(QStringLiteral("ReviewNoShow"), true);
    close();
}

void FeedbackDialog::on_feedbackButton_clicked() { openAndClose(tr("add-testimonial.php")); }

void FeedbackDialog::on_futureButton_clicked() { openAndClose(tr("add-new-feature.php")); }

void FeedbackDialog::on_checkBox_toggled(bool checked)
{
    // Written at each toggle, so unticking the box stores false again.
    QSettings().setValue(QStringLiteral("ReviewNoShow"), checked);
}

void FeedbackDialog::on_closeButton_clicked() { close(); }
