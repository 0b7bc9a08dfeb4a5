#pragma once
// The whole edit state of one photo: every tool's parameters, the region lists of the region
// tools, the text, clipart and face layers, the working images the renderers draw from and a few
// derived tables.
//
// A plain value type, copied whole for history steps, catalogue items, panel backups and render
// requests. Images, containers and the LUT table inside are implicitly shared, so a copy is cheap;
// only the fixed tables (histogram, exposure table) are copied by value. Every thread works on its
// own copy.

#include <QImage>
#include <QJsonObject>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVector>

#include "presets/autoimprovepreset.h"
#include "presets/clipartpreset.h"
#include "presets/curvepreset.h"
#include "presets/denoisepreset.h"
#include "presets/fgextractpreset.h"
#include "presets/finishingpresets.h"
#include "presets/framingpresets.h"
#include "presets/glamourpreset.h"
#include "presets/labelpreset.h"
#include "presets/lutpreset.h"
#include "presets/redeyespreset.h"
#include "presets/regionpreset.h"
#include "presets/sunrayspreset.h"
#include "presets/tonepresets.h"

class Document;

// Parameters of the healing brush's patch inpainting, set by the tuning panel. The first nine are
// the numeric arguments of the inpainting command in this order; `radius` grows the healed
// region's bounds on every side (the default covers the whole image).
struct InpaintParams {
    int patchSize = 12;
    int lookupSize = 16;
    float lookupFactor = 1.9f;
    int lookupIncrement = 1;
    int blendSize = 12;
    float blendThreshold = 0.0f;
    float blendDecay = 0.05f;
    int blendScales = 10;
    int isBlendOuter = 1;
    int radius = 99999;
};

class Preset {
public:
    static constexpr int HistogramChannels = 4;
    static constexpr int HistogramBins = 256;

    // Histogram bins in the order luminance, red, green, blue; filled only in the histogram
    // panel's own copy.
    int histogram[HistogramChannels][HistogramBins] = {};
    // Which bins the histogram draws: 0 the three colours, 1 red, 2 green, 3 blue, 4 luminance.
    int histogramChannel = 0;
    // Sharpening strength of the GPU preview (tuning).
    int gpuSharpness = 30;

    // The settings the region panels edit; new regions are made from it.
    RegionPreset currentRegion;
    // The text layer the text panel edits.
    LabelPreset currentLabel;
    InpaintParams inpaintParams;

    // The main image already holds baked edits.
    bool rasterized = false;
    // Cropped to less than the whole image or turned by a quarter turn.
    bool croped = false;
    // Noise reduction / background extraction have been baked into the image.
    bool denoiseUsed = false;
    bool fgExtractUsed = false;
    // 0 colour, 1 black and white, 2 negative.
    int state = 0;
    // The tool mode in which this state was taken.
    int mode = 0;

    // Per hue range: reds, oranges, yellows, greens, aquas, blues, purples, magentas.
    HslPreset hsl[HslPreset::Count];
    BwPreset bw[BwPreset::Count];
    ContrastPreset contrast;
    ExposurePreset exposure;
    // Highlights, shadows, whites, blacks.
    PartExpPreset partExp[PartExpPreset::Count];
    SaturationPreset saturation;
    VibrancePreset vibrance;
    TempPreset temp;
    BlurPreset blur;
    UnsharpMaskPreset unsharpMask;
    CropPreset cropPreset;
    GeometryPreset geometryPreset;
    VignettingPreset vignettingPreset;

    // The region lists, each in the order the user made the regions.
    QVector<RegionPreset> spotRemovalPreset;
    QVector<RegionPreset> spotAdjustmentPreset;
    QVector<RegionPreset> graduatedPreset;
    QVector<RegionPreset> radialPreset;
    QVector<RegionPreset> healingBrushPreset;
    QVector<RegionPreset> patchPreset;

    TonePreset tonePreset;
    TintPreset tintPreset;
    // Text and sticker layers, the last on top.
    QVector<LabelPreset> labelPresets;
    AutoImprovePreset autoImprove;
    AutoImproveCbPreset autoImproveCb;
    ColorBalancePreset colorBalancePreset;
    GrainPreset grainPreset;
    CurvePreset curvePreset;
    ClarityPreset clarityPreset;
    // One per detected face, in detection order.
    QVector<GlamourPreset> glamourPresets;
    RedEyesPreset redEyesPreset;
    FgExtractPreset fgExtractPreset;
    DenoisePreset denoisePreset;
    LutPreset lutPreset;
    QVector<ClipartPreset> clipartPresets;
    SunraysPreset sunraysPreset;

    // Working images.
    QImage croppedFileImg; // the file image cut to the crop rectangle
    QImage mainFileImg;    // the working full-size image of the file
    QImage originImg;      // the image as it was opened
    QImage sourceImg;      // base image of a CPU render
    QImage coloringImg;    // layer of the manual colouring tool
    QImage mainImg;        // what the preview renderers draw from

    // Recomputes the derived data: the exposure table, temperature colour and colour-balance range,
    // then the exposure table and temperature colour of every adjustment-brush, graduated and
    // radial region. Run after changing parameters in bulk and before rendering.
    void prepare();

    // True when no compared member differs; `mode` takes part only with compareMode, the main
    // working images only with compareImages. With verbose the first difference is logged.
    bool isEqual(const Preset &other, bool compareMode = false, bool compareImages = false,
                 bool verbose = false) const;

    // Writes the look-related parts into `json` (replacing keys of the same names), region
    // coordinates as fractions of `imageSize`. Never writes the exposure, temperature, tint,
    // framing, layers or retouching.
    void effectToJson(QJsonObject &json, const QSize &imageSize) const;
    // Lays the parts found in `json` over this state; absent parts stay. Derived data is not
    // updated: run prepare() afterwards.
    void jsonToEffect(const QJsonObject &json, const QSize &imageSize);

    // The document state file "preset" in `folder` (a path ending in a separator): this state, the
    // document's view scale and the baked images. Writing replaces the old file only once the new
    // one is complete; reading a missing or damaged file changes nothing. Both return success.
    bool toFile(const QString &folder, Document *document) const;
    bool fromFile(const QString &folder, Document *document);
};

// One catalogue item: effect, RAW preset, portrait preset, LUT, tone texture, background picture,
// sticker or clipart.
struct Effect {
    QImage preview;
    QVector<QImage> images;
    Preset preset;
    // Display name, file and category (sub-folder name; empty for none).
    QString name;
    QString path;
    QString category;
    // The name was shortened on the preview; panels then show it whole as a tool tip.
    bool captionElided = false;
};

Q_DECLARE_METATYPE(Effect)

using EffectList = QVector<Effect>;

// The state parked while the user holds the button that shows the unedited photo.
Preset &normalViewBackup();

// Registers "Effect", "EffectList" and "ClipartPreset" for queued signals and variants; call at
// start-up before any loader thread exists. Safe to call again.
void registerPresetMetaTypes();
