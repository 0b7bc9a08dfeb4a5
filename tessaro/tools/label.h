#pragma once
// Text and sticker layers: the painter that draws them onto a view or an image, and the canvas
// tool of the text mode that adds, selects, moves, scales, rotates and deletes them.
//
// Every object that paints owns its own Label (the engine's tool, the GL view, the CPU render
// thread, the text-style loader), so the sticker cache needs no lock: each is used by one thread.

#include <QImage>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "gui/transformframe.h"
#include "presets/labelpreset.h"
#include "tools/canvastool.h"

class Preset;
class QFont;
class QPainter;
class QTransform;

class Label : public CanvasTool {
    Q_OBJECT
public:
    explicit Label(QObject *parent = nullptr);
    ~Label() override;

    // --- Painting ---

    // Paints the sticker layers of `preset`, then its text layers, onto the painter's device.
    // The painter is ended and begun again for every layer (its transform, clip and opacity are
    // gone afterwards) unless the list is empty. `transform` maps image pixels to device pixels,
    // `offset` is added to every mapped position; a clip with positive width and height clips
    // every layer; `onScreen` scales each layer's painter by 1/dpiFactor.
    void draw(QPainter &painter, Preset *preset, const QTransform &transform, const QPointF &offset,
              const QRectF &clip, bool onScreen);
    // Keeps one decoded picture per sticker path of `preset`, dropping the rest.
    void updateStickers(Preset &preset);
    const QMap<QString, QImage> &stickerCache() const { return stickers; }

    // Width and height of `text` laid out with `flags` in `font` (at the origin).
    static QRectF textBounds(const QString &text, const QFont &font, int flags, QPainter &painter);
    // Word wrap plus the layer's alignment.
    static int textFlags(const LabelPreset &layer);
    // The layer's font at a pixel size of ceil(size * scale).
    static QFont layerFont(const LabelPreset &layer, qreal scale);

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
    void updateGui(LabelPreset preset);
    void checkLabelButtons();
    void setEnableControl(bool enabled);
    void stickerMode();
    void labelMode();

private:
    void drawSticker(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                     const QPointF &at, float k, const QRectF &clip, bool onScreen);
    void drawText(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                  const QPointF &at, qreal m11, const QRectF &clip, bool onScreen);
    int hitLayer(const LabelPreset &layer, const QPointF &devicePoint, bool pressedCursor,
                 float angle, Document *document);
    QWidget *viewWidget();

    QMap<QString, QImage> stickers;
};
