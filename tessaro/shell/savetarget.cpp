/*
 * Follows a save path that is a link to its final file and asks the user before that file is
 * overwritten. confirmLinked consults linkedFile for links alone; an empty answer there means the
 * chain never ended, so the save is refused.
 */
#include "shell/savetarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

QString SaveTarget::linkedFile(const QString &path)
{
    QFileInfo info(path);
    if (!info.isSymLink())
        return QString();
    // Each pass follows one link; a chain still unfinished after 64 passes is treated as a loop.
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QString() : QDir::cleanPath(info.absoluteFilePath());
}

bool SaveTarget::confirmLinked(QWidget *parent, const QString &path)
{
    if (!QFileInfo(path).isSymLink())
        return true;
    const QString target = linkedFile(path);
    const auto tr = [](const char *text) { return QCoreApplication::translate("SaveTarget", text); };
    if (target.isEmpty()) {
        QMessageBox::warning(parent, tr("Warning"),
                             tr("Can't save image by this path: ") + QDir::toNativeSeparators(path),
                             QMessageBox::Ok);
        return false;
    }
    // Both paths go into one arg call, so a %2 inside the first path is not replaced by the
    // second.
    const QString text = tr("%1 is a link.\nSaving will replace the file it points to:\n%2\n\nReplace it?")
                             .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target));
    return QMessageBox::question(parent, tr("Save image"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}
