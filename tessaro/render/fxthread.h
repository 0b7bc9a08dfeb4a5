#pragma once
// The CPU colour pipeline: one worker thread per horizontal band of an RGB888 image.
//
// Every CPU render (preview, full-size result, histogram, 1:1 view, catalogue previews) splits its
// image into consecutive bands and gives each band to one FxThread. A worker reads rows
// firstRow..lastRow-1 of the source and writes the same rows of the destination, running every
// colour stage of the edit state in one fixed order: unsharp mask, LUT, clarity, curves,
// contrast, partial exposure, white balance, tint, colour balance, vibrance, per-hue HSL with
// saturation and exposure, black and white, vignette, grain. (Toning is drawn over the joined
// result by the render thread.)
//
// The result of a pixel depends only on the pixel, its blurred counterparts, its place in the
// vignette frame and the edit state, so any band split gives the same bytes.

#include "render/bandkernels.h"
#include "render/colorroutines.h"
#include "render/hueranges.h"
#include "render/pixelsteps.h"
#include "render/vignettegrain.h"

#include <QImage>
#include <QMutex>
#include <QThread>
#include <QVector>

#include <atomic>
#include <vector>

class Preset;
class VignettingPreset;

class FxThread : public QThread {
    Q_OBJECT
public:
    explicit FxThread(QObject *parent = nullptr);

    // The band of the next run. All workers of one render share the images and the edit state and
    // receive the same `count`: the number of workers started for that render. The edit state's
    // derived data must be current (Preset::prepare) and nothing may change the edit state or the
    // images until the workers are joined.
    void setParameters(const QImage *source, QImage *destination, const QImage *sharpBlurred,
                       int firstRow, int lastRow, const Preset *preset, int count);
    // Blurred copy of the source for clarity and partial exposure; null switches both off.
    void setBlurredImage(const QImage *image);
    // Vibrance mask for the next run only (first byte of each pixel, 255 undoes the vibrance).
    void setVibranceMask(const QImage *image);
    // The workers of the same renders (this one included). A worker that finishes its band takes
    // rows of the bands still in progress, so a core slowed by other work does not hold the
    // render back. The list must outlive the runs; null (the default) keeps every worker to its
    // own band.
    void setSiblings(const QVector<FxThread *> *siblings);
    // Whether the band keeps its grain and vignette planes for the next run (the default). A
    // full-size render for a save runs once: its planes go row by row, so hundreds of megabytes
    // are neither kept nor first touched.
    void setKeepPlanes(bool keep) { m_keepPlanes = keep; }

    // Workers of the current render that have not finished. One value for the whole process,
    // guarded by `mutex`; set by setParameters, counted down at the end of every run.
    static int activeCount;
    static QMutex mutex;

signals:
    // Emitted from the worker thread by the worker whose finish brings activeCount to 0.
    void done();

protected:
    void run() override;

private:
    void renderBand();
    // Rows of this worker's band, a few at a time, until none is left; `scratch` holds a plane's
    // row when the plane does not keep the band.
    void renderRows(uchar *dstBits, qsizetype dstStride, std::vector<float> (&scratch)[2]);
    void helpSiblings(uchar *dstBits, qsizetype dstStride, std::vector<float> (&scratch)[2]);
    void prepareTables();
    void processRow(int y, uchar *px, int width, std::vector<float> (&scratch)[2]) const;

    const QImage *source = nullptr;
    QImage *destination = nullptr;
    const QImage *blurredImage = nullptr;
    const QImage *sharpBlurredImage = nullptr;
    const QImage *maskImage = nullptr;
    int firstRow = 0;
    int lastRow = 0;
    const Preset *preset = nullptr;
    int m_bandCount = 1;

    uchar contrastTable[256];
    LutKernel m_lut;
    PartialExposure partialExposure;
    HueRanges hueRanges;
    // Soft-threshold width of the unsharp mask and clarity, in byte units.
    float smoothK = 100.0f;
    float toBw[3] = {0.3333f, 0.3334f, 0.3333f};
    std::vector<uchar> curveRgb;
    std::vector<uchar> curveR;
    std::vector<uchar> curveG;
    std::vector<uchar> curveB;

    // What one run does, decided once per run from the edit state and the images.
    struct Plan {
        bool unsharp = false;
        bool lut = false;
        bool clarity = false;
        bool tone = false; // curves and/or contrast, as one table per channel
        bool partExp = false;
        bool whiteBalance = false;
        bool tint = false;
        bool colorBalance = false;
        bool vibrance = false;
        bool vibranceMask = false;
        bool hsl = false;
        bool hueRanges = false;
        bool saturation = false;
        bool exposure = false;
        bool bw = false;
        bool vignette = false;
        bool grain = false;

        float clarityTwoA = 0.0f;
        PixelSteps::UnsharpStep unsharpStep;
        int maskStride = 3;
        WhiteBalanceAdaptation wb;
        VignetteParams vignetteParams;
        GrainParams grainParams;
    } m_plan;

    // Tables of one run, built by prepareTables().
    uchar m_tone[3][256];
    uchar m_balance[3][256];
    int m_tintDelta[256];
    float m_bw[3][256];
    PixelSteps::ExposureFalloff m_exposureFalloff;
    std::vector<float> m_frameX;

    // A plane of per-pixel values of the band that do not depend on the picture (the grain noise,
    // the vignette strength): one row at a time, or the whole band while it fits the budget, kept
    // from one render to the next as long as its key (the values it is made from, the image size
    // and the band) stays the same.
    struct Plane {
        std::vector<float> key;
        // Rows are written while the band renders (by whichever worker takes them).
        mutable std::vector<float> values;
        int first = 0;
        bool cached = false; // values hold the whole band
        bool filled = false; // and an earlier run has computed them
    };
    void preparePlane(Plane &plane, std::vector<float> key, const QSize &size);
    Plane m_grainPlane;
    Plane m_vignettePlane;
    // Whether the planes held the band before this run (the flags above change at its end).
    bool m_grainFilled = false;
    bool m_vignetteFilled = false;

    const QVector<FxThread *> *m_siblings = nullptr;
    bool m_keepPlanes = true;
    // The vibrance mask of the current run.
    const QImage *m_runMask = nullptr;
    // The next row of the band to take; any worker of the render may take rows.
    std::atomic<int> m_nextRow{0};
    // Set once the tables are built, for the other workers to use them.
    std::atomic<bool> m_ready{false};
};
