/*
 * Retouches a photo by strokes, each kept as a region in the document's list with its path,
 * outline and mask. A press decides between painting, selecting and dragging; moves extend the
 * path in image coordinates and the StrokeMask in device pixels; the release builds outline and
 * mask on a copy and writes them back. Spot removal then places a source to copy from, while the
 * healing brush runs a job and stores its result in the region. The selection is an index into the
 * list, and region pointers are fetched again after the long jobs, during which the list may
 * change.
 */
#include "tools/spotremoval.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "algorithms/spotremoval/healingbrush.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "app/busywait.h"
#include "gui/loadingdialog.h"

namespace {

QImage loadMarker(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        return image;
    return image.scaled(qRound(image.width() * dpiFactor), qRound(image.height() * dpiFactor),
                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The point at half the length of a path.
QPointF midPoint(const QPainterPath &path)
{
    // An empty path has no point to ask for, so it gives (0, 0); hitRegionAt turns empty paths
    // away before it comes here.
    return path.isEmpty() ? QPointF() : path.pointAtPercent(0.5);
}

// History recording stays off while a healing job runs and is back on at every way out.
class HistoryPause {
public:
    // The destructor sets the flag to true rather than to its earlier value, so a pause must not
    // be nested inside another one.
    HistoryPause() { Engine::instance()->historyEnabled = false; }
    ~HistoryPause() { Engine::instance()->historyEnabled = true; }
};

// A job still running after half a second gets the busy box, whose cancel gives it up. The wait
// keeps the window painting meanwhile.
bool waitWithBusyBox(QThread *worker, QWidget *window)
{
    // A job that ends within 500 ms shows no dialog at all, which spares short strokes a flashing
    // box.
    if (BusyWait::quietly(worker, 500))
        return true;
    LoadingDialog dialog;
    if (window) {
        const QPoint c = window->geometry().center();
        // Puts the middle of the dialog 160 pixels to the left of the window's middle, at the same
        // height.
        dialog.move(c.x() - 160 - dialog.width() / 2, c.y() - dialog.height() / 2);
    }
    dialog.watchThread(worker);
    return dialog.exec() != QDialog::Rejected;
}

void showNoMemory()
{
    QMessageBox box(QMessageBox::Warning, SpotRemoval::tr("Warning"), SpotRemoval::tr("Not enouth memory"),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

SpotRemoval::SpotRemoval(QObject *parent)
    : CanvasTool(parent)
{
    arrow.setLength(10.0f);
    arrow.setWidth(2.0f);
    arrow.setHeadSize(9.0f);
    markerActive = loadMarker(QStringLiteral(":/icons/resources/icons/spotPickerActive.png"));
    markerInactive = loadMarker(QStringLiteral(":/icons/resources/icons/spotPickerNoActive.png"));
    markerNormal = loadMarker(QStringLiteral(":/icons/resources/icons/spotPickerNormal.png"));
    markerUnder = loadMarker(QStringLiteral(":/icons/resources/icons/spotPickerUnder.png"));
}

SpotRemoval::~SpotRemoval() = default;

// --- Helpers ---

int SpotRemoval::currentMode()
{
    return Engine::instance()->mode();
}

Document *SpotRemoval::currentDoc()
{
    return Engine::instance()->currentDocument();
}

QPoint SpotRemoval::devicePos(const QMouseEvent *event)
{
    const QPoint p = event->pos();
    // Logical to device pixels, rounded to whole ones: at dpiFactor 1.5, x 101 becomes 151.5 and
    // then 152.
    return QPoint(qRound(p.x() * dpiFactor), qRound(p.y() * dpiFactor));
}

QPointF SpotRemoval::mapToImage(QPointF pos, Document *document) const
{
    if (!document)
        return pos;
    // The inverse of the painting transform; device positions must pass through here before they
    // are compared with paths or outlines, which are in image coordinates.
    return document->mainTransform.inverted().map(pos);
}

bool SpotRemoval::spotMarkersVisible() const
{
    switch (currentMode()) {
    case ToolMode::SpotRemoval: return AppConfig::instance().spotRemovalMarkers;
    case ToolMode::HealingBrush: return AppConfig::instance().healingBrushMarkers;
    // Only the two modes above have a switch for their markers; in the others they always count as
    // visible.
    default: return true;
    }
}

// --- List operations ---

RegionPreset *SpotRemoval::currentRegion()
{
    QVector<RegionPreset> *list = regions(currentDoc());
    if (!list)
        return nullptr;
    // The list can shrink behind the index, after a change of document for example, so a stale
    // index is dropped here instead of being used.
    if (selected < 0 || selected >= list->size()) {
        selected = -1;
        return nullptr;
    }
    // The pointer holds only until the list is changed or detached from a shared copy; callers
    // fetch it again after such steps.
    return &(*list)[selected];
}

RegionPreset *SpotRemoval::addRegion()
{
    Document *doc = currentDoc();
    QVector<RegionPreset> *list = regions(doc);
    if (!list)
        return nullptr;
    RegionPreset region;
    // The region keeps the brush it was painted with. The brush is copied once here, and
    // copyRegionParameters is called without it, so later brush changes in the panel do not reach
    // finished strokes.
    region.brushPreset = doc->preset.currentRegion.brushPreset;
    copyRegionParameters(&region, doc, false);
    list->append(region);
    selected = list->size() - 1;
    return &(*list)[selected];
}

void SpotRemoval::selectIndex(int index)
{
    QVector<RegionPreset> *list = regions(currentDoc());
    if (!list)
        return;
    if (index < 0 || index >= list->size()) {
        // Without a valid index the listeners get a default region, so no values of the old
        // selection stay with them.
        emit setPreset(RegionPreset());
        selected = -1;
        return;
    }
    // Sent before selected changes, so a directly connected slot still sees the previous index.
    emit setPreset(list->at(index));
    selected = index;
}

void SpotRemoval::selectRegion(RegionPreset *region)
{
    QVector<RegionPreset> *list = regions(currentDoc());
    if (!list)
        return;
    if (!region) {
        selectIndex(-1);
        return;
    }
    for (int i = 0; i < list->size(); ++i) {
        // Compares addresses, not contents: a copy of a region, or a pointer from before the list
        // was reallocated, matches nothing and leaves the selection as it was.
        if (&list->at(i) == region) {
            selectIndex(i);
            return;
        }
    }
}

void SpotRemoval::removeCurrentRegion()
{
    QVector<RegionPreset> *list = regions(currentDoc());
    if (!list)
        return;
    if (selected >= 0 && selected < list->size()) {
        // The renderer has to be finished before the list shrinks, since it may be working on
        // these regions.
        Engine::instance()->waitRenderer();
        list->remove(selected);
    }
    selected = -1;
    // Later regions move down by one index after a removal, so a kept drag or hover index could
    // mean a different region.
    dragged = -1;
    hovered = -1;
    emit compute();
}

void SpotRemoval::clearRegions()
{
    QVector<RegionPreset> *list = regions(currentDoc());
    if (!list || list->isEmpty())
        return;
    // As with a single removal, rendering must end before the regions disappear. An empty list
    // returned earlier, without a signal.
    Engine::instance()->waitRenderer();
    list->clear();
    selected = -1;
    dragged = -1;
    hovered = -1;
    emit compute();
}

void SpotRemoval::copyRegionParameters(RegionPreset *region, Document *document, bool withBrush)
{
    if (!region || !document)
        return;
    // Copies the adjustment values only. Path, outlines, mask and heal belong to the stroke and
    // are left alone.
    const RegionPreset &work = document->preset.currentRegion;
    if (withBrush)
        region->brushPreset = work.brushPreset;
    region->hue = work.hue;
    region->saturation = work.saturation;
    region->temp = work.temp;
    region->exposure = work.exposure;
    for (int i = 0; i < PartExpPreset::Count; ++i)
        region->partExp[i] = work.partExp[i];
    region->unsharpMask = work.unsharpMask;
    region->tintPreset = work.tintPreset;
    region->blur = work.blur;
    region->contrast = work.contrast;
    region->tonePreset = work.tonePreset;
    region->feather = work.feather;
    region->invert = work.invert;
}

void SpotRemoval::setupBrush(Document *document)
{
    if (!document)
        return;
    const BrushPreset &brush = document->preset.currentRegion.brushPreset;
    // The stamp works in device pixels of the view: a brush size of 20 at viewScale 0.5 gives 10.
    // It has to be set up again when the zoom changes.
    stamp.setup(brush.size * document->viewScale, float(brush.feather), float(brush.opacity), false);
}

void SpotRemoval::takeParameters(Document *document)
{
    setupBrush(document);
    // The selected region follows the panel, except for its brush, which stays as painted.
    if (RegionPreset *region = currentRegion())
        copyRegionParameters(region, document, false);
}

// --- Hit tests ---

bool SpotRemoval::hitRegionAt(QPointF p, const RegionPreset &region, unsigned char *part,
                              Document *document) const
{
    if (currentMode() == ToolMode::SpotRemoval) {
        // Part 0 is the repaired place and part 1 its source. Where the two overlap the repaired
        // place wins, because it is tested first.
        if (region.bound.contains(p)) {
            *part = 0;
            return true;
        }
        if (region.boundCopy.contains(p)) {
            *part = 1;
            return true;
        }
        return false;
    }
    if (region.path.isEmpty())
        return false;
    // The reach is 15 device pixels at any zoom, turned into image pixels: at viewScale 0.5 it is
    // 30.
    const float limit = 15.0f / document->viewScale;
    if (QLineF(p, midPoint(region.path)).length() < limit) {
        *part = 0;
        return true;
    }
    return false;
}

int SpotRemoval::regionIndexAt(QPointF p, unsigned char *part, Document *document) const
{
    const QVector<RegionPreset> *list = regions(document);
    if (!list)
        return -1;
    // Goes from the last region to the first, so the newest wins where regions overlap. On a miss,
    // part keeps the caller's value.
    for (int i = list->size() - 1; i >= 0; --i) {
        unsigned char found = 0;
        if (hitRegionAt(p, list->at(i), &found, document)) {
            if (part)
                *part = found;
            return i;
        }
    }
    return -1;
}

RegionPreset *SpotRemoval::regionAt(QPointF imagePoint, unsigned char *part)
{
    Document *doc = currentDoc();
    const int index = regionIndexAt(imagePoint, part, doc);
    // Points into the document's own list, so it is valid only until that list changes; part may
    // be null.
    return index < 0 ? nullptr : &(*regions(doc))[index];
}

bool SpotRemoval::hitRegion(QPointF imagePoint, RegionPreset *region, char *part)
{
    Document *doc = currentDoc();
    if (!region || !doc)
        return false;
    unsigned char found = 0;
    // Tests this one region alone, even if a later one covers it.
    if (!hitRegionAt(imagePoint, *region, &found, doc))
        return false;
    if (part)
        *part = char(found);
    return true;
}

// --- Mouse ---

void SpotRemoval::startStroke(QPointF p, QPoint device, Document *document)
{
    addRegion();
    // The index is already set by addRegion; this call is made for its setPreset signal, which
    // announces the new region.
    selectIndex(selected);
    RegionPreset *region = currentRegion();
    if (!region)
        return;
    region->path = QPainterPath();
    region->path.moveTo(p);
    // Gives a click without movement a path of its own, about 0.14 long. The release takes lengths
    // below 1.0 for a single dab.
    region->path.lineTo(p + QPointF(0.1, 0.1));
    painting = true;

    QImage &strokeMask = document->images[DocumentImage::StrokeMask];
    // As large as the view in device pixels, unlike the path, which is in image coordinates. If
    // the image cannot be allocated, the path is still recorded and only the mask is missing.
    strokeMask = QImage(qRound(view->width() * dpiFactor), qRound(view->height() * dpiFactor),
                        QImage::Format_Grayscale8);
    if (strokeMask.isNull())
        return;
    strokeMask.fill(0);
    QPainterPath segment(device);
    segment.lineTo(QPointF(device) + QPointF(0.1, 0.1));
    QPainter painter(&strokeMask);
    // Lighten keeps the brighter of old and new value, so overlapping pieces of one stroke do not
    // add up.
    stamp.stroke(&painter, segment, QPainter::CompositionMode_Lighten);
}

QWidget *SpotRemoval::pressView()
{
    if (!view)
        view = activeView();
    return view;
}

void SpotRemoval::mousePressEvent(QMouseEvent *event, Document *document)
{
    if (!pressView() || !document || event->button() != Qt::LeftButton)
        return;
    const int mode = currentMode();
    const bool markers = spotMarkersVisible();
    Engine::instance()->setHistogramUpdates(false);
    pressed = true;
    // Set before the hit test and the stroke, as both start from it, and the first move measures
    // its step from here.
    lastPos = devicePos(event);
    const QPointF p = mapToImage(lastPos, document);
    unsigned char part = 0;
    // The order of the cases below matters: the selection without markers comes first, then the
    // healing brush without markers, then empty ground, and only after these the regions that were
    // hit.
    const int hit = regionIndexAt(p, &part, document);

    bool stroke = false;
    unsigned char selectedPart = 0;
    if (mode == ToolMode::SpotRemoval && !markers && selected >= 0
        && selected < regions(document)->size()
        && hitRegionAt(p, regions(document)->at(selected), &selectedPart, document)) {
        // Without markers only the selection can be dragged.
        dragged = selected;
        dragPart = selectedPart;
        view->setCursor(Qt::OpenHandCursor);
    } else if (mode == ToolMode::HealingBrush && !markers) {
        // With its markers off the healing brush paints everywhere, even on top of earlier
        // strokes.
        stroke = true;
    } else if (hit < 0) {
        stroke = true;
    } else if (part == 1 && mode != ToolMode::SpotRemoval) {
        stroke = true;
    } else if (hit == selected) {
        view->setCursor(Qt::ClosedHandCursor);
        // Healed strokes can be selected but not dragged; the other modes can drag the part that
        // was hit.
        if (mode != ToolMode::HealingBrush) {
            dragged = hit;
            dragPart = part;
        }
    } else if (mode == ToolMode::SpotRemoval && !markers) {
        // Spots that are not selected cannot be grabbed without markers, so the press paints over
        // them.
        stroke = true;
    } else if (part == 0) {
        view->setCursor(Qt::OpenHandCursor);
        if (mode != ToolMode::HealingBrush) {
            // One press both selects the region and starts dragging it. Only part 0 does so; a
            // source can be dragged once its spot is selected.
            dragged = hit;
            dragPart = 0;
        }
        selectIndex(hit);
    } else {
        // The source of a region that is not selected: a new stroke starts there.
        stroke = true;
    }
    if (stroke)
        startStroke(p, lastPos, document);

    if (AppConfig::instance().useGpu)
        emit compute();
}

void SpotRemoval::mouseMoveEvent(QMouseEvent *event, Document *document)
{
    if (!view || !document)
        return;
    const int mode = currentMode();
    const QPoint pos = devicePos(event);
    QVector<RegionPreset> *list = regions(document);

    if (pressed && painting) {
        if (RegionPreset *region = currentRegion())
            region->path.lineTo(mapToImage(pos, document));
        QImage &strokeMask = document->images[DocumentImage::StrokeMask];
        if (!strokeMask.isNull()) {
            // Only the piece since the last event is painted; the mask already holds the rest of
            // the stroke.
            QPainterPath segment(lastPos);
            segment.lineTo(pos);
            QPainter painter(&strokeMask);
            stamp.stroke(&painter, segment, QPainter::CompositionMode_Lighten);
        }
    } else if (pressed && dragged >= 0 && dragged < list->size()) {
        // The step since the last event in image pixels, so at viewScale 0.5 a move of 10 device
        // pixels shifts the region by 20.
        const QPointF d = mapToImage(pos, document) - mapToImage(lastPos, document);
        RegionPreset &region = (*list)[dragged];
        // Path and outline move together, or the hit test would no longer match the stroke. The
        // other part stays where it is, so a drag changes the distance between spot and source.
        if (dragPart == 0) {
            region.path.translate(d);
            region.bound.translate(d);
        } else {
            region.pathCopy.translate(d);
            region.boundCopy.translate(d);
        }
        view->setCursor(Qt::ClosedHandCursor);
        if (mode == ToolMode::SpotRemoval)
            Engine::instance()->moved(true);
        else
            emit compute();
    } else if (!pressed) {
        const bool markers = spotMarkersVisible();
        const QPointF p = mapToImage(pos, document);
        unsigned char part = 0;
        const int hit = regionIndexAt(p, &part, document);
        unsigned char selectedPart = 0;
        const bool onSelection = selected >= 0 && selected < list->size()
            && hitRegionAt(p, list->at(selected), &selectedPart, document);
        // Follows the cases of the press: the blank cursor is set only where a press would start a
        // stroke, the open hand where it would take hold of a region.
        if (mode == ToolMode::SpotRemoval && !markers && onSelection)
            view->setCursor(Qt::OpenHandCursor);
        else if (hit < 0 || (part == 1 && mode != ToolMode::SpotRemoval)
                 || (mode == ToolMode::SpotRemoval && !markers))
            view->setCursor(Qt::BlankCursor);
        else if (mode == ToolMode::HealingBrush && !markers)
            ; // the cursor stays as it is
        else if (part == 1 && hit != selected)
            view->setCursor(Qt::BlankCursor);
        else
            view->setCursor(Qt::OpenHandCursor);
    }

    // Comes after the painting and dragging above, which need the previous position.
    lastPos = pos;
    if (AppConfig::instance().useGpu)
        view->update();
}

void SpotRemoval::mouseReleaseEvent(QMouseEvent *event, Document *document)
{
    Q_UNUSED(event)
    if (!view || !document)
        return;
    Engine *engine = Engine::instance();
    const int mode = currentMode();
    Engine::instance()->setHistogramUpdates(true);
    RegionPreset *region = currentRegion();
    // Kept because pressed is cleared before the history step at the end; a release without a
    // press must not record one.
    const bool gesture = pressed;

    if (pressed && painting && region) {
        // The outline, the mask and a spot's source of a long stroke on a large photo take a
        // while: they are made aside on a copy while the view keeps showing the stroke, and the
        // region is found again by its index afterwards.
        const int index = selected;
        RegionPreset shaped = *region;
        // A path of its own: the view's paints read the region's path meanwhile.
        shaped.path = QPainterPath();
        shaped.path.addPath(region->path);
        // A spot's source lands two brush sizes away diagonally, toward the middle of the view,
        // unless that place holds the same kind of damage as the spot (a long scratch).
        const bool spot = mode == ToolMode::SpotRemoval;
        const QPointF c = document->mainTransform.map(midPoint(shaped.path));
        const float s = stamp.radius;
        const float scale = document->viewScale;
        // Twice the radius in device pixels, divided by the scale, is back in image pixels: size
        // 20 at viewScale 0.5 has radius 10 and gives 2 * 10 / 0.5 = 40, so the distance does not
        // depend on the zoom.
        const QPointF usual((c.x() < view->width() / 2 ? 2 * s : -2 * s) / scale,
                            (c.y() < view->height() / 2 ? 2 * s : -2 * s) / scale);
        // A QImage copy shares its pixels by reference count, so the job keeps a valid photo even
        // if the document is closed meanwhile.
        const QImage photo = document->preset.mainImg;
        QPointF offset;
        bool moved = false;
        // Painting ends before the wait, so mouse moves handled during it cannot lengthen the
        // path; finishing marks the time in between.
        painting = false;
        finishing = true;
        BusyWait::aside([&] {
            shaped.updateStrokes();
            shaped.renderMask();
            // A dab sits centred on the speck it was aimed at: a click a pixel or two beside a
            // small speck leaves the speck's edge in the brush's soft edge, a faint arc.
            if ((spot || mode == ToolMode::HealingBrush) && shaped.path.length() < 1.0) {
                const QPointF d = SpotSource::defectOffset(
                    photo, shaped.mask, shaped.bound.boundingRect().topLeft().toPoint(), shaped.brushPreset.size);
                // Shifts under half a pixel are not worth a second pass.
                if (d.manhattanLength() >= 0.5) {
                    shaped.path.translate(d);
                    // Outline and mask were made from the old path, so both are built again after
                    // the shift. The search for the source comes later and so sees the final mask.
                    shaped.updateStrokes();
                    shaped.renderMask();
                    moved = true;
                }
            }
            if (spot)
                offset = SpotSource::chooseOffset(photo, shaped.mask,
                                                  shaped.bound.boundingRect().topLeft().toPoint(), usual,
                                                  shaped.brushPreset.size);
        });
        // Only the pointer is compared; document must not be used before this test, as it may be
        // gone.
        if (currentDoc() != document) {
            // The photo was closed meanwhile: nothing is left to finish.
            finishing = false;
            pressed = false;
            return;
        }
        // The selection may have changed during the wait; the index brings back the stroke's own
        // region, and the pointer is fetched anew.
        selected = index;
        region = currentRegion();
        if (!region) {
            finishStroke(document);
            pressed = false;
            engine->moved(true);
            return;
        }
        // Without a shift the region already has this path, so only the outline and mask made from
        // it are new.
        if (moved)
            region->path = shaped.path;
        region->bound = shaped.bound;
        region->boundCopy = shaped.boundCopy;
        region->mask = shaped.mask;
        if (spot) {
            // Path and outline get the same offset, so the source has exactly the shape of the
            // spot.
            region->pathCopy = region->path.translated(offset);
            region->boundCopy = region->bound.translated(offset);
        }
        const QRectF b = region->bound.boundingRect();
        const QRect r(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
        // A stroke wholly beside the photo has nothing to repair and is dropped: with a photo 1000
        // wide, an outline starting at x 1003 does not meet it. The region pointer must not be
        // used after the removal.
        if (!r.intersects(document->preset.mainImg.rect())) {
            removeCurrentRegion();
        } else if (mode == ToolMode::HealingBrush) {
            // The stroke stays shown until its heal takes its place.
            healingBrush(region, document);
        }
        finishStroke(document);
    } else if (pressed && !painting && dragged >= 0) {
        view->setCursor(Qt::OpenHandCursor);
    }
    dragged = -1;

    painting = false;
    pressed = false;
    // These two modes render through the engine's moved(); the others go through the compute
    // signal.
    if (mode == ToolMode::SpotRemoval || mode == ToolMode::HealingBrush)
        engine->moved(true);
    else
        emit compute();
    engine->updateHistogram();
    // Each spot is an undo step of its own (the healing brush records its job's result itself):
    // an undo takes back that spot, not the step before the tool opened.
    if (gesture && mode == ToolMode::SpotRemoval && !document->history.isEmpty())
        engine->addToHistory();
}

void SpotRemoval::finishStroke(Document *document)
{
    finishing = false;
    // Blanks the mask but keeps its memory; fill does nothing on a null image, so this also holds
    // when the mask could not be allocated.
    document->images[DocumentImage::StrokeMask].fill(0);
}

void SpotRemoval::keyPressEvent(QKeyEvent *event, Document *document)
{
    Q_UNUSED(document)
    if (event && event->key() == Qt::Key_Delete)
        removeCurrentRegion();
}

void SpotRemoval::healingBrush(RegionPreset *region, Document *document)
{
    if (!region || !document)
        return;
    // Lives until the function returns, so the early exits below turn recording back on too.
    HistoryPause pause;
    QVector<RegionPreset> *list = regions(document);
    if (!list)
        return;
    // The region is found again by index after the job: the list may be shared by then.
    const int index = selected;
    // The callback waits for the worker and returns false when the user cancels. The window is
    // looked up before the job starts, and is null without a view.
    const HealingBrush::HealResult result =
        HealingBrush::heal(*document, *region, *list,
                           [window = view ? view->window() : nullptr](QThread *worker) {
                               return waitWithBusyBox(worker, window);
                           });
    selected = index;
    switch (result.outcome) {
    case HealingBrush::HealOutcome::NothingToHeal:
    case HealingBrush::HealOutcome::Cancelled:
        // A stroke without a result is taken out again, so no region stays behind that heals
        // nothing.
        removeCurrentRegion();
        return;
    case HealingBrush::HealOutcome::NoMemory:
        // Removed before the message box opens, because the box runs its own event loop and the
        // view may repaint meanwhile.
        removeCurrentRegion();
        showNoMemory();
        return;
    case HealingBrush::HealOutcome::Healed:
        break;
    }
    // The region passed in may no longer be the list's element, so the result goes to the one
    // found by index.
    RegionPreset *target = currentRegion();
    if (!target)
        return;
    target->heal = result.heal;
    Engine *engine = Engine::instance();
    // The pause is still in force here, so recording is switched on by hand before the step is
    // added; the destructor then sets the same value again.
    engine->historyEnabled = true;
    engine->addToHistory();
}
