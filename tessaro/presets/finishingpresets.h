#pragma once
// Detail and finishing settings of an edit state: blur, unsharp mask, vignette, toning, tint,
// colour balance and film grain.
//
// Plain values: copy them freely. Each has isEqual for the edit-state comparison and a static
// writer/reader pair for effect JSON (readers change only what they find). Derived members are
// neither compared nor written.

#include <QJsonObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include "presets/rgb8.h"

class BlurPreset {
public:
    int value = 0;
    // Opacity of the blurred result, percent.
    int blend = 100;

    bool isEqual(const BlurPreset &other) const { return value == other.value && blend == other.blend; }
    // "blur": {"value", "blend"}.
    static void effectToJson(QJsonObject &json, const BlurPreset &preset);
    static void jsonToEffect(const QJsonObject &json, BlurPreset &preset);
};

class UnsharpMaskPreset {
public:
    float amount = 0.0f;
    // Radius of the blurred copy, image pixels.
    float radius = 1.3f;
    // Differences below this level are not sharpened.
    int treshold = 3;

    // Amount and radius within 0.15.
    bool isEqual(const UnsharpMaskPreset &other) const;
    // "unsharpMask": {"amount", "radius", "treshold"}; the floats are written widened to double.
    static void effectToJson(QJsonObject &json, const UnsharpMaskPreset &preset);
    static void jsonToEffect(const QJsonObject &json, UnsharpMaskPreset &preset);
};

class VignettingPreset {
public:
    // Negative darkens the edges, positive lightens them.
    int amount = 0;
    int midpoint = 50;
    // 0 follows the image proportions, positive tends to a circle, negative to a rectangle.
    int roundness = 0;
    int feather = 50;
    // How much a darkening vignette spares bright pixels.
    int highlights = 0;

    // Tuning written by the tuning panel: offset and factor of the falloff curve, and the
    // brightness above which a darkening vignette spares highlights.
    float h = 0.0f;
    float s = 0.0f;
    float threshold = 0.0f;

    // Derived: the frame the vignette is centred in, in image units (-1 top/left, 1 bottom/right),
    // and the image's width / height. Set by setFrame() before drawing.
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float imageAspect = 0.0f;

    bool isEqual(const VignettingPreset &other) const;
    // "vignetting": {"amount", "feather", "midpoint", "roundness", "highlights"}.
    static void effectToJson(QJsonObject &json, const VignettingPreset &preset);
    static void jsonToEffect(const QJsonObject &json, VignettingPreset &preset);

    // Maps `frame` (view coordinates) back through `transform` into the image and stores its
    // edges normalised to `imageSize`; the whole image with the identity gives (-1, 1, -1, 1).
    void setFrame(const QRectF &frame, const QTransform &transform, const QSize &imageSize);
};

class TonePreset {
public:
    // Percent; 0 switches toning off.
    int opacity = 0;
    // Colour of mode 0.
    rgb8 color{247, 223, 136};
    // 0 colour fill, 1 texture picture.
    int mode = 0;
    // Tone texture of mode 1.
    QString imgName;
    // QPainter::CompositionMode number, or 1000 for linear light.
    int blend = 15;

    // The texture name counts only in mode 1.
    bool isEqual(const TonePreset &other) const;
    // "tone": {"blend", "opacity", "r", "g", "b", "imgName", "mode"}.
    static void effectToJson(QJsonObject &json, const TonePreset &preset);
    static void jsonToEffect(const QJsonObject &json, TonePreset &preset);
};

// White-balance tint.
class TintPreset {
public:
    int value = 0;

    bool isEqual(const TintPreset &other) const { return value == other.value; }
    // "tint": the value itself.
    static void effectToJson(QJsonObject &json, const TintPreset &preset);
    static void jsonToEffect(const QJsonObject &json, TintPreset &preset);
};

class ColorBalancePreset {
public:
    // Input levels mapped to full intensity and to zero, per channel.
    rgb8 light{255, 255, 255};
    rgb8 dark{0, 0, 0};
    // Derived: light - dark per channel, never 0; set by updateRange().
    rgb8 range{255, 255, 255};

    bool isEqual(const ColorBalancePreset &other) const { return light == other.light && dark == other.dark; }
    // Six flat keys "colorBalancePreset.dark.r" ... "colorBalancePreset.light.b".
    static void effectToJson(QJsonObject &json, const ColorBalancePreset &preset);
    static void jsonToEffect(const QJsonObject &json, ColorBalancePreset &preset);

    // range = (light - dark) modulo 256 per channel, with 1 in place of 0 so that the colour
    // pipeline never divides by zero.
    void updateRange();
};

class GrainPreset {
public:
    // 0 switches grain off.
    int value = 0;
    // Weights in dark, middle and light tones, percent.
    int dark = 25;
    int gray = 35;
    int light = 10;
    int size = 20;

    // Derived by prepare() for the image being rendered.
    float renderValue = 0.0f;
    float renderDark = 0.0f;
    float renderGray = 0.0f;
    float renderLight = 0.0f;
    float renderSize = 0.0f;
    // In [0, 1]; depends on `size` alone, so every render of the same settings looks the same.
    float seed = 0.0f;

    bool isEqual(const GrainPreset &other) const;
    // Five flat keys "grainPreset.value", ".dark", ".gray", ".light", ".size".
    static void effectToJson(QJsonObject &json, const GrainPreset &preset);
    static void jsonToEffect(const QJsonObject &json, GrainPreset &preset);

    // `scale`: rendered size / full photo size (1.0 at full size); width and height: the size of
    // the image being rendered. Safe to call from any thread.
    void prepare(float scale, int width, int height);
};
