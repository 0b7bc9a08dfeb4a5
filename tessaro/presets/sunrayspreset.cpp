/*
 * Compares the sun-rays settings and moves them to and from the document's variant map. The int
 * members go through one table of names and member pointers, which the comparison, the writer and
 * the reader all loop over; the position is a point and is handled separately after each loop.
 */
#include "app/logcolors.h"
#include "presets/presetcompare.h"
#include "presets/sunrayspreset.h"

#include <QDebug>
#include <QtGlobal>

namespace {

// The name is both the logged text and the tail of the map key, so changing one makes maps saved
// earlier lose that value.
struct IntMember {
    const char *name;
    int SunraysPreset::*member;
};

// Member order is comparison and reading order.
const IntMember IntMembers[] = {
    {"amount", &SunraysPreset::amount},
    {"smooth", &SunraysPreset::smooth},
    {"look", &SunraysPreset::look},
    {"number", &SunraysPreset::number},
    {"length", &SunraysPreset::length},
    {"raysTemp", &SunraysPreset::raysTemp},
    {"radius", &SunraysPreset::radius},
    {"glowAmount", &SunraysPreset::glowAmount},
    {"glowRadius", &SunraysPreset::glowRadius},
    {"sunTemp", &SunraysPreset::sunTemp},
    {"penetration", &SunraysPreset::penetration},
    {"random", &SunraysPreset::random},
};

QString key(const char *member)
{
    return QStringLiteral("sunraysPreset.") + QLatin1String(member);
}

// Verbose comparisons name the differing member in cyan.
bool logDifference(bool verbose, const char *member)
{
    if (verbose)
        qDebug().noquote() << QLatin1String(LogColor::Compare) + QStringLiteral("SunraysPreset::") + QLatin1String(member);
    // The result is false whether or not anything is logged, so isEqual() can return this call
    // directly.
    return false;
}

} // namespace

bool SunraysPreset::isEqual(const SunraysPreset &other, bool verbose) const
{
    for (const IntMember &m : IntMembers)
        if (this->*m.member != other.*m.member)
            return logDifference(verbose, m.name);
    if (!PresetCompare::pointEqual(pos, other.pos))
        return logDifference(verbose, "pos");
    return true;
}

void SunraysPreset::toVariantMap(QVariantMap &map) const
{
    for (const IntMember &m : IntMembers)
        map.insert(key(m.name), this->*m.member);
    map.insert(key("pos"), pos);
}

void SunraysPreset::fromVariantMap(const QVariantMap &map)
{
    if (!map.contains(key("amount")))
        return;
    // A map holding only the amount resets the rest: smooth becomes 0 here, not its initial 30.
    for (const IntMember &m : IntMembers)
        this->*m.member = map.value(key(m.name)).toInt();
    pos = map.value(key("pos")).toPointF();
}
