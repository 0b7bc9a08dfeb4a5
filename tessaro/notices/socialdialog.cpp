/*
 * Shows the invitation and opens a product-site page for each of the two link buttons. The
 * constructor lends its picture to the form's widget and sets the text sizes; the mouse handlers
 * feed the drag helper, since a frameless window has no title bar to move it by.
 */
#include "notices/socialdialog.h"
#include "notices/noticeform.h"

#include "gui/helplink.h"
#include "app/siteaddress.h"

#include "ui_socialdialog.h"

#include <QDebug>
#include <QMouseEvent>

SocialDialog::SocialDialog(QWidget *parent) : QDialog(parent), ui(new Ui::SocialDialog)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::FramelessWindowHint) & ~Qt::WindowContextHelpButtonHint);

    // Without its background the invitation is still usable: warn instead of ending the program.
    if (!background.load(QStringLiteral(":/styles/dark/resources/styles/dark/socBg.png")))
        qWarning() << "Can't load socBg.png";
    ui->widget->setImage(&background, QPoint(0, 0), true);

    connect(ui->noButton, &ClickableLabel::clicked, this, &QDialog::close);

    NoticeForm::setPixelSize(ui->socTitleLabel, 20);
    for (QWidget *widget : {static_cast<QWidget *>(ui->label_2), static_cast<QWidget *>(ui->label_3),
                            static_cast<QWidget *>(ui->label_4), static_cast<QWidget *>(ui->label_5),
                            static_cast<QWidget *>(ui->socVkButton), static_cast<QWidget *>(ui->socYtButton)})
        NoticeForm::setPixelSize(widget, 14);
}

SocialDialog::~SocialDialog()
{
    // Deleting ui frees only the form struct; the child widgets live on until the QWidget
    // destructor, after background is gone, so the borrowed pointer is taken back first.
    ui->widget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

void SocialDialog::mousePressEvent(QMouseEvent *event) { drag.press(this, event->screenPos()); }

void SocialDialog::mouseMoveEvent(QMouseEvent *event) { drag.move(this, event->screenPos()); }

void SocialDialog::mouseReleaseEvent(QMouseEvent *) { drag.release(); }

// setupUi connects this slot by its name, so renaming it or the button breaks the link although
// the code still compiles.
void SocialDialog::on_socVkButton_clicked()
{
    openHelpLink(Sites::page(Sites::Site::Product, QStringLiteral("add-vk.php")));
}

void SocialDialog::on_socYtButton_clicked()
{
    openHelpLink(Sites::page(Sites::Site::Product, QStringLiteral("add-youtube.php")));
}

void SocialDialog::on_socCloseButton_clicked() { close(); }
