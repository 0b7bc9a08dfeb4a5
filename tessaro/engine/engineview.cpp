// View navigation: zoom, pan and fit of the current document's view, the mapping from image
// pixels to view device pixels and the CPU view buffers.

#include "engine/engine.h"

#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "algorithms/facerecognize.h"
#include "algorithms/facewarp.h"
#include "algorithms/patchtool/patchtool.h"
#include "app/appconfig.h"
#include "app/largeimage.h"
#include "render/areascale.h"
#include "render/cpurenderer.h"
#include "render/geometrycorrection.h"
#include "render/viewscale.h"
#include "app/globals.h"
#include "presets/presetcompare.h"

namespace {

constexpr float MinScale = 0.005f;
constexpr float MaxScale = 32.0f;
constexpr float ZoomStep = 1.15f;
constexpr float DefaultFitFactor = 0.99f;
// Below this scale the CPU view draws a pre-scaled copy with a translation only.
constexpr float PreScaleThreshold = 0.5f;

// In crop and geometry mode the tool owns the view.
bool toolOwnsView(int mode)
{
    return ToolMode::traits(mode).ownsView;
}

// image point p -> (p - half - pos) * scale + centre
QTransform viewTransform(const QPointF &centre, float scale, const QPointF &pos, const QPointF &half)
{
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(scale, scale);
    transform.translate(-pos.x(), -pos.y());
    transform.translate(-half.x(), -half.y());
    return transform;
}

QRectF mapByCorners(const QTransform &transform, const QRectF &rect)
{
    return QRectF(transform.map(rect.topLeft()), transform.map(rect.bottomRight()));
}

// Shift, in device pixels, that centres an image narrower than the view or pulls an edge of a
// wider one back to the view's edge.
double edgeCorrection(double start, double extent, double viewExtent)
{
    if (extent <= viewExtent)
        return viewExtent / 2 - (start + extent / 2);
    if (start > 0)
        return -start;
    if (start + extent < viewExtent)
        return viewExtent - (start + extent);
    return 0;
}

struct ViewFrame {
    QSizeF device;      // view size in device pixels
    QRectF deviceRect;  // from (0, 0), width and height rounded
    QPointF centre;
};

struct ViewLayout {
    QPointF pos;
    QTransform transform;
    QRectF visible;
    QPointF origin;
};

ViewLayout layoutView(const QSizeF &imageSize, QPointF pos, float scale, const ViewFrame &frame)
{
    const QRectF imageRect(QPointF(0, 0), imageSize);
    const QPointF half(imageSize.width() / 2, imageSize.height() / 2);

    const QRectF mapped = mapByCorners(viewTransform(frame.centre, scale, pos, half), imageRect);
    pos.rx() -= edgeCorrection(mapped.x(), mapped.width(), frame.device.width()) / scale;
    pos.ry() -= edgeCorrection(mapped.y(), mapped.height(), frame.device.height()) / scale;

    ViewLayout layout;
    layout.pos = pos;
    layout.transform = viewTransform(frame.centre, scale, pos, half);
    layout.visible = mapByCorners(layout.transform, imageRect).intersected(frame.deviceRect);
    layout.origin = QPointF(-layout.visible.x() / scale, -layout.visible.y() / scale);
    return layout;
}

// Crop, geometry and background extraction fit the view with their tool's own factor.
float toolFitFactor(int mode, float mul)
{
    const float own = ToolMode::traits(mode).fitFactor;
    return own > 0 ? own : mul;
}

QSize scaledSize(const QImage &image, float scale)
{
    return QSize(qRound(image.width() * scale), qRound(image.height() * scale));
}

// The last picture shown with healed strokes only, and what it was made of: a new stroke is
// drawn over it instead of over a fresh copy of the whole photo. Drawn in the same order onto the
// same pixels, it gives the same picture.
struct HealedDisplay {
    qint64 photo = 0;
    // Per stroke: its heal, its mask and its place.
    QVector<std::tuple<qint64, qint64, QRectF>> strokes;
    QImage image;
};
HealedDisplay healedDisplay;

// The last time strokes were drawn over a shown picture: the picture before and after, and where
// it changed. The view's halved copies of the one before then need only that part redone.
struct Growth {
    qint64 from = 0;
    qint64 to = 0;
    QRect changed;
};
Growth lastGrowth;

// Where the healed strokes draw.
QRect healedRect(const QVector<RegionPreset> &strokes)
{
    QRect changed;
    for (const RegionPreset &stroke : strokes)
        changed |= QRect(stroke.bound.boundingRect().topLeft().toPoint(), stroke.heal.size());
    return changed;
}

std::tuple<qint64, qint64, QRectF> strokeKey(const RegionPreset &region)
{
    return std::make_tuple(region.heal.cacheKey(), region.mask.cacheKey(), region.bound.boundingRect());
}

// The strokes that draw anything: a stroke still being painted or healed has no heal yet.
QVector<RegionPreset> healedStrokes(const QVector<RegionPreset> &strokes)
{
    QVector<RegionPreset> healed;
    for (const RegionPreset &stroke : strokes) {
        if (!stroke.heal.isNull())
            healed.append(stroke);
    }
    return healed;
}

// Whether healed strokes are all that is drawn over the photo (faces aside).
bool healedOnly(const Preset &preset)
{
    return !preset.healingBrushPreset.isEmpty() && preset.patchPreset.isEmpty() && preset.spotRemovalPreset.isEmpty()
        && preset.mode != ToolMode::Patch;
}

// `photo` with the healed strokes over it, from the last such picture when it holds a beginning of
// the same strokes on the same photo; null when it does not.
QImage healedFromLast(Engine *engine, const QImage &photo, const Preset &preset)
{
    HealedDisplay &last = healedDisplay;
    const QVector<RegionPreset> strokes = healedStrokes(preset.healingBrushPreset);
    if (last.image.isNull() || last.photo != photo.cacheKey() || last.strokes.size() > strokes.size())
        return QImage();
    for (int i = 0; i < last.strokes.size(); ++i) {
        if (last.strokes.at(i) != strokeKey(strokes.at(i)))
            return QImage();
    }
    if (last.strokes.size() < strokes.size()) {
        Preset added;
        added.healingBrushPreset = strokes.mid(last.strokes.size());
        const qint64 from = last.image.cacheKey();
        engine->applyPatch(last.image, added);
        lastGrowth = {from, last.image.cacheKey(), healedRect(added.healingBrushPreset)};
        for (int i = last.strokes.size(); i < strokes.size(); ++i)
            last.strokes.append(strokeKey(strokes.at(i)));
    }
    return last.image;
}

// The last picture made over a copy of the photo with reshaped faces, patches or spots, and what
// it was made of: a pan, a zoom or a slider step shows it again instead of copying the photo and
// drawing it all anew.
struct ShownPicture {
    qint64 photo = 0;
    QVector<RegionPreset> patches;
    QVector<RegionPreset> spots;
    QVector<RegionPreset> strokes;
    // The faces, when they were warped.
    bool warped = false;
    QVector<GlamourPreset> faces;
    QImage image;
    // A patch selection's dragged copy drawn over the picture: where, and what it covers.
    QRect drawn;
    QImage under;
};
ShownPicture shownPicture;

// Whether two lists of regions draw the same.
bool sameRegions(const QVector<RegionPreset> &a, const QVector<RegionPreset> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].heal.cacheKey() != b[i].heal.cacheKey() || a[i].mask.cacheKey() != b[i].mask.cacheKey()
            || !a[i].isEqual(b[i]))
            return false;
    }
    return true;
}

bool shownAgain(const ShownPicture &shown, const Preset &preset, bool faces)
{
    return !shown.image.isNull() && shown.photo == preset.mainImg.cacheKey() && shown.warped == faces
        && (!faces || shown.faces.isSharedWith(preset.glamourPresets))
        && sameRegions(shown.patches, preset.patchPreset) && sameRegions(shown.spots, preset.spotRemovalPreset)
        && sameRegions(shown.strokes, preset.healingBrushPreset);
}

// A selection of the patch tool is drawn, dragged or dropped: its steps draw on every picture.
bool patchGesture(const Engine *engine, const Preset &preset)
{
    const RegionPreset &work = preset.currentRegion;
    return (preset.mode == ToolMode::Patch || engine->mode() == ToolMode::Patch)
        && !(work.path.isEmpty() && work.pathCopy.isEmpty() && work.bound.isEmpty() && work.boundCopy.isEmpty());
}

// The patch tool while its selection is drawn or dragged; null otherwise.
PatchTool *selectionTool(const Engine *engine, const Preset &preset)
{
    return engine->mode() == ToolMode::Patch && !preset.currentRegion.path.isEmpty() ? engine->patchTool() : nullptr;
}

// Puts back what a selection's dragged copy covers in the shown picture; the rectangle that
// changed.
QRect takeBackCopy(ShownPicture &shown)
{
    const QRect area = shown.drawn;
    if (!area.isEmpty() && shown.under.size() == area.size() && shown.under.format() == shown.image.format()) {
        const int depth = shown.image.depth() / 8;
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(shown.image.scanLine(area.top() + y) + area.left() * depth, shown.under.constScanLine(y),
                        size_t(area.width() * depth));
    }
    shown.drawn = QRect();
    shown.under = QImage();
    return area;
}

// A selection drawn or its copy dragged: the copy is drawn into the shown picture itself (no copy
// of the whole photo at each move of the pointer), what it covers kept to be put back. These
// steps follow the pointer, on the window's patch tool. The rectangle that changed.
QRect drawSelection(PatchTool *tool, ShownPicture &shown, const RegionPreset &work)
{
    const QTransform identity;
    const QPolygonF target = work.path.toFillPolygon(identity);
    tool->ensureSelected(&shown.image, target);
    if (work.pathCopy.isEmpty())
        return QRect();
    // Every copy lands in the selection's rectangle.
    const QRect area = target.boundingRect().toAlignedRect() & shown.image.rect();
    shown.under = shown.image.copy(area);
    tool->copySpans(&shown.image, &shown.image, target, work.pathCopy.toFillPolygon(identity));
    shown.drawn = area;
    return area;
}

// The shown picture with the selection's copy put back and, under a selection, drawn anew; the
// view's halved copies of it as it was need only that part redone.
QImage redrawSelection(PatchTool *selection, ShownPicture &shown, const RegionPreset &work)
{
    const qint64 from = shown.image.cacheKey();
    QRect changed = takeBackCopy(shown);
    if (selection)
        changed |= drawSelection(selection, shown, work);
    if (!changed.isEmpty())
        lastGrowth = {from, shown.image.cacheKey(), changed};
    return shown.image;
}

// The image the main view shows: the working image with the face reshaping and the
// image-replacing regions laid over a copy of it. Without them the working image itself, so
// its pre-scaled copies stay valid while panning.
QImage displaySource(Engine *engine, Document *doc, bool halves)
{
    Preset &preset = doc->preset;
    // Detected faces left as they are warp nothing: no full-size copy for them.
    const bool faces = std::any_of(preset.glamourPresets.cbegin(), preset.glamourPresets.cend(),
                                   FaceWarp::reshapes);
    const bool regions = !preset.healingBrushPreset.isEmpty() || !preset.patchPreset.isEmpty()
        || !preset.spotRemovalPreset.isEmpty() || preset.mode == ToolMode::Patch;
    const bool healed = !faces && healedOnly(preset);
    if (!healed)
        healedDisplay = HealedDisplay();
    if (healed || (!faces && !regions))
        shownPicture = ShownPicture();
    PatchTool *selection = selectionTool(engine, preset);
    if (!faces && !regions)
        return preset.mainImg;
    if (healed) {
        const QImage image = healedFromLast(engine, preset.mainImg, preset);
        if (!image.isNull())
            return image;
    }
    // The picture made last is shown again, under a selection drawn or dragged too. A dropped
    // copy is committed into a new one, which is not kept: the patch drawn from its picture, as
    // a fresh view draws it, can differ from the blend at its edge.
    const bool commits = !selection && patchGesture(engine, preset);
    if (!commits && shownAgain(shownPicture, preset, faces))
        return redrawSelection(selection, shownPicture, preset.currentRegion);
    // Not kept while another is made: the view needs neither once this one is in.
    shownPicture = ShownPicture();
    // The faces a detection still looks for come with a later picture.
    const FaceRecognize *detection = engine->faceRecognize();
    const bool facesPending = faces && detection && detection->isRunning();
    // The copy of the whole photo and the work over it are made on a worker.
    QImage image = engine->patchedAside(doc, faces, halves);
    if (image.isNull())
        return image;
    if (healed) {
        healedDisplay = HealedDisplay();
        healedDisplay.photo = preset.mainImg.cacheKey();
        const QVector<RegionPreset> strokes = healedStrokes(preset.healingBrushPreset);
        for (const RegionPreset &stroke : strokes)
            healedDisplay.strokes.append(strokeKey(stroke));
        healedDisplay.image = image;
        // The first healed stroke over the photo the view showed until now.
        lastGrowth = {preset.mainImg.cacheKey(), image.cacheKey(), healedRect(strokes)};
        return image;
    }
    ShownPicture made{preset.mainImg.cacheKey(), preset.patchPreset, preset.spotRemovalPreset,
                      preset.healingBrushPreset, faces, preset.glamourPresets, std::move(image), QRect(), QImage()};
    // The selection may have moved on while the picture was made.
    selection = selectionTool(engine, preset);
    if (facesPending || commits) {
        if (selection)
            drawSelection(selection, made, preset.currentRegion);
        return made.image;
    }
    shownPicture = std::move(made);
    if (selection)
        drawSelection(selection, shownPicture, preset.currentRegion);
    return shownPicture.image;
}

// Size of the image the GPU view draws: the output rectangle of the geometry correction, which
// the GPU view applies while drawing.
QSizeF gpuImageSize(const Document *doc)
{
    QRectF rect(QPointF(0, 0), QSizeF(doc->preset.mainImg.size()));
    QTransform transform;
    GeometryCorrection::computeTransform(rect, doc->preset.geometryPreset, transform);
    return rect.size();
}

} // namespace

// --- Views ---

QImage Engine::patchedPicture(const QImage &photo, Preset &preset)
{
    // The view has just drawn these strokes over this photo: its picture is the same.
    if (healedOnly(preset)) {
        const QImage shown = healedFromLast(this, photo, preset);
        if (!shown.isNull())
            return shown;
    }
    QImage picture = photo;
    applyPatch(picture, preset);
    return picture;
}

const QImage &Engine::scaledCopy(ScaledCopy &cache, const QImage &source, const QSize &size)
{
    if (cache.sourceKey != source.cacheKey()) {
        const bool grown = cache.sourceKey != 0 && cache.sourceKey == lastGrowth.from
            && source.cacheKey() == lastGrowth.to && source.format() == QImage::Format_RGB888;
        const qint64 shownKey = cache.sourceKey;
        // Kept for a way back, but not over a stroke: redoing the stroke's part in place beats
        // copying every half for an undo that halves the photo anew.
        const QVector<QImage> shownHalves = grown ? QVector<QImage>() : cache.halves;
        const QVector<QImage> previousHalves =
            cache.previousKey == source.cacheKey() ? cache.previousHalves : QVector<QImage>();
        cache.previousKey = 0;
        cache.previousHalves.clear();
        if (grown && updateHalvesRgb(cache.halves, source, lastGrowth.changed)) {
            // Strokes drawn over the picture the halves were made of: only their part is redone.
            cache.sourceKey = source.cacheKey();
            cache.size = QSize();
            cache.image = QImage();
        } else {
            const QVector<QImage> halves = previousHalves.isEmpty() ? preparedHalves(source) : previousHalves;
            cache = ScaledCopy(); // free the old copies before building new ones
            cache.sourceKey = source.cacheKey();
            // The picture shown before (an undo), or halves a worker made ahead of the picture
            // it delivered.
            cache.halves = halves;
        }
        // Kept only while they are the halves of a picture that may come back.
        cache.previousKey = shownHalves.isEmpty() ? 0 : shownKey;
        cache.previousHalves = shownHalves;
    }
    if (cache.size == size && !cache.image.isNull())
        return cache.image;

    cache.image = QImage();
    cache.size = size;
    if (size.isEmpty())
        return cache.image;
    if (source.format() != QImage::Format_RGB888) {
        cache.image = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return cache.image;
    }
    // Area averages of area averages: the nearest halved copy still at least the wanted size
    // gives the same picture at a fraction of the reading.
    const QImage *base = &source;
    for (int level = 0;; ++level) {
        const QSize half((base->width() + 1) / 2, (base->height() + 1) / 2);
        if (half.width() < size.width() || half.height() < size.height() || half == base->size())
            break;
        if (level == cache.halves.size())
            cache.halves.append(halveRgb(*base));
        if (cache.halves.at(level).isNull())
            break;
        base = &cache.halves.at(level);
    }
    cache.image = areaScaledRgb(*base, size);
    return cache.image;
}

// --- View rebuild ---

void Engine::updateView(float scale, bool needUpdate)
{
    Document *doc = currentDocument();
    if (!doc || opening)
        return;
    // A picture is being made aside: the rebuild that waits for it lays the view out again.
    if (m_patchAside) {
        m_rebuildAfterAside = {true, scale, m_rebuildAfterAside.needUpdate || needUpdate};
        return;
    }
    // The render thread reads the buffers replaced below.
    waitRenderer();

    QWidget *view = m_views.activeWidget();
    if (!view)
        return;
    const bool gpu = usesGpu();
    // The picture first: made aside, the window paints the view as it was meanwhile.
    QImage display;
    if (!gpu) {
        m_rebuildAfterAside = {};
        display = displaySource(this, doc, qBound(MinScale, scale, MaxScale) < PreScaleThreshold);
        if (doc != currentDocument() || !m_views.activeWidget())
            return;
        if (m_rebuildAfterAside.wanted) {
            scale = m_rebuildAfterAside.scale;
            needUpdate = needUpdate || m_rebuildAfterAside.needUpdate;
            m_rebuildAfterAside = {};
        }
        view = m_views.activeWidget();
        waitRenderer();
    }
    ViewFrame frame;
    frame.device = QSizeF(view->width() * double(dpiFactor), view->height() * double(dpiFactor));
    frame.deviceRect = QRectF(0, 0, qRound(frame.device.width()), qRound(frame.device.height()));
    frame.centre = QPointF(frame.device.width() / 2, frame.device.height() / 2);

    doc->viewScale = qBound(MinScale, scale, MaxScale);
    const float s = doc->viewScale;
    Preset &preset = doc->preset;
    const QImage &source = doc->images[DocumentImage::Source];

    // Main view.
    QSizeF mainSize = showOriginal ? QSizeF(source.size()) : QSizeF(preset.mainImg.size());
    if (gpu && !showOriginal)
        mainSize = gpuImageSize(doc);
    const ViewLayout main = layoutView(mainSize, doc->viewPos, s, frame);
    doc->viewPos = main.pos;
    doc->mainTransform = main.transform;
    doc->mainVisibleRect = main.visible;
    doc->mainImageOrigin = main.origin;
    if (!mainSize.isEmpty())
        preset.vignettingPreset.setFrame(main.visible, main.transform, mainSize.toSize());

    // Before view.
    doc->beforeViewPos = doc->viewPos;
    const bool before = splitView || showOriginal;
    ViewLayout beforeLayout;
    if (before) {
        const QSizeF beforeSize(source.size());
        beforeLayout = layoutView(beforeSize, doc->beforeViewPos, s, frame);
        doc->beforeViewPos = beforeLayout.pos;
        doc->beforeTransform = beforeLayout.transform;
        doc->beforeVisibleRect = beforeLayout.visible;
        if (!beforeSize.isEmpty())
            preset.vignettingPreset.setFrame(beforeLayout.visible, beforeLayout.transform,
                                             beforeSize.toSize());
    }

    if (gpu) {
        doc->beforePreset = doc->initialPreset;
        emit zoomChanged();
        if (needUpdate)
            compute();
        return;
    }

    // CPU view buffers.
    QImage &mainBuffer = doc->images[DocumentImage::MainView];
    resetViewBuffer(mainBuffer, main.visible);
    resetViewBuffer(doc->images[DocumentImage::ToneView], main.visible);
    if (before)
        resetViewBuffer(doc->images[DocumentImage::BeforeView], beforeLayout.visible);

    if (s >= PreScaleThreshold) {
        paintTransformed(mainBuffer, display, main.transform, main.origin);
        if (before)
            paintTransformed(doc->images[DocumentImage::BeforeView], source,
                             beforeLayout.transform, beforeLayout.origin);
    } else {
        paintTranslated(mainBuffer, scaledCopy(m_scaledMain, display, scaledSize(display, s)),
                        main.transform, main.visible);
        if (before)
            paintTranslated(doc->images[DocumentImage::BeforeView],
                            scaledCopy(m_scaledBefore, source, scaledSize(source, s)),
                            beforeLayout.transform, beforeLayout.visible);
    }

    if (preset.tonePreset.opacity != 0 && preset.tonePreset.mode == 1)
        paintTransformed(doc->images[DocumentImage::ToneView],
                         doc->images[DocumentImage::ToneTexture], main.transform, main.origin,
                         true);

    const QImage &rays = doc->images[DocumentImage::Rays];
    if (preset.sunraysPreset.amount != 0 && !rays.isNull() && m_mode != ToolMode::Sunrays) {
        resetViewBuffer(doc->images[DocumentImage::RaysView], main.visible);
        paintTransformed(doc->images[DocumentImage::RaysView], rays, main.transform, main.origin);
    }

    emit zoomChanged();
    if (needUpdate)
        compute();
}

// --- Zoom, fit and pan ---

void Engine::fitInView(float mul)
{
    fitInViewUpd(mul, true);
}

void Engine::fitInView()
{
    fitInView(DefaultFitFactor);
}

void Engine::fitInViewUpd(float mul, bool needUpdate)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    mul = toolFitFactor(m_mode, mul);
    if (!(mul > 0))
        mul = DefaultFitFactor;

    const QWidget *view = m_views.activeWidget();
    if (!view)
        return;
    const QSizeF image = usesGpu() ? gpuImageSize(doc) : QSizeF(doc->preset.mainImg.size());
    const float iw = float(image.width());
    const float ih = float(image.height());
    const float vw = float(qRound(view->width() * dpiFactor));
    const float vh = float(qRound(view->height() * dpiFactor));
    if (iw <= 0 || ih <= 0 || vw <= 0 || vh <= 0)
        return;

    const float k = iw / ih > vw / vh ? vw / (iw + 1) : vh / (ih + 1);
    fitFactor = mul;
    updateView(k * mul, needUpdate);
}

void Engine::fitRectInView(QRectF rect)
{
    Document *doc = currentDocument();
    if (!doc || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    fitFactor = -1;
    const QWidget *view = m_views.activeWidget();
    if (!view)
        return;
    const int vw = qRound(view->width() * dpiFactor);
    const int vh = qRound(view->height() * dpiFactor);

    float s = float(std::min(vw / rect.width(), vh / rect.height()));
    const QImage &image = doc->preset.mainImg;
    const int sw = qRound(image.width() * s);
    const int sh = qRound(image.height() * s);
    // When the whole photo fits anyway, do not zoom out below the current scale.
    if (vw > sw && vh > sh && doc->viewScale > s)
        s = doc->viewScale;
    if (s >= 0.95f && s <= 1.05f)
        s = 1.0f;

    doc->viewPos = rect.center() - QPointF((image.width() - 1) / 2, (image.height() - 1) / 2);
    updateView(s, true);
}

void Engine::view100()
{
    setScale(1.0f);
}

void Engine::setScale(float scale)
{
    if (!currentDocument() || toolOwnsView(m_mode))
        return;
    fitFactor = -1;
    updateView(scale, true);
}

void Engine::zoomIn()
{
    zoomInShift(QPointF(0, 0));
}

void Engine::zoomOut()
{
    zoomOutShift(QPointF(0, 0));
}

void Engine::zoomInShift(QPointF shift)
{
    Document *doc = currentDocument();
    if (!doc || toolOwnsView(m_mode))
        return;
    fitFactor = -1;
    const float s = doc->viewScale;
    const float next = s * ZoomStep;
    // Keeps the image point under `shift` in place; uses the scale before clamping.
    doc->viewPos += dpiFactor * (shift / s - shift / next);
    updateView(next, true);
}

void Engine::zoomOutShift(QPointF shift)
{
    Document *doc = currentDocument();
    if (!doc || toolOwnsView(m_mode))
        return;
    fitFactor = -1;
    const float s = doc->viewScale;
    const float next = s / ZoomStep;
    doc->viewPos += dpiFactor * (shift / s - shift / next);
    updateView(next, true);
}

void Engine::moved(bool needUpdate)
{
    if (Document *doc = currentDocument())
        updateView(doc->viewScale, needUpdate);
}

void Engine::moved()
{
    moved(true);
}

void Engine::addPos(QPointF pos, bool needUpdate)
{
    Document *doc = currentDocument();
    if (!doc || toolOwnsView(m_mode))
        return;
    doc->viewPos += pos * dpiFactor;
    moved(needUpdate);
}

void Engine::addPos(QPointF pos)
{
    addPos(pos, true);
}

void Engine::setPos(QPointF pos, bool needUpdate)
{
    Document *doc = currentDocument();
    if (!doc || toolOwnsView(m_mode))
        return;
    doc->viewPos = pos;
    moved(needUpdate);
}

void Engine::setPos(QPointF pos)
{
    setPos(pos, true);
}

void Engine::resizeEvent(QResizeEvent *event)
{
    if (!currentDocument() || !event)
        return;
    switch (m_mode) {
    case ToolMode::Effects:
    case ToolMode::Lut:
        emit viewResized(m_mode);
        break;
    case ToolMode::Crop:
        break;
    default:
        event->ignore();
        break;
    }
}

// --- Canvas services ---

void Engine::paintColoring(QPoint point)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    QImage mask = preset.currentRegion.mask;
    QImage &image = preset.mainImg;
    if (mask.isNull() || image.isNull())
        return;
    if (mask.format() != QImage::Format_Grayscale8)
        mask = mask.convertToFormat(QImage::Format_Grayscale8);
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);

    const rgb8 brush = preset.currentRegion.tonePreset.color;
    const QColor brushColor(brush.r, brush.g, brush.b);
    const qreal hue = brushColor.hslHueF();
    const qreal saturation = brushColor.hsvSaturationF();

    bool invertible = false;
    const QTransform toImage = doc->mainTransform.inverted(&invertible);
    if (!invertible)
        return;
    const QPoint centre = toImage.map(QPointF(point)).toPoint();
    const QRect dab(centre.x() - (mask.width() - 1) / 2, centre.y() - (mask.height() - 1) / 2,
                    mask.width(), mask.height());
    const QRect area = dab.intersected(image.rect());
    if (area.isEmpty())
        return;
    const int maskX = std::max(0, -dab.left());
    const int maskY = std::max(0, -dab.top());

    // Row pointers are taken once here: taking them inside the loop would detach the image
    // from several threads at once.
    uchar *const imageBits = image.bits();
    const qsizetype imageStride = image.bytesPerLine();
    const uchar *const maskBits = mask.constBits();
    const qsizetype maskStride = mask.bytesPerLine();
    const int top = area.top();
    const int rows = area.height();

#pragma omp parallel for schedule(static)
    for (int row = 0; row < rows; ++row) {
        const int y = top + row;
        uchar *line = imageBits + y * imageStride;
        const uchar *maskLine = maskBits + (maskY + row) * maskStride;
        for (int x = area.left(); x <= area.right(); ++x) {
            const float a = maskLine[maskX + x - area.left()] / 255.0f;
            if (a <= 0.0f)
                continue;
            uchar *px = line + x * 3;
            const QColor pixel(px[0], px[1], px[2]);
            const QColor tinted = QColor::fromHslF(hue, saturation, pixel.lightnessF()).toRgb();
            const int tint[3] = {tinted.red(), tinted.green(), tinted.blue()};
            for (int c = 0; c < 3; ++c)
                px[c] = uchar(int(px[c] * (1.0f - a) + tint[c] * a));
        }
    }

    QImage &mainBuffer = doc->images[DocumentImage::MainView];
    if (!mainBuffer.isNull())
        paintTransformed(mainBuffer, image, doc->mainTransform, doc->mainImageOrigin);

    // The baked base follows the painted image; only the dab's rows changed.
    if (preset.originImg.size() == image.size() && preset.originImg.format() == image.format()) {
        const qsizetype bytes = qsizetype(image.width()) * 3;
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::copy_n(image.constScanLine(y), bytes, preset.originImg.scanLine(y));
    } else {
        preset.originImg = image.copy();
    }

    if (m_views.cpu && !mainBuffer.isNull())
        m_views.cpu->showBuffer(&mainBuffer, doc->mainVisibleRect.topLeft().toPoint());
}

bool Engine::isCropOrGeometryChanged() const
{
    const Document *doc = currentDocument();
    if (!doc)
        return false;
    const Preset &p = doc->preset;
    const GeometryPreset &g = p.geometryPreset;
    // An unset crop rectangle crops nothing, like one covering the whole photo.
    const bool cropped = p.cropPreset.isValid()
        && !PresetCompare::rectEqual(p.cropPreset.rect, QRectF(p.originImg.rect()));
    return cropped || p.cropPreset.angle != 0 || g.angle != 0 || g.flipHorizontal || g.flipVertical
        || g.distortion != 0 || g.vertical != 0 || g.horizontal != 0 || g.aspect != 0;
}
