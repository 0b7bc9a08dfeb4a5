#pragma once
// A small square preview of one region of the open photo at true pixel size (one image pixel on
// one device pixel). The user pans it by dragging inside it, or picks the region on the main view
// after the panel's region button. It renders the region itself on the CPU with its own threads:
// the whole colour pipeline of the current edit state, or (denoiseMode) the noise reduction's
// denoise of the file image.
// It never changes the document.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QVector>

#include "gui/drawwidget.h"
#include "render/cpurendererthread.h"

class Document;
class FxThread;
class QMouseEvent;

class MiniView : public DrawWidget {
    Q_OBJECT
public:
    explicit MiniView(QWidget *parent = nullptr);
    ~MiniView() override;

    // Selects the denoise path (the noise-reduction panel's view).
    bool denoiseMode = false;

    bool isSelecting() const { return selectMode; }
    QPoint regionCenter() const { return center; }
    void setRegionCenter(const QPoint &offset) { center = offset; }
    // The region of the working image shown by the last compute.
    QRect lastRegion() const { return region; }
    const QImage &regionImage() const { return image; }
    // Renders done since construction.
    int computations = 0;

public slots:
    // Renders the region into the view; blocks until it is done.
    void compute();
    void mainMousePress(QMouseEvent *event, Document *document);
    void mainMouseMove(QMouseEvent *event, Document *document);
    // Draws the frame of the region that a click would pick (select mode only).
    void drawFrame(QWidget *widget, Document *document);
    // Starts select mode: the next press on the main view picks the region.
    void minizoomButtonClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void denoise();
    QPoint devicePoint(const QPointF &pos) const;
    void setMainViewCursor(Qt::CursorShape shape);

    QPoint center;
    QPoint lastPos;
    QImage image;
    CpuRendererThread renderThread;
    QVector<FxThread *> workers;
    bool selectMode = false;
    QPoint cursorPos;
    QPointer<QWidget> mainView;
    QRect region;
    // What the render thread and the workers read while they run.
    DocumentImages renderImages;
    Preset *renderPreset = nullptr;
};
