#pragma once
// The patch panel: one line of instructions, a short tutorial animation on the first openings,
// "Reset all", Apply and Cancel. The gesture is the canvas tool's; the panel keeps the patch list
// of the tool's opening for Cancel and resets the tool.

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include "presets/regionpreset.h"

class Preset;
class QMovie;

class ToolSet;

namespace Ui {
class PatchWidget;
}

class PatchWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools) { m_tools = tools; }
    explicit PatchWidget(QWidget *parent = nullptr);
    ~PatchWidget() override;

    // The tool opens: counts the opening ("PatchTutorCount") and keeps the list and the history
    // position for Cancel.
    void activate(const QVector<RegionPreset> &patches);
    // As many patches as at the opening, each equal by its adjustments (outlines and images are
    // not compared).
    bool isUnchanged(const QVector<RegionPreset> &patches) const;

    // The tool-panel hooks: the panel has no parameters.
    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(const Preset &preset) { Q_UNUSED(preset) }
    void setDefaultPreset() {}

    // The tutorial animation, null when it is not shown.
    QMovie *tutorial() const { return tutorialMovie; }
    QWidget *tutorialLabel() const;

    QVector<RegionPreset> savedPatches;
    int savedHistoryPos = -1;
    // The GPU preference when the tool opened.
    bool gpuWasOn = false;

signals:
    void completeButtonClicked();
    void valueChanged();
    void resetSignal();
    void setQuestionLink(QString link);

public slots:
    void cancel();
    void reset();
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    ToolSet *m_tools = nullptr;
    void resetTool();
    Ui::PatchWidget *ui;
    QImage infoImage;
    QMovie *tutorialMovie = nullptr;
};
