#pragma once
// Worker of the local adjustments (adjustment brush, graduated and radial filters): computes the
// region's corrected pixels wherever its mask is not 0, on every count-th row starting at index.
// The region stage then composites the work image through the mask.

#include "render/colorroutines.h"

#include <QImage>
#include <QMutex>
#include <QThread>

class RegionPreset;

class MaskCorrectionThread : public QThread {
    Q_OBJECT
public:
    explicit MaskCorrectionThread(QObject *parent = nullptr);

    // The job of the next run. `workImage` is an RGB888 copy of `source` that receives the
    // corrected pixels; `mask` is Grayscale8 of the source's size. `blurredBase` (partial
    // exposure) is used only when it has the source's size; a null `sharpBlurredImage` switches
    // the unsharp mask off. The worker owns none of the images.
    void setParameters(const RegionPreset *region, QImage *workImage, const QImage *blurredBase,
                       const QImage *mask, const QImage *sharpBlurredImage, const QImage *source,
                       int index, int count);

    // Serialises the scan-line lookups of all mask workers.
    static QMutex mutex;

protected:
    void run() override;

private:
    PartialExposure partialExposure;
    float smoothK = 100.0f;
    uchar contrastTable[256];
    const RegionPreset *region = nullptr;
    QImage *workImage = nullptr;
    const QImage *blurredBase = nullptr;
    const QImage *mask = nullptr;
    const QImage *sharpBlurredImage = nullptr;
    const QImage *source = nullptr;
    int index = 0;
    int count = 0;
};
