/*
 * Compares lists of red-eye regions and moves them to and from the flat state-file map. Writing
 * stores the count and, per region, a position and an optional PNG mask under keys built from the
 * region's index. Reading lets the count decide which of those keys to look up, so the key strings
 * must match in both directions.
 */
#include "presets/redeyespreset.h"

#include <cmath>

#include "presets/presetfile.h"
#include "presets/presetio.h"

namespace {

const QString SizeKey = QStringLiteral("RedEyesPreset.regions.size");

// More regions than anyone clicks by hand; larger counts in a file are corrupt.
constexpr int MaxRegions = 10000;

QString regionPrefix(int i)
{
    return QStringLiteral("RedEyesPreset.regions[") + QString::number(i) + QStringLiteral("].");
}

} // namespace

bool RedEyesPreset::isEqual(const RedEyesPreset &other) const
{
    // Must come first: the loop uses this list's indices on the other list.
    if (regions.size() != other.regions.size())
        return false;
    for (int i = 0; i < regions.size(); ++i) {
        const PositionedMask &a = regions.at(i).mask;
        const PositionedMask &b = other.regions.at(i).mask;
        if (std::fabs(a.pos.x() - b.pos.x()) > 1e-12 || std::fabs(a.pos.y() - b.pos.y()) > 1e-12
            || a.mask.size() != b.mask.size())
            return false;
    }
    return true;
}

void RedEyesPreset::toVariantMap(QVariantMap &map, const RedEyesPreset &p)
{
    map.insert(SizeKey, p.regions.size());
    for (int i = 0; i < p.regions.size(); ++i) {
        const PositionedMask &region = p.regions.at(i).mask;
        const QString prefix = regionPrefix(i);
        map.insert(prefix + QStringLiteral("mask.pos"), region.pos);
        if (!region.mask.isNull())
            map.insert(prefix + QStringLiteral("mask.mask"), StateFile::encodeImage(region.mask, "PNG"));
    }
}

void RedEyesPreset::fromVariantMap(const QVariantMap &map, RedEyesPreset &p)
{
    const auto sizeIt = map.constFind(SizeKey);
    if (sizeIt == map.constEnd())
        return;
    const int count = PresetIO::boundedCount(sizeIt->toLongLong(), MaxRegions, QStringLiteral("red-eye regions"));

    // Clearing before resizing starts each region from its defaults; resizing alone would keep an
    // old mask where the file has none.
    p.regions.clear();
    p.regions.resize(count);
    for (int i = 0; i < count; ++i) {
        PositionedMask &region = p.regions[i].mask;
        const QString prefix = regionPrefix(i);
        region.pos = map.value(prefix + QStringLiteral("mask.pos")).toPointF();
        const QString maskKey = prefix + QStringLiteral("mask.mask");
        // Declared anew for each region because decodeImage leaves its target alone on failure; a
        // shared image would hand the previous region's mask on.
        QImage image;
        StateFile::decodeImage(map.value(maskKey).toByteArray(), image, maskKey);
        if (!image.isNull())
            region.mask = image.convertToFormat(QImage::Format_RGB888);
    }
}
