/*
 * Turns the engine's current mode into a receiving tool plus a set of flags, and delivers view
 * events by both. The mouse and key handlers read the document and mode from the engine on every
 * event, and drop it without a document, while panning or for a mode outside the table.
 * canvasTool() then names the receiver, while routeOf() tells whether it wants the event and which
 * repaint follows. Two modes bypass the tools and go to callbacks registered with setMagnifier().
 * Double clicks ignore the mode and hit-test texts and cliparts directly. Apart from input, the
 * engine's aboutToCompute signal makes the router write pending tool edits into the document.
 */
#include "tools/toolrouter.h"

#include "engine/engine.h"
#include "presets/document.h"
#include "presets/toolmode.h"
#include "tools/canvastool.h"
#include "tools/clipart.h"
#include "tools/coloringtool.h"
#include "tools/crop.h"
#include "tools/facepicker.h"
#include "tools/fgextracttool.h"
#include "tools/geometry.h"
#include "tools/graduated.h"
#include "tools/label.h"
#include "tools/patch.h"
#include "tools/radialgradient.h"
#include "tools/redeyestool.h"
#include "tools/spotremoval.h"
#include "tools/sunrays.h"
#include "tools/toolset.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

// Guards every index into m_overrides and m_magnifiers, which hold exactly ToolMode::Count
// entries: 0 to Count - 1 pass, negative modes and Count itself do not.
bool inRoutedRange(int mode)
{
    return mode >= 0 && mode < ToolMode::Count;
}

// Modes whose mouse input goes to a panel's magnifier instead of a canvas tool.
bool magnifierMode(int mode)
{
    return mode == ToolMode::ColorCorrection || mode == ToolMode::Denoise;
}

} // namespace

// The braces fill Route in declaration order: mouse, key, baseKey, overlay, repaint. Crop's {true,
// false, false, true, CpuView} thus takes the mouse and draws an overlay but gets no keys. A new
// field in Route has to go last, or every row here shifts.
ToolRouter::Route ToolRouter::routeOf(int mode)
{
    switch (mode) {
    case ToolMode::Crop:
        return {true, false, false, true, Repaint::CpuView};
    case ToolMode::Geometry:
        // Geometry only draws its overlay through the router; with mouse and key off, the handlers
        // return before any repaint.
        return {false, false, false, true, Repaint::None};
    case ToolMode::Label:
    case ToolMode::Clipart:
        return {true, true, false, true, Repaint::ActiveView};
    case ToolMode::SpotRemoval:
    case ToolMode::HealingBrush:
    case ToolMode::AdjustmentBrush:
    case ToolMode::RedEyes:
    case ToolMode::FgExtract:
        return {true, true, false, true, Repaint::CpuView};
    case ToolMode::GraduatedFilter:
    case ToolMode::RadialFilter:
        return {true, true, true, true, Repaint::CpuView};
    case ToolMode::Glamour:
    case ToolMode::FacePlastic:
    case ToolMode::Patch:
    case ToolMode::Coloring:
        return {true, false, false, true, Repaint::CpuView};
    case ToolMode::Sunrays:
        return {true, false, false, true, Repaint::ActiveView};
    default:
        // All flags false and no repaint. The magnifier modes end up here too, so their callers
        // must test magnifierMode() before looking at the route.
        return {};
    }
}

ToolRouter::ToolRouter(Engine *engine, ToolSet *tools, QObject *parent)
    : QObject(parent), m_engine(engine), m_tools(tools), m_overrides(ToolMode::Count),
      m_magnifiers(ToolMode::Count)
{
    // Direct, so the pending edit is in the document before the emit returns and the engine goes
    // on to compute; a queued slot would run too late for that render.
    connect(engine, &Engine::aboutToCompute, this, &ToolRouter::takePendingEdit,
            Qt::DirectConnection);
}

CanvasTool *ToolRouter::canvasTool(int mode) const
{
    if (!inRoutedRange(mode))
        return nullptr;
    // An override wins over the built-in tool and works even without a ToolSet.
    if (CanvasTool *tool = m_overrides.at(mode))
        return tool;
    if (!m_tools)
        return nullptr;
    switch (mode) {
    case ToolMode::Crop: return m_tools->cropTool();
    case ToolMode::Geometry: return m_tools->geometryTool();
    case ToolMode::Label: return m_tools->label();
    case ToolMode::SpotRemoval: return m_tools->spotRemoval();
    case ToolMode::HealingBrush: return m_tools->healingBrush();
    case ToolMode::AdjustmentBrush: return m_tools->adjustmentBrush();
    case ToolMode::GraduatedFilter: return m_tools->graduated();
    case ToolMode::RadialFilter: return m_tools->radialGradient();
    // Both face modes share one picker, so whatever it holds carries over between them.
    case ToolMode::Glamour:
    case ToolMode::FacePlastic: return m_tools->facePicker();
    case ToolMode::RedEyes: return m_tools->redEyesTool();
    case ToolMode::FgExtract: return m_tools->fgExtract();
    case ToolMode::Clipart: return m_tools->clipart();
    case ToolMode::Sunrays: return m_tools->sunrays();
    case ToolMode::Patch: return m_tools->patch();
    case ToolMode::Coloring: return m_tools->coloringTool();
    default: return nullptr;
    }
}

// Null removes the override and brings the ToolSet's own tool back; a mode out of range is
// ignored.
void ToolRouter::setCanvasTool(int mode, CanvasTool *tool)
{
    if (inRoutedRange(mode))
        m_overrides[mode] = tool;
}

void ToolRouter::setMagnifier(int mode, Magnifier magnifier)
{
    if (inRoutedRange(mode))
        m_magnifiers[mode] = std::move(magnifier);
}

// The engine's mode chooses the tool, while the edit goes into the document that came with the
// signal. Label and patch are taken straight from the ToolSet, so an override set for those modes
// is not asked here; the region modes do go through canvasTool(), and the cast skips an override
// that is no SpotRemoval.
void ToolRouter::takePendingEdit(Document *document)
{
    switch (m_engine->mode()) {
    case ToolMode::Label:
        if (Label *label = m_tools ? m_tools->label() : nullptr)
            label->updateSelected(document);
        break;
    case ToolMode::SpotRemoval:
    case ToolMode::HealingBrush:
    case ToolMode::AdjustmentBrush:
    case ToolMode::GraduatedFilter:
    case ToolMode::RadialFilter:
        // The region tools of these modes, the radial filter taking the graduated filter's turn.
        if (auto *tool = qobject_cast<SpotRemoval *>(canvasTool(m_engine->mode())))
            tool->takeParameters(document);
        break;
    case ToolMode::Patch:
        if (Patch *patch = m_tools ? m_tools->patch() : nullptr)
            patch->takeParameters(document);
        break;
    default:
        break;
    }
}

void ToolRouter::repaintView(Repaint repaint) const
{
    if (repaint == Repaint::None)
        return;
    // CpuView stands for a repaint that only the CPU view needs, so it is dropped while the GPU is
    // in use; ActiveView repaints in both cases.
    if (repaint == Repaint::CpuView && m_engine->usesGpu())
        return;
    if (QWidget *view = m_tools ? m_tools->views().activeWidget() : nullptr)
        view->update();
}

void ToolRouter::routeMouse(QMouseEvent *event, MouseStep step)
{
    Document *doc = m_engine->currentDocument();
    const int mode = m_engine->mode();
    if (!doc || m_engine->panning || !inRoutedRange(mode))
        return;

    // Has to come before the route lookup: routeOf() has no mouse flag for these modes and the
    // event would be lost.
    if (magnifierMode(mode)) {
        if (step == MouseStep::Release)
            return;
        // The press (the new centre of a magnifier's region while it selects) and the move.
        const Magnifier &magnifier = m_magnifiers.at(mode);
        // Either callback of a magnifier may be empty, and calling an empty std::function throws.
        // The last argument is true for a press and false for a move.
        if (magnifier.mouse)
            magnifier.mouse(event, doc, step == MouseStep::Press);
        if (mode == ToolMode::ColorCorrection)
            repaintView(Repaint::ActiveView);
        repaintView(Repaint::ActiveView);
        return;
    }

    const Route route = routeOf(mode);
    CanvasTool *tool = canvasTool(mode);
    if (!route.mouse || !tool)
        return;
    switch (step) {
    case MouseStep::Press: tool->mousePressEvent(event, doc); break;
    case MouseStep::Move: tool->mouseMoveEvent(event, doc); break;
    case MouseStep::Release: tool->mouseReleaseEvent(event, doc); break;
    }
    // Comes after the tool has handled the event, so the scheduled paint shows its new state.
    repaintView(route.repaint);
}

void ToolRouter::mousePressEvent(QMouseEvent *event)
{
    routeMouse(event, MouseStep::Press);
}

void ToolRouter::mouseMoveEvent(QMouseEvent *event)
{
    routeMouse(event, MouseStep::Move);
}

void ToolRouter::mouseReleaseEvent(QMouseEvent *event)
{
    routeMouse(event, MouseStep::Release);
}

void ToolRouter::keyPressEvent(QKeyEvent *event)
{
    Document *doc = m_engine->currentDocument();
    const int mode = m_engine->mode();
    if (!doc || m_engine->panning || !inRoutedRange(mode))
        return;
    const Route route = routeOf(mode);
    CanvasTool *tool = canvasTool(mode);
    if (!route.key || !tool)
        return;
    // The graduated and radial filters delete their selected object like the region tools.
    auto *regionTool = route.baseKey ? qobject_cast<SpotRemoval *>(tool) : nullptr;
    // The qualified name switches off virtual dispatch: the base handler runs even where the
    // filter's class overrides it. Without baseKey, or when an override tool is no SpotRemoval,
    // regionTool is null and the tool's own handler gets the key.
    if (regionTool)
        regionTool->SpotRemoval::keyPressEvent(event, doc);
    else
        tool->keyPressEvent(event, doc);
    repaintView(route.repaint);
}

void ToolRouter::drawOverlay(QWidget *view)
{
    Document *doc = m_engine->currentDocument();
    const int mode = m_engine->mode();
    if (!doc || !inRoutedRange(mode))
        return;
    // Drawn also while panning; repaints nothing.
    if (magnifierMode(mode)) {
        const Magnifier &magnifier = m_magnifiers.at(mode);
        if (magnifier.drawFrame)
            magnifier.drawFrame(view, doc);
        return;
    }
    CanvasTool *tool = canvasTool(mode);
    if (routeOf(mode).overlay && tool)
        tool->drawUi(view, doc);
}

void ToolRouter::mouseDoubleClickEvent(QMouseEvent *event)
{
    Document *doc = m_engine->currentDocument();
    if (!doc || !event || !m_tools)
        return;
    // The hit tests take whole pixels, so the position is rounded, not cut: 10.6 becomes 11.
    const QPoint at(qRound(event->localPos().x()), qRound(event->localPos().y()));
    Label *label = m_tools->label();
    if (label && label->labelAt(at, true) >= 0) {
        // The mode is requested first, then the same event goes straight to the label as a press,
        // past routeMouse() and its mode and panning checks.
        emit m_engine->toolRequested(ToolMode::Label);
        label->mousePressEvent(event, doc);
    }
    // Read again because slots of toolRequested may have changed the current document.
    doc = m_engine->currentDocument();
    Clipart *clipart = m_tools->clipart();
    if (doc && clipart && clipart->clipartAt(at, true, doc, doc->preset.clipartPresets) >= 0) {
        emit m_engine->toolRequested(ToolMode::Clipart);
        emit clipartChosen();
        clipart->mousePressEvent(event, doc, doc->preset.clipartPresets);
    }
}

// Asks the ToolSet's own tools whatever the current mode is; tools set with setCanvasTool() are
// not consulted.
bool ToolRouter::isDragging() const
{
    if (!m_tools)
        return false;
    if (m_tools->label() && m_tools->label()->isDragging())
        return true;
    if (m_tools->clipart() && m_tools->clipart()->isDragging())
        return true;
    if (m_tools->sunrays() && m_tools->sunrays()->isDragging())
        return true;
    return false;
}
