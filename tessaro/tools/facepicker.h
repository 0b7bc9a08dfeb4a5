#pragma once
// The choice of one face in the portrait and face-reshaping tools: a frame around every face over
// the view, the face under the pointer highlighted, and a click choosing the face the open panel
// edits. Faces are named by their index in the document's glamourPresets; -1 is none.

#include <QRectF>

#include "tools/canvastool.h"

struct GlamourPreset;

class FacePicker : public CanvasTool {
    Q_OBJECT
public:
    explicit FacePicker(QObject *parent = nullptr);

    void resetSelection() { selected = -1; }
    // Not checked against the list: the panels that read it do.
    int selectedFace() const { return selected; }
    void setSelectedFace(int index) { selected = index; }
    int hoveredFace() const { return hovered; }
    bool pointerMoved() const { return moved; }

    void mousePress(QMouseEvent *event, Document *document);
    void mouseMove(QMouseEvent *event, Document *document);
    void mouseRelease(QMouseEvent *event, Document *document);
    void drawOverlay(QWidget *view, Document *document);

    void mousePressEvent(QMouseEvent *event, Document *document) override { mousePress(event, document); }
    void mouseMoveEvent(QMouseEvent *event, Document *document) override { mouseMove(event, document); }
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override { mouseRelease(event, document); }
    void drawUi(QWidget *view, Document *document) override { drawOverlay(view, document); }

    // Whether the open face tool edits every face at once: the reshaping panel's check box in
    // the reshaping tool, the portrait panel's otherwise.
    static bool allFacesChecked();
    // A face's frame in the view's logical coordinates: the landmarks' box reaching up over the
    // forehead, unclipped.
    static QRectF faceFrame(const GlamourPreset &record, const Document *document);

private:
    // The picker acts with two or more faces while not every face is edited at once.
    static bool active(const Document *document);
    // The last face whose frame holds the event's rounded position; -1 for none.
    static int hitTest(const QMouseEvent *event, const Document *document);

    int selected = -1;
    int hovered = -1;
    bool moved = false;
};
