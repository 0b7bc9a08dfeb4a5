#include "shell/modepanel.h"

#include "engine/engine.h"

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
    ui->pluginButton->hide();
    ui->colorizeButton->hide();
    ui->batchProcessingBtn->setTexts(tr("Batch processing"), QString());
    ui->batchProcessingBtn->setIconFile(QStringLiteral(":/svg/resources/icons/svg/batch.svg"));
}

ModePanel::~ModePanel() { delete ui; }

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
