// The view bar's requests, the scroll bars and the window's stored state.
//
// STAND-IN, completed with the view area, the before and after views and the window state:
// every slot below is connected and does nothing yet.
#include "shell/mainwindow.h"

void MainWindow::normalViewButtonPressed() {}
void MainWindow::normalViewButtonReleased() {}
void MainWindow::splitViewButtonToggled(bool checked) { Q_UNUSED(checked) }
void MainWindow::fileButtonPressed(bool checked) { Q_UNUSED(checked) }
void MainWindow::fileLeftButtonPressed() {}
void MainWindow::fileRightButtonPressed() {}
void MainWindow::on_verticalViewScrollBar_valueChanged(int value) { Q_UNUSED(value) }
void MainWindow::on_horizontalViewScrollBar_valueChanged(int value) { Q_UNUSED(value) }
void MainWindow::restoreWindowGeometry() {}
void MainWindow::saveWindowGeometry() {}
void MainWindow::fillRecentMenu() {}
void MainWindow::restoreRenderFactor() {}
void MainWindow::setRenderFactor() {}
