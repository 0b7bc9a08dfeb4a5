/*
 * Moves the sharpening and blur values between the sliders and an edit state, and reports user
 * changes through one valueChanged signal. The radius needs its own pair of slots, because its
 * slider counts whole tenths while its spin box shows the real value.
 */
#include "panels/sharpnesswidget.h"
#include "ui_sharpnesswidget.h"

#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/miniview.h"
#include "presets/preset.h"

#include <QSignalBlocker>

#include <cmath>

SharpnessWidget::SharpnessWidget(QWidget *parent) : QWidget(parent), ui(new Ui::SharpnessWidget)
{
    ui->setupUi(this);
    // The radius slider is left out on purpose: its own slot emits valueChanged, and listing it
    // here would send the signal twice.
    const QSlider *sliders[] = {ui->sharpAmountSlider, ui->blurAmountSlider, ui->blurBlendSlider,
                                ui->sharpTresholdSlider};
    for (const QSlider *slider : sliders)
        connect(slider, &QSlider::valueChanged, this, &SharpnessWidget::valueChanged);
}

SharpnessWidget::~SharpnessWidget()
{
    delete ui;
}

MiniView *SharpnessWidget::miniView() const
{
    return ui->widget;
}

void SharpnessWidget::readPreset(Preset &preset)
{
    preset.blur.value = ui->blurAmountSlider->value();
    preset.blur.blend = ui->blurBlendSlider->value();
    preset.unsharpMask.amount = float(ui->sharpAmountSlider->value());
    // The slider holds tenths: position 15 is a radius of 1.5.
    preset.unsharpMask.radius = float(ui->sharpRadiusSlider->value()) / 10.0f;
    preset.unsharpMask.treshold = ui->sharpTresholdSlider->value();
}

void SharpnessWidget::setPreset(const Preset &preset)
{
    // The block covers this widget, not the sliders, so their signals still reach the spin boxes.
    const QSignalBlocker block(this);
    ui->blurAmountSlider->setValue(preset.blur.value);
    ui->blurBlendSlider->setValue(preset.blur.blend);
    ui->sharpAmountSlider->setValue(int(preset.unsharpMask.amount));
    // Rounded rather than cut off: a float product slightly below 17 would otherwise become 16,
    // and the radius would drift down with each read and set.
    ui->sharpRadiusSlider->setValue(int(std::lround(preset.unsharpMask.radius * 10.0f)));
    ui->sharpTresholdSlider->setValue(preset.unsharpMask.treshold);
}

void SharpnessWidget::setDefault(const Preset &preset)
{
    // Only the sliders' default values change here; the current ones stay.
    ui->blurAmountSlider->setDefaultValue(preset.blur.value);
    ui->blurBlendSlider->setDefaultValue(preset.blur.blend);
    ui->sharpAmountSlider->setDefaultValue(int(preset.unsharpMask.amount));
    ui->sharpRadiusSlider->setDefaultValue(int(std::lround(preset.unsharpMask.radius * 10.0f)));
    ui->sharpTresholdSlider->setDefaultValue(preset.unsharpMask.treshold);
}

void SharpnessWidget::on_sharpRadiusSlider_valueChanged(int value)
{
    {
        // Blocking the partner control stops the two radius slots from calling each other, so one
        // change gives one valueChanged. Dividing by 10.0 keeps the fraction: 15 becomes 1.5, not
        // 1.
        const QSignalBlocker block(ui->sharpRadiusSpinBox);
        ui->sharpRadiusSpinBox->setValue(value / 10.0);
    }
    emit valueChanged();
}

void SharpnessWidget::on_sharpRadiusSpinBox_valueChanged(double arg1)
{
    {
        const QSignalBlocker block(ui->sharpRadiusSlider);
        ui->sharpRadiusSlider->setValue(int(std::lround(arg1 * 10.0)));
    }
    emit valueChanged();
}

void SharpnessWidget::on_minizoomButton_clicked()
{
    ui->widget->minizoomButtonClicked();
}

void SharpnessWidget::highlightSharpness()
{
    // The position is relative to the label's parent, and scrolling is requested before the row is
    // outlined.
    emit scrollRequested(ui->label_10->y());
    FrameOutline::highlight(ui->label_10, ui->sharpTresholdSpinBox, 0);
}

void SharpnessWidget::highlightBlur()
{
    emit scrollRequested(ui->label_8->y());
    FrameOutline::highlight(ui->label_8, ui->blurBlendSpinBox, 0);
}

void SharpnessWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Equal minimum and maximum heights pin the mini view to a square, using the width it has when
    // the tab is shown.
    ui->widget->setMinimumHeight(ui->widget->width());
    ui->widget->setMaximumHeight(ui->widget->width());
}
