// Single-thread cost of the per-pixel colour routines over a generated 6000 × 4000 photo, in
// nanoseconds per pixel, with the wall time that gives for 24 MP on one core.

#include "render/colorroutines.h"
#include "render/vignettegrain.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds one repeatable synthetic photo, then runs each colour routine over a private copy of it
// and prints the cost. The main function prepares parameters and column coordinates outside the
// timed part and passes a per-row lambda to the measuring helper, which calls it from the top row
// to the bottom. The lambdas capture locals by reference, which works because the helper finishes
// all its calls before it returns.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::vector<uchar> makePhoto()
{
    std::vector<uchar> px(size_t(kWidth) * kHeight * 3);
    // The fixed seed makes the noise, and so the pixels, identical on every run.
    QRandomGenerator rng(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uchar *p = &px[(size_t(y) * kWidth + x) * 3];
            const int n = int(rng.bounded(30));
            // The mask wraps instead of clamping: a ramp value of 250 with noise 10 gives 260,
            // stored as 4.
            p[0] = uchar((x * 255 / kWidth + n) & 255);
            p[1] = uchar((y * 255 / kHeight + n) & 255);
            p[2] = uchar((x + y + n) & 255);
        }
    return px;
}

// Runs fn(row) over every row of a fresh copy of the photo and prints the cost per pixel.
void measure(const char *name, const std::vector<uchar> &photo,
             const std::function<void(int, uchar *)> &fn)
{
    // The copy is made before the timer starts, so its cost stays out of the figure and every
    // routine begins with the same pixels.
    std::vector<uchar> work = photo;
    QElapsedTimer t;
    t.start();
    for (int y = 0; y < kHeight; ++y)
        fn(y, &work[size_t(y) * kWidth * 3]);
    const double ms = t.nsecsElapsed() / 1e6;
    // For example, 240 ms over 24 million pixels prints as 10 ns/px.
    std::printf("%-40s %7.2f ns/px %9.1f ms for 24 MP on one core\n", name,
                ms * 1e6 / (double(kWidth) * kHeight), ms);
    std::fflush(stdout);
}

} // namespace

int main()
{
    const std::vector<uchar> photo = makePhoto();
    std::vector<float> fx(kWidth), values(kWidth);
    for (int x = 0; x < kWidth; ++x)
        fx[x] = frameCoordinate(-1.0f, 1.0f, x, kWidth);

    for (float scale : {144.0f, 647.0f}) {
        GrainParams g;
        g.amount = 0.04f;
        g.dark = 0.5f;
        g.gray = 0.3f;
        g.light = 0.2f;
        g.scale = scale;
        g.seed = 0.42f;
        g.aspect = 1.5f;
        // The name must be kept in a variable, since only its raw character pointer is passed on.
        const QByteArray rowName = "grain, row at a time, scale " + QByteArray::number(double(scale));
        measure(rowName.constData(), photo, [&](int y, uchar *row) {
            // Noise for the whole row goes into the shared scratch buffer first, then is applied
            // pixel by pixel; both passes are timed.
            grainRow(g, frameCoordinate(-1.0f, 1.0f, y, kHeight), fx.data(), kWidth, values.data());
            for (int x = 0; x < kWidth; ++x)
                applyGrain(g, row + x * 3, values[x]);
        });
        const QByteArray pixelName = "grain, pixel at a time, scale " + QByteArray::number(double(scale));
        measure(pixelName.constData(), photo, [&](int y, uchar *row) {
            const float fy = frameCoordinate(-1.0f, 1.0f, y, kHeight);
            for (int x = 0; x < kWidth; ++x)
                grainPixel(g, row + x * 3, fx[x], fy);
        });
    }

    const VignetteParams v = vignetteParams(-40, 50, 20, 50, 30, 0.5f, 0.3183f, 0.5f, 1.5f);
    measure("vignette", photo, [&](int y, uchar *row) {
        const float fy = frameCoordinate(-1.0f, 1.0f, y, kHeight);
        for (int x = 0; x < kWidth; ++x)
            vignettePixel(v, row + x * 3, fx[x], fy);
    });

    PartialExposure pe;
    pe.setRange(PartialExposure::Highlights, -40, 30, 0, 5);
    pe.setRange(PartialExposure::Shadows, 50, 30, 50, 5);
    pe.setRange(PartialExposure::Whites, 20, 30, 0, 5);
    pe.setRange(PartialExposure::Blacks, -30, 30, 0, 5);
    pe.prepare();
    measure("partial exposure", photo, [&](int y, uchar *row) {
        // The mirrored row of the untouched photo stands in for a blurred picture: row 0 reads row
        // 3999. Reading from the working copy instead would mix in rows already changed.
        const uchar *blurred = &photo[size_t(kHeight - 1 - y) * kWidth * 3];
        for (int x = 0; x < kWidth; ++x)
            pe.apply(row + x * 3, blurred + x * 3);
    });

    const uchar reference[3] = {255, 190, 130};
    const WhiteBalanceAdaptation wb = whiteBalanceAdaptation(reference);
    measure("white balance, prepared matrix", photo, [&](int, uchar *row) {
        for (int x = 0; x < kWidth; ++x)
            adaptWhiteBalancePixel(wb, row + x * 3);
    });

    measure("rgbToHsl + hslToRgb", photo, [&](int, uchar *row) {
        for (int x = 0; x < kWidth; ++x) {
            int h, s, l;
            rgbToHsl(row + x * 3, h, s, l);
            hslToRgb(h, s, l, row + x * 3);
        }
    });
    return 0;
}
