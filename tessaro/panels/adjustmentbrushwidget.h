#pragma once
// The panel of three region tools: the adjustment brush (mode 14), the graduated filter (15) and
// the radial filter (16); the main window makes one instance per tool and hides what a tool does
// not use. It edits the working region of the current edit state (the template of new regions,
// which the canvas tool copies into the selected region), shows a region's values when the tool
// selects one, and ends the tool with Apply or Cancel; Cancel restores the tool's region list as
// it was when the tool opened.

#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include "panels/regionsession.h"
#include "presets/preset.h"
#include "presets/regionpreset.h"
#include "presets/rgb8.h"

class Document;
class ToolSet;

namespace Ui {
class AdjustmentBrushWidget;
}

class QKeyEvent;
class QMouseEvent;
class QSlider;

class AdjustmentBrushWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools) { m_tools = tools; }
    explicit AdjustmentBrushWidget(QWidget *parent = nullptr);
    ~AdjustmentBrushWidget() override;

    // Visible parts, set once by the main window per instance.
    void setBrushControlsVisible(bool visible);
    void setContrastVisible(bool visible);
    void setRadialControlsVisible(bool visible);
    // Removes the "Tone mapping" page; the two remaining tabs get a fixed width.
    void removeColorsTab();
    void setTitle(const QString &text);

    // Mouse-wheel resizing: the size slider moves by delta × 10, then valueChanged.
    void changeSize(int delta);
    // The brush size in pixels, without signals (the size pair still joins).
    void setSize(int pixels);
    // Shows a region's adjustments (not its brush), signals blocked.
    void setRegion(const RegionPreset &region);
    // Double-click defaults of the sliders, the tone colour, blend and inside/outside from the
    // edit state's working region.
    void setDefaultPreset(const Preset &preset);
    // Keeps the tool's list for Cancel (with a document open).
    void saveRegions(const QVector<RegionPreset> &regions) { session.save(regions); }
    // Writes every control into the working region.
    void readPreset(Preset &preset);
    // The list equals the one kept when the tool opened.
    bool isUnchanged(const QVector<RegionPreset> &regions) const { return session.isUnchanged(regions); }

    // The composition mode of each blend item, in list order.
    const QVector<int> &blendModeList() const { return blendModes; }
    bool isPicking() const { return picking; }

signals:
    void completeButtonClicked();
    void valueChanged();
    void reset();
    void setQuestionLink(QString link);

public slots:
    void on_sizeSlider_valueChanged(int value);
    void on_sizeSpinBox_valueChanged(double value);
    void on_sharpRadiusSlider_valueChanged(int value);
    void on_sharpRadiusSpinBox_valueChanged(double value);
    // Every adjustment back to its default (the brush stays), then `reset` clears the regions.
    void innerReset();
    void pickScreenColor();
    void releaseColorPicking();
    void on_cancelButton_clicked();
    void on_applyButton_clicked();

    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToolSet *m_tools = nullptr;
    // The region tool of the current mode; nothing outside modes 14 to 16.
    RegionTool currentTool(Document *doc) const;
    // The colour under the pointer into the tone colour, then valueChanged.
    void takeColorUnderCursor();

    RegionSession session;
    Ui::AdjustmentBrushWidget *ui;
    QSlider *highlightsSlider = nullptr;
    QSlider *shadowsSlider = nullptr;
    QSlider *whitesSlider = nullptr;
    QSlider *blacksSlider = nullptr;
    QVector<int> blendModes;
    bool picking = false;
    rgb8 colorBeforePicking{0, 0, 0};
};
