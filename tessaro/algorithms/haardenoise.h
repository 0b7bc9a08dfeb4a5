#pragma once
// Haar-wavelet noise reduction without blocks: a translation-invariant (undecimated) Haar transform
// with soft thresholding of the detail bands, the limit of cycle spinning over every shift, so no
// 2^n grid shows through. Each output pixel depends only on pixels within margin() of it: the
// photo is worked in tiles on several threads, a region alone gives the same pixels as the whole,
// and a run can be stopped between tiles.

#include <QImage>
#include <QRect>

#include <atomic>
#include <functional>

namespace HaarDenoise {

struct Settings {
    float factor = 1.0f; // threshold in units of the photo's noise level
    int levels = 4;      // wavelet levels
};

// The settings of a strength of 1..100.
Settings settings(int strength);

// Pixels of context a tile needs on each side at `levels`.
int margin(int levels);

// The photo's noise level: the median absolute deviation of its Laplacian over all three
// channels, scaled to a standard deviation (sampled on large photos); at least 1.
float noiseLevel(const QImage &image);

// Progress: tiles done out of tiles in all.
using Progress = std::function<void(int done, int total)>;

// `area` of `image` (any format; worked as RGB888) denoised at `settings` with the noise level
// `noise`, as an RGB888 image of area's size. A null image when `cancel` was set (polled between
// tiles) or memory ran out. `threads` 0 takes the machine's count. `progress` is called from the
// working threads.
QImage denoise(const QImage &image, const QRect &area, const Settings &settings, float noise,
               const std::atomic<bool> *cancel = nullptr, const Progress &progress = Progress(),
               int threads = 0);

} // namespace HaarDenoise
