#include "notices/aboutdialog.h"

#include "app/buildinfo.h"
#include "app/usagetracker.h"
#include "engine/appservices.h"
#include "gui/helplink.h"
#include "notices/noticescheduler.h"
#include "app/siteaddress.h"

#include "ui_aboutdialog.h"

#include <QUrl>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    connect(ui->siteLabel, &ClickableLabel::clicked, this, [] { openHelpLink(siteUrl()); });
    connect(ui->supportLabel, &ClickableLabel::clicked, this,
            [] { openHelpLink(NoticeScheduler::instance()->supportUrl()); });
    // A build without real sites has nothing to open behind these links: they are not offered.
    ui->siteLabel->setVisible(!isPlaceholderAddress(QUrl(siteUrl(), QUrl::TolerantMode)));
    ui->supportLabel->setVisible(
        !isPlaceholderAddress(QUrl(NoticeScheduler::instance()->supportUrl(), QUrl::TolerantMode)));

    banner.load(localeResourcePath() + QStringLiteral("1_Vardeno.png"));
    ui->widget->setImage(&banner, QPoint(0, 0), true);

    ui->versionLabel->setText(ui->versionLabel->text() + BuildInfo::shortVersion());
}

AboutDialog::~AboutDialog()
{
    // The banner widget only points at the image: let it go before the image does.
    ui->widget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

QString AboutDialog::siteUrl()
{
    return Sites::address(Sites::Site::Product) + tr("/");
}

void AboutDialog::showEvent(QShowEvent *event)
{
    UsageTracker::instance()->reportEvent(QStringLiteral("Show_AboutDialog"));
    QDialog::showEvent(event);
}

void AboutDialog::on_closeButtonAbout_clicked() { reject(); }
