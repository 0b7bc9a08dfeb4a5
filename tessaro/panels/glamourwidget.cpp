/*
 * Edits the retouch values of the faces in a photo, by sliders or by a click on a preset tile. One
 * table ties each slider to its field, and loading, writing and clearing all walk it. A loaded
 * record fills the controls in silence; a hand edit goes through innerValueChanged(), which writes
 * all the controls back and emits valueChanged. Code that changes the records itself must
 * therefore reload the controls first, or the old slider positions would be written over the
 * change. The preset entries outlive their tiles, which are rebuilt whenever the face or the
 * all-faces box changes.
 */
#include "panels/glamourwidget.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>

#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/enterstrdialog.h"
#include "gui/frameoutline.h"
#include "gui/itemdelegates.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/numberedjson.h"
#include "panels/panelhistory.h"
#include "panels/usagereport.h"
#include "presets/toolmode.h"
#include "ui_glamourwidget.h"

namespace {

// The 18 retouch values in the form's row order, with their sliders.
struct Row {
    // Looked up with findChild at run time, so renaming a slider in the form breaks its row
    // without a compile error. The name has to contain "Slider" for spinFor() to find the partner.
    const char *slider;
    int GlamourPreset::*value;
};
const Row Rows[] = {
    {"skinSmoothSlider", &GlamourPreset::skinSmooth},
    {"wrinklesSlider", &GlamourPreset::wrinkles},
    {"rednessSlider", &GlamourPreset::skinRedness},
    {"glareSlider", &GlamourPreset::skinGlare},
    {"lightingSlider", &GlamourPreset::skinLighting},
    {"skinToneSlider", &GlamourPreset::skinTone},
    {"eyesSharpnessSlider", &GlamourPreset::eyesSharpness},
    {"eyesContrastSlider", &GlamourPreset::eyesContrast},
    {"eyesShadowSlider", &GlamourPreset::eyesShadow},
    {"browsSharpnessSlider", &GlamourPreset::browsSharpness},
    {"browsContrastSlider", &GlamourPreset::browsContrast},
    {"lipsSharpnessSlider", &GlamourPreset::lipsSharpness},
    {"lipsContrastSlider", &GlamourPreset::lipsContrast},
    {"lipsHueSlider", &GlamourPreset::lipsHue},
    {"lipsSaturationSlider", &GlamourPreset::lipsSaturation},
    {"lipsLightnessSlider", &GlamourPreset::lipsLightness},
    {"lipsGlareSlider", &GlamourPreset::lipsGlare},
    {"teethWhitenessSlider", &GlamourPreset::teethWhiteness},
};

// Derives the partner's name: "glareSlider" gives "glareSpinBox". The result is null when the form
// has no spin box of that name.
QSpinBox *spinFor(QWidget *root, const char *slider)
{
    QString name = QLatin1String(slider);
    name.replace(QLatin1String("Slider"), QLatin1String("SpinBox"));
    return root->findChild<QSpinBox *>(name);
}

// Clears the retouch part of a record; the face and its reshaping stay.
void clearRetouch(GlamourPreset &record)
{
    // A default-constructed record supplies the cleared values, so a changed default in
    // GlamourPreset is picked up here by itself.
    const GlamourPreset defaults;
    for (const Row &row : Rows)
        record.*row.value = defaults.*row.value;
    record.skinToneColor = defaults.skinToneColor;
    record.skinToneAuto = defaults.skinToneAuto;
    record.skinToneUICoord = defaults.skinToneUICoord;
}

} // namespace

GlamourWidget::GlamourWidget(QWidget *parent)
    : FacePanel(ToolMode::Glamour, parent)
    , ui(new Ui::GlamourWidget)
{
    // Connects the on_ slots by name as well, before the connections below; a click on Apply or
    // Cancel is thus reported before the tool closes or the faces are restored.
    ui->setupUi(this);
    setAllFacesBox(ui->allFaceCheckBox);
    connect(ui->resetButton, &ClickableLabel::clicked, this, &GlamourWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &GlamourWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &GlamourWidget::cancel);
    for (const Row &row : Rows) {
        QSlider *slider = findChild<QSlider *>(QLatin1String(row.slider));
        // The sliders call the slot directly, so blocking the panel's signals does not stop it.
        // Loading a record has to block the sliders themselves.
        connect(slider, &QSlider::valueChanged, this, &GlamourWidget::innerValueChanged);
    }
    connect(ui->skinTonePickerWidget, &SkinTonePickerWidget::valueChanged, this,
            &GlamourWidget::innerValueChanged);
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &GlamourWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->header->setText(tr("Perfect portrait"));
    ui->listWidget->setItemDelegate(new PreviewDelegate(ui->listWidget));

    // Lighting and wrinkles still travel with the records but are not offered.
    for (QWidget *w : {static_cast<QWidget *>(ui->lightingLabel), static_cast<QWidget *>(ui->lightingSlider),
                       static_cast<QWidget *>(ui->lightingSpinBox), static_cast<QWidget *>(ui->highlightsLabel_17),
                       static_cast<QWidget *>(ui->wrinklesSlider), static_cast<QWidget *>(ui->wrinklesSpinBox),
                       static_cast<QWidget *>(ui->addPresetButton_2)})
        w->hide();
    // The picker serves the manual tone only, so it is visible exactly while the automatic box is
    // unchecked.
    ui->skinTonePickerWidget->setVisible(!ui->autoSkinToneCheckBox->isChecked());
}

GlamourWidget::~GlamourWidget() { delete ui; }

// Fills the controls from one record. With blockSliders nothing is written back. Without it, each
// slider whose value changes runs innerValueChanged(), which writes to the current document even
// though the panel's own valueChanged is muted here.
void GlamourWidget::showRecord(const GlamourPreset &record, bool blockSliders)
{
    const QSignalBlocker own(this);
    for (const Row &row : Rows) {
        QSlider *slider = findChild<QSlider *>(QLatin1String(row.slider));
        QSpinBox *spin = spinFor(this, row.slider);
        if (blockSliders) {
            const QSignalBlocker a(slider);
            const QSignalBlocker b(spin);
            slider->setValue(record.*row.value);
            // The blocked slider cannot move its spin box, so it is set by hand. It takes the
            // slider's value, not the record's, so a value outside the slider's range shows as the
            // limit in both.
            spin->setValue(slider->value());
        } else {
            slider->setValue(record.*row.value);
        }
    }
    {
        const QSignalBlocker box(ui->autoSkinToneCheckBox);
        ui->autoSkinToneCheckBox->setChecked(record.skinToneAuto);
    }
    const QVector3D &c = record.skinToneUICoord;
    ui->skinTonePickerWidget->setCoords(c.x(), c.y(), c.z());
    ui->skinTonePickerWidget->setVisible(!ui->autoSkinToneCheckBox->isChecked());
}

void GlamourWidget::loadFaceValues(const Preset &preset)
{
    ++faceValuesLoaded;
    // A negative index means there is no face to show; the controls then keep their values.
    const int i = shownFace(preset.glamourPresets);
    if (i >= 0)
        showRecord(preset.glamourPresets.at(i), true);
}

void GlamourWidget::faceChosen(int face, const Preset &preset)
{
    if (face < 0) {
        setFaceControlsVisible(false);
        return;
    }
    loadFaceValues(preset);
    // Needed besides the refresh below, which returns early when there are no presets and would
    // leave the hint standing. With presets, the refresh can still hide the controls again if the
    // face has no picture.
    setFaceControlsVisible(true);
    refreshPresetList();
}

// Leaves the sliders unblocked, so the values count as an edit and reach the document.
void GlamourWidget::setValues(const GlamourPreset &preset) { showRecord(preset, false); }

// Writes the full set into each record that forEditedFaces() hands over, not just the value that
// moved. The controls must therefore already show the face being edited; otherwise its record
// would take over another face's values. The hidden rows are written too, which is why loading
// fills them as well.
void GlamourWidget::writeValues(QVector<GlamourPreset> &faces)
{
    forEditedFaces(faces, [this](GlamourPreset &record) {
        for (const Row &row : Rows)
            record.*row.value = findChild<QSlider *>(QLatin1String(row.slider))->value();
        record.skinToneAuto = ui->autoSkinToneCheckBox->isChecked();
        record.skinToneColor = ui->skinTonePickerWidget->color();
        float x = 0, y = 0, z = 0;
        ui->skinTonePickerWidget->coords(x, y, z);
        record.skinToneUICoord = QVector3D(x, y, z);
    });
}

// Changes the sliders' default values but not their positions; the check box and the picker, by
// contrast, change at once.
void GlamourWidget::setDefaultValues()
{
    const QSignalBlocker own(this);
    const GlamourPreset defaults;
    for (const Row &row : Rows) {
        // setDefaultValue belongs to Slider, so the lookup asks for that type and passes over a
        // plain QSlider.
        if (auto *slider = findChild<Slider *>(QLatin1String(row.slider)))
            slider->setDefaultValue(defaults.*row.value);
    }
    ui->autoSkinToneCheckBox->setChecked(true);
    ui->skinTonePickerWidget->setCoords(-1, -1, -1);
}

// Changes the display only. The records take the new state with the next writeValues().
void GlamourWidget::setManualSkinTone(bool manual)
{
    {
        const QSignalBlocker box(ui->autoSkinToneCheckBox);
        ui->autoSkinToneCheckBox->setChecked(!manual);
    }
    ui->skinTonePickerWidget->setVisible(manual);
}

void GlamourWidget::setPresets(const EffectList &items)
{
    presets = items;
    ++setPresetsCalls;
    ui->listWidget->clear();
    // Clearing the list has deleted its items, so the pointers kept in the entries must go before
    // anything compares or uses them.
    for (GlamourPresetEntry &entry : presetEntries)
        entry.item = nullptr;
    // An empty list removes the tiles but keeps the earlier entries, so a later
    // refreshPresetList() can build them again. clearPresets() drops both.
    if (items.isEmpty())
        return;
    ui->listWidget->setDragEnabled(false);
    presetEntries.clear();
    for (const Effect &effect : items) {
        GlamourPresetEntry entry;
        entry.path = effect.path;
        entry.glamourPresets = effect.preset.glamourPresets;
        entry.preview = effect.preview;
        entry.faceImages = effect.images;
        entry.name = effect.name;
        presetEntries << entry;
    }
    refreshPresetList();
}

void GlamourWidget::clearPresets()
{
    ui->listWidget->clear();
    presetEntries.clear();
}

// Rebuilds the tiles for the present choice: the whole preview with all faces checked, otherwise
// the picked face's picture from each preset. It runs again on each change of face or of the
// all-faces box, since the pictures differ.
void GlamourWidget::refreshPresetList()
{
    if (presetEntries.isEmpty())
        return;
    const bool all = allFacesChecked();
    const int i = pickedFace();
    // Only the first preset is checked, because at(i) below reads from it. A later preset with
    // fewer pictures yields a null image through value(i), and so an empty tile.
    if (!all && (i < 0 || i >= presetEntries.first().faceImages.size())) {
        setFaceControlsVisible(false);
        return;
    }
    // Rebuilding loses the scroll position, so it is kept here and set again once the tiles are
    // back.
    const int scroll = ui->listWidget->verticalScrollBar()->value();
    setFaceControlsVisible(true);
    ui->listWidget->clear();
    const QImage &first = all ? presetEntries.first().preview : presetEntries.first().faceImages.at(i);
    ui->listWidget->setIconSize(first.size());
    const float d = dpiFactor;
    for (GlamourPresetEntry &entry : presetEntries) {
        const QImage img = all ? entry.preview : entry.faceImages.value(i);
        // Pictures are in device pixels and the layout is not: 300 pixels at a factor of 1.5 take
        // 200, and the item is 204 wide with its margin.
        const QSize shown(qRound(img.width() / d), qRound(img.height() / d));
        auto *tile = new DrawWidget;
        tile->drawAsPixmap = true;
        // The tile keeps its own copy: the list deletes its widgets later than the entries go.
        tile->ownsImage = true;
        tile->setImage(new QImage(img), QPoint(qRound(2 * d), qRound(2 * d)), true);
        tile->resize(shown);
        auto *item = new QListWidgetItem(entry.name);
        item->setSizeHint(shown + QSize(4, 4));
        ui->listWidget->addItem(item);
        // The item must be in the list before it can take a widget, so this follows addItem().
        ui->listWidget->setItemWidget(item, tile);
        // The link on_listWidget_itemClicked() uses to find the preset behind a tile; names need
        // not be unique.
        entry.item = item;
    }
    ui->listWidget->verticalScrollBar()->setValue(scroll);
}

void GlamourWidget::setFaceControlsVisible(bool show)
{
    ui->hintLabel->setVisible(!show);
    ui->contentWidget->setVisible(show);
    ui->listWidget->setVisible(show);
}

// Asks the visible list, not the entries: after setPresets() with an empty list this is true
// although the entries remain.
bool GlamourWidget::presetsEmpty() const { return ui->listWidget->count() == 0; }

// The common end of edits by hand. The control values go into the preset's
// autoImprove.oldPortraits, and valueChanged follows once they are written. Without a document
// nothing is written or emitted.
void GlamourWidget::innerValueChanged()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The value set by hand ends the basic tab's automatic improvement.
    if (m_basic)
        m_basic->resetAuto();
    writeValues(doc->preset.autoImprove.oldPortraits);
    emit valueChanged();
}

// Bound to clicked, which setChecked() does not emit, so loading a record never comes through
// here.
void GlamourWidget::on_autoSkinToneCheckBox_clicked(bool checked)
{
    // Switching the tone on or off by hand at Amount 0 would show no change.
    if (ui->skinToneSlider->value() == 0) {
        // Both are blocked so that raising the amount from 0 to 50 does not count as an edit of
        // its own; the single call at the end writes amount and tone together.
        const QSignalBlocker a(ui->skinToneSlider);
        const QSignalBlocker b(ui->skinToneSpinBox);
        ui->skinToneSlider->setValue(50);
        ui->skinToneSpinBox->setValue(50);
    }
    ui->skinTonePickerWidget->setVisible(!checked);
    innerValueChanged();
}

void GlamourWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Clears every face, whatever the all-faces box says.
    for (GlamourPreset &record : doc->preset.glamourPresets)
        clearRetouch(record);
    // Must come before innerValueChanged(), which reads the sliders: they would otherwise still
    // hold the values just cleared.
    loadFaceValues(doc->preset);
    innerValueChanged();
}

void GlamourWidget::on_listWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    for (const GlamourPresetEntry &entry : qAsConst(presetEntries)) {
        if (!item || entry.item != item)
            continue;
        if (allFacesChecked()) {
            doc->preset.glamourPresets = entry.glamourPresets;
        } else {
            // The index has to be valid in both lists, so the smaller count is passed: a preset
            // with 2 faces on a photo with 3 gives 2. A negative result leaves without a change or
            // a history step.
            const int i = chosenFace(qMin(entry.glamourPresets.size(), doc->preset.glamourPresets.size()));
            if (i < 0)
                return;
            doc->preset.glamourPresets[i] = entry.glamourPresets.at(i);
        }
        break;
    }
    // The controls take the new record first, because innerValueChanged() writes from them. The
    // history step comes last, after both.
    loadFaceValues(doc->preset);
    innerValueChanged();
    // A click records no step of its own (only a gesture's end does): the choice is one.
    Engine::instance()->addToHistory();
}

void GlamourWidget::on_addPresetButton_2_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    if (doc->preset.glamourPresets.isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("Face not found"));
        return;
    }
    EnterStrDialog dialog(this);
    dialog.setCategoryVisible(false);
    dialog.setLabelText(tr("Name:"));
    dialog.setWindowTitle(tr("Save effect"));
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.text();
    if (name.isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("The name must be entered"));
        return;
    }
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    // The saved effect starts from the document's initial state and adds the first face's record,
    // so other edits made since do not get in.
    Preset copy = doc->initialPreset;
    copy.glamourPresets.append(doc->preset.glamourPresets.first());
    copy.effectToJson(object, doc->preset.mainImg.size());

    QDir dir(QStringLiteral("perfectPortrait"));
    dir.mkpath(QStringLiteral("."));
    int number = 0;
    // Takes the highest number in use: with 3.json, 12.json and notes.json the maximum is 12, as a
    // name that is no number counts as 0, and the new file starts at 13.
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}))
        number = qMax(number, file.section(QLatin1Char('.'), 0, 0).toInt());
    QString error;
    const QString path = writeNewNumberedJson(dir.absolutePath(), number + 1,
                                              QJsonDocument(object).toJson(QJsonDocument::Indented), &error);
    // An empty path is the sign of failure; the error text then goes to both the log and the user.
    if (path.isEmpty()) {
        qDebug().noquote() << LogColor::Warning << "Couldn't save the preset in" << dir.absolutePath() << error
                           << LogColor::Reset;
        QMessageBox::warning(this, tr("Warning"), tr("The preset could not be saved:") + QLatin1Char('\n') + error);
        return;
    }
    Engine::instance()->waitAllProcess(false);
}

// Bound to toggled, so a change made from code arrives here too, unlike with the skin tone box.
void GlamourWidget::on_allFaceCheckBox_toggled(bool)
{
    tellPicker();
    refreshPresetList();
    Engine::instance()->moved(true);
}

void GlamourWidget::report(const QString &action)
{
    PanelUsage::reportTool(QStringLiteral("Glamour"), action, savedPreset);
}

void GlamourWidget::on_completeButton_clicked()
{
    report(QStringLiteral("Apply"));
    opened = false;
}

void GlamourWidget::on_cancelButton_clicked() { report(QStringLiteral("Cancel")); }

void GlamourWidget::cancel()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The faces go back before valueChanged, so its receivers already find the saved records in
    // the document.
    restoreSavedFaces(doc);
    emit valueChanged();
    emit completeButtonClicked();
    engine->localHistoryClose();
    if (PanelHistory::dropGeometryStep(doc))
        emit engine->setPreset(doc->preset);
}

// Leaves the tool without a click on Cancel, so it makes the usage report itself. Unlike cancel(),
// it neither closes the local history nor drops a geometry step.
void GlamourWidget::restoreSaved()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    restoreSavedFaces(doc);
    on_cancelButton_clicked();
    innerValueChanged();
    emit completeButtonClicked();
}

void GlamourWidget::showPresetsTab()
{
    searchCalls << QStringLiteral("showPresetsTab");
    ui->glamourTabWidget->setCurrentIndex(0);
}

void GlamourWidget::showManualTab()
{
    searchCalls << QStringLiteral("showManualTab");
    ui->glamourTabWidget->setCurrentIndex(1);
}

// Notes the call in searchCalls, frames the group and scrolls its first widget to 30 pixels below
// the top. It does not switch tabs; showManualTab() and showPresetsTab() do that.
void GlamourWidget::focusGroup(const char *name, QWidget *from, QWidget *to)
{
    searchCalls << QLatin1String(name);
    FrameOutline::highlight(from, to, 0);
    ui->glamourScrollArea->verticalScrollBar()->setValue(from->y() - 30);
}

// In each of these, the first widget sets the scroll position and the second ends the frame.
void GlamourWidget::focusFaceGroup() { focusGroup("focusFaceGroup", ui->highlightsLabel_3, ui->glareSpinBox); }
void GlamourWidget::focusTeethGroup() { focusGroup("focusTeethGroup", ui->highlightsLabel_10, ui->teethWhitenessSpinBox); }
void GlamourWidget::focusSkinGroup() { focusGroup("focusSkinGroup", ui->highlightsLabel_4, ui->autoSkinToneCheckBox); }
void GlamourWidget::focusEyesGroup() { focusGroup("focusEyesGroup", ui->highlightsLabel, ui->eyesContrastSpinBox); }
void GlamourWidget::focusLipsGroup() { focusGroup("focusLipsGroup", ui->highlightsLabel_5, ui->lipsLightnessSpinBox); }
void GlamourWidget::focusBrowsGroup() { focusGroup("focusBrowsGroup", ui->highlightsLabel_13, ui->browsContrastSpinBox); }

// Accepting the event keeps it from being passed on to the parent widgets.
void GlamourWidget::keyPressEvent(QKeyEvent *e) { e->accept(); }

// Optional: until a tab is set, edits here skip resetAuto(). The destructor does not delete it.
void GlamourWidget::setBasicTab(BasicCorrectionWidget *basic) { m_basic = basic; }
