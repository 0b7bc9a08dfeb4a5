/*
 * Moves six colour levels between a slider and spin box pair each and the edit state. A change in
 * either control reaches the slider, whose signal becomes valueChanged; readPreset then copies the
 * sliders into the state, and setPreset does the reverse silently. The autocorrection handler
 * writes directly into the current document: it keeps the curves before the engine runs, and hands
 * them back when the box is cleared.
 */
#include "panels/colorbalancewidget.h"
#include "ui_colorbalancewidget.h"

#include "engine/engine.h"
#include "presets/preset.h"

#include <QSignalBlocker>

namespace {

constexpr QSize AnalysisSize(768, 768);

// Needs a slider that stays within 0 to 255: the cast keeps the low eight bits, so 256 would read
// as 0.
uchar byteOf(const QSlider *slider)
{
    return uchar(slider->value());
}

} // namespace

ColorBalanceWidget::ColorBalanceWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ColorBalanceWidget)
{
    ui->setupUi(this);
    const QPair<QSlider *, QSpinBox *> pairs[] = {
        {ui->rLightSlider, ui->rLightSpinBox}, {ui->gLightSlider, ui->gLightSpinBox},
        {ui->bLightSlider, ui->bLightSpinBox}, {ui->rDarkSlider, ui->rDarkSpinBox},
        {ui->gDarkSlider, ui->gDarkSpinBox},   {ui->bDarkSlider, ui->bDarkSpinBox}};
    // The two-way link cannot loop, because Qt emits valueChanged only when setValue really
    // changes the value.
    for (const auto &pair : pairs) {
        connect(pair.first, &QSlider::valueChanged, pair.second, &QSpinBox::setValue);
        connect(pair.second, qOverload<int>(&QSpinBox::valueChanged), pair.first,
                &QSlider::setValue);
    }
    const QSlider *sliders[] = {ui->rDarkSlider,  ui->gDarkSlider,  ui->bDarkSlider,
                                ui->rLightSlider, ui->gLightSlider, ui->bLightSlider};
    // Sliders alone are connected: a spin box edit arrives through its slider, so it is announced
    // once, not twice.
    for (const QSlider *slider : sliders)
        connect(slider, &QSlider::valueChanged, this, &ColorBalanceWidget::valueChanged);
}

ColorBalanceWidget::~ColorBalanceWidget()
{
    delete ui;
}

void ColorBalanceWidget::readPreset(Preset &preset)
{
    ColorBalancePreset &balance = preset.colorBalancePreset;
    balance.light = rgb8{byteOf(ui->rLightSlider), byteOf(ui->gLightSlider), byteOf(ui->bLightSlider)};
    balance.dark = rgb8{byteOf(ui->rDarkSlider), byteOf(ui->gDarkSlider), byteOf(ui->bDarkSlider)};
    // Runs last because the range is derived from the light and dark levels just written.
    balance.updateRange();
}

void ColorBalanceWidget::setLevels(const Preset &preset)
{
    const ColorBalancePreset &balance = preset.colorBalancePreset;
    ui->rDarkSlider->setValue(balance.dark.r);
    ui->gDarkSlider->setValue(balance.dark.g);
    ui->bDarkSlider->setValue(balance.dark.b);
    ui->rLightSlider->setValue(balance.light.r);
    ui->gLightSlider->setValue(balance.light.g);
    ui->bLightSlider->setValue(balance.light.b);
}

void ColorBalanceWidget::setPreset(const Preset &preset)
{
    // Silences this widget, not its children, so the spin boxes still follow the sliders.
    const QSignalBlocker block(this);
    setLevels(preset);
}

void ColorBalanceWidget::setDefault(const Preset &preset)
{
    const ColorBalancePreset &balance = preset.colorBalancePreset;
    ui->rDarkSlider->setDefaultValue(balance.dark.r);
    ui->gDarkSlider->setDefaultValue(balance.dark.g);
    ui->bDarkSlider->setDefaultValue(balance.dark.b);
    ui->rLightSlider->setDefaultValue(balance.light.r);
    ui->gLightSlider->setDefaultValue(balance.light.g);
    ui->bLightSlider->setDefaultValue(balance.light.b);
}

void ColorBalanceWidget::colorAutoCorrection(bool checked)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    AutoImproveCbPreset &cb = preset.autoImproveCb;
    cb.value = checked;
    if (checked) {
        cb.darkOld = rgb8{byteOf(ui->rDarkSlider), byteOf(ui->gDarkSlider), byteOf(ui->bDarkSlider)};
        cb.lightOld = rgb8{byteOf(ui->rLightSlider), byteOf(ui->gLightSlider), byteOf(ui->bLightSlider)};
        // The curves must be copied before autoCorrect below, which replaces them.
        cb.rgbOld = preset.curvePreset.rgb;
        cb.rOld = preset.curvePreset.r;
        cb.gOld = preset.curvePreset.g;
        cb.bOld = preset.curvePreset.b;
        engine->autoCorrect(false, false, false, false, true, nullptr, AnalysisSize, nullptr);
    } else {
        // Holds valueChanged back while the engine's listeners take in the restored curves. The
        // block ends with this branch, so the emit at the end of the method still gets out.
        const QSignalBlocker block(this);
        preset.curvePreset.rgb = cb.rgbOld;
        preset.curvePreset.r = cb.rOld;
        preset.curvePreset.g = cb.gOld;
        preset.curvePreset.b = cb.bOld;
        emit engine->setPreset(preset);
    }
    emit valueChanged();
}
