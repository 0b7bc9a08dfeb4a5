#pragma once
// What a tool panel does with the history once the tool's own local history is closed.

class Document;

namespace PanelHistory {

// When the current history entry changed the geometry or the crop against the entry before it,
// that step is no edit of the tool: drops the last entry and makes the one before current (the
// document's edit state included). Nothing at position `kept` (-1 for none), at the first entry
// or out of range. Returns whether it dropped one; announcing the new state is the caller's.
bool dropGeometryStep(Document *doc, int kept = -1);

} // namespace PanelHistory
