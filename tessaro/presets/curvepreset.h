#pragma once
// Tone curves: four channels of control points (master, red, green, blue), the natural cubic
// spline through a channel, the 8-bit lookup table the renderers apply, samples for drawing, the
// effect-JSON and state-file codecs, equality and blending.
//
// Points are normalised to [0, 1] with x strictly increasing. A channel with fewer than two points
// is the identity curve everywhere. Files can hold anything, so the evaluation skips points whose
// x does not step forward (or that are not finite) instead of dividing by their width.

#include <QJsonObject>
#include <QPolygonF>
#include <QString>
#include <QVariantMap>
#include <vector>

// One cubic piece: value at X is a + b·t + c·t² + d·t³ with t = X − x.
struct SplineSegment {
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
    float x = 0;
};

class CurvePreset
{
public:
    // More points than this in a file is damage, not a curve.
    static constexpr int MaxPoints = 4096;

    // Four identity channels (0, 0), (1, 1).
    CurvePreset();

    // Eight arrays: prefix + "curvePreset.<ch>.x" / ".y" for ch in rgb, r, g, b.
    void effectToJson(QJsonObject &json, const QString &prefix = QString()) const;
    // Replaces all four channels when prefix + "curvePreset.rgb.x" is present; else no change.
    void jsonToEffect(const QJsonObject &json, const QString &prefix = QString());
    // prefix + "curvePreset.<ch>.size" and one QPointF per point under "curvePreset.<ch>[i]".
    void toVariantMap(QVariantMap &map, const QString &prefix = QString()) const;
    // Replaces all four channels when prefix + "curvePreset.rgb.size" is present; else no change.
    void fromVariantMap(const QVariantMap &map, const QString &prefix = QString());

    // channelsEqual on rgb, r, g, b.
    bool isEqual(const CurvePreset &other) const;

    // out[i] = (1 − t)·a[i] + t·b[i] per channel and coordinate, in place. Only indices that all
    // three sets hold are written; the output keeps its point counts.
    static void blend(const CurvePreset &a, const CurvePreset &b, CurvePreset &out, float t);

    QPolygonF rgb;
    QPolygonF r;
    QPolygonF g;
    QPolygonF b;
};

// The natural cubic spline through the points: one segment per pair of neighbouring usable
// points (empty for fewer than two).
void curveSpline(const QPolygonF &points, std::vector<SplineSegment> &segments);

// Entry i is (n − 1) × the curve at i / (n − 1), truncated and clamped to 0 … n − 1; levels
// outside the points are held at the end points' values.
void curveToLut(const QPolygonF &points, std::vector<unsigned char> &lut, int n);

// n points along the curve between its first and last control point, in curve coordinates.
void sampleCurve(const QPolygonF &points, QPolygonF &samples, int n);

// Equal within an absolute 1e-12 per coordinate; a list of fewer than two points equals another
// such list and the identity pair (0, 0), (1, 1).
bool channelsEqual(const QPolygonF &a, const QPolygonF &b);
