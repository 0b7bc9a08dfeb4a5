#pragma once
// Access to the test-only stand-ins of the outside libraries (tests/fixtureplugins).

#include <QDir>
#include <QLibrary>
#include <QStandardPaths>
#include <QString>

#include <cstring>

#include "algorithms/restorelib.h"
#include "../fixtureplugins/fixturerecord.h"

namespace PluginFixture {

// The folder of one fixture variant: "recording", "nofactor", "failing", "noerror".
inline QString variant(const QString &name)
{
    return QStringLiteral(FIXTURE_PLUGIN_DIR "/") + name;
}

// What the variant's library of that kind ("restore", "colorizer") saw; cleared by reset().
inline FixtureRecord *record(const QString &variantName, const QString &kind)
{
    QLibrary library(variant(variantName) + QStringLiteral("/lib") + kind + QStringLiteral(".so"));
    auto get = reinterpret_cast<FixtureRecord *(*)()>(library.resolve("fixtureRecord"));
    return get ? get() : nullptr;
}

inline void reset(FixtureRecord *r)
{
    if (r)
        std::memset(r, 0, sizeof(*r));
}

// The application-data "models" folder that modelsPath() looks in first.
inline QString appModels()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
           QStringLiteral("/models");
}

} // namespace PluginFixture
