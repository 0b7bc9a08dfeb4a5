#pragma once
// The "Face plastic" tool panel: sixteen reshaping values of the faces found on the photo, for
// every face at once or for the one face picked on the photo.

#include <QVector>
#include <QSlider>
#include <QSpinBox>

#include "panels/facepanel.h"

namespace Ui {
class facePlasticWidget;
}

class FacePlasticWidget : public FacePanel {
    Q_OBJECT
public:
    explicit FacePlasticWidget(QWidget *parent = nullptr);
    ~FacePlasticWidget() override;

    // Shows the edited face's values (face 0 while every face is edited); nothing otherwise.
    void loadFaceValues(const Preset &preset) override;
    // Sets the sixteen sliders; the spin boxes follow, the panel stays silent.
    void setValues(const GlamourPreset &record);
    void setDefaultValues();
    // Copies the sliders into the records the panel edits.
    void writeValues(QVector<GlamourPreset> &faces) const;
    // The main window's read hook while the tool is open.
    void readPreset(Preset &preset) const { writeValues(preset.glamourPresets); }
    // Leaves the tool as Cancel does, without the history step (an undo or redo left the tool).
    void restoreSaved();
    void setControlsVisible(bool visible);
    bool isAllFacesChecked() const { return allFaces(); }

    void focusFace();
    void focusEyes();
    void focusNoseWidth();
    void focusNoseHeight();
    void focusLipsSize();
    void focusLipsWidth();
    void focusLipsSmile();
    void focusBrowsHeight();
    void focusBrowsDistance();
    void focusBrowsCurve();
    void focusBrowsWidth();

    Ui::facePlasticWidget *form() const { return ui; }

    // View scale the main window restores when the tool is left, the scale it compares with, and
    // whether it hides the scroll bars then. The tool does not zoom, so they keep their values.
    float returnScale = -1;
    float fittedScale = -1;
    bool hideScrollBarsOnReturn = false;
    // The search's requests, in order (diagnostics the tests read).
    QStringList searchCalls;

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(const QString &link);

public slots:
    void cancel();
    void reset();

private slots:
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_allFaceCheckBox_toggled(bool checked);

protected:
    void faceChosen(int face, const Preset &preset) override;

private:
    void showFaceValues(const GlamourPreset &record);
    void report(const QString &action);
    void focusRow(const char *name, QWidget *caption, QWidget *spin);

    Ui::facePlasticWidget *ui = nullptr;
    // The sixteen rows' sliders and spin boxes, in the order of the reshaping values.
    QVector<QSlider *> sliders;
    QVector<QSpinBox *> spins;
    // Cancel puts the saved faces back; the sliders must not be written over them meanwhile.
    bool restoring = false;
};
