/*
 * Corrects a picture for lens distortion, keystone, aspect, rotation and flips on the CPU, and
 * derives the transform and cut that a GPU view needs. Both paths draw on the same static
 * formulas: one set for the lens, one for the projective step, one for the inner rectangle. On the
 * CPU, compute chooses the picture and its scale, and computeOne runs the passes over two scratch
 * images, swapped after each pass so that the front one holds the latest result. The geometry mode
 * calls setSource first, compute for each change, and restoreSource to finish.
 */
#include "render/geometrycorrection.h"

#include <QDebug>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "app/busywait.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "presets/framingpresets.h"
#include "render/rgbbands.h"
#include "render/viewscale.h"

namespace {

// White shows where the corrected picture has no source pixels.
constexpr uchar Fill = 255;
// Pictures from this size on are corrected on a worker while the window paints.
constexpr qint64 AsidePixels = 4000000;

// Halves go upward for either sign: 2.5 gives 3 and -2.5 gives -2. A plain int cast would cut
// toward zero instead.
int nearest(double value)
{
    return int(std::floor(value + 0.5));
}

// Makes `buffer` an RGB888 image of `size` that nobody else shares, reusing it when it fits.
bool prepareBuffer(std::unique_ptr<QImage> &buffer, const QSize &size, const char *name)
{
    // A buffer that shares its pixels is not reused, since the first write to it would copy the
    // whole old picture just to overwrite it.
    if (buffer && buffer->size() == size && buffer->format() == QImage::Format_RGB888
        && buffer->isDetached())
        return true;
    buffer.reset(); // release the old buffer before allocating its successor
    std::unique_ptr<QImage> fresh(new (std::nothrow) QImage(size, QImage::Format_RGB888));
    // QImage reports a failed pixel allocation by being null, not by throwing, so both cases are
    // tested. On failure the pointer stays empty and the next call tries again.
    if (!fresh || fresh->isNull()) {
        qWarning().noquote() << LogColor::Warning << "can't create" << name << size;
        return false;
    }
    buffer = std::move(fresh);
    return true;
}

} // namespace

GeometryCorrection::GeometryCorrection() : imgFront(new QImage), imgBack(new QImage) {}

GeometryCorrection::~GeometryCorrection() = default;

// --- Shared formulas ---

GeometryCorrection::Remap GeometryCorrection::remapFor(int width, int height, int distortion, bool exactHalf)
{
    Remap remap;
    // Radius 0 marks "no remap" for Remap::map, and returning here also avoids the division by
    // zero below.
    if (distortion == 0)
        return remap;
    // 64-bit: the squares overflow 32 bits above a width of 46,340.
    const qint64 squares = qint64(width) * width + qint64(height) * height;
    // The radius takes the sign of the distortion, and later steps read the direction from it. For
    // 4000 x 3000 the diagonal is 5000, so a distortion of 50 gives 5000 * 35 / 50 = 3500, and -50
    // gives -3500.
    remap.radius = float(std::sqrt(double(squares)) * 35 / distortion);
    remap.cx = exactHalf ? width / 2.0f : float(width / 2);
    remap.cy = exactHalf ? height / 2.0f : float(height / 2);
    const float r0 = std::sqrt(remap.cx * remap.cx + remap.cy * remap.cy) / remap.radius;
    float t0 = r0 == 0.0f ? 1.0f : std::atan(r0) / r0;
    if (r0 < 0)
        t0 = 2 - t0;
    // The scale cancels the remap at the distance of the corner, so the corner (0, 0) maps to
    // itself. With radius 3500 and half diagonal 2500, r0 is 0.714, t0 about 0.868 and the scale
    // about 1.152.
    remap.scale = 1 / t0;
    return remap;
}

QPointF GeometryCorrection::Remap::map(float x, float y) const
{
    if (radius == 0.0f)
        return QPointF(x, y);
    const float dx = x - cx;
    const float dy = y - cy;
    const float r = std::sqrt(dx * dx + dy * dy) / radius;
    // At the centre atan(r) / r would be 0 / 0; its limit 1 is used.
    float theta = r == 0.0f ? 1.0f : std::atan(r) / r;
    // With a negative radius the ratio is mirrored around 1, for example 0.9 becomes 1.1, which
    // bends the picture the other way. remapFor mirrors t0 in the same manner, so the corner still
    // stays in place.
    if (r < 0)
        theta = 2 - theta;
    const float k = theta * scale;
    return QPointF(cx + k * dx, cy + k * dy);
}

// Walks the two centre lines and notes where the remap leaves the picture. These lines are enough
// for a positive distortion: the factor k shrinks with distance from the centre, so each edge
// overshoots most at its middle. For 4000 x 3000 and 50 the middle of the top row samples about
// 132 rows above the picture, and the top edge moves to about 134.
GeometryCorrection::Edges GeometryCorrection::distortionSafeEdges(int width, int height, int distortion)
{
    Edges edges{0, 0, width, height};
    if (distortion == 0)
        return edges;
    const Remap remap = remapFor(width, height, distortion);
    const int cx = width / 2;
    const int cy = height / 2;
    int lastTop = -1;
    int firstBottom = height + 1;
    for (int y = 0; y < height; ++y) {
        const double my = remap.map(float(cx), float(y)).y();
        if (y < cy && my < 0)
            lastTop = y;
        if (y > cy && my > height && firstBottom == height + 1)
            firstBottom = y;
    }
    int lastLeft = -1;
    int firstRight = width + 1;
    for (int x = 0; x < width; ++x) {
        const double mx = remap.map(float(x), float(cy)).x();
        if (x < cx && mx < 0)
            lastLeft = x;
        if (x > cx && mx > width && firstRight == width + 1)
            firstRight = x;
    }
    // A negative distortion samples inward at the middle of the edges, so the full rectangle
    // stays.
    if (distortion > 0) {
        edges.left = std::max(lastLeft + 1, 0);
        edges.top = std::max(lastTop + 1, 0);
        edges.right = std::min(firstRight - 2, width);
        edges.bottom = std::min(firstBottom - 2, height);
    }
    return edges;
}

bool GeometryCorrection::hasTransform(const GeometryPreset &g)
{
    // Distortion is left out because it is a pass of its own; callers test it separately.
    return g.vertical != 0 || g.horizontal != 0 || g.aspect != 0 || g.angle != 0.0f
        || g.flipHorizontal || g.flipVertical;
}

QTransform GeometryCorrection::correctionTransform(const GeometryPreset &g, const QRectF &quad, double w,
                                         double h)
{
    const float v = g.vertical / 100.0f;
    const float k = g.horizontal / 100.0f;
    // a and b shift the corners along the edges, d and c stretch the picture outward. With
    // vertical 100 on 4000 x 3000, a is 300 and d is 562.5: the top-left corner (0, 0) goes to
    // (300, -562) and a bottom-left at (0, 2999) to (-300, 3561), so the top narrows while the
    // bottom widens.
    const float a = float(w * v * 0.075);
    const float d = float(h * std::abs(v) * 0.1875);
    const float b = float(h * k * 0.075);
    const float c = float(w * std::abs(k) * 0.1875);

    const int left = nearest(quad.left());
    const int top = nearest(quad.top());
    const int right = nearest(quad.left() + quad.width());
    const int bottom = nearest(quad.top() + quad.height());
    QPolygonF from;
    from << QPointF(left, top) << QPointF(right, top) << QPointF(right, bottom)
         << QPointF(left, bottom);
    QPolygonF to;
    to << QPointF(int(left + (a - c)), int(top + (b - d)))
       << QPointF(int(right + (c - a)), int(top + (-b - d)))
       << QPointF(int(right + (a + c)), int(bottom + (b + d)))
       << QPointF(int(left + (-a - c)), int(bottom + (d - b)));

    QTransform transform;
    // If no projective mapping joins the two quads, the keystone is dropped and the steps below
    // still apply to the identity.
    if (!QTransform::quadToQuad(from, to, transform))
        transform = QTransform();
    const float aspect = g.aspect / 1000.0f + 1;
    // QTransform puts each new step before the existing ones, so a point passes through these
    // calls from the last to the first: centred on the origin, rotated, stretched, flipped, moved
    // back, and then keystoned.
    transform.translate(w * 0.5, h * 0.5);
    transform.scale(g.flipHorizontal ? -1 : 1, g.flipVertical ? -1 : 1);
    // Width and height change in opposite directions: an aspect of 100 gives 1.1, so the width is
    // scaled by 0.9 and the height by 1.1.
    transform.scale(2 - aspect, aspect);
    transform.rotate(g.angle);
    transform.translate(-w * 0.5, -h * 0.5);
    return transform;
}

GeometryCorrection::Edges GeometryCorrection::innerEdges(const GeometryPreset &g, const QTransform &transform,
                                     const Edges &safe)
{
    QPointF tl = transform.map(QPointF(safe.left, safe.top));
    QPointF tr = transform.map(QPointF(safe.right, safe.top));
    QPointF br = transform.map(QPointF(safe.right, safe.bottom));
    QPointF bl = transform.map(QPointF(safe.left, safe.bottom));
    // A flip carries the left corners to the right side, or the top ones to the bottom. Swapping
    // them restores the names to the sides where they now lie, which the min and max below rely
    // on.
    if (g.flipHorizontal) {
        std::swap(tl, tr);
        std::swap(bl, br);
    }
    if (g.flipVertical) {
        std::swap(tl, bl);
        std::swap(tr, br);
    }
    Edges inner;
    // Each side takes the corner that reaches further in: with the left corners at x 300 and -300,
    // left becomes 300. The sides can cross after a strong correction, so callers check for at
    // least one pixel before cutting.
    inner.left = std::max(int(std::max(tl.x(), bl.x())), safe.left);
    inner.right = std::min(int(std::min(tr.x(), br.x())), safe.right);
    inner.top = std::max(int(std::max(tl.y(), tr.y())), safe.top);
    inner.bottom = std::min(int(std::min(bl.y(), br.y())), safe.bottom);
    return inner;
}

// --- Transform for the GPU view and the view fitting ---

void GeometryCorrection::computeTransform(QRectF &rect, const GeometryPreset &g, QTransform &transform)
{
    const int w = int(rect.width());
    const int h = int(rect.height());
    // An empty rectangle leaves both `rect` and `transform` as the caller passed them.
    if (w <= 0 || h <= 0)
        return;
    Edges edges = distortionSafeEdges(w, h, g.distortion);
    if (hasTransform(g)) {
        transform = correctionTransform(g, rect, rect.width(), rect.height());
        edges = innerEdges(g, transform, edges);
    }
    // An inner rectangle without area (a very elongated picture turned a lot) would show
    // nothing: the frame stays unconstrained then.
    if (g.constrainCrop && edges.right - edges.left >= 1 && edges.bottom - edges.top >= 1)
        rect = QRectF(edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top);
}

void GeometryCorrection::computeTransform(QRectF &rect, Document *document, QTransform &transform) const
{
    if (document)
        computeTransform(rect, document->preset.geometryPreset, transform);
}

// --- CPU correction ---

void GeometryCorrection::computeOne(const QImage &src, QImage &dst, Document *document)
{
    if (document)
        computeOne(src, dst, document->preset.geometryPreset);
}

void GeometryCorrection::computeOne(const QImage &src, QImage &dst, const GeometryPreset &g)
{
    const bool transformed = hasTransform(g);
    // With nothing to correct, `dst` takes the source as it is, in whatever format it has; compute
    // converts to RGB888 afterwards for this reason.
    if (src.isNull() || (g.distortion == 0 && !transformed)) {
        dst = src;
        return;
    }
    const QImage input = src.format() == QImage::Format_RGB888
        ? src
        : src.convertToFormat(QImage::Format_RGB888);
    const int w = input.width();
    const int h = input.height();
    if (!prepareBuffer(imgFront, input.size(), "imgFront")
        || !prepareBuffer(imgBack, input.size(), "imgBack"))
        return; // the picture stays uncorrected rather than ending the program
    // Rows are copied one by one because the two images may pad their lines differently.
    const size_t rowBytes = size_t(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(imgFront->scanLine(y), input.constScanLine(y), rowBytes);

    Edges edges{0, 0, w, h};
    if (g.distortion != 0) {
        const Remap remap = remapFor(w, h, g.distortion);
        const uchar *const frontBits = imgFront->constBits();
        const qsizetype frontStride = imgFront->bytesPerLine();
        // The row pointers and bits() are fetched before the parallel loop, so no thread calls a
        // QImage method that could detach the pixels. Threads then only read the front image, and
        // each writes its own rows of the back one.
        std::vector<const uchar *> rows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            rows[size_t(y)] = frontBits + y * frontStride;
        uchar *const backBits = imgBack->bits();
        const qsizetype backStride = imgBack->bytesPerLine();

#pragma omp parallel for schedule(dynamic, 16)
        for (int y = 0; y < h; ++y) {
            uchar *out = backBits + y * backStride;
            // The remap of Remap::map, written out so the row's terms are computed once.
            const float dy = float(y) - remap.cy;
            const float dy2 = dy * dy;
            for (int x = 0; x < w; ++x, out += 3) {
                const float dx = float(x) - remap.cx;
                const float r = std::sqrt(dx * dx + dy2) / remap.radius;
                float theta = r == 0.0f ? 1.0f : std::atan(r) / r;
                if (r < 0)
                    theta = 2 - theta;
                const float k = theta * remap.scale;
                const float sx = remap.cx + k * dx;
                const float sy = remap.cy + k * dy;
                // floor and not a cast: for sx = -0.3 it gives column -1 with fx = 0.7, while a
                // cast would give column 0 and a negative weight.
                const int x0 = int(std::floor(sx));
                const int y0 = int(std::floor(sy));
                const float fx = sx - x0;
                const float fy = sy - y0;
                // All four neighbours lie inside here, so the samples need no tests of their own.
                if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
                    const uchar *p0 = rows[size_t(y0)] + 3 * x0;
                    const uchar *p1 = rows[size_t(y0 + 1)] + 3 * x0;
                    for (int c = 0; c < 3; ++c) {
                        // Bilinear blend: with fx = 0.25 and fy = 0.5 the upper and lower left
                        // samples weigh 0.375 each and the right ones 0.125 each.
                        const float value = (p0[c] * (1 - fx) + p0[3 + c] * fx) * (1 - fy)
                            + (p1[c] * (1 - fx) + p1[3 + c] * fx) * fy;
                        out[c] = uchar(std::clamp(int(value), 0, 255));
                    }
                    continue;
                }
                // At the border some samples fall outside and take the fill colour.
                const bool inX0 = x0 >= 0 && x0 < w;
                const bool inX1 = x0 + 1 >= 0 && x0 + 1 < w;
                const uchar *r0 = y0 >= 0 && y0 < h ? rows[size_t(y0)] : nullptr;
                const uchar *r1 = y0 + 1 >= 0 && y0 + 1 < h ? rows[size_t(y0 + 1)] : nullptr;
                for (int c = 0; c < 3; ++c) {
                    // The tests come before the reads, so no outside address is touched. At x0 =
                    // -1 the left samples are white and the right ones come from column 0, which
                    // fades the border instead of leaving a hard step.
                    const float s00 = r0 && inX0 ? r0[3 * x0 + c] : Fill;
                    const float s10 = r0 && inX1 ? r0[3 * (x0 + 1) + c] : Fill;
                    const float s01 = r1 && inX0 ? r1[3 * x0 + c] : Fill;
                    const float s11 = r1 && inX1 ? r1[3 * (x0 + 1) + c] : Fill;
                    const float value = (s00 * (1 - fx) + s10 * fx) * (1 - fy)
                        + (s01 * (1 - fx) + s11 * fx) * fy;
                    out[c] = uchar(std::clamp(int(value), 0, 255));
                }
            }
        }
        edges = distortionSafeEdges(w, h, g.distortion);
        std::swap(imgFront, imgBack);
    }

    if (transformed) {
        const QTransform transform = correctionTransform(g, QRectF(0, 0, w - 1, h - 1), w, h);
        // The safe edges of the distortion pass go in and come out narrowed, so a single cut at
        // the end serves both passes.
        edges = innerEdges(g, transform, edges);
        RgbBands::drawTransformed(*imgBack, *imgFront, transform,
                                  QPainter::Antialiasing | QPainter::SmoothPixmapTransform,
                                  QColor(Fill, Fill, Fill));
        std::swap(imgFront, imgBack);
    }

    // copy() gives `dst` pixels of its own. Sharing the front buffer would make prepareBuffer
    // reject and reallocate it on the next call.
    if (g.constrainCrop && edges.right - edges.left >= 1 && edges.bottom - edges.top >= 1)
        dst = imgFront->copy(edges.left, edges.top, edges.right - edges.left,
                             edges.bottom - edges.top);
    else
        dst = imgFront->copy();
}

void GeometryCorrection::compute(Document *document)
{
    if (!document)
        return;
    Preset &preset = document->preset;
    // A preview replaces only mainImg; mainFileImg keeps its content.
    if (!preview.isNull()) {
        computeOne(preview, preset.mainImg, preset.geometryPreset);
        return;
    }
    // The work reads these copies, not the document, so changes made while the window keeps
    // running can't reach it halfway. With a source, each call starts again from the same picture
    // and corrections do not pile up.
    const GeometryPreset g = preset.geometryPreset;
    const QImage shown = preset.mainImg;
    const QImage picture = source.isNull() ? shown : source;
    const bool kept = !source.isNull();
    const float s = document->viewScale;
    if (picture.isNull()) {
        preset.mainImg = preset.mainImg.convertToFormat(QImage::Format_RGB888);
        preset.mainFileImg = preset.mainImg;
        return;
    }

    // The work has the scratch buffers to itself: a compute started meanwhile makes its own.
    GeometryCorrection scratch;
    scratch.imgFront = std::move(imgFront);
    scratch.imgBack = std::move(imgBack);
    QImage corrected;
    const auto work = [&] {
        const QSize reducedSize(nearest(picture.width() * s), nearest(picture.height() * s));
        QImage reduced;
        // A very small scale can round a side to 0, hence the test for an empty size. If the
        // reduction fails, `reduced` stays null and the full-size branch takes over.
        if (kept && s < 1.0f && (picture.width() > 1500 || picture.height() > 1000) && !reducedSize.isEmpty())
            reduced = RgbBands::scaleNearest(picture, reducedSize);
        if (!reduced.isNull()) {
            // While the tool is open a large picture is corrected at the view's scale.
            scratch.computeOne(reduced, reduced, g);
            // Enlarging by 1 / s brings the result back to full-size dimensions: 6000 x 4000 at
            // 0.25 is corrected at 1500 x 1000, and a cut to 1400 x 900 comes out as 5600 x 3600.
            corrected = RgbBands::scaleNearest(
                reduced, QSize(nearest(reduced.width() / s), nearest(reduced.height() / s)));
            if (corrected.isNull()) {
                qWarning().noquote() << LogColor::Warning << "geometry: can't enlarge the preview";
                corrected = shown;
            }
        } else {
            corrected = picture.convertToFormat(QImage::Format_RGB888);
            scratch.computeOne(corrected, corrected, g);
        }
        corrected = corrected.convertToFormat(QImage::Format_RGB888);
        // The view's first reduction of a new picture then reads these halves, not the photo.
        if (corrected.cacheKey() != picture.cacheKey()
            && qint64(corrected.width()) * corrected.height() >= AsidePixels)
            prepareHalves(corrected);
    };
    // A large photo is corrected on a thread of its own, the window painting meanwhile: a full-size
    // correction of 24 MP held it for most of a second. Without a correction outside the tool the
    // photo itself is the result.
    const bool corrects = kept || g.distortion != 0 || hasTransform(g);
    if (corrects && qint64(picture.width()) * picture.height() >= AsidePixels)
        BusyWait::aside(work);
    else
        work();
    imgFront = std::move(scratch.imgFront);
    imgBack = std::move(scratch.imgBack);
    preset.mainImg = corrected;
    preset.mainFileImg = corrected;
}

void GeometryCorrection::setSource(Document *document)
{
    if (document)
        source = document->preset.mainImg;
}

void GeometryCorrection::restoreSource(Document *document)
{
    if (!document)
        return;
    // The order matters. A preview left in place would send compute down its early branch, and a
    // source still set would allow the reduced scale. setSource must have run before, as a null
    // source would empty the working image.
    preview = QImage();
    document->preset.mainImg = source;
    source = QImage();
    compute(document);
}
