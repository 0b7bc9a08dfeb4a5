#pragma once
// What the build fixes about the program: its version (the CMake project version) and its
// interface language. The print program is built with the same language, so both speak alike.

#include <QString>

namespace BuildInfo {

// The whole version text, as the log and the diagnostics show it ("3.25").
QString version();
int versionMajor();
int versionMinor();
// Major and minor joined by a point: the version the about box shows and the update check compares.
QString shortVersion();
// Two-letter code of the interface language ("en" unless the build chose another).
QString uiLanguage();

} // namespace BuildInfo
