/*
 * Decides which face records an edit touches and puts saved records back. setTools links the panel
 * to a picker; until then pickedFace answers -1. Derived panels read through shownFace and write
 * through forEditedFaces, which follow the same box and the same bounds check, so the values shown
 * and the values written rest on one choice.
 */
#include "panels/facepanel.h"

#include <QCheckBox>

#include "engine/engine.h"
#include "presets/document.h"
#include "presets/toolmode.h"
#include "tools/facepicker.h"
#include "tools/toolset.h"

FacePanel::FacePanel(int mode, QWidget *parent) : QWidget(parent), m_mode(mode) {}

FacePanel::~FacePanel()
{
    if (m_picker)
        m_picker->dropAllFacesSource(this);
}

void FacePanel::setTools(ToolSet *tools)
{
    m_tools = tools;
    // Without this, a second call with the same picker would make each pick arrive twice.
    disconnect(m_chosen);
    m_picker = tools ? tools->facePicker() : nullptr;
    if (!m_picker)
        return;
    // The portrait panel answers in every mode but face reshaping: the picker acts in these two.
    m_chosen = connect(m_picker, &FacePicker::faceChosen, this, [this](int mode, int face, const Preset &preset) {
        if ((mode == ToolMode::FacePlastic) == (m_mode == ToolMode::FacePlastic))
            faceChosen(face, preset);
    });
    tellPicker();
}

void FacePanel::tellPicker()
{
    if (!m_picker)
        return;
    QPointer<QCheckBox> box = m_allFaces;
    // A missing or destroyed box answers as checked here, while allFaces() treats a missing one as
    // unchecked.
    m_picker->setAllFacesSource(m_mode, this, [box] { return !box || box->isChecked(); });
}

bool FacePanel::allFaces() const
{
    return m_allFaces && m_allFaces->isChecked();
}

int FacePanel::pickedFace() const
{
    return m_picker ? m_picker->selectedFace() : -1;
}

int FacePanel::chosenFace(int count) const
{
    const int i = pickedFace();
    // The pick may lie beyond the records: with a count of 2, face 1 passes and face 2 gives -1.
    return i >= 0 && i < count ? i : -1;
}

int FacePanel::shownFace(const QVector<GlamourPreset> &faces) const
{
    if (faces.isEmpty())
        return -1;
    return allFaces() ? 0 : chosenFace(faces.size());
}

void FacePanel::forEditedFaces(QVector<GlamourPreset> &faces,
                               const std::function<void(GlamourPreset &)> &write) const
{
    if (allFaces()) {
        for (GlamourPreset &record : faces)
            write(record);
        return;
    }
    const int i = chosenFace(faces.size());
    if (i >= 0)
        write(faces[i]);
}

void FacePanel::backupPreset()
{
    if (Document *doc = Engine::instance()->currentDocument()) {
        savedPreset = doc->preset;
        opened = true;
    }
}

bool FacePanel::restoreSavedFaces(Document *document)
{
    if (!opened || !document)
        return false;
    // Only the face records go back; other edits in the document stay.
    document->preset.glamourPresets = savedPreset.glamourPresets;
    loadFaceValues(savedPreset);
    opened = false;
    return true;
}
