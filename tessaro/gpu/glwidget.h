#pragma once
// The GPU main and before views.
//
// STAND-IN, to be completed by the GPU renderer: this build has no OpenGL pipeline, so a view
// never initialises and every upload and recompute is ignored; the engine then renders on the
// CPU. The members below are the ones the engine and the shell reach.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

class Document;

class GLWidget : public QWidget {
    Q_OBJECT
public:
    explicit GLWidget(QWidget *parent = nullptr);
    ~GLWidget() override;

    // Whether a view can render: registered and initialised. The engine takes the GPU path only
    // when the preference is on and this holds for its main view.
    static bool usable(const GLWidget *view) { return view && view->isInitialized(); }

    // Whether the renderer text names a GPU known to draw wrongly; this build knows none.
    static bool checkBlackList(const QString &renderer);

    bool isInitialized() const { return initialized; }
    void setBackgroundColor(const QColor &color) { backgroundColor = color; }

    // Marks the frame for a full re-render and repaints (only once initialised).
    void recompute();
    // Replaces the edited base image (main view only, once initialised).
    void setImage(const QImage &image);
    // Replaces the unedited image (once initialised).
    void setSourceImage(const QImage &image);
    // A null image switches toning by texture off.
    void setToneTexture(const QImage &image);
    // A null or empty image switches the sun-rays pass off.
    void setRaysTexture(const QImage &image);
    // The view-source button: draw the unedited photo, then the result again.
    void showSource(Document *document);
    void showResult(Document *document);
    // The "After" and "Before" captions of the split view.
    void setShowAfter(bool show) { showAfter = show; }
    void setShowBefore(bool show) { showBefore = show; }

    bool isOrigin = false; // the before view
    bool needRecompute = false;
    QSize resultSize{-1, -1};
    QSize sourceSize{-1, -1};
    bool noToneTexture = true;
    bool noRaysTexture = true;
    bool showAfter = false;
    bool showBefore = false;
    bool showingSource = false;

protected:
    // Set once the OpenGL start-up succeeded; never in this build.
    bool initialized = false;
    QColor backgroundColor;
};
