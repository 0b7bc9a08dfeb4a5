#include "app/ownfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool OwnFolder::isInside(const QString &root, const QString &path)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return false;
    // The nearest part of the path that exists decides where the rest would land.
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        const QFileInfo info(probe);
        if (info.exists())
            break;
        if (info.isSymLink())
            return false; // dangling: it would create its target wherever that is
        const QString parent = info.absolutePath();
        if (parent == probe)
            return false;
        probe = parent;
    }
    const QString real = QFileInfo(probe).canonicalFilePath();
    return real == realRoot || real.startsWith(realRoot + QLatin1Char('/'));
}

bool OwnFolder::claimFile(const QString &root, const QString &path)
{
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    return isInside(root, path);
}
