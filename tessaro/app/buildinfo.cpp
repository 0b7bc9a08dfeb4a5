#include "app/buildinfo.h"

#include <QStringList>

// Set by the build: the CMake project version and the interface language.
#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0.0"
#endif
#ifndef TESSARO_UI_LANGUAGE
#define TESSARO_UI_LANGUAGE "en"
#endif

namespace BuildInfo {

QString version() { return QStringLiteral(TESSARO_VERSION); }

int versionMajor() { return version().section(QLatin1Char('.'), 0, 0).toInt(); }

int versionMinor() { return version().section(QLatin1Char('.'), 1, 1).toInt(); }

QString shortVersion() { return QString::number(versionMajor()) + QLatin1Char('.') + QString::number(versionMinor()); }

QString uiLanguage() { return QStringLiteral(TESSARO_UI_LANGUAGE); }

} // namespace BuildInfo
