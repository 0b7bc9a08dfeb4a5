#pragma once
// Small readers shared by the edit-state records' JSON and key/value codecs.
//
// JSON readers change only what they find: an absent key leaves the member unchanged, a
// whole-number reader turns any other value into 0 (as QJsonValue::toInt does), and a malformed
// part is reported with jsonError() while reading goes on.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace PresetIO {

// Logs "Loading from json: <what>" as a debug message in the warning colour.
void jsonError(const QString &what);

inline bool readInt(const QJsonObject &o, const QString &key, int &v)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    v = it->toInt();
    return true;
}

inline bool readFloat(const QJsonObject &o, const QString &key, float &v)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    v = float(it->toDouble());
    return true;
}

inline bool readDouble(const QJsonObject &o, const QString &key, double &v)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    v = it->toDouble();
    return true;
}

// Only a JSON true/false counts; any other value reads as false.
inline bool readBool(const QJsonObject &o, const QString &key, bool &v)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    v = it->toBool();
    return true;
}

inline bool readString(const QJsonObject &o, const QString &key, QString &v)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return false;
    v = it->toString();
    return true;
}

// Key/value (state file) readers: an absent key leaves the member unchanged.
template <typename T>
inline bool readValue(const QVariantMap &m, const QString &key, T &v)
{
    const auto it = m.constFind(key);
    if (it == m.constEnd())
        return false;
    v = it->value<T>();
    return true;
}

// Truncation toward zero that is defined for any value read from a file: NaN gives 0, values
// beyond the int range the nearest int.
int truncatedInt(double v);

// Counts read from files are bounded: a negative or absurd count reads as 0 and is logged.
int boundedCount(qint64 count, int limit, const QString &what);
// Logs "bad count of <what>: <count>" as a debug message in the warning colour.
void logBadCount(const QString &what, qint64 count);

} // namespace PresetIO
