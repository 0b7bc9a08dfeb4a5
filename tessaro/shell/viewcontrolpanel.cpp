#include "shell/viewcontrolpanel.h"

#include "ui_viewcontrolpanel.h"

// STAND-IN, completed with the view bar: the engine connections, the zoom ranges and the narrow
// layout come with it.
ViewControlPanel::ViewControlPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ViewControlPanel)
{
    ui->setupUi(this);
}

ViewControlPanel::~ViewControlPanel() { delete ui; }

void ViewControlPanel::setFileButtonChecked(bool checked)
{
    const bool blocked = ui->fileButton->blockSignals(true);
    ui->fileButton->setChecked(checked);
    ui->fileButton->blockSignals(blocked);
    ui->fileButton->setToolTip(checked ? tr("Hide panel with photo")
                                       : tr("Show other photos from the folder"));
}
