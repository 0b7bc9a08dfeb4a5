#pragma once
// The canvas tools of the main window, made together. The engine tells them what happened by its
// signals (a mode entered, the tools reset, a history step restored, the faces baked); the window,
// the panels and the router take them from here.

#include "engine/editview.h"

#include <QObject>
#include <QVector>

#include <memory>

class Clipart;
class ColoringTool;
class Crop;
class Denoise;
class Document;
class Engine;
class FacePicker;
class FgExtract;
class Geometry;
class Graduated;
class Label;
class Patch;
class Preset;
class RadialGradient;
class RedEyesTool;
class SpotRemoval;
class Sunrays;

class ToolSet : public QObject {
    Q_OBJECT
public:
    explicit ToolSet(Engine *engine, QObject *parent = nullptr);
    ~ToolSet() override;

    Crop *cropTool() const { return m_cropTool.get(); }
    Patch *patch() const { return m_patch.get(); }
    SpotRemoval *spotRemoval() const { return m_spotRemoval.get(); }
    SpotRemoval *healingBrush() const { return m_healingBrush.get(); }
    SpotRemoval *adjustmentBrush() const { return m_adjustmentBrush.get(); }
    Graduated *graduated() const { return m_graduated.get(); }
    RadialGradient *radialGradient() const { return m_radialGradient.get(); }
    Label *label() const { return m_label.get(); }
    Geometry *geometryTool() const { return m_geometryTool.get(); }
    FacePicker *facePicker() const { return m_facePicker.get(); }
    RedEyesTool *redEyesTool() const { return m_redEyesTool.get(); }
    FgExtract *fgExtract() const { return m_fgExtract.get(); }
    Denoise *denoise() const { return m_denoise.get(); }
    Clipart *clipart() const { return m_clipart.get(); }
    Sunrays *sunrays() const { return m_sunrays.get(); }
    ColoringTool *coloringTool() const { return m_coloringTool.get(); }

    // The tools that keep regions in the edit state: spot removal, healing, adjustment brush and
    // the graduated and radial filters.
    QVector<SpotRemoval *> regionTools() const;

    // The window's views: the tools paint over and repaint the one the user sees.
    void setViews(const EditViews &views) { m_views = views; }
    const EditViews &views() const { return m_views; }

private:
    void modeEntered(int mode);
    void toolsReset(Preset &preset);
    void baseReset();
    void historyRestoring(const Preset &preset);
    void historyRestored(Document *document, bool loadBackground);

    Engine *m_engine;
    EditViews m_views;
    // Made in this order.
    std::unique_ptr<Crop> m_cropTool;
    std::unique_ptr<Patch> m_patch;
    std::unique_ptr<SpotRemoval> m_spotRemoval;
    std::unique_ptr<SpotRemoval> m_healingBrush;
    std::unique_ptr<SpotRemoval> m_adjustmentBrush;
    std::unique_ptr<Graduated> m_graduated;
    std::unique_ptr<RadialGradient> m_radialGradient;
    std::unique_ptr<Label> m_label;
    std::unique_ptr<FacePicker> m_facePicker;
    std::unique_ptr<RedEyesTool> m_redEyesTool;
    std::unique_ptr<FgExtract> m_fgExtract;
    std::unique_ptr<Denoise> m_denoise;
    std::unique_ptr<Clipart> m_clipart;
    std::unique_ptr<Sunrays> m_sunrays;
    std::unique_ptr<ColoringTool> m_coloringTool;
    std::unique_ptr<Geometry> m_geometryTool;
};
