#pragma once
// The "Perfect portrait" tool panel: retouch values of the faces found on the photo, per face or
// for all faces at once, and a list of portrait presets shown on the faces of this photo.

#include <QImage>
#include <QVector>

#include "panels/facepanel.h"

class QListWidgetItem;
class QKeyEvent;

namespace Ui {
class GlamourWidget;
}

// One portrait preset behind a tile of the list.
struct GlamourPresetEntry {
    QVector<GlamourPreset> glamourPresets;
    QImage preview;            // tile image while all faces are processed
    QVector<QImage> faceImages; // tile image per face while one face is chosen
    QString path;
    QString name;
    QListWidgetItem *item = nullptr; // owned by the list
};

class BasicCorrectionWidget;

class GlamourWidget : public FacePanel {
    Q_OBJECT
public:
    explicit GlamourWidget(QWidget *parent = nullptr);
    // The basic tab whose automatic improvement a value set by hand ends.
    void setBasicTab(BasicCorrectionWidget *basic);
    ~GlamourWidget() override;

    // Shows the chosen face's record (record 0 while all faces are processed); no signal.
    void loadFaceValues(const Preset &preset) override;
    // Shows one record; the sliders' own signals run, the panel's are blocked.
    void setValues(const GlamourPreset &preset);
    // Writes the controls into the chosen face's record, or into every record.
    void writeValues(QVector<GlamourPreset> &faces);
    // The main window's readPreset hook while the tool is open.
    void readPreset(Preset &preset) { writeValues(preset.glamourPresets); }
    void setDefaultValues();
    void setManualSkinTone(bool manual);

    void setPresets(const EffectList &items);
    void clearPresets();
    void refreshPresetList();
    void setFaceControlsVisible(bool show);
    bool presetsEmpty() const;
    bool allFacesChecked() const { return allFaces(); }
    void restoreSaved();

    void showPresetsTab();
    void showManualTab();
    void focusFaceGroup();
    void focusTeethGroup();
    void focusSkinGroup();
    void focusEyesGroup();
    void focusLipsGroup();
    void focusBrowsGroup();

    Ui::GlamourWidget *form() const { return ui; }

    // The view scale before the tool zoomed in, the scale it zoomed to, and whether the view was
    // fitted then.
    float scaleBefore = 0.0f;
    float scaleZoomed = -1.0f;
    bool wasFitted = false;

    QVector<GlamourPresetEntry> presetEntries;

    // Diagnostics the tests read: how often the engine handed presets and faces were shown, the
    // effects last handed, and the search's requests in order.
    EffectList presets;
    int setPresetsCalls = 0;
    int faceValuesLoaded = 0;
    QStringList searchCalls;

signals:
    void valueChanged();
    void completeButtonClicked();
    void setQuestionLink(const QString &link);

public slots:
    void cancel();
    void innerValueChanged();
    void reset();

private slots:
    void on_autoSkinToneCheckBox_clicked(bool checked);
    void on_listWidget_itemClicked(QListWidgetItem *item);
    void on_addPresetButton_2_clicked();
    void on_allFaceCheckBox_toggled(bool checked);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void faceChosen(int face, const Preset &preset) override;

private:
    void showRecord(const GlamourPreset &record, bool blockSliders);
    void focusGroup(const char *name, QWidget *from, QWidget *to);
    void report(const QString &action);

    Ui::GlamourWidget *ui = nullptr;
    QPointer<BasicCorrectionWidget> m_basic;
};
