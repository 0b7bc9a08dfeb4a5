#pragma once
// The red-eye part of the edit state: the marked pupils and the brush radius.

#include <QImage>
#include <QPointF>
#include <QVariantMap>
#include <QVector>

// A weight image centred on an image position.
struct PositionedMask {
    QImage mask; // grey level 255 = full correction, 0 = none
    QPointF pos; // image pixel the mask is centred on
};

struct RedEyesRegion {
    PositionedMask mask;
};

class RedEyesPreset {
public:
    QVector<RedEyesRegion> regions; // in the order they were placed
    int size = 15;                  // brush radius in image pixels; not stored in the state file

    // Same region count and, per region, positions within 1e-12 and equal mask sizes. Mask pixels
    // and the brush size take no part (masks come back from the state file as RGB888).
    bool isEqual(const RedEyesPreset &other) const;

    // Writes "RedEyesPreset.regions.size" and, per region, "RedEyesPreset.regions[i].mask.pos"
    // and (for a mask that is not null) "RedEyesPreset.regions[i].mask.mask" as PNG bytes.
    static void toVariantMap(QVariantMap &map, const RedEyesPreset &p);
    // Rebuilds the region list when "RedEyesPreset.regions.size" is present; masks read back as
    // RGB888; a missing mask, or one the state file's picture rules refuse (not PNG or JPEG, too
    // large, undecodable), stays null. A negative or absurd count reads as empty.
    static void fromVariantMap(const QVariantMap &map, RedEyesPreset &p);
};
