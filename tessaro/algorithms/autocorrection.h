#pragma once
// Automatic correction: analyses of a small RGB888 copy of the photo that write proposed values
// into an edit state.
//
// Each step measures the image, writes its result and then applies that result to the image in
// place, so that the next step measures the image as corrected by the ones before (autoSky alone
// leaves the image as it is). An empty image, or no target, changes nothing. The steps keep no
// state; their per-pixel passes share the rows among a few OpenMP threads, so one step must not
// run twice at once on the same image, but different images may be analysed concurrently.

#include <QImage>

class ColorBalancePreset;
class CurvePreset;
class Preset;
class TempPreset;

// Light and colour steps of Engine::autoCorrect.
void autoLightTones(QImage &image, Preset *target);    // highlights, shadows, whites, blacks
void autoLightExposure(QImage &image, Preset *target); // exposure
void autoLightContrast(QImage &image, Preset *target); // contrast
void autoWhiteBalance(QImage &image, Preset *target);  // temperature and tint
// Light and dark levels of the colour balance (used by the face masks).
void autoColorBalance(QImage &image, ColorBalancePreset &balance);

// Replaces the four channels of `curves` and applies them to the image.
void autoCurves(QImage &image, CurvePreset &curves);

// Steps of the automatic improvement (Engine::computeAutoImprove).
void autoDynamicRange(QImage &image, Preset *target); // autoImprove.hdrValue
void autoExposure(QImage &image, Preset *target);     // exposure
void autoContrast(QImage &image, Preset *target);     // contrast
void autoVibrance(QImage &image, Preset *target);     // vibrance
// Writes autoImprove.skySaturation and skyLightness when the upper half of the photo shows
// enough bright sky-blue, and returns the sky weight of every pixel as a Grayscale8 mask of the
// image's size (null for an empty image). The image is only read.
QImage autoSky(const QImage &image, Preset *target);

namespace AutoCorrection {

using LightStep = void (*)(QImage &image, Preset *target);

// The light steps by code, the codes the tuning table Tuning::autoCorrectOrder holds:
// 0 tones, 1 exposure, 2 contrast, 3 white balance.
constexpr int LightStepCount = 4;
extern LightStep lightSteps[LightStepCount];

// --- Building blocks, shared by the steps ---

// The analysis copy of a photo: scaled to `size` ignoring the aspect ratio with smooth filtering,
// as RGB888. A photo many times larger is first averaged over blocks of pixels, which gives
// nearly the picture of a direct smooth scale (a few levels apart on steep colour ramps) at a
// fraction of the cost.
// Null for an empty source or size.
QImage analysisImage(const QImage &source, QSize size);

// Luma 0..255 of an RGB pixel with the Rec. 709 weights, truncated.
int luma(const uchar *rgb);
// 256-bin histogram of the luma of every pixel of an RGB888 image.
void lumaHistogram(const QImage &image, qint64 *bins);

// Hue in degrees and lightness and saturation bytes back to an RGB pixel; the caller brings the
// hue into 0..359 and the bytes into 0..255.
void hslToRgb(int hue, int saturation, int lightness, uchar *rgb);

// Moves a pixel's lightness byte by `delta` and takes out saturation as the shift requires
// (1 − l⁷ and 1 − l^2.5 when darkening, 1 − √l when brightening). The exposure form blends the
// darkening falloff in gradually for shifts of −1 to −9. The results are not clamped.
void lightnessShift(int &saturation, int &lightness, int delta, bool exposureForm);

// The narrower of the two 5 % tails of the compressed luma histogram, in bins (1..257).
int tailWidth(const QImage &image);

// The passes of the steps, for callers that apply known values.
void applyContrastPass(QImage &image, int value, int mean);
void applyExposurePass(QImage &image, const int *exposureTable);
void applyVibrancePass(QImage &image, int value);
// The temperature adaptation of the reference colour (nothing when the temperature value is 0),
// then the tint's green shift.
void applyWhiteBalancePass(QImage &image, const TempPreset &temp, int tint);

} // namespace AutoCorrection
