/*
 * Carries out the operations that span the whole edit state: refreshing derived data, comparing
 * two states, and writing or reading the look as JSON. Nearly all the work is handed to the tool
 * records, so these functions mainly fix which members take part and in what order. The comparison
 * stops at the first difference and can log it. The two JSON functions mirror each other over one
 * flat object shared by the records. Reading does not refresh derived data, so prepare() has to
 * follow before rendering.
 */
#include "presets/preset.h"

#include <QDebug>
#include <QElapsedTimer>

#include "app/logcolors.h"
#include "presets/cataloguepath.h"
#include "presets/presetio.h"

namespace {

// Logs the first difference of a verbose comparison: the member's text, then its values.
class Trace {
public:
    explicit Trace(bool verbose) : m_verbose(verbose) {}

    // Always returns false, so a caller can log a difference and return the result of the
    // comparison in one statement. The values are evaluated even when nothing is logged, so they
    // should stay cheap, such as sizes and indexes.
    template <typename... Values>
    bool differs(const char *text, Values... values) const
    {
        if (m_verbose) {
            // The named QDebug collects the text and values into one message, which is written
            // when it goes out of scope at the end of this block.
            QDebug d = qDebug();
            d << LogColor::Compare << text;
            ((d << values), ...);
        }
        return false;
    }

private:
    bool m_verbose;
};

// Ties a region list of Preset to its two log texts, so that one loop in isEqual can serve all the
// lists.
struct RegionList {
    QVector<RegionPreset> Preset::*list;
    const char *sizeText;
    const char *elementText;
};

// isEqual sees a region list only through this table: a list without a row here would be ignored
// by the comparison. The row order also decides which difference is found first.
const RegionList RegionLists[] = {
    {&Preset::spotRemovalPreset, " spotRemovalPreset, size:", " spotRemovalPreset"},
    {&Preset::spotAdjustmentPreset, " spotAdjustmentPreset, size:", " spotAdjustmentPreset"},
    {&Preset::graduatedPreset, " graduatedPreset, size:", " graduatedPreset"},
    {&Preset::radialPreset, " radialPreset, size:", " radialPreset"},
    {&Preset::healingBrushPreset, " healingBrushPreset, size:", " healingBrushPreset"},
    {&Preset::patchPreset, " patchPreset, size:", " patchPreset"},
};

// The index of the first face that differs from an untouched one, or -1.
int firstTouchedFace(const QVector<GlamourPreset> &faces, const GlamourPreset &untouched)
{
    for (int i = 0; i < faces.size(); ++i) {
        if (!faces[i].isEqual(untouched, false, false))
            return i;
    }
    return -1;
}

// Used by both effectToJson and jsonToEffect, so a changed value makes JSON written earlier
// unreadable for that part.
const QString GraduatedKey = QStringLiteral("graduated");
const QString RadialKey = QStringLiteral("radial");
const QString StateKey = QStringLiteral("state");
const QString TextureFolder = QStringLiteral("Textures");

} // namespace

// Region exposure and temperature are refreshed only for the three lists named below; the spot
// removal, healing brush and patch lists are left alone.
void Preset::prepare()
{
    exposure.updateLut();
    temp.updateColor();
    colorBalancePreset.updateRange();
    // The loop goes over pointers so that the lists themselves are changed. Iterating a non-const
    // list detaches it, so other copies of this state keep their old derived values.
    for (QVector<RegionPreset> *list : {&spotAdjustmentPreset, &graduatedPreset, &radialPreset}) {
        for (RegionPreset &r : *list) {
            r.exposure.updateLut();
            r.temp.updateColor();
        }
    }
}

// Compares member by member and leaves at the first difference. Several members take no part at
// all, among them the histogram, currentRegion, currentLabel, inpaintParams, rasterized and
// croped, so two states that differ only there count as equal. A new member has to be added here
// by hand, or changes to it go unnoticed.
bool Preset::isEqual(const Preset &other, bool compareMode, bool compareImages, bool verbose) const
{
    const Trace trace(verbose);
    QElapsedTimer timer;
    // The timer is started and read only in verbose mode. The closing time is logged just for
    // equal states, as a difference returns earlier.
    if (verbose) {
        qDebug() << LogColor::Compare << "------ start compare ------";
        timer.start();
    }

    if (state != other.state)
        return trace.differs(" state", state, other.state);
    if (compareMode && mode != other.mode)
        return trace.differs(" mode", mode, other.mode);
    if (!autoImprove.isEqual(other.autoImprove))
        return trace.differs(" autoImprove");
    if (!autoImproveCb.isEqual(other.autoImproveCb))
        return trace.differs(" autoImproveCb");
    if (!grainPreset.isEqual(other.grainPreset))
        return trace.differs(" grainPreset");
    if (!curvePreset.isEqual(other.curvePreset))
        return trace.differs(" curvePreset");
    if (!colorBalancePreset.isEqual(other.colorBalancePreset))
        return trace.differs(" colorBalancePreset");
    // One loop walks both hue arrays, so a difference in `bw` is logged under " hsl" as well.
    for (int i = 0; i < HslPreset::Count; ++i) {
        if (!hsl[i].isEqual(other.hsl[i]) || !bw[i].isEqual(other.bw[i]))
            return trace.differs(" hsl", i);
    }
    if (!contrast.isEqual(other.contrast))
        return trace.differs(" contrast");
    if (!exposure.isEqual(other.exposure))
        return trace.differs(" exposure");
    for (int i = 0; i < PartExpPreset::Count; ++i) {
        if (!partExp[i].isEqual(other.partExp[i], verbose))
            return trace.differs(" partExp", i);
    }
    if (!saturation.isEqual(other.saturation))
        return trace.differs(" saturation");
    if (!vibrance.isEqual(other.vibrance))
        return trace.differs(" vibrance");
    if (!clarityPreset.isEqual(other.clarityPreset))
        return trace.differs(" clarityPreset");
    if (!temp.isEqual(other.temp))
        return trace.differs(" temp");
    if (!blur.isEqual(other.blur))
        return trace.differs(" blur");
    if (!unsharpMask.isEqual(other.unsharpMask))
        return trace.differs(" unsharpMask, radius:", unsharpMask.radius, other.unsharpMask.radius);
    if (!cropPreset.isEqual(other.cropPreset))
        return trace.differs(" cropPreset");
    if (!geometryPreset.isEqual(other.geometryPreset, verbose))
        return trace.differs(" geometryPreset");
    if (!vignettingPreset.isEqual(other.vignettingPreset))
        return trace.differs(" vignettingPreset");

    for (const RegionList &l : RegionLists) {
        const QVector<RegionPreset> &mine = this->*l.list;
        const QVector<RegionPreset> &theirs = other.*l.list;
        // Sizes are compared first so that one index is valid in both lists. Regions are matched
        // by position: the same regions in another order count as different.
        if (mine.size() != theirs.size())
            return trace.differs(l.sizeText, mine.size(), theirs.size());
        for (int i = 0; i < mine.size(); ++i) {
            if (!mine[i].isEqual(theirs[i]))
                return trace.differs(l.elementText, i);
        }
    }

    if (!tonePreset.isEqual(other.tonePreset))
        return trace.differs(" tonePreset");
    if (!tintPreset.isEqual(other.tintPreset))
        return trace.differs(" tintPreset");

    // Layers are matched by position too, so changing only the stacking order of different layers
    // is an edit.
    if (labelPresets.size() != other.labelPresets.size())
        return trace.differs(" labelPresets, size:", labelPresets.size(), other.labelPresets.size());
    for (int i = 0; i < labelPresets.size(); ++i) {
        if (!labelPresets[i].isEqual(other.labelPresets[i]))
            return trace.differs(" labelPresets", i);
    }
    if (clipartPresets.size() != other.clipartPresets.size())
        return trace.differs(" clipartPresets, size:", clipartPresets.size(), other.clipartPresets.size());
    for (int i = 0; i < clipartPresets.size(); ++i) {
        if (!clipartPresets[i].isEqual(other.clipartPresets[i], verbose))
            return trace.differs(" clipartPresets", i);
    }
    // Only lists of equal length are compared face by face. With different lengths, the states are
    // equal only if neither list has a touched face: none against two untouched faces is equal,
    // but one retouched face against the same face plus an untouched one is not.
    if (glamourPresets.size() == other.glamourPresets.size()) {
        for (int i = 0; i < glamourPresets.size(); ++i) {
            if (!glamourPresets[i].isEqual(other.glamourPresets[i], true, false))
                return trace.differs(" glamourPresets", i);
        }
    } else {
        // Faces nobody has retouched yet are no edit: such a list equals an empty one.
        const GlamourPreset untouched;
        for (const QVector<GlamourPreset> *faces : {&other.glamourPresets, &glamourPresets}) {
            // The logged index does not tell which list it belongs to; the other state's list is
            // searched first.
            const int touched = firstTouchedFace(*faces, untouched);
            if (touched >= 0)
                return trace.differs(" glamourPresets != size", touched);
        }
    }

    if (!redEyesPreset.isEqual(other.redEyesPreset))
        return trace.differs(" redEyesPreset");
    if (!fgExtractPreset.isEqual(other.fgExtractPreset, verbose))
        return trace.differs(" fgExtractPreset");
    if (fgExtractUsed != other.fgExtractUsed)
        return trace.differs(" fgExtractUsed");
    if (!denoisePreset.isEqual(other.denoisePreset))
        return trace.differs(" denoisePreset");
    if (denoiseUsed != other.denoiseUsed)
        return trace.differs(" denoiseUsed");
    if (!lutPreset.isEqual(other.lutPreset))
        return trace.differs(" lutPreset");
    if (!sunraysPreset.isEqual(other.sunraysPreset, verbose))
        return trace.differs(" sunraysPreset");

    // Left to the end because QImage compares pixels unless both images share their data, which is
    // costly at full size. croppedFileImg and sourceImg are not compared even here.
    if (compareImages) {
        if (mainFileImg != other.mainFileImg)
            return trace.differs(" mainFileImg");
        if (originImg != other.originImg)
            return trace.differs(" originImg");
        if (mainImg != other.mainImg)
            return trace.differs(" mainImg");
        if (coloringImg != other.coloringImg)
            return trace.differs(" coloringImg");
    }

    if (verbose)
        qDebug() << LogColor::Timing << "end compare" << timer.elapsed();
    return true;
}

// All records write into the same object, so their keys must not collide. A part added here needs
// its counterpart in jsonToEffect to survive a round trip.
void Preset::effectToJson(QJsonObject &json, const QSize &imageSize) const
{
    HslPreset::effectToJson(json, hsl);
    BwPreset::effectToJson(json, bw);
    ContrastPreset::effectToJson(json, contrast);
    PartExpPreset::effectToJson(json, partExp);
    SaturationPreset::effectToJson(json, saturation);
    VibrancePreset::effectToJson(json, vibrance);
    BlurPreset::effectToJson(json, blur);
    UnsharpMaskPreset::effectToJson(json, unsharpMask);
    VignettingPreset::effectToJson(json, vignettingPreset);
    TonePreset::effectToJson(json, tonePreset);
    RegionPreset::effectToJson(json, graduatedPreset, GraduatedKey, imageSize);
    RegionPreset::effectToJson(json, radialPreset, RadialKey, imageSize);
    AutoImprovePreset::effectToJson(json, autoImprove);
    AutoImproveCbPreset::effectToJson(json, autoImproveCb);
    ColorBalancePreset::effectToJson(json, colorBalancePreset);
    GrainPreset::effectToJson(json, grainPreset);
    curvePreset.effectToJson(json);
    ClarityPreset::effectToJson(json, clarityPreset);
    glamourPresetsToJson(json, glamourPresets, QString());
    DenoisePreset::effectToJson(json, denoisePreset);
    LutPreset::effectToJson(json, lutPreset);
    json.insert(StateKey, state);
}

void Preset::jsonToEffect(const QJsonObject &json, const QSize &imageSize)
{
    HslPreset::jsonToEffect(json, hsl);
    BwPreset::jsonToEffect(json, bw);
    ContrastPreset::jsonToEffect(json, contrast);
    PartExpPreset::jsonToEffect(json, partExp);
    SaturationPreset::jsonToEffect(json, saturation);
    VibrancePreset::jsonToEffect(json, vibrance);
    BlurPreset::jsonToEffect(json, blur);
    UnsharpMaskPreset::jsonToEffect(json, unsharpMask);
    VignettingPreset::jsonToEffect(json, vignettingPreset);
    // Kept to tell whether the JSON brought a new texture name; a name that was already in the
    // state is not resolved a second time.
    const QString previousTexture = tonePreset.imgName;
    TonePreset::jsonToEffect(json, tonePreset);
    if (tonePreset.imgName != previousTexture && !tonePreset.imgName.isEmpty()) {
        // The texture is opened later by name: a relative name stays inside the texture catalogue.
        const QString resolved = CataloguePath::resolve(tonePreset.imgName, TextureFolder);
        // An empty result means the name was refused. It is logged and the texture name ends up
        // empty, while the other tone values just read stay and the remaining parts are still
        // applied.
        if (resolved.isEmpty())
            PresetIO::jsonError(QStringLiteral("tone texture outside the Textures folder: ") + tonePreset.imgName);
        tonePreset.imgName = resolved;
    }
    RegionPreset::jsonToEffect(json, graduatedPreset, GraduatedKey, imageSize);
    RegionPreset::jsonToEffect(json, radialPreset, RadialKey, imageSize);
    AutoImprovePreset::jsonToEffect(json, autoImprove);
    AutoImproveCbPreset::jsonToEffect(json, autoImproveCb);
    ColorBalancePreset::jsonToEffect(json, colorBalancePreset);
    GrainPreset::jsonToEffect(json, grainPreset);
    curvePreset.jsonToEffect(json);
    ClarityPreset::jsonToEffect(json, clarityPreset);
    glamourPresetsFromJson(json, glamourPresets, QString());
    DenoisePreset::jsonToEffect(json, denoisePreset);
    // The result is ignored on purpose of the flow here: a LUT that is absent or fails to load
    // does not stop the rest from being read.
    LutPreset::jsonToEffect(json, lutPreset);
    PresetIO::readInt(json, StateKey, state);
}

// There is one backup for the whole process, created at the first call and handed out by
// reference. Its creation is thread-safe, but later access is not locked, so callers must not use
// it from several threads at once.
Preset &normalViewBackup()
{
    static Preset backup;
    return backup;
}

void registerPresetMetaTypes()
{
    // Looking each name up first makes a repeated call skip the types that are already registered.
    if (QMetaType::type("Effect") == QMetaType::UnknownType)
        qRegisterMetaType<Effect>("Effect");
    if (QMetaType::type("EffectList") == QMetaType::UnknownType)
        qRegisterMetaType<EffectList>("EffectList");
    if (QMetaType::type("ClipartPreset") == QMetaType::UnknownType)
        qRegisterMetaType<ClipartPreset>("ClipartPreset");
}
