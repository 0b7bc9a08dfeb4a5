#include "algorithms/autocorrection.h"

#include "presets/curvepreset.h"
#include "presets/preset.h"

// STAND-IN, to be completed by the automatic correction work: every step leaves its inputs as
// they are.

void autoLightTones(const QImage &, Preset *) {}
void autoLightExposure(const QImage &, Preset *) {}
void autoLightContrast(const QImage &, Preset *) {}
void autoWhiteBalance(const QImage &, Preset *) {}
void autoCurves(QImage &, CurvePreset &) {}
void autoDynamicRange(const QImage &, Preset *) {}
void autoExposure(const QImage &, Preset *) {}
void autoContrast(const QImage &, Preset *) {}
void autoVibrance(const QImage &, Preset *) {}

void autoSky(QImage &out, const QImage &image, Preset *)
{
    // No sky found: a mask of zero weight.
    out = QImage(image.size(), QImage::Format_Grayscale8);
    out.fill(0);
}

namespace AutoCorrection {

LightStep lightSteps[LightStepCount] = {autoLightTones, autoLightExposure, autoLightContrast,
                                        autoWhiteBalance};

} // namespace AutoCorrection
