/*
 * Computes the corrected pixels of one region for an interleaved share of the rows. setParameters
 * stores the job, and run checks the images, prepares tables from the region's values and then
 * works pixel by pixel. A pixel passes through sharpening, contrast, partial exposure, white
 * balance, tint and the HSL steps in that order, each working on the bytes the previous one left.
 * The result goes into the work image, while the source is only read.
 */
#include "render/maskcorrectionthread.h"

#include "render/pixelmath.h"
#include "render/pixelsteps.h"
#include "render/presetpixel.h"
#include "presets/regionpreset.h"

#include <QMutexLocker>

#include <cstring>

QMutex MaskCorrectionThread::mutex;

namespace {

bool isRgbOfSize(const QImage *image, const QSize &size)
{
    return image && !image->isNull() && image->format() == QImage::Format_RGB888
        && image->size() == size;
}

} // namespace

MaskCorrectionThread::MaskCorrectionThread(QObject *parent)
    : QThread(parent)
{
    std::memset(contrastTable, 0, sizeof contrastTable);
}

// Keeps the pointers without copying what they point to. run reads these fields without a lock, so
// call this before start and keep the region and images alive until the thread has finished.
void MaskCorrectionThread::setParameters(const RegionPreset *region_, QImage *workImage_,
                                         const QImage *blurredBase_, const QImage *mask_,
                                         const QImage *sharpBlurredImage_, const QImage *source_,
                                         int index_, int count_)
{
    region = region_;
    workImage = workImage_;
    blurredBase = blurredBase_;
    mask = mask_;
    sharpBlurredImage = sharpBlurredImage_;
    source = source_;
    index = index_;
    count = count_;
}

void MaskCorrectionThread::run()
{
    // A count of 0 would keep the row loop on the same row for ever, and a negative index would
    // start above the image. The two blurred images are optional and are checked further down.
    if (!region || !source || source->isNull() || !workImage || !mask || count < 1 || index < 0)
        return;
    const QSize size = source->size();
    // Rows are read by raw offsets: every image must have the layout the loop assumes.
    if (source->format() != QImage::Format_RGB888 || !isRgbOfSize(workImage, size)
        || mask->format() != QImage::Format_Grayscale8 || mask->size() != size)
        return;
    const RegionPreset &r = *region;

    const bool contrast = r.contrast.value != 0;
    if (contrast)
        PixelSteps::buildContrastTable(contrastTable, r.contrast.value, r.contrast.mean);

    // partialExposure outlives a run, so ranges with value 0 are set as well, to replace those of
    // the previous job.
    for (int i = 0; i < PartExpPreset::Count; ++i)
        partialExposure.setRange(PartialExposure::Range(i), r.partExp[i].value, r.partExp[i].level,
                                 r.partExp[i].saturation, r.partExp[i].compression);
    partialExposure.prepare();
    const bool blurredUsable = isRgbOfSize(blurredBase, size);
    const bool partExp = partialExposure.isActive() && blurredUsable;

    // A blurred copy of another size or layout cannot be read row by row with the source.
    const bool sharp = isRgbOfSize(sharpBlurredImage, size);
    float unsharpDelta[511];
    if (sharp)
        PixelSteps::buildUnsharpDeltas(unsharpDelta, r.unsharpMask.amount, r.unsharpMask.treshold,
                                       smoothK);

    WhiteBalanceAdaptation wb;
    if (r.temp.value != 0)
        wb = whiteBalanceAdaptation(r.temp);
    const bool whiteBalance = wb.valid;

    const bool tint = r.tintPreset.value != 0;
    int tintDelta[256];
    if (tint)
        PixelSteps::buildTintDeltas(tintDelta, r.tintPreset.value);

    const int hue = r.hue.value;
    const int saturation = r.saturation.value;
    const bool exposure = r.exposure.value != 0;
    const bool hsl = hue != 0 || saturation != 0 || exposure;
    PixelSteps::ExposureFalloff falloff;
    if (exposure)
        falloff.build();

    const int width = size.width();
    // With index 1 and count 4 this visits rows 1, 5, 9 and so on; workers with different indices
    // below the same count share no row.
    for (int y = index; y < size.height(); y += count) {
        const uchar *src;
        uchar *work;
        const uchar *m;
        const uchar *blurred = nullptr;
        const uchar *sharpRow = nullptr;
        {
            // The non-const scanLine copies the pixel data if the image shares it, so two workers
            // must not be inside it together. The pixels are then processed outside the lock.
            QMutexLocker lock(&mutex);
            src = source->constScanLine(y);
            work = workImage->scanLine(y);
            m = mask->constScanLine(y);
            if (blurredUsable)
                blurred = blurredBase->constScanLine(y);
            if (sharp)
                sharpRow = sharpBlurredImage->constScanLine(y);
        }
        for (int x = 0; x < width; ++x) {
            // Any mask value above 0 gets the full correction; its strength plays no part here.
            if (m[x] == 0)
                continue;
            // Starting from the source, not the work image, keeps a repeated run from correcting a
            // pixel twice.
            uchar px[3] = {src[3 * x], src[3 * x + 1], src[3 * x + 2]};
            if (sharpRow)
                for (int c = 0; c < 3; ++c)
                    px[c] = PixelSteps::sharpenByte(px[c], sharpRow[3 * x + c], unsharpDelta);
            if (contrast)
                for (uchar &c : px)
                    c = contrastTable[c];
            if (partExp)
                partialExposure.apply(px, blurred + 3 * x);
            if (whiteBalance)
                adaptWhiteBalancePixel(wb, px);
            if (tint)
                PixelSteps::applyTint(px, tintDelta);
            if (hsl) {
                int H, S, L;
                rgbToHsl(px, H, S, L);
                // Brings the hue back by one turn: 350 + 20 becomes 10, and 10 - 30 becomes 340.
                if (hue != 0) {
                    H += hue;
                    if (H >= 361)
                        H -= 360;
                    else if (H < 0)
                        H += 360;
                }
                if (saturation != 0)
                    S = PixelSteps::saturate(S, saturation);
                if (exposure)
                    falloff.apply(S, L, r.exposure.lut);
                // Folds 360 to 0 and catches shifts of more than a turn: 350 + 400 is 390 after
                // the step above and 30 here.
                H %= 360;
                if (H < 0)
                    H += 360;
                // The saturation and exposure steps return unclamped values, so both are limited
                // to a byte's range here.
                hslToRgb(H, S < 0 ? 0 : (S > 255 ? 255 : S), L < 0 ? 0 : (L > 255 ? 255 : L), px);
            }
            work[3 * x] = px[0];
            work[3 * x + 1] = px[1];
            work[3 * x + 2] = px[2];
        }
    }
}
