#include "panels/panelhistory.h"

#include "presets/document.h"

namespace PanelHistory {

bool dropGeometryStep(Document *doc, int kept)
{
    const int p = doc->historyPos;
    if (p <= 0 || p == kept || p >= doc->history.size())
        return false;
    const Preset &last = doc->history.at(p);
    const Preset &before = doc->history.at(p - 1);
    if (last.geometryPreset.isEqual(before.geometryPreset) && last.cropPreset.isEqual(before.cropPreset))
        return false;
    doc->history.removeLast();
    doc->historyPos = p - 1;
    doc->preset = doc->history.at(p - 1);
    return true;
}

} // namespace PanelHistory
