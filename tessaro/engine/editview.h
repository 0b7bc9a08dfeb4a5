#pragma once
// What the engine asks of a photo view. The GL view and the CPU view (and their "Before" halves of
// the split view) implement it; the engine never knows their types. A slider step is one virtual
// call to `render`, on the GUI thread: no queued signal on that path.

#include <QPoint>

class CpuRenderer;
class Document;
class QImage;
class QWidget;

class EditView {
public:
    virtual ~EditView() = default;

    // Shows the document's current edit state (the GL view draws it, the CPU view starts a
    // preview render, a "Before" view shows the before buffer).
    virtual void renderDocument(Document *document) = 0;
    // Shows a view buffer the engine made itself (a painted brush dab); the caller keeps it alive.
    virtual void showBuffer(QImage *buffer, const QPoint &offset);
    // The edited base picture the view's own pipeline starts from, and the textures it blends
    // (the GL views only; the CPU renderer reads them from the document).
    virtual void setBaseImage(const QImage &image);
    virtual void setToneTexture(const QImage &image);
    virtual void setRaysTexture(const QImage &image);
    // Drops what the view shows (no photo).
    virtual void clear();
    // Whether the view can show anything (a GL view without a working context cannot).
    virtual bool usable() const;
    // Returns when no render of this view is running.
    virtual void waitIdle();
    virtual QWidget *widget() = 0;
};

// The views the main window hands the engine, and the renderer behind the CPU view. Saving,
// copying, printing and baking render through `renderer`, never through a view.
struct EditViews {
    EditView *gpu = nullptr;
    EditView *gpuBefore = nullptr;
    EditView *cpu = nullptr;
    EditView *cpuBefore = nullptr;
    CpuRenderer *renderer = nullptr;

    // The view the user sees: the GL view when it is switched on and works, else the CPU view.
    EditView *active() const;
    QWidget *activeWidget() const;
};
