/*
 * Joins the colour mode buttons, the colour-range pages and the nested correction blocks into one
 * panel over the edit state. Changes in the controls come together in one valueChanged signal, and
 * readPreset collects the values from the controls. Entering or leaving the negative mode also
 * swaps the document's images for their negatives, which has to happen while the document still
 * holds its old mode. Page and layout pointers can be null after a failed allocation, so they are
 * tested before use.
 */
#include "panels/colorcorrectionwidget.h"
#include "ui_colorcorrectionwidget.h"

#include "app/largeimage.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorbalancewidget.h"
#include "panels/colorcorrectioncomponent.h"
#include "panels/sharpnesswidget.h"
#include "presets/presetfile.h"

#include <QDebug>
#include <QHash>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyle>

#include <algorithm>
#include <new>

namespace {

// In the order of the page rows: entry i names the range of slider i on every page.
const char *const rangeWords[8] = {"red", "orange", "yellow", "green",
                                   "aqua", "blue", "purple", "magenta"};

void report(const char *event)
{
    UsageTracker::instance()->reportEvent(QString::fromLatin1(event));
}

// The negative of `image`, byte for byte as invertImage makes it, written by several threads
// into a fresh buffer.
QImage inverted(const QImage &image)
{
    // A null result means the buffer could not be allocated; invertSet then takes another way.
    QImage out = LargeImage::create(image.size(), image.format());
    if (out.isNull())
        return out;
    // What in place would have kept besides the pixels.
    LargeImage::copyMetadata(image, out);
    // The two buffers may pad their rows differently, so each row is limited to the shorter stride
    // and addressed through its own one.
    const qsizetype bytes = std::min(image.bytesPerLine(), out.bytesPerLine());
    const uchar *const from = image.constBits();
    // Taken once before the threads start, because the non-const bits() may detach the image.
    uchar *const to = out.bits();
    const qsizetype fromStride = image.bytesPerLine();
    const qsizetype toStride = out.bytesPerLine();
    const int rows = image.height();
#pragma omp parallel for schedule(static)
    // Each row is written by one thread alone, so no locking is needed. The complement equals 255
    // minus the byte: 200 becomes 55, and a second pass gives 200 again.
    for (int y = 0; y < rows; ++y) {
        const uchar *a = from + y * fromStride;
        uchar *b = to + y * toStride;
        for (qsizetype x = 0; x < bytes; ++x)
            b[x] = uchar(~a[x]);
    }
    return out;
}

// Inverts the set images, each pixel buffer once: images that shared one share its negative. In
// place, every image of a photo (working, file and origin images share their pixels) detached
// into a copy of its own, one thread inverting each: a second per click and four times the
// memory on 24 MP.
void invertSet(const QVector<QImage *> &images)
{
    // Maps the key of an original buffer to its negative. QImage copies that share pixels return
    // the same cacheKey.
    QHash<qint64, QImage> done;
    for (QImage *image : images) {
        if (image->isNull())
            continue;
        // Read before the image is replaced below, since the negative has a key of its own.
        const qint64 key = image->cacheKey();
        auto found = done.constFind(key);
        if (found == done.constEnd()) {
            QImage negative = inverted(*image);
            if (negative.isNull()) {
                // Nothing is stored in the map here, so a later image with the same pixels makes
                // its own attempt and is still inverted just once.
                invertImage(*image); // short of memory for a fresh buffer: in place
                continue;
            }
            found = done.insert(key, negative);
        }
        *image = found.value();
    }
}

} // namespace

ColorCorrectionWidget::ColorCorrectionWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::ColorCorrectionWidget)
{
    ui->setupUi(this);

    ccLayout = new (std::nothrow) QStackedLayout(ui->ccWidget);
    if (!ccLayout)
        qCritical() << "can't create ccLayout";
    // Pairs the address of each member with its name, so one loop can create the page, store it
    // and name it in the error message.
    const struct {
        ColorCorrectionComponent **page;
        const char *name;
    } pages[] = {{&cccHue, "cccHue"},
                 {&cccSaturation, "cccSaturation"},
                 {&cccLightness, "cccLightness"},
                 {&cccBw, "cccBw"}};
    for (const auto &entry : pages) {
        *entry.page = new (std::nothrow) ColorCorrectionComponent(ui->ccWidget);
        if (!*entry.page) {
            qCritical() << (QByteArray("can't create ") + entry.name).constData();
            // The member stays null and the panel goes on without that page.
            continue;
        }
        if (ccLayout)
            ccLayout->addWidget(*entry.page);
    }
    if (ccLayout && cccHue)
        ccLayout->setCurrentWidget(cccHue);

    // Copies the page pointers, so it has to come after the loop that creates the pages.
    const struct {
        ColorCorrectionComponent *page;
        int range;
        const char *suffix;
    } ranges[] = {{cccHue, 70, "HueSlider"},
                  {cccSaturation, 100, "SaturationSlider"},
                  {cccLightness, 100, "LightnessSlider"},
                  {cccBw, 100, "BwSlider"}};
    for (int i = 0; i < 8; ++i) {
        for (const auto &entry : ranges) {
            if (!entry.page || !entry.page->sliders[i] || !entry.page->spinBoxes[i])
                continue;
            Slider *slider = entry.page->sliders[i];
            // Slider and spin box get the same limits: a narrower partner would clamp the value
            // and send the clamped one back. Hue, for example, runs from -70 to 70 in both.
            slider->setRange(-entry.range, entry.range);
            entry.page->spinBoxes[i]->setRange(-entry.range, entry.range);
            // Gives each slider its own name for the style sheet, such as "redHueSlider" for the
            // first row of the hue page.
            slider->setProperty("color", QString::fromLatin1(rangeWords[i])
                                             + QString::fromLatin1(entry.suffix));
            // Qt does not re-evaluate style sheet rules when a dynamic property changes; removing
            // and applying the style again makes the new value count.
            slider->style()->unpolish(slider);
            slider->style()->polish(slider);
        }
    }

    connect(ui->hueButton, &QPushButton::clicked, this, [this] {
        if (ccLayout && cccHue)
            ccLayout->setCurrentWidget(cccHue);
    });
    connect(ui->saturationButton, &QPushButton::clicked, this, [this] {
        if (ccLayout && cccSaturation)
            ccLayout->setCurrentWidget(cccSaturation);
    });
    connect(ui->lightnessButton, &QPushButton::clicked, this, [this] {
        if (ccLayout && cccLightness)
            ccLayout->setCurrentWidget(cccLightness);
    });

    // Listening to the sliders is enough, because every page passes spin box edits on to its
    // sliders.
    for (ColorCorrectionComponent *page : {cccHue, cccSaturation, cccLightness, cccBw}) {
        if (!page)
            continue;
        for (Slider *slider : qAsConst(page->sliders))
            if (slider)
                connect(slider, &QSlider::valueChanged, this, &ColorCorrectionWidget::valueChanged);
    }
    for (QRadioButton *radio : {ui->colorRadioButton, ui->bwRadioButton, ui->negativeRadioButton}) {
        connect(radio, &QRadioButton::toggled, this, &ColorCorrectionWidget::valueChanged);
        // Each colour mode the user picks is an undo step of its own: a click schedules none (the
        // release ends a press), so the next choice would otherwise take this one along. By
        // `clicked` the toggles have been read into the document; a restore only toggles.
        connect(radio, &QRadioButton::clicked, this, [] { Engine::instance()->addToHistory(); });
    }

    connect(ui->basicCorrectionWidget, &BasicCorrectionWidget::valueChanged, this,
            &ColorCorrectionWidget::valueChanged);
    connect(ui->cbWidget, &ColorBalanceWidget::valueChanged, this,
            &ColorCorrectionWidget::valueChanged);
    connect(ui->sharpnessWidget, &SharpnessWidget::valueChanged, this,
            &ColorCorrectionWidget::valueChanged);
    connect(ui->basicCorrectionWidget, &BasicCorrectionWidget::scrollRequested, this,
            &ColorCorrectionWidget::scrollBasicTab);
    connect(ui->sharpnessWidget, &SharpnessWidget::scrollRequested, this,
            &ColorCorrectionWidget::scrollSharpnessTab);
    connect(ui->colorizeButton, &QPushButton::clicked, this,
            &ColorCorrectionWidget::colorizeButtonClicked);
    connect(ui->restoreButton, &QPushButton::clicked, this,
            &ColorCorrectionWidget::restoreButtonClicked);
}

ColorCorrectionWidget::~ColorCorrectionWidget()
{
    delete ui;
}

BasicCorrectionWidget *ColorCorrectionWidget::basicCorrectionWidget() const
{
    return ui->basicCorrectionWidget;
}

SharpnessWidget *ColorCorrectionWidget::sharpnessWidget() const
{
    return ui->sharpnessWidget;
}

ColorBalanceWidget *ColorCorrectionWidget::colorBalanceWidget() const
{
    return ui->cbWidget;
}

QPushButton *ColorCorrectionWidget::colorizeButton() const
{
    return ui->colorizeButton;
}

ColorCorrectionComponent *ColorCorrectionWidget::currentPage() const
{
    // Null without a layout, and also when the layout holds no page.
    return ccLayout ? qobject_cast<ColorCorrectionComponent *>(ccLayout->currentWidget()) : nullptr;
}

void ColorCorrectionWidget::setCurrentTab(int index)
{
    ui->tabWidget->setCurrentIndex(index);
}

void ColorCorrectionWidget::showColorAutoCorrection(bool on)
{
    // setChecked emits toggled but not clicked, so on_colorCheckBox_clicked does not run.
    ui->colorCheckBox->setChecked(on);
}

// --- Edit state ---

void ColorCorrectionWidget::readPreset(Preset &preset)
{
    // Where a page or slider is missing, the state keeps the value it had.
    for (int i = 0; i < 8; ++i) {
        if (cccHue && cccHue->sliders[i])
            preset.hsl[i].hue = cccHue->sliders[i]->value();
        if (cccSaturation && cccSaturation->sliders[i])
            preset.hsl[i].saturation = cccSaturation->sliders[i]->value();
        if (cccLightness && cccLightness->sliders[i])
            preset.hsl[i].lightness = cccLightness->sliders[i]->value();
        if (cccBw && cccBw->sliders[i])
            preset.bw[i].value = cccBw->sliders[i]->value();
    }
    // "Light" shares its int with the automatic improvement's strength, and a click on the box
    // already stores its state there: a read must not flatten a strength to 1 or 0.
    if (ui->lightCheckBox->isChecked() && preset.autoImprove.value == 0)
        preset.autoImprove.value = 1;
    preset.autoImproveCb.value = ui->colorCheckBox->isChecked();
    ui->basicCorrectionWidget->readPreset(preset);
    ui->cbWidget->readPreset(preset);
    ui->sharpnessWidget->readPreset(preset);
    // Must come before the state is written below. applyNegative compares the wanted mode with the
    // one stored in the current document; if preset is that document's own state, writing 2 first
    // would make both look equal and the images would stay uninverted.
    applyNegative(ui->negativeRadioButton->isChecked());
    // 1 is black and white, 0 is colour, and 2, the negative, is what remains when neither of
    // those buttons is checked.
    preset.state = ui->bwRadioButton->isChecked() ? 1 : ui->colorRadioButton->isChecked() ? 0 : 2;
}

void ColorCorrectionWidget::setPreset(const Preset &given)
{
    // The blocks show a copy: a caller's state may be the document's own.
    Preset preset = given;
    // Blocks the panel's own signals only. The buttons still emit toggled, so
    // on_bwRadioButton_toggled switches the page and the visible buttons to match the restored
    // mode.
    const QSignalBlocker block(this);
    for (int i = 0; i < 8; ++i) {
        if (cccHue && cccHue->sliders[i])
            cccHue->sliders[i]->setValue(preset.hsl[i].hue);
        if (cccSaturation && cccSaturation->sliders[i])
            cccSaturation->sliders[i]->setValue(preset.hsl[i].saturation);
        if (cccLightness && cccLightness->sliders[i])
            cccLightness->sliders[i]->setValue(preset.hsl[i].lightness);
        if (cccBw && cccBw->sliders[i])
            cccBw->sliders[i]->setValue(preset.bw[i].value);
    }
    ui->basicCorrectionWidget->setPreset(preset);
    ui->cbWidget->setPreset(preset);
    // Any strength other than 0 shows as a tick. A strength of 40 survives the next readPreset,
    // which writes 1 only over a 0.
    ui->lightCheckBox->setChecked(preset.autoImprove.value != 0);
    ui->colorCheckBox->setChecked(preset.autoImproveCb.value);
    ui->sharpnessWidget->setPreset(preset);
    // A state outside 0 to 2 leaves the buttons as they are.
    if (preset.state == 1)
        ui->bwRadioButton->setChecked(true);
    else if (preset.state == 0)
        ui->colorRadioButton->setChecked(true);
    else if (preset.state == 2)
        ui->negativeRadioButton->setChecked(true);
}

void ColorCorrectionWidget::setDefault(Preset &preset)
{
    for (int i = 0; i < 8; ++i) {
        if (cccHue && cccHue->sliders[i])
            cccHue->sliders[i]->setDefaultValue(preset.hsl[i].hue);
        if (cccSaturation && cccSaturation->sliders[i])
            cccSaturation->sliders[i]->setDefaultValue(preset.hsl[i].saturation);
        if (cccLightness && cccLightness->sliders[i])
            cccLightness->sliders[i]->setDefaultValue(preset.hsl[i].lightness);
        if (cccBw && cccBw->sliders[i])
            cccBw->sliders[i]->setDefaultValue(preset.bw[i].value);
    }
    ui->basicCorrectionWidget->setDefault(preset);
    ui->cbWidget->setDefault(preset);
    ui->sharpnessWidget->setDefault(preset);
}

// Works on the current document, whichever state the caller is filling. It leaves the stored mode
// alone; readPreset writes it afterwards.
void ColorCorrectionWidget::applyNegative(bool negative)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Inverting twice would give the positive back, so the images change only when the negative
    // mode is entered or left: 0 to 1 does nothing, while 0 to 2 and 2 to 1 both invert.
    if ((doc->preset.state == 2) == negative)
        return;
    engine->applyFacePlastic();
    // The render threads read these images: let them finish before the bytes change.
    engine->waitRenderer();
    Preset &p = doc->preset;
    // The pointers lead into the document and its region lists, so those lists must not grow or
    // shrink before invertSet is done. Empty images may be listed, as invertSet skips them.
    QVector<QImage *> images{&p.croppedFileImg, &p.mainFileImg, &p.originImg, &p.sourceImg, &p.mainImg,
                             &doc->images[2], &doc->images[3]};
    // The regions' images are inverted with the photo, so that their pixels keep matching it.
    for (RegionPreset &region : p.healingBrushPreset)
        images.append(&region.heal);
    for (RegionPreset &region : p.patchPreset)
        images.append(&region.heal);
    invertSet(images);
    // Comes after the inversion so that it works on the new pixels.
    engine->precompute(false);
}

// --- Slots connected by name ---

void ColorCorrectionWidget::on_colorRadioButton_toggled(bool checked)
{
    // A mode change toggles two buttons, one off and one on; only the one switched on is reported.
    if (!checked)
        return;
    report("Mode_Color");
    Engine::instance()->applyFacePlastic();
}

void ColorCorrectionWidget::on_negativeRadioButton_toggled(bool checked)
{
    if (!checked)
        return;
    report("Mode_Negative");
    Engine::instance()->applyFacePlastic();
}

void ColorCorrectionWidget::on_bwRadioButton_toggled(bool checked)
{
    if (checked) {
        report("Mode_Black_And_White");
        Engine::instance()->applyFacePlastic();
    }
    // Black and white has a single page of weights, so the three page buttons are hidden. They
    // keep their checked state meanwhile, which the code below uses to find the way back.
    ui->hueButton->setVisible(!checked);
    ui->saturationButton->setVisible(!checked);
    ui->lightnessButton->setVisible(!checked);
    ui->basicCorrectionWidget->setSaturationEnabled(!checked);
    if (!ccLayout)
        return;
    if (checked) {
        if (cccBw)
            ccLayout->setCurrentWidget(cccBw);
    } else if (ui->hueButton->isChecked() && cccHue) {
        // Returning to colour or negative brings back the page whose button is still checked: with
        // Saturation chosen before, the saturation page appears again.
        ccLayout->setCurrentWidget(cccHue);
    } else if (ui->saturationButton->isChecked() && cccSaturation) {
        ccLayout->setCurrentWidget(cccSaturation);
    } else if (ui->lightnessButton->isChecked() && cccLightness) {
        ccLayout->setCurrentWidget(cccLightness);
    }
}

void ColorCorrectionWidget::on_tabWidget_currentChanged(int index)
{
    // Index 0, the Basic tab, is not reported.
    if (index == 1)
        report("Tab_Color");
    else if (index == 2)
        report("Tab_Sharpness");
}

// Each autocorrection tick is an undo step of its own: a click on a box schedules none (the
// release ends a press), so the next slider step would otherwise take the tick along.
void ColorCorrectionWidget::on_lightCheckBox_clicked(bool checked)
{
    // The correction goes first, so the history step recorded next already contains it.
    ui->basicCorrectionWidget->setLightCorrection(checked);
    Engine::instance()->addToHistory();
}

void ColorCorrectionWidget::on_colorCheckBox_clicked(bool checked)
{
    // Also emits valueChanged, so the panel's listeners have been told before the history step is
    // added.
    ui->cbWidget->colorAutoCorrection(checked);
    Engine::instance()->addToHistory();
}

// --- Search and scrolling ---

void ColorCorrectionWidget::highlightAutoCorrection()
{
    FrameOutline::highlight(ui->correctionLabel, ui->lightCheckBox, 0);
    // Leaves 30 pixels above the label. The scroll bar clamps to its range, so a label at 20 gives
    // -10 and the view stays at the top.
    ui->scrollArea->verticalScrollBar()->setValue(ui->correctionLabel->y() - 30);
}

void ColorCorrectionWidget::scrollBasicTab(int value)
{
    // Used as given, while the Sharpness tab below takes off 30 pixels for a margin.
    ui->scrollArea->verticalScrollBar()->setValue(value);
}

void ColorCorrectionWidget::scrollSharpnessTab(int value)
{
    ui->scrollArea_3->verticalScrollBar()->setValue(value - 30);
}
