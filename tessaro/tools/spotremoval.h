#pragma once
// The region brush tool of spot removal (mode 12), the healing brush (mode 13) and the adjustment
// brush (mode 14), one object per mode, and the base of the graduated and radial filter tools.
//
// Each object edits one region list of the current document's edit state, reached through the
// accessor the engine installs. The user paints a stroke, which becomes a new region; regions
// can be selected, dragged and deleted; spot-removal regions carry a source copy of their stroke
// that can be dragged; healing-brush strokes are filled by patch inpainting at release.
//
// The selection and the dragged region are kept as indices, never as addresses: the list is a
// QVector shared with history snapshots, and a write through an address taken before a detach
// would land in a snapshot.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QVector>
#include <QElapsedTimer>

#include <functional>

#include "gui/arrowpainter.h"
#include "render/brushstamp.h"
#include "presets/regionpreset.h"
#include "tools/canvastool.h"

struct InpaintParams;
class QColor;
class QPainter;
class QPainterPath;

class SpotRemoval : public CanvasTool {
    Q_OBJECT
public:
    // Selects the region list this tool edits in a document's current edit state.
    using RegionAccessor = std::function<QVector<RegionPreset> *(Document *document)>;

    explicit SpotRemoval(QObject *parent = nullptr);
    ~SpotRemoval() override;

    // Sets up the brush from the working region and copies the working region's adjustments
    // (not its brush) into the selected region. The engine calls it while recomputing.
    virtual void takeParameters(Document *document);

    void setRegionAccessor(RegionAccessor accessor) { m_regionAccessor = std::move(accessor); }
    // The tool's region list in the document; null without a document or an accessor.
    QVector<RegionPreset> *regions(Document *document) const
    {
        return document && m_regionAccessor ? m_regionAccessor(document) : nullptr;
    }

    // A device position of the view mapped to image pixels.
    QPointF mapToImage(QPointF pos, Document *document) const;

    // The selected region of the current document (detached for writing), or null; an index
    // that became invalid is reset to none.
    RegionPreset *currentRegion();
    // Appends a region with the working brush and adjustments and selects it (no signal).
    RegionPreset *addRegion();
    // Selects the region (null: none) and emits setPreset with its values (default values for
    // none). A region that is not in the list changes nothing.
    void selectRegion(RegionPreset *region);
    void deselectRegion() { selectRegion(nullptr); }
    // Removes the selected region (if any) after the renderer is idle; always clears the
    // selection and emits compute.
    void removeCurrentRegion();
    // Removes every region after the renderer is idle and emits compute; nothing when the list
    // is already empty.
    void clearRegions();
    // Copies the working region's adjustments into the region, its brush too with withBrush.
    // Paths, masks, heal images, points, ellipse and rotation are never copied.
    void copyRegionParameters(RegionPreset *region, Document *document, bool withBrush);
    // The brush stamp in device pixels: working size × viewScale, feather and opacity.
    void setupBrush(Document *document);
    // Whether the mode's markers are drawn: the preferences for spot removal and the healing
    // brush, always for the other modes.
    bool spotMarkersVisible() const;

    // The region at an image point, searched from the last to the first, and which part was hit
    // (0 the target stroke, 1 the spot-removal source).
    RegionPreset *regionAt(QPointF imagePoint, unsigned char *part);
    // The same test for one region.
    bool hitRegion(QPointF imagePoint, RegionPreset *region, char *part);

    // Fills the freshly painted healing-brush region by patch inpainting (algorithms/spotremoval/
    // healingbrush.h), with the busy box after 900 ms; on success it gets its heal image and one
    // undo step is recorded, on failure or cancel the region is removed.
    void healingBrush(RegionPreset *region, Document *document);

    // Index of the selected region, -1 for none.
    int selectedIndex() const { return selected; }
    // Whether a stroke is being painted right now.
    bool isPainting() const { return painting; }
    // The view the overlay was last drawn on; before the first overlay a press takes the
    // engine's view.
    QWidget *viewWidget() const { return view; }
    void setViewWidget(QWidget *widget) { view = widget; }

public slots:
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    // Delete removes the selected region; the graduated and radial filters share it.
    void keyPressEvent(QKeyEvent *event, Document *document) override;
    void drawUi(QWidget *widget, Document *document) override;

signals:
    // A region was selected (its values) or the selection was cleared (default values).
    void setPreset(RegionPreset preset);
    // The image must be recomputed.
    void compute();

protected:
    // Path drawn twice: a gray rim 2 device pixels wide under a thin line of the colour.
    static void drawOutlinedPath(QPainter *painter, const QPainterPath &path, const QColor &color);
    // The position of a mouse event in device pixels of the view.
    static QPoint devicePos(const QMouseEvent *event);
    // The engine's current tool mode.
    static int currentMode();
    static Document *currentDoc();
    // Index of the region at the image point (-1 for none) and the part hit.
    int regionIndexAt(QPointF imagePoint, unsigned char *part, Document *document) const;
    bool hitRegionAt(QPointF imagePoint, const RegionPreset &region, unsigned char *part,
                     Document *document) const;
    // Selects by index (-1: none) and emits setPreset.
    void selectIndex(int index);
    // The view a press belongs to: the one the overlay was drawn on, or the engine's when the
    // press comes before the view's first frame. Null without a view.
    QWidget *pressView();

    BrushStamp stamp{true};
    ArrowPainter arrow{true};
    bool pressed = false;
    bool painting = false;
    // A finished stroke is being completed (outline, mask, heal): the view still shows it.
    bool finishing = false;
    QPoint lastPos{0, 0};
    int selected = -1;
    // Guarded: the engine outlives the views it is shown on.
    QPointer<QWidget> view;
    // Index of the region being dragged, -1 for none.
    int dragged = -1;
    // Which part of it moves: 0 the target, 1 the source copy.
    unsigned char dragPart = 0;
    RegionAccessor m_regionAccessor;
    // Started when the pointer comes to rest over a region; `hovered` is that region's index.
    QElapsedTimer hoverTime;
    int hovered = -1;
    QImage markerActive;
    QImage markerInactive;
    QImage markerNormal;
    QImage markerUnder;

private:
    void startStroke(QPointF imagePoint, QPoint device, Document *document);
    // The finished stroke's overlay goes.
    void finishStroke(Document *document);
};
