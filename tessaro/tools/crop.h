#pragma once
// The crop tool (canvas tool of the crop mode): keeps the crop rectangle and the straightening
// angle of the current document, has the turned working image rebuilt when the angle changes and
// the working image cut when the crop is applied (render/cropcut.h does both), paints the frame,
// its handles and the composition guides over the view, and drives all of it with the mouse.
//
// Coordinates: the document's crop rectangle is in pixels of the turned working image (mainImg
// while the tool is open); the view works in device pixels (the event position times dpiFactor,
// rounded). Catch distances and minimum sizes are fixed device-pixel counts; pens and handles
// grow with dpiFactor.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <array>

#include "gui/transformframe.h"
#include "presets/framingpresets.h"
#include "tools/canvastool.h"

class Preset;
class QPainter;
class QResizeEvent;

// The rectangle spanned by the images of the rectangle's top-left and bottom-right corners.
QRectF mapRectByCorners(const QRectF &rect, const QTransform &transform);

class Crop : public CanvasTool {
    Q_OBJECT
public:
    // Handle codes of hitTest(): 0..7 the corners and edges clockwise from the top-left,
    // 8 inside, 10 outside (9 is never produced).
    enum Handle {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7,
        Inside = 8,
        Outside = 10,
    };

    explicit Crop(QObject *parent = nullptr);

    // The GPU preference when the tool opened; the main window writes and reads it.
    bool gpuOnAtOpen = false;
    // Share of the view filled while the crop mode is active.
    float fitFactor = 0.95f;

    // The panel's choices, pushed whenever they change. The proportion: (-1, 0) free, (0, -1) the
    // photo's own, else w : h. The composition guide: 0 none .. 6 golden spiral.
    void setRatio(const QSize &ratio) { m_ratio = ratio; }
    QSize ratio() const { return m_ratio; }
    void setGrid(int grid) { m_grid = grid; }
    int grid() const { return m_grid; }

    // Drag state, public for the tests that drive it.
    int activeHandle = 0;
    bool highlighted = false;
    QPoint pressPoint{0, 0};
    QRectF pressRect{0, 0, 0, 0};
    bool dragging = false;
    float pressAngle = 0.0f;
    // The crop rectangle (working-image pixels) as last committed by the user; rotation steps
    // never grow the rectangle beyond its size.
    QRectF workingRect{0, 0, 0, 0};
    // The view last painted on; cursors are set on it.
    QWidget *viewWidget() const { return m_view; }

    // CanvasTool routing.
    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override { draw(view, document); }

    // --- Geometry helpers ---
    // The document's crop rectangle in view device pixels (the whole unturned photo when no
    // rectangle is set).
    QRectF viewCropRect(Document *document) const;
    // Stores a rectangle given in view device pixels as the document's crop rectangle.
    void setDocumentCropRect(Document *document, const QRectF &viewRect) const;
    // Whether the rectangle (working-image pixels) lies inside the turned photo.
    bool insideRotatedImage(Document *document, const QRectF &rect) const;
    // Rebuilds mainImg and mainFileImg at the angle (render/cropcut.h); with preview and adjust
    // the crop rectangle is re-fitted into the turned photo.
    void rotateImage(float angle, bool preview, bool adjust);
    // Moves and resizes the crop rectangle after a rotation step of `angleStep` degrees from a
    // working image of `oldSize`.
    void adjustCropToRotation(float angleStep, const QSize &oldSize);
    // The rectangle (working-image pixels) moved toward the working image's centre until it lies
    // inside the turned photo, grown about its centre while it fits and stays within `growTo`,
    // then shrunk about its centre until it fits; its proportion stays.
    QRectF fitIntoRotatedImage(Document *document, const QRectF &rect, const QSizeF &growTo) const;

    // --- Mouse helpers ---
    static std::array<QPointF, 8> handlePoints(const QRectF &rect);
    static int hitTest(const QRectF &rect, const QPoint &point);
    // Sets the cursor of a handle code on the view; codes without a cursor change nothing.
    void setCursorShape(int handle, bool pressed);
    // Hit-tests the pointer again and sets its cursor (the proportion dialog closed).
    void refreshCursor();
    // The event position in view device pixels.
    static QPoint devicePoint(const QMouseEvent *event);

    // --- Painting helpers (painter in device pixels) ---
    static void drawEdge(QPainter *painter, QPointF p1, QPointF p2, bool highlighted);
    static void drawGuideLine(QPainter *painter, QPointF p1, QPointF p2);
    static void drawGrid(QPainter *painter, const QRectF &rect);
    static void drawOverlay(QPainter *painter, int code, const QRectF &rect);
    static void drawRoundHandle(QPainter *painter, QPointF point, bool highlighted);
    // Paints the darkened outside, the overlay, the frame and the handles around `rect` on a
    // device of `deviceSize` device pixels.
    void paintFrame(QPainter *painter, const QSizeF &deviceSize, const QRectF &rect,
                    int overlay) const;

signals:
    // The crop state changed under the panel's feet (reset, restore, a turn by dragging): the
    // panel shows it.
    void presetShown(const Preset &preset);

public slots:
    // Does nothing: the engine does not route resizes to the tool.
    void resizeEvent(QResizeEvent *event, Document *document);
    void draw(QWidget *widget, Document *document);
    void rotateAndUpdate(float angle);
    void rotate();
    void crop();
    void crop(bool recrop);
    void reset();
    void restore();

private:
    // Re-fits the document's rectangle (view rectangle `rect`) to a newly chosen proportion.
    QRectF refitToRatio(Document *document, const QRectF &rect);
    // Hands the working images to the GPU views on the GPU path.
    void feedGpuViews(Document *document);
    void fitView();
    QRectF moveSearch(Document *document, const QRectF &target) const;
    bool viewRectInside(Document *document, const QRectF &viewRect) const;

    QSize m_ratio{-1, 0};
    int m_grid = 0;
    QPointer<QWidget> m_view;
    TransformFrame frame;
};
