#pragma once
// Apply and Cancel reports of the tool panels.
//
// STAND-IN for the application's usage hook (UsageTracker::reportEvent), which reports nothing in
// this system either: the panels call report() with the tool's tag and action, padded here to the
// hook's nine texts. Tests install a sink to see what a panel reported.

#include <QString>
#include <QStringList>

#include <functional>

class Preset;

namespace PanelUsage {

using Sink = std::function<void(const QStringList &texts)>;

// Passes (tag, action, seven empty texts) to the sink, if one is installed.
void report(const QString &tag, const QString &action);
// Reports `action`, or "No_Changed" when the current document's edit state equals `backup`
// (floats within the edit-state tolerances). Nothing without a document.
void reportTool(const QString &tag, const QString &action, const Preset &backup);
// Installs the sink; an empty function removes it.
void setSink(Sink sink);

} // namespace PanelUsage
