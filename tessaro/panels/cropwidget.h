#pragma once
// The crop panel: the proportion tiles (free, the photo's own, the ratio lists, a custom
// proportion typed in the proportion dialog), the portrait switch, the composition guide, the
// rotation slider, box and quarter turns, "Reset all", Apply and Cancel. It does not crop: it
// writes its choices into the crop part of the current edit state and drives the crop tool
// through the signals it connects when handed the tools; it pushes the proportion and the guide
// into the tool whenever they change, and shows what the tool reports back.

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include "presets/preset.h"

class Crop;
class EnterProportionDialog;
class QListWidgetItem;

class ToolSet;

namespace Ui {
class CropWidget;
}

// One proportion tile.
struct CropRatio {
    int width = -1;  // -1 free, 0 the photo's own
    int height = 0;  // 0 free, -1 the photo's own
    QString name;    // translated
    QImage icon;     // m x m, m = trunc(80 x dpiFactor), ARGB32
    bool vertical = false; // read from the portrait list
    QListWidgetItem *item = nullptr; // null while the list does not show the entry
};

class CropWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned); the panel drives the crop tool from then on and
    // keeps it told of the proportion and the guide.
    void setTools(ToolSet *tools);
    explicit CropWidget(QWidget *parent = nullptr);
    ~CropWidget() override;

    // The tool-panel pattern.
    void readPreset(Preset &preset);
    void setPreset(const Preset &preset);
    void setDefault(const Preset &preset);
    void backupPreset();
    const Preset &backup() const { return m_backup; }
    // The copy of the tool's opening, to let go of its pictures once the tool is left.
    Preset &backupToRelease() { return m_backup; }

    // Selects "Free aspect ratio" without any signal.
    void resetRatio();
    void setVerticalChecked(bool on);
    // The composition guide: 0 none, 1 thirds, 2 grid, 3 diagonal, 4 triangle, 5 golden ratio,
    // 6 golden spiral.
    int gridIndex() const;
    // The chosen proportion: (-1, 0) free or none, (0, -1) the photo's own, else width : height
    // (a side more than 25 times the other is brought to 25 : 1).
    QSize currentRatio() const;
    void rotateRight();
    void rotateLeft();
    // Leaves the tool as Cancel does (a history state of another tool was restored).
    void cancelOnHistoryRestore();
    void highlightRotate();
    void highlightRotateLeft();
    void highlightRotateRight();

    // Rebuilds the tiles for the portrait switch's state, keeping the selection by name.
    void updateRatioList();
    // The custom width x height row stays hidden: the proportion dialog edits that entry.
    void updateProportionRow();
    void hideProportionRow();

    const QVector<CropRatio> &ratios() const { return m_ratios; }
    EnterProportionDialog *proportionDialog() const { return m_dialog; }

    // Slider position <-> angle in degrees: fine steps near 0, +-425 covering +-180.
    static double sliderToAngle(int value);
    static int angleToSlider(float angle);

signals:
    void completeButtonClicked();
    void valueChanged();
    void angleChanged(float angle);
    void reset();
    // The view re-fits the frame to a new proportion at its next paint.
    void viewRepaintRequested();

public slots:
    void cancel();

private slots:
    void on_rotateSlider_valueChanged(int value);
    void on_rotateSpinBox_valueChanged(double arg1);
    void on_rotateRightButton_clicked();
    void on_rotateLeftButton_clicked();
    void on_wSpinBox_valueChanged(int arg1);
    void on_hSpinBox_valueChanged(int arg1);
    void on_cropListWidget_itemClicked(QListWidgetItem *item);
    void enterProportionDialogClosed();
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    ToolSet *m_tools = nullptr;
    // The tool the proportion and the guide are pushed into (the last one handed over).
    QPointer<Crop> m_pushTarget;
    void pushRatio();
    void pushGrid();
    void readRatio();
    void readRatioFile(bool vertical, const QString &path);
    int entryOf(const QListWidgetItem *item) const;
    float sliderAngle() const;
    void quarterTurn(bool right);

    Preset m_backup;
    Ui::CropWidget *ui;
    QVector<CropRatio> m_ratios;
    EnterProportionDialog *m_dialog = nullptr;
};
