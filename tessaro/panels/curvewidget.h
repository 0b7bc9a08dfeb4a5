#pragma once
// The curves tool's panel: the curve editor, a channel selector, the curve presets read from
// "curvePresets/*.json", "Reset all" and Apply / Cancel.
//
// The editor holds the curves while a photo is open: every readPreset copies them into the edit
// state, so code that changes the current curves elsewhere shows them here (setPreset) before the
// next compute.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "presets/preset.h"

namespace Ui {
class CurveWidget;
}

class CurveView;

class BasicCorrectionWidget;

class CurveWidget : public QWidget {
    Q_OBJECT
public:
    explicit CurveWidget(QWidget *parent = nullptr);
    // The basic tab whose automatic improvement a value set by hand ends.
    void setBasicTab(BasicCorrectionWidget *basic);
    ~CurveWidget() override;

    // The edit state's curves become the editor's.
    void readPreset(Preset &preset);
    // Shows the curves with the panel's and the editor's signals blocked.
    void setPreset(Preset &preset);
    // Shows the curves without blocking anything (once, while the main window builds).
    void setDefault(Preset &preset);
    // Keeps a copy of the open photo's edit state for Cancel and for Apply's comparison.
    void backupPreset();
    // Chooses a row of the presets list, which loads that preset.
    void selectPreset(int index);
    // Fills the presets list from the folder; the first row is "Custom..." (identity curves).
    void loadPresets();

    CurveView *curveView() const;
    // The curves the editor shows.
    CurvePreset currentCurves() const;
    const QList<CurvePreset> &presets() const { return presetCurves; }

    // Folder of the preset files, relative to the working folder.
    static const char *const PresetFolder;

    // The edit state when the tool opened: what Cancel restores and Apply compares with.
    Preset backup;

public slots:
    void resetChannelBox();
    void resetPresetComboBox();
    void cancel();
    void reset();
    void innerValueChanged();

signals:
    void valueChanged();
    // A hand-made curve ends the colour tab's automatic correction.
    void colorAutoCorrectionEnded();
    void completeButtonClicked();
    void setQuestionLink(QString link);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_channelComboBox_currentIndexChanged(int index);
    void on_presetsComboBox_currentIndexChanged(int index);
    void on_allChannelCheckBox_toggled(bool checked);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_addButton_clicked();

private:
    // The usage report of Apply or Cancel: "No_Changed" while the state equals the backup.
    void reportUsage(const QString &action);

    Ui::CurveWidget *ui;
    QList<CurvePreset> presetCurves;
    QPointer<BasicCorrectionWidget> m_basic;
};
