#pragma once
// The canvas tool of the patch mode: the user circles an object with a lasso, drags a copy of the
// outline onto a clean place and lets go. The tool only writes the gesture into the document's
// working region (path, pathCopy, bound, boundCopy); the engine's render of the patch mode does
// the image work and commits the patch.

#include <QPainterPath>
#include <QPointF>
#include <QRect>

#include "tools/canvastool.h"

class Patch : public CanvasTool {
    Q_OBJECT
public:
    explicit Patch(QObject *parent = nullptr) : CanvasTool(parent) {}

    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    // Outlines the selection and its dragged copy, black under white.
    void drawUi(QWidget *widget, Document *document) override;

    // The per-tool hook of a compute: the patch tool takes nothing over.
    void takeParameters(Document *document) { Q_UNUSED(document) }
    // Drops the document's working region (an undragged selection goes with it).
    void resetRegion();
    void reset() { resetRegion(); }

    // The rectangle a committed patch keeps of the patched image: left, top, width and height of
    // the outline's bounding rectangle, each rounded half up.
    // Image position of a view event: integer view pixels, times the screen factor, mapped back.
    static QPointF imagePoint(const QPointF &viewPos, const Document *document);

    bool pressed = false;
    // 0 idle, 1 drawing the lasso, 2 dragging the copy.
    int state = 0;
    QPointF pressPoint;
    QWidget *view = nullptr;

signals:
    void compute();
};
