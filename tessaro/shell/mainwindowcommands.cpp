// File, image and clipboard commands of the main window.
//
// STAND-IN, completed with the open, save, print and image commands: every slot below is
// connected and does nothing yet.
#include "shell/mainwindow.h"

void MainWindow::openImageAction(QString path, bool fromTutor)
{
    Q_UNUSED(path)
    Q_UNUSED(fromTutor)
}

void MainWindow::saveImageAction(QString format, bool resize)
{
    Q_UNUSED(format)
    Q_UNUSED(resize)
}

void MainWindow::startTutorial(QString from) { Q_UNUSED(from) }

void MainWindow::checkPasteAction() {}
void MainWindow::copyAction() {}
void MainWindow::print() {}
void MainWindow::setAsWallpaper() {}
void MainWindow::rotateImage(int degrees) { Q_UNUSED(degrees) }
