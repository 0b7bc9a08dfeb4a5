#pragma once
// The panel of the spot removal and healing brush tools (one instance each): the brush (size,
// feather, opacity) written into the working region, the tool's "Hide markers" preference,
// "Reset all", Apply and Cancel, which restores the tool's region list of the opening.

#include <QString>
#include <QVector>
#include <QWidget>

#include "panels/regionsession.h"
#include "presets/preset.h"
#include "presets/regionpreset.h"

class Document;
class ToolSet;

namespace Ui {
class SpotRemovalWidget;
}

class SpotRemovalWidget : public QWidget {
    Q_OBJECT
public:
    // The window's canvas tools (not owned).
    void setTools(ToolSet *tools) { m_tools = tools; }
    explicit SpotRemovalWidget(QWidget *parent = nullptr);
    ~SpotRemovalWidget() override;

    // Brush size (slider ÷ 10), feather and opacity into the working region.
    void readPreset(Preset &preset);
    // Changes nothing: selecting a region or showing a state keeps the panel's brush.
    void setPreset(const RegionPreset &region);
    // The sliders' double-click values from the working region (size × 10); values stay.
    void setDefaultPreset(const Preset &preset);
    // A wheel step: the size changes by delta pixels (within 0.1 .. 150), one valueChanged.
    void changeSize(int delta);
    // The size of a newly opened photo, in pixels; no valueChanged.
    void setSize(int size);
    void setTitle(const QString &text);
    QString title() const { return titleText; }
    void setMarkersChecked(bool checked);
    // Keeps the list and the history position of the tool's opening (with a document open).
    void saveRegions(const QVector<RegionPreset> &regions) { session.save(regions); }
    // As many regions as at the opening, each equal by its brush and adjustment values.
    bool isUnchanged(const QVector<RegionPreset> &regions) const { return session.isUnchanged(regions); }
    // The brush size shown, in image pixels.
    double brushSize() const;

    RegionSession session;

signals:
    void completeButtonClicked();
    void valueChanged();
    void markersChanged(bool value);
    void reset();
    void setQuestionLink(QString link);

public slots:
    void on_sizeSlider_valueChanged(int value);
    void on_sizeSpinBox_valueChanged(double arg1);
    void innerReset();
    void on_cancelButton_clicked();
    void on_applyButton_clicked();

private:
    // The region tool of the current mode; nothing outside spot removal and healing.
    RegionTool currentTool(Document *doc) const;

    ToolSet *m_tools = nullptr;
    Ui::SpotRemovalWidget *ui;
    QString titleText;
};
