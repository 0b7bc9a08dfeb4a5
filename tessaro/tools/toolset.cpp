/*
 * Owns the canvas tools and ties them to the edit state, the views and the engine. The constructor
 * gives each region tool an accessor to its list in a document, hands the canvas tools the shared
 * m_views and connects the engine's signals. From then on the engine drives the private handlers,
 * which reset, restore or deselect tools as modes and history change. Every handler tests a tool
 * pointer before using it, so a tool that is null is simply left out.
 */
#include "tools/toolset.h"

#include "app/logcolors.h"
#include "app/makeowned.h"
#include "engine/engine.h"
#include "presets/document.h"
#include "presets/toolmode.h"
#include "tools/clipart.h"
#include "tools/coloringtool.h"
#include "tools/crop.h"
#include "tools/denoise.h"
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

ToolSet::ToolSet(Engine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_cropTool(makeOwned<Crop>("cropTool"))
    , m_patch(makeOwned<Patch>("patch"))
    , m_spotRemoval(makeOwned<SpotRemoval>("spotRemoval"))
    , m_healingBrush(makeOwned<SpotRemoval>("healingBrush"))
    , m_adjustmentBrush(makeOwned<SpotRemoval>("adjustmentBrush"))
    , m_graduated(makeOwned<Graduated>("graduated"))
    , m_radialGradient(makeOwned<RadialGradient>("radialGradient"))
    , m_label(makeOwned<Label>("label"))
    , m_facePicker(makeOwned<FacePicker>("facePicker"))
    , m_redEyesTool(makeOwned<RedEyesTool>("redEyesTool"))
    , m_fgExtract(makeOwned<FgExtract>("fgExtract"))
    , m_denoise(makeOwned<Denoise>("denoise"))
    , m_clipart(makeOwned<Clipart>("clipart"))
    , m_sunrays(makeOwned<Sunrays>("sunrays"))
    , m_coloringTool(makeOwned<ColoringTool>("coloringTool"))
    , m_geometryTool(makeOwned<Geometry>("geometryTool"))
{
    // Each region tool edits its own list of the document's edit state.
    if (m_spotRemoval)
        m_spotRemoval->setRegionAccessor([](Document *d) { return &d->preset.spotRemovalPreset; });
    // Spot removal, healing and adjustment brush are three objects of one class, and the accessor
    // is what tells their data apart. It takes the document on each call and returns the address
    // of a list inside it, so no tool is bound to one document.
    if (m_healingBrush)
        m_healingBrush->setRegionAccessor([](Document *d) { return &d->preset.healingBrushPreset; });
    if (m_adjustmentBrush)
        m_adjustmentBrush->setRegionAccessor(
            [](Document *d) { return &d->preset.spotAdjustmentPreset; });
    if (m_graduated)
        m_graduated->setRegionAccessor([](Document *d) { return &d->preset.graduatedPreset; });
    if (m_radialGradient)
        m_radialGradient->setRegionAccessor([](Document *d) { return &d->preset.radialPreset; });

    // The tools receive the address of m_views. That member is declared before them in the header,
    // so it is destroyed after them and the address holds for their whole life. The list type is
    // spelled out because pointers to different classes would not deduce to one; denoise is not in
    // it.
    for (CanvasTool *tool : std::initializer_list<CanvasTool *>{
             m_cropTool.get(), m_patch.get(), m_spotRemoval.get(), m_healingBrush.get(),
             m_adjustmentBrush.get(), m_graduated.get(), m_radialGradient.get(), m_label.get(),
             m_facePicker.get(), m_redEyesTool.get(), m_fgExtract.get(), m_clipart.get(),
             m_sunrays.get(), m_coloringTool.get(), m_geometryTool.get()})
        if (tool)
            tool->setViews(&m_views);

    // Direct connections: the engine goes on with what the tools did.
    connect(engine, &Engine::modeEntered, this, &ToolSet::modeEntered, Qt::DirectConnection);
    // The handler gets the emitter's own Preset by reference and may change it, which also calls
    // for a direct call during the emit.
    connect(engine, &Engine::toolsReset, this, &ToolSet::toolsReset, Qt::DirectConnection);
    connect(engine, &Engine::baseReset, this, &ToolSet::baseReset, Qt::DirectConnection);
    connect(engine, &Engine::historyRestoring, this, &ToolSet::historyRestoring, Qt::DirectConnection);
    connect(engine, &Engine::historyRestored, this, &ToolSet::historyRestored, Qt::DirectConnection);
    // Passing `this` as context ends the connection when the ToolSet is destroyed, so the lambda
    // cannot run on a dead object.
    connect(engine, &Engine::facesBaked, this, [this] {
        if (m_facePicker)
            m_facePicker->resetSelection();
    }, Qt::DirectConnection);
}

// Defined here, where the tool classes are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
ToolSet::~ToolSet() = default;

// Null tools are left out, so a position in the result does not identify a tool. The casts give
// the braced list one element type.
QVector<SpotRemoval *> ToolSet::regionTools() const
{
    QVector<SpotRemoval *> tools;
    for (SpotRemoval *tool : {m_spotRemoval.get(), m_healingBrush.get(), m_adjustmentBrush.get(),
                              static_cast<SpotRemoval *>(m_graduated.get()),
                              static_cast<SpotRemoval *>(m_radialGradient.get())})
        if (tool)
            tools.append(tool);
    return tools;
}

void ToolSet::modeEntered(int mode)
{
    // The crop tool opens on the state's crop (its local history starts here).
    if (mode == ToolMode::Crop && m_cropTool && m_engine->currentDocument()
        && ToolMode::traits(mode).localHistory == ToolMode::LocalHistory::Open)
        m_cropTool->restore();
}

// Clears what the tools hold themselves. The clipart tool also gets the list from the preset
// carried by the signal, not from the engine's current document.
void ToolSet::toolsReset(Preset &preset)
{
    for (SpotRemoval *tool : regionTools())
        tool->clearRegions();
    if (m_patch)
        m_patch->reset();
    if (m_label)
        m_label->reset();
    if (m_clipart)
        m_clipart->reset(preset.clipartPresets);
}

// Outside crop mode the crop tool is left alone.
void ToolSet::baseReset()
{
    if (m_engine->mode() == ToolMode::Crop && m_cropTool)
        m_cropTool->reset();
}

// The clipart selection is dropped on every step, since an index into the old list may not fit the
// restored one. The label's is dropped only when the preset being restored is in Label mode,
// whatever mode the engine is in.
void ToolSet::historyRestoring(const Preset &preset)
{
    if (m_clipart)
        m_clipart->resetSelection();
    if (preset.mode == ToolMode::Label && m_label) {
        m_label->resetSelection();
        // Emits the label's own signal from outside, which Qt allows because signals are public
        // functions.
        emit m_label->setEnableControl(false);
    }
}

void ToolSet::historyRestored(Document *document, bool loadBackground)
{
    if (!loadBackground || !m_fgExtract)
        return;
    if (!m_fgExtract->loadBackground(document, false)) {
        // The picture is gone: the state names the colour background it now shows.
        document->preset.fgExtractPreset.bgPath.clear();
        // Path and mode are changed before updateToneColor(), which is handed the same document
        // and must find the new state there.
        document->preset.fgExtractPreset.toneMode = 0;
        m_fgExtract->updateToneColor(document);
    }
}
