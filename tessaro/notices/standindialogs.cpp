/*
 * Builds three small dialogs in code, each a column of labels above a button that rejects the
 * dialog. The about box reaches its close slot through the button's object name, while the other
 * two connect their buttons directly. Every child has its dialog as parent and is deleted with it.
 * The review prompt alone writes a setting.
 */
#include "notices/standindialogs.h"

#include "notices/noticescheduler.h"
#include "notices/updatewidget2.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

// STAND-IN
AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(tr("About..."));
    setFixedSize(565, 400);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tessaro"), this));
    layout->addWidget(new QLabel(tr("Version: ") + UpdateWidget2::programVersion(), this));
    auto *support = new QLabel(NoticeScheduler::instance()->supportUrl(), this);
    support->setObjectName(QStringLiteral("supportLabel"));
    layout->addWidget(support);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButtonAbout"));
    layout->addWidget(close);
    // Finds on_closeButtonAbout_clicked() by the child's object name, so it has to run after the
    // button is created and named; changing the name on one side only leaves the button dead.
    QMetaObject::connectSlotsByName(this);
}

void AboutDialog::on_closeButtonAbout_clicked() { reject(); }

// STAND-IN
SocialDialog::SocialDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SocialDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Join our community"), this));
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("socCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
}

// STAND-IN
FeedbackDialog::FeedbackDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Do you like Tessaro? Leave a review."), this));
    auto *noShow = new QCheckBox(tr("Don't show again"), this);
    noShow->setObjectName(QStringLiteral("noShowCheckBox"));
    // The setting is written at the toggle itself, so it holds however the dialog is closed
    // afterwards, and clearing the box stores false again.
    connect(noShow, &QCheckBox::toggled, this,
            [](bool checked) { QSettings().setValue(QStringLiteral("ReviewNoShow"), checked); });
    layout->addWidget(noShow);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
}
