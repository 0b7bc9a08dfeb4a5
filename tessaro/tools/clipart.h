#pragma once
// Clipart layers: the painter that draws them with their shadows onto a view or an image, the
// picture cache behind it, and the canvas tool of the clipart mode that selects, moves, scales,
// stretches, rotates and deletes them.
//
// One object serves the GUI thread (tool, GL overlay, panel) and the CPU render thread; the
// picture cache is therefore locked around every update and lookup.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include "gui/transformframe.h"
#include "presets/clipartpreset.h"
#include "tools/canvastool.h"

class QPainter;
class QRectF;
class QSize;
class QTransform;

class Clipart : public CanvasTool {
    Q_OBJECT
public:
    explicit Clipart(QObject *parent = nullptr);
    ~Clipart() override;

    // --- Painting and pictures ---

    // Rebuilds the cache for `presets` and sizes every layer still at (0, 0) from its picture
    // (a tenth of the photo's width plus height on its longer side).
    void updateCliparts(const QSize &imageSize, QVector<ClipartPreset> &presets);
    void refreshPictures(Document *document, QVector<ClipartPreset> &presets);
    // Draws the layers first to last, each with its shadow. Unless the list is empty the painter
    // is ended and begun again, losing its state.
    void draw(QPainter *painter, const QVector<ClipartPreset> &presets, const QTransform &transform,
              const QSize &imageSize, const QPointF &offset, const QRectF &clip, bool onScreen);
    // One layer with its shadow on the layer painter: `s` is the view scale, `t` the layer's
    // centre in device pixels. A picture larger than its shown size is resized first, a smaller
    // one scaled by the painter.
    static void paintLayer(QPainter &p, QImage picture, const ClipartPreset &layer, float s,
                           const QPointF &t);
    // A copy of the cache (tests and diagnostics).
    QMap<QString, QImage> cachedPictures() const;

    // --- Tool ---

    bool isDragging() const { return mousePressed && handle != TransformFrame::Nothing; }
    int clipartAt(const QPoint &point, bool pressed, Document *document,
                  QVector<ClipartPreset> &presets);
    QRectF frameRect(const ClipartPreset &layer, Document *document) const;
    QPointF mapToFrame(const QPointF &point, const ClipartPreset &layer, Document *document) const;
    QPointF layerCentre(const ClipartPreset &layer, Document *document) const;

    // The engine routes its events with the current document's list; these take it from there.
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void keyPressEvent(QKeyEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;

    bool mousePressed = false;
    float startAngle = 0;
    int currSelection = -1;
    QSizeF startSize{0, 0};
    QPoint pressPos{0, 0};
    QPointF startPos{0, 0};
    TransformFrame frame;
    int handle = TransformFrame::Nothing;
    QWidget *view = nullptr;

public slots:
    void mousePressEvent(QMouseEvent *event, Document *document, QVector<ClipartPreset> &presets);
    void mouseMoveEvent(QMouseEvent *event, Document *document, QVector<ClipartPreset> &presets);
    void mouseReleaseEvent(QMouseEvent *event, Document *document, QVector<ClipartPreset> &presets);
    void keyPressEvent(QKeyEvent *event, Document *document, QVector<ClipartPreset> &presets);
    void drawUi(QWidget *widget, Document *document, QVector<ClipartPreset> &presets);
    void reset(QVector<ClipartPreset> &presets);
    void setCurrSelection(int index, QVector<ClipartPreset> &presets);
    void resetSelection();
    int selection() const { return currSelection; }

signals:
    void setUi(ClipartPreset preset);
    void checkUiEnable();

private:
    int hitLayer(const ClipartPreset &layer, const QPointF &devicePoint, bool pressed, float angle,
                 Document *document);
    QWidget *viewWidget();
    void updateLocked(const QSize &imageSize, QVector<ClipartPreset> &presets);

    mutable QMutex picturesLock;
    QMap<QString, QImage> pictures;
};
