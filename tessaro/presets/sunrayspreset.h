#pragma once
// The sun-rays part of the edit state: twelve slider values and the sun's position.

#include <QPointF>
#include <QVariantMap>

class SunraysPreset {
public:
    int amount = 0;       // strength of the blend; 0 switches the effect off
    int smooth = 30;      // softness of the ray pattern
    int look = 30;        // character of the blend
    int number = 60;      // number of ray stripes
    int length = 90;      // reach of the rays
    int raysTemp = 30;    // warmth of the rays
    int radius = 15;      // radius of the bright sun core
    int glowAmount = 70;  // reach of the angular glow
    int glowRadius = 60;  // reach of the glow
    int sunTemp = 30;     // warmth of the sun glow
    int penetration = 70; // how strongly the photo's brightness and the glow feed the rays
    int random = 0;       // variant of the random ray pattern
    // Sun centre as fractions of the image width and height; exactly (0, 0) means not placed yet.
    QPointF pos;

    // The ints exactly, the position within an absolute 1e-12 per coordinate. With `verbose` the
    // first differing member is logged.
    bool isEqual(const SunraysPreset &other, bool verbose) const;

    // Document state map, keys "sunraysPreset." + member name. Reading does nothing unless
    // "sunraysPreset.amount" is present; then an absent key reads as 0 (or the point (0, 0)).
    void toVariantMap(QVariantMap &map) const;
    void fromVariantMap(const QVariantMap &map);
};
