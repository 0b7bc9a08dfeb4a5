#include "textkey.h"

#include <QCryptographicHash>

QString textKey(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
