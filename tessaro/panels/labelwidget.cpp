/*
 * Edits the current text or sticker layer. The controls mirror currentLabel of an edit state:
 * readPreset copies them into it and setPreset shows a record without the panel's signals. A
 * user's change goes out through valueChanged first and is then filed by recordStep, since an undo
 * step must contain the new value. Tiles find their style or sticker through maps keyed by list
 * item, so lists and maps have to be filled and emptied together. onShow takes the backup that
 * cancel returns to, and manualChanged with trackingPending collect what the usage report says
 * about each added layer.
 */
#include "panels/labelwidget.h"
#include "panels/numberedjson.h"
#include "ui_labelwidget.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/colordialog.h"
#include "gui/drawwidget.h"
#include "gui/itemdelegates.h"
#include "panels/stickerwidget.h"
#include "panels/popuphost.h"
#include "tools/label.h"
#include "tools/toolset.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTimer>

#include <cmath>
#include <new>

namespace {

// updateFonts takes these families off the list, whether or not the Cyrillic filter is on.
const char *const LegacyFamilies[] = {"Fixedsys", "Modern", "MS Serif", "Roman",
                                      "Script",   "Small Fonts", "System", "Terminal"};

void setTile(QListWidget *list, QListWidgetItem *item, const QImage &preview)
{
    // The preview is in device pixels and the tile in logical ones: 200 pixels at a dpiFactor of 2
    // give a tile 100 wide and an item hint of 104. The tile owns the copy of the image made for
    // it.
    auto *tile = new DrawWidget;
    tile->drawAsPixmap = true;
    tile->setImage(new QImage(preview), QPoint(qRound(2 * dpiFactor), qRound(2 * dpiFactor)), false);
    tile->ownsImage = true;
    const QSize shown(qRound(preview.width() / dpiFactor), qRound(preview.height() / dpiFactor));
    tile->resize(shown);
    item->setSizeHint(shown + QSize(4, 4));
    // The item must be in the list before a widget can be attached to it.
    list->addItem(item);
    list->setItemWidget(item, tile);
}

} // namespace

const QStringList &LabelWidget::extraFamilies()
{
    // Latin-only display faces: the Cyrillic filter never lists them on its own.
    static const QStringList names{QStringLiteral("Impact"), QStringLiteral("Comic Sans MS"),
                                   QStringLiteral("Segoe Script")};
    return names;
}

LabelWidget::LabelWidget(QWidget *parent) : QWidget(parent), ui(new Ui::LabelWidget)
{
    ui->setupUi(this);

    stickerWidget = new (std::nothrow) StickerWidget;
    if (!stickerWidget)
        qCritical("can't create stickerWidget");
    stickerWidget->hide();
    connect(stickerWidget, &StickerWidget::stickerClicked, this, &LabelWidget::useSticker);

    for (QListWidget *list : {static_cast<QListWidget *>(ui->previewWidget),
                              static_cast<QListWidget *>(ui->previewStickerWidget),
                              stickerWidget->listWidget()}) {
        list->setResizeMode(QListView::Adjust);
        list->setItemDelegate(new PreviewDelegate(list));
    }
    saveDialog.setWindowTitle(tr("Save label preset"));

    // updateFonts and setPreset cast the combo box's model to QStringListModel without a check, so
    // it has to be in place before the first updateFonts and must keep this type.
    ui->fontComboBox->setModel(new QStringListModel(ui->fontComboBox));
    ui->fontComboBox->setItemDelegate(new FontComboBoxPopupItemDelegate(this));
    ui->fontComboBox->view()->setMinimumWidth(246);
    updateFonts(ui->localCheckBox->isChecked());

    connect(ui->localCheckBox, &QCheckBox::toggled, this, &LabelWidget::updateFonts);
    connect(ui->completeButton, &QPushButton::clicked, this, &LabelWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &LabelWidget::cancel);
    connect(ui->deleteButton, &QPushButton::clicked, this, &LabelWidget::deleteLabel);
    connect(ui->addButton, &QPushButton::clicked, this, &LabelWidget::addLabel);
    connect(ui->colorWidget, &ColorChooserWidget::valueChanged, this, &LabelWidget::valueChanged);
    connect(ui->colorWidget, &ColorChooserWidget::valueChanged, this, &LabelWidget::colorChanged);
    connect(ui->plainTextEdit, &QPlainTextEdit::textChanged, this, &LabelWidget::valueChanged);
    // The angle slider and the shadow dial are missing here because their own slots emit
    // valueChanged, after bringing the paired spin box into step.
    for (QSlider *slider : {static_cast<QSlider *>(ui->sizeSlider), static_cast<QSlider *>(ui->opacitySlider),
                            static_cast<QSlider *>(ui->sizeSliderOutline),
                            static_cast<QSlider *>(ui->opacitySliderShadow),
                            static_cast<QSlider *>(ui->opacityStickerSlider),
                            static_cast<QSlider *>(ui->softnessSliderShadow),
                            static_cast<QSlider *>(ui->shiftSliderShadow)})
        connect(slider, &QSlider::valueChanged, this, &LabelWidget::valueChanged);
    for (QPushButton *button : {ui->boldButton, ui->italicButton, ui->underlineButton,
                                ui->strikeoutButton, ui->leftButton, ui->centerButton,
                                ui->rightButton})
        connect(button, &QPushButton::clicked, this, &LabelWidget::valueChanged);
    // The outline and shadow colours take a detour through slots that may first have to make the
    // outline or shadow visible.
    connect(ui->colorOutline, &ColorChooserWidget::valueChanged, this,
            &LabelWidget::outlineColorChanged);
    connect(ui->colorOutline, &ColorChooserWidget::closed, this, &LabelWidget::colorOutlineClosed);
    connect(ui->colorShadow, &ColorChooserWidget::valueChanged, this,
            &LabelWidget::shadowColorChanged);
    connect(ui->colorShadow, &ColorChooserWidget::closed, this, &LabelWidget::colorShadowClosed);
    connect(ui->manualLink, &ClickableLabel::clicked, this, &LabelWidget::on_manualButton_clicked);

    // A click schedules no undo step (the release ends a press): each choice made here records
    // its own, once the layer has taken it through valueChanged.
    for (QPushButton *button : {ui->boldButton, ui->italicButton, ui->underlineButton,
                                ui->strikeoutButton, ui->leftButton, ui->centerButton,
                                ui->rightButton})
        connect(button, &QPushButton::clicked, this, &LabelWidget::recordStep);
    connect(ui->fontComboBox, QOverload<int>::of(&QComboBox::activated), this, &LabelWidget::recordStep);
    // A chooser can report many colours while it is open. Recording only an accepted close makes
    // one undo step of the whole choice, and none of a cancelled one.
    for (ColorChooserWidget *chooser : {ui->colorWidget, ui->colorOutline, ui->colorShadow})
        connect(chooser, &ColorChooserWidget::closed, this, [this](bool ok) {
            if (ok)
                recordStep();
        });
    connect(ui->resetButton, &ClickableLabel::clicked, this, &LabelWidget::reset);

    ui->header->setText(tr("Label"));
    ui->header->hideArrowButton();
    connect(ui->header, &Header::arrowButtonClicked, this, &LabelWidget::completeButtonClicked);

    updateMaxSize();
    ui->completeButton->hide();
    ui->cancelButton->hide();
    ui->sizeLabel->hide();
    ui->sizeSlider->hide();
    ui->stickerContainer->hide();
    setEnableControl(false);
    // Has to follow setEnableControl(false), which hides the list of styles; this shows it again
    // and selects its tab.
    on_presetButton_clicked();
    ui->addPresetButton->hide();
}

LabelWidget::~LabelWidget()
{
    // Created without a parent, so it is deleted here explicitly.
    delete stickerWidget;
    delete ui;
}

// --- Controls and records ---

void LabelWidget::readPreset(Preset &preset)
{
    LabelPreset &p = preset.currentLabel;
    p.color = ui->colorWidget->color();
    p.font = ui->fontComboBox->currentText();
    p.text = ui->plainTextEdit->toPlainText();
    // The slider counts in tenths: 455 is read as 45.5. The shadow dial below works the same way.
    p.angle = ui->angleSlider->value() / 10.0f;
    p.size = ui->sizeSlider->value();
    p.opacity = ui->opacitySlider->value();
    p.left = ui->leftButton->isChecked();
    p.right = ui->rightButton->isChecked();
    p.center = ui->centerButton->isChecked();
    p.bold = ui->boldButton->isChecked();
    p.italic = ui->italicButton->isChecked();
    p.underline = ui->underlineButton->isChecked();
    p.strikeout = ui->strikeoutButton->isChecked();
    p.outline = ui->sizeSliderOutline->value();
    p.outlineColor = ui->colorOutline->color();
    p.shadowOpacity = ui->opacitySliderShadow->value();
    p.shadowSoftness = ui->softnessSliderShadow->value();
    p.shadowColor = ui->colorShadow->color();
    p.shadowAngle = ui->angleDialShadow->value() / 10.0f;
    p.shadowShift = ui->shiftSliderShadow->value();
    // The selected tile names the sticker. With none selected the first tile stands in, so the
    // name is empty only while the list has no tiles or the tile has no name.
    QListWidgetItem *current = ui->previewStickerWidget->currentItem();
    if (current && stickerItems.contains(current))
        p.sticker = stickerItems.value(current);
    else if (ui->previewStickerWidget->count() > 0)
        p.sticker = stickerItems.value(ui->previewStickerWidget->item(0));
    else
        p.sticker.clear();
    p.stickerOpacity = ui->opacityStickerSlider->value();
}

void LabelWidget::setPreset(LabelPreset preset)
{
    // The record came in as a copy, so it keeps its values while the controls' own slots run.
    // Those slots are not blocked and may set manualChanged, which callers that apply a style must
    // clear afterwards.
    const QSignalBlocker blockPanel(this);
    ui->colorWidget->setColor(preset.color);
    const QStringList listed =
        static_cast<QStringListModel *>(ui->fontComboBox->model())->stringList();
    // A font missing from the list may be hidden by the Cyrillic filter. Unchecking the box
    // rebuilds the list through its toggled signal; if it is already unchecked, the families are
    // read again directly.
    if (!listed.contains(preset.font)) {
        if (ui->localCheckBox->isChecked())
            ui->localCheckBox->setChecked(false);
        else
            updateFonts(false);
    }
    // If the font is still not found, the combo box keeps its present choice.
    const int index = ui->fontComboBox->findText(preset.font, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->fontComboBox->setCurrentIndex(index);
    // Setting the same text again would move the cursor to the start and drop the editor's own
    // undo steps, which would disturb someone typing.
    if (ui->plainTextEdit->toPlainText() != preset.text)
        ui->plainTextEdit->setPlainText(preset.text);
    ui->angleSlider->setValue(int(preset.angle * 10));
    ui->sizeSlider->setValue(int(preset.size));
    ui->opacitySlider->setValue(preset.opacity);
    ui->leftButton->setChecked(preset.left);
    ui->rightButton->setChecked(preset.right);
    ui->centerButton->setChecked(preset.center);
    ui->boldButton->setChecked(preset.bold);
    ui->italicButton->setChecked(preset.italic);
    ui->underlineButton->setChecked(preset.underline);
    ui->strikeoutButton->setChecked(preset.strikeout);
    ui->sizeSliderOutline->setValue(preset.outline);
    ui->colorOutline->setColor(preset.outlineColor);
    ui->opacitySliderShadow->setValue(preset.shadowOpacity);
    ui->softnessSliderShadow->setValue(preset.shadowSoftness);
    ui->colorShadow->setColor(preset.shadowColor);
    ui->angleDialShadow->setValue(int(preset.shadowAngle * 10));
    ui->shiftSliderShadow->setValue(preset.shadowShift);
    {
        // The map leads from tile to name, so the tile is found by walking through it. With
        // duplicate names the last one met wins. An empty or unknown name leaves the match null,
        // which clears the selection.
        const QSignalBlocker blockList(ui->previewStickerWidget);
        QListWidgetItem *match = nullptr;
        for (auto it = stickerItems.cbegin(); it != stickerItems.cend(); ++it)
            if (it.value() == preset.sticker && !preset.sticker.isEmpty())
                match = it.key();
        ui->previewStickerWidget->setCurrentItem(match);
    }
    ui->opacityStickerSlider->setValue(preset.stickerOpacity);
}

void LabelWidget::setDefault(Preset preset)
{
    // The sliders with a default value receive only that and keep their position. The colours, the
    // font, the text and the sticker opacity are set directly, and as the panel is not blocked
    // here, valueChanged may go out.
    const LabelPreset &p = preset.currentLabel;
    ui->angleSlider->setDefaultValue(int(p.angle * 10));
    ui->sizeSlider->setDefaultValue(int(p.size));
    ui->opacitySlider->setDefaultValue(p.opacity);
    ui->sizeSliderOutline->setDefaultValue(p.outline);
    ui->opacitySliderShadow->setDefaultValue(p.shadowOpacity);
    ui->softnessSliderShadow->setDefaultValue(p.shadowSoftness);
    ui->angleDialShadow->setDefaultValue(int(p.shadowAngle * 10));
    ui->shiftSliderShadow->setDefaultValue(p.shadowShift);
    ui->colorWidget->setColor(p.color);
    ui->colorOutline->setColor(p.outlineColor);
    ui->colorShadow->setColor(p.shadowColor);
    const int index = ui->fontComboBox->findText(p.font, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->fontComboBox->setCurrentIndex(index);
    ui->plainTextEdit->setPlainText(p.text);
    ui->opacityStickerSlider->setValue(p.stickerOpacity);
}

void LabelWidget::setDeleteButtonEnabled(bool value) { ui->deleteButton->setEnabled(value); }

void LabelWidget::setTextSize(int size) { ui->sizeSlider->setValue(size); }

void LabelWidget::updateMaxSize()
{
    // Slider and spin box need the same limit, or one would cut off a size the other accepts.
    ui->sizeSlider->setMaximum(Label::maxTextSize);
    ui->sizeSpinBox->setMaximum(Label::maxTextSize);
}

void LabelWidget::updateFonts(bool locale)
{
    // Read before the list is replaced, because a new string list resets the combo box's
    // selection.
    const QString remembered = ui->fontComboBox->currentText();
    QStringList families =
        QFontDatabase().families(locale ? QFontDatabase::Cyrillic : QFontDatabase::Any);
    for (const char *legacy : LegacyFamilies)
        families.removeOne(QString::fromLatin1(legacy));
    if (locale)
        families += extraFamilies();
    {
        // Keeps the reset of the list from being taken for a choice of font by the slots below.
        const QSignalBlocker block(ui->fontComboBox);
        static_cast<QStringListModel *>(ui->fontComboBox->model())->setStringList(families);
    }
    if (ui->fontComboBox->count() > 0) {
        // The selection is made outside the block, so a font that had to change is reported like
        // any other choice. A remembered family that is no longer listed gives -1 and is replaced
        // by the first entry.
        const int index = ui->fontComboBox->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ui->fontComboBox->setCurrentIndex(index < 0 ? 0 : index);
    }
}

// --- Pages and states ---

void LabelWidget::on_presetButton_clicked()
{
    // The style list scrolls by itself, so the outer bar is switched off on this page and the
    // spacer gives up its room to the list.
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->presetButton->setChecked(true);
    ui->manualButton->setChecked(false);
    ui->manualContainer->hide();
    ui->presetContainer->show();
    ui->stickerContainer->hide();
    ui->contentSpacer->changeSize(10, 0, QSizePolicy::Ignored, QSizePolicy::Ignored);
    // A spacer that is already in a layout does not announce a changed size; without this call the
    // old arrangement would stay.
    ui->scrollAreaWidgetContents->layout()->invalidate();
    checkLabels();
}

void LabelWidget::on_manualButton_clicked()
{
    // The manual page can be taller than the panel, so the outer bar appears when needed. The
    // expanding spacer takes up the height that the controls leave free.
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->manualButton->setChecked(true);
    ui->presetButton->setChecked(false);
    ui->manualContainer->show();
    ui->presetContainer->hide();
    ui->stickerContainer->hide();
    ui->contentSpacer->changeSize(10, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->scrollAreaWidgetContents->layout()->invalidate();
    checkLabels();
}

void LabelWidget::labelMode()
{
    ui->presetButton->show();
    ui->manualButton->show();
    ui->plainTextEdit->show();
    // The page's slot is called again even though its tab is already checked, which restores the
    // containers, the spacer and the scroll bar policy that other states have changed.
    if (ui->presetButton->isChecked())
        on_presetButton_clicked();
    else
        on_manualButton_clicked();
}

void LabelWidget::setEnableControl(bool value)
{
    ui->widget->setEnabled(value);
    if (value) {
        if (ui->presetButton->isChecked()) {
            ui->presetContainer->show();
            ui->contentSpacer->changeSize(10, 0, QSizePolicy::Ignored, QSizePolicy::Ignored);
        } else {
            ui->contentSpacer->changeSize(10, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
        ui->scrollAreaWidgetContents->layout()->invalidate();
    } else {
        // labelMode may show the style list again, so it has to run before the list is hidden.
        labelMode();
        ui->presetContainer->hide();
        ui->contentSpacer->changeSize(10, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
        ui->scrollAreaWidgetContents->layout()->invalidate();
        // A disabled panel shows the text of a fresh record. The comparison spares the editor a
        // needless textChanged, which would reach the undo queue.
        const QString text = LabelPreset().text;
        if (ui->plainTextEdit->toPlainText() != text)
            ui->plainTextEdit->setPlainText(text);
    }
    checkLabels();
}

void LabelWidget::stickerMode() { setEnableControl(false); }

void LabelWidget::checkLabels()
{
    // Whether the scroll bar is visible is known only after the pending layout has been done,
    // hence the short delay. The bar takes width from the row, so the label is shortened while it
    // shows. Tying the timer to the panel drops the call if the panel is deleted first.
    QTimer::singleShot(1, this, [this] {
        ui->opacityLabel->setText(ui->scrollArea->verticalScrollBar()->isVisible() ? tr("Opac.")
                                                                                 : tr("Opacity"));
    });
}

void LabelWidget::onShow()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Waits for the sticker loader before the page is put together.
    engine->waitStickersLoader();
    ui->scrollArea->verticalScrollBar()->setValue(0);
    ui->previewWidget->scrollToTop();
    checkLabels();
    labelMode();
    manualChanged = false;
    // Taken before setEnableControl, which may put the default text into the editor and so emit
    // valueChanged; the backup must hold the state from before that.
    backup = doc->preset;
    setEnableControl(false);
}

// --- Lists ---

void LabelWidget::appendTile(QListWidget *list, QListWidgetItem *item, const QImage &preview)
{
    list->setDragEnabled(false);
    setTile(list, item, preview);
}

void LabelWidget::addPreset(QImage preview, LabelPreset preset)
{
    auto *item = new QListWidgetItem;
    // The item's address is the key, so an entry is valid only as long as the list keeps the item.
    // Whoever clears the list must clear the map too.
    presetItems.insert(item, preset);
    appendTile(ui->previewWidget, item, preview);
}

void LabelWidget::addStickerPreset(QImage preview, QString name)
{
    // A list item can belong to one list only, so each sticker gets two items, one for the panel
    // and one for the popup, each with an entry in its own map.
    auto *item = new QListWidgetItem;
    stickerItems.insert(item, name);
    appendTile(ui->previewStickerWidget, item, preview);
    auto *popupItem = new QListWidgetItem;
    popupStickerItems.insert(popupItem, name);
    appendTile(stickerWidget->listWidget(), popupItem, preview);
}

void LabelWidget::on_previewWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The style is laid over the layer through JSON. The controls are read into the record first
    // and the style's keys applied after that; the other way round the old control values would
    // overwrite the style.
    QJsonObject json;
    LabelPreset::effectToJson(json, presetItems.value(item));
    readPreset(doc->preset);
    LabelPreset::jsonToEffect(json, doc->preset.currentLabel);
    setPreset(doc->preset.currentLabel);
    emit valueChanged();
    // Showing the style has moved controls whose slots set this flag. It is cleared last, so that
    // an applied style counts as a preset until the user changes something.
    manualChanged = false;
    recordStep();
}

void LabelWidget::on_previewStickerWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Written straight into the record, since a click on a tile changes none of the controls that
    // are connected to valueChanged.
    doc->preset.currentLabel.sticker = stickerItems.value(item);
    emit valueChanged();
    recordStep();
}

void LabelWidget::on_addStickerButton_clicked()
{
    Engine::instance()->waitStickersLoader();
    adoptPopup(stickerWidget, this);
    // The corner is worked out in the window's coordinates, 10 to the right of the Add button's
    // left edge and 53 below its top. The height follows the scroll area.
    stickerWidget->move(ui->addButton->mapTo(window(), QPoint(10, 53)));
    stickerWidget->resize(stickerWidget->width(), ui->scrollArea->height() - 19);
    stickerWidget->show();
    stickerWidget->raise();
}

// --- Colours and angles ---

void LabelWidget::outlineColorChanged()
{
    // At width 0 a new outline colour could not be seen, so the outline is given a width of 35.
    // The flag remembers that the user did not choose it, which lets colorOutlineClosed take it
    // back.
    if (ui->sizeSliderOutline->value() == 0) {
        outlineWidthAuto = true;
        ui->sizeSliderOutline->setValue(35);
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::shadowColorChanged()
{
    // The same for the shadow: an opacity of 0 becomes 75 while a colour is being tried, and
    // colorShadowClosed returns it to 0 if the chooser is cancelled.
    if (ui->opacitySliderShadow->value() == 0) {
        shadowAmountAuto = true;
        ui->opacitySliderShadow->setValue(75);
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::colorChanged() { manualChanged = true; }

void LabelWidget::colorOutlineClosed(bool ok)
{
    // A width the user had set before stays, even on a cancel, because the flag is set only when
    // the width was 0.
    if (!ok && outlineWidthAuto)
        ui->sizeSliderOutline->setValue(0);
    // Cleared after an accepted close too: the width now belongs to the layer, and a later
    // cancelled colour choice must not remove it.
    outlineWidthAuto = false;
}

void LabelWidget::colorShadowClosed(bool ok)
{
    if (!ok && shadowAmountAuto)
        ui->opacitySliderShadow->setValue(0);
    shadowAmountAuto = false;
}

void LabelWidget::on_angleSlider_valueChanged(int value)
{
    {
        // Without the block the spin box's slot would write back into the slider and emit
        // valueChanged a second time.
        const QSignalBlocker block(ui->angleSpinBox);
        ui->angleSpinBox->setValue(value / 10);
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::on_angleSpinBox_valueChanged(double arg1)
{
    {
        // The block works in the other direction here: the slider moves to the typed angle, 12.5
        // becoming 125, and valueChanged goes out once, below.
        const QSignalBlocker block(ui->angleSlider);
        ui->angleSlider->setValue(int(arg1 * 10));
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::on_angleDialShadow_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->angleSpinBoxShadow);
        ui->angleSpinBoxShadow->setValue(value / 10);
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::on_angleSpinBoxShadow_valueChanged(double arg1)
{
    {
        const QSignalBlocker block(ui->angleDialShadow);
        ui->angleDialShadow->setValue(int(arg1 * 10));
    }
    manualChanged = true;
    emit valueChanged();
}

void LabelWidget::on_fontComboBox_currentIndexChanged(const QString &)
{
    // The constructor connects the font box only to recordStep, so this slot is what passes a new
    // font on through valueChanged.
    manualChanged = true;
    emit valueChanged();
}

// Text changes with each key press, so it goes to the queued history instead of the direct one
// that recordStep uses.
void LabelWidget::on_plainTextEdit_textChanged() { Engine::instance()->addToQueueHistory(250); }

void LabelWidget::recordStep() { Engine::instance()->addToHistory(); }

// This slot and those after it are connected by name in setupUi, so renaming a control or a slot
// breaks the link without a compile error. They also run when code moves a control, not just on
// the user's input.
void LabelWidget::on_fontComboBox_currentIndexChanged(int) { markManual(); }
void LabelWidget::on_sizeSpinBox_valueChanged(int) { markManual(); }
void LabelWidget::on_localCheckBox_stateChanged(int) { markManual(); }
void LabelWidget::on_boldButton_clicked() { markManual(); }
void LabelWidget::on_italicButton_clicked() { markManual(); }
void LabelWidget::on_underlineButton_clicked() { markManual(); }
void LabelWidget::on_strikeoutButton_clicked() { markManual(); }
void LabelWidget::on_leftButton_clicked() { markManual(); }
void LabelWidget::on_centerButton_clicked() { markManual(); }
void LabelWidget::on_rightButton_clicked() { markManual(); }
void LabelWidget::on_opacitySlider_valueChanged(int) { markManual(); }
void LabelWidget::on_opacitySpinBox_valueChanged(int) { markManual(); }
void LabelWidget::on_sizeSlider_valueChanged(int) { markManual(); }
void LabelWidget::on_sizeSliderOutline_valueChanged(int) { markManual(); }
void LabelWidget::on_sizeSpinBoxOutline_valueChanged(int) { markManual(); }
void LabelWidget::on_opacitySliderShadow_valueChanged(int) { markManual(); }
void LabelWidget::on_opacitySpinBoxShadow_valueChanged(int) { markManual(); }
void LabelWidget::on_softnessSliderShadow_valueChanged(int) { markManual(); }
void LabelWidget::on_softnessSpinBoxshadow_valueChanged(int) { markManual(); }
void LabelWidget::on_shiftSliderShadow_valueChanged(int) { markManual(); }
void LabelWidget::on_shiftSpinBoxShadow_valueChanged(int) { markManual(); }

// --- Commands ---

int LabelWidget::visibleTextSize() const
{
    Document *doc = Engine::instance()->currentDocument();
    // The scale is a divisor below, so a photo without a usable view scale gives 0, as does having
    // no photo.
    if (!doc || doc->viewScale <= 0)
        return 0;
    // A tenth of the visible height, converted to the photo's own scale: a height of 800 at a view
    // scale of 0.5 gives 160.
    return int(doc->mainVisibleRect.height() * 0.1 / doc->viewScale);
}

void LabelWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Only the current label is reset, the other layers stay. The size does not come from the
    // initial state but from the part of the photo in view, so that the text is readable at the
    // present zoom.
    Preset copy = doc->initialPreset;
    copy.currentLabel.size = visibleTextSize();
    setPreset(copy.currentLabel);
    emit valueChanged();
    recordStep();
}

void LabelWidget::cancel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The controls cover the current label only, so the list of layers is put back directly, and
    // before valueChanged makes others look at it.
    doc->preset.labelPresets = backup.labelPresets;
    setPreset(backup.currentLabel);
    emit valueChanged();
    // Undoing the Cancel brings back the layers it dropped.
    recordStep();
    emit completeButtonClicked();
}

StickerWidget *LabelWidget::popup() const
{
    return stickerWidget;
}

void LabelWidget::setTools(ToolSet *tools)
{
    // A null tool set is accepted and connects nothing. Call this once per tool set: a second call
    // would connect again, and each added label would be registered twice.
    if (Label *label = tools ? tools->label() : nullptr)
        connect(label, &Label::addingLabel, this, &LabelWidget::registerTracking);
}

void LabelWidget::useSticker(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // setPreset then selects the tile of the same name in the panel's own list, so that a later
    // readPreset finds this sticker and not the first tile. The record is complete before
    // addSticker goes out.
    doc->preset.currentLabel.sticker = popupStickerItems[item];
    setPreset(doc->preset.currentLabel);
    emit addSticker();
    stickerWidget->hide();
}

void LabelWidget::registerTracking()
{
    // A layer is reported only when the next one is added or the panel is hidden, because until
    // then it can still turn from a preset into a manual one. With two layers, the first addition
    // reports nothing, the second reports the first layer, and hideEvent reports the second.
    if (trackingPending)
        UsageTracker::instance()->reportEvent(QStringLiteral("Label"),
                                              manualChanged ? QStringLiteral("Manual")
                                                            : QStringLiteral("Preset"));
    manualChanged = false;
    trackingPending = true;
}

void LabelWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Reports the last added layer, which no further addition will do. Clearing the flag keeps a
    // second hide from counting it again.
    if (trackingPending) {
        UsageTracker::instance()->reportEvent(QStringLiteral("Label"),
                                              manualChanged ? QStringLiteral("Manual")
                                                            : QStringLiteral("Preset"));
        trackingPending = false;
    }
    manualChanged = false;
    emit hided();
}

void LabelWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Repeated on each show, since the panel may have been constructed without a parent and so
    // without its final window.
    adoptPopup(stickerWidget, this);
}

void LabelWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new height can make the scroll bar appear or vanish, which decides how long the label may
    // be.
    checkLabels();
}

void LabelWidget::addText()
{
    searchCalls << QStringLiteral("addText");
    // Clicking the button runs the same connections as a user's click, and does nothing while the
    // button is disabled.
    ui->addButton->click();
}

void LabelWidget::addStickerButton()
{
    searchCalls << QStringLiteral("addStickerButton");
    ui->addStickerButton->click();
}

void LabelWidget::highlightTextField() { searchCalls << QStringLiteral("highlightTextField"); }

// --- Text-style writer ---

void LabelWidget::on_addPresetButton_clicked()
{
    if (!Engine::instance()->currentDocument())
        return;
    // A set runPresetDialog takes the place of the modal dialog and decides by its return value
    // whether the style is saved.
    const bool accepted = runPresetDialog ? runPresetDialog(saveDialog)
                                          : saveDialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    // The controls are read into a fresh edit state, so saving a style leaves the open photo's
    // record untouched.
    Preset preset;
    readPreset(preset);
    QJsonObject json;
    LabelPreset::effectToJson(json, preset.currentLabel);
    const rgb8 bg = saveDialog.backgroundColor();
    json.insert(QStringLiteral("bgColor.r"), int(bg.r));
    json.insert(QStringLiteral("bgColor.g"), int(bg.g));
    json.insert(QStringLiteral("bgColor.b"), int(bg.b));
    const int type = saveDialog.backgroundType();
    // Types other than 1 and 2 are written as Solid. The background colour above is written for
    // each type.
    json.insert(QStringLiteral("bgType"), type == 1   ? QStringLiteral("Disable")
                                          : type == 2 ? QStringLiteral("Blur")
                                                      : QStringLiteral("Solid"));

    // A relative folder, resolved against the current working directory.
    const QString folder = QFileInfo(QStringLiteral("labelStyles/")).absoluteFilePath() + QLatin1Char('/');
    QDir().mkpath(folder);
    int largest = 0;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Unsorted);
    // The next number follows the largest one in use, and gaps are not filled: 3.json, 12.json and
    // notes.json count as 3, 12 and 0, so the new file starts at 13. An empty folder starts at 1.
    for (const QString &name : names)
        largest = std::max(largest, name.section(QLatin1Char('.'), 0, 0).toInt());

    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    QString error;
    const QString path = writeNewNumberedJson(folder, largest + 1, text, &error);
    // An empty path means that nothing was saved. Returning here leaves the shown styles and their
    // map as they were.
    if (path.isEmpty()) {
        qDebug().noquote() << LogColor::Warning << "Couldn't save the text style in" << folder << error;
        QMessageBox::warning(this, tr("Warning"), tr("The style could not be saved:") + QLatin1Char('\n') + error);
        return;
    }
    // Clearing the list deletes its items, which leaves the map's keys pointing nowhere, so the
    // map is emptied right after it. Both must be empty before the loader is started again to fill
    // them, or styles would appear twice.
    ui->previewWidget->clear();
    presetItems.clear();
    Engine::instance()->startLabelPresetLoader();
    Engine::instance()->labelPresetSet();
}
