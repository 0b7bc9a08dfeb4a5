#include "presetio.h"

#include <QDebug>

#include "logcolors.h"

namespace PresetIO {

void jsonError(const QString &what)
{
    qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("Loading from json: ") + what;
}

int boundedCount(qint64 count, int limit, const QString &what)
{
    if (count < 0 || count > limit) {
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("bad count of ") + what
                                  + QStringLiteral(": ") + QString::number(count);
        return 0;
    }
    return int(count);
}

} // namespace PresetIO
