#include "panels/denoisewidget.h"
#include "tools/toolset.h"
#include "ui_denoisewidget.h"

#include <QApplication>
#include <QSignalBlocker>

#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "gui/header.h"
#include "panels/miniview.h"
#include "tools/denoise.h"

namespace {

Document *openDocument()
{
    return Engine::instance()->currentDocument();
}

} // namespace

DenoiseWidget::DenoiseWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DenoiseWidget)
{
    ui->setupUi(this);
    ui->widget->denoiseMode = true;
    connect(ui->completeButton, &QPushButton::clicked, this, &DenoiseWidget::apply);
    connect(ui->cancelButton, &QPushButton::clicked, this, &DenoiseWidget::cancel);
    ui->header->setText(tr("Denoise"));
    // The arrow leaves like Apply, commit included: a denoise left uncommitted would be rebuilt
    // away from the unchanged bases by the next edit.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        apply();
    });
    connect(this, &DenoiseWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    computeTimer.setInterval(750);
    connect(&computeTimer, &QTimer::timeout, this, &DenoiseWidget::compute);
}

DenoiseWidget::~DenoiseWidget()
{
    delete ui;
}

MiniView *DenoiseWidget::miniView() const
{
    return ui->widget;
}

void DenoiseWidget::readPreset(Preset &preset)
{
    preset.denoisePreset.strength = ui->valueSlider->value();
}

void DenoiseWidget::setPreset(const Preset &preset)
{
    {
        const QSignalBlocker panel(this);
        const QSignalBlocker slider(ui->valueSlider);
        ui->valueSlider->setValue(preset.denoisePreset.strength);
    }
    const QSignalBlocker panel(this);
    const QSignalBlocker spin(ui->valueSpinBox);
    ui->valueSpinBox->setValue(preset.denoisePreset.strength);
}

void DenoiseWidget::setDefault(const Preset &preset)
{
    ui->valueSlider->setDefaultValue(preset.denoisePreset.strength);
}

void DenoiseWidget::backupPreset()
{
    if (Document *doc = openDocument())
        savedPreset = doc->preset;
}

void DenoiseWidget::highlightStrength()
{
    searchCalls << QStringLiteral("highlightStrength");
    FrameOutline::highlight(ui->label, ui->valueSpinBox, 0);
}

void DenoiseWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->widget->setMinimumHeight(ui->widget->width());
    ui->widget->setMaximumHeight(ui->widget->width());
}

void DenoiseWidget::on_valueSlider_valueChanged(int value)
{
    {
        const QSignalBlocker spin(ui->valueSpinBox);
        ui->valueSpinBox->setValue(value);
    }
    Document *doc = openDocument();
    if (!doc)
        return;
    // A held button means a drag or a groove click: the full pass waits for the release.
    if (QApplication::mouseButtons() == Qt::NoButton) {
        computeTimer.stop();
        computeTimer.start();
    }
    doc->preset.denoisePreset.strength = value;
    ui->widget->compute();
}

void DenoiseWidget::on_valueSpinBox_valueChanged(int arg1)
{
    {
        const QSignalBlocker slider(ui->valueSlider);
        ui->valueSlider->setValue(arg1);
    }
    Document *doc = openDocument();
    if (!doc)
        return;
    computeTimer.stop();
    computeTimer.start();
    doc->preset.denoisePreset.strength = ui->valueSpinBox->value();
    ui->widget->compute();
}

void DenoiseWidget::on_valueSlider_sliderReleased()
{
    compute();
}

void DenoiseWidget::compute()
{
    computeTimer.stop();
    Document *doc = openDocument();
    if (!doc)
        return;
    doc->preset.denoisePreset.strength = ui->valueSlider->value();
    Engine *engine = Engine::instance();
    if (m_tools)
        m_tools->denoise()->denoiseScaled();
    engine->addToHistory();
}

void DenoiseWidget::on_minizoomButton_clicked()
{
    ui->widget->minizoomButtonClicked();
}

void DenoiseWidget::report(const QString &action)
{
    Document *doc = openDocument();
    if (!doc)
        return;
    const bool unchanged = doc->preset.denoisePreset.isEqual(savedPreset.denoisePreset);
    UsageTracker::instance()->reportEvent(QStringLiteral("Denoise"), unchanged ? QStringLiteral("No_Changed") : action);
}

void DenoiseWidget::on_completeButton_clicked()
{
    report(QStringLiteral("Apply"));
}

void DenoiseWidget::on_cancelButton_clicked()
{
    report(QStringLiteral("Cancel"));
}

void DenoiseWidget::apply()
{
    // A strength typed just before Apply is baked first rather than lost.
    if (computeTimer.isActive())
        compute();
    if (m_tools)
        m_tools->denoise()->commit();
    emit completeButtonClicked(false);
}

void DenoiseWidget::cancel()
{
    computeTimer.stop();
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    engine->waitRenderer();
    doc->preset.mainImg = savedPreset.mainImg;
    doc->preset.originImg = savedPreset.originImg;
    doc->preset.mainFileImg = savedPreset.mainFileImg;
    emit engine->setPreset(savedPreset);
    if (savedPreset.tonePreset.blend != 0)
        engine->toneTextureUpdate(false);
    emit completeButtonClicked(true);
}
