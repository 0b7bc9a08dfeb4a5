#include "panels/usagereport.h"

#include "engine/document.h"
#include "engine/engine.h"

namespace {

PanelUsage::Sink &sink()
{
    static PanelUsage::Sink installed;
    return installed;
}

} // namespace

namespace PanelUsage {

void report(const QString &tag, const QString &action)
{
    if (!sink())
        return;
    QStringList texts{tag, action};
    while (texts.size() < 9)
        texts << QString();
    sink()(texts);
}

void reportTool(const QString &tag, const QString &action, const Preset &backup)
{
    const Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const bool unchanged = doc->preset.isEqual(backup, false, false, false);
    report(tag, unchanged ? QStringLiteral("No_Changed") : action);
}

void setSink(Sink installed)
{
    sink() = std::move(installed);
}

} // namespace PanelUsage
