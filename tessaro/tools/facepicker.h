#pragma once
// The choice of one face in the portrait and face-reshaping tools: a frame around every face over
// the view, the face under the pointer highlighted, and a click choosing the face the open panel
// edits. Faces are named by their index in the document's glamourPresets; -1 is none.

#include <QPointer>
#include <QRectF>

#include <functional>

#include "presets/preset.h"
#include "tools/canvastool.h"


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

    // Whether the open face tool edits every face at once: the answer of the panel that last
    // named itself for the reshaping tool in that tool, of the portrait panel's otherwise; true
    // while no such panel lives.
    bool allFacesChecked() const;
    void setAllFacesSource(int mode, QObject *panel, std::function<bool()> allFaces);
    // Forgets `panel` wherever it is the source.
    void dropAllFacesSource(QObject *panel);
    // A face's frame in the view's logical coordinates: the landmarks' box reaching up over the
    // forehead, unclipped.
    static QRectF faceFrame(const GlamourPreset &record, const Document *document);

signals:
    // A click chose another face (-1: none) in the tool `mode`; `preset` holds the faces.
    void faceChosen(int mode, int face, const Preset &preset);

private:
    struct Source {
        QPointer<QObject> panel;
        std::function<bool()> allFaces;
    };
    // The reshaping tool's source, and the portrait tool's.
    Source &sourceFor(int mode);

    // The picker acts with two or more faces while not every face is edited at once.
    bool active(const Document *document) const;
    // The last face whose frame holds the event's rounded position; -1 for none.
    static int hitTest(const QMouseEvent *event, const Document *document);

    Source m_reshape;
    Source m_portrait;
    int selected = -1;
    int hovered = -1;
    bool moved = false;
};
