/*
 * Compares clipart layers and stores a list of them in the document state map. The list is
 * flattened into a count and one key per member and layer, and reading rebuilds it from that
 * count. Picture names pass through the catalogue path check on reading, whereas writing stores
 * them unchanged.
 */
#include "presets/clipartpreset.h"

#include <QDebug>
#include <QtGlobal>

#include "presets/cataloguepath.h"
#include "app/logcolors.h"
#include "presets/presetcompare.h"
#include "presets/presetio.h"

namespace {

const QString CountKey = QStringLiteral("clipartPreset.size");
const QString CatalogueFolder = QStringLiteral("cliparts");

// Index 2 with ".pos" gives "clipartPreset[2].pos". Writer and reader both build their keys here,
// so the two cannot drift apart in format.
QString layerKey(int index, const char *suffix)
{
    return QStringLiteral("clipartPreset[") + QString::number(index) + QLatin1Char(']') + QLatin1String(suffix);
}

// Verbose comparisons name the differing member in cyan.
bool logDifference(bool verbose, const char *member)
{
    if (verbose)
        qDebug().noquote() << QLatin1String(LogColor::Compare) + QStringLiteral("ClipartPreset::") + QLatin1String(member);
    // The result is the comparison's own, so a mismatch is logged and returned in one statement.
    return false;
}

// A picture name read from a file: relative names stay inside the clipart catalogue.
QString pictureName(const QString &stored)
{
    // Leaving early for an empty name means that an empty result below can only be a refused path,
    // so a layer without a picture causes no warning.
    if (stored.isEmpty())
        return stored;
    const QString resolved = CataloguePath::resolve(stored, CatalogueFolder);
    // A refused name is logged, and the layer stays in the list with an empty picture name.
    if (resolved.isEmpty())
        qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("clipart picture outside the cliparts folder:")
                           << stored;
    return resolved;
}

} // namespace

// Stops at the first difference, so a verbose run names one member even if several differ.
// Position, size and angles go through the PresetCompare helpers; the picture name and the integer
// members must match exactly.
bool ClipartPreset::isEqual(const ClipartPreset &other, bool verbose) const
{
    if (image != other.image)
        return logDifference(verbose, "image");
    if (!PresetCompare::pointEqual(pos, other.pos))
        return logDifference(verbose, "pos");
    if (!PresetCompare::sizeEqual(size, other.size))
        return logDifference(verbose, "size");
    if (!PresetCompare::floatEqual(angle, other.angle))
        return logDifference(verbose, "angle");
    if (shadowOpacity != other.shadowOpacity)
        return logDifference(verbose, "shadowOpacity");
    if (opacity != other.opacity)
        return logDifference(verbose, "opacity");
    if (shadowSoftness != other.shadowSoftness)
        return logDifference(verbose, "shadowSoftness");
    if (!PresetCompare::floatEqual(shadowAngle, other.shadowAngle))
        return logDifference(verbose, "shadowAngle");
    if (shadowShift != other.shadowShift)
        return logDifference(verbose, "shadowShift");
    return true;
}

void ClipartPreset::toVariantMap(QVariantMap &map, const QVector<ClipartPreset> &layers)
{
    // The count decides how many layers are read. Keys of higher indices left in the map by a
    // longer list are not removed here, but the reader never reaches them.
    map.insert(CountKey, layers.size());
    for (int i = 0; i < layers.size(); ++i) {
        const ClipartPreset &c = layers.at(i);
        map.insert(layerKey(i, ".image"), c.image);
        map.insert(layerKey(i, ".pos"), c.pos);
        // The size is stored as a point, width in x and height in y; the reader turns it back.
        map.insert(layerKey(i, ".size"), QPointF(c.size.width(), c.size.height()));
        map.insert(layerKey(i, ".angle"), QVariant(c.angle));
        map.insert(layerKey(i, ".opacity"), c.opacity);
        map.insert(layerKey(i, ".shadowOpacity"), c.shadowOpacity);
        map.insert(layerKey(i, ".shadowSoftness"), c.shadowSoftness);
        map.insert(layerKey(i, ".shadowAngle"), QVariant(c.shadowAngle));
        map.insert(layerKey(i, ".shadowShift"), c.shadowShift);
    }
}

void ClipartPreset::fromVariantMap(const QVariantMap &map, QVector<ClipartPreset> &layers)
{
    // A map without the count leaves the caller's layers as they are.
    const auto it = map.constFind(CountKey);
    if (it == map.constEnd())
        return;
    // Read as 64 bits so that a huge stored count reaches the limit check before it is narrowed to
    // int. The check must precede the resize, which allocates by this number.
    const int count = PresetIO::boundedCount(it->toLongLong(), MaxLayers, QStringLiteral("clipart layers"));
    layers.resize(count);
    for (int i = 0; i < count; ++i) {
        // resize keeps layers that were already there, so each member is assigned even if its key
        // is missing; it then reads as 0, an empty name or a null point.
        ClipartPreset &c = layers[i];
        c.image = pictureName(map.value(layerKey(i, ".image")).toString());
        c.pos = map.value(layerKey(i, ".pos")).toPointF();
        const QPointF size = map.value(layerKey(i, ".size")).toPointF();
        c.size = QSizeF(size.x(), size.y());
        c.angle = map.value(layerKey(i, ".angle")).toFloat();
        c.opacity = map.value(layerKey(i, ".opacity")).toInt();
        c.shadowOpacity = map.value(layerKey(i, ".shadowOpacity")).toInt();
        c.shadowSoftness = map.value(layerKey(i, ".shadowSoftness")).toInt();
        c.shadowAngle = map.value(layerKey(i, ".shadowAngle")).toFloat();
        c.shadowShift = map.value(layerKey(i, ".shadowShift")).toInt();
    }
}
