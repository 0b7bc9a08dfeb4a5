#pragma once
// The sun-rays tool: places the sun by click or drag, shows a fading marker for a sun outside the
// photo, and builds the rays layer. The layer is RGB888: red holds the light of the rays, green
// the glow of the sun. It is generated in polar form around the sun (rows are directions,
// columns distances) and mapped back into the document's image slot 7; the visible part, at
// the size of the CPU view buffer, goes to slot 8.

#include "tools/canvastool.h"

#include <QBrush>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QVector>

class Document;
class SunraysPreset;

class Sunrays : public CanvasTool {
    Q_OBJECT
public:
    explicit Sunrays(QObject *parent = nullptr);
    ~Sunrays() override;

    // The work copy: the image fitted into 1024 x 1024, nearest-pixel scaling.
    void setImage(const QImage &image);
    // Builds slots 7 and 8 of the document; nothing at amount 0. `final` computes at the
    // source's size with the finest texture (a running drag takes precedence).
    void computeRays(const QImage &source, SunraysPreset &preset, Document *document, bool final);
    // Blends the rays layer into the RGB888 image in place; a layer of another size is replaced
    // by a rescaled copy. Touches no object state: the render thread calls it while the GUI
    // thread uses the tool.
    static void blendRays(QImage &image, QImage &rays, const SunraysPreset &preset);
    // The default sun position: the brightest point of the blurred photo.
    static void findSunPosition(const QImage &image, SunraysPreset &preset);

    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;
    void drawMarker(QWidget *view, Document *document);

    bool isDragging() const { return dragging; }
    // Shows the marker fully for 3 s, then fades it out.
    void showMarker();

    QSize currentWorkSize() const { return workSize; }
    QSize currentTextureSize() const { return textureSize; }
    bool isLowQuality() const { return lowQuality; }
    // Drag quality without a drag, for measurements.
    void setLowQuality(bool on) { lowQuality = on; }
    float currentMarkerOpacity() const { return markerOpacity; }
    const QTimer &markerDelayTimer() const { return delayTimer; }
    const QTimer &markerFadeTimer() const { return fadeTimer; }
    const QImage &currentWorkImage() const { return workImage; }
    const QImage &currentRaysTexture() const { return raysTexture; }

    // Generator pieces, exposed for checks: the stripe gradient's stops for the settings, and
    // the deterministic random sequence (0..32767) of a seed.
    static QGradientStops stripeStops(int number, int random);
    class Random {
    public:
        explicit Random(unsigned seed) : state(seed) {}
        int next()
        {
            state = state * 214013u + 2531011u;
            return int((state >> 16) & 0x7fffu);
        }

    private:
        unsigned state;
    };

public slots:
    void delayTimeout();
    void fadeTimeout();

private:
    void placeSun(QMouseEvent *event, Document *document);
    void cutAndUnwrap(const QPointF &pos);
    void generate(const SunraysPreset &preset);
    void mapBack(QImage &layer, const SunraysPreset &preset) const;
    void cutVisible(Document *document, const QImage &source);

    bool dragging = false;
    bool lowQuality = false;
    QSize workSize{1024, 1024};
    QSize textureSize{256, 512};
    QImage polarImage;
    QImage stripeImage;
    QImage peakImage;
    QImage raysTexture;
    QImage workImage;
    QImage markerImage;
    QTimer delayTimer;
    QTimer fadeTimer;
    float markerOpacity = 0.0f;
};
