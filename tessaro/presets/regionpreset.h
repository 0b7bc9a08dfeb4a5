#pragma once
// One region of a region tool: a spot (spot removal, healing brush), a patch, an adjustment-brush
// stroke, a graduated filter or a radial filter. Every region carries every member; each tool
// uses its part: brushed regions the brush, paths and mask, the graduated filter its two points,
// the radial filter its ellipse, rotation, feather and invert flag, and the local-adjustment
// tools the region's own tone and colour settings.
//
// A plain value: paths and images inside are implicitly shared, so copies are cheap.

#include <QImage>
#include <QJsonObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include "presets/finishingpresets.h"
#include "presets/tonepresets.h"

class BrushPreset {
public:
    // Radius in image pixels.
    float size = 30.0f;
    // Softness of the edge in percent (the stamp's hardness).
    int feather = 100;
    int opacity = 100;

    // Sizes within 0.15, feather and opacity exactly.
    bool isEqual(const BrushPreset &other) const;
};

class RegionPreset {
public:
    // Most regions one list may hold when read from a file; a longer list reads as empty.
    static constexpr int MaxRegions = 10000;

    BrushPreset brushPreset;
    HuePreset hue;
    SaturationPreset saturation;
    TempPreset temp;
    ExposurePreset exposure;
    PartExpPreset partExp[PartExpPreset::Count];
    UnsharpMaskPreset unsharpMask;
    TintPreset tintPreset;
    BlurPreset blur;
    ContrastPreset contrast;
    TonePreset tonePreset;
    // Radial filter: how far the ellipse is widened, percent.
    int feather = 50;
    // Radial filter: black at the centre and white outside when set, the reverse when clear.
    bool invert = true;
    // The brush stroke (for spot removal, healing brush and patch: the target area) and the
    // second stroke of spot removal and patch regions (the source area).
    QPainterPath path;
    QPainterPath pathCopy;
    // Outlines of path and pathCopy; rebuilt by updateStrokes().
    QPainterPath bound;
    QPainterPath boundCopy;
    // Grayscale8 coverage of the stroke over the bounding rectangle of `bound`; rebuilt by
    // renderMask().
    QImage mask;
    // Pixels a healing-brush or patch region paints over its target, drawn through `mask`.
    QImage heal;
    // Graduated filter, image pixels.
    QPointF startPoint{0, 0};
    QPointF finishPoint{0, 0};
    // Radial filter: ellipse bounds in image pixels and rotation in degrees.
    QRectF ellipse{0, 0, 0, 0};
    float rotate = 0.0f;

    // Rebuilds `bound` from `path` and `boundCopy` from `pathCopy` (round stroke of twice the brush
    // size, simplified); an empty source path leaves its outline as it was.
    void updateStrokes();
    // Stamps `path` with the brush into a new mask the size of the bounding rectangle of `bound`,
    // whose pixel (0, 0) is that rectangle's top-left corner. An empty path changes nothing.
    void renderMask();
    // The size renderMask() gives the mask; empty when `bound` is not a usable size.
    QSize maskSize() const;
    // How a brush stamps a path into a mask: the painting layer gives it once at start-up
    // (BrushStamp::stampRegionMask); until then masks stay black.
    using MaskStamp = void (*)(QImage &mask, const QPainterPath &path, const BrushPreset &brush);
    static void setMaskStamp(MaskStamp stamp);

    // Every member but the mask and heal images, stopping at the first difference.
    bool isEqual(const RegionPreset &other) const;

    // Effect JSON: the list as an array of objects under `key`, points, ellipses and sizes as
    // fractions of `imageSize` (rounded to float). Brushes, paths and images are not written.
    static void effectToJson(QJsonObject &json, const QVector<RegionPreset> &regions, const QString &key,
                             const QSize &imageSize);
    // Reads the array under `key` back (converting fractions to pixels of `imageSize`); the list
    // takes the array's length, kept regions keep what the JSON does not set. Without the key the
    // list is left alone. Outlines and masks are not rebuilt.
    static void jsonToEffect(const QJsonObject &json, QVector<RegionPreset> &regions, const QString &key,
                             const QSize &imageSize);
};
