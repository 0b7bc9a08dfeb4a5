#pragma once
// The restoration itself: finds scratches and dust on a photo, fills only them, and takes out as
// much noise as the photo measurably has.

#include <opencv2/core.hpp>

#include "restore/restoremodel.h"

struct RepairReport {
    double noise = 0;        // the photo's own noise, in levels (standard deviation)
    double denoised = 0;     // share of the smoothing applied (0 = none, 1 = full)
    int scratches = 0;       // line-like components filled
    int specks = 0;          // speck-like components filled
    double maskShare = 0;    // share of the photo filled
};

// What findDamage looks for: scratches and specks, or only scratches darker than their surroundings.
enum class DamageKinds { All, DarkLines };

// The found damage of a greyscale 8-bit photo as a 0/255 mask of the same size (before widening);
// `lighter` (may be null) gets the part of it that is lighter than its surroundings, `besideLines`
// (may be null) the specks of a scratch's own tone touching it, not in the mask (255 light, 128 dark).
cv::Mat findDamage(const cv::Mat &grey, const RestoreParameters &p, RepairReport *report = nullptr,
                   cv::Mat *lighter = nullptr, DamageKinds kinds = DamageKinds::All, cv::Mat *besideLines = nullptr);

// The restored photo: 8-bit, three channels, same size. `progress` (may be null) gets 0..100.
cv::Mat repairPhoto(const cv::Mat &rgb, const RestoreParameters &p, RepairReport *report = nullptr,
                    void (*progress)(int) = nullptr);
