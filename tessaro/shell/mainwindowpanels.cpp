// The panels' links to the window's other parts, made once the panels exist.

#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include "panels/effectswidget.h"
#include "panels/lutwidget.h"
#include "shell/preview.h"

void MainWindow::wirePanels()
{
    // The floating strength bars stay above the preview strip while it shows.
    effectsWidget->setPreviewStrip(ui->previewWidget);
    lutWidget->setPreviewStrip(ui->previewWidget);
}
