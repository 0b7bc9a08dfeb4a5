/*
 * Decides whether two crop or geometry settings count as the same edit. Angles and the crop
 * rectangle go through tolerant comparisons, while the integer sliders and switches have to match
 * exactly. The geometry test stops at the first difference and can log it, so a verbose run names
 * one field even when several differ.
 */
#include "presets/framingpresets.h"

#include <QDebug>

#include "app/logcolors.h"
#include "presets/presetcompare.h"

bool CropPreset::isEqual(const CropPreset &other) const
{
    return PresetCompare::rectEqual(rect, other.rect) && PresetCompare::floatEqual(angle, other.angle);
}

namespace {

bool differs(bool verbose, const char *label)
{
    // Returns false whether or not it logs, so a caller can report a difference and return the
    // result in one statement.
    if (verbose)
        qDebug().noquote() << LogColor::Reset << label;
    return false;
}

} // namespace

bool GeometryPreset::isEqual(const GeometryPreset &other, bool verbose) const
{
    if (distortion != other.distortion) {
        if (verbose)
            qDebug().noquote() << LogColor::Reset << "   distortion" << distortion << other.distortion;
        return false;
    }
    if (vertical != other.vertical)
        return differs(verbose, "   vertical");
    if (horizontal != other.horizontal)
        return differs(verbose, "   horizontal");
    if (aspect != other.aspect)
        return differs(verbose, "   aspect");
    // Small rotations are absorbed: 1.0 and 1.1 degrees are equal.
    if (!PresetCompare::floatEqual(angle, other.angle))
        return differs(verbose, "   angle");
    if (flipHorizontal != other.flipHorizontal)
        return differs(verbose, "   flipHorizontal");
    if (flipVertical != other.flipVertical)
        return differs(verbose, "   flipVertical");
    if (constrainCrop != other.constrainCrop)
        return differs(verbose, "   constrainCrop");
    // The grid switch takes part as well, so toggling it alone makes two presets unequal.
    if (showGrid != other.showGrid)
        return differs(verbose, "   showGrid");
    return true;
}
