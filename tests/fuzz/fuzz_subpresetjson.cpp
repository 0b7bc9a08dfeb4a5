// Feeds arbitrary effect JSON to the tone, colour, finishing and framing record readers.
#include <QJsonDocument>
#include <QtGlobal>

#include "presets/finishingpresets.h"
#include "presets/tonepresets.h"

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); the records own no raw allocations, so leaks inside QtCore are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

// Process-wide lazily built state (the message handler, the temperature ramp, Qt's image
// readers) is set up once here so that it does not count as a leak of the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    TempPreset warmUp;
    warmUp.updateColor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size))).object();

    HslPreset hsl[HslPreset::Count];
    BwPreset bw[BwPreset::Count];
    PartExpPreset partExp[PartExpPreset::Count];
    HslPreset::jsonToEffect(json, hsl);
    BwPreset::jsonToEffect(json, bw);
    PartExpPreset::jsonToEffect(json, partExp);
    ContrastPreset contrast;
    ContrastPreset::jsonToEffect(json, contrast);
    ExposurePreset exposure;
    ExposurePreset::jsonToEffect(json, exposure);
    exposure.up = QVector<float>(ExposurePreset::LutSize, 0.75f);
    exposure.down = QVector<float>(ExposurePreset::LutSize, 1.0f);
    exposure.updateLut();
    SaturationPreset saturation;
    SaturationPreset::jsonToEffect(json, saturation);
    HuePreset hue;
    HuePreset::jsonToEffect(json, hue);
    TempPreset temp;
    TempPreset::jsonToEffect(json, temp);
    temp.updateColor();
    ClarityPreset clarity;
    ClarityPreset::jsonToEffect(json, clarity);
    VibrancePreset vibrance;
    VibrancePreset::jsonToEffect(json, vibrance);

    BlurPreset blur;
    BlurPreset::jsonToEffect(json, blur);
    UnsharpMaskPreset unsharpMask;
    UnsharpMaskPreset::jsonToEffect(json, unsharpMask);
    VignettingPreset vignetting;
    VignettingPreset::jsonToEffect(json, vignetting);
    TonePreset tone;
    TonePreset::jsonToEffect(json, tone);
    TintPreset tint;
    TintPreset::jsonToEffect(json, tint);
    ColorBalancePreset colorBalance;
    ColorBalancePreset::jsonToEffect(json, colorBalance);
    colorBalance.updateRange();
    GrainPreset grain;
    GrainPreset::jsonToEffect(json, grain);
    grain.prepare(0.5f, 640, 480);

    // What was read must write back without trouble.
    QJsonObject out;
    HslPreset::effectToJson(out, hsl);
    TonePreset::effectToJson(out, tone);
    UnsharpMaskPreset::effectToJson(out, unsharpMask);
    return 0;
}
