/*
 * Supplies the steps that catalogue threads have in common: ending a run, laying the automatic
 * improvement over a preset and drawing a caption, where a hook left empty is passed over.
 */
#include "loaders/catalogueloader.h"

#include <QCoreApplication>

#include "app/globals.h"

int previewIconSize()
{
    return int(135 * dpiFactor);
}

QString catalogueName(const QString &text)
{
    return QCoreApplication::translate("EffectsWidget", text.toUtf8().constData());
}

CatalogueLoader::CatalogueLoader(const QString &folder) : folder(folder) {}

void CatalogueLoader::halt()
{
    // The flag goes up before the wait; otherwise the wait would last until the run had worked
    // through its whole list.
    stop = true;
    wait();
}

void CatalogueLoader::improve(Preset &preset, const Preset &old, QImage &source) const
{
    if (preset.autoImprove.value == 0)
        return;
    if (hooks.autoImprove)
        hooks.autoImprove(preset, QSize(previewWidth, previewHeight), source);
    const Preset reference = old;
    preset.autoImprove.saveCurrent(reference);
    preset.autoImprove.applyTo(preset);
}

void CatalogueLoader::caption(Effect &item) const
{
    if (hooks.drawCaption)
        hooks.drawCaption(item);
}
