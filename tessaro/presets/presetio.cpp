/*
 * Turns arbitrary numbers read from files into usable ints, and logs problems as debug messages
 * without interrupting the caller's reading.
 */
#include "presets/presetio.h"

#include <QDebug>
#include <cmath>
#include <limits>

#include "app/logcolors.h"

namespace PresetIO {

void jsonError(const QString &what)
{
    qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("Loading from json: ") + what;
}

int truncatedInt(double v)
{
    // The checks leave only doubles whose truncation fits an int, since converting any other is
    // undefined: -2147483648.5 passes and becomes -2147483648, while 3e9 becomes 2147483647.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483649.0)
        return std::numeric_limits<int>::min();
    return int(v);
}

int boundedCount(qint64 count, int limit, const QString &what)
{
    if (count < 0 || count > limit) {
        logBadCount(what, count);
        return 0;
    }
    return int(count);
}

void logBadCount(const QString &what, qint64 count)
{
    qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("bad count of ") + what
                              + QStringLiteral(": ") + QString::number(count);
}

} // namespace PresetIO
