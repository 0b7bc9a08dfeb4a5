#pragma once
// The two automatic corrections of an edit state: the one-click improvement (strength, part
// switches, the analysed target values, the values it overrode and the values it applied) and
// the automatic colour correction (on/off and the levels and curves it replaced).
//
// Plain values: copy them freely (lists and curves inside are implicitly shared).

#include <QJsonObject>
#include <QPolygonF>
#include <QVariantMap>
#include <QVector>

#include "presets/curvepreset.h"
#include "presets/glamourpreset.h"
#include "presets/rgb8.h"

class Preset;

class AutoImprovePreset {
public:
    // Strength in percent; 0 means off.
    int value = 0;
    bool portrait = false;
    // Analysed portrait settings, one per detected face, and the edit state's before the improvement.
    QVector<GlamourPreset> portraits;
    QVector<GlamourPreset> oldPortraits;
    bool hdr = true;
    // Applied dynamic-range amount (read by the renderers) and the analysed one.
    int hdrValue = 0;
    int hdrRef = 0;
    bool curve = true;
    CurvePreset curveValue;
    CurvePreset curveOld;
    bool exposure = true;
    int exposureValue = 0;
    int exposureOld = 0;
    bool contrast = true;
    int contrastValue = 0;
    int contrastOld = 0;
    bool vibrance = false;
    int vibranceValue = 0;
    int vibranceOld = 0;
    bool sky = false;
    // Applied sky values (read by the renderers) and the analysed ones.
    int skySaturation = 0;
    int skyLightness = 0;
    int skySaturationRef = 0;
    int skyLightnessRef = 0;
    // Kept by the light autocorrection of the colour panel so that switching it off restores the
    // sliders; neither compared nor stored.
    int partExpOld[4] = {};
    int tempOld = 0;
    int tintOld = 0;

    // The strength and the seven switches; analysed, old and applied values do not take part.
    bool isEqual(const AutoImprovePreset &other) const;

    // Remembers the source's portrait settings, tone curves, exposure, contrast and vibrance as
    // the values the improvement overrides.
    void saveCurrent(const Preset &source);
    // Writes the blend of the remembered and analysed values at the current strength into the
    // target (normally the edit state that holds this record) and sets the applied members.
    void applyTo(Preset &target);

    // For each channel whose point count differs from the reference's, puts the identity curve
    // into the target: four points on the master channel, two on each colour channel.
    static void resetMismatchedCurves(const CurvePreset &reference, CurvePreset &target);

    // Flat keys "autoImprove.*" in the effect document's top level. Reading does nothing without
    // "autoImprove.hdr"; otherwise a missing key reads as 0 or false.
    static void effectToJson(QJsonObject &json, const AutoImprovePreset &preset);
    static void jsonToEffect(const QJsonObject &json, AutoImprovePreset &preset);
    // The same keys in the document state map.
    static void toVariantMap(QVariantMap &map, const AutoImprovePreset &preset);
    static void fromVariantMap(const QVariantMap &map, AutoImprovePreset &preset);
};

class AutoImproveCbPreset {
public:
    // The automatic colour correction is on.
    bool value = false;
    // Colour-balance levels and tone curves in place before it was switched on.
    rgb8 lightOld{255, 255, 255};
    rgb8 darkOld{0, 0, 0};
    QPolygonF rgbOld;
    QPolygonF rOld;
    QPolygonF gOld;
    QPolygonF bOld;

    // Only the switch takes part.
    bool isEqual(const AutoImproveCbPreset &other) const { return value == other.value; }

    // "autoImproveCbPreset": a JSON bool; any other value reads as false.
    static void effectToJson(QJsonObject &json, const AutoImproveCbPreset &preset);
    static void jsonToEffect(const QJsonObject &json, AutoImproveCbPreset &preset);
};
