#pragma once
// What the face-reshaping and portrait panels share: which faces they edit (every face, or the
// one chosen on the photo with the face picker), the edit state Cancel goes back to, and their
// link with the picker, which asks the open panel whether every face is edited and tells it the
// face chosen.

#include <QMetaObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

#include "presets/preset.h"

class Document;
class FacePicker;
class QCheckBox;
class ToolSet;

class FacePanel : public QWidget {
    Q_OBJECT
public:
    ~FacePanel() override;

    // The window's canvas tools (not owned); the panel links itself to their face picker.
    void setTools(ToolSet *tools);
    // Remembers the edit state Cancel goes back to; the opening of the tool calls it.
    void backupPreset();

    Preset savedPreset;

protected:
    // `mode` is the panel's tool mode.
    FacePanel(int mode, QWidget *parent);

    // The form's "all faces" box; set once the form is made.
    void setAllFacesBox(QCheckBox *box) { m_allFaces = box; }
    bool allFaces() const;
    // The picker's choice as it stands, unchecked; -1 without a picker.
    int pickedFace() const;
    // The face the panel edits when not every face is; -1 when none of `count` records.
    int chosenFace(int count) const;
    // The record the panel shows: the first while every face is edited, else the chosen one;
    // -1 for none.
    int shownFace(const QVector<GlamourPreset> &faces) const;
    // Runs `write` on every record while every face is edited, else on the chosen one.
    void forEditedFaces(QVector<GlamourPreset> &faces,
                        const std::function<void(GlamourPreset &)> &write) const;
    // Once per opening, puts the saved faces back into the document and shows them; false when
    // the panel was not opened since.
    bool restoreSavedFaces(Document *document);
    // Makes this panel the one the picker asks in its mode; the box's handler calls it first,
    // before anything redraws.
    void tellPicker();

    // The face chosen on the photo while this panel's tool is open (-1: none).
    virtual void faceChosen(int face, const Preset &preset) = 0;
    // Shows the edited face's values.
    virtual void loadFaceValues(const Preset &preset) = 0;

    ToolSet *m_tools = nullptr;
    // savedPreset belongs to the current opening; without one Cancel leaves the faces alone.
    bool opened = false;

private:
    const int m_mode;
    QCheckBox *m_allFaces = nullptr;
    QPointer<FacePicker> m_picker;
    QMetaObject::Connection m_chosen;
};
