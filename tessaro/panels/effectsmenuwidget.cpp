#include "panels/effectsmenuwidget.h"
#include "ui_effectsmenuwidget.h"

#include <QMetaObject>
#include <QStringList>

#include "app/buildinfo.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "gui/newsticker.h"
#include "gui/toolheader.h"

EffectsMenuWidget::EffectsMenuWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EffectsMenuWidget)
{
    ui->setupUi(this);
    connect(ui->effectsButton, &QPushButton::clicked, this, &EffectsMenuWidget::effectsButtonClicked);
    connect(ui->toneButton, &QPushButton::clicked, this, &EffectsMenuWidget::toneButtonClicked);
    connect(ui->grainButton, &QPushButton::clicked, this, &EffectsMenuWidget::grainButtonClicked);
    // The "new" badge belongs to the release that brought sun rays; no other version shows it.
    if (BuildInfo::shortVersion() != QLatin1String("8.15")) {
        connect(ui->sunraysButton, &QPushButton::clicked, this,
                &EffectsMenuWidget::sunraysButtonClicked);
    } else {
        auto *sticker = new NewSticker();
        sticker->attachTo(ui->sunraysButton, QStringLiteral("sunraysButton"));
        connect(ui->sunraysButton, &QPushButton::clicked, this, [this, sticker] {
            emit sunraysButtonClicked();
            sticker->countAndHide();
        });
    }
    ui->effectsButton->setDescription(tr("One click photo processing"));
    ui->effectsButton->setBadgeText(tr("HIT"));
    ui->effectsButton->setDescriptionOffset(10);
    ui->toneButton->setDescription(tr("Color effects and styling"));
    ui->grainButton->setDescription(tr("Grain and noise effects"));
    ui->sunraysButton->setDescription(tr("Sunlight effect on photo"));
    ui->toneButton->hide();
    ui->grainButton->hide();
    ui->sunraysButton->hide();
}

EffectsMenuWidget::~EffectsMenuWidget() { delete ui; }

void EffectsMenuWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hubHeader.pageShown();
}

void EffectsMenuWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hubHeader.pageHidden();
}
