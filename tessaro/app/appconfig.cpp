/*
 * Carries three boolean preferences between the shared record and QSettings; the overloads without
 * arguments open the default store and hand it on.
 */
#include "app/appconfig.h"

#include <QSettings>

namespace {
const char *const kGroup = "Preferences";
const char *const kUseGpu = "useGpu";
const char *const kSpotRemovalMarkers = "spotRemovalMarkers";
const char *const kHealingBrushMarkers = "healingBrushMarkers";

void readBool(QSettings &settings, const char *key, bool &field)
{
    const QString k = QString::fromLatin1(key);
    // Text from an ini file converts too: "false", "0" or empty gives false, other text true.
    if (settings.contains(k))
        field = settings.value(k).toBool();
}
} // namespace

AppConfig &AppConfig::instance()
{
    static AppConfig config;
    return config;
}

void AppConfig::load(QSettings &settings)
{
    // Keys become "Preferences/useGpu" and so on; endGroup must match, or the caller's settings
    // would keep the prefix.
    settings.beginGroup(QString::fromLatin1(kGroup));
    readBool(settings, kUseGpu, useGpu);
    readBool(settings, kSpotRemovalMarkers, spotRemovalMarkers);
    readBool(settings, kHealingBrushMarkers, healingBrushMarkers);
    settings.endGroup();
}

void AppConfig::load()
{
    QSettings settings;
    load(settings);
}

void AppConfig::save(QSettings &settings) const
{
    settings.beginGroup(QString::fromLatin1(kGroup));
    settings.setValue(QString::fromLatin1(kUseGpu), useGpu);
    settings.setValue(QString::fromLatin1(kSpotRemovalMarkers), spotRemovalMarkers);
    settings.setValue(QString::fromLatin1(kHealingBrushMarkers), healingBrushMarkers);
    settings.endGroup();
}

void AppConfig::save() const
{
    // Found by the application's organization and name, so those must be set first; its destructor
    // writes out pending changes.
    QSettings settings;
    save(settings);
}
