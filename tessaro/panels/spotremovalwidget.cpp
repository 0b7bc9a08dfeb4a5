/*
 * Ties the brush controls of the spot tools to the working region and to the region session. A
 * user's brush edit ends in valueChanged, after which a caller can fetch the values with
 * readPreset. The size lives in two controls, a slider in tenths of a pixel and a spin box in
 * pixels, which the size slots keep together. Apply and Cancel go through the session with the
 * tool that currentTool finds for the engine's mode.
 */
#include "panels/spotremovalwidget.h"
#include "tools/toolset.h"
#include "ui_spotremovalwidget.h"

#include <QSignalBlocker>

#include <cmath>

#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "panels/brushsizepair.h"
#include "gui/header.h"

SpotRemovalWidget::SpotRemovalWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SpotRemovalWidget)
{
    // setupUi also connects the on_ slots by name, so on_applyButton_clicked runs before the
    // lambda below emits completeButtonClicked. The header arrow has no such slot and calls it by
    // hand, in the same order.
    ui->setupUi(this);
    connect(ui->featherSlider, &QSlider::valueChanged, this, [this] { emit valueChanged(); });
    connect(ui->opacitySlider, &QSlider::valueChanged, this, [this] { emit valueChanged(); });
    connect(ui->markersCheckBox, &QCheckBox::toggled, this, &SpotRemovalWidget::markersChanged);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &SpotRemovalWidget::innerReset);
    connect(ui->applyButton, &QPushButton::clicked, this, [this] { emit completeButtonClicked(); });
    setTitle(tr("Spot removal"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_applyButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &SpotRemovalWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
}

SpotRemovalWidget::~SpotRemovalWidget()
{
    delete ui;
}

void SpotRemovalWidget::readPreset(Preset &preset)
{
    BrushPreset &brush = preset.currentRegion.brushPreset;
    brush.feather = ui->featherSlider->value();
    brush.size = float(ui->sizeSlider->value()) / 10.0f;
    brush.opacity = ui->opacitySlider->value();
}

void SpotRemovalWidget::setPreset(const RegionPreset &region)
{
    Q_UNUSED(region)
}

void SpotRemovalWidget::setDefaultPreset(const Preset &preset)
{
    const BrushPreset &brush = preset.currentRegion.brushPreset;
    ui->featherSlider->setDefaultValue(brush.feather);
    // Rounded, not cast: a float product landing just under 123 would otherwise be cut to 122 and
    // lose a tenth.
    ui->sizeSlider->setDefaultValue(int(std::lround(brush.size * 10.0f)));
    ui->opacitySlider->setDefaultValue(brush.opacity);
}

void SpotRemovalWidget::on_sizeSlider_valueChanged(int value)
{
    BrushSizePair::spinFollows(ui->sizeSpinBox, value);
    emit valueChanged();
}

void SpotRemovalWidget::on_sizeSpinBox_valueChanged(double arg1)
{
    BrushSizePair::sliderFollows(ui->sizeSlider, arg1);
    emit valueChanged();
}

void SpotRemovalWidget::changeSize(int delta)
{
    {
        // Mutes the panel, not its controls: the size slots still run, but their valueChanged is
        // dropped, leaving the one below. A delta of 2 adds 20 to the slider; the spin box then
        // takes what the slider accepted within its range.
        const QSignalBlocker block(this);
        ui->sizeSlider->setValue(ui->sizeSlider->value() + delta * 10);
        ui->sizeSpinBox->setValue(ui->sizeSlider->value() / 10.0);
    }
    emit valueChanged();
}

void SpotRemovalWidget::setSize(int size)
{
    const QSignalBlocker block(this);
    // The controls' own signals run the size slots, which join the pair again.
    ui->sizeSlider->setValue(size);
    // Comes last so that the pixel value stands: size 25 first puts the slider at 2.5 pixels, then
    // the spin box brings the pair to 25.
    ui->sizeSpinBox->setValue(size);
}

double SpotRemovalWidget::brushSize() const
{
    return ui->sizeSpinBox->value();
}

void SpotRemovalWidget::setTitle(const QString &text)
{
    titleText = text;
    ui->header->setText(text);
}

void SpotRemovalWidget::setMarkersChecked(bool checked)
{
    // Nothing is muted here, so a changed state also goes out as markersChanged.
    ui->markersCheckBox->setChecked(checked);
}

RegionTool SpotRemovalWidget::currentTool(Document *doc) const
{
    const int mode = Engine::instance()->mode();
    if (mode != ToolMode::SpotRemoval && mode != ToolMode::HealingBrush)
        return {};
    return regionTool(mode, doc, m_tools);
}

void SpotRemovalWidget::innerReset()
{
    emit reset();
    Engine::instance()->moved(true);
}

void SpotRemovalWidget::on_applyButton_clicked()
{
    if (Document *doc = Engine::instance()->currentDocument())
        session.reportApply(currentTool(doc));
}

void SpotRemovalWidget::on_cancelButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Restores the regions before the signals, so that valueChanged listeners already find the old
    // list.
    session.cancel(doc, currentTool(doc), false);
    emit valueChanged();
    emit completeButtonClicked();
}
