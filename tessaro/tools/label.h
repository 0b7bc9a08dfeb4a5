#pragma once
// The canvas tool of the text mode: adds, selects, moves, scales, rotates and deletes the text and
// sticker layers (render/labelpainter.h paints them).

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "gui/transformframe.h"
#include "presets/labelpreset.h"
#include "tools/canvastool.h"

class Preset;
class QTransform;

class Label : public CanvasTool {
    Q_OBJECT
public:
    explicit Label(QObject *parent = nullptr);
    ~Label() override;

    // The largest text size: 800 until a photo is opened, then the photo's height (the window
    // sets it; the panel offers no more and dragging scales no further).
    static int maxTextSize;

    // --- Tool ---

    bool isDragging() const { return pressed && handle != TransformFrame::Nothing; }
    // Appends a copy to the current document's layers and selects it; null without a document.
    LabelPreset *appendLabel(const LabelPreset &layer);
    // The selected layer of the current document, or null (an index out of range is dropped).
    LabelPreset *selectedLabel();
    // The layer's frame in its own unrotated frame, centred on the origin (view device pixels).
    QRectF frameRect(const LabelPreset &layer, Document *document) const;
    // A view device point in the layer's frame.
    QPointF mapToLayer(const QPointF &point, const LabelPreset &layer, Document *document) const;
    // The layer's centre in view device pixels.
    QPointF layerCentre(const LabelPreset &layer, Document *document) const;
    // Index of the layer under a logical view point (texts over stickers, later over earlier).
    int labelAt(const QPoint &point, bool pressedCursor);
    // Copies the panel's record into the selected layer.
    void updateSelected(Document *document);

    int selectedIndex = -1;
    bool pressed = false;
    float startAngle = 0;
    float startSize = 0;
    QSizeF startStickerSize{0, 0};
    QPoint pressPoint{0, 0};
    QPointF startPos{0, 0};
    TransformFrame frame;
    QWidget *widget = nullptr;
    int handle = TransformFrame::Nothing;

public slots:
    void addLabel();
    void addSticker();
    void deleteLabel();
    void reset();
    void resetSelection();
    bool selected() const { return selectedIndex != -1; }

public:
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void keyPressEvent(QKeyEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;

signals:
    // A text layer is about to be added: the panel sends the usage report of the previous one.
    void addingLabel();
    void updateGui(LabelPreset preset);
    void checkLabelButtons();
    void setEnableControl(bool enabled);
    void stickerMode();
    void labelMode();

private:
    // The layer under the press moved, scaled or turned since the press.
    bool dragged = false;

    int hitLayer(const LabelPreset &layer, const QPointF &devicePoint, bool pressedCursor,
                 float angle, Document *document);
    QWidget *viewWidget();
};
