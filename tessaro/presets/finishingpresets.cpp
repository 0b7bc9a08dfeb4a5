/*
 * Compares the finishing settings, carries them to and from effect JSON, and derives the values
 * that drawing needs. Blur, sharpening, vignette and toning are nested records whose required keys
 * are checked before a field is assigned, so a malformed record leaves the preset as it was.
 * Colour balance and grain use flat keys, with one key standing for the presence of the group.
 * Reading does not refresh derived members: setFrame, updateRange and prepare have to run again
 * after their inputs change.
 */
#include "presets/finishingpresets.h"

#include <QRandomGenerator>
#include <initializer_list>

#include "presets/presetcompare.h"
#include "presets/presetio.h"

namespace {

// The object under `key` when it holds every required key. Returns false, leaving the record
// alone, when the key is absent; logs the wrong-format message when a required key is missing.
// A member that is not an object counts as an empty one.
bool readRecord(const QJsonObject &json, const QString &key, std::initializer_list<const char *> required,
                QJsonObject &record)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return false;
    // A non-object value becomes an empty record here, so it fails the key check below and is
    // logged, unlike an absent key, which is silent.
    record = it->toObject();
    // Only the presence of a key is checked. A key holding a string passes and is later read as 0.
    for (const char *name : required) {
        if (!record.contains(QLatin1String(name))) {
            PresetIO::jsonError(key + QStringLiteral(" element wrong format"));
            return false;
        }
    }
    return true;
}

int intOf(const QJsonObject &o, const char *key)
{
    // Gives 0 for a missing key, a non-number or a number with a fraction, so 2.5 reads as 0 and
    // not as 2.
    return o.value(QLatin1String(key)).toInt();
}

// Colour channels keep their low 8 bits.
uchar byteOf(const QJsonObject &o, const char *key)
{
    // Values outside 0 to 255 wrap instead of being clamped: 300 becomes 44 and -1 becomes 255.
    return uchar(intOf(o, key));
}

} // namespace

// --- BlurPreset ---

void BlurPreset::effectToJson(QJsonObject &json, const BlurPreset &preset)
{
    QJsonObject o;
    o.insert(QStringLiteral("value"), preset.value);
    o.insert(QStringLiteral("blend"), preset.blend);
    json.insert(QStringLiteral("blur"), o);
}

void BlurPreset::jsonToEffect(const QJsonObject &json, BlurPreset &preset)
{
    QJsonObject o;
    if (!readRecord(json, QStringLiteral("blur"), {"blend", "value"}, o))
        return;
    preset.value = intOf(o, "value");
    preset.blend = intOf(o, "blend");
}

// --- UnsharpMaskPreset ---

bool UnsharpMaskPreset::isEqual(const UnsharpMaskPreset &other) const
{
    // The floats allow a small tolerance, so amounts 1.0 and 1.1 are equal, while the integer
    // level has to match exactly.
    return PresetCompare::floatEqual(amount, other.amount) && PresetCompare::floatEqual(radius, other.radius)
        && treshold == other.treshold;
}

void UnsharpMaskPreset::effectToJson(QJsonObject &json, const UnsharpMaskPreset &preset)
{
    QJsonObject o;
    o.insert(QStringLiteral("amount"), double(preset.amount));
    o.insert(QStringLiteral("radius"), double(preset.radius));
    o.insert(QStringLiteral("treshold"), preset.treshold);
    json.insert(QStringLiteral("unsharpMask"), o);
}

void UnsharpMaskPreset::jsonToEffect(const QJsonObject &json, UnsharpMaskPreset &preset)
{
    QJsonObject o;
    if (!readRecord(json, QStringLiteral("unsharpMask"), {"amount", "radius", "treshold"}, o))
        return;
    preset.amount = float(o.value(QLatin1String("amount")).toDouble());
    preset.radius = float(o.value(QLatin1String("radius")).toDouble());
    preset.treshold = intOf(o, "treshold");
}

// --- VignettingPreset ---

bool VignettingPreset::isEqual(const VignettingPreset &other) const
{
    return amount == other.amount && midpoint == other.midpoint && roundness == other.roundness
        && feather == other.feather && highlights == other.highlights;
}

void VignettingPreset::effectToJson(QJsonObject &json, const VignettingPreset &preset)
{
    QJsonObject o;
    o.insert(QStringLiteral("amount"), preset.amount);
    o.insert(QStringLiteral("feather"), preset.feather);
    o.insert(QStringLiteral("midpoint"), preset.midpoint);
    o.insert(QStringLiteral("roundness"), preset.roundness);
    o.insert(QStringLiteral("highlights"), preset.highlights);
    json.insert(QStringLiteral("vignetting"), o);
}

void VignettingPreset::jsonToEffect(const QJsonObject &json, VignettingPreset &preset)
{
    QJsonObject o;
    if (!readRecord(json, QStringLiteral("vignetting"), {"amount", "feather", "midpoint", "roundness", "highlights"}, o))
        return;
    preset.amount = intOf(o, "amount");
    preset.feather = intOf(o, "feather");
    preset.midpoint = intOf(o, "midpoint");
    preset.roundness = intOf(o, "roundness");
    preset.highlights = intOf(o, "highlights");
}

void VignettingPreset::setFrame(const QRectF &frame, const QTransform &transform, const QSize &imageSize)
{
    // Doubles keep the divisions below from truncating. The image must not be empty, as both sizes
    // are divisors.
    const double width = imageSize.width();
    const double height = imageSize.height();
    imageAspect = float(width / height);
    // Qt returns the identity for a transform that cannot be inverted, so the frame would then be
    // taken as image coordinates.
    const QTransform inverse = transform.inverted();
    const QPointF topLeft = inverse.map(frame.topLeft());
    // Two opposite corners are enough to give all four edges when the transform only scales and
    // moves.
    const QPointF bottomRight = inverse.map(QPointF(frame.x() + frame.width(), frame.y() + frame.height()));
    // Maps 0 to the size onto -1 to 1. For a 4000 × 3000 image shown at half scale, a frame at
    // (500, 375) sized 1000 × 750 maps to corners (1000, 750) and (3000, 2250), giving -0.5 for
    // top and left and 0.5 for bottom and right.
    top = float(topLeft.y() / height * 2.0 - 1.0);
    bottom = float(bottomRight.y() / height * 2.0 - 1.0);
    left = float(topLeft.x() / width * 2.0 - 1.0);
    right = float(bottomRight.x() / width * 2.0 - 1.0);
}

// --- TonePreset ---

bool TonePreset::isEqual(const TonePreset &other) const
{
    // The colour counts in texture mode too, so two presets with the same picture but different
    // colours are unequal.
    if (opacity != other.opacity || color != other.color || blend != other.blend || mode != other.mode)
        return false;
    return mode != 1 || imgName == other.imgName;
}

void TonePreset::effectToJson(QJsonObject &json, const TonePreset &preset)
{
    QJsonObject o;
    o.insert(QStringLiteral("blend"), preset.blend);
    o.insert(QStringLiteral("opacity"), preset.opacity);
    o.insert(QStringLiteral("r"), int(preset.color.r));
    o.insert(QStringLiteral("g"), int(preset.color.g));
    o.insert(QStringLiteral("b"), int(preset.color.b));
    o.insert(QStringLiteral("imgName"), preset.imgName);
    o.insert(QStringLiteral("mode"), preset.mode);
    json.insert(QStringLiteral("tone"), o);
}

void TonePreset::jsonToEffect(const QJsonObject &json, TonePreset &preset)
{
    QJsonObject o;
    // mode and imgName are left out of the required keys so that records without them still load.
    if (!readRecord(json, QStringLiteral("tone"), {"blend", "opacity", "r", "g", "b"}, o))
        return;
    preset.blend = intOf(o, "blend");
    preset.opacity = intOf(o, "opacity");
    preset.color = rgb8{byteOf(o, "r"), byteOf(o, "g"), byteOf(o, "b")};
    // Older files carry neither: colour mode without a texture.
    preset.mode = intOf(o, "mode");
    // An absent name gives an empty string, which replaces the name the preset held before.
    preset.imgName = o.value(QLatin1String("imgName")).toString();
}

// --- TintPreset ---

void TintPreset::effectToJson(QJsonObject &json, const TintPreset &preset)
{
    json.insert(QStringLiteral("tint"), preset.value);
}

void TintPreset::jsonToEffect(const QJsonObject &json, TintPreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("tint"), preset.value);
}

// --- ColorBalancePreset ---

void ColorBalancePreset::effectToJson(QJsonObject &json, const ColorBalancePreset &preset)
{
    json.insert(QStringLiteral("colorBalancePreset.dark.r"), int(preset.dark.r));
    json.insert(QStringLiteral("colorBalancePreset.dark.g"), int(preset.dark.g));
    json.insert(QStringLiteral("colorBalancePreset.dark.b"), int(preset.dark.b));
    json.insert(QStringLiteral("colorBalancePreset.light.r"), int(preset.light.r));
    json.insert(QStringLiteral("colorBalancePreset.light.g"), int(preset.light.g));
    json.insert(QStringLiteral("colorBalancePreset.light.b"), int(preset.light.b));
}

void ColorBalancePreset::jsonToEffect(const QJsonObject &json, ColorBalancePreset &preset)
{
    // This key stands for all six. When it is present, any of the others that is missing reads as
    // 0. The range is left as it was, so updateRange has to follow.
    if (!json.contains(QLatin1String("colorBalancePreset.dark.r")))
        return;
    preset.dark = rgb8{byteOf(json, "colorBalancePreset.dark.r"), byteOf(json, "colorBalancePreset.dark.g"),
                       byteOf(json, "colorBalancePreset.dark.b")};
    preset.light = rgb8{byteOf(json, "colorBalancePreset.light.r"), byteOf(json, "colorBalancePreset.light.g"),
                        byteOf(json, "colorBalancePreset.light.b")};
}

void ColorBalancePreset::updateRange()
{
    const auto channel = [](uchar lightValue, uchar darkValue) {
        // The subtraction wraps in 8 bits: light 200 and dark 50 give 150, light 10 and dark 20
        // give 246, and equal levels give 0, which becomes 1.
        const uchar r = uchar(lightValue - darkValue);
        return r == 0 ? uchar(1) : r;
    };
    range = rgb8{channel(light.r, dark.r), channel(light.g, dark.g), channel(light.b, dark.b)};
}

// --- GrainPreset ---

bool GrainPreset::isEqual(const GrainPreset &other) const
{
    return value == other.value && dark == other.dark && gray == other.gray && light == other.light
        && size == other.size;
}

void GrainPreset::effectToJson(QJsonObject &json, const GrainPreset &preset)
{
    json.insert(QStringLiteral("grainPreset.value"), preset.value);
    json.insert(QStringLiteral("grainPreset.dark"), preset.dark);
    json.insert(QStringLiteral("grainPreset.gray"), preset.gray);
    json.insert(QStringLiteral("grainPreset.light"), preset.light);
    json.insert(QStringLiteral("grainPreset.size"), preset.size);
}

void GrainPreset::jsonToEffect(const QJsonObject &json, GrainPreset &preset)
{
    // The value key stands for the whole group: without it nothing changes, and with it a missing
    // weight or size becomes 0 instead of keeping its default.
    if (!json.contains(QLatin1String("grainPreset.value")))
        return;
    preset.value = intOf(json, "grainPreset.value");
    preset.dark = intOf(json, "grainPreset.dark");
    preset.gray = intOf(json, "grainPreset.gray");
    preset.light = intOf(json, "grainPreset.light");
    preset.size = intOf(json, "grainPreset.size");
}

void GrainPreset::prepare(float scale, int width, int height)
{
    // A value of 100 gives an amplitude of about 0.075.
    double amplitude = value / 800.0 * double(0.6f);
    renderDark = float(dark / 100.0);
    renderGray = float(gray / 100.0);
    renderLight = float(light / 100.0);
    // Grain diameter factor at full size: size 20 gives about 3.8, and size 0 gives 1.
    const double f = size * double(0.14f) + 1.0;
    // Fine grain on a reduced preview is weakened.
    if (f * scale < 1.0)
        amplitude *= f * scale;
    renderValue = float(amplitude);
    // Coarser grain gives a smaller number: size 20 on a 3000 × 2000 image gives about 170. The
    // height has to be non-zero, and the double constants avoid integer division.
    renderSize = float(220.0 / (f * (680.0 / height)) / ((double(width) + height) / 5000.0));
    // A generator of its own, seeded by the size alone: the pattern is the same in every render,
    // and threads rendering in parallel share no state.
    QRandomGenerator generator{quint32(size)};
    // bounded excludes its limit, so the draw runs from 0 to 32767 and the quotient can reach both
    // 0 and 1.
    seed = float(generator.bounded(32768) / 32767.0);
}
