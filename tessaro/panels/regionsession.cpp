/*
 * Maps a region tool mode to its list in the document and carries out the shared Apply and Cancel
 * steps. save() copies the list and the history position; the later calls compare the live list
 * with that copy or write the copy back. RegionTool only points into the document's preset, so it
 * must not outlive the document.
 */
#include "panels/regionsession.h"

#include "app/appconfig.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "panels/panelhistory.h"
#include "panels/regionlist.h"
#include "presets/document.h"
#include "presets/toolmode.h"
#include "tools/graduated.h"
#include "tools/radialgradient.h"
#include "tools/spotremoval.h"
#include "tools/toolset.h"

RegionTool regionTool(int mode, Document *doc, const ToolSet *tools)
{
    // Without a document the result has a null list, which reportApply() and cancel() check for.
    // Missing tools leave only the tool pointer null; the list stays usable.
    if (!doc)
        return {};
    Preset &p = doc->preset;
    switch (mode) {
    case ToolMode::SpotRemoval:
        return {QStringLiteral("SpotRemoval"), &p.spotRemovalPreset, tools ? tools->spotRemoval() : nullptr};
    case ToolMode::HealingBrush:
        return {QStringLiteral("HealingBrush"), &p.healingBrushPreset, tools ? tools->healingBrush() : nullptr};
    case ToolMode::AdjustmentBrush:
        return {QStringLiteral("AdjustmentBrush"), &p.spotAdjustmentPreset, tools ? tools->adjustmentBrush() : nullptr};
    case ToolMode::GraduatedFilter:
        return {QStringLiteral("GraduatedFilter"), &p.graduatedPreset, tools ? tools->graduated() : nullptr};
    case ToolMode::RadialFilter:
        return {QStringLiteral("RadialFilter"), &p.radialPreset, tools ? tools->radialGradient() : nullptr};
    default:
        return {};
    }
}

void RegionSession::save(const QVector<RegionPreset> &regions)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    savedRegions = regions;
    savedHistoryPos = doc->historyPos;
}

bool RegionSession::isUnchanged(const QVector<RegionPreset> &regions) const
{
    // Order matters: the same regions in another sequence count as a change.
    return sameRegions(regions, savedRegions);
}

void RegionSession::reportApply(const RegionTool &tool) const
{
    if (!tool.regions)
        return;
    UsageTracker::instance()->reportEvent(tool.tag, isUnchanged(*tool.regions) ? QStringLiteral("No_Changed")
                                                                               : QStringLiteral("Apply"));
}

void RegionSession::cancel(Document *doc, const RegionTool &tool, bool waitRender) const
{
    Engine *engine = Engine::instance();
    if (tool.regions) {
        // The comparison has to come before the list is overwritten, or every cancel would report
        // no change.
        UsageTracker::instance()->reportEvent(tool.tag, isUnchanged(*tool.regions) ? QStringLiteral("No_Changed")
                                                                                   : QStringLiteral("Cancel"));
        if (waitRender)
            engine->waitRenderer();
        *tool.regions = savedRegions;
        // Masks are rendered anew from the restored regions, so they match the values just put
        // back.
        for (RegionPreset &region : *tool.regions)
            region.renderMask();
        // The selection belonged to the list that was just replaced.
        if (tool.tool)
            tool.tool->deselectRegion();
    }
    // From here on the steps also run for a mode without a region list.
    engine->localHistoryClose();
    if (PanelHistory::dropGeometryStep(doc, savedHistoryPos))
        emit engine->setPreset(doc->preset);
    engine->showBaseImage(doc);
}
