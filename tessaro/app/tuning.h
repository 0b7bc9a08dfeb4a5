#pragma once
// Process-wide tuning values: the weights, mask shapes and limits that the analyses, renderers
// and mask builders read and that only the developer tuning panel (and its parameter file)
// writes, in the GUI thread. Render threads read them concurrently, so each value is an atomic;
// read a value once per job (`Tuning::exposureShift.load()` or an implicit conversion) rather
// than inside per-pixel loops.
//
// Each value starts from its initial value below and keeps it until the panel changes it.

#include <atomic>

// X(type, name, initial value)
#define TESSARO_TUNING_VALUES(X)                                                                   \
    /* Tone and white-balance weights of the light autocorrection. */                             \
    X(float, tonesHighlightsPower, 1.0f)                                                           \
    X(float, tonesShadowsPower, 1.0f)                                                              \
    X(float, tonesWhitesPower, 1.0f)                                                               \
    X(float, tonesBlacksPower, 1.0f)                                                               \
    X(int, tonesHighlightsShift, 50)                                                               \
    X(int, tonesShadowsShift, 20)                                                                  \
    X(int, tonesWhitesShift, 20)                                                                   \
    X(int, tonesBlacksShift, 50)                                                                   \
    X(float, wbTintPower, 0.5f)                                                                    \
    X(float, wbTempPower, 0.5f)                                                                    \
    X(float, whiteBalanceRange, 0.35f)                                                             \
    X(float, colorBalanceRange, 50.0f)                                                             \
    X(float, exposurePower, 0.33f)                                                                 \
    X(int, exposureShift, 117)                                                                     \
    X(float, contrastPower, 1.0f)                                                                  \
    X(int, contrastShift, 230)                                                                     \
    /* Weights of the automatic improvement; the sky blurs become 10 and 20 at the first         \
       seeding. */                                                                                 \
    X(int, autoHdrBlur, 30)                                                                        \
    X(int, autoHdrCoefficient, 20)                                                                 \
    X(int, autoHdrShift, 60)                                                                       \
    X(int, autoContrastCoefficient, 25)                                                            \
    X(int, autoVibranceCoefficient, 25)                                                            \
    X(int, autoExposureCoefficient, 25)                                                            \
    X(int, autoSkyCoefficient, 50)                                                                 \
    X(int, autoSkyColorBlur, 0)                                                                    \
    X(int, autoSkyMaskBlur, 0)                                                                     \
    /* Blur radius of the partial exposures. */                                                   \
    X(float, partExpRadius, 0.0f)                                                                  \
    /* Portrait stage: mask display switches, skin smoothing and blend modes. */                  \
    X(bool, showFrame, false)                                                                      \
    X(bool, showFaceMask, false)                                                                   \
    X(bool, showEyesMask, false)                                                                   \
    X(bool, showEyesShadowMask, false)                                                             \
    X(bool, showLipsMask, false)                                                                   \
    X(bool, showGlareMask, false)                                                                  \
    X(bool, showRednessMask, false)                                                                \
    X(int, skinBlurRadius, 17)                                                                     \
    X(int, skinBlurBlendMode, 0)                                                                   \
    X(int, skinToneBlendMode, 0)                                                                   \
    X(int, highPassRadius, 11)                                                                     \
    /* Face-mask shape (the mask builder divides each by 100). */                                 \
    X(int, faceMaskH, 30)                                                                          \
    X(int, faceMaskL, 30)                                                                          \
    X(int, blurEyesMask, 18)                                                                       \
    X(int, blurBrowsMask, 13)                                                                      \
    X(int, blurInMouthMask, 10)                                                                    \
    X(int, blurOutMouthMask, 12)                                                                   \
    X(int, blurFaceMask, 15)                                                                       \
    X(int, blurUnderNoseMask, 20)                                                                  \
    X(int, scaleEyesMask, 139)                                                                     \
    X(int, sizeBrowsMask, 6)                                                                       \
    X(int, scaleInMouthMask, 100)                                                                  \
    X(int, scaleOutMouthMask, 100)                                                                 \
    X(int, scaleFaceMask, 97)                                                                      \
    X(int, scaleUnderNoseMask, 137)                                                                \
    /* Wrinkle mask. */                                                                            \
    X(bool, wrinklesShowMask, false)                                                               \
    X(int, wrinklesBlurRadius, 8)                                                                  \
    X(int, wrinklesMaskRange, 25)                                                                  \
    X(float, wrinklesStrength, 3.0f)                                                               \
    X(int, wrinklesImageBlurRadius, 19)                                                            \
    X(int, wrinklesMaskContrast, 25)                                                               \
    X(int, wrinklesMaskContrastPoint, 28)                                                          \
    X(int, wrinklesMaskPower, 7)                                                                   \
    /* Restoration library and busy dialog. */                                                    \
    X(int, restoreScratchesMask, 512)                                                              \
    X(int, restoreMaxImageSize, 1024)                                                              \
    X(double, busyProgressRate, 0.0014)

namespace Tuning {

#define TESSARO_TUNING_DECLARE(type, name, initial) extern std::atomic<type> name;
TESSARO_TUNING_VALUES(TESSARO_TUNING_DECLARE)
#undef TESSARO_TUNING_DECLARE

// Order of the light autocorrection steps: slot k runs step autoCorrectOrder[k]
// (0 tones, 1 exposure, 2 contrast, 3 white balance); initially 0, 1, 2, 3.
constexpr int AutoCorrectSteps = 4;
extern std::atomic<int> autoCorrectOrder[AutoCorrectSteps];

// Face-reshaping blend factors; 0 until the first seeding.
constexpr int FacePlasticCount = 7;
constexpr int EyePlasticCount = 6;
extern std::atomic<float> facePlasticK[FacePlasticCount];
extern std::atomic<float> eyePlasticK[EyePlasticCount];

// Puts every value back to its initial value.
void restoreInitialValues();

} // namespace Tuning
