// The main window's side of the notices: the extensions page and its badge on the mode bar, and
// the word that an edit state was not stored.
#include "shell/mainwindow.h"

#include "engine/engine.h"
#include "presets/toolmode.h"
#include "notices/pluginwidget.h"
#include "shell/modepanel.h"

#include "gui/popupwidget.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QMessageBox>

// Joins the extensions page and the mode bar in both directions: news of a plugin goes to the bar,
// and the bar's button comes back to openPluginWidget. The signals are connected before the page
// is started, so news sent during the start already reaches the bar. A failure to store goes to
// the window's own popup when the window is visible and has one, otherwise to a message box.
void MainWindow::initPluginWidget()
{
    const QString cacheFolder = Engine::instance()->appDataPath() + QStringLiteral("pluginCache/");
    pluginWidget = new (std::nothrow) PluginWidget(this);
    if (!pluginWidget) {
        qCritical() << "can't create pluginWidget";
        return;
    }
    connect(pluginWidget, &PluginWidget::onShowNewPlugin, ui->modePanel, &ModePanel::onShowNewPlugin);
    connect(ui->modePanel, &ModePanel::pluginButtonToggled, this, &MainWindow::openPluginWidget);
    pluginWidget->hide();
    pluginWidget->setStyleSheet(QString());
    pluginWidget->start(cacheFolder, QString(), QString(), QString());
}

void MainWindow::openPluginWidget()
{
    // closeCurrMode can refuse, and then the page stays shut with both new-plugin marks left in
    // place.
    if (!pluginWidget || !closeCurrMode(true))
        return;
    ui->modePanel->hideNewPlugin();
    pluginWidget->hideNewLabel();
    pluginWidget->exec();
    Engine::instance()->setMode(ToolMode::Extensions, true);
}

void MainWindow::sayStoreTrouble(const QString &text)
{
    if (isVisible() && storePopup) {
        storePopup->setText(text);
        storePopup->setShowAgainVisible(false);
        storePopup->resize(storePopup->width(), 120);
        storePopup->showHint();
        storePopup->hideAfter(15000);
        return;
    }
    QMessageBox::warning(nullptr, tr("Warning"), text, QMessageBox::Ok);
}
