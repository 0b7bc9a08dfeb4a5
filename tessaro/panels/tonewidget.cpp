/*
 * Lets the user tone a photo with a plain colour or with a texture chosen by category. Colour,
 * opacity, blend and mode travel through readPreset and setPreset, while a clicked texture writes
 * its path straight into the open document. The textures list owns one list item per texture for
 * the panel's whole life; the preview list borrows those of the category shown. Textures come in
 * through addTexture, and changing the category refills the preview list from them.
 */
#include "panels/tonewidget.h"
#include "ui_tonewidget.h"

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/itemdelegates.h"
#include "panels/usagereport.h"

#include <QAbstractItemView>
#include <QListWidgetItem>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// Uses the context that tr has in this class, so results compare equal to tr("Other") and
// tr("Colored"). A name without a translation comes back unchanged.
QString translatedCategory(const QString &category)
{
    return QCoreApplication::translate("ToneWidget", category.toUtf8().constData());
}

} // namespace

ToneWidget::ToneWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ToneWidget)
{
    ui->setupUi(this);
    ui->scrollArea->setSizeHintHeight(470);
    updateTypeSpacer();
    ui->previewWidget->setResizeMode(QListView::Adjust);

    connect(ui->completeButton, &QPushButton::clicked, this, &ToneWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ToneWidget::cancel);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &ToneWidget::reset);
    connect(ui->toneOpacitySlider, &QSlider::valueChanged, this, &ToneWidget::valueChanged);
    connect(ui->toneColor, &ColorWidget::colorChanged, this, [this](rgb8) { colorChanged(); });
    connect(ui->toneBlendComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ToneWidget::valueChanged);

    // Row i of the combo box stands for blendModes[i], so this list and the names below must keep
    // the same order and length: row 1, "Multiply", is stored as 13.
    blendModes = {0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    const char *const names[] = {"Normal",    "Multiply",    "Screen",     "Overlay",
                                 "Darken",    "Lighten",     "Color dodge", "Color burn",
                                 "Hard light", "Soft light", "Difference", "Exclusion"};
    for (const char *name : names)
        ui->toneBlendComboBox->addItem(tr(name));

    ui->toneBlendComboBox->view()->setItemDelegate(new ComboBoxPopupItemDelegate(this));
    ui->categoryComboBox->view()->setItemDelegate(new ComboBoxPopupItemDelegate(this));
    ui->previewWidget->setItemDelegate(new PreviewDelegate(this));

    ui->header->setText(tr("Tone mapping"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &ToneWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    showModeControls(!ui->colorButton->isChecked());
}

// The items are taken out first so that the list does not delete them as well; each is then freed
// once. The ui object goes last, as the loop needs its list.
ToneWidget::~ToneWidget()
{
    // The items live outside the list while their category is not shown.
    while (ui->previewWidget->count() > 0)
        ui->previewWidget->takeItem(0);
    for (const Texture &t : qAsConst(textures))
        delete t.item;
    delete ui;
}

// The pointer leads into the textures list and holds until that list next grows. An unknown item
// gives null.
const ToneWidget::Texture *ToneWidget::textureOf(const QListWidgetItem *item) const
{
    for (const Texture &t : textures)
        if (t.item == item)
            return &t;
    return nullptr;
}

void ToneWidget::colorChanged()
{
    // At opacity 0 a new colour would not show, so it is lifted to 40. That already emits
    // valueChanged through the slider, and the line below emits it again.
    if (ui->toneOpacitySlider->value() == 0)
        ui->toneOpacitySlider->setValue(40);
    emit valueChanged();
}

void ToneWidget::on_toneOpacitySlider_valueChanged(int) {}

void ToneWidget::on_colorButton_toggled(bool checked)
{
    showModeControls(!checked);
    updateTypeSpacer();
}

void ToneWidget::on_textureButton_toggled(bool checked)
{
    showModeControls(checked);
    updateTypeSpacer();
}

// Runs for either button, with the same argument for the same mode, so when both toggle in one
// switch the second call changes nothing on screen but emits textureUpdate again.
void ToneWidget::showModeControls(bool texture)
{
    ui->toneColor->setVisible(!texture);
    ui->categoryLabel->setVisible(texture);
    ui->categoryComboBox->setVisible(texture);
    ui->previewWidget->setVisible(texture);
    const QSizePolicy::Policy policy = texture ? QSizePolicy::Ignored : QSizePolicy::Expanding;
    ui->verticalSpacer->changeSize(10, 0, policy, policy);
    // A spacer does not announce its new size; without this the layout would keep the old
    // arrangement.
    ui->scrollAreaWidgetContents->layout()->invalidate();
    emit textureUpdate();
}

void ToneWidget::updateTypeSpacer()
{
    const QSizePolicy::Policy policy = ui->colorButton->isChecked() ? QSizePolicy::Expanding : QSizePolicy::Ignored;
    ui->verticalSpacer_2->changeSize(10, 0, policy, policy);
    layout()->invalidate();
}

void ToneWidget::on_previewWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const Texture *texture = textureOf(item);
    // Stored here because readPreset leaves the texture path alone. It comes before the opacity
    // change and textureUpdate, so listeners to both find the new path.
    doc->preset.tonePreset.imgName = texture ? texture->path : QString();
    if (ui->toneOpacitySlider->value() == 0)
        ui->toneOpacitySlider->setValue(40);
    emit textureUpdate();
}

void ToneWidget::addTexture(const Effect &effect)
{
    ui->previewWidget->setDragEnabled(false);
    Texture texture;
    texture.item = new QListWidgetItem;
    texture.path = effect.path;
    texture.category = effect.category;
    texture.preview = effect.preview;
    // Must precede the combo box entry. The first entry becomes current at once, and its slot
    // fills the preview list from textures, which has to hold this one already.
    textures.append(texture);
    QListWidgetItem *item = texture.item;

    const QString category = translatedCategory(effect.category);
    if (ui->categoryComboBox->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->categoryComboBox->addItem(category); // the first entry becomes current and lists itself
    // Skips an item the slot has just listed. With "Classic" as first category, its first texture
    // is listed by the slot and its second here; a "Vintage" texture waits until its category is
    // chosen.
    if (ui->categoryComboBox->currentText() == category && item->listWidget() != ui->previewWidget)
        addItemWidget(item);
}

void ToneWidget::moveOtherCategoryLast()
{
    const QString other = tr("Other");
    const int at = ui->categoryComboBox->findText(other, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        // Removing the current entry moves the selection, and the category slot then refills the
        // list. If it was the sole entry, the list empties and fills again when the entry is added
        // back.
        ui->categoryComboBox->removeItem(at);
        ui->categoryComboBox->addItem(other);
    }
    const int colored = ui->categoryComboBox->findText(tr("Colored"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (colored >= 0)
        ui->categoryComboBox->setCurrentIndex(colored);
}

void ToneWidget::on_categoryComboBox_currentIndexChanged(const QString &arg1)
{
    QListWidget *list = ui->previewWidget;
    // takeItem hands the item back undeleted. Clearing the list would destroy items that textures
    // still points to.
    while (list->count() > 0)
        list->takeItem(0);
    for (const Texture &t : qAsConst(textures))
        if (translatedCategory(t.category) == arg1)
            addItemWidget(t.item);
}

void ToneWidget::addItemWidget(QListWidgetItem *item)
{
    const Texture *texture = textureOf(item);
    if (!texture)
        return;
    auto *widget = new DrawWidget;
    widget->drawAsPixmap = true;
    widget->ownsImage = true;
    // Previews are measured in device pixels. At dpiFactor 2 the margin is 4, and a preview 300
    // wide is shown 150 wide in an item 154 wide, which leaves 2 on each side.
    const int r = roundHalfUp(2.0 * double(dpiFactor));
    // The heap copy is handed over with ownsImage set beforehand; nothing in this class deletes
    // it.
    widget->setImage(new QImage(texture->preview), QPoint(r, r), false);
    const QSize shown(roundHalfUp(texture->preview.width() / double(dpiFactor)),
                      roundHalfUp(texture->preview.height() / double(dpiFactor)));
    widget->resize(shown);
    item->setSizeHint(shown + QSize(4, 4));
    ui->previewWidget->addItem(item);
    // A widget can be set only on an item already in the list, so this follows addItem.
    ui->previewWidget->setItemWidget(item, widget);
}

void ToneWidget::readPreset(Preset &preset)
{
    TonePreset &tone = preset.tonePreset;
    tone.color = ui->toneColor->color();
    tone.opacity = ui->toneOpacitySlider->value();
    // A stored value outside the list leaves no current entry: the value stays.
    const int index = ui->toneBlendComboBox->currentIndex();
    if (index >= 0 && index < blendModes.size())
        tone.blend = blendModes.at(index);
    tone.mode = ui->colorButton->isChecked() ? 0 : 1;
}

void ToneWidget::setPreset(const Preset &preset)
{
    // Blocks valueChanged and textureUpdate from the panel, while the controls' own signals still
    // switch the visible parts and run colorChanged.
    const QSignalBlocker block(this);
    const TonePreset &tone = preset.tonePreset;
    // A blend missing from the list gives -1, which clears the selection; readPreset then leaves
    // the stored blend as it is.
    ui->toneBlendComboBox->setCurrentIndex(blendModes.indexOf(tone.blend));
    // The colour first: its change may lift the opacity, which is then set as stored.
    ui->toneColor->setColor(tone.color);
    ui->toneOpacitySlider->setValue(tone.opacity);
    if (tone.mode == 0)
        ui->colorButton->setChecked(true);
    else if (tone.mode == 1)
        ui->textureButton->setChecked(true);
}

void ToneWidget::setDefault(const Preset &preset)
{
    const TonePreset &tone = preset.tonePreset;
    ui->toneOpacitySlider->setDefaultValue(tone.opacity);
    // Opacity alone gets a double-click value. Colour and blend are set at once, and as nothing is
    // blocked, their changes go out as valueChanged.
    ui->toneColor->setColor(tone.color);
    ui->toneBlendComboBox->setCurrentIndex(blendModes.indexOf(tone.blend));
}

void ToneWidget::reset()
{
    // Goes back to a default-built preset, not to the document's initial one. setPreset is silent,
    // so listeners get the single valueChanged below.
    setPreset(Preset());
    emit valueChanged();
}

void ToneWidget::selectColorMode()
{
    ui->colorButton->setChecked(true);
}

void ToneWidget::selectTextureMode()
{
    ui->textureButton->setChecked(true);
}

void ToneWidget::on_completeButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Tone"), QStringLiteral("Apply"), backup);
}

void ToneWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Tone"), QStringLiteral("Cancel"), backup);
}

// Category names reach translate as variables, which the translation tools cannot collect from the
// source. These literals put them in the catalogue under this class; the stored results have no
// other use here.
void ToneWidget::registerCategoryNames()
{
    scratch = tr("Colored");
    scratch = tr("Highlight");
    scratch = tr("Classic");
    scratch = tr("Vintage");
}
