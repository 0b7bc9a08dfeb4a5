/*
 * Connects the basic exposure, colour and tone sliders to the preset and lets the automatic
 * improvement drive some of them. readPreset and setPreset move values between controls and
 * preset, and valueChanged reports a change. Exposure, contrast and vibrance have their own slots:
 * a change there first ends the improvement, so code that shows a computed value uses the silent
 * setters instead. The strength slider applies the improvement, with the switches read from the
 * popup, and then refreshes the controls that show its parts. The curve and portrait panels are
 * reached through pointers given to setSiblings.
 */
#include "panels/basiccorrectionwidget.h"
#include "ui_basiccorrectionwidget.h"

#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/autowidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/curvewidget.h"
#include "panels/glamourwidget.h"
#include "panels/popuphost.h"

#include <QDebug>
#include <QSignalBlocker>

#include <new>

namespace {

constexpr QSize AnalysisSize(768, 768);

// Both controls must be silenced and set by hand. The constructor joins them in both directions,
// so an unblocked change would travel to the slider's own slot and, for exposure, contrast and
// vibrance, end the automatic improvement.
void setSilently(QSlider *slider, QSpinBox *spinBox, int value)
{
    {
        const QSignalBlocker block(slider);
        slider->setValue(value);
    }
    const QSignalBlocker block(spinBox);
    spinBox->setValue(value);
}

void reportRelease(const char *name, const QSlider *slider)
{
    UsageTracker::instance()->reportAction(QString::fromLatin1(name),
                                           QString::number(slider->value()));
}

} // namespace

BasicCorrectionWidget::BasicCorrectionWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::BasicCorrectionWidget)
{
    ui->setupUi(this);
    // The index is that of partExp: 0 highlights, 1 shadows, 2 whites, 3 blacks. Every loop over
    // the four values depends on this order.
    partExpSliders[0] = ui->highlightsSlider;
    partExpSliders[1] = ui->shadowsSlider;
    partExpSliders[2] = ui->whitesSlider;
    partExpSliders[3] = ui->blacksSlider;

    const QPair<QSlider *, QSpinBox *> pairs[] = {
        {ui->saturationSlider, ui->saturationSpinBox}, {ui->vibranceSlider, ui->vibranceSpinBox},
        {ui->claritySlider, ui->claritySpinBox},       {ui->tempSlider, ui->tempSpinBox},
        {ui->tintSlider, ui->tintSpinBox},             {ui->exposureSlider, ui->exposureSpinBox},
        {ui->contrastSlider, ui->contrastSpinBox},     {ui->highlightsSlider, ui->highlightsSpinBox},
        {ui->shadowsSlider, ui->shadowsSpinBox},       {ui->whitesSlider, ui->whitesSpinBox},
        {ui->blacksSlider, ui->blacksSpinBox}};
    // The two-way link settles by itself: setValue emits nothing when the value is already there.
    for (const auto &pair : pairs) {
        connect(pair.first, &QSlider::valueChanged, pair.second, &QSpinBox::setValue);
        connect(pair.second, qOverload<int>(&QSpinBox::valueChanged), pair.first,
                &QSlider::setValue);
    }

    // A failed allocation is only logged; the panel then works without the popup, which is why the
    // code tests the pointer before using it.
    m_autoWidget = new (std::nothrow) AutoWidget;
    if (!m_autoWidget) {
        qCritical() << "can't create autoWidget";
    } else {
        m_autoWidget->hide();
        m_autoWidget->setBasicTab(this);
    }

    // Exposure, contrast and vibrance report through their own slots, which also end the
    // automatic improvement.
    const QSlider *wired[] = {ui->highlightsSlider, ui->shadowsSlider, ui->whitesSlider,
                              ui->blacksSlider,     ui->saturationSlider, ui->claritySlider,
                              ui->tintSlider,       ui->tempSlider,       ui->autoSlider};
    for (const QSlider *slider : wired)
        connect(slider, &QSlider::valueChanged, this, &BasicCorrectionWidget::valueChanged);

    hideAutoControls();
}

BasicCorrectionWidget::~BasicCorrectionWidget()
{
    delete m_autoWidget;
    delete ui;
}

void BasicCorrectionWidget::setSiblings(CurveWidget *curves, GlamourWidget *portrait)
{
    m_curves = curves;
    m_portrait = portrait;
}

void BasicCorrectionWidget::showAutoCurves(Preset &preset)
{
    if (m_curves)
        m_curves->setPreset(preset);
}

void BasicCorrectionWidget::showAutoPortrait(const Preset &preset)
{
    if (m_portrait)
        m_portrait->loadFaceValues(preset);
}

AutoWidget *BasicCorrectionWidget::autoWidget() const
{
    return m_autoWidget;
}

// Leaves the improvement's strength and switches alone; those are written by the auto slider's
// slot, resetAuto, the light correction and the popup.
void BasicCorrectionWidget::readPreset(Preset &preset)
{
    preset.contrast.value = ui->contrastSlider->value();
    preset.clarityPreset.value = ui->claritySlider->value();
    preset.exposure.value = ui->exposureSlider->value();
    // updateLut takes no argument and works from the stored value, so the value is set first; the
    // same holds for updateColor below.
    preset.exposure.updateLut();
    for (int i = 0; i < PartExpPreset::Count; ++i)
        preset.partExp[i].value = partExpSliders[i]->value();
    preset.saturation.value = ui->saturationSlider->value();
    preset.vibrance.value = ui->vibranceSlider->value();
    preset.temp.value = ui->tempSlider->value();
    preset.temp.updateColor();
    preset.tintPreset.value = ui->tintSlider->value();
}

void BasicCorrectionWidget::setPreset(Preset &preset)
{
    const QSignalBlocker block(this);
    // These three go through the silent setters: their slots would call resetAuto and so cancel
    // the improvement held by the preset being shown.
    setContrastValue(preset.contrast.value);
    setExposureValue(preset.exposure.value);
    setVibranceValue(preset.vibrance.value);
    ui->claritySlider->setValue(preset.clarityPreset.value);
    for (int i = 0; i < PartExpPreset::Count; ++i)
        partExpSliders[i]->setValue(preset.partExp[i].value);
    ui->saturationSlider->setValue(preset.saturation.value);
    ui->tempSlider->setValue(preset.temp.value);
    ui->tintSlider->setValue(preset.tintPreset.value);
    {
        // Unblocked, the strength slider's slot would apply the improvement again to the current
        // document.
        const QSignalBlocker sliderBlock(ui->autoSlider);
        ui->autoSlider->setValue(preset.autoImprove.value);
    }
    if (m_autoWidget)
        m_autoWidget->setPreset(preset);
}

void BasicCorrectionWidget::setDefault(Preset &preset)
{
    ui->contrastSlider->setDefaultValue(preset.contrast.value);
    ui->claritySlider->setDefaultValue(preset.clarityPreset.value);
    ui->exposureSlider->setDefaultValue(preset.exposure.value);
    for (int i = 0; i < PartExpPreset::Count; ++i)
        partExpSliders[i]->setDefaultValue(preset.partExp[i].value);
    ui->saturationSlider->setDefaultValue(preset.saturation.value);
    ui->vibranceSlider->setDefaultValue(preset.vibrance.value);
    ui->tempSlider->setDefaultValue(preset.temp.value);
    ui->tintSlider->setDefaultValue(preset.tintPreset.value);
    ui->autoSlider->setDefaultValue(preset.autoImprove.value);
    if (m_autoWidget)
        m_autoWidget->setDefault(preset);
}

void BasicCorrectionWidget::setContrastValue(int value)
{
    setSilently(ui->contrastSlider, ui->contrastSpinBox, value);
}

void BasicCorrectionWidget::setExposureValue(int value)
{
    setSilently(ui->exposureSlider, ui->exposureSpinBox, value);
}

void BasicCorrectionWidget::setVibranceValue(int value)
{
    setSilently(ui->vibranceSlider, ui->vibranceSpinBox, value);
}

void BasicCorrectionWidget::setSaturationEnabled(bool enabled)
{
    QWidget *rows[] = {ui->saturationLabel, ui->saturationSlider, ui->saturationSpinBox,
                       ui->vibranceLabel,   ui->vibranceSlider,   ui->vibranceSpinBox};
    for (QWidget *w : rows)
        w->setEnabled(enabled);
}

// Brings the layout to its collapsed form: the divider returns with 9 pixels above and below, and
// the button row gives up its margins. The popup goes too, since its settings button is hidden.
void BasicCorrectionWidget::hideAutoControls(bool)
{
    ui->autoLabel->hide();
    ui->autoSettingsButton->hide();
    ui->autoSlider->hide();
    ui->closeAutoButton->hide();
    ui->autoButton->hide();
    ui->line_2->show();
    if (m_autoWidget)
        m_autoWidget->hide();
    ui->lineLayout->setContentsMargins(0, 9, 0, 9);
    ui->autoButtonLayout->setContentsMargins(0, 0, 0, 0);
}

void BasicCorrectionWidget::resetAuto()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The strength is cleared in the preset and on the silenced slider before the close slot runs.
    // Its setValue(0) then finds no change, so the improvement is not applied again over the value
    // just set.
    doc->preset.autoImprove.value = 0;
    {
        const QSignalBlocker block(ui->autoSlider);
        ui->autoSlider->setValue(0);
    }
    on_closeAutoButton_clicked();
    UsageTracker::instance()->setAutoResultApplied(true);
}

QPoint BasicCorrectionWidget::exposureLabelPos() const
{
    return ui->label_3->pos();
}

void BasicCorrectionWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    adoptPopup(m_autoWidget, this);
}

// The popup lies over the main window and not inside this panel, so it would stay on screen when
// the panel is hidden.
void BasicCorrectionWidget::hideEvent(QHideEvent *event)
{
    if (m_autoWidget)
        m_autoWidget->hide();
    QWidget::hideEvent(event);
}

// --- The values the automatic improvement also sets ---

void BasicCorrectionWidget::on_exposureSlider_valueChanged(int value)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // A change here replaces the improvement: resetAuto closes it, the new value becomes
    // exposureOld, and only then do listeners hear of it. The improvement's own values arrive
    // through setExposureValue, which skips this slot.
    resetAuto();
    doc->preset.autoImprove.exposureOld = value;
    emit valueChanged();
}

void BasicCorrectionWidget::on_contrastSlider_valueChanged(int value)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    resetAuto();
    doc->preset.autoImprove.contrastOld = value;
    emit valueChanged();
}

void BasicCorrectionWidget::on_vibranceSlider_valueChanged(int value)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    resetAuto();
    doc->preset.autoImprove.vibranceOld = value;
    emit valueChanged();
}

// --- Automatic improvement ---

void BasicCorrectionWidget::on_autoButton_clicked()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    UsageTracker::instance()->setAutoUsed(true);
    FrameOutline::hideOutline();
    Preset &preset = doc->preset;
    // Analysed only from strength 0. With the improvement already applied, a press would otherwise
    // analyse improved values and save them as the originals.
    if (preset.autoImprove.value == 0) {
        // The analysis gets a pointer to the live preset, so rendering has to finish first.
        engine->waitRenderer();
        Engine::computeAutoImprove(&preset, AnalysisSize, nullptr);
        // Saved before the slider moves: going to 100 runs on_autoSlider_valueChanged at once,
        // which applies the improvement to the preset.
        preset.autoImprove.saveCurrent(preset);
        ui->autoSlider->setValue(100);
    }
    hideAutoControls();
    engine->addToHistory();
}

void BasicCorrectionWidget::on_autoSlider_valueChanged(int value)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    UsageTracker::instance()->setAutoStrengthChanged(true);
    {
        const QSignalBlocker block(this);
        Preset &preset = doc->preset;
        AutoImprovePreset &improve = preset.autoImprove;
        improve.value = value;
        // The popup's boxes are read before applyTo, so the strength acts on the switches as they
        // are shown.
        if (m_autoWidget)
            m_autoWidget->readPreset(preset);
        improve.applyTo(preset);

        // Parts that are switched off keep their controls as they are.
        if (improve.exposure)
            setExposureValue(preset.exposure.value);
        if (improve.contrast)
            setContrastValue(preset.contrast.value);
        if (improve.vibrance)
            setVibranceValue(preset.vibrance.value);
        // The curves panel writes its curves back at every compute: it must hold the new ones.
        if (improve.curve)
            showAutoCurves(preset);
        if (improve.portrait)
            showAutoPortrait(preset);
    }
    emit valueChanged();
}

void BasicCorrectionWidget::on_autoSettingsButton_clicked()
{
    if (!m_autoWidget)
        return;
    if (m_autoWidget->isVisible()) {
        m_autoWidget->hide();
        return;
    }
    UsageTracker::instance()->setAutoSettingsOpened(true);
    // Done before the position is worked out, since the parent decides the coordinates: move takes
    // parent coordinates for a child widget and screen coordinates otherwise.
    adoptPopup(m_autoWidget, this);
    QPoint pos = ui->autoLabel->mapToGlobal(QPoint(0, 37));
    if (QWidget *frame = m_autoWidget->parentWidget())
        pos = frame->mapFromGlobal(pos);
    m_autoWidget->move(pos);
    m_autoWidget->show();
}

void BasicCorrectionWidget::on_closeAutoButton_clicked()
{
    // When the slider is not yet at 0 this runs on_autoSlider_valueChanged, which applies strength
    // 0 to the preset and sends valueChanged. Coming from resetAuto it is already 0 and nothing is
    // applied.
    ui->autoSlider->setValue(0);
    FrameOutline::hideOutline();
    hideAutoControls();
}

// --- The Colors tab's light autocorrection ---

void BasicCorrectionWidget::setLightCorrection(bool checked)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    AutoImprovePreset &improve = doc->preset.autoImprove;
    improve.value = checked ? 1 : 0;
    if (checked) {
        // The values on show are kept before autoCorrect runs, so that switching the correction
        // off can put them back.
        improve.contrastOld = ui->contrastSlider->value();
        improve.exposureOld = ui->exposureSlider->value();
        for (int i = 0; i < PartExpPreset::Count; ++i)
            improve.partExpOld[i] = partExpSliders[i]->value();
        improve.tempOld = ui->tempSlider->value();
        improve.tintOld = ui->tintSlider->value();
        // The engine shows the result in every panel through its setPreset broadcast.
        engine->autoCorrect(false, true, true, true, false, nullptr, AnalysisSize, nullptr);
    } else {
        // Only the panel is blocked. The sliders still emit, so the spin boxes follow, and a
        // changed contrast or exposure runs its slot, which stores the same old value again; one
        // valueChanged is sent at the end.
        const QSignalBlocker block(this);
        ui->contrastSlider->setValue(improve.contrastOld);
        ui->exposureSlider->setValue(improve.exposureOld);
        for (int i = 0; i < PartExpPreset::Count; ++i)
            partExpSliders[i]->setValue(improve.partExpOld[i]);
        ui->tempSlider->setValue(improve.tempOld);
        ui->tintSlider->setValue(improve.tintOld);
    }
    emit valueChanged();
}

// --- Search highlights ---

void BasicCorrectionWidget::highlightRow(QWidget *label, QWidget *spinBox)
{
    // The scroll is asked for before the outline is drawn, so the row can be in view by then.
    emit scrollRequested(label->y());
    FrameOutline::highlight(label, spinBox, 0);
}

void BasicCorrectionWidget::highlightSaturation() { highlightRow(ui->saturationLabel, ui->saturationSpinBox); }
void BasicCorrectionWidget::highlightClarity() { highlightRow(ui->clarityLabel, ui->claritySpinBox); }
// Spans two rows, from the temperature label to the tint spin box, since white balance is both
// values.
void BasicCorrectionWidget::highlightWhiteBalance() { highlightRow(ui->label_1, ui->tintSpinBox); }
void BasicCorrectionWidget::highlightTemp() { highlightRow(ui->label_1, ui->tempSpinBox); }
void BasicCorrectionWidget::highlightTint() { highlightRow(ui->label_8, ui->tintSpinBox); }
void BasicCorrectionWidget::highlightExposure() { highlightRow(ui->label_3, ui->exposureSpinBox); }
void BasicCorrectionWidget::highlightContrast() { highlightRow(ui->label_2, ui->contrastSpinBox); }
void BasicCorrectionWidget::highlightHighlights() { highlightRow(ui->label_4, ui->highlightsSpinBox); }
void BasicCorrectionWidget::highlightShadows() { highlightRow(ui->label_5, ui->shadowsSpinBox); }
void BasicCorrectionWidget::highlightWhites() { highlightRow(ui->label_6, ui->whitesSpinBox); }
void BasicCorrectionWidget::highlightBlacks() { highlightRow(ui->label_19, ui->blacksSpinBox); }

// --- Usage reports of released sliders ---

void BasicCorrectionWidget::on_saturationSlider_sliderReleased() { reportRelease("Basic_Saturation", ui->saturationSlider); }
// sliderReleased comes at the end of a drag, so a drag gives one report with its final value, and
// changes made in the spin box give none.
void BasicCorrectionWidget::on_claritySlider_sliderReleased() { reportRelease("Basic_Clarity", ui->claritySlider); }
void BasicCorrectionWidget::on_tempSlider_sliderReleased() { reportRelease("Basic_Temp", ui->tempSlider); }
void BasicCorrectionWidget::on_tintSlider_sliderReleased() { reportRelease("Basic_Tint", ui->tintSlider); }
void BasicCorrectionWidget::on_exposureSlider_sliderReleased() { reportRelease("Basic_Exposure", ui->exposureSlider); }
void BasicCorrectionWidget::on_contrastSlider_sliderReleased() { reportRelease("Basic_Contrast", ui->contrastSlider); }
void BasicCorrectionWidget::on_highlightsSlider_sliderReleased() { reportRelease("Basic_Highlights", ui->highlightsSlider); }
void BasicCorrectionWidget::on_shadowsSlider_sliderReleased() { reportRelease("Basic_Shadows", ui->shadowsSlider); }
void BasicCorrectionWidget::on_whitesSlider_sliderReleased() { reportRelease("Basic_Whites", ui->whitesSlider); }
void BasicCorrectionWidget::on_blacksSlider_sliderReleased() { reportRelease("Basic_Blacks", ui->blacksSlider); }
void BasicCorrectionWidget::on_vibranceSlider_sliderReleased() { reportRelease("Basic_Vibrance", ui->vibranceSlider); }
