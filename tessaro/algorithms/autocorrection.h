#pragma once
// Automatic correction: analyses of a small RGB888 copy of the photo that write proposed values
// into an edit state.
//
// STAND-IN, to be completed by the automatic correction work: the steps have their final
// signatures but analyse nothing and write nothing yet.

#include <QImage>

class CurvePreset;
class Preset;

// Light and colour steps of Engine::autoCorrect.
void autoLightTones(const QImage &image, Preset *target);    // partial exposures
void autoLightExposure(const QImage &image, Preset *target); // exposure
void autoLightContrast(const QImage &image, Preset *target); // contrast
void autoWhiteBalance(const QImage &image, Preset *target);  // temperature and tint

// Replaces the four channels of `curves` and applies them to the image.
void autoCurves(QImage &image, CurvePreset &curves);

// Steps of the automatic improvement (Engine::computeAutoImprove).
void autoDynamicRange(const QImage &image, Preset *target);
void autoExposure(const QImage &image, Preset *target);
void autoContrast(const QImage &image, Preset *target);
void autoVibrance(const QImage &image, Preset *target);
// Writes the sky values when the photo shows enough sky; `out` receives the sky-weight mask.
void autoSky(QImage &out, const QImage &image, Preset *target);

namespace AutoCorrection {

using LightStep = void (*)(const QImage &image, Preset *target);

// The light steps by code, the codes the tuning table Tuning::autoCorrectOrder holds:
// 0 tones, 1 exposure, 2 contrast, 3 white balance.
constexpr int LightStepCount = 4;
extern LightStep lightSteps[LightStepCount];

} // namespace AutoCorrection
