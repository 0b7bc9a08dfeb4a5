#pragma once
// The red-eye tool: every click adds a round soft mask of the brush size centred on the clicked
// image pixel; the renderers correct the pixels under it. Regions are placed only by clicks.

#include <QPointer>

#include "render/brushstamp.h"
#include "tools/canvastool.h"

class RedEyesTool : public CanvasTool {
    Q_OBJECT
public:
    explicit RedEyesTool(QObject *parent = nullptr) : CanvasTool(parent) {}

    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void keyPressEvent(QKeyEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;

    // The weight image of a region of radius `size`: a (2 x size)² Grayscale8 square, black,
    // with a soft disc centred in it.
    QImage makeMask(int size);

    // Sizes are image pixels, so the brush is not scaled by the screen factor.
    BrushStamp brushStamp{false};
    // The view last drawn on; clicks before the first drawing are ignored.
    QPointer<QWidget> view;
};
