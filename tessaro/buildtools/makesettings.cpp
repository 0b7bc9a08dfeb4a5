// Writes the tuning file "settings.conf" that ships with the editor, through the editor's own
// writer: the initial tuning values, plus the working values the defaults leave empty (hue-range
// shapes, partial-exposure shapes and blur radius, vignette constants and the exposure responses).
//
//     makesettings <output file>

#include <QPolygonF>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <vector>

#include "presets/curvepreset.h"
#include "presets/preset.h"
#include "presets/tuningfile.h"

namespace {

// Centre, half-width and feather of the eight hue ranges in degrees; neighbours overlap, so every
// hue belongs to some range and the weights fade across the borders.
constexpr int HueShapes[HslPreset::Count][3] = {
    {0, 30, 20},   // reds
    {30, 25, 15},  // oranges
    {60, 30, 20},  // yellows
    {120, 50, 30}, // greens
    {180, 40, 25}, // aquas
    {225, 40, 25}, // blues
    {275, 35, 20}, // purples
    {320, 40, 25}, // magentas
};

// Neighbourhood weight (level), colour follow (saturation) and strength cap (compression) of the
// partial exposures highlights, shadows, whites and blacks. Highlights and shadows judge a pixel
// mostly by its surroundings, so lifting shadows keeps small bright details and local contrast;
// whites and blacks reach the ends of the range pixel by pixel. Only shadows and blacks read the
// saturation: lifted dark areas keep part of their colour instead of turning grey.
constexpr int PartShapes[PartExpPreset::Count][3] = {
    {60, 0, 10},  // highlights
    {60, 40, 10}, // shadows
    {20, 0, 5},   // whites
    {20, 40, 5},  // blacks
};

// Blur factor of the surroundings that clarity and the partial exposures compare a pixel with:
// (width + height) / 5000 * factor pixels, about 1.6 % of the image's mean side.
constexpr float PartExpRadius = 40.0f;

// The exposure responses are gamma curves: full brightening maps level x to 1 − (1 − x)^Gamma,
// full darkening to x^Gamma. The tables hold the lightness shift per level as a fraction of the
// full range, which is 0 at both ends, so black and white stay put.
constexpr double Gamma = 2.5;
constexpr int ControlPoints = 9;

double brightenShift(double x) { return 1.0 - std::pow(1.0 - x, Gamma) - x; }
double darkenShift(double x) { return x - std::pow(x, Gamma); }

QPolygonF controlPoints(double (*shift)(double))
{
    QPolygonF points;
    for (int i = 0; i < ControlPoints; ++i) {
        const double x = double(i) / (ControlPoints - 1);
        points.append(QPointF(x, shift(x)));
    }
    return points;
}

// The 256-entry table along the natural spline through the control points.
QVector<float> sampleTable(const QPolygonF &points)
{
    std::vector<SplineSegment> segments;
    curveSpline(points, segments);
    QVector<float> table(ExposurePreset::LutSize);
    for (int i = 0; i < table.size(); ++i) {
        const float x = float(i) / float(table.size() - 1);
        size_t s = 0;
        while (s + 1 < segments.size() && segments[s + 1].x <= x)
            ++s;
        const SplineSegment &seg = segments[s];
        const float t = x - seg.x;
        const float v = seg.a + seg.b * t + seg.c * t * t + seg.d * t * t * t;
        table[i] = std::min(1.0f, std::max(0.0f, v));
    }
    // The spline passes through its end points; keep them exact rather than rounded.
    table.first() = std::min(1.0f, std::max(0.0f, float(points.first().y())));
    table.last() = std::min(1.0f, std::max(0.0f, float(points.last().y())));
    return table;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: makesettings <output file>\n", stderr);
        return 2;
    }

    Preset own;
    for (int i = 0; i < HslPreset::Count; ++i) {
        own.hsl[i].position = HueShapes[i][0];
        own.hsl[i].range = HueShapes[i][1];
        own.hsl[i].smooth = HueShapes[i][2];
    }
    for (int j = 0; j < PartExpPreset::Count; ++j) {
        own.partExp[j].level = PartShapes[j][0];
        own.partExp[j].saturation = PartShapes[j][1];
        own.partExp[j].compression = PartShapes[j][2];
    }
    // The falloff is atan(...) * s + h: h 0.5 puts half strength at the midpoint, and with s 0.4
    // it spans -0.13 to 1.13, so the centre is left alone and the corners get the full amount.
    // Highlights are spared from 40 % brightness up.
    own.vignettingPreset.h = 0.5f;
    own.vignettingPreset.s = 0.4f;
    own.vignettingPreset.threshold = 0.4f;
    own.exposure.upCurve = controlPoints(brightenShift);
    own.exposure.downCurve = controlPoints(darkenShift);
    own.exposure.up = sampleTable(own.exposure.upCurve);
    own.exposure.down = sampleTable(own.exposure.downCurve);

    TuningFile file = TuningFile::capture(own);
    file.partExpRadius = PartExpRadius;
    QString error;
    if (!file.save(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "makesettings: can't write %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
