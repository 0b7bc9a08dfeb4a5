#pragma once
// The geometry correction: lens distortion, vertical and horizontal keystone, aspect, a small
// rotation and flips, with an optional cut to the inner rectangle.
//
// Order of the correction: the lens-distortion remap, then one projective transform (rotation,
// aspect, flips, keystone), then the cut. The CPU path corrects the working image itself; the
// GPU view asks computeTransform() for the transform and the cut every frame and remaps in its
// shader with the same formulas (exact half size and quad corners at W and H there, integer half
// size and corners at W - 1 and H - 1 on the CPU).

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <memory>

class Document;
class GeometryPreset;

class GeometryCorrection {
public:
    GeometryCorrection();
    ~GeometryCorrection();

    // When set, compute() corrects this image instead; nothing fills it.
    QImage preview;
    // The picture the geometry mode corrects, kept from opening to closing on the CPU path.
    QImage source;

    bool hasPreview() const { return !preview.isNull(); }
    // `rect` is the image rectangle (x, y, width, height); returns in `transform` the correction
    // transform (unchanged when no keystone, rotation, flip or aspect is set) and, with
    // constrainCrop, replaces `rect` by the inner rectangle (absolute, not offset by rect's x, y).
    static void computeTransform(QRectF &rect, const GeometryPreset &geometry, QTransform &transform);
    void computeTransform(QRectF &rect, Document *document, QTransform &transform) const;
    // The CPU correction of `src` (3 bytes per pixel) into `dst`; the two may be one image.
    void computeOne(const QImage &src, QImage &dst, const GeometryPreset &geometry);
    void computeOne(const QImage &src, QImage &dst, Document *document);
    // Corrects the document's working image (from `source` while one is kept, at the
    // view's reduced scale for large pictures).
    void compute(Document *document);
    // Keeps the document's working image as the picture to correct.
    void setSource(Document *document);
    // Puts `source` back, forgets it and corrects the working image at full size once.
    void restoreSource(Document *document);
    // --- Shared formulas (also used by the GPU view and the tests) ---
    // The rectangle inside which the distortion remap samples only the picture: (L0, T0, R0, B0)
    // as left, top, right, bottom edges.
    struct Edges {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    static Edges distortionSafeEdges(int width, int height, int distortion);
    // The source position the remap samples for the corrected position (x, y).
    struct Remap {
        float radius = 0;  // R
        float scale = 1;   // s
        float cx = 0;
        float cy = 0;
        QPointF map(float x, float y) const;
    };
    // The CPU centres on the integer half size; the GPU view's shader on the exact half.
    static Remap remapFor(int width, int height, int distortion, bool exactHalf = false);
    // The correction transform for a picture of size (w, h) whose quad corners are `quad`
    // (top-left, top-right, bottom-right, bottom-left rounded to integers).
    static QTransform correctionTransform(const GeometryPreset &geometry, const QRectF &quad,
                                          double w, double h);
    // The inner rectangle of `safe` after `transform`, clipped to `safe`.
    static Edges innerEdges(const GeometryPreset &geometry, const QTransform &transform,
                            const Edges &safe);
    static bool hasTransform(const GeometryPreset &geometry);

private:
    std::unique_ptr<QImage> imgFront;
    std::unique_ptr<QImage> imgBack;
};
