#pragma once
// The GPU preview of the open photo: holds the photo as tile textures, renders it through the
// shader passes whenever the edit state changes, draws the layers and the active tool's marks
// over the result and passes mouse and resize input to the engine.
//
// The shell makes two: the main view and the "before" view (isOrigin). Both stay uninitialised,
// and the engine renders on the CPU, unless the OpenGL start-up passes its capability check.

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QVector>

#include <memory>
#include <vector>

#include "engine/editview.h"
#include "gpu/framebuffer.h"
#include "gpu/openglfunc.h"
#include "gpu/texture.h"
#include "presets/preset.h"

class Document;
class LabelPainter;
class QOpenGLFramebufferObject;
class QPainter;
class ToolRouter;

class GLWidget : public QOpenGLWidget, public OpenGlFunc, public EditView {
    Q_OBJECT
public:
    static constexpr int ProgramCount = 24;
    // Programs in the order the view holds them.
    enum Program {
        ColorCorrection, Blur, Blend, Drawtex, Downscale, Unsharpmask, GeometryProgram,
        ColorCorrectionRetouch, Mask, GSkinGlare, GSkinRedness, GSkinTone, GSkinSmooth,
        GIrisContrast, GSharpContrast, GHsl, GEnhanceGlare, GReduceEyeShadow, RedEyes, SkyCC, Sky,
        Hdr, Stamp, RaysBlend
    };
    // Source names of the programs, in holding order.
    static const char *const programNames[ProgramCount];
    // The order in which initializeGL builds them (indices into the holding order).
    static const int buildOrder[ProgramCount];

    explicit GLWidget(QWidget *parent = nullptr);
    ~GLWidget() override;

    // Whether a view can render: registered and initialised. The engine takes the GPU path only
    // when the preference is on and this holds for its main view.
    static bool usable(const GLWidget *view) { return view && view->isInitialized(); }

    // Whether "blgpu.csv" in the working folder lists the renderer.
    static bool checkBlackList(const QString &renderer);

    // Tests and benchmarks only: let the views start on Mesa's software rasteriser, which the
    // product refuses.
    static void setSoftwareRendererAllowed(bool allowed);
    static bool softwareRendererAllowed();
    // Tests only: the folder the shader sources are read from (":/resources/shaders/").
    static void setShaderFolder(const QString &folder);
    static QString shaderFolder();

    bool isInitialized() const { return initialized; }
    void setBackgroundColor(const QColor &color) { backgroundColor = color; }
    // Mouse input and the overlay go to the current mode's tool through this router.
    void setRouter(ToolRouter *toolRouter);
    void setShowBefore(bool show);
    void setShowAfter(bool show);
    // The view-source button, main view only: draw the unedited photo, then the result again.
    void showSource(Document *document = nullptr);
    void showResult(Document *document = nullptr);

    // Replaces the edited base image (main view only, once initialised).
    void setImage(const QImage &image);
    // Replaces the unedited image (once initialised).
    void setSourceImage(const QImage &image);
    // A null image switches toning by texture off.
    void setToneTexture(const QImage &image) override;
    // A null or empty image switches the sun-rays pass off.
    void setRaysTexture(const QImage &image) override;
    // Marks the frame for a full re-render and repaints (only once initialised).
    void recompute();

    // The view's side of the engine: a render is a full re-render of the frame.
    void renderDocument(Document *) override { recompute(); }
    void setBaseImage(const QImage &image) override { setImage(image); }
    bool usable() const override { return isInitialized(); }
    QWidget *widget() override { return this; }

    // The refusal rules of the start-up: too few texture units, a black-listed renderer, Mesa's
    // software rasteriser (unless allowed for tests).
    static bool acceptsCapabilities(const QString &renderer, int textureUnits);

    // Include expansion of a shader source; empty when anything fails.
    QString parseIncludeShader(QString file);
    // Builds, links and binds one program from <folder><name>.vert/.frag.
    bool initShader(QOpenGLShaderProgram &program, QString &&name);

    // Tile rectangles (exclusive corners) of an image of `size` cut by `maxTex`.
    static QVector<QRect> tileRects(const QSize &size, int maxTex);

    // --- Shared with the passes ---
    bool isOrigin = false; // the before view
    QPointer<ToolRouter> router;
    bool initialized = false;
    int maxTexSize = 0;
    Preset preset;
    bool needRecompute = false;
    std::unique_ptr<LabelPainter> label;
    QOpenGLShaderProgram programs[ProgramCount];
    // Programs built by the last start-up, in build order.
    QVector<int> builtPrograms;
    QOpenGLFramebufferObject *targetFbo = nullptr;
    QOpenGLFramebufferObject *resultFbo = nullptr;
    QOpenGLFramebufferObject *clarityFbo = nullptr;
    QOpenGLFramebufferObject *blurEffectFbo = nullptr;
    QOpenGLFramebufferObject *scratchFbo = nullptr;
    QOpenGLFramebufferObject *scratchSharpFbo = nullptr;
    QOpenGLFramebufferObject *retouchFbo = nullptr;
    QOpenGLFramebufferObject *retouchSpareFbo = nullptr;
    std::vector<Texture> resultTiles;
    QVector<QRect> resultRects;
    QSize resultSize{-1, -1};
    std::vector<Texture> sourceTiles;
    QVector<QRect> sourceRects;
    QSize sourceSize{-1, -1};
    Texture textures[8];
    Texture curveTexture;

    // The colour-correction parameter block, refreshed per frame.
    struct ColorParams {
        float partHue[8] = {};
        float partSaturation[8] = {};
        float lightness[8] = {};
        float hueMin[8] = {};
        float hueMax[8] = {};
        float hueSmooth[8] = {};
        float bw[8] = {};
        int bwEnabled = 0;
        float saturation = 0;
        float vibranceValue = 0;
        float clarityValue = 0;
        float contrast[256] = {};
        float tempRefColor[3] = {};
        int tempValue = 0;
        bool tempValid = false;
        float tint = 0;
        float ha0 = 0, amp = 0, lvl = 0;
        float sa0 = 0, sats0 = 0, amps = 0, lvls = 0;
        float wa0 = 0, ampw = 0, lvlw = 0;
        float ba0 = 0, satb0 = 0, ampb = 0, lvlb = 0;
        float vAmount = 0, vMidpoint = 0, vFeather = 0, vRoundness = 0, vHighlights = 0;
        float vAspect = 1, vignettingS = 0, vignettingH = 0, vThreshold = 0;
        float grainValue = 0, grainDark = 0, grainGray = 0, grainLight = 0, grainSize = 0,
              grainSeed = 0;
        float lightCb[3] = {1, 1, 1};
        float darkCb[3] = {};
        float rangeCb[3] = {1, 1, 1};
        float toneOpacity = 0;
        float toneColor[3] = {};
        int toneBlend = 0;
        int toneMode = 0;
        float lutOpacity = 0;
    } cc;
    float ssFactor = -0.5f;
    float scale = 1.0f;
    QColor backgroundColor;
    float blurRadius = 0;
    float blurBlend = 0;
    float unsharpAmount = 0;
    float unsharpRadius = 0;
    float unsharpThreshold = 0;
    FramebufferBlur blurGeneral;
    FramebufferBlur blurClarity;
    FramebufferBlur blurUnsharp;
    FramebufferBlend blender;
    FramebufferSharpen sharpener;
    float distortion = 0;
    double vignetteLeft = 0, vignetteRight = 0, vignetteTop = 0, vignetteBottom = 0;
    bool noToneTexture = true;
    bool noRaysTexture = true;
    bool sourceShown = false;
    QPointF ssSize{0, 0};
    float ssKernel[49];
    double viewOrigin[2] = {0, 0};
    bool beforeCaption = false;
    bool afterCaption = false;
    // Whether the last paint was a full render, and the colour the view framebuffer was cleared
    // with before the tiles (read by tests and the benchmark).
    bool lastFrameFull = false;
    QColor frameClearColor;

    // What paintEvent draws over the OpenGL frame: the captions and the text, sticker and clipart
    // layers. Returns whether the active tool's marks follow (not on the before view or while the
    // source shows).
    bool paintOverFrame(QPainter &painter);

    // --- Frame pipeline ---
    void prepareFrame(Document *document, bool source);
    void clarityBlur();
    void colorCorrectionPass();
    // The retouch branch: taken when a face has reshaping values or a healing, patch or spot
    // region exists; it works at image size in the retouch pair.
    bool hasRetouch() const;
    void prepareRetouch();
    void faceWarpPass();
    void healingBrush();
    void patchPass();
    void spotRemovalPass();
    void retouchToViewPass();
    void releaseRetouch();
    // The retouch pair's size: each side of the image capped by the maximum texture size.
    static QSize retouchSize(const QSize &image, int maxTex);
    // A region's bounding rectangle with each value rounded, halves upwards.
    static QRect regionRect(const QRectF &bounds);
    // The local-correction group: red eyes, portrait retouch, then the three region kinds.
    // Skipped on the before view and while the source shows.
    void localCorrectionPasses();
    void redEyesPass();
    void portraitPass();
    void skinTonePass(const GlamourPreset &g);
    void skinSmoothPass(const GlamourPreset &g);
    void reduceEyeShadowPass(const FaceMask &mask, const rgb8 &tone, int amount);
    void adjustmentBrushPass();
    void graduatedFilterPass();
    void radialFilterPass();
    // One region's corrections mixed in through the mask in slot 5.
    void regionPass(const RegionPreset &region);
    // Sharpening and contrast through the mask in slot 5.
    void sharpContrastPass(int amount, int contrast, int pivot, float radius);

    // Mask painting: one view-sized image reused for every part mask of a group.
    void allocateMaskImage();
    void paintPartMask(const QImage &picture, const QPointF &topLeft, bool clear);
    void paintFaceMask(const FaceMask &first, const FaceMask *second = nullptr);
    // Flips `mask` in place and uploads it as a one-channel texture into `slot`.
    void uploadMask(QImage &mask, int slot);
    // Draws resultFbo through `program` with the scratch mask on unit 1 and swaps the pair.
    void drawMaskedStep(QOpenGLShaderProgram &program);
    QImage maskImage;
    QImage regionMask;
    // Steps shared by the retouch passes.
    void copyRetouchStep();
    void scaleImageToRetouch();
    void drawRegionQuad(const QRect &rect);
    void setRetouchReadSize(QOpenGLShaderProgram &program, const QSize &drawn);
    // `area` (image pixels) of the retouch picture as it stands, read back from retouchFbo:
    // opaque, transparent where the area leaves the image.
    QImage retouchArea(const QRect &area);

    // The hue ranges of red-eye removal: only the widened reds lose saturation and lightness.
    struct HueRanges {
        float partHue[8], partSaturation[8], lightness[8], hueMin[8], hueMax[8], hueSmooth[8];
    };
    static HueRanges redEyeRanges(const Preset &p);
    // Halvings of a graduated or radial mask below the view size; `size` becomes the mask's.
    static int graduatedReduction(QSize &size, float length);
    static int radialReduction(QSize &size, float side, float feather);
    // Blur radii (view pixels) of skin smoothing and of one eye-shadow step.
    static void skinSmoothRadii(float faceWidth, float viewScale, float &base, float &detail);
    static float eyeShadowRadius(float maskWidth, float viewScale);
    // The skin-tone target: the chosen colour with its saturation raised by 100/255.
    static rgb8 skinToneTarget(const GlamourPreset &g);
    // Each reads resultFbo, draws into targetFbo and swaps the pair; the blur effect leaves
    // blurEffectFbo for the final blit instead.
    void raysBlendPass();
    void unsharpPass();
    void skyPass();
    void hdrPass();
    void blurEffectPass();
    // A quad over the target carrying the texture (set 0) and the vignette frame (set 1).
    void drawFrameQuad(int width, int height);

    // The 3D LUT texture, kept while the same table stays set.
    unsigned lutTexture = 0;
    std::shared_ptr<const LutTable> lutTable;

public slots:
    void timerEvent(QTimerEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintGL() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString expandIncludes(const QString &file, int depth);
    void makeTiles(const QImage &image, std::vector<Texture> &tiles, QVector<QRect> &rects);
    void clearTiles(std::vector<Texture> &tiles, QVector<QRect> &rects);
    void drawTiles(const std::vector<Texture> &tiles, const QVector<QRect> &rects, bool whiteBorder);
    void loadSlotTexture(int slot, const QImage &image);
    void finalBlit();
    void fullRender(Document *document);
    void releaseLut();
    void drawCaption(class QPainter &painter, const QRect &box, const QString &text);

    QBasicTimer timer;
};
