#pragma once
// The sun-rays layer: generated in polar form around the sun (rows are directions, columns
// distances) and mapped back into the document's image slot 7 as RGB888, red holding the light
// of the rays and green the glow of the sun; the visible part, at the size of the CPU view
// buffer, goes to slot 8. The blend puts such a layer over a picture.

#include <QGradient>
#include <QImage>
#include <QSize>

class Document;
class SunraysPreset;

class RaysGenerator {
public:
    // The work copy: the image fitted into 1024 x 1024, nearest-pixel scaling.
    void setImage(const QImage &image);
    // Builds slots 7 and 8 of the document; nothing at amount 0. `final` computes at the
    // source's size with the finest texture (drag quality takes precedence).
    void computeRays(const QImage &source, SunraysPreset &preset, Document *document, bool final);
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

    bool lowQuality = false;
    QSize workSize{1024, 1024};
    QSize textureSize{256, 512};
    QImage polarImage;
    QImage stripeImage;
    QImage peakImage;
    QImage raysTexture;
    QImage workImage;
};
