/*
 * Keeps seven check boxes in step with the improvement switches of the current document's preset.
 * A toggle writes one switch, applies the improvement to the preset again, refreshes the panel
 * that shows the affected part where one is given, and starts a compute. setPreset goes the other
 * way with the boxes silenced, so showing a preset recomputes nothing. The popup also drags itself
 * and watches the application's mouse releases to know when to hide.
 */
#include "panels/autowidget.h"
#include "ui_autowidget.h"

#include "engine/engine.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/curvewidget.h"
#include "panels/glamourwidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

AutoWidget::AutoWidget(QWidget *parent) : QDialog(parent), ui(new Ui::AutoWidget)
{
    ui->setupUi(this);
    // No window type: with a parent the popup is a child widget laid over the main window.
    setWindowFlags(Qt::FramelessWindowHint);
    // Installed on the application, since the clicks that must hide the popup land on other
    // widgets.
    qApp->installEventFilter(this);
}

AutoWidget::~AutoWidget()
{
    delete ui;
}

void AutoWidget::readPreset(Preset &preset)
{
    AutoImprovePreset &a = preset.autoImprove;
    a.exposure = ui->exposureCheckBox->isChecked();
    a.contrast = ui->contrastCheckBox->isChecked();
    a.hdr = ui->hdrCheckBox->isChecked();
    a.sky = ui->skyCheckBox->isChecked();
    a.portrait = ui->portraitCheckBox->isChecked();
    a.curve = ui->curvesCheckBox->isChecked();
    a.vibrance = ui->vibranceCheckBox->isChecked();
}

void AutoWidget::setPreset(Preset &preset)
{
    const QSignalBlocker block(this);
    const AutoImprovePreset &a = preset.autoImprove;
    const QPair<QCheckBox *, bool> boxes[] = {
        {ui->exposureCheckBox, a.exposure}, {ui->contrastCheckBox, a.contrast},
        {ui->hdrCheckBox, a.hdr},           {ui->skyCheckBox, a.sky},
        {ui->portraitCheckBox, a.portrait}, {ui->curvesCheckBox, a.curve},
        {ui->vibranceCheckBox, a.vibrance}};
    for (const auto &box : boxes) {
        // Blocking the popup does not silence its boxes. Each needs its own block, or setChecked
        // would run a toggle slot, apply the improvement and start a compute.
        const QSignalBlocker boxBlock(box.first);
        box.first->setChecked(box.second);
    }
}

void AutoWidget::setDefault(Preset &)
{
}

void AutoWidget::toggle(bool AutoImprovePreset::*flag, bool checked,
                        const std::function<void(Preset &)> &refresh)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    preset.autoImprove.*flag = checked;
    preset.autoImprove.applyTo(preset);
    // Refreshed before the compute: the curves panel writes its curves back at every compute, so a
    // stale panel would overwrite the new ones.
    if (refresh)
        refresh(preset);
    engine->compute();
}

void AutoWidget::on_exposureCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::exposure, checked, [this](Preset &p) {
        if (BasicCorrectionWidget *basic = m_basic)
            basic->setExposureValue(p.exposure.value);
    });
}

void AutoWidget::on_contrastCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::contrast, checked, [this](Preset &p) {
        if (BasicCorrectionWidget *basic = m_basic)
            basic->setContrastValue(p.contrast.value);
    });
}

void AutoWidget::on_hdrCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::hdr, checked, nullptr);
}

void AutoWidget::on_skyCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::sky, checked, nullptr);
}

void AutoWidget::on_portraitCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::portrait, checked, [this](Preset &p) {
        if (m_basic)
            m_basic->showAutoPortrait(p);
    });
}

void AutoWidget::on_curvesCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::curve, checked, [this](Preset &p) {
        if (m_basic)
            m_basic->showAutoCurves(p);
    });
}

void AutoWidget::on_vibranceCheckBox_toggled(bool checked)
{
    toggle(&AutoImprovePreset::vibrance, checked, [this](Preset &p) {
        if (BasicCorrectionWidget *basic = m_basic)
            basic->setVibranceValue(p.vibrance.value);
    });
}

bool AutoWidget::eventFilter(QObject *, QEvent *event)
{
    // Sees every event of the program: only releases are looked at, and cheaply.
    if (event->type() == QEvent::MouseButtonRelease && isVisible()) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPos();
        // Hiding waits for the next event loop turn, so the release reaches its target first. On
        // the settings button, the click then still finds the popup visible and closes it; hidden
        // at once, it would be opened again.
        if (!rect().contains(mapFromGlobal(at)))
            QTimer::singleShot(0, this, &QWidget::hide);
    }
    return false;
}

void AutoWidget::mousePressEvent(QMouseEvent *event)
{
    // Only the title strip above the separator drags.
    if (event->localPos().y() < ui->line_2->y())
        dragOffset = event->screenPos().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void AutoWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Only differences count, so the offset may mix global and parent coordinates. Pressed at
    // (500, 300) with the popup at (100, 80) it is (400, 220), and a pointer at (510, 300) moves
    // the popup to (110, 80).
    if (!dragOffset.isNull())
        move(event->screenPos().toPoint() - dragOffset);
    QDialog::mouseMoveEvent(event);
}

void AutoWidget::mouseReleaseEvent(QMouseEvent *event)
{
    dragOffset = QPoint();
    QDialog::mouseReleaseEvent(event);
}
