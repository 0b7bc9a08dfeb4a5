#pragma once
// The image work of the patch tool: the selection's row spans and soft border band, the drag
// preview, and the final patch (the dropped source blended into the selection with OpenCV's
// inpainting of both places as the colour reference). Works on RGB888 images.
//
// polygonSelected must run on the current selection first: the other operations read the spans
// and the border band it leaves. Calls must not overlap (no lock).

#include <QImage>
#include <QObject>
#include <QPolygonF>
#include <QPainterPath>
#include <QRect>

#include <memory>
#include <utility>
#include <vector>

namespace cv {
class Mat;
}

// Fills the outline (points rounded to integers) into a one-channel 8-bit matrix with 255: its
// inside, holes included, and a band of about two pixels around it.
void drawPolygonMask(cv::Mat &mask, const QPolygonF &outline);

class PatchTool : public QObject {
    Q_OBJECT
public:
    // The whole-pixel rectangle a patch's healed picture covers.
    static QRect healRect(const QPainterPath &bound);
    using Span = std::pair<qint32, qint32>;

    explicit PatchTool(QObject *parent = nullptr);
    ~PatchTool() override;

    // Rebuilds the spans and the border band of the outline (image coordinates) on `image`.
    void polygonSelected(const QImage *image, const QPolygonF &selection);
    // polygonSelected unless its last run had this outline on an image of this size: the
    // engine asks at every render while a selection waits.
    void ensureSelected(const QImage *image, const QPolygonF &selection);
    // Drag preview: copies the pixels under the source outline into the target (the selection).
    void copySpans(const QImage *source, QImage *destination, const QPolygonF &target,
                   const QPolygonF &sourceOutline);
    // The finished patch: the source's pixels moved into the target, shifted in colour so that
    // they fit the target's surroundings: by the difference of the two places' filled-in
    // surroundings on the outline, by the difference of their median levels away from it.
    void applyMy(const QImage *source, QImage *destination, const QPolygonF &target,
                 const QPolygonF &sourceOutline);
    // `image` with the outlined area filled in from its surroundings (Telea), then blurred with a
    // blurSize × blurSize Gaussian when blurSize > 0. A null image when the format is not handled.
    QImage inpaintImage(const QImage *image, const QPolygonF &outline, int radius, int blurSize);
    // inpaintImage(radius 3, blur 11) of only the part of `image` around the outline, whose
    // pixels are all the final patch reads: equal to the whole image's result there. `origin` is
    // the part's top-left corner in the image.
    QImage inpaintAround(const QImage *image, const QPolygonF &outline, QPoint &origin);
    // The dominant colour of the span pixels placed at rect's top-left: the fullest fine bin
    // inside the fullest coarser bin, level by level. Outputs are left alone when no pixel counts.
    void calcMaxHistogramColorInSelected(const QImage &image, const QRect &rect, int &c0, int &c1,
                                         int &c2);

    // The per-channel median of the span pixels placed at rect's top-left; `colour` is left alone
    // when no pixel counts.
    void medianColorInSelected(const QImage &image, const QRect &rect, int colour[3]) const;

    // Width of the widest border-band stroke for a selection whose larger side is `side`:
    // side × 0.3 truncated, the double 0.3 being slightly below 3/10.
    static int bandWidth(int side) { return side > 0 ? (3 * side - 1) / 10 : 0; }

    // What polygonSelected left: row k is image row top + k of the selection's aligned
    // bounding rectangle, each run (first, last) counted from its left edge.
    const std::vector<std::vector<Span>> &spanRows() const { return spans; }
    const QImage &edgeMask() const { return edge; }

signals:
    void previewReady();
    void applyReady();
    void patchSimpleReady();

private:
    // Made on the first search only: the patch itself never asks for the dominant colour, and the
    // finest table alone is 64 MiB.
    struct CountTable {
        explicit CountTable(qint32 size) : count(size) {}
        qint32 count;
        std::unique_ptr<qint32[]> bins;
        void clear();
    };

    std::vector<std::vector<Span>> spans;
    QImage edge;
    QPolygonF selected;
    QSize selectedSize;
    bool haveSelection = false;
    CountTable histogram4{64};
    CountTable histogram16{4096};
    CountTable histogram64{262144};
    CountTable histogram256{16777216};
};
