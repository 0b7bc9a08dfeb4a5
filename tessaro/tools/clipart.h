#pragma once
// The canvas tool of the clipart mode: selects, moves, scales, stretches, rotates and deletes the
// clipart layers (render/clipartpainter.h paints them).

#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QVector>

#include "gui/transformframe.h"
#include "presets/clipartpreset.h"
#include "tools/canvastool.h"

class ClipartPainter;
class QRectF;

class Clipart : public CanvasTool {
    Q_OBJECT
public:
    explicit Clipart(QObject *parent = nullptr);
    ~Clipart() override;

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
    // The engine's painter, whose picture cache the tool keeps in step with the layers.
    static ClipartPainter *pictures();
};
