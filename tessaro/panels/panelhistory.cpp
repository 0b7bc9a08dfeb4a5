/*
 * Takes a geometry or crop step back out of the history, moving the entries, the position and the
 * edit state together.
 */
#include "panels/panelhistory.h"

#include "presets/document.h"
#include "presets/packedpicture.h"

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
    // The step before may keep its pictures packed: they come back first.
    Preset unpacked = before;
    // Unpacking works on a copy, so a failure returns with the history, the position and the edit
    // state untouched.
    if (!PackedPictures::unpack(unpacked))
        return false;
    doc->history.removeLast();
    doc->historyPos = p - 1;
    doc->history[p - 1] = unpacked;
    doc->preset = unpacked;
    return true;
}

} // namespace PanelHistory
