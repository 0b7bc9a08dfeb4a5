/*
 * Scales the one-click improvement by its strength and stores its record under flat keys.
 * saveCurrent remembers the values in place beforehand; applyTo then writes a mix of these and the
 * analysed values into the edit state, so a new strength starts from the remembered values and not
 * from the last result. The dynamic-range and sky amounts have no remembered value and are scaled
 * from zero into the record itself. The JSON and state-map functions walk one field table, which
 * keeps both formats on the same keys. The automatic colour correction stores just its switch.
 */
#include "presets/autoimprovepreset.h"

#include "presets/preset.h"
#include "presets/presetio.h"

namespace {

// Tells the table walkers which member pointer of a Field to follow. A new kind needs a case in
// all four of them.
enum class Kind { Int, Bool, Faces, Curve };

// One stored member: its key and a pointer to it. Only the pointer that matches kind is set, the
// others are null, so rows should be built with the helpers below, which set both together.
struct Field {
    const char *name;
    Kind kind;
    int AutoImprovePreset::*integer;
    bool AutoImprovePreset::*flag;
    QVector<GlamourPreset> AutoImprovePreset::*faces;
    CurvePreset AutoImprovePreset::*curve;
};

constexpr Field intField(const char *name, int AutoImprovePreset::*m)
{
    return {name, Kind::Int, m, nullptr, nullptr, nullptr};
}
constexpr Field boolField(const char *name, bool AutoImprovePreset::*m)
{
    return {name, Kind::Bool, nullptr, m, nullptr, nullptr};
}
constexpr Field facesField(const char *name, QVector<GlamourPreset> AutoImprovePreset::*m)
{
    return {name, Kind::Faces, nullptr, nullptr, m, nullptr};
}
constexpr Field curveField(const char *name, CurvePreset AutoImprovePreset::*m)
{
    return {name, Kind::Curve, nullptr, nullptr, nullptr, m};
}

// Key order is writing and reading order; list and curve names are key prefixes.
const Field Fields[] = {
    intField("value", &AutoImprovePreset::value),
    boolField("portrait", &AutoImprovePreset::portrait),
    facesField("portraits.", &AutoImprovePreset::portraits),
    facesField("oldPortraits.", &AutoImprovePreset::oldPortraits),
    boolField("hdr", &AutoImprovePreset::hdr),
    intField("hdrValue", &AutoImprovePreset::hdrValue),
    intField("hdrRef", &AutoImprovePreset::hdrRef),
    boolField("curve", &AutoImprovePreset::curve),
    curveField("curveValue.", &AutoImprovePreset::curveValue),
    curveField("curveOld.", &AutoImprovePreset::curveOld),
    boolField("exposure", &AutoImprovePreset::exposure),
    intField("exposureValue", &AutoImprovePreset::exposureValue),
    intField("exposureOld", &AutoImprovePreset::exposureOld),
    boolField("contrast", &AutoImprovePreset::contrast),
    intField("contrastValue", &AutoImprovePreset::contrastValue),
    intField("contrastOld", &AutoImprovePreset::contrastOld),
    boolField("vibrance", &AutoImprovePreset::vibrance),
    intField("vibranceValue", &AutoImprovePreset::vibranceValue),
    intField("vibranceOld", &AutoImprovePreset::vibranceOld),
    boolField("sky", &AutoImprovePreset::sky),
    intField("skySaturation", &AutoImprovePreset::skySaturation),
    intField("skyLightness", &AutoImprovePreset::skyLightness),
    intField("skySaturationRef", &AutoImprovePreset::skySaturationRef),
    intField("skyLightnessRef", &AutoImprovePreset::skyLightnessRef),
};

// "hdr" becomes "autoImprove.hdr"; "curveValue." becomes the prefix "autoImprove.curveValue.", to
// which the curve adds its own key names.
QString key(const char *name)
{
    return QStringLiteral("autoImprove.") + QLatin1String(name);
}

// Reading needs this key; without it the record keeps its values.
const QString GuardKey = QStringLiteral("autoImprove.hdr");

// (1 - s) * old + s * new, in double, truncated toward zero.
int blend(int oldValue, int newValue, float s)
{
    // Old 10 and new -25 at s = 0.5 give -7.5, which truncates to -7.
    const double t = s;
    return PresetIO::truncatedInt((1.0 - t) * oldValue + t * newValue);
}

void resetChannel(const QPolygonF &reference, QPolygonF &target, const QPolygonF &identity)
{
    // Only the number of points is compared; a channel with an equal count keeps its shape,
    // whatever its coordinates.
    if (target.size() != reference.size())
        target = identity;
}

} // namespace

bool AutoImprovePreset::isEqual(const AutoImprovePreset &o) const
{
    return value == o.value && portrait == o.portrait && hdr == o.hdr && curve == o.curve && exposure == o.exposure
        && contrast == o.contrast && vibrance == o.vibrance && sky == o.sky;
}

// Has to run before applyTo changes the same edit state. Afterwards it would remember blended
// values as the originals, and the next applyTo would improve them a second time.
void AutoImprovePreset::saveCurrent(const Preset &source)
{
    oldPortraits = source.glamourPresets;
    curveOld = source.curvePreset;
    exposureOld = source.exposure.value;
    contrastOld = source.contrast.value;
    vibranceOld = source.vibrance.value;
}

// Can be called again for each new strength or switch, because the numeric results are computed
// from the remembered values, never from what the target holds now. A part that is switched off
// gets its remembered value back.
void AutoImprovePreset::applyTo(Preset &target)
{
    const float s = float(value / 100.0);

    // With no portrait settings remembered, the target's current ones become the base, and later
    // calls blend from them too. This must come before the target's list is overwritten below.
    if (oldPortraits.isEmpty())
        oldPortraits = target.glamourPresets;
    if (portrait)
        blendGlamourPresets(oldPortraits, portraits, target.glamourPresets, s);
    else
        target.glamourPresets = oldPortraits;

    // Goes into this record, not into the target's sliders: hdrRef 40 at strength 50 gives 20.
    hdrValue = hdr ? PresetIO::truncatedInt(double(s) * hdrRef) : 0;

    // Strength 0 takes the other branch, so the remembered curves are copied back as they are. The
    // blend branch would first replace channels with a different point count by identity curves.
    if (curve && value != 0) {
        // Both curve sets are matched to the analysed one before the blend, which works on all
        // three.
        resetMismatchedCurves(curveValue, target.curvePreset);
        resetMismatchedCurves(curveValue, curveOld);
        CurvePreset::blend(curveOld, curveValue, target.curvePreset, s);
    } else {
        target.curvePreset = curveOld;
    }

    // With 10 remembered and 30 analysed, strength 50 gives 20, strength 0 gives 10, and so does
    // switching the part off.
    target.exposure.value = exposure ? blend(exposureOld, exposureValue, s) : exposureOld;
    target.contrast.value = contrast ? blend(contrastOld, contrastValue, s) : contrastOld;
    target.vibrance.value = vibrance ? blend(vibranceOld, vibranceValue, s) : vibranceOld;

    // The amounts scale from zero, and switching the part off has to clear them, since the
    // renderers read these members and not the switch's effect on the target.
    if (sky) {
        skySaturation = PresetIO::truncatedInt(double(s) * skySaturationRef);
        skyLightness = PresetIO::truncatedInt(double(s) * skyLightnessRef);
    } else {
        skySaturation = 0;
        skyLightness = 0;
    }
}

void AutoImprovePreset::resetMismatchedCurves(const CurvePreset &reference, CurvePreset &target)
{
    // Built once and shared by later calls. After a reset the counts agree with the reference only
    // if it has four master points and two on each colour channel.
    static const QPolygonF master(QVector<QPointF>{{0, 0}, {0.25, 0.25}, {0.75, 0.75}, {1, 1}});
    static const QPolygonF colour(QVector<QPointF>{{0, 0}, {1, 1}});
    resetChannel(reference.rgb, target.rgb, master);
    resetChannel(reference.r, target.r, colour);
    resetChannel(reference.g, target.g, colour);
    resetChannel(reference.b, target.b, colour);
}

// f.integer is resolved before .* is applied, so p.*f.integer reads the member the row points to.
// The curve cases need parentheses because a call binds tighter than .*.
void AutoImprovePreset::effectToJson(QJsonObject &json, const AutoImprovePreset &p)
{
    for (const Field &f : Fields) {
        switch (f.kind) {
        case Kind::Int:
            json.insert(key(f.name), p.*f.integer);
            break;
        case Kind::Bool:
            json.insert(key(f.name), p.*f.flag);
            break;
        case Kind::Faces:
            glamourPresetsToJson(json, p.*f.faces, key(f.name));
            break;
        case Kind::Curve:
            (p.*f.curve).effectToJson(json, key(f.name));
            break;
        }
    }
}

void AutoImprovePreset::jsonToEffect(const QJsonObject &json, AutoImprovePreset &p)
{
    // The writers produce this key through the "hdr" row of the table; without that row, saved
    // records would no longer be read back.
    if (!json.contains(GuardKey))
        return;
    for (const Field &f : Fields) {
        switch (f.kind) {
        case Kind::Int:
            // QJsonValue::toInt accepts whole numbers only: text or 12.5 reads as 0. The old value
            // of the member is overwritten in any case.
            p.*f.integer = json.value(key(f.name)).toInt();
            break;
        case Kind::Bool:
            p.*f.flag = json.value(key(f.name)).toBool();
            break;
        case Kind::Faces:
            glamourPresetsFromJson(json, p.*f.faces, key(f.name));
            break;
        case Kind::Curve:
            (p.*f.curve).jsonToEffect(json, key(f.name));
            break;
        }
    }
}

void AutoImprovePreset::toVariantMap(QVariantMap &map, const AutoImprovePreset &p)
{
    for (const Field &f : Fields) {
        switch (f.kind) {
        case Kind::Int:
            map.insert(key(f.name), p.*f.integer);
            break;
        case Kind::Bool:
            map.insert(key(f.name), p.*f.flag);
            break;
        case Kind::Faces:
            glamourPresetsToMap(map, p.*f.faces, key(f.name));
            break;
        case Kind::Curve:
            (p.*f.curve).toVariantMap(map, key(f.name));
            break;
        }
    }
}

// Follows the same guard and order as the JSON reader, but QVariant converts more freely: the text
// "12" reads as 12 here and as 0 there.
void AutoImprovePreset::fromVariantMap(const QVariantMap &map, AutoImprovePreset &p)
{
    if (!map.contains(GuardKey))
        return;
    for (const Field &f : Fields) {
        switch (f.kind) {
        case Kind::Int:
            p.*f.integer = map.value(key(f.name)).toInt();
            break;
        case Kind::Bool:
            p.*f.flag = map.value(key(f.name)).toBool();
            break;
        case Kind::Faces:
            glamourPresetsFromMap(map, p.*f.faces, key(f.name));
            break;
        case Kind::Curve:
            (p.*f.curve).fromVariantMap(map, key(f.name));
            break;
        }
    }
}

// The key has no dot after "autoImprove", so it cannot collide with the keys of the record above.
// The replaced levels and curves are not written.
void AutoImproveCbPreset::effectToJson(QJsonObject &json, const AutoImproveCbPreset &p)
{
    json.insert(QStringLiteral("autoImproveCbPreset"), p.value);
}

void AutoImproveCbPreset::jsonToEffect(const QJsonObject &json, AutoImproveCbPreset &p)
{
    PresetIO::readBool(json, QStringLiteral("autoImproveCbPreset"), p.value);
}
