/*
 * Turns a stored name into a path to open, working on the text alone without touching the disk.
 */
#include "presets/cataloguepath.h"

#include <QDir>

namespace CataloguePath {

QString resolve(const QString &name, const QString &folder)
{
    if (name.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(name))
        return name;
    // Cleaning first exposes hidden climbs: "a/../../b" becomes "../b" and is refused.
    const QString cleaned = QDir::cleanPath(name);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(cleaned))
        return QString();
    const QString root = QDir::cleanPath(folder);
    const QString prefix = root + QLatin1Char('/');
    // The slash keeps "lutx/a" from counting as inside "lut".
    if (cleaned.startsWith(prefix))
        return cleaned;
    return prefix + cleaned;
}

} // namespace CataloguePath
