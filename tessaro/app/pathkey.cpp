/*
 * Hashes text of any length into a fixed-length ASCII name.
 */
#include "app/pathkey.h"

#include <QCryptographicHash>

QString pathKey(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
