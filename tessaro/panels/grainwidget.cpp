/*
 * Moves the grain values between an edit state and five sliders. readPreset copies the sliders
 * into the state it is given, setPreset copies a state onto the sliders, and a slider moved by the
 * user is announced through valueChanged. backupPreset has to run before the user starts editing,
 * because both cancel and the usage reports work from that copy.
 */
#include "panels/grainwidget.h"
#include "ui_grainwidget.h"

#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/usagereport.h"

#include <QScrollBar>
#include <QSignalBlocker>

GrainWidget::GrainWidget(QWidget *parent) : QWidget(parent), ui(new Ui::GrainWidget)
{
    ui->setupUi(this);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &GrainWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &GrainWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &GrainWidget::cancel);
    for (QSlider *slider : {static_cast<QSlider *>(ui->strengthSlider), static_cast<QSlider *>(ui->darkSlider),
                            static_cast<QSlider *>(ui->graySlider), static_cast<QSlider *>(ui->lightSlider),
                            static_cast<QSlider *>(ui->sizeSlider)})
        connect(slider, &QSlider::valueChanged, this, &GrainWidget::valueChanged);
    ui->header->setText(tr("Grain"));
    // The arrow does not click completeButton, so its slot is called by hand; the report goes out
    // before the panel is told to close.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &GrainWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
}

GrainWidget::~GrainWidget()
{
    delete ui;
}

void GrainWidget::readPreset(Preset &preset)
{
    GrainPreset &g = preset.grainPreset;
    g.value = ui->strengthSlider->value();
    g.size = ui->sizeSlider->value();
    g.dark = ui->darkSlider->value();
    g.gray = ui->graySlider->value();
    g.light = ui->lightSlider->value();
}

void GrainWidget::setPreset(const Preset &preset)
{
    // Only the panel is blocked, not the sliders. reset and cancel emit valueChanged once
    // themselves, instead of up to five times here.
    const QSignalBlocker block(this);
    const GrainPreset &g = preset.grainPreset;
    ui->strengthSlider->setValue(g.value);
    ui->sizeSlider->setValue(g.size);
    ui->darkSlider->setValue(g.dark);
    ui->graySlider->setValue(g.gray);
    ui->lightSlider->setValue(g.light);
}

void GrainWidget::setDefault(const Preset &preset)
{
    const GrainPreset &g = preset.grainPreset;
    ui->strengthSlider->setDefaultValue(g.value);
    ui->sizeSlider->setDefaultValue(g.size);
    ui->darkSlider->setDefaultValue(g.dark);
    ui->graySlider->setDefaultValue(g.gray);
    ui->lightSlider->setDefaultValue(g.light);
}

void GrainWidget::backupPreset()
{
    // Without an open photo the previous backup stays as it is.
    if (const Document *doc = Engine::instance()->currentDocument())
        backup = doc->preset;
}

void GrainWidget::reset()
{
    setPreset(Preset());
    emit valueChanged();
}

void GrainWidget::cancel()
{
    // The sliders take the backup before valueChanged goes out, so a readPreset made in answer to
    // it gets the restored values.
    setPreset(backup);
    emit valueChanged();
    emit completeButtonClicked();
}

void GrainWidget::on_strengthSlider_valueChanged(int value)
{
    // This also runs when setPreset moves the slider, which keeps the rows right for values loaded
    // from a photo.
    const bool on = value != 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->sizeSlider), static_cast<QWidget *>(ui->sizeSpinBox),
                       static_cast<QWidget *>(ui->darkSlider), static_cast<QWidget *>(ui->darkSpinBox),
                       static_cast<QWidget *>(ui->graySlider), static_cast<QWidget *>(ui->graySpinBox),
                       static_cast<QWidget *>(ui->lightSlider), static_cast<QWidget *>(ui->lightSpinBox),
                       static_cast<QWidget *>(ui->label_6), static_cast<QWidget *>(ui->label_7),
                       static_cast<QWidget *>(ui->label_8), static_cast<QWidget *>(ui->label_9),
                       static_cast<QWidget *>(ui->label_2)})
        w->setEnabled(on);
}

void GrainWidget::on_completeButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Grain"), QStringLiteral("Apply"), backup);
}

void GrainWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Grain"), QStringLiteral("Cancel"), backup);
}

void GrainWidget::highlightStrength()
{
    FrameOutline::highlight(ui->label_5, ui->strengthSpinBox, 0);
    // The position is taken within the scrolled contents, so the present scroll offset does not
    // matter. A label at y = 200 scrolls to 170; one at y = 10 gives -20, which the scroll bar
    // clamps to its minimum.
    const QPoint at = ui->label_5->mapTo(ui->scrollAreaWidgetContents, QPoint(0, 0));
    ui->scrollArea->verticalScrollBar()->setValue(at.y() - 30);
}
