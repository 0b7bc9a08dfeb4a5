/*
 * Edits the reshaping values of face records through rows of a slider and a spin box. A slider
 * move leaves as valueChanged, writeValues copies the sliders into the records that forEditedFaces
 * selects, and loadFaceValues brings a record back to the rows without signalling. While saved
 * faces are being put back, the restoring flag turns writeValues into a no-op. The opened flag
 * tells whether there is still something to put back; applying and restoring both clear it.
 */
#include "panels/faceplasticwidget.h"

#include <QSignalBlocker>

#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/panelhistory.h"
#include "panels/usagereport.h"
#include "presets/toolmode.h"
#include "ui_faceplasticwidget.h"

namespace {

// The sixteen rows in form order: slider, spin box and the reshaping value they edit.
struct Row {
    const char *slider;
    const char *spin;
    int GlamourPreset::*value;
};
// The index ties sliders[i], spins[i] and Rows[i] together, so the loops need no change for a new
// row. Names must match the form's objects: findChild gives null for an unknown one, and the loops
// use the pointers unchecked. Spin box numbers do not follow the row order.
const Row Rows[] = {
    {"faceSlider", "amountSpinBox_2", &GlamourPreset::plasticFace},
    {"chinSlider", "amountSpinBox_14", &GlamourPreset::plasticChin},
    {"chinHeightSlider", "amountSpinBox_16", &GlamourPreset::plasticChinHeight},
    {"eyeSlider", "amountSpinBox", &GlamourPreset::plasticEye},
    {"eyeAngleSlider", "amountSpinBox_12", &GlamourPreset::plasticEyeAngle},
    {"eyeDistanceSlider", "amountSpinBox_13", &GlamourPreset::plasticEyeDistance},
    {"noseWidthSlider", "amountSpinBox_3", &GlamourPreset::plasticNoseWidth},
    {"noseHeightSlider", "amountSpinBox_4", &GlamourPreset::plasticNoseHeight},
    {"lipsSizeSlider", "amountSpinBox_5", &GlamourPreset::plasticLipsSize},
    {"lipsWidthSlider", "amountSpinBox_6", &GlamourPreset::plasticLipsWidth},
    {"lipsSmileSlider", "amountSpinBox_7", &GlamourPreset::plasticLipsSmile},
    {"lipsHeightSlider", "amountSpinBox_15", &GlamourPreset::plasticLipsHeight},
    {"browsWidthSlider", "amountSpinBox_11", &GlamourPreset::plasticBrowsWidth},
    {"browsHeightSlider", "amountSpinBox_8", &GlamourPreset::plasticBrowsHeight},
    {"browsDistanceSlider", "amountSpinBox_9", &GlamourPreset::plasticBrowsDistance},
    {"browsCurveSlider", "amountSpinBox_10", &GlamourPreset::plasticBrowsCurve},
};

} // namespace

FacePlasticWidget::FacePlasticWidget(QWidget *parent)
    : FacePanel(ToolMode::FacePlastic, parent)
    , ui(new Ui::facePlasticWidget)
{
    ui->setupUi(this);
    setAllFacesBox(ui->allFaceCheckBox);
    for (const Row &row : Rows) {
        sliders << findChild<QSlider *>(QLatin1String(row.slider));
        spins << findChild<QSpinBox *>(QLatin1String(row.spin));
    }
    connect(ui->resetButton, &ClickableLabel::clicked, this, &FacePlasticWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &FacePlasticWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &FacePlasticWidget::cancel);
    // Signal to signal: any slider's change leaves as the panel's own valueChanged, so blocking
    // the panel's signals mutes all rows at once.
    for (QSlider *slider : qAsConst(sliders))
        connect(slider, &QSlider::valueChanged, this, &FacePlasticWidget::valueChanged);
    ui->header->setText(tr("Face plastic"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &FacePlasticWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->contentWidget->hide();
}

FacePlasticWidget::~FacePlasticWidget() { delete ui; }

// Slider and spin box are both set with signals blocked, so neither can update the other and the
// spin box is filled by hand. It takes the slider's value because the slider clamps: with a
// maximum of 100, a stored 120 shows as 100 in both.
void FacePlasticWidget::showFaceValues(const GlamourPreset &record)
{
    const QSignalBlocker own(this);
    for (int i = 0; i < sliders.size(); ++i) {
        const int value = record.*Rows[i].value;
        {
            const QSignalBlocker block(sliders[i]);
            sliders[i]->setValue(value);
        }
        const QSignalBlocker block(spins[i]);
        spins[i]->setValue(sliders[i]->value());
    }
}

void FacePlasticWidget::loadFaceValues(const Preset &preset)
{
    const int i = shownFace(preset.glamourPresets);
    if (i >= 0)
        showFaceValues(preset.glamourPresets.at(i));
}

void FacePlasticWidget::faceChosen(int face, const Preset &preset)
{
    if (face >= 0)
        loadFaceValues(preset);
    setControlsVisible(face >= 0);
}

// Blocks only the panel, unlike showFaceValues: the sliders still signal, so their other listeners
// follow while valueChanged stays silent.
void FacePlasticWidget::setValues(const GlamourPreset &record)
{
    const QSignalBlocker own(this);
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue(record.*Rows[i].value);
}

void FacePlasticWidget::setDefaultValues()
{
    for (QSlider *slider : qAsConst(sliders)) {
        if (auto *own = qobject_cast<Slider *>(slider))
            own->setDefaultValue(0);
    }
}

void FacePlasticWidget::writeValues(QVector<GlamourPreset> &faces) const
{
    if (restoring)
        return;
    // Every row is written, not just the one moved, so with the box checked all records end up
    // with the same set of values.
    forEditedFaces(faces, [this](GlamourPreset &record) {
        for (int i = 0; i < sliders.size(); ++i)
            record.*Rows[i].value = sliders[i]->value();
    });
}

void FacePlasticWidget::setControlsVisible(bool visible) { ui->contentWidget->setVisible(visible); }

void FacePlasticWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Every face is cleared, whatever the box says. The sliders are reloaded before the signal, or
    // a writeValues during it would copy the old positions back.
    for (GlamourPreset &record : doc->preset.glamourPresets)
        record.resetPlastic();
    loadFaceValues(doc->preset);
    emit valueChanged();
}

void FacePlasticWidget::report(const QString &action)
{
    PanelUsage::reportTool(QStringLiteral("FacePlastic"), action, savedPreset);
}

void FacePlasticWidget::on_completeButton_clicked()
{
    report(QStringLiteral("Apply"));
    // From here on restoreSavedFaces does nothing, so the applied faces stay.
    opened = false;
}

void FacePlasticWidget::on_cancelButton_clicked() { report(QStringLiteral("Cancel")); }

// The flag is needed because the sliders hold one face only: with the box checked and saved chins
// of 10 and 30 they show 10, and writeValues would give both faces 10. It covers just what runs
// directly inside the emit, so a queued redraw would fall outside it.
void FacePlasticWidget::cancel()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    {
        // The redraw that valueChanged asks for reads the panels; the saved faces stay as saved.
        restoring = true;
        restoreSavedFaces(doc);
        emit valueChanged();
        restoring = false;
    }
    emit completeButtonClicked();
    engine->localHistoryClose();
    if (PanelHistory::dropGeometryStep(doc))
        emit engine->setPreset(doc->preset);
}

// Does the same restore as cancel(), but reports the Cancel itself and makes no call to close the
// local history or drop a geometry step.
void FacePlasticWidget::restoreSaved()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    restoring = true;
    restoreSavedFaces(doc);
    on_cancelButton_clicked();
    emit valueChanged();
    restoring = false;
    emit completeButtonClicked();
}

void FacePlasticWidget::on_allFaceCheckBox_toggled(bool checked)
{
    tellPicker();
    Engine *engine = Engine::instance();
    engine->moved(true);
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Unchecking leaves the controls as they are if the picked face has a record and hides them
    // otherwise. The sliders are not reloaded here.
    if (checked)
        ui->contentWidget->show();
    else if (chosenFace(doc->preset.glamourPresets.size()) < 0)
        ui->contentWidget->hide();
}

void FacePlasticWidget::focusRow(const char *name, QWidget *caption, QWidget *spin)
{
    searchCalls << QLatin1String(name);
    FrameOutline::highlight(caption, spin, 0);
}

// Caption and spin box of a row share the number in their names, so a new function must pass a
// matching pair.
void FacePlasticWidget::focusFace() { focusRow("focusFace", ui->amountLabel_2, ui->amountSpinBox_2); }
void FacePlasticWidget::focusEyes() { focusRow("focusEyes", ui->amountLabel, ui->amountSpinBox); }
void FacePlasticWidget::focusNoseWidth() { focusRow("focusNoseWidth", ui->amountLabel_3, ui->amountSpinBox_3); }
void FacePlasticWidget::focusNoseHeight() { focusRow("focusNoseHeight", ui->amountLabel_4, ui->amountSpinBox_4); }
void FacePlasticWidget::focusLipsSize() { focusRow("focusLipsSize", ui->amountLabel_5, ui->amountSpinBox_5); }
void FacePlasticWidget::focusLipsWidth() { focusRow("focusLipsWidth", ui->amountLabel_6, ui->amountSpinBox_6); }
void FacePlasticWidget::focusLipsSmile() { focusRow("focusLipsSmile", ui->amountLabel_7, ui->amountSpinBox_7); }
void FacePlasticWidget::focusBrowsHeight() { focusRow("focusBrowsHeight", ui->amountLabel_8, ui->amountSpinBox_8); }
void FacePlasticWidget::focusBrowsDistance() { focusRow("focusBrowsDistance", ui->amountLabel_9, ui->amountSpinBox_9); }
void FacePlasticWidget::focusBrowsCurve() { focusRow("focusBrowsCurve", ui->amountLabel_10, ui->amountSpinBox_10); }
void FacePlasticWidget::focusBrowsWidth() { focusRow("focusBrowsWidth", ui->amountLabel_11, ui->amountSpinBox_11); }
