#pragma once
// Orchestrates one CPU render of an edit state: the in-place stages on the preset's working image,
// the colour bands (FxThread workers) into the destination, then toning, blur and the overlays.
//
// The owner configures it (setParameters, optionally setOverlayTransform, setStages,
// setSunraysImage, setThreads with FxThreads already given their bands), starts it and leaves
// everything it handed over untouched until the thread has finished.

#include "presets/document.h"
#include "render/threadpool.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <functional>
#include <memory>

class Face;
class FxThread;
class LabelPainter;
class MaskCorrectionThread;
class Preset;
struct FaceMask;
struct rgb8;

class CpuRendererThread : public ThreadPool {
    Q_OBJECT
public:
    enum Stage : int {
        Reserved1 = 0,
        Reserved2,
        BrushRegions,
        GraduatedRegions,
        RadialRegions,
        PortraitRetouch,
        RedEyes,
        Overlays,
        UnsharpPreparation,
        ColourStage,
        Blur,
        StageCount
    };

    explicit CpuRendererThread(QObject *parent = nullptr);
    ~CpuRendererThread() override;

    // `destination` may be null: the in-place stages and the overlays then work on the preset's
    // working image only. width and height are the working image's size (they scale blur radii).
    void setParameters(DocumentImages *images, Preset *preset, const QTransform &transform,
                       QImage *destination, int width, int height, bool fullResolution,
                       const QRectF &visibleRect);
    void setOverlayTransform(const QTransform &transform) { overlayTransform = transform; }
    // Arguments 1 and 2 are stored but select nothing.
    void setStages(bool reserved1, bool reserved2, bool brushRegions, bool graduatedRegions,
                   bool radialRegions, bool portraitRetouch, bool redEyes, bool overlays,
                   bool unsharpPreparation, bool colourStage, bool blur);
    void setSunraysImage(const QImage &image) { sunraysImage = image; }
    // Work that prepares the preset's working image, run on this thread before the stages (the
    // full render's base: faces and patches over the whole photo). Used once.
    void setPrologue(std::function<void()> work) { prologue = std::move(work); }

    // The FxThreads of the colour stage, already given their bands. The owner keeps the list
    // alive and unchanged while the render runs.
    void setThreads(QVector<FxThread *> *workers);
    void setThreads(QVector<FxThread *> &workers) { setThreads(&workers); }

    bool stage(Stage s) const { return stages[s]; }
    float currentViewScale() const { return viewScale; }
    const QImage &currentBlurredBase() const { return blurredBase; }

    // Radius of the blurred base used by clarity and partial exposure.
    static float partExpRadius(const QImage &working, float viewScale);
    // Radius of a blur of `value` (its square, sign kept) on a working image whose width plus
    // height is sizeSum.
    static float blurRadius(float value, float viewScale, int sizeSum);
    // The blur stage on its own: value v and blend in percent, as in the preset.
    static void applyBlurTo(QImage &destination, int value, int blend, float viewScale,
                            int sizeSum);
    // `image` as ARGB32 with `alpha` (Grayscale8 or Alpha8 preferred) as its alpha channel,
    // replacing whatever alpha it had. Every stage that lays a layer through a mask uses it.
    static QImage withAlphaChannel(const QImage &image, const QImage &alpha);

protected:
    void run() override;

private:
    bool regionsUsePartExp() const;
    void renderCutout();
    // Cut-out view, red-eye, sky and HDR helpers.
    void renderCutoutComposite();
    // The view transform's image of (0, 0), never left of or above the render's own origin:
    // where overlay and region geometry lands.
    static QPointF clampedOrigin(const QTransform &transform);
    // The painter composition mode of a toning blend value; linear light (1000) and anything else
    // without a painter mode of its own tones as overlay.
    static int toneCompositionMode(int blend);
    static int skyWeight(int hue);
    void blendSunrays(QImage &renderImg);
    void renderRedEyes(QImage &renderImg);
    void renderPortraitRetouch(QImage &renderImg);
    void renderBrushRegions(QImage &renderImg);
    void renderGraduatedRegions(QImage &renderImg);
    void renderRadialRegions(QImage &renderImg);
    void prepareUnsharpMask(const QImage &renderImg);
    void renderSky(QImage &renderImg);
    void renderToning();
    void renderHdr();
    void applyBlur();
    void drawOverlays(QImage &target);

    // Portrait retouch helpers (cpurenderportrait.cpp).
    struct PlacedMask {
        QImage mask;   // the part mask scaled to the render, Grayscale8
        QPointF pos;   // its place on the working image
        QRect rect;    // pos and size rounded to pixels
    };
    bool placePartMask(QImage &renderImg, const FaceMask &part, bool show, bool blackFill,
                       PlacedMask &placed) const;
    void fillPartContrastTable(int contrast, int pivot);
    void sharpenAndContrastPart(QImage &renderImg, const FaceMask &part, int sharpness,
                                int contrast, int pivot, bool show);
    void renderEyeShadow(QImage &renderImg, const FaceMask &part, rgb8 colour, int amount,
                         bool show);
    void drawFacePolygon(QImage &renderImg, const Face &face) const;

    DocumentImages *images = nullptr;
    Preset *preset = nullptr;
    QImage *destination = nullptr;
    QImage blurredBase;
    float viewScale = 1.0f;
    QTransform transform;
    QTransform overlayTransform;
    bool fullResolution = false;
    int outputWidth = -1;
    int outputHeight = -1;
    QRectF visibleRect{0, 0, 0, 0};
    QImage skyMask;
    QImage sunraysImage;
    std::function<void()> prologue;
    uchar partContrastTable[256] = {};
    float smoothK = 100.0f;
    bool stages[StageCount];
    // Workers of the region stages, idealThreadCount of them; owned.
    QList<MaskCorrectionThread *> maskThreads;
    const QVector<FxThread *> *colourWorkers = nullptr;
    // Paints the text and sticker layers; the thread's own, so its sticker cache is unshared.
    std::unique_ptr<LabelPainter> label;
};
