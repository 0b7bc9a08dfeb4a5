#pragma once
// The foreground extraction tool: step 1 paints object, background and eraser strokes on a
// working copy of the photo and reruns the segmentation at every release; step 2 paints the
// object mask itself with a soft brush; step 3 moves, scales and rotates the cut-out on its new
// background. Its image operations on the document are in algorithms/fgextract.h.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>

#include "gui/transformframe.h"
#include "tools/canvastool.h"

class Document;

class FgExtract : public CanvasTool {
    Q_OBJECT
public:
    explicit FgExtract(QObject *parent = nullptr);

    // Fit factor of the view while the extraction is open.
    float fitFactor = 0.95f;
    // The view last drawn on; no input is handled before the first overlay drawing.
    QWidget *view = nullptr;
    bool pressed = false;
    QPoint lastPoint{0, 0};
    // The photo scaled to fit 1024 x 1024 (RGB888) and its width ratio to the photo.
    QImage work;
    float workScale = 1.0f;
    float cursorSize = -1;
    float cursorSmooth = -1;
    QImage cursorImage;
    // The photo as it was when the tool opened: the source of the cut-out.
    QImage photo;
    // The background picture kept while the user is back on the correction step.
    QString savedBgPath;
    TransformFrame frame;
    int hitHandle = TransformFrame::Nothing;
    // The GPU preview was in use when the tool opened.
    bool gpuWasOn = false;

    // Starts a fresh extraction on the document's working image.
    void init(Document *document);

    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void keyPressEvent(QKeyEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;

    void updateCursor(Document *document);
    void hitTestFrame(Document *document, double x, double y);
    QPointF toImagePoint(QPointF point, Document *document) const;
    QPointF toWorkPoint(QPointF point, Document *document) const;

    // --- Image operations (algorithms/fgextract.h does the pixel work) ---
    // Watershed segmentation of the working image from the strokes; ends with smooth().
    void extract(Document *document);
    // Edge smoothing of mask into maskSmoothed; ends with a redraw.
    void smooth(Document *document);
    // Rebuilds maskObject from maskPainted, extends and blurs it, and puts it into object's alpha.
    void blurExtend(Document *document);
    // Prepares the data of the step being entered; false when nothing is painted for step 3.
    bool stepChanged(int step);
    // Restores the data of the current step to its starting point.
    void resetStep();
    // Decodes a background picture for loadBackground: a camera RAW file in a thread of its own
    // behind the window's busy box, whose Cancel ends its helper (`cancelled` then says so).
    bool decodeBackground(const QString &path, QImage &picture, bool *cancelled = nullptr);
    // Loads the background picture named by bgPath; false (logged) when it cannot be read, with
    // the background shown before kept. A cancelled decode changes nothing.
    bool loadBackground(Document *document, bool keepPlacement, bool *cancelled = nullptr);
    // loadBackground with bgPath's picture decoded already (null: it could not be read).
    bool setBackground(Document *document, const QImage &picture, bool keepPlacement);
    void updateToneColor(Document *document);
    void toneFromBackground(Document *document);
    // The composite at full resolution. Transparent: the object alone, returned. Otherwise it is
    // baked into the photo and a null image is returned.
    QImage renderResult(bool transparent);

signals:
    // A stroke ended and was recorded: the panel's hint follows it.
    void strokeEnded();
    // The strokes are about to be segmented: the panel's stroke controls follow what is painted.
    void extracting();

private:
    // Step-1 stroke segment into lines, in working-image pixels.
    void paintStroke(Document *document, QPoint from, QPoint to);
    // Step-2 soft brush segment into maskPainted, in photo pixels.
    void paintMask(Document *document, QPoint from, QPoint to);
    // Step-3 move, scale or rotate by the handle under the press.
    void transformObject(Document *document, QPoint from, QPoint to);
};
