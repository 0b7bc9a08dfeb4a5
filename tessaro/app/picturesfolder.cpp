/*
 * Looks the folder up afresh on each call.
 */
#include "app/picturesfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PicturesFolder {

QString path()
{
    // isDir() also passes over a plain file of that name.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::PicturesLocation))
        if (QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

} // namespace PicturesFolder
