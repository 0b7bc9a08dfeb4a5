/*
 * Turns the panel's brush colour, size, feather and opacity into the current region of the open
 * document, including a ready-made stamp mask. Every route to a new colour, whether the editor,
 * the palette or the screen picker, sets brushColor and then calls innerValueChanged to rebuild
 * that region. The palette is a sample of the colours found in the photo. activate has to run
 * first, because it keeps the copy of the edit state that cancel and reset return to.
 */
#include "panels/coloringwidget.h"
#include "ui_coloringwidget.h"

#include <QColor>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPixmap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "presets/document.h"
#include "engine/engine.h"
#include "render/brushstamp.h"
#include "gui/colorpicker.h"
#include "gui/header.h"
#include "panels/brushsizepair.h"
#include "panels/usagereport.h"

namespace {

constexpr int PaletteColumns = 10;
constexpr int PaletteRows = 2;
constexpr int PaletteSide = 512;

Document *openDocument()
{
    return Engine::instance()->currentDocument();
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

ColoringWidget::ColoringWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ColoringWidget)
{
    ui->setupUi(this);
    infoIcon = QImage(QStringLiteral(":/styles/dark/resources/styles/dark/i.png"));
    ui->info->setImage(&infoIcon, QPoint(0, 0), true);

    // setupUi has already connected on_applyButton_clicked by name, and Qt calls slots in
    // connection order, so the usage report comes before this signal. Cancel works the same way,
    // and the header arrow below repeats that order by hand.
    connect(ui->applyButton, &QPushButton::clicked, this, &ColoringWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ColoringWidget::cancel);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &ColoringWidget::reset);
    for (QSlider *slider : {static_cast<QSlider *>(ui->sizeSlider),
                            static_cast<QSlider *>(ui->featherSlider),
                            static_cast<QSlider *>(ui->opacitySlider)})
        connect(slider, &QSlider::valueChanged, this, &ColoringWidget::innerValueChanged);
    connect(ui->cPickButton, &QPushButton::clicked, this, &ColoringWidget::pickScreenColor);
    connect(ui->toneColor, &ColorWidget::colorChanged, this, &ColoringWidget::editorColorChanged);
    connect(ui->colorSheet, &ColorSheet::colorChanged, this, &ColoringWidget::paletteColorChanged);
    connect(this, &ColoringWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->header->setText(tr("Coloring"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_applyButton_clicked();
        emit completeButtonClicked();
    });
}

ColoringWidget::~ColoringWidget()
{
    delete ui;
}

void ColoringWidget::activate()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    brushColor = ui->toneColor->color();
    fillPalette(doc->preset.mainImg);
    // Copied before innerValueChanged writes the brush, so the saved state is the one from before
    // this panel touched it.
    savedPreset = doc->preset;
    innerValueChanged();
}

void ColoringWidget::doInnerValueChanged()
{
    innerValueChanged();
}

// Rebuilds the whole brush from the controls, so it can be called after any change and repeated
// without harm to the result. Does nothing without a document.
void ColoringWidget::innerValueChanged()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    RegionPreset &region = doc->preset.currentRegion;
    region.brushPreset.feather = ui->featherSlider->value();
    region.brushPreset.opacity = ui->opacitySlider->value();

    const QColor colour(brushColor.r, brushColor.g, brushColor.b);
    // Qt gives a hue of -1 for greys, which have none.
    region.hue.value = colour.hsvHue();
    region.saturation.value = colour.hsvSaturation();
    region.tonePreset.color = brushColor;

    const QImage &image = doc->preset.mainImg;
    // At 100 the brush measures a tenth of the mean of width and height. For a photo of 4000 by
    // 3000 that is 350 pixels, and a setting of 50 gives 175.
    const double size =
        double(image.width() + image.height()) * 0.1 * 0.5 * (ui->sizeSpinBox->value() / 100.0);
    region.brushPreset.size = float(size);

    // The stamp's opacity falls with the fourth power, so low slider values paint very lightly.
    BrushStamp stamp(false);
    // A slider at 50 gives 0.5 to the fourth, so 6.25 percent; 100 stays 100. The region's
    // brushPreset keeps the plain slider value.
    const double opacity = ui->opacitySlider->value() / 100.0;
    stamp.setup(float(size), float(ui->featherSlider->value()),
                float(100.0 * opacity * opacity * opacity * opacity), false);
    region.mask = stamp.renderMask();
}

void ColoringWidget::changeSize(int delta)
{
    // Stops this panel's own signals, not those of the slider and spin box, and puts back the
    // earlier blocking state afterwards.
    const bool wasBlocked = blockSignals(true);
    // The slider counts tenths, so one step of delta is 1.0 in the spin box. From 5, a delta of -1
    // would give -5 and is held at 1, shown as 0.1.
    ui->sizeSlider->setValue(std::clamp(ui->sizeSlider->value() + delta * 10, 1, 1500));
    ui->sizeSpinBox->setValue(ui->sizeSlider->value() / 10.0);
    blockSignals(wasBlocked);
    innerValueChanged();
    repaintView();
}

void ColoringWidget::readPreset(Preset &preset)
{
    Q_UNUSED(preset)
}

void ColoringWidget::setPreset(const Preset &preset)
{
    Q_UNUSED(preset)
}

// --- Palette ---

paletteKey ColoringWidget::pixelKey(quint8 r8, quint8 g8, quint8 b8)
{
    // Converts to hue in degrees and to saturation and lightness scaled to 255, all cut to whole
    // numbers. Pure red gives hue 0, saturation 254 and lightness 127; the saturation misses 255
    // because of the tiny term in its divisor.
    const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double chroma = max - min;
    const double l = max - chroma / 2;
    double h = 0;
    if (chroma > 0) {
        const double divisor = 6 * chroma + 1e-10;
        if (max == r)
            h = (g - b) / divisor;
        else if (max == g)
            h = (b - r) / divisor + 1.0 / 3.0;
        else
            h = (r - g) / divisor + 2.0 / 3.0;
        // Only the red branch can go below zero. For 255, 0, 128 it gives about -0.084, which
        // wraps to 0.916 and so to hue 329.
        if (h < 0)
            h += 1;
        h *= 360;
    }
    // The small term avoids dividing zero by zero for black and white, where the result is then 0.
    const double s = chroma / (1 - std::fabs(2 * l - 1) + 1e-10);
    paletteKey key;
    // Hue has to stay below 360, because fillPalette uses it as an index into its table.
    key.hue = std::min(int(h), 359);
    key.saturation = int(s * 255);
    key.lightness = int(l * 255);
    return key;
}

rgb8 ColoringWidget::keyColor(int hue, int saturation, int lightness)
{
    // The way back from a key to a colour. t counts sixths of the colour circle, and the three
    // ramps give each channel's share: hue 120 makes t 2, so red 0, green 1, blue 0.
    const float t = float(hue) / 360.0f * 6.0f;
    const float rp = clamp01(std::fabs(t - 3.0f) - 1.0f);
    const float gp = clamp01(2.0f - std::fabs(t - 2.0f));
    const float bp = clamp01(2.0f - std::fabs(t - 4.0f));
    const float l = float(lightness) / 255.0f;
    // The colour's strength shrinks to nothing towards black and white, whatever the saturation.
    const float c = float(saturation) / 255.0f * (1.0f - std::fabs(2.0f * l - 1.0f));
    auto channel = [l, c](float x) {
        const int v = int((l + (x - 0.5f) * c) * 255.0f);
        return quint8(std::clamp(v, 0, 255));
    };
    return rgb8{channel(rp), channel(gp), channel(bp)};
}

void ColoringWidget::fillPalette(const QImage &image)
{
    ColorSheet *sheet = ui->colorSheet;
    sheet->setGridSize(PaletteColumns, PaletteRows);

    std::vector<paletteKey> keys;
    if (!image.isNull()) {
        // The fixed size bounds the work for large photos. The fast scaling picks existing pixels
        // instead of blending them, so no colours appear that the photo lacks, and RGB888 gives
        // the three bytes per pixel read below.
        const QImage small = image
                                 .scaled(PaletteSide, PaletteSide, Qt::IgnoreAspectRatio,
                                         Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB888);
        // The keys seen, one bit per possible key in (hue, saturation, lightness) order, so the
        // set comes out sorted by hue. The threads mark bits of one shared table.
        constexpr size_t KeyCount = size_t(360) * 256 * 256;
        // 23,592,960 keys divide evenly into 368,640 words, a little under 3 MB.
        constexpr size_t Words = KeyCount / 64;
        std::vector<std::atomic<quint64>> seen(Words);
        for (std::atomic<quint64> &word : seen)
            word.store(0, std::memory_order_relaxed);
        const int height = small.height();
        const int width = small.width();
#pragma omp parallel for schedule(static)
        for (int y = 0; y < height; ++y) {
            const uchar *line = small.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                const paletteKey key = pixelKey(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
                // Hue sits above bit 16, saturation in the next eight bits and lightness in the
                // lowest: key 1, 2, 3 becomes 66051, which is bit 3 of word 1032.
                const size_t index = (size_t(key.hue) * 256 + size_t(std::clamp(key.saturation, 0, 255))) * 256 +
                                     size_t(std::clamp(key.lightness, 0, 255));
                // Two threads may mark different bits of the same word, and a plain read and write
                // could lose one. Relaxed order is enough, since the table is read only after the
                // parallel loop has ended.
                seen[index >> 6].fetch_or(quint64(1) << (index & 63), std::memory_order_relaxed);
            }
        }
        for (size_t w = 0; w < Words; ++w) {
            // Clearing the lowest set bit on each pass visits just the marked keys, in ascending
            // order. The loop stops at zero, for which __builtin_ctzll has no defined result.
            for (quint64 bits = seen[w].load(std::memory_order_relaxed); bits; bits &= bits - 1) {
                const size_t index = w * 64 + size_t(__builtin_ctzll(bits));
                keys.push_back(paletteKey{int(index >> 16), int((index >> 8) & 255), int(index & 255)});
            }
        }
    }

    // Fills the sheet with a spread of hues from 0 to 323 first; these cells remain when there is
    // no image.
    for (int i = 0; i < PaletteColumns; ++i)
        for (int j = 0; j < PaletteRows; ++j)
            sheet->setCellColor(i, j, keyColor(17 * (2 * i + j), 255, 127));

    const size_t n = keys.size();
    // Spreads the cells evenly over the sorted keys: 1000 keys give a step of 50, so the cells
    // show keys 0, 50 and so on up to 950.
    const size_t step = n / (PaletteColumns * PaletteRows);
    size_t index = 0;
    for (int i = 0; i < PaletteColumns; ++i) {
        for (int j = 0; j < PaletteRows; ++j) {
            // Once per cell: with fewer keys than cells the step is 0 and every cell shows key 0.
            if (index < n) {
                const paletteKey &key = keys[index];
                sheet->setCellColor(i, j, keyColor(key.hue, key.saturation, key.lightness));
                index += step;
            }
        }
    }
    ui->toneColor->setColor(sheet->cellColor(0, 0));
}

void ColoringWidget::editorColorChanged(rgb8 color)
{
    brushColor = color;
    innerValueChanged();
}

void ColoringWidget::paletteColorChanged(rgb8 color)
{
    brushColor = color;
    // The editor did not make this choice, so it has to be shown the colour too.
    ui->toneColor->setColor(color);
    innerValueChanged();
}

// --- Screen colour picking ---

void ColoringWidget::pickScreenColor()
{
    // Two colours are kept: this one for endColorPickingWithOldColor, the editor's own for Escape.
    colorBeforePicking = brushColor;
    picking = true;
    Engine::instance()->pickingColor = true;
    widgetColorBeforePicking = ui->toneColor->color();
    // With mouse and keyboard grabbed, moves, the release and the keys come here even outside this
    // widget. Mouse tracking below adds moves without a pressed button.
    grabMouse();
    window()->setCursor(Qt::CrossCursor);
    grabKeyboard();
    setMouseTracking(true);
}

void ColoringWidget::takeColorUnderCursor()
{
    // Read before the release, because releaseColorPicking shows brushColor in the editor.
    brushColor = ColorPicker::screenColor(QCursor::pos());
    releaseColorPicking();
    innerValueChanged();
}

void ColoringWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!picking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    brushColor = ColorPicker::screenColor(QCursor::pos());
    ui->toneColor->setColor(brushColor);
}

void ColoringWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!picking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    takeColorUnderCursor();
}

void ColoringWidget::keyPressEvent(QKeyEvent *e)
{
    if (!picking) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        takeColorUnderCursor();
        break;
    case Qt::Key_Escape:
        // Goes first: it puts brushColor, still the last colour under the cursor, into the editor,
        // and the lines below then replace it.
        releaseColorPicking();
        // The editor shows the colour again that the brush goes back to.
        ui->toneColor->setColor(widgetColorBeforePicking);
        brushColor = widgetColorBeforePicking;
        innerValueChanged();
        break;
    // Other keys are swallowed while picking.
    default:
        break;
    }
}

// Ends the picking mode for every way out of it: flags, grabs, tracking and cursor. The caller
// decides which colour stays and rebuilds the brush.
void ColoringWidget::releaseColorPicking()
{
    Engine *engine = Engine::instance();
    engine->pickingColor = false;
    picking = false;
    setMouseTracking(false);
    releaseMouse();
    releaseKeyboard();
    window()->setCursor(Qt::ArrowCursor);
    emit brushCursorShown();
    ui->toneColor->setColor(brushColor);
    repaintView();
}

void ColoringWidget::endColorPickingWithOldColor()
{
    // Makes the call harmless when no picking is under way, so the brush colour is not replaced by
    // an outdated one.
    if (!picking)
        return;
    releaseColorPicking();
    ui->toneColor->setColor(colorBeforePicking);
    brushColor = colorBeforePicking;
    innerValueChanged();
}

// --- Size pair ---

void ColoringWidget::on_sizeSlider_valueChanged(int value)
{
    // The spin box goes first, because innerValueChanged takes the size from it and not from the
    // slider.
    BrushSizePair::spinFollows(ui->sizeSpinBox, value);
    innerValueChanged();
}

void ColoringWidget::on_sizeSpinBox_valueChanged(double arg1)
{
    BrushSizePair::sliderFollows(ui->sizeSlider, arg1);
    innerValueChanged();
}

// --- Apply, Cancel, Reset ---

void ColoringWidget::on_applyButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Coloring"), QStringLiteral("Apply"), savedPreset);
}

void ColoringWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Coloring"), QStringLiteral("Cancel"), savedPreset);
}

void ColoringWidget::cancel()
{
    Engine *engine = Engine::instance();
    if (Document *doc = openDocument())
        doc->preset = savedPreset;
    engine->moved(true);
    innerValueChanged();
    // Sent even without a document, so the panel can still be closed.
    emit completeButtonClicked();
}

void ColoringWidget::reset()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    // savedPreset stays as it is, so a reset can be repeated, and a later cancel returns to the
    // same state.
    doc->preset = savedPreset;
    Engine::instance()->moved(true);
    // The saved state's working region has no brush: without this the next dab paints nothing.
    innerValueChanged();
}

void ColoringWidget::repaintView()
{
    emit viewRepaintRequested();
}
