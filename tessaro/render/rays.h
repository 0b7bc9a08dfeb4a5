#pragma once
// The sun-rays layer: generated in polar form around the sun (rows are directions, columns
// distances) and mapped back into the document's image slot 7 as RGB888, red holding the light
// of the rays and green the glow of the sun; the visible part, at the size of the CPU view
// buffer, goes to slot 8. The blend puts such a layer over a picture.

#include <QGradient>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTransform>

class Document;
class SunraysPreset;

class RaysGenerator {
public:
    // The work copy: the image fitted into 1024 x 1024, nearest-pixel scaling.
    void setImage(const QImage &image);
    // Builds slots 7 and 8 of the document; nothing at amount 0. `final` computes at the
    // source's size with the finest texture (drag quality takes precedence).
    void computeRays(const QImage &source, SunraysPreset &preset, Document *document, bool final);
    // The layer alone (slot 7's picture), null at amount 0 or on a photo too small for rays.
    QImage layer(const QImage &source, const SunraysPreset &preset, bool final);
    // The final layer by a generator of its own: safe on any thread while this one previews.
    static QImage finalLayer(const QImage &source, const SunraysPreset &preset, bool lowQuality);
    // Works on `source` at full size from now on, as after a final computeRays: a later compute
    // keeps the layer at the photo's size (the GPU view and the panels read slot 7).
    void useFinalWork(const QImage &source);
    // Where the view looks: read from a document on the GUI thread, used on any.
    struct ViewFrame {
        QSize viewSize;
        QTransform mainTransform;
        QRectF visibleRect;
        QSize sourceSize;
    };
    static ViewFrame frameOf(const Document *document, const QImage &source);
    // Slot 8's picture: the part of `layer` (made from a source `ratio` times its height) the
    // view shows, at the view's size.
    static QImage visiblePart(const QImage &layer, float ratio, const ViewFrame &frame, bool lowQuality);
    // Blends the rays layer into the RGB888 image in place; a layer of another size is replaced
    // by a rescaled copy. Touches no generator: the render thread calls it while the GUI thread
    // computes.
    static void blendRays(QImage &image, QImage &rays, const SunraysPreset &preset);
    // The default sun position: the brightest point of the blurred photo.
    static void findSunPosition(const QImage &image, SunraysPreset &preset);

    // Drag quality: the coarsest texture and nearest-pixel scaling, while the sun is dragged.
    void setLowQuality(bool on) { lowQuality = on; }
    bool isLowQuality() const { return lowQuality; }
    QSize currentWorkSize() const { return workSize; }
    QSize currentTextureSize() const { return textureSize; }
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

private:
    void cutAndUnwrap(const QPointF &pos);
    void generate(const SunraysPreset &preset);
    void mapBack(QImage &layer, const SunraysPreset &preset) const;
    void cutVisible(Document *document, const QImage &source);
    // `ratio`: the layer's height over the source's.
    void cutVisible(Document *document, const QImage &source, float ratio);

    bool lowQuality = false;
    QSize workSize{1024, 1024};
    QSize textureSize{256, 512};
    QImage polarImage;
    QImage stripeImage;
    QImage peakImage;
    QImage raysTexture;
    QImage workImage;
};
