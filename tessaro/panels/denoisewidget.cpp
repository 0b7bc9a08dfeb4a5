#include "panels/denoisewidget.h"
#include "tools/toolset.h"
#include "ui_denoisewidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "gui/header.h"
#include "panels/miniview.h"
#include "presets/toolmode.h"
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

    // The full pass runs off the GUI thread: its progress and a way to stop it, under the view.
    passRow = new QWidget(this);
    passRow->setObjectName(QStringLiteral("passRow"));
    auto *row = new QHBoxLayout(passRow);
    row->setContentsMargins(0, 0, 0, 0);
    passProgress = new QProgressBar(passRow);
    passProgress->setObjectName(QStringLiteral("progressBar"));
    passProgress->setRange(0, 100);
    passProgress->setTextVisible(false);
    passStop = new QPushButton(tr("Stop"), passRow);
    passStop->setObjectName(QStringLiteral("stopButton"));
    row->addWidget(passProgress, 1);
    row->addWidget(passStop);
    if (auto *grid = qobject_cast<QGridLayout *>(ui->scrollAreaWidgetContents->layout()))
        grid->addWidget(passRow, 4, 0, 1, 3);
    passRow->hide();
    connect(passStop, &QPushButton::clicked, this, &DenoiseWidget::stopPass);
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, &DenoiseWidget::showProgress);
}

void DenoiseWidget::setTools(ToolSet *tools)
{
    if (m_tools && m_tools->denoise())
        disconnect(m_tools->denoise(), &Denoise::passDone, this, &DenoiseWidget::passDone);
    m_tools = tools;
    if (m_tools && m_tools->denoise())
        connect(m_tools->denoise(), &Denoise::passDone, this, &DenoiseWidget::passDone);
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
    bakedStrength = preset.denoisePreset.strength;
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
    if (Document *doc = openDocument()) {
        savedPreset = doc->preset;
        bakedStrength = savedPreset.denoisePreset.strength;
    }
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
    // The history step follows when the pass has landed (passDone).
    Denoise *denoise = m_tools ? m_tools->denoise() : nullptr;
    if (!denoise)
        return;
    denoise->start();
    if (denoise->isRunning()) {
        passTime.start();
        progressTimer.start();
    }
}

void DenoiseWidget::passDone(bool ok)
{
    Q_UNUSED(ok)
    progressTimer.stop();
    passRow->hide();
    Document *doc = openDocument();
    if (!doc || Engine::instance()->mode() != ToolMode::Denoise)
        return;
    bakedStrength = doc->preset.denoisePreset.strength;
    Engine::instance()->addToHistory();
}

void DenoiseWidget::showProgress()
{
    Denoise *denoise = m_tools ? m_tools->denoise() : nullptr;
    if (!denoise || !denoise->isRunning()) {
        progressTimer.stop();
        passRow->hide();
        return;
    }
    if (passTime.elapsed() < 500)
        return;
    passProgress->setValue(denoise->progress());
    passRow->show();
}

void DenoiseWidget::stopPass()
{
    if (m_tools)
        m_tools->denoise()->stop();
    progressTimer.stop();
    passRow->hide();
    // The control goes back to what the photo shows.
    if (Document *doc = openDocument()) {
        doc->preset.denoisePreset.strength = bakedStrength;
        setPreset(doc->preset);
        ui->widget->compute();
    }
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
    // A strength typed just before Apply is baked first rather than lost, and a pass still running
    // is waited for.
    if (computeTimer.isActive())
        compute();
    if (m_tools)
        m_tools->denoise()->finish(this);
    progressTimer.stop();
    passRow->hide();
    if (m_tools)
        m_tools->denoise()->commit();
    emit completeButtonClicked(false);
}

void DenoiseWidget::cancel()
{
    computeTimer.stop();
    progressTimer.stop();
    passRow->hide();
    Engine *engine = Engine::instance();
    if (m_tools)
        m_tools->denoise()->stop();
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
