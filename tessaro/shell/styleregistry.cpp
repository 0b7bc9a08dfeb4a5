/*
 * Fills one global map from style name to sheet and answers lookups from it. buildStyleRegistry
 * asks the running application for its style, so the application object must exist, and dpiFactor
 * must already be set because the tooltip size is fixed into the dark sheet at that moment.
 */
#include "shell/styleregistry.h"

#include "app/globals.h"

#include <QApplication>
#include <QFile>
#include <QRegExp>
#include <QStyle>
#include <QStyleFactory>

namespace {
const char *const kDarkSheet = ":/styles/dark/resources/styles/dark/dark.css";
StyleRegistry g_registry;
} // namespace

StyleRegistry &styleRegistry() { return g_registry; }

QString tooltipFontRule(float scaleFactor)
{
    // A scale of 1.5 gives 6 pt, a scale of 1 gives 9 pt; the factor must not be zero.
    const double size = 9.0 / double(scaleFactor);
    return QStringLiteral("\nQToolTip {\nfont-size:") + QString::number(size, 'g', 6)
           + QStringLiteral("pt;\n}\n");
}

void buildStyleRegistry()
{
    g_registry.clear();

    // "QFusionStyle" -> "Fusion"; a name of another shape stays as it is.
    QString current = QString::fromLatin1(QApplication::style()->metaObject()->className());
    QRegExp shortName(QStringLiteral(".(.*)\\+?Style"));
    if (shortName.exactMatch(current))
        current = shortName.cap(1);

    QFile file(QString::fromLatin1(kDarkSheet));
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(file.readAll());
        g_registry.insert(QStringLiteral("Dark"), text + tooltipFontRule(dpiFactor));
        file.close();
    }

    // Inserting under an existing key replaces its value, so the current style appearing again
    // among the factory keys adds no second entry.
    g_registry.insert(current, QString());
    for (const QString &key : QStyleFactory::keys())
        g_registry.insert(key, QString());
}

QString defaultStyleKey()
{
    if (g_registry.contains(QStringLiteral("Dark")))
        return QStringLiteral("Dark");
    // firstKey() must not be called on an empty map, hence the check.
    return g_registry.isEmpty() ? QString() : g_registry.firstKey();
}

QString styleSheetOf(const QString &name) { return g_registry[name]; }
