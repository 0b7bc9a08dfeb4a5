/*
 * Builds a tabbed window of tuning controls and carries their values between three places: the
 * process-wide Tuning values, a preset the panel keeps for itself, and the edit state of a photo.
 * updateControls() fills the controls, applyToPreset() reads them back, and save() and load() pass
 * the same data through the settings file. Some controls write to Tuning as soon as they change,
 * others just emit valueChanged and wait for applyToPreset(). The automatic steps run on a small
 * copy of the open photo, write into its preset and then announce it. Calls out of the panel go
 * through Engine or through the replaceable DebugWidgetLinks.
 */
#include "panels/debugwidget.h"
#include "algorithms/facemasks.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "algorithms/autocorrection.h"
#include "app/constants.h"
#include "app/wholefile.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/combobox.h"
#include "gui/itemdelegates.h"
#include "gui/slider.h"
#include "gui/splineviewer.h"
#include "render/blur.h"
#include "app/logcolors.h"
#include "app/tuning.h"
#include "presets/tuningfile.h"

namespace {

// Gives every link this panel calls something callable, so the slots below can call them without
// testing first. With these defaults moved, precompute and setGuideLine do nothing, and the null
// preset makes updateFaceMasks() return before it stores anything.
DebugWidgetLinks standInLinks()
{
    DebugWidgetLinks links;
    // The engine does not hold documents yet, so no photo is ever open.
    links.currentPreset = []() -> Preset * { return nullptr; };
    links.moved = [](bool) {};
    links.precompute = [](bool) {};
    // The one default that does real work: it builds the masks directly and needs nothing from the
    // engine.
    links.createMasks = [](Face &face, const QImage &image) { FaceMasks::createMasks(face, image); };
    links.setGuideLine = [](DebugWidgetLinks::GuideLine, double) {};
    return links;
}

// A stored float shown on an integer control: truncated toward zero; a value that is no number
// shows as 0 rather than reaching an undefined conversion.
int truncated(float value)
{
    // This test has to come before the clamp, because a NaN fails every comparison and qBound
    // could not bring it into range.
    if (std::isnan(value))
        return 0;
    // The clamp keeps the conversion defined: 1e9 fits a 32-bit int, so infinity becomes
    // 1000000000. Ordinary values just lose their fraction, 2.9 giving 2 and -2.9 giving -2.
    return int(qBound(-1.0e9f, value, 1.0e9f));
}

// Entry m belongs to row m of maskSliders in buildControls() and to faceMaskSliders[m]. Those
// pairs are matched by position alone, so a new mask value has to be inserted at the same place in
// both tables. The entries are pointers, so the loops load and store the live Tuning values.
std::atomic<int> *const faceMaskValues[] = {
    &Tuning::blurEyesMask,     &Tuning::blurBrowsMask,      &Tuning::blurInMouthMask,
    &Tuning::blurOutMouthMask, &Tuning::blurFaceMask,       &Tuning::blurUnderNoseMask,
    &Tuning::scaleEyesMask,    &Tuning::sizeBrowsMask,      &Tuning::scaleInMouthMask,
    &Tuning::scaleOutMouthMask, &Tuning::scaleFaceMask,     &Tuning::scaleUnderNoseMask};

} // namespace

// Returns the one shared set of links, created on first use. It is handed out by reference, so
// whoever assigns a member changes what the panel calls from then on.
DebugWidgetLinks &debugWidgetLinks()
{
    static DebugWidgetLinks links = standInLinks();
    return links;
}

// Assigns over the shared object instead of replacing it, so references obtained from
// debugWidgetLinks() stay valid while whatever the old links had captured is released.
void resetDebugWidgetLinks()
{
    debugWidgetLinks() = standInLinks();
}

// The order of the steps matters. The controls must exist and carry their object names before
// connectSlotsByName() looks for them, and they get their starting values before anything is
// connected, so building the form triggers no slot. load() comes last and replaces the form's
// values with the stored ones if the settings file can be read.
DebugWidget::DebugWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DebugWidget"));
    setWindowTitle(tr("Debug"));
    resize(735, 727);
    buildControls();
    // Connects each slot named on_<object name>_<signal> to the child with that object name.
    // Renaming a control without its slot, or a slot without its control, breaks the link at run
    // time and not at compile time.
    QMetaObject::connectSlotsByName(this);
    // A window of its own, although the main window stays its parent.
    setWindowFlags(windowFlags() | Qt::Window);
    connectControls();
    // A view does not take ownership of its delegate, so each delegate gets the panel as parent
    // and is deleted with it.
    for (QComboBox *box : {skinToneBlendModeComboBox, skinBlurBlendModeComboBox})
        box->view()->setItemDelegate(new ComboBoxPopupItemDelegate(this));
    load();
}

DebugWidget::~DebugWidget() = default;

// Adds an empty tab and hands its form layout back through form. The other add functions take
// their parent from form->parentWidget(), which is the page made here, so one form pointer is
// enough to say where a control goes.
QWidget *DebugWidget::addPage(const QString &objectName, const QString &title, QFormLayout **form)
{
    auto *page = new QWidget(debugSettingsTabWidget);
    page->setObjectName(objectName);
    *form = new QFormLayout(page);
    debugSettingsTabWidget->addTab(page, title);
    return page;
}

// Builds one form row holding a slider and a spin box that mirror each other, and returns only the
// slider. Code that reacts to a change needs to connect only to the slider, since typing in the
// spin box moves it. The spin box can be reached later by its object name.
Slider *DebugWidget::addSlider(QFormLayout *form, const QString &caption, const QString &sliderName,
                               const QString &spinName, int min, int max, int value, bool sub)
{
    auto *row = new QWidget(form->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Slider *slider = sub ? new SubSlider(row) : new Slider(row);
    slider->setObjectName(sliderName);
    slider->setOrientation(Qt::Horizontal);
    // The range has to be set before the value, here and for the spin box. Both start with a
    // maximum of 99, so the HDR blur's 375 would be cut to 99 if it were set first.
    slider->setRange(min, max);
    slider->setValue(value);
    auto *spin = new QSpinBox(row);
    spin->setObjectName(spinName);
    spin->setRange(min, max);
    spin->setValue(value);
    layout->addWidget(slider, 1);
    layout->addWidget(spin);
    // The two connections form a circle that stops by itself: setValue() with the value already
    // shown emits nothing, so a change travels to the other control once and ends there.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
    form->addRow(caption, row);
    return slider;
}

// As in addSlider(), the range goes in before the value, otherwise a start value such as 800 would
// be clamped to the default maximum of 99.
QSpinBox *DebugWidget::addSpinBox(QFormLayout *form, const QString &caption, const QString &name,
                                  int min, int max, int step, int value)
{
    auto *spin = new QSpinBox(form->parentWidget());
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setValue(value);
    form->addRow(caption, spin);
    return spin;
}

QDoubleSpinBox *DebugWidget::addDoubleSpinBox(QFormLayout *form, const QString &caption,
                                              const QString &name, double min, double max,
                                              double step, int decimals, double value)
{
    auto *spin = new QDoubleSpinBox(form->parentWidget());
    spin->setObjectName(name);
    // The decimals go first because the box rounds its limits and its value to the precision in
    // force when they are set. With the default of two decimals a progress rate of 0.0004 would
    // turn into 0.00.
    spin->setDecimals(decimals);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setValue(value);
    form->addRow(caption, spin);
    return spin;
}

// The box carries its own caption, so it is added as a row that spans both columns of the form.
QCheckBox *DebugWidget::addCheckBox(QFormLayout *form, const QString &caption, const QString &name)
{
    auto *box = new QCheckBox(caption, form->parentWidget());
    box->setObjectName(name);
    form->addRow(box);
    return box;
}

// Returns an empty list; callers add the items. Their order matters wherever the current index is
// used as an array index, as it is for the hue, exposure part and blend mode lists.
QComboBox *DebugWidget::addComboBox(QFormLayout *form, const QString &caption, const QString &name)
{
    auto *box = new ComboBox(form->parentWidget());
    box->setObjectName(name);
    form->addRow(caption, box);
    return box;
}

QPushButton *DebugWidget::addButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Creates every tab and control with its starting value. Nothing is connected to the panel's slots
// yet, so setting values and filling lists here has no side effects. The object names are part of
// the behaviour, because connectSlotsByName() finds the controls by them. Starting values come
// partly from Tuning and partly from constants in the form.
void DebugWidget::buildControls()
{
    auto *layout = new QGridLayout(this);
    debugSettingsTabWidget = new QTabWidget(this);
    debugSettingsTabWidget->setObjectName(QStringLiteral("debugSettingsTabWidget"));
    layout->addWidget(debugSettingsTabWidget, 0, 0, 1, 2);
    saveButton = addButton(this, tr("Save"), QStringLiteral("saveButton"));
    resetButton = addButton(this, tr("Reset to last state"), QStringLiteral("resetButton"));
    layout->addWidget(saveButton, 1, 0);
    layout->addWidget(resetButton, 1, 1);
    QFormLayout *form = nullptr;

    addPage(QStringLiteral("tab"), tr("CC"), &form);
    // The item index selects the entry of preset.hsl that the three sliders below show and edit,
    // so the items must stay in the order of that array.
    hueComboBox = addComboBox(form, tr("Correct hue for"), QStringLiteral("hueComboBox"));
    hueComboBox->addItems({tr("reds"), tr("oranges"), tr("yellows"), tr("greens"), tr("aquas"),
                           tr("blues"), tr("purpules"), tr("magentas")});
    hueSliderPos = addSlider(form, tr("Position"), QStringLiteral("hueSliderPos"),
                             QStringLiteral("hueSpinBoxPos"), 0, 359, 0);
    hueSliderRange = addSlider(form, tr("Range"), QStringLiteral("hueSliderRange"),
                               QStringLiteral("hueSpinBoxRange"), 0, 179, 0);
    hueSliderSmooth = addSlider(form, tr("Smooth"), QStringLiteral("hueSliderSmooth"),
                                QStringLiteral("hueSpinBoxSmooth"), 0, 179, 0);
    // addSlider() does not return its spin box, so the three are fetched by name from the page.
    // The names must match the ones passed above, as the result is used without a test.
    for (const char *name : {"hueSpinBoxPos", "hueSpinBoxRange", "hueSpinBoxSmooth"})
        form->parentWidget()->findChild<QSpinBox *>(QLatin1String(name))->setButtonSymbols(QAbstractSpinBox::NoButtons);

    // An exposure curve editor that was never wired up; it only keeps its place.
    addPage(QStringLiteral("tab_2"), tr("Exp"), &form);
    ExpComboBox = addComboBox(form, QString(), QStringLiteral("ExpComboBox"));
    ExpComboBox->addItems({tr("Exposure up"), tr("Exposure down")});
    splineViewer = new SplineViewer(form->parentWidget());
    splineViewer->setObjectName(QStringLiteral("splineViewer"));
    splineViewer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form->addRow(splineViewer);

    addPage(QStringLiteral("tab_3"), tr("Part exp"), &form);
    // One radius serves all parts and is kept in Tuning::partExpRadius, whereas level, saturation
    // and compression below belong to the part chosen in the list. That is why this slider stands
    // above the list.
    expRadDbgSlider = addSlider(form, tr("Radius"), QStringLiteral("expRadDbgSlider"),
                                QStringLiteral("blacksSpinBox_5"), 0, 200, 0);
    // The index is used directly on preset.partExp, so Highlights is entry 0, Shadows 1, Whites 2
    // and Blacks 3.
    partExpComboBox = addComboBox(form, QString(), QStringLiteral("partExpComboBox"));
    partExpComboBox->addItems({tr("Highlights"), tr("Shadows"), tr("Whites"), tr("Blacks")});
    expLevelDbgSlider = addSlider(form, tr("Level"), QStringLiteral("expLevelDbgSlider"),
                                  QStringLiteral("blacksSpinBox_2"), 0, 100, 0);
    expSatDbgSlider = addSlider(form, tr("Saturation"), QStringLiteral("expSatDbgSlider"),
                                QStringLiteral("blacksSpinBox_3"), -100, 100, 0);
    expComprDbgSlider = addSlider(form, tr("Compression"), QStringLiteral("expComprDbgSlider"),
                                  QStringLiteral("blacksSpinBox_4"), 0, 20, 0);

    addPage(QStringLiteral("tab_4"), tr("GPU"), &form);
    gpuSharpnessDbgSlider = addSlider(form, tr("Sharpness"), QStringLiteral("gpuSharpnessDbgSlider"),
                                      QStringLiteral("gpuSharpnessSpinBox"), 0, 100, 30);

    // The form's own values; the panel shows its edit state over them once loaded.
    addPage(QStringLiteral("tab_5"), tr("Vignetting"), &form);
    hSpinBox = addDoubleSpinBox(form, tr("h"), QStringLiteral("hSpinBox"), 0.1, 2.0, 0.01, 2, 0.6);
    sSpinBox = addDoubleSpinBox(form, tr("s"), QStringLiteral("sSpinBox"), 0.1, 2.0, 0.01, 2, 0.4);
    thresholdSpinBox = addDoubleSpinBox(form, tr("threshold"), QStringLiteral("thresholdSpinBox"),
                                        0.1, 2.0, 0.01, 2, 0.4);

    addPage(QStringLiteral("tab_6"), tr("HB"), &form);
    // These boxes mirror the fields of InpaintParams. The numbers given here show until
    // updateControls() fills the boxes from a preset, and applyToPreset() copies them into its
    // target.
    patchSizeSpinBox = addSpinBox(form, tr("patchSize"), QStringLiteral("patchSizeSpinBox"), 1, 9999, 1, 12);
    lookupSizeSpinBox = addSpinBox(form, tr("lookupSize"), QStringLiteral("lookupSizeSpinBox"), 1, 9999, 1, 16);
    lookupFactorSpinBox = addDoubleSpinBox(form, tr("lookupFactor"), QStringLiteral("lookupFactorSpinBox"),
                                           0.0, 100.0, 0.1, 1, 1.9);
    lookupIncrementSpinBox = addSpinBox(form, tr("lookupIncrement"),
                                        QStringLiteral("lookupIncrementSpinBox"), 1, 9999, 1, 1);
    blendSizeSpinBox = addSpinBox(form, tr("blendSize"), QStringLiteral("blendSizeSpinBox"), 0, 9999, 1, 12);
    blendThresholdSpinBox = addDoubleSpinBox(form, tr("blendThreshold"),
                                             QStringLiteral("blendThresholdSpinBox"), 0.0, 1.0, 0.1, 1, 0.0);
    blendDecaySpinBox = addDoubleSpinBox(form, tr("blendDecay"), QStringLiteral("blendDecaySpinBox"),
                                         0.0, 100.0, 0.05, 2, 0.05);
    blendScalesSpinBox = addSpinBox(form, tr("blendScales"), QStringLiteral("blendScalesSpinBox"), 1, 9999, 1, 10);
    isBlendOuterCheckBox = addCheckBox(form, tr("isBlendOuter"), QStringLiteral("isBlendOuterCheckBox"));
    isBlendOuterCheckBox->setChecked(true);
    radiusSpinBox = addSpinBox(form, tr("radius"), QStringLiteral("radiusSpinBox"), 1, 99999, 1, 10);

    addPage(QStringLiteral("tab_8"), tr("Line"), &form);
    // The four guide line controls send their value through setGuideLine only when they change.
    // Their starting numbers are not sent, and updateControls() leaves these controls alone.
    underLineW = addDoubleSpinBox(form, tr("Under line width:"), QStringLiteral("underLineW"), 0.05, 5.0,
                                  0.05, 2, 2.4);
    overLineW = addDoubleSpinBox(form, tr("Over line width:"), QStringLiteral("overLineW"), 0.05, 5.0,
                                 0.05, 2, 1.5);
    underLineO = addSpinBox(form, tr("Under line opacity:"), QStringLiteral("underLineO"), 0, 255, 5, 200);
    overLineO = addSpinBox(form, tr("Over line opacity"), QStringLiteral("overLineO"), 0, 255, 5, 255);

    addPage(QStringLiteral("tab_9"), tr("Glamour"), &form);
    gShowFrame = addCheckBox(form, tr("Show frame"), QStringLiteral("gShowFrame"));
    gShowFaceMask = addCheckBox(form, tr("Show Face Mask"), QStringLiteral("gShowFaceMask"));
    gShowEyesMask = addCheckBox(form, tr("Show Eyes Mask"), QStringLiteral("gShowEyesMask"));
    gShowEyesMask_2 = addCheckBox(form, tr("Show Eyes Shadow Mask"), QStringLiteral("gShowEyesMask_2"));
    gShowLipsMask = addCheckBox(form, tr("Show Lips Mask"), QStringLiteral("gShowLipsMask"));
    gShowGlareMask = addCheckBox(form, tr("Show glare mask"), QStringLiteral("gShowGlareMask"));
    gShowRednessMask = addCheckBox(form, tr("Show redness mask"), QStringLiteral("gShowRednessMask"));
    skinBlurRadiusSlider = addSlider(form, tr("Skin blur radius"), QStringLiteral("skinBlurRadiusSlider"),
                                     QStringLiteral("spinBox_13"), 0, 50, 16, true);
    skinBlurBlendModeComboBox = addComboBox(form, tr("Skin Blur Blend Mode"),
                                            QStringLiteral("skinBlurBlendModeComboBox"));
    skinToneBlendModeComboBox = addComboBox(form, tr("Skin Tone Blend Mode"),
                                            QStringLiteral("skinToneBlendModeComboBox"));
    // Both lists are stored by position: applyToPreset() turns an index into a mode through
    // compositionModes and selectBlendMode() does the reverse. The names must therefore keep the
    // order of compositionModes.
    const QStringList blendNames = {tr("Normal"),     tr("Multiply"),    tr("Screen"),
                                    tr("Overlay"),    tr("Darken"),      tr("Lighten"),
                                    tr("Color dodge"), tr("Color burn"), tr("Hard light"),
                                    tr("Soft light"), tr("Difference"), tr("Exclusion")};
    skinToneBlendModeComboBox->addItems(blendNames);
    skinBlurBlendModeComboBox->addItems(blendNames);
    struct MaskSlider {
        const char *caption;
        const char *slider;
        const char *spin;
        int min;
        int max;
    };
    // The rows follow faceMaskValues one for one. QT_TR_NOOP only marks a caption for translation;
    // the text is translated by tr() in the loop below. The scale rows run from 50 to 300, while
    // the brow size has its own range of 1 to 50.
    const MaskSlider maskSliders[FaceMaskSliders] = {
        {QT_TR_NOOP("Blur eyes mask"), "blurEyesMaskSlider", "spinBox", 0, 50},
        {QT_TR_NOOP("Blur brows mask"), "blurBrowsMaskSlider", "spinBox_7", 0, 50},
        {QT_TR_NOOP("Blur in mouth mask"), "blurInMouthMaskSlider", "spinBox_3", 0, 50},
        {QT_TR_NOOP("Blur out mouth mask"), "blurOutMouthMaskSlider", "spinBox_4", 0, 50},
        {QT_TR_NOOP("Blur face mask"), "blurFaceMaskSlider", "spinBox_9", 0, 50},
        {QT_TR_NOOP("Blur under nose mask"), "blurUnderNoseMaskSlider", "spinBox_8", 0, 50},
        {QT_TR_NOOP("Scale eyes mask"), "scaleEyesMaskSlider", "spinBox_2", 50, 300},
        {QT_TR_NOOP("Size brows mask"), "sizeBrowsMaskSlider", "spinBox_10", 1, 50},
        {QT_TR_NOOP("Scale in mouth mask"), "scaleInMouthMaskSlider", "spinBox_5", 50, 300},
        {QT_TR_NOOP("Scale out mouth mask"), "scaleOutMouthMaskSlider", "spinBox_6", 50, 300},
        {QT_TR_NOOP("Scale face mask"), "scaleFaceMaskSlider", "spinBox_12", 50, 300},
        {QT_TR_NOOP("Scale under nose mask"), "scaleUnderNoseMaskSlider", "spinBox_11", 50, 300},
    };
    for (int m = 0; m < FaceMaskSliders; ++m) {
        const MaskSlider &s = maskSliders[m];
        // The same m selects the row, the stored value and the slider, which is what ties a slider
        // to its Tuning value in updateFaceMasks() and updateControls().
        faceMaskSliders[m] = addSlider(form, tr(s.caption), QLatin1String(s.slider), QLatin1String(s.spin),
                                       s.min, s.max, faceMaskValues[m]->load(), true);
    }
    hpRadiusSpinBox = addSpinBox(form, tr("high pass radius"), QStringLiteral("hpRadiusSpinBox"), 1, 100, 1,
                                 Tuning::highPassRadius);
    hFaceMaskSpinBox = addSpinBox(form, tr("h"), QStringLiteral("hFaceMaskSpinBox"), 1, 255, 5, Tuning::faceMaskH);
    lFaceMaskSpinBox = addSpinBox(form, tr("l"), QStringLiteral("lFaceMaskSpinBox"), 1, 255, 5, Tuning::faceMaskL);

    addPage(QStringLiteral("tab_12"), tr("fPlastic"), &form);
    // These constants and the eye ones below are where the shown values start, because
    // updateControls() does not refresh the fPlastic tab. The first applyToPreset() copies them
    // into Tuning. The object names count from 0 while the captions count from 1.
    const double faceK[FacePlasticControls] = {0.10, 0.10, 0.10, 0.20, 0.13, 0.04, 0.02};
    for (int k = 0; k < FacePlasticControls; ++k)
        facePlasticK[k] = addDoubleSpinBox(form, tr("Face k %1").arg(k + 1),
                                           QStringLiteral("facePlasticK_%1").arg(k), 0.01, 0.90, 0.05, 2,
                                           faceK[k]);
    const double eyeK[EyePlasticControls] = {0.20, 0.25, 0.25, 0.25, 0.10, 0.10};
    for (int k = 0; k < EyePlasticControls; ++k)
        eyePlasticK[k] = addDoubleSpinBox(form, tr("Eye k %1").arg(k + 1),
                                          QStringLiteral("eyePlasticK_%1").arg(k), 0.01, 0.90, 0.05, 2, eyeK[k]);

    addPage(QStringLiteral("tab_11"), tr("History"), &form);
    hLimitSpinBox = addSpinBox(form, tr("Size limit:"), QStringLiteral("hLimitSpinBox"), 0, 2000, 50, 800);
    hLimitSpinBox->setSuffix(QStringLiteral(" mb"));
    // Connected after the value is set, so the starting limit of 800 is not reported through
    // historyLimitChanged; historyLimit() has to be asked for it.
    connect(hLimitSpinBox, qOverload<int>(&QSpinBox::valueChanged), this, &DebugWidget::historyLimitChanged);
    hUsageLabel = new QLabel(QStringLiteral("0 mb"), form->parentWidget());
    hUsageLabel->setObjectName(QStringLiteral("hUsageLabel"));
    auto *usageRow = new QWidget(form->parentWidget());
    auto *usageLayout = new QHBoxLayout(usageRow);
    usageLayout->setContentsMargins(0, 0, 0, 0);
    hUsageLabel->setParent(usageRow);
    usageLayout->addWidget(hUsageLabel, 1);
    usageLayout->addWidget(addButton(usageRow, tr("Update"), QStringLiteral("hUpdateHistoryUsageButton")));
    form->addRow(tr("Usage:"), usageRow);
    hComputeHistoryTimeLabel = new QLabel(QStringLiteral("0 ms"), form->parentWidget());
    hComputeHistoryTimeLabel->setObjectName(QStringLiteral("hComputeHistoryTimeLabel"));
    form->addRow(tr("Compute time:"), hComputeHistoryTimeLabel);

    addPage(QStringLiteral("tab_7"), tr("Auto"), &form);
    auto *stepBlock = new QWidget(form->parentWidget());
    auto *stepGrid = new QGridLayout(stepBlock);
    stepGrid->setContentsMargins(0, 0, 0, 0);
    // Column 0 is left for the "Order:" label, so the buttons take columns 1 to 4. The order boxes
    // count their columns the same way, which puts each box under the button of its own step.
    int stepColumn = 1;
    for (const auto &step : {qMakePair(tr("Tone"), QStringLiteral("toneButton")),
                             qMakePair(tr("Exposure"), QStringLiteral("exposureButton")),
                             qMakePair(tr("Contrast"), QStringLiteral("contrastButton")),
                             qMakePair(tr("White balance"), QStringLiteral("wbButton"))}) {
        QPushButton *button = addButton(stepBlock, step.first, step.second);
        button->setMinimumHeight(37);
        stepGrid->addWidget(button, 0, stepColumn++);
    }
    form->addRow(stepBlock);
    int orderColumn = 1;
    // Makes one order box and moves on to the next column, so the sequence of the four calls below
    // decides which button each box stands under. The boxes count from 1 to 4, while
    // Tuning::autoCorrectOrder counts from 0.
    const auto order = [&](const char *name, int value) {
        auto *spin = new QSpinBox(stepBlock);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, 4);
        spin->setValue(value);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        stepGrid->addWidget(spin, 1, orderColumn++);
        return spin;
    };
    stepGrid->addWidget(new QLabel(tr("Order:"), stepBlock), 1, 0);
    orderPartExp = order("orderPartExp", 1);
    orderExposure = order("orderExposure", 2);
    orderContrast = order("orderContrast", 3);
    orderWb = order("orderWb", 4);
    // Shared form of the strength factors: 0.01 to 10 in steps of 0.1, with two decimals. The
    // lower limit keeps a factor from reaching 0.
    const auto power = [&](const QString &caption, const char *name, double value) {
        return addDoubleSpinBox(form, caption, QLatin1String(name), 0.01, 10.0, 0.1, 2, value);
    };
    const auto shift = [&](const QString &caption, const char *name, int max, int value) {
        return addSpinBox(form, caption, QLatin1String(name), 0, max, 5, value);
    };
    hPower = power(tr("Highlights power:"), "hPower", Tuning::tonesHighlightsPower);
    hShift = shift(tr("Highlights shift:"), "hShift", 100, Tuning::tonesHighlightsShift);
    sPower = power(tr("Shadows power:"), "sPower", Tuning::tonesShadowsPower);
    sShift = shift(tr("Shadows shift:"), "sShift", 100, Tuning::tonesShadowsShift);
    wPower = power(tr("Whites power:"), "wPower", Tuning::tonesWhitesPower);
    wShift = shift(tr("Whites shift:"), "wShift", 100, Tuning::tonesWhitesShift);
    bPower = power(tr("Blacks power:"), "bPower", Tuning::tonesBlacksPower);
    bShift = shift(tr("Blacks shift:"), "bShift", 100, Tuning::tonesBlacksShift);
    tintPower = power(tr("Tint power:"), "tintPower", Tuning::wbTintPower);
    tempPower = power(tr("Temp power:"), "tempPower", Tuning::wbTempPower);
    wbRange = addDoubleSpinBox(form, tr("White balance range:"), QStringLiteral("wbRange"), 0.01, 1.0, 0.1, 2,
                               Tuning::whiteBalanceRange);
    // The stored range is a float, the slider whole numbers. A range of 45.7 shows as 45, and from
    // the next updateAuto() on the stored value is 45 as well.
    cbRangeSlider = addSlider(form, tr("Color balance range:"), QStringLiteral("cbRangeSlider"),
                              QStringLiteral("eShift_2"), 10, 200, truncated(Tuning::colorBalanceRange), true);
    ePower = power(tr("Exposure power:"), "ePower", Tuning::exposurePower);
    eShift = shift(tr("Exposure shift:"), "eShift", 255, Tuning::exposureShift);
    cPower = power(tr("Contrast power:"), "cPower", Tuning::contrastPower);
    cShift = shift(tr("Contrast shift:"), "cShift", 250, Tuning::contrastShift);

    // The sky blurs are 0 until the first seeding takes these sliders' 10 and 20.
    QWidget *autoPage = addPage(QStringLiteral("tab_10"), tr("Auto 2"), &form);
    aPortraitSlider = addSlider(form, tr("Portrait"), QStringLiteral("aPortraitSlider"), QStringLiteral("spinBox_16"),
                                0, 100, 0, true);
    // Adds a button to the row that was added last, found through the form's row count. It must be
    // called directly after the addSlider() whose row it belongs to, because any row added in
    // between would receive the button instead.
    const auto rowButton = [&](const QString &text, const char *name) {
        QWidget *row = form->itemAt(form->rowCount() - 1, QFormLayout::FieldRole)->widget();
        QPushButton *button = addButton(row, text, QLatin1String(name));
        row->layout()->addWidget(button);
        return button;
    };
    rowButton(tr("Auto"), "aPortraitButton");
    aHdrSlider = addSlider(form, tr("HDR"), QStringLiteral("aHdrSlider"), QStringLiteral("spinBox_14"), 0, 100, 0,
                           true);
    rowButton(tr("Auto"), "aHdrButton");
    aHdrBlurSlider = addSlider(form, tr("HDR blur"), QStringLiteral("aHdrBlurSlider"), QStringLiteral("spinBox_15"),
                               0, 500, 375, true);
    aCoefficientSlider = addSlider(form, tr("Coefficient"), QStringLiteral("aCoefficientSlider"),
                                   QStringLiteral("spinBox_18"), 0, 100, Tuning::autoHdrCoefficient, true);
    aShiftSlider = addSlider(form, tr("Shift"), QStringLiteral("aShiftSlider"), QStringLiteral("spinBox_22"), 0, 100,
                             Tuning::autoHdrShift, true);
    // The contrast amount is edited in another panel, so this row has no slider and rowButton()
    // has nothing to attach to. The button gets a row of its own, pushed to the right by the
    // stretch. The vibrance row is built the same way.
    auto *contrastRow = new QWidget(autoPage);
    auto *contrastLayout = new QHBoxLayout(contrastRow);
    contrastLayout->setContentsMargins(0, 0, 0, 0);
    contrastLayout->addStretch(1);
    contrastLayout->addWidget(addButton(contrastRow, tr("Auto"), QStringLiteral("aContrastButton")));
    form->addRow(tr("Contrast (slider in basic instuments)"), contrastRow);
    aContrastCoefficientSlider = addSlider(form, tr("Coefficient"), QStringLiteral("aContrastCoefficientSlider"),
                                           QStringLiteral("spinBox_19"), 0, 100, Tuning::autoContrastCoefficient,
                                           true);
    auto *vibranceRow = new QWidget(autoPage);
    auto *vibranceLayout = new QHBoxLayout(vibranceRow);
    vibranceLayout->setContentsMargins(0, 0, 0, 0);
    vibranceLayout->addStretch(1);
    vibranceLayout->addWidget(addButton(vibranceRow, tr("Auto"), QStringLiteral("aVibranceButton")));
    form->addRow(tr("Vibrance (slider in basic instuments)"), vibranceRow);
    aVibranceCoefficientSlider = addSlider(form, tr("Coefficient"), QStringLiteral("aVibranceCoefficientSlider"),
                                           QStringLiteral("spinBox_20"), 0, 100, Tuning::autoVibranceCoefficient,
                                           true);
    rowButton(tr("Sat hist"), "aVibranceButton_2");
    aSkyColorSlider = addSlider(form, tr("Sky blur color"), QStringLiteral("aSkyColorSlider"),
                                QStringLiteral("spinBox_17"), 0, 100, 10, true);
    rowButton(tr("Auto"), "aSkyButton");
    aSkyMaskSlider = addSlider(form, tr("Sky blur mask"), QStringLiteral("aSkyMaskSlider"),
                               QStringLiteral("spinBox_23"), 0, 100, 20, true);
    aSkyCoefficientSlider = addSlider(form, tr("Coefficient"), QStringLiteral("aSkyCoefficientSlider"),
                                      QStringLiteral("spinBox_21"), 0, 100, Tuning::autoSkyCoefficient, true);
    rowButton(tr("Mask"), "aSkyButton_2");
    aExpCoefficientSlider = addSlider(form, tr("Exp coeff"), QStringLiteral("aExpCoefficientSlider"),
                                      QStringLiteral("spinBox_24"), 0, 100, Tuning::autoExposureCoefficient, true);
    rowButton(tr("Auto"), "aExpButton");
    auto *stepsRow = new QWidget(autoPage);
    auto *stepsLayout = new QHBoxLayout(stepsRow);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    // Makes one tick box for a step of the full improvement, ticked from the start.
    // on_aFullAutoButton_clicked() reads the boxes. The connection further down uses clicked and
    // not toggled, so ticking a box from code does not start a run.
    const auto stepBox = [&](const QString &text, const char *name) {
        auto *box = new QCheckBox(text, stepsRow);
        box->setObjectName(QLatin1String(name));
        box->setChecked(true);
        stepsLayout->addWidget(box);
        return box;
    };
    aPortraitCheckBox = stepBox(tr("portrait"), "aPortraitCheckBox");
    aCurvesCheckBox = stepBox(tr("curves"), "aCurvesCheckBox");
    aHdrCheckBox = stepBox(tr("hdr"), "aHdrCheckBox");
    aExposureCheckBox = stepBox(tr("exposure"), "aExposureCheckBox");
    aContrastCheckBox = stepBox(tr("contrast"), "aContrastCheckBox");
    aVibranceCheckBox = stepBox(tr("vibrance"), "aVibranceCheckBox");
    aSkyCheckBox = stepBox(tr("sky"), "aSkyCheckBox");
    form->addRow(stepsRow);
    aFullAutoButton = addButton(autoPage, tr("F U L L    A U T O"), QStringLiteral("aFullAutoButton"));
    aFullAutoButton->setMinimumHeight(50);
    form->addRow(aFullAutoButton);
    // Ticking or clearing a step runs the whole improvement again.
    for (QCheckBox *box : {aPortraitCheckBox, aCurvesCheckBox, aHdrCheckBox, aExposureCheckBox, aContrastCheckBox,
                           aVibranceCheckBox, aSkyCheckBox})
        connect(box, &QCheckBox::clicked, aFullAutoButton, [this] { aFullAutoButton->click(); });

    // The strength and image blur controls start at 2.0 and 18 while the process holds 3.0 and 19
    // until a wrinkle control changes.
    addPage(QStringLiteral("tab_13"), tr("Wrinkles"), &form);
    wrinklesShowMaskCB = addCheckBox(form, tr("Показать маску"), QStringLiteral("wrinklesShowMaskCB"));
    plasticWrinklesBlurRadiusSlider = addSlider(
        form, tr("Размытие корректирующего изображения под маской"),
        QStringLiteral("plasticWrinklesBlurRadiusSlider"), QStringLiteral("spinBox_25"), 0, 100, 8, true);
    plasticWrinklesMaskRangeSlider = addSlider(form, tr("Диапазон цвета кожи для маскирования"),
                                               QStringLiteral("plasticWrinklesMaskRangeSlider"),
                                               QStringLiteral("spinBox_26"), 5, 100, 25, true);
    plasticWrinklesStrengeSB = addDoubleSpinBox(form, tr("Усиление маски"), QStringLiteral("plasticWrinklesStrengeSB"),
                                                0.5, 10.0, 0.1, 3, 2.0);
    plasticWrinklesImageBlurRadiusSlider = addSlider(form, tr("Размытие маски"),
                                                     QStringLiteral("plasticWrinklesImageBlurRadiusSlider"),
                                                     QStringLiteral("spinBox_27"), 0, 100, 18, true);
    plasticWrinklesMaskContrastSlider = addSlider(form, tr("Контраст маски"),
                                                  QStringLiteral("plasticWrinklesMaskContrastSlider"),
                                                  QStringLiteral("spinBox_28"), 0, 100, 25, true);
    plasticWrinklesMaskContrastPointSlider = addSlider(form, tr("Средняя точка контраста маски"),
                                                       QStringLiteral("plasticWrinklesMaskContrastPointSlider"),
                                                       QStringLiteral("spinBox_29"), 1, 254, 28, true);
    plasticWrinklesMaskPowerSlider = addSlider(form, tr("Сила маски"), QStringLiteral("plasticWrinklesMaskPowerSlider"),
                                               QStringLiteral("spinBox_30"), 0, 20, 7, true);
    form->addRow(addButton(form->parentWidget(), tr("Построить маску"), QStringLiteral("createWrinklesMaskButton")));

    addPage(QStringLiteral("tab_14"), tr("Lib"), &form);
    spinBox_31 = addSpinBox(form, tr("renderFactor"), QStringLiteral("spinBox_31"), 5, 50, 1, 33);
    // Needs four decimals because useful rates are tiny; one step is 0.0001.
    doubleSpinBox = addDoubleSpinBox(form, tr("progress speed"), QStringLiteral("doubleSpinBox"), 0.0, 1.0, 0.0001,
                                     4, Tuning::busyProgressRate);
    // Shown for information, since the box is disabled right after. A value set from code still
    // reaches the slot, which cuts it to a multiple of 8: 1029 / 8 is 128, and 128 * 8 stores
    // 1024.
    spinBox_32 = addSpinBox(form, tr("scratches mask"), QStringLiteral("spinBox_32"), 128, 4096, 8,
                            Tuning::restoreScratchesMask);
    spinBox_32->setEnabled(false);
    spinBox_33 = addSpinBox(form, tr("maximum image size"), QStringLiteral("spinBox_33"), 128, 4096, 1,
                            Tuning::restoreMaxImageSize);
    spinBox_33->setEnabled(false);

    // The index counts pages in the order they were added, not by their object names. Page 13 is
    // the fourteenth and last one, "Lib". Adding or moving a page changes which tab opens.
    debugSettingsTabWidget->setCurrentIndex(13);
}

// Connects the controls that share a slot or feed a signal directly; the slots named on_... are
// connected by name in the constructor. Sliders, checks and lists connected to valueChanged store
// nothing themselves: their values wait in the controls until applyToPreset() reads them.
void DebugWidget::connectControls()
{
    const auto spinChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    const auto doubleChanged = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);

    for (Slider *s : {expLevelDbgSlider, expSatDbgSlider, expComprDbgSlider})
        connect(s, &QSlider::valueChanged, this, &DebugWidget::valueChanged);
    // The radius takes the longer way: it asks for the precomputed data to be renewed before the
    // picture is computed again, whereas level, saturation and compression only emit valueChanged.
    connect(expRadDbgSlider, &QSlider::valueChanged, this, &DebugWidget::precomputeValueChanged);
    for (QDoubleSpinBox *s : {hSpinBox, sSpinBox, thresholdSpinBox})
        connect(s, doubleChanged, this, &DebugWidget::valueChanged);
    for (Slider *s : {hueSliderPos, hueSliderRange, hueSliderSmooth, gpuSharpnessDbgSlider})
        connect(s, &QSlider::valueChanged, this, &DebugWidget::valueChanged);

    // The powers, shifts and ranges share updateAuto(), which stores them all and emits nothing.
    // They take effect the next time something reads them, and do not redraw the photo.
    for (QDoubleSpinBox *s : {hPower, sPower, wPower, bPower, tintPower, tempPower, wbRange, ePower, cPower})
        connect(s, doubleChanged, this, &DebugWidget::updateAuto);
    for (QSpinBox *s : {hShift, sShift, wShift, bShift, eShift, cShift})
        connect(s, spinChanged, this, &DebugWidget::updateAuto);
    connect(cbRangeSlider, &QSlider::valueChanged, this, &DebugWidget::updateAuto);
    connect(saveButton, &QPushButton::clicked, this, &DebugWidget::save);
    // Slots run in the order they were connected, so load() has put the stored values in place
    // before precomputeValueChanged() asks for new data. The second slot also runs when the file
    // could not be read.
    connect(resetButton, &QPushButton::clicked, this, &DebugWidget::load);
    connect(resetButton, &QPushButton::clicked, this, &DebugWidget::precomputeValueChanged);

    for (QCheckBox *c : {gShowFrame, gShowFaceMask, gShowEyesMask, gShowEyesMask_2, gShowLipsMask, gShowGlareMask,
                         gShowRednessMask})
        connect(c, &QCheckBox::toggled, this, &DebugWidget::valueChanged);
    // A face mask slider changes how masks are built, not just how they are drawn, so it goes to
    // updateFaceMasks(), which rebuilds them before it emits valueChanged.
    for (Slider *s : faceMaskSliders)
        connect(s, &QSlider::valueChanged, this, &DebugWidget::updateFaceMasks);
    connect(skinBlurRadiusSlider, &QSlider::valueChanged, this, &DebugWidget::valueChanged);
    connect(hFaceMaskSpinBox, spinChanged, this, &DebugWidget::updateFaceMasks);
    connect(lFaceMaskSpinBox, spinChanged, this, &DebugWidget::updateFaceMasks);
    connect(hpRadiusSpinBox, spinChanged, this, &DebugWidget::valueChanged);
    connect(skinToneBlendModeComboBox, indexChanged, this, &DebugWidget::valueChanged);
    connect(skinBlurBlendModeComboBox, indexChanged, this, &DebugWidget::valueChanged);

    // These four wrinkle controls apply at once. The sliders for image blur, contrast, contrast
    // point and power are not connected; updateWrinkles() picks up their positions when one of
    // these four changes or the mask button is pressed.
    connect(wrinklesShowMaskCB, &QCheckBox::toggled, this, &DebugWidget::updateWrinkles);
    connect(plasticWrinklesBlurRadiusSlider, &QSlider::valueChanged, this, &DebugWidget::updateWrinkles);
    connect(plasticWrinklesMaskRangeSlider, &QSlider::valueChanged, this, &DebugWidget::updateWrinkles);
    connect(plasticWrinklesStrengeSB, doubleChanged, this, &DebugWidget::updateWrinkles);
}

// The reverse of the index lookup in applyToPreset(): the position of the mode in compositionModes
// is the row to select.
void DebugWidget::selectBlendMode(QComboBox *box, int mode)
{
    // A mode the program never writes has no item: it shows as "Normal", which the next seeding
    // then stores.
    box->setCurrentIndex(qMax(0, compositionModes.indexOf(mode)));
}

// Copies the panel's values to three places: process-wide ones to Tuning, the shown exposure part
// and hue to the panel's own preset, and the tuning fields to target. target may be the panel's
// preset itself, as in save(); copying a field onto itself changes nothing, and the vignetting and
// inpainting values then reach that preset too.
void DebugWidget::applyToPreset(Preset &target)
{
    Tuning::showFrame = gShowFrame->isChecked();
    Tuning::showFaceMask = gShowFaceMask->isChecked();
    Tuning::showEyesMask = gShowEyesMask->isChecked();
    Tuning::showEyesShadowMask = gShowEyesMask_2->isChecked();
    Tuning::showLipsMask = gShowLipsMask->isChecked();
    Tuning::showGlareMask = gShowGlareMask->isChecked();
    Tuning::showRednessMask = gShowRednessMask->isChecked();
    Tuning::skinBlurRadius = skinBlurRadiusSlider->value();
    Tuning::skinBlurBlendMode = compositionModes.value(skinBlurBlendModeComboBox->currentIndex());
    Tuning::skinToneBlendMode = compositionModes.value(skinToneBlendModeComboBox->currentIndex());
    Tuning::highPassRadius = hpRadiusSpinBox->value();

    // The controls show one part at a time, so that part is written back before all parts are
    // copied to target. With "Shadows" selected only partExp[1] changes, and the other three keep
    // what they held. The bound covers the index of -1 that a list without a selection returns.
    PartExpPreset &shownPart = preset.partExp[qBound(0, partExpComboBox->currentIndex(), PartExpPreset::Count - 1)];
    shownPart.level = expLevelDbgSlider->value();
    shownPart.saturation = expSatDbgSlider->value();
    shownPart.compression = expComprDbgSlider->value();
    Tuning::partExpRadius = float(expRadDbgSlider->value());
    HslPreset &shownHue = preset.hsl[qBound(0, hueComboBox->currentIndex(), HslPreset::Count - 1)];
    shownHue.position = hueSliderPos->value();
    shownHue.range = hueSliderRange->value();
    shownHue.smooth = hueSliderSmooth->value();
    preset.gpuSharpness = gpuSharpnessDbgSlider->value();

    // Only the tuning fields: the user's hue, saturation, lightness and exposure values stay.
    for (int i = 0; i < HslPreset::Count; ++i) {
        target.hsl[i].position = preset.hsl[i].position;
        target.hsl[i].range = preset.hsl[i].range;
        target.hsl[i].smooth = preset.hsl[i].smooth;
    }
    // The exposure curves go both to the photo as a whole and to the region being edited, so the
    // two are computed with the same tuning. The part loop below does the same for its arrays.
    for (ExposurePreset *exposure : {&target.exposure, &target.currentRegion.exposure}) {
        exposure->upCurve = preset.exposure.upCurve;
        exposure->up = preset.exposure.up;
        exposure->downCurve = preset.exposure.downCurve;
        exposure->down = preset.exposure.down;
    }
    for (PartExpPreset *parts : {target.partExp, target.currentRegion.partExp}) {
        for (int j = 0; j < PartExpPreset::Count; ++j) {
            parts[j].level = preset.partExp[j].level;
            parts[j].saturation = preset.partExp[j].saturation;
            parts[j].compression = preset.partExp[j].compression;
        }
    }
    target.gpuSharpness = preset.gpuSharpness;
    // Vignetting and inpainting go from the controls straight to target. The panel's own preset
    // receives them only when it is the target.
    target.vignettingPreset.s = float(sSpinBox->value());
    target.vignettingPreset.h = float(hSpinBox->value());
    target.vignettingPreset.threshold = float(thresholdSpinBox->value());

    InpaintParams &inpaint = target.inpaintParams;
    inpaint.patchSize = patchSizeSpinBox->value();
    inpaint.lookupSize = lookupSizeSpinBox->value();
    inpaint.lookupFactor = float(lookupFactorSpinBox->value());
    inpaint.lookupIncrement = lookupIncrementSpinBox->value();
    inpaint.blendSize = blendSizeSpinBox->value();
    inpaint.blendThreshold = float(blendThresholdSpinBox->value());
    inpaint.blendDecay = float(blendDecaySpinBox->value());
    inpaint.blendScales = blendScalesSpinBox->value();
    inpaint.isBlendOuter = isBlendOuterCheckBox->isChecked() ? 1 : 0;
    inpaint.radius = radiusSpinBox->value();

    Tuning::autoHdrBlur = aHdrBlurSlider->value();
    Tuning::autoHdrCoefficient = aCoefficientSlider->value();
    Tuning::autoHdrShift = aShiftSlider->value();
    Tuning::autoSkyColorBlur = aSkyColorSlider->value();
    Tuning::autoSkyMaskBlur = aSkyMaskSlider->value();
    Tuning::autoSkyCoefficient = aSkyCoefficientSlider->value();
    Tuning::autoExposureCoefficient = aExpCoefficientSlider->value();
    Tuning::autoContrastCoefficient = aContrastCoefficientSlider->value();
    Tuning::autoVibranceCoefficient = aVibranceCoefficientSlider->value();

    for (int k = 0; k < EyePlasticControls; ++k)
        Tuning::eyePlasticK[k] = float(eyePlasticK[k]->value());
    for (int k = 0; k < FacePlasticControls; ++k)
        Tuning::facePlasticK[k] = float(facePlasticK[k]->value());
}

// Fills the controls from Tuning and from source without letting a half-filled panel be read.
// Controls that are not set here, such as the wrinkle, plastic and guide line ones, keep their
// positions.
void DebugWidget::updateControls(Preset &source)
{
    // This blocks the signals of the panel, not of its children. Listeners of valueChanged hear
    // nothing, but every setValue() below still runs the panel's own slots, which is why the two
    // block flags are needed as well.
    const bool wasBlocked = blockSignals(true);
    // updateFaceMasks() stores all mask sliders together. Without this flag the first slider to
    // change would write the old positions of the others over the Tuning values still to be read,
    // and the masks would be rebuilt once for each slider.
    blockFaceMaskUpdate = true;

    gShowFrame->setChecked(Tuning::showFrame);
    gShowFaceMask->setChecked(Tuning::showFaceMask);
    gShowEyesMask->setChecked(Tuning::showEyesMask);
    gShowEyesMask_2->setChecked(Tuning::showEyesShadowMask);
    gShowLipsMask->setChecked(Tuning::showLipsMask);
    gShowGlareMask->setChecked(Tuning::showGlareMask);
    gShowRednessMask->setChecked(Tuning::showRednessMask);
    skinBlurRadiusSlider->setValue(Tuning::skinBlurRadius);
    selectBlendMode(skinBlurBlendModeComboBox, Tuning::skinBlurBlendMode);
    selectBlendMode(skinToneBlendModeComboBox, Tuning::skinToneBlendMode);
    hpRadiusSpinBox->setValue(Tuning::highPassRadius);
    for (int m = 0; m < FaceMaskSliders; ++m)
        faceMaskSliders[m]->setValue(faceMaskValues[m]->load());
    hFaceMaskSpinBox->setValue(Tuning::faceMaskH);
    lFaceMaskSpinBox->setValue(Tuning::faceMaskL);

    const PartExpPreset &part = source.partExp[qBound(0, partExpComboBox->currentIndex(), PartExpPreset::Count - 1)];
    expLevelDbgSlider->setValue(part.level);
    expSatDbgSlider->setValue(part.saturation);
    expComprDbgSlider->setValue(part.compression);
    // This slider is not covered by the flags: when its value changes, precomputeValueChanged()
    // runs and calls the links even while the panel's signals are blocked.
    expRadDbgSlider->setValue(truncated(Tuning::partExpRadius));
    blockFaceMaskUpdate = false;

    const HslPreset &hue = source.hsl[qBound(0, hueComboBox->currentIndex(), HslPreset::Count - 1)];
    hueSliderPos->setValue(hue.position);
    hueSliderRange->setValue(hue.range);
    hueSliderSmooth->setValue(hue.smooth);
    gpuSharpnessDbgSlider->setValue(source.gpuSharpness);
    sSpinBox->setValue(source.vignettingPreset.s);
    hSpinBox->setValue(source.vignettingPreset.h);
    thresholdSpinBox->setValue(source.vignettingPreset.threshold);

    const InpaintParams &inpaint = source.inpaintParams;
    patchSizeSpinBox->setValue(inpaint.patchSize);
    lookupSizeSpinBox->setValue(inpaint.lookupSize);
    lookupFactorSpinBox->setValue(inpaint.lookupFactor);
    lookupIncrementSpinBox->setValue(inpaint.lookupIncrement);
    blendSizeSpinBox->setValue(inpaint.blendSize);
    blendThresholdSpinBox->setValue(inpaint.blendThreshold);
    blendDecaySpinBox->setValue(inpaint.blendDecay);
    blendScalesSpinBox->setValue(inpaint.blendScales);
    isBlendOuterCheckBox->setChecked(inpaint.isBlendOuter != 0);
    radiusSpinBox->setValue(inpaint.radius);

    // The same protection for updateAuto(). If setting wPower ran it, the old positions of bPower
    // and all the rest would overwrite Tuning before they had been refreshed from it.
    blockAutoUpdate = true;
    // Places are stored from 0 and shown from 1, so a stored 2 shows as 3. The order slots run
    // during this refill too, but they take the 1 off again and write back the number that was
    // read.
    orderPartExp->setValue(Tuning::autoCorrectOrder[0] + 1);
    orderExposure->setValue(Tuning::autoCorrectOrder[1] + 1);
    orderContrast->setValue(Tuning::autoCorrectOrder[2] + 1);
    orderWb->setValue(Tuning::autoCorrectOrder[3] + 1);
    wPower->setValue(Tuning::tonesWhitesPower);
    bPower->setValue(Tuning::tonesBlacksPower);
    hPower->setValue(Tuning::tonesHighlightsPower);
    sPower->setValue(Tuning::tonesShadowsPower);
    wShift->setValue(Tuning::tonesWhitesShift);
    bShift->setValue(Tuning::tonesBlacksShift);
    hShift->setValue(Tuning::tonesHighlightsShift);
    sShift->setValue(Tuning::tonesShadowsShift);
    tintPower->setValue(Tuning::wbTintPower);
    tempPower->setValue(Tuning::wbTempPower);
    wbRange->setValue(Tuning::whiteBalanceRange);
    cbRangeSlider->setValue(truncated(Tuning::colorBalanceRange));
    ePower->setValue(Tuning::exposurePower);
    eShift->setValue(Tuning::exposureShift);
    cPower->setValue(Tuning::contrastPower);
    cShift->setValue(Tuning::contrastShift);
    aHdrSlider->setValue(source.autoImprove.hdrValue);
    aHdrBlurSlider->setValue(Tuning::autoHdrBlur);
    blockAutoUpdate = false;

    // Restores the earlier state instead of simply unblocking, so a caller that had already
    // blocked the panel finds it still blocked.
    blockSignals(wasBlocked);
}

// Stores all the automatic correction values at once, whichever control moved. Floats are written
// back with the precision shown in their boxes: a stored 1.234 shows as 1.23 and becomes 1.23 on
// the next change of any control here.
void DebugWidget::updateAuto()
{
    if (blockAutoUpdate)
        return;
    Tuning::tonesWhitesPower = float(wPower->value());
    Tuning::tonesBlacksPower = float(bPower->value());
    Tuning::tonesHighlightsPower = float(hPower->value());
    Tuning::tonesShadowsPower = float(sPower->value());
    Tuning::tonesWhitesShift = wShift->value();
    Tuning::tonesBlacksShift = bShift->value();
    Tuning::tonesHighlightsShift = hShift->value();
    Tuning::tonesShadowsShift = sShift->value();
    Tuning::wbTintPower = float(tintPower->value());
    Tuning::wbTempPower = float(tempPower->value());
    Tuning::whiteBalanceRange = float(wbRange->value());
    Tuning::colorBalanceRange = float(cbRangeSlider->value());
    Tuning::exposurePower = float(ePower->value());
    Tuning::exposureShift = eShift->value();
    Tuning::contrastPower = float(cPower->value());
    Tuning::contrastShift = cShift->value();
}

// The place for the step is stored from 0, so the 1 to 4 in the box become 0 to 3. Each box writes
// its own entry and leaves the others alone, so two steps can hold the same place.
void DebugWidget::on_orderPartExp_valueChanged(int value) { Tuning::autoCorrectOrder[0] = value - 1; }
void DebugWidget::on_orderExposure_valueChanged(int value) { Tuning::autoCorrectOrder[1] = value - 1; }
void DebugWidget::on_orderContrast_valueChanged(int value) { Tuning::autoCorrectOrder[2] = value - 1; }
void DebugWidget::on_orderWb_valueChanged(int value) { Tuning::autoCorrectOrder[3] = value - 1; }

// Stores the mask settings and rebuilds the masks of every face in the open photo. Without a
// photo, or while updateControls() is filling the sliders, it returns before storing, so Tuning
// keeps its earlier values.
void DebugWidget::updateFaceMasks()
{
    Preset *current = debugWidgetLinks().currentPreset();
    if (!current || blockFaceMaskUpdate)
        return;
    for (int m = 0; m < FaceMaskSliders; ++m)
        faceMaskValues[m]->store(faceMaskSliders[m]->value());
    Tuning::faceMaskH = hFaceMaskSpinBox->value();
    Tuning::faceMaskL = lFaceMaskSpinBox->value();
    // A QImage copy shares its pixels, so this is cheap, and it holds on to the picture for the
    // whole loop.
    const QImage image = current->mainImg;
    for (GlamourPreset &glamour : current->glamourPresets)
        debugWidgetLinks().createMasks(glamour.face, image);
    // Emitted after the loop, so listeners are told once, when all faces have their new masks.
    emit valueChanged();
}

// Stores every wrinkle setting whichever one changed, then asks for the picture to be computed
// again. It does not rebuild the masks; on_createWrinklesMaskButton_clicked() does that.
void DebugWidget::updateWrinkles()
{
    Tuning::wrinklesShowMask = wrinklesShowMaskCB->isChecked();
    Tuning::wrinklesBlurRadius = plasticWrinklesBlurRadiusSlider->value();
    Tuning::wrinklesMaskRange = plasticWrinklesMaskRangeSlider->value();
    Tuning::wrinklesStrength = float(plasticWrinklesStrengeSB->value());
    Tuning::wrinklesImageBlurRadius = plasticWrinklesImageBlurRadiusSlider->value();
    Tuning::wrinklesMaskContrast = plasticWrinklesMaskContrastSlider->value();
    Tuning::wrinklesMaskContrastPoint = plasticWrinklesMaskContrastPointSlider->value();
    Tuning::wrinklesMaskPower = plasticWrinklesMaskPowerSlider->value();
    debugWidgetLinks().moved(true);
}

void DebugWidget::on_underLineW_valueChanged(double value)
{
    // The width is narrowed to float and widened again, so the receiver gets exactly what a float
    // would hold: 2.4 arrives as about 2.4000001.
    debugWidgetLinks().setGuideLine(DebugWidgetLinks::GuideLine::UnderWidth, double(float(value)));
    debugWidgetLinks().moved(true);
}

void DebugWidget::on_overLineW_valueChanged(double value)
{
    debugWidgetLinks().setGuideLine(DebugWidgetLinks::GuideLine::OverWidth, double(float(value)));
    debugWidgetLinks().moved(true);
}

void DebugWidget::on_underLineO_valueChanged(int value)
{
    debugWidgetLinks().setGuideLine(DebugWidgetLinks::GuideLine::UnderOpacity, value);
    debugWidgetLinks().moved(true);
}

void DebugWidget::on_overLineO_valueChanged(int value)
{
    debugWidgetLinks().setGuideLine(DebugWidgetLinks::GuideLine::OverOpacity, value);
    debugWidgetLinks().moved(true);
}

void DebugWidget::on_aHdrSlider_valueChanged(int) { emit valueChanged(); }
void DebugWidget::on_aHdrBlurSlider_valueChanged(int) { emit valueChanged(); }

// The render factor of the restoration library is fixed; the box only shows it.
void DebugWidget::on_spinBox_31_valueChanged(int) {}

void DebugWidget::on_doubleSpinBox_valueChanged(double value) { Tuning::busyProgressRate = value; }

// The restoration library takes the scratch mask size in whole blocks of 8.
void DebugWidget::on_spinBox_32_valueChanged(int value) { Tuning::restoreScratchesMask = value / 8 * 8; }

void DebugWidget::on_spinBox_33_valueChanged(int value) { Tuning::restoreMaxImageSize = value; }

// The limit in megabytes, from 0 to 2000, as the box shows it.
int DebugWidget::historyLimit() const { return hLimitSpinBox->value(); }

void DebugWidget::setHistoryUsage(int megabytes)
{
    hUsageLabel->setText(QString::number(megabytes) + QStringLiteral(" mb"));
}

void DebugWidget::setHistoryComputeTime(int milliseconds)
{
    hComputeHistoryTimeLabel->setText(QString::number(milliseconds) + QStringLiteral(" ms"));
}

// The slider's signal is let through here: if it was not at 0, valueChanged follows. The automatic
// steps block the signal while they set the slider.
void DebugWidget::resetHdrSlider() { aHdrSlider->setValue(0); }

// The precompute request goes first, so that the computation asked for by moved finds it already
// made.
void DebugWidget::precomputeValueChanged()
{
    debugWidgetLinks().precompute(true);
    debugWidgetLinks().moved(true);
}

// Shows another hue entry by refilling all controls from the panel's preset. The controls hold
// only the entry on view, so changes to the previous one are kept only as far as applyToPreset()
// has already stored them there.
void DebugWidget::on_hueComboBox_currentIndexChanged(int) { updateControls(preset); }
void DebugWidget::on_partExpComboBox_currentIndexChanged(int) { updateControls(preset); }

// Writes the values now shown to the settings file. The file is opened first: if that fails, the
// function returns before applyToPreset(), and neither the preset nor Tuning has been touched.
void DebugWidget::save()
{
    const QString name = QStringLiteral(SETTINGS_FILE);
    // The old file stays whole until the new content is complete.
    WholeFile file(name);
    if (!file.open()) {
        qDebug().noquote() << LogColor::Warning + QStringLiteral("can't open file: ") + name;
        return;
    }
    applyToPreset(preset);
    // A write error is recorded on the file before commit(), and the result of commit() alone
    // decides whether a failure is logged.
    if (!TuningFile::capture(preset).write(file.device()))
        file.fail(file.device().errorString());
    if (!file.commit())
        qDebug().noquote() << LogColor::Warning + QStringLiteral("can't write file: ") + name + QStringLiteral(": ")
                                  + file.error();
}

// Reads the settings file into a separate object and applies it only when reading succeeded. After
// any failure the preset and the controls stay as they were, so at start the panel shows the
// values from buildControls().
void DebugWidget::load()
{
    const QString name = QStringLiteral(SETTINGS_FILE);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("can't open file: ") + name;
        return;
    }
    TuningFile content;
    // A truncated or damaged file is as unusable as a foreign one; nothing of it is taken.
    if (TuningFile::read(file, content) != TuningFile::ReadResult::Ok) {
        qCritical().noquote() << QStringLiteral("version of ") + name + QStringLiteral(" is wrong");
        return;
    }
    file.close();
    // Must come before updateControls(), which shows what the preset holds at that moment.
    content.apply(preset);
    updateControls(preset);
}

void DebugWidget::paintEvent(QPaintEvent *)
{
    // Lets the style sheet paint the panel's background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Runs a single automatic correction on the open photo and computes the result; without a photo it
// does nothing. Each of the four buttons below sets exactly one flag. The flags are plain bools in
// the order white balance, contrast, exposure, tones, so a swapped pair would compile without
// complaint.
void DebugWidget::runLightStep(bool whiteBalance, bool contrast, bool exposure, bool tones)
{
    Engine *engine = Engine::instance();
    if (!engine->currentDocument())
        return;
    engine->autoCorrect(whiteBalance, contrast, exposure, tones, false, nullptr, QSize(768, 768), nullptr);
    engine->compute();
}

void DebugWidget::on_wbButton_clicked() { runLightStep(true, false, false, false); }
void DebugWidget::on_contrastButton_clicked() { runLightStep(false, true, false, false); }
void DebugWidget::on_exposureButton_clicked() { runLightStep(false, false, true, false); }
void DebugWidget::on_toneButton_clicked() { runLightStep(false, false, false, true); }

void DebugWidget::on_hUpdateHistoryUsageButton_clicked() { Engine::instance()->limitHistoryMemory(); }

void DebugWidget::on_aPortraitSlider_valueChanged(int) {}
void DebugWidget::on_cbRangeSlider_valueChanged(int) {}
void DebugWidget::on_aPortraitButton_clicked() { aPortraitSlider->setValue(70); }

// Returns the small image the automatic steps analyse, leaving the working image untouched. The
// shape is not kept: 3000 x 2000 and 1000 x 3000 both become 768 x 768. A blur radius of 20
// therefore covers the same share of every photo, about 2.6 percent of its width. A null image
// gives a null image back.
QImage DebugWidget::analysisCopy(const QImage &working)
{
    if (working.isNull())
        return QImage();
    return working.scaled(768, 768, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// Called after a step has changed the photo's preset. The panels are shown the new values before
// valueChanged goes out, because a panel such as the curve editor copies what it shows back into
// the edit state, and a stale one would undo the step.
void DebugWidget::announce(Preset &current)
{
    emit Engine::instance()->setPreset(current);
    emit valueChanged();
}

// Pattern of the automatic buttons: analyse a blurred small copy, put the slider values into
// Tuning, let the step write into the photo's preset, then announce it.
void DebugWidget::on_aHdrButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    blurImage(copy, copy, 20);
    // The step gets only the image and the preset, so its coefficient and shift have to be in
    // Tuning before the call.
    Tuning::autoHdrCoefficient = aCoefficientSlider->value();
    Tuning::autoHdrShift = aShiftSlider->value();
    autoDynamicRange(copy, &doc->preset);
    {
        // Without the blocker, moving the slider would emit valueChanged before announce() has
        // shown the new preset to the other panels.
        const QSignalBlocker blocker(aHdrSlider);
        aHdrSlider->setValue(doc->preset.autoImprove.hdrValue);
    }
    announce(doc->preset);
}

void DebugWidget::on_aContrastButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    blurImage(copy, copy, 20);
    Tuning::autoContrastCoefficient = aContrastCoefficientSlider->value();
    autoContrast(copy, &doc->preset);
    announce(doc->preset);
}

void DebugWidget::on_aVibranceButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    blurImage(copy, copy, 20);
    Tuning::autoVibranceCoefficient = aVibranceCoefficientSlider->value();
    autoVibrance(copy, &doc->preset);
    announce(doc->preset);
}

// Like the other automatic buttons, but the copy is not blurred first. In the full run the same
// step works on the copy already blurred with radius 20.
void DebugWidget::on_aExpButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    Tuning::autoExposureCoefficient = aExpCoefficientSlider->value();
    autoExposure(copy, &doc->preset);
    announce(doc->preset);
}

// Shared by the sky buttons and the full run. The caller must have checked that a photo is open,
// as the document is used here without a test. It writes the sky values into the photo's preset
// and returns the mask that autoSky() found. With blurFirst the caller's copy is blurred in place;
// the full run passes false because its copy is blurred already.
QImage DebugWidget::runSkyStep(QImage &copy, bool blurFirst)
{
    Document *doc = Engine::instance()->currentDocument();
    // The colour blur takes the radius stored before this run: a slider change shows from the
    // next run (or the next seeding) on.
    if (blurFirst)
        blurImage(copy, copy, float(Tuning::autoSkyColorBlur.load()));
    Tuning::autoSkyColorBlur = aSkyColorSlider->value();
    Tuning::autoSkyMaskBlur = aSkyMaskSlider->value();
    Tuning::autoSkyCoefficient = aSkyCoefficientSlider->value();
    return autoSky(copy, &doc->preset);
}

void DebugWidget::on_aSkyButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    // The returned mask is dropped here; only the change to the preset matters.
    // on_aSkyButton_2_clicked() shows it.
    runSkyStep(copy, true);
    announce(doc->preset);
}

namespace {

// A parentless preview window; it goes away when closed.
void showPreview(const QImage &image)
{
    auto *label = new QLabel;
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setWindowTitle(QString());
    label->setPixmap(QPixmap::fromImage(image));
    label->show();
}

} // namespace

// Does everything the plain sky button does, including changing and announcing the preset, and
// also opens a window with the mask. If there is no mask the window is left out but the preset is
// still announced.
void DebugWidget::on_aSkyButton_2_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    QImage mask = runSkyStep(copy, true);
    if (!mask.isNull()) {
        // Unlike the colour blur, this radius was stored by runSkyStep() a moment ago, so the
        // preview follows the current slider position.
        blurImage(mask, mask, float(Tuning::autoSkyMaskBlur.load()));
        showPreview(mask);
    }
    announce(doc->preset);
}

// Runs the ticked steps one after another on the same copy. The order matters: the curves are
// worked out from the sharp copy, everything after them from the blurred one. The result is
// announced once at the end.
void DebugWidget::on_aFullAutoButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    Engine *engine = Engine::instance();
    // Every run starts from the state the photo was opened with. Repeated runs therefore do not
    // add up, but edits made since then are discarded.
    doc->preset = doc->initialPreset;
    {
        const QSignalBlocker blocker(aHdrSlider);
        aHdrSlider->setValue(0);
    }
    // Shows the restored state in the other panels before the steps begin, so none of them keeps
    // values from the discarded edits.
    emit engine->setPreset(doc->preset);
    QImage copy = analysisCopy(doc->images[DocumentImage::Source]);
    if (aPortraitCheckBox->isChecked())
        aPortraitSlider->setValue(70);
    if (aCurvesCheckBox->isChecked())
        autoCurves(copy, doc->preset.curvePreset);
    // One blur serves all the steps below, so it must stay after autoCurves() and must not be
    // repeated for each step.
    blurImage(copy, copy, 20);
    if (aHdrCheckBox->isChecked()) {
        Tuning::autoHdrCoefficient = aCoefficientSlider->value();
        Tuning::autoHdrShift = aShiftSlider->value();
        autoDynamicRange(copy, &doc->preset);
    }
    if (aExposureCheckBox->isChecked()) {
        Tuning::autoExposureCoefficient = aExpCoefficientSlider->value();
        autoExposure(copy, &doc->preset);
    }
    if (aContrastCheckBox->isChecked()) {
        Tuning::autoContrastCoefficient = aContrastCoefficientSlider->value();
        autoContrast(copy, &doc->preset);
    }
    if (aVibranceCheckBox->isChecked()) {
        Tuning::autoVibranceCoefficient = aVibranceCoefficientSlider->value();
        autoVibrance(copy, &doc->preset);
    }
    // Passes false because the copy was blurred above, so the sky colour radius plays no part in
    // this run.
    if (aSkyCheckBox->isChecked())
        runSkyStep(copy, false);
    announce(doc->preset);
}

namespace {

// Lightness byte and HSL saturation of an RGB888 pixel.
inline void lightnessAndSaturation(const uchar *p, int &l, double &s)
{
    const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double c = mx - mn;
    // Halfway between the largest and the smallest channel. For the pixel 200, 100, 51 the
    // difference is 149 / 255, about 0.584, and L about 0.492, which gives a lightness byte of
    // 125.
    const double L = mx - c / 2.0;
    l = int(L * 255.0);
    // For the same pixel this is 149 / 251, about 0.594. The tiny addend matters for black and
    // white, where the difference and the rest of the divisor are both 0: the result is then 0
    // instead of an undefined 0 / 0.
    s = c / (1.0 - std::fabs(2.0 * L - 1.0) + 1e-10);
}

} // namespace

// Draws how often each saturation occurs among the darker pixels, as white bars on black.
// Saturation runs from left to right, and each bar's height is relative to the fullest bin, so the
// picture tells nothing about absolute counts.
QImage DebugWidget::saturationHistogram(const QImage &image)
{
    QVector<qint64> bins(256, 0);
    // Guarantees three bytes per pixel in the order red, green, blue, which the 3 * x below relies
    // on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        // Rows are fetched one by one because QImage pads them to whole 32-bit words: 5 pixels
        // take 15 bytes but fill 16.
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            int l;
            double s;
            lightnessAndSaturation(row + 3 * x, l, s);
            // Near-black pixels and the upper half of the lightness range are left out. The pixel
            // 200, 100, 51 has lightness 125 and counts in bin 151; one with lightness 127 is not
            // counted. The bound keeps a rounding overshoot inside the 256 bins.
            if (l >= 6 && l <= 126)
                ++bins[qBound(0, int(s * 255.0), 255)];
        }
    }
    QImage histogram(256, 256, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, so the background has to be painted, also for the early
    // return below.
    histogram.fill(Qt::black);
    const qint64 largest = *std::max_element(bins.cbegin(), bins.cend());
    // With no pixel in the band every bar has height 0.
    if (largest == 0)
        return histogram;
    for (int j = 0; j < 256; ++j) {
        // Row 0 is at the top, so a taller bar means a smaller number. The fullest bin gives 0 and
        // fills its column, one with half as many pixels gives 128 and fills rows 128 to 255, and
        // an empty bin gives 256, which no row reaches.
        const double top = 256.0 - 256.0 * double(bins[j]) / double(largest);
        for (int row = 0; row < 256; ++row)
            if (row >= top)
                histogram.setPixelColor(j, row, Qt::white);
    }
    return histogram;
}

// Returns the picture as a grey map in which brighter means more saturated. Unlike analysisCopy()
// it keeps the proportions, as people look at it: 3000 x 2000 becomes 768 x 512.
QImage DebugWidget::saturationMap(const QImage &image)
{
    QImage map = image.scaled(768, 768, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < map.height(); ++y) {
        uchar *row = map.scanLine(y);
        for (int x = 0; x < map.width(); ++x) {
            uchar *p = row + 3 * x;
            int l;
            double s;
            lightnessAndSaturation(p, l, s);
            // The band reaches up to 249 here, against 126 in the histogram. Pixels outside it are
            // too dark or too light to judge and become a middle grey of 127, which looks the same
            // as a saturation of about one half.
            const int v = l >= 6 && l <= 249 ? qBound(0, int(s * 255.0), 255) : 127;
            p[0] = p[1] = p[2] = uchar(v);
        }
    }
    return map;
}

// Opens two windows, the histogram and the map, both made from the full working image. It only
// looks at the photo: the preset is not changed, so nothing is announced.
void DebugWidget::on_aVibranceButton_2_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const QImage &working = doc->images[DocumentImage::Source];
    showPreview(saturationHistogram(working));
    showPreview(saturationMap(working));
}

// Rebuilds the masks of every face in the open photo with the wrinkle settings now shown, then has
// the engine compute the picture again.
void DebugWidget::on_createWrinklesMaskButton_clicked()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The render workers read the masks being rebuilt.
    engine->waitRenderer();
    // Brings the settings into Tuning before the masks are rebuilt, including the sliders that
    // have no connection of their own.
    updateWrinkles();
    Preset &current = doc->preset;
    const QImage image = current.mainImg;
    for (GlamourPreset &glamour : current.glamourPresets)
        debugWidgetLinks().createMasks(glamour.face, image);
    engine->moved(true);
}
