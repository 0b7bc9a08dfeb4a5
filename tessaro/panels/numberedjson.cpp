/*
 * Claims a free numbered name by creating the file exclusively, then fills it.
 */
#include "panels/numberedjson.h"

#include <QFile>

#include "app/wholefile.h"

QString writeNewNumberedJson(const QString &folder, int first, const QByteArray &bytes, QString *error)
{
    QString base = folder;
    // Trailing slashes go, but a lone "/" stays.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString reason = QStringLiteral("no free file name");
    for (int n = qMax(1, first), tries = 0; tries < 100; ++n, ++tries) {
        const QString path = base + QLatin1Char('/') + QString::number(n) + QStringLiteral(".json");
        QFile reservation(path);
        if (!reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An existing file means the number is taken, so the next is tried, 100 at most.
            // Another failure, such as a missing folder, would recur and ends the search.
            if (QFile::exists(path))
                continue;
            reason = reservation.errorString();
            break;
        }
        reservation.close();
        if (WholeFile::write(path, bytes, &reason))
            return path;
        QFile::remove(path); // the empty reservation is ours
        break;
    }
    if (error)
        *error = reason;
    return QString();
}
