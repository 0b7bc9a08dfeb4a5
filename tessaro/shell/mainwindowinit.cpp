// Construction steps of the main window: panels, panel stack, group wiring and views.
#include "shell/mainwindow.h"

#include "shell/preferenceswidget.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QStackedLayout>

#include <new>

void MainWindow::initWidgets()
{
    preferencesWidget = new (std::nothrow) PreferencesWidget(this);
    if (!preferencesWidget)
        qCritical() << "can't create preferencesWidget";
    initPluginWidget();

    // STAND-IN, completed with the main window's panels: the debug and plug-in pages, the popups,
    // the tour, the resize dialog, the search field and every tool panel are created here.

    controlLayout = new QStackedLayout(ui->controlWidget);
    viewLayout = new QStackedLayout(ui->viewWidget);
    normalViewLayout = new QStackedLayout(ui->normalViewWidget);
}

// STAND-IN, completed with the main window's panels: the tool panels join the stack in order.
void MainWindow::initControlLayout() {}

// STAND-IN, completed with the mode switching: the mode bar, restore and colorize commands.
void MainWindow::initModeFunction() {}

// STAND-IN, completed with the mode switching: the Tools group.
void MainWindow::initCompositionFunction() {}

// STAND-IN, completed with the mode switching: the Retouch group.
void MainWindow::initRetouchFunction() {}

// STAND-IN, completed with the mode switching: the Effects group.
void MainWindow::initEffectsFunction() {}

// STAND-IN, completed with the mode switching: the Text group.
void MainWindow::initDecorFunction() {}
