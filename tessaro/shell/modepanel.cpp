#include "shell/modepanel.h"

#include "engine/engine.h"
#include "gui/newsticker.h"

#include "ui_modepanel.h"

// STAND-IN, completed with the mode bar: the segmented group pictures, the "new" badge of the
// plugin button and the click handling come with it.
ModePanel::ModePanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ModePanel)
{
    ui->setupUi(this);
    connect(ui->printButton, &QPushButton::clicked, this, &ModePanel::printButtonClicked);
    connect(ui->saveButton, &QPushButton::clicked, this, &ModePanel::saveButtonClicked);
    // The badge belongs to the plugin button's parent once attached, which then owns it.
    m_pluginSticker = new NewSticker();
    m_pluginSticker->attachTo(ui->pluginButton, QStringLiteral("pluginButton"));
    m_pluginSticker->xOffset = 7;
    m_pluginSticker->yOffset = -7;
    m_pluginSticker->placeOnTarget();
    m_pluginSticker->hide();
    ui->pluginButton->hide();
    ui->colorizeButton->hide();
    ui->batchProcessingBtn->setTexts(tr("Batch processing"), QString());
    ui->batchProcessingBtn->setIconFile(QStringLiteral(":/svg/resources/icons/svg/batch.svg"));
}

ModePanel::~ModePanel() { delete ui; }

void ModePanel::onShowNewPlugin()
{
    if (!ui->pluginButton->isVisibleTo(this))
        return;
    m_pluginSticker->placeOnTarget();
    m_pluginSticker->show();
    m_pluginSticker->raise();
}

void ModePanel::hideNewPlugin() { m_pluginSticker->hide(); }

void ModePanel::setGroupButtonsEnabled(bool enabled)
{
    const QList<QPushButton *> buttons = {ui->improvementsButton, ui->compositionButton, ui->retouchButton,
                                ui->effectsButton, ui->decorButton, ui->pluginButton,
                                          ui->saveButton, ui->printButton};
    for (QPushButton *button : buttons)
        button->setEnabled(enabled);
}

void ModePanel::on_batchProcessingBtn_clicked()
{
    Engine::instance()->processBatch();
}
