#include "panels/decorwidget.h"
#include "ui_decorwidget.h"

#include <QMetaObject>
#include <QStringList>

#include "app/buildinfo.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "gui/newsticker.h"
#include "gui/toolheader.h"

DecorWidget::DecorWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DecorWidget)
{
    ui->setupUi(this);
    connect(ui->labelButton, &QPushButton::clicked, this, &DecorWidget::labelButtonClicked);
    // The "new" badge belongs to the release that brought frames; no other version shows it.
    if (BuildInfo::shortVersion() != QLatin1String("8.15")) {
        connect(ui->frameButton, &QPushButton::clicked, this, &DecorWidget::frameButtonClicked);
    } else {
        auto *sticker = new NewSticker();
        sticker->attachTo(ui->frameButton, QStringLiteral("frameButton"));
        connect(ui->frameButton, &QPushButton::clicked, this, [this, sticker] {
            emit frameButtonClicked();
            sticker->countAndHide();
        });
    }
    ui->labelButton->setDescription(tr("Adding Labels and Stickers"));
    ui->frameButton->setDescription(tr("*** description ***"));
}

DecorWidget::~DecorWidget() { delete ui; }

void DecorWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hubHeader.pageShown();
}

void DecorWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hubHeader.pageHidden();
}
