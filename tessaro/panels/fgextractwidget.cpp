/*
 * Runs a three-step panel that separates an object from its photo: strokes mark object and
 * background, the borders are corrected, then a new background is chosen. The edit state lives in
 * the current document's fgExtractPreset; the slots write to it first, then call the FgExtract
 * tool, then emit valueChanged. setStep is the one place that changes the step, and it keeps the
 * controls, the tool and the preset together. activate has to run when the panel opens, since it
 * stores the preset that cancel puts back. The document and the tool may both be absent, so they
 * are fetched and tested at each use.
 */
#include "panels/fgextractwidget.h"
#include "tools/toolset.h"

#include "gui/colordialog.h"
#include "ui_fgextractwidget.h"

#include "app/globals.h"
#include "app/wholefile.h"
#include "app/logcolors.h"
#include "app/picturesfolder.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/mainwindowlinks.h"
#include "presets/toolmode.h"
#include "gui/drawwidget.h"
#include "gui/frameoutline.h"
#include "gui/yesnodialog.h"
#include "render/cutoutview.h"
#include "tools/fgextracttool.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

// Stands in place of a file path for the tile that opens the file dialog;
// on_previewWidget_itemClicked compares with it.
const QString CustomTile = QStringLiteral("___custom___");
const QString Tag = QStringLiteral("FgExtract");

// Asked again after dialogs and decoding rather than kept, because the current document may have
// changed or gone while they ran.
Document *currentDoc()
{
    return Engine::instance()->currentDocument();
}

// A tile picture shown at device-pixel precision.
QListWidgetItem *addTile(QListWidget *list, QImage *picture)
{
    // The view is marked as the picture's owner, so callers hand over a heap image and do not
    // delete it.
    auto *view = new DrawWidget;
    view->ownsImage = true;
    view->drawAsPixmap = true;
    const int offset = qRound(2 * dpiFactor);
    view->setImage(picture, QPoint(offset, offset), false);
    // The picture is in device pixels and the widget in logical ones: 244 pixels at a dpiFactor of
    // 2 give a width of 122.
    const QSize size(qRound(picture->width() / dpiFactor), qRound(picture->height() / dpiFactor));
    view->setFixedSize(size);
    auto *item = new QListWidgetItem(list);
    item->setSizeHint(size + QSize(4, 4));
    list->setItemWidget(item, view);
    return item;
}

} // namespace

// Wires the form, builds the "Load" tile and ends on the first step. The tool arrives later
// through setTools.
FgExtractWidget::FgExtractWidget(QWidget *parent) : QWidget(parent), ui(new Ui::FgExtractWidget)
{
    ui->setupUi(this);
    // Kept because step 3 takes the icon off the button and setStep needs it to put it back.
    nextIcon = ui->nextButton->icon();
    infoIcon = QImage(QStringLiteral(":/styles/dark/resources/styles/dark/i.png"));
    ui->info->setImage(&infoIcon, QPoint(0, 0), false);
    ui->info->scaleToFit = true;
    ui->previewWidget->setResizeMode(QListView::Adjust);
    ui->previewWidget->setDragEnabled(false);

    // Each move of the blur or extend slider restarts this timer, so the costly edge computation
    // runs once, half a second after the last move.
    blurExtendTimer.setInterval(500);
    blurExtendTimer.setSingleShot(true);
    connect(&blurExtendTimer, &QTimer::timeout, this, &FgExtractWidget::computeBlurExtend);

    connect(ui->nextButton, &QPushButton::clicked, this, &FgExtractWidget::nextStep);
    // The click's checked flag serves as the confirm argument; it is false for a button that is
    // not checkable, so such a click cancels without a question.
    connect(ui->cancelButton, &QPushButton::clicked, this, [this](bool checked) { cancel(checked); });
    connect(ui->header, &Header::arrowButtonClicked, this, &FgExtractWidget::prevStep);
    connect(ui->backButton, &QPushButton::clicked, this, &FgExtractWidget::prevStep);
    // These sliders only announce a change. Edge smoothing, step-1 opacity, blur and extend have
    // slots of their own further down. The casts give the list a single element type.
    for (QSlider *s : {static_cast<QSlider *>(ui->s1BrushSizeSlider), static_cast<QSlider *>(ui->s2BrushSizeSlider),
                       static_cast<QSlider *>(ui->s2OpacitySlider), static_cast<QSlider *>(ui->s2BrushSmoothSlider),
                       static_cast<QSlider *>(ui->s3ToneSlider)})
        connect(s, &QSlider::valueChanged, this, [this] { emit valueChanged(); });
    for (QPushButton *b : {static_cast<QPushButton *>(ui->s1FgRadioButton), static_cast<QPushButton *>(ui->s1BgRadioButton),
                           static_cast<QPushButton *>(ui->s1EraserRadioButton), static_cast<QPushButton *>(ui->s2FgRadioButton),
                           static_cast<QPushButton *>(ui->s2BgRadioButton)})
        connect(b, &QPushButton::toggled, this, [this](bool on) {
            // The button that is switched off sends toggled too; only the one switched on may set
            // the brush.
            if (!on)
                return;
            // The next stroke paints with the chosen brush.
            if (Document *doc = currentDoc()) {
                FgExtractPreset &fg = doc->preset.fgExtractPreset;
                // Brush codes of step 1: 0 object, 1 background, 2 eraser. Step 2 has only 0 and
                // 1. readPreset and setDefaultPreset use the same codes.
                fg.s1BrushType = ui->s1BgRadioButton->isChecked() ? 1 : ui->s1EraserRadioButton->isChecked() ? 2 : 0;
                fg.s2BrushType = ui->s2BgRadioButton->isChecked() ? 1 : 0;
            }
            updateHint(false);
        });
    connect(ui->s1ResetButton, &ClickableLabel::clicked, this, &FgExtractWidget::resetStep1);
    connect(ui->s2ResetButton, &ClickableLabel::clicked, this, &FgExtractWidget::resetStep2);
    connect(ui->s3ResetButton, &ClickableLabel::clicked, this, &FgExtractWidget::resetStep3);
    connect(ui->colorWidget, &ColorSheetWidget::valueChanged, this, &FgExtractWidget::colorPicked);
    connect(this, &FgExtractWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    // The first tile opens the user's own picture.
    const int w = int(122 * dpiFactor);
    // Three to two, in device pixels: at a dpiFactor of 1 the tile is 122 by 81, at 1.5 it is 183
    // by 122.
    const int h = 2 * w / 3;
    auto *tile = new QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    tile->fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the picture is handed to the tile.
        QPainter painter(tile);
        const QImage bg(QStringLiteral("://resources/fgExtractImageBg.png"));
        if (!bg.isNull()) {
            const QImage fitted = bg.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF(0, 0), fitted);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = QApplication::font();
        // A font sized in points reports a pixel size of -1 and is left unscaled.
        if (font.pixelSize() > 0)
            font.setPixelSize(int(font.pixelSize() * dpiFactor));
        font.setStyleStrategy(QFont::PreferAntialias);
        painter.setFont(font);
        painter.setPen(QColor(224, 224, 224));
        // The caption takes the lower part of the tile: for a height of 81 it starts at 44 and is
        // 36 high.
        painter.drawText(QRect(0, int(0.55 * h), w, int(0.45 * h)), Qt::AlignCenter, tr("Load"));
    }
    backgroundNames.insert(addTile(ui->previewWidget, tile), CustomTile);

    setStep(0);
}

FgExtractWidget::~FgExtractWidget()
{
    delete ui;
}

// ---------------------------------------------------------------------------------------------
// Steps.

void FgExtractWidget::layoutStepArea(int height, bool expanding)
{
    ui->scrollArea->setSizeHintHeight(height);
    // A negative height means no limit, which the open catalog uses.
    ui->scrollArea->setMaximumHeight(height < 0 ? 99999 : height);
    const QSizePolicy::Policy policy = expanding ? QSizePolicy::Expanding : QSizePolicy::Ignored;
    ui->verticalSpacer->changeSize(10, 0, QSizePolicy::Minimum, policy);
    ui->verticalSpacer_3->changeSize(10, 0, QSizePolicy::Minimum, policy);
    // A spacer's new size takes effect only once its layout has been invalidated.
    ui->gridLayout_8->invalidate();
    ui->gridLayout_6->invalidate();
}

// Moves the panel to step 0, 1 or 2, clamping other values. Step 2 can be refused by the tool; the
// panel then warns and falls back to step 1 through a second call. Steps 0 and 1 ignore the tool's
// answer.
void FgExtractWidget::setStep(int step)
{
    step = std::clamp(step, 0, 2);
    // Set before showCatalog, which reads it to decide on the buttons and the height of the area.
    currentStep = step;
    showCatalog(false);
    Document *doc = currentDoc();
    if (step == 2) {
        // Asked before the step-3 controls appear. Without a document or tool the question is
        // skipped and the controls are shown anyway.
        if (doc && tool() && !tool()->stepChanged(2)) {
            QMessageBox::warning(window(), tr("Warning"),
                                 tr("The image is empty"), QMessageBox::Ok);
            setStep(1);
            return;
        }
        // Recorded only after the tool has accepted the step, so a refusal never leaves 2 here.
        if (doc)
            doc->preset.fgExtractPreset.currStep = 2;
        ui->step1->hide();
        ui->step2->hide();
        ui->step3->show();
        ui->backButton->show();
        ui->presetButton->show();
        ui->nextButton->setIcon(QIcon());
        ui->nextButton->setText(tr("Apply"));
        ui->header->setText(tr("Foreground extraction: step 3 of 3"));
        updateHint(false);
        showCatalog(false);
        return;
    }
    ui->step1->setVisible(step == 0);
    ui->step2->setVisible(step == 1);
    ui->step3->hide();
    ui->backButton->setVisible(step == 1);
    ui->presetButton->hide();
    ui->nextButton->setIcon(nextIcon);
    ui->nextButton->setText(tr("Next"));
    ui->header->setText(step == 0 ? tr("Foreground extraction: step 1 of 3")
                                  : tr("Foreground extraction: step 2 of 3"));
    // Steps 1 and 2 share this height; showCatalog sets the one for step 3.
    layoutStepArea(238, true);
    if (doc && tool()) {
        // As for step 3, the tool hears of the change before this method writes currStep.
        tool()->stepChanged(step);
        doc->preset.fgExtractPreset.currStep = step;
    }
    updateHint(false);
}

// Switches between the list of background pictures and the normal controls. setStep also calls it
// with false to close a list left open, so it must work on every step, not just the third.
void FgExtractWidget::showCatalog(bool open)
{
    catalogShown = open;
    ui->previewWidget->setVisible(open);
    ui->applyImgButton->setVisible(open);
    ui->cancelImgButton->setVisible(open);
    const bool closed = !open;
    const bool onStep3 = currentStep == 2;
    ui->imageButton->setVisible(closed);
    ui->s3ResetButton->setVisible(closed);
    // These two depend on the step as well as on the catalog: on the first step both stay hidden
    // even when the catalog is closed.
    ui->presetButton->setVisible(closed && onStep3);
    ui->backButton->setVisible(closed && currentStep > 0);
    ui->nextButton->setVisible(closed);
    ui->cancelButton->setVisible(closed);
    for (QWidget *w : {static_cast<QWidget *>(ui->typeLabel_2), static_cast<QWidget *>(ui->typeLabel_3),
                       static_cast<QWidget *>(ui->typeLabel_4), static_cast<QWidget *>(ui->typeLabel_5),
                       static_cast<QWidget *>(ui->s3BlurSlider), static_cast<QWidget *>(ui->s3BlurSpinBox),
                       static_cast<QWidget *>(ui->s3ExtendSlider), static_cast<QWidget *>(ui->s3ExtendSpinBox),
                       static_cast<QWidget *>(ui->s3ToneSlider), static_cast<QWidget *>(ui->s3ToneSpinBox),
                       static_cast<QWidget *>(ui->colorWidget)})
        w->setVisible(closed);
    // The open list may grow without limit; closed, the area goes back to 255. On the other steps
    // setStep does the sizing.
    if (onStep3) {
        if (open)
            layoutStepArea(-1, false);
        else
            layoutStepArea(255, true);
    }
    updateHint(false);
}

// Goes one step forward, or finishes the tool on the last step. Leaving the first step requires
// strokes of both kinds, unless the user chooses to skip it.
void FgExtractWidget::nextStep()
{
    Document *doc = currentDoc();
    if (!doc)
        return;
    if (currentStep == 0) {
        bool background = false, object = false;
        // The conversion guarantees 32 bits per pixel, which the QRgb cast below needs. A null
        // image has no rows, so both kinds count as missing.
        const QImage lines = doc->preset.fgExtractPreset.lines.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < lines.height() && !(background && object); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(lines.constScanLine(y));
            for (int x = 0; x < lines.width(); ++x) {
                // Background strokes are red and object strokes green. The threshold also accepts
                // blended pixels: a red value of 220 counts, 200 does not.
                background = background || qRed(row[x]) > 200;
                object = object || qGreen(row[x]) > 200;
            }
        }
        QString message;
        if (!background && !object)
            message = tr("Specify the object and background using the brush.");
        else if (!object)
            message = tr("Specify the object with the brush.");
        else if (!background)
            message = tr("Specify the background with the brush.");
        if (!message.isEmpty()) {
            YesNoDialog dialog(window());
            dialog.setText(message);
            dialog.setWindowTitle(hostTitle());
            dialog.setNoText(QStringLiteral("   ") + tr("Skip this step") + QStringLiteral("   "));
            dialog.setYesText(tr("OK"));
            dialog.resize(350, dialog.height());
            dialog.exec();
            // Only answer 0, the button to skip, goes on to the next step; any other answer stays
            // here so that the user can paint.
            if (dialog.answer != 0)
                return;
        }
    }
    if (currentStep < 2) {
        setStep(currentStep + 1);
    } else {
        // False means applied; cancel sends true with the same signal.
        emit completeButtonClicked(false);
        // Fetched again because the signal's receivers have run by now and may have changed the
        // current document.
        Document *now = currentDoc();
        const bool same = now && now->preset.isEqual(referencePreset, true, true, false);
        UsageTracker::instance()->reportEvent(Tag, same ? QStringLiteral("No_Changed") : QStringLiteral("Apply"));
    }
    emit valueChanged();
}

// Steps back, and on the first step acts as a cancel with confirmation. If the user declines
// there, nothing is announced.
void FgExtractWidget::prevStep()
{
    if (currentStep > 0) {
        setStep(currentStep - 1);
        emit valueChanged();
        return;
    }
    if (cancel(true))
        emit valueChanged();
}

// Returns false only when the user declines to discard the work. Without a document there is
// nothing to restore, so it returns true and sends no signal.
bool FgExtractWidget::cancel(bool confirm)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return true;
    if (confirm) {
        const FgExtractPreset &fg = doc->preset.fgExtractPreset;
        // True if no byte of the image is non-zero, or, with nonZero false, if no byte is zero. A
        // null image has no rows and passes both ways.
        const auto noByte = [](const QImage &image, bool nonZero) {
            const int bytes = image.bytesPerLine();
            for (int y = 0; y < image.height(); ++y) {
                const uchar *row = image.constScanLine(y);
                // Leaves out the padding at the end of a row, whose content means nothing: 10
                // pixels of 8 bits use 10 bytes of a 12-byte row.
                const int used = std::min(bytes, image.width() * image.depth() / 8);
                for (int i = 0; i < used; ++i) {
                    if ((row[i] != 0) == nonZero)
                        return false;
                }
            }
            return true;
        };
        // Untouched means no strokes, a mask without a single zero byte, no object mask, nothing
        // painted by hand and an empty rectangle. One failed test is enough to bring up the
        // question.
        const bool nothingDone = noByte(fg.lines, true) && noByte(fg.mask, false)
            && (fg.maskObject.isNull() || fg.maskObject.size().isEmpty())
            && noByte(fg.maskPainted, true) && fg.rect.width() == 0 && fg.rect.height() == 0;
        if (!nothingDone) {
            YesNoDialog dialog(window());
            dialog.setText(tr("After canceling, all changes will be discarded. Continue?"));
            dialog.setWindowTitle(hostTitle());
            dialog.exec();
            if (dialog.answer != 1)
                return false;
        }
    }
    // Compared before the saved preset goes back, otherwise the user's edits would no longer be
    // there to compare.
    const bool same = doc->preset.isEqual(referencePreset, true, true, false);
    UsageTracker::instance()->reportEvent(Tag, same ? QStringLiteral("No_Changed") : QStringLiteral("Cancel"));
    emit engine->setPreset(savedPreset);
    emit completeButtonClicked(true);
    return true;
}

// Prepares the panel for a new session. The preset is saved first, because setStep already writes
// to the document and cancel must return to the state before that.
void FgExtractWidget::activate()
{
    Document *doc = currentDoc();
    if (doc)
        savedPreset = doc->preset;
    setStep(0);
    ui->nextButton->setText(tr("Next"));
    ui->header->setText(tr("Foreground extraction: step 1 of 3"));
    ui->s1FgRadioButton->setChecked(true);
    ui->s2FgRadioButton->setChecked(true);
    // The hints start over: neither kind of stroke counts as drawn in this session.
    objectStrokeDrawn = false;
    backgroundStrokeDrawn = false;
    updateStrokeControls();
    QSettings settings;
    // The setting is stored after the first highlight, so the frame is pointed out once and not at
    // each opening.
    if (!settings.contains(QStringLiteral("infoFrameBlink"))) {
        FrameOutline::highlight(ui->infoFrame, ui->infoFrame, -5);
        settings.setValue(QStringLiteral("infoFrameBlink"), true);
    }
}

// ---------------------------------------------------------------------------------------------
// The edit state.

void FgExtractWidget::readPreset(Preset &preset)
{
    // Collects the controls' values into the given preset. The background path and tone mode have
    // no control here and keep their values.
    FgExtractPreset &fg = preset.fgExtractPreset;
    fg.currStep = currentStep;
    fg.s1BrushSize = ui->s1BrushSizeSlider->value();
    fg.s1EdgeSmooth = ui->s1EdgeSmoothSlider->value();
    fg.s2BrushSize = ui->s2BrushSizeSlider->value();
    fg.s2BrushSmooth = ui->s2BrushSmoothSlider->value();
    fg.bgColor = ui->colorWidget->color();
    // The mask opacity is held by CutoutView and not by the preset, so setPreset reads it back
    // from there.
    CutoutView::setMaskOpacity(ui->s1OpacitySlider->value());
    fg.s3Blur = ui->s3BlurSlider->value();
    fg.s3Extend = ui->s3ExtendSlider->value();
    fg.s3Tone = ui->s3ToneSlider->value();
    fg.s1BrushType = ui->s1BgRadioButton->isChecked() ? 1 : ui->s1EraserRadioButton->isChecked() ? 2 : 0;
    fg.s2BrushType = ui->s2BgRadioButton->isChecked() ? 1 : 0;
}

// Sets a slider and its spin box by object name without any signal. As neither can update the
// other while blocked, both are set here. A name that is not found gives null, which the blockers
// and casts accept, so that half is skipped.
void FgExtractWidget::setQuietly(const char *slider, const char *spinBox, int value)
{
    QWidget *s = findChild<QWidget *>(QLatin1String(slider));
    QWidget *b = findChild<QWidget *>(QLatin1String(spinBox));
    const QSignalBlocker blockSlider(s);
    const QSignalBlocker blockBox(b);
    if (auto *sl = qobject_cast<QSlider *>(s))
        sl->setValue(value);
    if (auto *sb = qobject_cast<QSpinBox *>(b))
        sb->setValue(value);
}

// Shows a preset's values. Brush sizes, brush smoothness and brush types stay as the user left
// them; only setDefaultPreset sets those.
void FgExtractWidget::setPreset(const Preset &preset)
{
    // Keeps the panel's valueChanged from going out, so showing a preset is not taken for an edit.
    const QSignalBlocker block(this);
    const FgExtractPreset &fg = preset.fgExtractPreset;
    // The step is followed only if the preset belongs to this tool; otherwise the panel would move
    // and notify the tool for another tool's state.
    if (preset.mode == ToolMode::FgExtract)
        setStep(fg.currStep);
    setQuietly("s1EdgeSmoothSlider", "s1EdgeSmoothSpinBox", fg.s1EdgeSmooth);
    ui->colorWidget->setColor(fg.bgColor);
    const int opacity = CutoutView::maskOpacity();
    setQuietly("s1OpacitySlider", "s1OpacitySpinBox", opacity);
    setQuietly("s2OpacitySlider", "s2OpacitySpinBox", opacity);
    setQuietly("s3BlurSlider", "s3BlurSpinBox", fg.s3Blur);
    setQuietly("s3ExtendSlider", "s3ExtendSpinBox", fg.s3Extend);
    setQuietly("s3ToneSlider", "s3ToneSpinBox", fg.s3Tone);
}

// Gives the sliders the defaults that resetStep3 returns to through resetToDefault, then shows
// those same values, brushes included.
void FgExtractWidget::setDefaultPreset(const Preset &preset)
{
    const FgExtractPreset &fg = preset.fgExtractPreset;
    if (preset.mode == ToolMode::FgExtract)
        setStep(fg.currStep);
    const int opacity = CutoutView::maskOpacity();
    ui->s1BrushSizeSlider->setDefaultValue(fg.s1BrushSize);
    ui->s1EdgeSmoothSlider->setDefaultValue(fg.s1EdgeSmooth);
    ui->s2BrushSizeSlider->setDefaultValue(fg.s2BrushSize);
    ui->s2BrushSmoothSlider->setDefaultValue(fg.s2BrushSmooth);
    ui->s3BlurSlider->setDefaultValue(fg.s3Blur);
    ui->s3ExtendSlider->setDefaultValue(fg.s3Extend);
    ui->s3ToneSlider->setDefaultValue(fg.s3Tone);
    ui->s1OpacitySlider->setDefaultValue(opacity);
    ui->s2OpacitySlider->setDefaultValue(opacity);
    const QSignalBlocker block(this);
    setQuietly("s1BrushSizeSlider", "s1BrushSizeSpinBox", fg.s1BrushSize);
    setQuietly("s1EdgeSmoothSlider", "s1EdgeSmoothSpinBox", fg.s1EdgeSmooth);
    setQuietly("s2BrushSizeSlider", "s2BrushSizeSpinBox", fg.s2BrushSize);
    setQuietly("s2BrushSmoothSlider", "s2BrushSmoothSpinBox", fg.s2BrushSmooth);
    setQuietly("s3BlurSlider", "s3BlurSpinBox", fg.s3Blur);
    setQuietly("s3ExtendSlider", "s3ExtendSpinBox", fg.s3Extend);
    setQuietly("s3ToneSlider", "s3ToneSpinBox", fg.s3Tone);
    setQuietly("s1OpacitySlider", "s1OpacitySpinBox", opacity);
    setQuietly("s2OpacitySlider", "s2OpacitySpinBox", opacity);
    ui->colorWidget->setColor(fg.bgColor);
    (fg.s1BrushType == 1 ? ui->s1BgRadioButton : fg.s1BrushType == 2 ? ui->s1EraserRadioButton : ui->s1FgRadioButton)
        ->setChecked(true);
    (fg.s2BrushType == 1 ? ui->s2BgRadioButton : ui->s2FgRadioButton)->setChecked(true);
}

// Changes the brush of both steps together, each within 1 to 100: 95 plus 10 gives 100, and 5
// minus 10 gives 1. The quiet setting leaves one signal for the whole change.
void FgExtractWidget::changeBrushSize(int delta)
{
    setQuietly("s1BrushSizeSlider", "s1BrushSizeSpinBox",
               std::clamp(ui->s1BrushSizeSlider->value() + delta, 1, 100));
    setQuietly("s2BrushSizeSlider", "s2BrushSizeSpinBox",
               std::clamp(ui->s2BrushSizeSlider->value() + delta, 1, 100));
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
// Hints and step-1 controls.

void FgExtractWidget::updateHint(bool afterStroke)
{
    // The present text is the fallback: an eraser stroke before any object or background stroke
    // leaves the hint as it is.
    QString text = ui->infoLabel->text();
    const QString next = tr("Click \"Next\" and fix the shortcomings");
    const QString chooseBackground = tr("Choose the \"Background\" brush.");
    const QString chooseObject = tr("Choose the \"Foreground\" brush.");
    if (currentStep == 0) {
        const bool object = ui->s1FgRadioButton->isChecked();
        const bool background = ui->s1BgRadioButton->isChecked();
        if (afterStroke) {
            if (object)
                objectStrokeDrawn = true;
            else if (background)
                backgroundStrokeDrawn = true;
            // After an object stroke the hint asks for the background brush; once a background
            // stroke follows, it points to "Next". The flags persist between calls, so the order
            // of the strokes does not matter.
            if (objectStrokeDrawn && backgroundStrokeDrawn)
                text = next;
            else if (objectStrokeDrawn)
                text = chooseBackground;
            else if (backgroundStrokeDrawn)
                text = chooseObject;
        } else if (object) {
            text = tr("Drag the brush inside the object along the border with the background.");
        } else if (background) {
            text = tr("Drag a brush around the background around the selected object.");
        } else {
            text = tr("Erase unnecessary strokes.");
        }
    } else if (currentStep == 1) {
        text = tr("Correct the borders of the object and the background manually (if necessary).");
    } else if (catalogShown) {
        text = tr("Select an image for the background from the catalog or upload your own file.");
    } else {
        text = tr("Select a new background. You can change the size and position of the object.");
    }
    ui->infoLabel->setText(text);
}

void FgExtractWidget::updateStrokeControls()
{
    // Scans the strokes to decide which step-1 controls make sense. Without a document both flags
    // stay false and the controls are disabled.
    bool red = false, green = false;
    if (Document *doc = currentDoc()) {
        const QImage lines = doc->preset.fgExtractPreset.lines.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < lines.height() && !(red && green); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(lines.constScanLine(y));
            for (int x = 0; x < lines.width(); ++x) {
                if (!qAlpha(row[x]))
                    continue;
                const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
                // Needs the pure colour, unlike the threshold in nextStep: a blended pixel of 220,
                // 35, 0 counts there but not here.
                red = red || (r == 255 && g == 0 && b == 0);
                green = green || (r == 0 && g == 255 && b == 0);
            }
        }
    }
    const QString tip = tr("First select the object and background");
    for (QWidget *w : {static_cast<QWidget *>(ui->s1OpacitySlider), static_cast<QWidget *>(ui->s1OpacitySpinBox)}) {
        // The opacity needs only a background stroke, while edge smoothing needs both kinds.
        w->setEnabled(red);
        w->setToolTip(red ? QString() : tip);
    }
    const bool both = red && green;
    for (QWidget *w : {static_cast<QWidget *>(ui->s1EdgeSmoothSlider), static_cast<QWidget *>(ui->s1EdgeSmoothSpinBox)}) {
        w->setEnabled(both);
        w->setToolTip(both ? QString() : tip);
    }
}

void FgExtractWidget::on_s1EdgeSmoothSlider_valueChanged(int value)
{
    Document *doc = currentDoc();
    if (!doc)
        return;
    // Written before the call, since smooth is given the document and not the new value.
    doc->preset.fgExtractPreset.s1EdgeSmooth = value;
    if (tool())
        tool()->smooth(doc);
    emit valueChanged();
}

void FgExtractWidget::on_s1OpacitySlider_valueChanged(int value)
{
    CutoutView::setMaskOpacity(value);
    emit valueChanged();
}

// ---------------------------------------------------------------------------------------------
// Reset links.

void FgExtractWidget::resetStep1()
{
    Document *doc = currentDoc();
    if (doc && tool()) {
        // resetStep takes no argument, so the preset must name the current step before the call.
        doc->preset.fgExtractPreset.currStep = currentStep;
        tool()->resetStep();
    }
    objectStrokeDrawn = false;
    backgroundStrokeDrawn = false;
    updateHint(false);
    // Runs after the tool's reset so that it scans the strokes as they are then.
    updateStrokeControls();
    ui->colorWidget->setColor(rgb8{255, 255, 255});
    emit valueChanged();
}

void FgExtractWidget::resetStep2()
{
    Document *doc = currentDoc();
    if (doc && tool()) {
        doc->preset.fgExtractPreset.currStep = currentStep;
        tool()->resetStep();
    }
    emit valueChanged();
}

void FgExtractWidget::resetStep3()
{
    Document *doc = currentDoc();
    if (!doc)
        return;
    doc->preset.fgExtractPreset.bgPath.clear();
    {
        const QSignalBlocker block(this);
        // The blocker covers the panel's own signals only, not those the sliders send.
        for (Slider *s : {static_cast<Slider *>(ui->s3BlurSlider), static_cast<Slider *>(ui->s3ExtendSlider),
                          static_cast<Slider *>(ui->s3ToneSlider)})
            s->resetToDefault();
        ui->colorWidget->setColor(rgb8{255, 255, 255});
    }
    doc->preset.fgExtractPreset.bgColor = rgb8{255, 255, 255};
    doc->preset.fgExtractPreset.currStep = currentStep;
    if (FgExtract *t = tool()) {
        t->resetStep();
        // The factor is read after resetStep, so the view is fitted with the tool's value as it
        // stands after the reset.
        Engine::instance()->fitInView(t->fitFactor);
    }
}

// ---------------------------------------------------------------------------------------------
// Step 3: edge, colour and background.

void FgExtractWidget::on_s3BlurSlider_valueChanged(int value)
{
    // The value is not needed: computeBlurExtend reads both sliders when the timer fires. The
    // extend slider shares the timer, so moving both in quick succession costs one computation.
    Q_UNUSED(value)
    blurExtendTimer.stop();
    blurExtendTimer.start();
}

void FgExtractWidget::on_s3ExtendSlider_valueChanged(int value)
{
    Q_UNUSED(value)
    blurExtendTimer.stop();
    blurExtendTimer.start();
}

void FgExtractWidget::computeBlurExtend()
{
    // Drops a pending run, so a direct call is not followed by a second one with the same values.
    blurExtendTimer.stop();
    Document *doc = currentDoc();
    if (!doc)
        return;
    doc->preset.fgExtractPreset.s3Blur = ui->s3BlurSlider->value();
    doc->preset.fgExtractPreset.s3Extend = ui->s3ExtendSlider->value();
    if (tool())
        tool()->blurExtend(doc);
    emit valueChanged();
}

void FgExtractWidget::colorPicked()
{
    Document *doc = currentDoc();
    if (!doc)
        return;
    // Mode 0 shows the plain colour and 1 a picture. The path is left alone, so it may still name
    // a picture while the colour is shown.
    doc->preset.fgExtractPreset.toneMode = 0;
    doc->preset.fgExtractPreset.bgColor = ui->colorWidget->color();
    if (tool())
        tool()->updateToneColor(doc);
    emit valueChanged();
}

void FgExtractWidget::on_imageButton_clicked()
{
    Document *doc = currentDoc();
    if (!doc)
        return;
    const FgExtractPreset &fg = doc->preset.fgExtractPreset;
    // Kept for on_cancelImgButton_clicked, because a click on a tile changes the document at once,
    // while the catalog is still open.
    savedBgColor = fg.bgColor;
    savedBgPath = fg.bgPath;
    savedToneMode = fg.toneMode;
    showCatalog(true);
}

void FgExtractWidget::on_applyImgButton_clicked()
{
    // The clicked picture is already in the document, so accepting it only closes the catalog.
    showCatalog(false);
}

void FgExtractWidget::warn(const QString &text)
{
    QMessageBox::warning(window(), tr("Warning"), text, QMessageBox::Ok);
}

// Makes the picture at the path the new background and returns true once the tool has taken it. A
// cancelled decode returns false silently; a picture the tool refuses also brings a warning.
bool FgExtractWidget::useBackground(const QString &path)
{
    FgExtract *t = tool();
    if (!currentDoc() || !t)
        return false;
    // Decoded before the state names it: a RAW decode's busy box lets queued work (a history
    // snapshot) run meanwhile, and its Cancel leaves everything as it was.
    QImage picture;
    bool cancelled = false;
    t->decodeBackground(path, picture, &cancelled);
    // Fetched only now, as the document that was current before decoding may be gone.
    Document *doc = currentDoc();
    if (cancelled || !doc)
        return false;
    FgExtractPreset &fg = doc->preset.fgExtractPreset;
    const QString earlierPath = fg.bgPath;
    const int earlierMode = fg.toneMode;
    fg.bgPath = path;
    fg.toneMode = 1;
    if (t->setBackground(doc, picture, true)) {
        Engine::instance()->fitInView(t->fitFactor);
        emit valueChanged();
        return true;
    }
    // The state keeps naming what is shown, so an undo never retries the broken picture.
    FgExtractPreset &now = doc->preset.fgExtractPreset;
    now.bgPath = earlierPath;
    now.toneMode = earlierMode;
    // Runs after the old path and mode are back, so the tool works from the restored state.
    t->updateToneColor(doc);
    warn(tr("Can't load image ") + path);
    emit valueChanged();
    return false;
}

void FgExtractWidget::openOwnPicture()
{
    QSettings settings;
    QString start = settings.value(QStringLiteral("fgExtractLastPath")).toString();
    if (start.isEmpty())
        start = PicturesFolder::path();
    const QStringList extensions = Engine::imageExtensions();
    QString filter = tr("All images") + QStringLiteral(" (");
    // Builds a filter such as "All images (*.jpg *.png)", with a space before each pattern but the
    // first.
    for (int i = 0; i < extensions.size(); ++i)
        filter += (i ? QStringLiteral(" *.") : QStringLiteral("*.")) + extensions.at(i);
    filter += QLatin1Char(')');
    const QString path = QFileDialog::getOpenFileName(window(),
                                                      tr("Open image"), start, filter);
    // Empty when the dialog was cancelled; the document is tested again because the dialog ran in
    // between.
    if (path.isEmpty() || !currentDoc())
        return;
    // Remembered before loading, so the next dialog starts here even if this picture cannot be
    // used.
    settings.setValue(QStringLiteral("fgExtractLastPath"), path);
    useBackground(path);
}

void FgExtractWidget::on_previewWidget_itemClicked(QListWidgetItem *item)
{
    if (!currentDoc() || !backgroundNames.contains(item))
        return;
    const QString name = backgroundNames.value(item);
    if (name == CustomTile)
        openOwnPicture();
    else
        useBackground(name);
}

void FgExtractWidget::on_cancelImgButton_clicked()
{
    FgExtract *t = tool();
    if (!currentDoc() || !t)
        return;
    // The saved picture is decoded before the state changes (see useBackground).
    QImage picture;
    // Decoded only if a picture was the background before. For a plain colour the image stays null
    // and is passed to setBackground that way.
    if (savedToneMode != 0 && !savedBgPath.isEmpty()) {
        bool cancelled = false;
        t->decodeBackground(savedBgPath, picture, &cancelled);
        // The catalog stays open with the state unchanged, and the user can try again.
        if (cancelled)
            return;
    }
    Document *doc = currentDoc();
    if (!doc)
        return;
    FgExtractPreset &fg = doc->preset.fgExtractPreset;
    fg.bgColor = savedBgColor;
    fg.bgPath = savedBgPath;
    fg.toneMode = savedToneMode;
    ui->colorWidget->setColor(savedBgColor);
    // The catalog closes only on success; after a failure it stays open so that another background
    // can be chosen.
    if (t->setBackground(doc, picture, true)) {
        t->updateToneColor(doc);
        Engine::instance()->fitInView(t->fitFactor);
        showCatalog(false);
    } else {
        warn(tr("Can't load image ") + savedBgPath);
    }
    emit valueChanged();
}

void FgExtractWidget::addBackgroundItem(const Effect &item)
{
    if (item.preview.isNull())
        return;
    // A heap copy, because the tile's view becomes its owner. The item's path is what a click
    // later hands to useBackground.
    auto *picture = new QImage(item.preview);
    backgroundNames.insert(addTile(ui->previewWidget, picture), item.path);
}

// Saves the result to a file of the user's choice without leaving the tool. A missing result and a
// failed write both end in the warning at the bottom.
void FgExtractWidget::on_presetButton_clicked()
{
    Document *doc = currentDoc();
    FgExtract *t = tool();
    if (!doc || !t)
        return;
    QSettings settings;
    QString folder;
    if (settings.contains(QStringLiteral("lastSave")))
        folder = settings.value(QStringLiteral("lastSave")).toString() + QLatin1Char('/');
    else
        folder = PicturesFolder::path() + QLatin1Char('/');
    // For "photo.jpg" this proposes "photo_edited.png", with the suffix word translated. Only the
    // last extension goes: "a.b.jpg" keeps "a.b".
    const QString proposal = folder + QFileInfo(doc->path).completeBaseName() + tr("_edited")
        + QStringLiteral(".png");
    const QString path = QFileDialog::getSaveFileName(window(),
                                                      tr("Save image"), proposal,
                                                      QStringLiteral("PNG (*.png)"));
    if (path.isEmpty() || !currentDoc())
        return;
    // Stored before writing, so the folder is remembered even if the write fails.
    settings.setValue(QStringLiteral("lastSave"), QFileInfo(path).absoluteDir().absolutePath());
    const QImage result = t->renderResult(true);

    // The old file stays whole until the new one is completely written.
    QString error;
    if (!result.isNull()) {
        const QString suffix = QFileInfo(path).suffix();
        // The typed extension picks the format, so "out.jpg" asks for jpg despite the PNG filter;
        // without an extension it is png.
        const QByteArray format = suffix.isEmpty() ? QByteArray("png") : suffix.toLatin1();
        if (WholeFile::writeImage(path, result, format.constData(), -1, &error)) {
            // The link may be unset, in which case the file is saved without the offer.
            if (const auto &offer = mainWindowLinks().showInExplorerPopup)
                offer(path);
            return;
        }
    }
    qDebug().noquote() << LogColor::Warning << "can't save image" << error;
    warn(tr("Can't save image by this path: ") + path + (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
}

QString FgExtractWidget::hostTitle() const
{
    // The form's own title ("Form") is no window's name.
    const QWidget *top = window();
    // window() returns the panel itself when it sits in no other window; the title is then empty.
    return top != this ? top->windowTitle() : QString();
}

// Must be called before the steps can reach the tool. Each call adds connections, so calling it
// twice with the same tools would run the slots twice per signal.
void FgExtractWidget::setTools(ToolSet *tools)
{
    m_tools = tools;
    FgExtract *extraction = tool();
    if (!extraction)
        return;
    // A finished stroke moves the hint on, while extracting rescans the strokes to enable the
    // opacity and smoothing controls.
    connect(extraction, &FgExtract::strokeEnded, this, [this] { updateHint(true); });
    connect(extraction, &FgExtract::extracting, this, &FgExtractWidget::updateStrokeControls);
}

// Null while no tool set is present, which is why callers test the result before using it.
FgExtract *FgExtractWidget::tool() const
{
    return m_tools ? m_tools->fgExtract() : nullptr;
}
