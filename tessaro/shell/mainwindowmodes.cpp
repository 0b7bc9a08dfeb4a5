// Leaving and entering tools: the engine's mode signals arrive here.
//
// STAND-IN, completed with the mode switching: every slot below is connected and does nothing
// yet; closeCurrMode lets every caller go on.
#include "shell/mainwindow.h"

bool MainWindow::closeCurrMode(bool confirm)
{
    Q_UNUSED(confirm)
    return true;
}

void MainWindow::modeColorCorrectionActivate() {}
void MainWindow::modeCropActivate() {}
void MainWindow::modeFgExtract() {}
void MainWindow::modeDenoise() {}
void MainWindow::modeGeometryActivate() {}
void MainWindow::modeVignettingActivate() {}
void MainWindow::modeCompositionActivate() {}
void MainWindow::modeRetouchActivate() {}
void MainWindow::modeEffectsActivate() {}
void MainWindow::modeEffectsMenuActivate() {}
void MainWindow::modeToneActivate() {}
void MainWindow::modeLabelActivate() {}
void MainWindow::modeSpotRemovalActivate() {}
void MainWindow::modePatchActivate() {}
void MainWindow::modeHealingBrushActivate() {}
void MainWindow::modeAdjustmentBrushActivate() {}
void MainWindow::modeGraduatedFilterActivate() {}
void MainWindow::modeGlamourActivate() {}
void MainWindow::modeFacePlasticActivate() {}
void MainWindow::modeRedEyesActivate() {}
void MainWindow::modeRadialFilterActivate() {}
void MainWindow::modeGrainActivate() {}
void MainWindow::modeCurveActivate() {}
void MainWindow::modeCCBasicActivate() {}
void MainWindow::modeCCColorActivate() {}
void MainWindow::modeCCSharpnessActivate() {}
void MainWindow::modeResizeAndSaveActivate() {}
void MainWindow::modeLutActivate() {}
void MainWindow::modeClipartActivate() {}
void MainWindow::modeSunraysActivate() {}
void MainWindow::modeColoringActivate() {}
