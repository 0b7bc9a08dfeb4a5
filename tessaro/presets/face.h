#pragma once
// One detected face: its 68 landmarks and part polygons as fractions of the image size, and the
// feathered part masks in pixels of the working image they were built on (algorithms/facemasks
// builds them).
//
// A plain value type: images and polygons are implicitly shared, so copies are cheap and
// independent.

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <array>

#include "presets/rgb8.h"
#include "presets/finishingpresets.h"

// A part mask placed on the working image.
struct FaceMask {
    QImage mask;   // Grayscale8 coverage: 0 outside, 255 fully inside
    QPointF pos;   // top-left corner in working-image pixels; may lie outside the image
};

class Face {
public:
    // Mask slots in storage order; the renderers address the masks by these numbers.
    enum MaskSlot {
        skinMask = 0,
        skinCoreMask,
        browMask1,
        browMask2,
        eyeAreaMask1,
        eyeAreaMask2,
        underEyeMask1,
        underEyeMask2,
        lipsMask,
        rednessMask,
        glareMask,
        shadeMask,
        eyeMask1,
        eyeMask2,
        teethMask,
        MaskCount
    };

    static constexpr int LandmarkCount = 68;

    // Sets rect to the landmarks' bounding rectangle and refills the nine part polygons from their
    // landmark runs. Expects LandmarkCount landmarks; with fewer, the runs that are missing points
    // stay empty.
    void buildPartPolygons();

    // Drops the landmarks, the part polygons and every mask; rect, the wrinkle map and the
    // measured statistics stay, so a face that lost its masks can still be found by its rect.
    void clear();

    // The skin oval in normalised coordinates for a W × H image: the 17 jaw points, then jaw
    // points 15 to 1 pushed across the line between the jaw's ends, standing for the forehead.
    QPolygonF ovalPolygon(float W, float H) const;

    QPolygonF landmarks;   // normalised, in the 68-point index order
    QRectF rect;           // bounding rectangle of landmarks, normalised

    QPolygonF jaw;         // landmarks 0-16
    QPolygonF brow1;       // 17-21 (on the image's left for an upright face)
    QPolygonF brow2;       // 22-26
    QPolygonF noseBridge;  // 27-30, 30 being the nose tip
    QPolygonF noseBase;    // 31-35
    QPolygonF eye1;        // 36-41 (on the image's left for an upright face)
    QPolygonF eye2;        // 42-47
    QPolygonF outerLips;   // 48-59
    QPolygonF innerLips;   // 60-67

    std::array<FaceMask, MaskCount> masks;
    QImage wrinklesMask;   // Grayscale8, sized and placed like masks[skinMask]

    // Mean colours measured on the photo; mid grey until measured (the sampler's value for an
    // empty sample).
    rgb8 skinColor{127, 127, 127};
    rgb8 cheekColor1{127, 127, 127};   // the cheek beside jaw points 13-16
    rgb8 cheekColor2{127, 127, 127};   // the cheek beside jaw points 0-3
    ColorBalancePreset colorBalance;
    int skinALimit = 255;   // 95th percentile of the skin's Lab a*
    int skinBLimit = 255;   // 95th percentile of the skin's Lab b*
    int eyesMean = 127;
    int browsMean = 127;
    int lipsMean = 127;
};
