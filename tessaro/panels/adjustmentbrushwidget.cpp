/*
 * Edits one region's adjustments through sliders, spin boxes and a tone colour, and reports
 * changes with valueChanged. readPreset copies the controls into the preset's working region;
 * setRegion goes the other way and shows a region while the panel's own signals are blocked. The
 * engine's current mode decides whose region list Cancel puts back from the copy kept earlier by
 * saveRegions. Colour picking is a state of its own: it grabs mouse and keyboard, previews the
 * pixel under the pointer and ends with a click, Enter or Escape.
 */
#include "panels/adjustmentbrushwidget.h"
#include "tools/toolset.h"
#include "ui_adjustmentbrushwidget.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <cmath>

#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "panels/brushsizepair.h"
#include "gui/colordialog.h"
#include "gui/colorpicker.h"
#include "gui/itemdelegates.h"

namespace {

// The tone amount a colour chosen in the dialog starts with, so it shows at once.
constexpr int VisibleToneAmount = 25;

} // namespace

AdjustmentBrushWidget::AdjustmentBrushWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AdjustmentBrushWidget)
{
    ui->setupUi(this);

    // Kept as plain QSlider pointers so that setRegion and readPreset can walk the four tone
    // sliders in the order of partExp.
    highlightsSlider = ui->highlightsSlider;
    shadowsSlider = ui->shadowsSlider;
    whitesSlider = ui->whitesSlider;
    blacksSlider = ui->blacksSlider;

    // The size and unsharp-radius sliders report through their own slots.
    for (QSlider *slider : {static_cast<QSlider *>(ui->highlightsSlider), static_cast<QSlider *>(ui->shadowsSlider),
                            static_cast<QSlider *>(ui->whitesSlider), static_cast<QSlider *>(ui->blacksSlider),
                            static_cast<QSlider *>(ui->hueSlider), static_cast<QSlider *>(ui->saturationSlider),
                            static_cast<QSlider *>(ui->tempSlider), static_cast<QSlider *>(ui->tintSlider),
                            static_cast<QSlider *>(ui->exposureSlider), static_cast<QSlider *>(ui->contrastSlider),
                            static_cast<QSlider *>(ui->sharpAmountSlider),
                            static_cast<QSlider *>(ui->sharpTresholdSlider), static_cast<QSlider *>(ui->featherSlider),
                            static_cast<QSlider *>(ui->opacitySlider), static_cast<QSlider *>(ui->blurAmountSlider),
                            static_cast<QSlider *>(ui->blurBlendSlider), static_cast<QSlider *>(ui->featherRSlider),
                            static_cast<QSlider *>(ui->toneOpacitySlider)})
        connect(slider, &QSlider::valueChanged, this, &AdjustmentBrushWidget::valueChanged);
    connect(ui->radioButtonIn, &QRadioButton::toggled, this, &AdjustmentBrushWidget::valueChanged);
    connect(ui->radioButtonOut, &QRadioButton::toggled, this, &AdjustmentBrushWidget::valueChanged);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &AdjustmentBrushWidget::innerReset);
    // setupUi has already connected on_applyButton_clicked by name, and slots run in connection
    // order: the apply is reported before completeButtonClicked lets the owner end the tool.
    connect(ui->applyButton, &QPushButton::clicked, this, &AdjustmentBrushWidget::completeButtonClicked);
    // Only the colour dialog emits this: a colour chosen there while the amount is 0 would not
    // show, so the amount starts at 25.
    connect(ui->toneColor, &ColorChooserWidget::valueChanged, this, &AdjustmentBrushWidget::valueChanged);
    connect(ui->toneColor, &ColorChooserWidget::valueChanged, this, [this] {
        if (ui->toneOpacitySlider->value() == 0)
            ui->toneOpacitySlider->setValue(VisibleToneAmount);
    });
    connect(ui->toneBlendComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AdjustmentBrushWidget::valueChanged);
    connect(ui->cPickButton, &QPushButton::clicked, this, &AdjustmentBrushWidget::pickScreenColor);

    setTitle(tr("Adjustment brush"));
    // The header's arrow counts as Apply. It does by hand what the button does through its two
    // connections, with valueChanged in between.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_applyButton_clicked();
        emit valueChanged();
        emit completeButtonClicked();
    });
    connect(this, &AdjustmentBrushWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    // The list index is the combo box index in both directions, so the modes and the item texts
    // below must keep the same order and number: item 1, "Multiply", stands for
    // CompositionMode_Multiply.
    blendModes = {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,
                  QPainter::CompositionMode_Screen,     QPainter::CompositionMode_Overlay,
                  QPainter::CompositionMode_Darken,     QPainter::CompositionMode_Lighten,
                  QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_ColorBurn,
                  QPainter::CompositionMode_HardLight,  QPainter::CompositionMode_SoftLight,
                  QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
    {
        // Filling an empty combo box selects its first item; unblocked, that would send
        // valueChanged from the constructor.
        const QSignalBlocker block(ui->toneBlendComboBox);
        ui->toneBlendComboBox->setItemDelegate(new ComboBoxPopupItemDelegate(ui->toneBlendComboBox));
        ui->toneBlendComboBox->addItems({tr("Normal"), tr("Multiply"), tr("Screen"), tr("Overlay"), tr("Darken"),
                                         tr("Lighten"), tr("Color dodge"), tr("Color burn"), tr("Hard light"),
                                         tr("Soft light"), tr("Difference"), tr("Exclusion")});
    }

    ui->toneMappingLabel->hide();
    ui->line_12->hide();
    ui->line_13->hide();
    setRadialControlsVisible(false);
}

// An active pick must end before the controls go, or the engine's pickingColor flag would stay set
// after the panel is gone.
AdjustmentBrushWidget::~AdjustmentBrushWidget()
{
    if (picking)
        releaseColorPicking();
    delete ui;
}

// --- Configuration ---

void AdjustmentBrushWidget::setBrushControlsVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->brushLine1), static_cast<QWidget *>(ui->brushLabel),
                       static_cast<QWidget *>(ui->brushLine2), static_cast<QWidget *>(ui->sizeLabel),
                       static_cast<QWidget *>(ui->sizeSlider), static_cast<QWidget *>(ui->sizeSpinBox),
                       static_cast<QWidget *>(ui->featherLabel), static_cast<QWidget *>(ui->featherSlider),
                       static_cast<QWidget *>(ui->featherSpinBox), static_cast<QWidget *>(ui->opacityLabel),
                       static_cast<QWidget *>(ui->opacitySlider), static_cast<QWidget *>(ui->opacitySpinBox),
                       static_cast<QWidget *>(ui->widget_2), static_cast<QWidget *>(ui->line),
                       static_cast<QWidget *>(ui->widget)})
        w->setVisible(visible);
}

void AdjustmentBrushWidget::setContrastVisible(bool visible)
{
    ui->contrastLabel->setVisible(visible);
    ui->contrastSlider->setVisible(visible);
    ui->contrastSpinBox->setVisible(visible);
}

void AdjustmentBrushWidget::setRadialControlsVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->featherLabel_2), static_cast<QWidget *>(ui->featherRSlider),
                       static_cast<QWidget *>(ui->featherRSpinBox), static_cast<QWidget *>(ui->labelProcessing),
                       static_cast<QWidget *>(ui->radioButtonIn), static_cast<QWidget *>(ui->radioButtonOut)})
        w->setVisible(visible);
}

// removeTab takes the page out but does not delete it, so the tone controls still exist and
// readPreset can go on reading them. The index is fixed: a second call would take out whichever
// page has moved to position 1.
void AdjustmentBrushWidget::removeColorsTab()
{
    ui->AdjustmentTabWidget->removeTab(1);
    ui->AdjustmentTabWidget->setStyleSheet(QStringLiteral("QTabBar::tab { width: 144px; }"));
}

void AdjustmentBrushWidget::setTitle(const QString &text)
{
    ui->header->setText(text);
}

// --- Size pairs ---

void AdjustmentBrushWidget::on_sizeSlider_valueChanged(int value)
{
    BrushSizePair::spinFollows(ui->sizeSpinBox, value);
    emit valueChanged();
}

void AdjustmentBrushWidget::on_sizeSpinBox_valueChanged(double value)
{
    BrushSizePair::sliderFollows(ui->sizeSlider, value);
    emit valueChanged();
}

// The slider holds tenths: 25 shows as 2.5. The spin box is silenced so that its own slot does not
// write the slider back and send valueChanged a second time.
void AdjustmentBrushWidget::on_sharpRadiusSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->sharpRadiusSpinBox);
        ui->sharpRadiusSpinBox->setValue(value / 10.0);
    }
    emit valueChanged();
}

void AdjustmentBrushWidget::on_sharpRadiusSpinBox_valueChanged(double value)
{
    {
        const QSignalBlocker block(ui->sharpRadiusSlider);
        // Rounded, since a decimal such as 2.3 has no exact binary form and its product with 10
        // could be cut down to 22 by a plain conversion.
        ui->sharpRadiusSlider->setValue(qRound(value * 10));
    }
    emit valueChanged();
}

// The panel and both controls are silenced while the pair moves, so one step gives one
// valueChanged; the inner scope ends the blocking before that signal is sent.
void AdjustmentBrushWidget::changeSize(int delta)
{
    {
        const QSignalBlocker block(this);
        const QSignalBlocker blockSlider(ui->sizeSlider);
        const QSignalBlocker blockSpin(ui->sizeSpinBox);
        ui->sizeSlider->setValue(ui->sizeSlider->value() + delta * 10);
        // Taken from the slider after its own range has limited the move, so both agree at the
        // ends. With the slider at 120 and delta 1 they become 130 and 13.0.
        ui->sizeSpinBox->setValue(ui->sizeSlider->value() / 10.0);
    }
    emit valueChanged();
}

void AdjustmentBrushWidget::setSize(int pixels)
{
    const QSignalBlocker block(this);
    // The size slots join the pair: the slider ends at ten times the spin box.
    ui->sizeSlider->setValue(pixels);
    // Must come last. For 30 pixels the slider goes to 30 first, then this change takes it to 300,
    // which readPreset reads as 30.0; in the other order it would end at 30, read as 3.0.
    ui->sizeSpinBox->setValue(pixels);
}

// --- Edit state ---

void AdjustmentBrushWidget::setRegion(const RegionPreset &region)
{
    // Silences the panel but not the sliders, so slots such as the one that keeps the unsharp
    // radius spin box in step still run.
    const QSignalBlocker block(this);
    ui->hueSlider->setValue(region.hue.value);
    ui->saturationSlider->setValue(region.saturation.value);
    ui->tempSlider->setValue(region.temp.value);
    ui->tintSlider->setValue(region.tintPreset.value);
    ui->exposureSlider->setValue(region.exposure.value);
    ui->contrastSlider->setValue(region.contrast.value);
    // Same order as partExp: 0 highlights, 1 shadows, 2 whites, 3 blacks. readPreset and
    // setDefaultPreset rely on it as well.
    QSlider *tonal[PartExpPreset::Count] = {highlightsSlider, shadowsSlider, whitesSlider, blacksSlider};
    for (int i = 0; i < PartExpPreset::Count; ++i)
        tonal[i]->setValue(region.partExp[i].value);
    ui->sharpAmountSlider->setValue(int(region.unsharpMask.amount));
    ui->sharpRadiusSlider->setValue(qRound(region.unsharpMask.radius * 10));
    ui->sharpTresholdSlider->setValue(region.unsharpMask.treshold);
    ui->blurAmountSlider->setValue(region.blur.value);
    ui->blurBlendSlider->setValue(region.blur.blend);
    ui->toneColor->setColor(region.tonePreset.color);
    ui->toneOpacitySlider->setValue(region.tonePreset.opacity);
    // A blend that is not in the list gives index -1, which leaves the combo box without a
    // selected item.
    ui->toneBlendComboBox->setCurrentIndex(blendModes.indexOf(region.tonePreset.blend));
    ui->featherRSlider->setValue(region.feather);
    if (region.invert)
        ui->radioButtonOut->setChecked(true);
    else
        ui->radioButtonIn->setChecked(true);
}

void AdjustmentBrushWidget::setDefaultPreset(const Preset &preset)
{
    const RegionPreset &region = preset.currentRegion;
    const QSignalBlocker block(this);
    ui->sizeSlider->setDefaultValue(qRound(region.brushPreset.size * 10));
    ui->featherSlider->setDefaultValue(region.brushPreset.feather);
    ui->opacitySlider->setDefaultValue(region.brushPreset.opacity);
    ui->hueSlider->setDefaultValue(region.hue.value);
    ui->saturationSlider->setDefaultValue(region.saturation.value);
    ui->tempSlider->setDefaultValue(region.temp.value);
    ui->tintSlider->setDefaultValue(region.tintPreset.value);
    ui->exposureSlider->setDefaultValue(region.exposure.value);
    ui->contrastSlider->setDefaultValue(region.contrast.value);
    ui->highlightsSlider->setDefaultValue(region.partExp[0].value);
    ui->shadowsSlider->setDefaultValue(region.partExp[1].value);
    ui->whitesSlider->setDefaultValue(region.partExp[2].value);
    ui->blacksSlider->setDefaultValue(region.partExp[3].value);
    ui->sharpAmountSlider->setDefaultValue(int(region.unsharpMask.amount));
    ui->sharpRadiusSlider->setDefaultValue(qRound(region.unsharpMask.radius * 10));
    ui->sharpTresholdSlider->setDefaultValue(region.unsharpMask.treshold);
    ui->blurAmountSlider->setDefaultValue(region.blur.value);
    ui->blurBlendSlider->setDefaultValue(region.blur.blend);
    ui->toneOpacitySlider->setDefaultValue(region.tonePreset.opacity);
    ui->featherRSlider->setDefaultValue(region.feather);
    ui->toneColor->setColor(region.tonePreset.color);
    ui->toneBlendComboBox->setCurrentIndex(blendModes.indexOf(region.tonePreset.blend));
    if (region.invert)
        ui->radioButtonOut->setChecked(true);
    else
        ui->radioButtonIn->setChecked(true);
}

// The reverse of setRegion, plus the brush values that setRegion leaves alone. Tenths become
// fractions again: slider 125 gives a size of 12.5.
void AdjustmentBrushWidget::readPreset(Preset &preset)
{
    RegionPreset &r = preset.currentRegion;
    r.brushPreset.size = float(ui->sizeSlider->value()) / 10.0f;
    r.brushPreset.feather = ui->featherSlider->value();
    r.brushPreset.opacity = ui->opacitySlider->value();
    r.hue.value = ui->hueSlider->value();
    r.saturation.value = ui->saturationSlider->value();
    r.temp.value = ui->tempSlider->value();
    // Called after the new value is stored: updateColor takes no argument and works from the
    // preset itself, as updateLut does for the exposure below.
    r.temp.updateColor();
    r.tintPreset.value = ui->tintSlider->value();
    r.exposure.value = ui->exposureSlider->value();
    r.exposure.updateLut();
    const QSlider *tonal[PartExpPreset::Count] = {highlightsSlider, shadowsSlider, whitesSlider, blacksSlider};
    for (int i = 0; i < PartExpPreset::Count; ++i)
        r.partExp[i].value = tonal[i]->value();
    r.unsharpMask.amount = float(ui->sharpAmountSlider->value());
    r.unsharpMask.radius = float(ui->sharpRadiusSlider->value()) / 10.0f;
    r.unsharpMask.treshold = ui->sharpTresholdSlider->value();
    r.blur.value = ui->blurAmountSlider->value();
    r.blur.blend = ui->blurBlendSlider->value();
    r.contrast.value = ui->contrastSlider->value();
    r.tonePreset.color = ui->toneColor->color();
    r.tonePreset.opacity = ui->toneOpacitySlider->value();
    // A region shown with a blend outside the list leaves the combo without an item: its blend
    // stays as it was rather than being read from outside the table.
    const int blend = ui->toneBlendComboBox->currentIndex();
    if (blend >= 0 && blend < blendModes.size())
        r.tonePreset.blend = blendModes.at(blend);
    r.feather = ui->featherRSlider->value();
    r.invert = ui->radioButtonOut->isChecked();
}

// --- Apply, Cancel, Reset ---

RegionTool AdjustmentBrushWidget::currentTool(Document *doc) const
{
    const int mode = Engine::instance()->mode();
    if (mode != ToolMode::AdjustmentBrush && mode != ToolMode::GraduatedFilter && mode != ToolMode::RadialFilter)
        return {};
    return regionTool(mode, doc, m_tools);
}

void AdjustmentBrushWidget::on_applyButton_clicked()
{
    // Only reports; ending the tool is left to completeButtonClicked, which the button and the
    // header's arrow send separately, even without a document.
    if (Document *doc = Engine::instance()->currentDocument())
        session.reportApply(currentTool(doc));
}

void AdjustmentBrushWidget::on_cancelButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The render thread may still read the list being put back.
    session.cancel(doc, currentTool(doc), true);
    // Sent after the list is back, so listeners work with the restored regions before the tool
    // ends. Without a document neither signal goes out.
    emit valueChanged();
    emit completeButtonClicked();
}

// setRegion sends nothing, so listeners first hear of the new values through reset, when the
// controls already show them.
void AdjustmentBrushWidget::innerReset()
{
    setRegion(RegionPreset());
    emit reset();
}

// --- Screen colour picking ---

void AdjustmentBrushWidget::pickScreenColor()
{
    picking = true;
    Engine::instance()->pickingColor = true;
    // Must be kept before the first sample overwrites it further down; Escape puts it back.
    colorBeforePicking = ui->toneColor->color();
    // The grabs bring clicks and keys to the panel even when the pointer is over other widgets,
    // and tracking delivers moves with no button held down.
    grabMouse();
    setCursor(Qt::CrossCursor);
    grabKeyboard();
    setMouseTracking(true);
    ui->toneColor->setColor(ColorPicker::screenColor(QCursor::pos()));
}

// valueChanged goes out once while pickingColor is still set and again after it is cleared, so
// listeners that check the flag also see the final colour with picking over.
void AdjustmentBrushWidget::takeColorUnderCursor()
{
    ui->toneColor->setColor(ColorPicker::screenColor(QCursor::pos()));
    emit valueChanged();
    releaseColorPicking();
    emit valueChanged();
}

// Undoes what pickScreenColor set up but leaves the tone colour alone; keeping or restoring it is
// up to the caller.
void AdjustmentBrushWidget::releaseColorPicking()
{
    Engine::instance()->pickingColor = false;
    picking = false;
    setMouseTracking(false);
    releaseMouse();
    releaseKeyboard();
    setCursor(Qt::ArrowCursor);
}

void AdjustmentBrushWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!picking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    ui->toneColor->setColor(ColorPicker::screenColor(QCursor::pos()));
    emit valueChanged();
}

// The release of any button takes the colour. The click that started picking is not caught, as
// pickScreenColor runs while the pick button is already handling its own release.
void AdjustmentBrushWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!picking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    takeColorUnderCursor();
}

void AdjustmentBrushWidget::keyPressEvent(QKeyEvent *event)
{
    if (!picking) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        takeColorUnderCursor();
        break;
    case Qt::Key_Escape:
        // Picking ends first, so the old colour is reported with pickingColor already cleared.
        releaseColorPicking();
        ui->toneColor->setColor(colorBeforePicking);
        emit valueChanged();
        break;
    default:
        break;
    }
}
