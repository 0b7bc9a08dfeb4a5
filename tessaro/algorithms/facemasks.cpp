/*
 * Builds the soft greyscale masks of one face, its wrinkle map, and the skin and cheek colours and
 * mean values taken from the photo under those masks. Each mask is a small image with a position
 * in photo pixels, so two masks are combined by the difference of their positions. Landmark
 * polygons are first drawn, blurred and scaled, then cut out of or restricted to one another, and
 * only then is the photo read through the results. The order matters: the skin mask must have lost
 * eyes, brows, lips and nose before colours are sampled through it. A shared stop flag is polled
 * between the steps, and a stop clears the face.
 */
#include "algorithms/facemasks.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <omp.h>

#include "algorithms/autocorrection.h"
#include "app/logcolors.h"
#include "app/tuning.h"
#include "render/brushstamp.h"
#include "presets/tonepresets.h"
#include "render/blur.h"
#include "render/colorroutines.h"

// Null means that a run cannot be stopped. The flag is only read here, never reset, so whoever
// sets it must also clear it before the next run.
std::atomic<bool> *FaceMasks::stopFlag = nullptr;

namespace {

// Landmarks are kept as fractions of the photo's size: x = 0.25 in a photo 800 pixels wide becomes
// 200.
QPolygonF toPixels(const QPolygonF &polygon, float W, float H)
{
    QPolygonF out;
    out.reserve(polygon.size());
    for (const QPointF &p : polygon)
        out.append(QPointF(p.x() * W, p.y() * H));
    return out;
}

// A filled polygon, blurred by b × its larger side and scaled by c about its centre.
void polygonMask(FaceMask &target, const QPolygonF &polygon, float b, float c, float W, float H)
{
    QPolygonF points = toPixels(polygon, W, H);
    const QRectF bounds = points.boundingRect();
    const float x = bounds.x(), y = bounds.y();
    // A flat part (an eye on one line) still gets a one-pixel strip.
    const float w = qMax(float(bounds.width()), 1.f);
    // The larger side sets the blur, so the softness grows with the face in the photo. A 40 × 20
    // eye with b = 0.27 gets a blur of 10.8, and the mask becomes 62 × 42.
    const float h = qMax(float(bounds.height()), 1.f);
    const float t = qMax(w, h);
    const float blur = t * b;
    // One blur radius of empty margin on every side gives the soft edge room to fade out inside
    // the mask. The polygon is moved by the same margin below, so it still lies over its place in
    // the photo.
    target.pos = QPointF(x - blur, y - blur);
    QImage mask(qMax(1, qRound(w + 2 * blur)), qMax(1, qRound(h + 2 * blur)), QImage::Format_Grayscale8);
    mask.fill(0);
    points.translate(blur - x, blur - y);
    {
        // The painter lives in its own block because it must have finished with the image before
        // the image is blurred and replaced.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(points, Qt::OddEvenFill);
    }
    if (blur > 0)
        blurImageQt(mask, mask, blur);
    // Scaling keeps the top left corner, so half of the growth is taken off the position to hold
    // the centre still. A mask 100 wide with c = 1.3 becomes 130 wide and moves 15 pixels left;
    // with c = 0.8 it becomes 80 wide and moves 10 pixels right.
    if (c != 1.f) {
        const int wi = mask.width(), hi = mask.height();
        const int dW = qRound(wi * (c - 1)), dH = qRound(hi * (c - 1));
        mask = mask.scaled(qMax(1, qRound(wi * c)), qMax(1, qRound(hi * c)), Qt::IgnoreAspectRatio,
                           Qt::FastTransformation);
        target.pos -= QPointF(qRound(dW * 0.5), qRound(dH * 0.5));
    }
    target.mask = mask;
}

// A soft brush along an open line; returns the brush radius.
float strokeMask(FaceMask &target, const QPolygonF &polyline, float b, float c, float W, float H)
{
    const QPolygonF points = toPixels(polyline, W, H);
    const QRectF bounds = points.boundingRect();
    const float x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    const float s = qMax(w, h);
    const float radius = s * c;
    const float blur = s * b;
    BrushStamp brush(false);
    brush.setup(radius, 0, 100, false);
    QPainterPath path;
    const QPointF shift(blur + radius - x, blur + radius - y);
    for (int i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(points.at(i) + shift);
        else
            path.lineTo(points.at(i) + shift);
    }
    target.pos = QPointF(x - radius - blur, y - radius - blur);
    QImage mask(qMax(1, qRound(w + 2 * radius + 2 * blur)), qMax(1, qRound(h + 2 * radius + 2 * blur)),
                QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        // Lighten keeps the brighter of the old and the new value, so paint that overlaps along
        // the line does not add up.
        brush.stroke(&painter, path, QPainter::CompositionMode_Lighten);
    }
    if (blur > 0)
        blurImageQt(mask, mask, blur);
    target.mask = mask;
    return radius;
}

// Inside B's rectangle, A becomes min(A, 255 - B) (cut) or min(A, B) (restrict).
void combine(FaceMask &a, const FaceMask &b, bool cut)
{
    // A null mask on either side leaves A as it is.
    if (a.mask.isNull() || b.mask.isNull())
        return;
    // The offset turns A's pixel coordinates into B's: with A at (10, 10) and B at (15, 12), A's
    // pixel (5, 2) meets B's pixel (0, 0). The limits below clip to the overlap. Pixels of A
    // outside it keep their value, with restrict as well as with cut.
    const QPoint offset = (b.pos - a.pos).toPoint();
    const int x0 = qMax(0, offset.x()), y0 = qMax(0, offset.y());
    const int x1 = qMin(a.mask.width(), offset.x() + b.mask.width());
    const int y1 = qMin(a.mask.height(), offset.y() + b.mask.height());
    for (int y = y0; y < y1; ++y) {
        uchar *dst = a.mask.scanLine(y);
        const uchar *src = b.mask.constScanLine(y - offset.y());
        for (int x = x0; x < x1; ++x) {
            const uchar v = src[x - offset.x()];
            // With A = 200 and B = 100, a cut gives min(200, 155) = 155 and a restrict gives 100.
            // Taking the minimum means that A never grows brighter.
            dst[x] = qMin(dst[x], cut ? uchar(255 - v) : v);
        }
    }
}

void cutOut(FaceMask &a, const FaceMask &b) { combine(a, b, true); }
void restrictTo(FaceMask &a, const FaceMask &b) { combine(a, b, false); }

QRect cropRect(const FaceMask &m)
{
    return QRect(int(m.pos.x()), int(m.pos.y()), m.mask.width(), m.mask.height());
}

// The working image under a mask; outside the image the crop is black.
QImage cropUnder(const QImage &image, const FaceMask &m)
{
    // The crop has the mask's width and height even where it reaches past the photo, so callers
    // walk mask and crop with the same x and y, at three bytes per crop pixel.
    QImage crop = image.copy(cropRect(m));
    if (crop.format() != QImage::Format_RGB888)
        crop = crop.convertToFormat(QImage::Format_RGB888);
    return crop;
}

// Draws a disc segment on the lower side of the eye, sized by the distance between eye points 0
// and 3 and turned with the line through them. The eye must therefore have at least four points.
// The enlarged eye is cut away so that only the skin beneath it is left.
void underEyeMask(FaceMask &target, const QPolygonF &eye, const FaceMask &bigEye, float W, float H)
{
    const QPointF A(eye.at(0).x() * W, eye.at(0).y() * H);
    const QPointF B(eye.at(3).x() * W, eye.at(3).y() * H);
    const QPointF C = (A + B) / 2;
    // With the two points 40 pixels apart, the half distance is 20, R is 32, S is 44.8 and the
    // square mask has a side of 89. S exceeds R to leave room for the blur.
    const float R = 1.6f * float(QLineF(A, C).length());
    const float S = 1.4f * R;
    const int n = qMax(1, int(2 * S));
    QImage mask(n, n, QImage::Format_Grayscale8);
    mask.fill(0);
    // The added term is perpendicular to the eye's line and a quarter of its length. For a level
    // eye 40 pixels wide with A on the left, it moves the mask 10 pixels down.
    target.pos = C - QPointF(S, S) + QPointF(0.5 * (A.y() - C.y()), 0.5 * (C.x() - A.x()));
    const QRectF D(S - R, S - R, 2 * R, 2 * R);
    const qreal angle = QLineF(C, C + QPointF(1, 0)).angleTo(QLineF(C, A));
    {
        QPainter painter(&mask);
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // Qt counts chord angles in sixteenths of a degree, counter-clockwise. For a level eye
        // with A on the left the angle is 180, so the chord runs from 160° over 220° through the
        // bottom and fills the lower part.
        painter.drawChord(D, int((angle - 20) * 16), 3520);
    }
    // K is white with a black upper part: for the same level eye its chord runs from 10° to 170°.
    // The ellipse is 3.6 times as wide as D but has the same centre, so its edge is flatter.
    // Restricting the mask to K fades out its upper side.
    QImage K(n, n, QImage::Format_Grayscale8);
    K.fill(255);
    {
        QPainter painter(&K);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        const QRectF wide(D.x() - 1.3 * D.width(), D.y(), D.width() * 3.6, D.height());
        painter.drawChord(wide, int((angle - 10) * 16 + 3200), 2560);
    }
    target.mask = mask;
    // The eye is cut out twice: the blur that follows spreads the mask back over the eye, and the
    // second cut removes that again.
    cutOut(target, bigEye);
    blurImageQt(target.mask, target.mask, 0.8f * R);
    blurImageQt(K, K, 0.4f * R);
    cutOut(target, bigEye);
    // K was made with the mask's size and takes its position, so the two overlap completely.
    FaceMask k{K, target.pos};
    restrictTo(target, k);
}

// The masks are the size of face parts: a team of threads costs more than it saves on them, and
// far more on a busy machine, where waiting threads spin. Their blurs run on the calling thread.
class SerialOpenMp {
public:
    // The setting applies to parallel work the calling thread starts from here on. The destructor
    // puts the old count back on every way out of the scope, early returns included.
    SerialOpenMp() : saved(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~SerialOpenMp() { omp_set_num_threads(saved); }
    SerialOpenMp(const SerialOpenMp &) = delete;
    SerialOpenMp &operator=(const SerialOpenMp &) = delete;

private:
    int saved;
};

// Gives the first bin at which the running sum passes 95% of the total. With a total of 100 and
// running sums of 60, 90 and 96, that is the third bin. With nothing counted no sum can exceed 0,
// and the fallback is returned.
int countIndex(const QVector<qint64> &histogram, qint64 total, int fallback)
{
    qint64 sum = 0;
    for (int i = 0; i < histogram.size(); ++i) {
        sum += histogram.at(i);
        if (sum > 0.95 * double(total))
            return i;
    }
    return fallback;
}

} // namespace

// Works in stages that build on each other: part masks, cuts between them, wrinkle map, colour
// samples, then the masks and means derived from those colours. A null photo or a wrong number of
// landmarks leaves the face untouched, while a stop clears it.
void FaceMasks::createMasks(Face &face, const QImage &source)
{
    // Clearing here keeps a half-built set of masks from being taken for a finished one. The
    // caller must return at once when this is true.
    const auto stopped = [&face] {
        if (stopFlag && stopFlag->load()) {
            face.clear();
            return true;
        }
        return false;
    };
    if (stopped())
        return;
    if (source.isNull() || face.landmarks.size() != Face::LandmarkCount)
        return;
    // The loops below step through three bytes per pixel, so the photo has to be RGB888.
    const QImage image = source.format() == QImage::Format_RGB888
                             ? source
                             : source.convertToFormat(QImage::Format_RGB888);
    QElapsedTimer timer;
    timer.start();
    const SerialOpenMp serial;
    const float W = image.width(), H = image.height();
    const float eyeBlur = Tuning::blurEyesMask / 100.f;
    const float eyeScale = Tuning::scaleEyesMask / 100.f;

    polygonMask(face.masks[Face::eyeAreaMask1], face.eye1, eyeBlur, eyeScale, W, H);
    polygonMask(face.masks[Face::eyeAreaMask2], face.eye2, eyeBlur, eyeScale, W, H);
    if (stopped())
        return;
    polygonMask(face.masks[Face::eyeMask1], face.eye1, 0.27f, 1, W, H);
    polygonMask(face.masks[Face::eyeMask2], face.eye2, 0.27f, 1, W, H);
    // Removing the eye itself leaves the area mask covering only the surroundings. Both eye masks
    // have to be ready before this.
    cutOut(face.masks[Face::eyeAreaMask1], face.masks[Face::eyeMask1]);
    cutOut(face.masks[Face::eyeAreaMask2], face.masks[Face::eyeMask2]);
    if (stopped())
        return;

    const float browBlur = Tuning::blurBrowsMask / 100.f;
    const float browSize = Tuning::sizeBrowsMask / 100.f;
    strokeMask(face.masks[Face::browMask1], face.brow1, browBlur, browSize, W, H);
    const float browRadius = strokeMask(face.masks[Face::browMask2], face.brow2, browBlur, browSize, W, H);
    // Moves both brow masks down, by the radius of the second brow's brush: a radius of 20 gives
    // 13 pixels. It has to happen before the brows are cut out of the skin, which uses these
    // positions.
    face.masks[Face::browMask1].pos.ry() += 0.65 * browRadius;
    face.masks[Face::browMask2].pos.ry() += 0.65 * browRadius;
    if (stopped())
        return;

    const QPolygonF oval = face.ovalPolygon(W, H);

    FaceMask mouth;
    polygonMask(mouth, face.innerLips, Tuning::blurInMouthMask / 100.f, Tuning::scaleInMouthMask / 100.f, W, H);
    if (stopped())
        return;
    polygonMask(face.masks[Face::lipsMask], face.outerLips, Tuning::blurOutMouthMask / 100.f,
                Tuning::scaleOutMouthMask / 100.f, W, H);
    if (stopped())
        return;
    polygonMask(face.masks[Face::skinMask], oval, Tuning::blurFaceMask / 100.f, Tuning::scaleFaceMask / 100.f, W,
                H);
    if (stopped())
        return;
    FaceMask nose;
    QPolygonF nosePolygon = face.noseBase;
    // The last point of the nose bridge turns the open line of the nose base into an area that can
    // be filled.
    nosePolygon.append(face.noseBridge.last());
    polygonMask(nose, nosePolygon, Tuning::blurUnderNoseMask / 100.f, Tuning::scaleUnderNoseMask / 100.f, W, H);
    if (stopped())
        return;

    // The skin loses the lips while the lips mask still includes the opening of the mouth. If the
    // mouth were cut out of the lips first, that opening would remain in the skin mask and its
    // pixels could count as skin.
    for (int slot : {int(Face::lipsMask), int(Face::browMask1), int(Face::browMask2), int(Face::eyeAreaMask1),
                     int(Face::eyeAreaMask2), int(Face::eyeMask1), int(Face::eyeMask2)})
        cutOut(face.masks[Face::skinMask], face.masks[slot]);
    cutOut(face.masks[Face::skinMask], nose);
    cutOut(face.masks[Face::lipsMask], mouth);

    FaceMask bigEye1, bigEye2, inner;
    polygonMask(bigEye1, face.eye1, eyeBlur, eyeScale * 1.3f, W, H);
    polygonMask(bigEye2, face.eye2, eyeBlur, eyeScale * 1.3f, W, H);
    underEyeMask(face.masks[Face::underEyeMask1], face.eye1, bigEye1, W, H);
    underEyeMask(face.masks[Face::underEyeMask2], face.eye2, bigEye2, W, H);
    // The face oval at 95% with a narrow soft edge dims the under-eye masks where they come near
    // the edge of the face.
    polygonMask(inner, oval, 0.05f, 0.95f, W, H);
    restrictTo(face.masks[Face::underEyeMask1], inner);
    restrictTo(face.masks[Face::underEyeMask2], inner);
    if (stopped())
        return;

    // Taken before the top of the skin mask is softened below, so the core keeps the earlier top.
    // Its cuts around eyes and lips are wider than those of the skin mask.
    face.masks[Face::skinCoreMask] = face.masks[Face::skinMask];
    face.masks[Face::skinCoreMask].mask = face.masks[Face::skinMask].mask.copy();
    {
        FaceMask e1, e2, lips;
        polygonMask(e1, face.eye1, eyeBlur, eyeScale * 1.5f, W, H);
        polygonMask(e2, face.eye2, eyeBlur, eyeScale * 1.5f, W, H);
        polygonMask(lips, face.outerLips, eyeBlur, 1.3f, W, H);
        cutOut(face.masks[Face::skinCoreMask], e1);
        cutOut(face.masks[Face::skinCoreMask], e2);
        cutOut(face.masks[Face::skinCoreMask], lips);
    }
    if (stopped())
        return;

    QImage &skin = face.masks[Face::skinMask].mask;
    {
        const float k = qMax(skin.height(), skin.width()) * Tuning::blurFaceMask / 100.f;
        // Only the top quarter is softened again: a mask 200 high gives 50 rows. They are blurred
        // as a separate image, so the rows below do not bleed into them, and are then painted back
        // over the old ones.
        const int topHeight = skin.height() - int(0.75f * skin.height());
        if (topHeight > 0) {
            QImage top = skin.copy(0, 0, skin.width(), topHeight);
            QImage blurred = top.copy();
            blurImageQt(top, blurred, k);
            QPainter painter(&skin);
            painter.drawImage(0, 0, blurred);
        }
    }
    if (stopped())
        return;

    // Wrinkle map: Sobel edges of the blurred skin area.
    {
        QImage crop = cropUnder(image, face.masks[Face::skinMask]);
        QImage blurred;
        // The radius follows the width of the crop, so the map looks alike for small and large
        // faces. At a width of 400 and a setting of 10 it is 2 pixels here and 4 for the second
        // blur below.
        blurImage(crop, blurred, crop.width() * Tuning::wrinklesImageBlurRadius / 2000.f);
        const int w = blurred.width(), h = blurred.height();
        QImage map(w, h, QImage::Format_Grayscale8);
        map.fill(0);
        // Grey values once, not nine times per pixel.
        QVector<int> grey(w * h);
        for (int y = 0; y < h; ++y) {
            const uchar *p = blurred.constScanLine(y);
            int *g = grey.data() + y * w;
            for (int x = 0; x < w; ++x, p += 3)
                g[x] = (int(p[0]) + p[1] + p[2]) / 3;
        }
        const int *greyData = grey.constData();
        const auto v = [greyData, w](int x, int y) { return greyData[y * w + x]; };
        const int power = Tuning::wrinklesMaskPower;
        const int p = Tuning::wrinklesMaskContrastPoint;
        const int q = Tuning::wrinklesMaskContrast;
        uchar table[256];
        // A contrast line through the fixed point p. With p = 50 and q = 200 the slope is 2, so 40
        // becomes 30 and 60 becomes 70, while results outside 0 to 255 are clamped.
        for (int i = 0; i < 256; ++i)
            table[i] = uchar(qBound(0, int(p + (q / 200.f + 1) * (i - p)), 255));
        // Each edge value needs all eight neighbours, so a border of one pixel stays black, and an
        // area less than three pixels wide or high yields no edges.
        for (int y = 1; y <= h - 2; ++y) {
            uchar *line = map.scanLine(y);
            for (int x = 1; x <= w - 2; ++x) {
                const int gx = v(x + 1, y - 1) + 2 * v(x + 1, y) + v(x + 1, y + 1) - v(x - 1, y - 1) -
                               2 * v(x - 1, y) - v(x - 1, y + 1);
                const int gy = v(x - 1, y + 1) + 2 * v(x, y + 1) + v(x + 1, y + 1) - v(x - 1, y - 1) -
                               2 * v(x, y - 1) - v(x + 1, y - 1);
                const float e = std::sqrt(float(gx * gx + gy * gy)) * power;
                // The clamp keeps the index inside the table: gradients of 30 and 40 have length
                // 50, and a power of 6 would make that 300.
                line[x] = table[e > 255 ? 255 : int(e)];
            }
        }
        QImage mapBlurred;
        blurImage(map, mapBlurred, crop.width() * Tuning::wrinklesImageBlurRadius / 1000.f);
        // No position is stored with the map. It was cut out under the skin mask and lines up with
        // that mask's position.
        face.wrinklesMask = mapBlurred.convertToFormat(QImage::Format_Grayscale8);
    }
    if (stopped())
        return;

    // Mean colours, with the skin's Lab limits and the teeth mask as side results.
    int sampled = 0;
    // Averages the photo inside a polygon, counting only nearly full skin. Each call also replaces
    // the two Lab limits, or keeps the former ones if it counted nothing for them, so the order of
    // the calls decides which polygon sets them. The pixel count stays in `sampled` for the check
    // after the last call.
    const auto sampleColor = [&](const QPolygonF &polygon) {
        FaceMask T;
        polygonMask(T, polygon, 0, 0.8f, W, H);
        // Eyes, brows, lips and nose are already missing from the skin mask, so they do not colour
        // the average.
        restrictTo(T, face.masks[Face::skinMask]);
        const QImage crop = cropUnder(image, T);
        sampled = 0;
        qint64 sums[3] = {0, 0, 0};
        QVector<qint64> aHist(256, 0), bHist(256, 0);
        qint64 aCount = 0, bCount = 0;
        for (int y = 0; y < crop.height(); ++y) {
            const uchar *m = T.mask.constScanLine(y);
            const uchar *px = crop.constScanLine(y);
            for (int x = 0; x < crop.width(); ++x) {
                if (m[x] <= 249)
                    continue;
                const uchar *rgb = px + 3 * x;
                sums[0] += rgb[0];
                sums[1] += rgb[1];
                sums[2] += rgb[2];
                ++sampled;
                float X, Y, Z, l, a, b;
                rgbToXyz(rgb, X, Y, Z);
                xyzToLab(X, Y, Z, l, a, b);
                // Values outside the histogram are left out of the count too, so the 95% refers to
                // the counted pixels alone.
                if (a >= 0 && a < 256) {
                    ++aHist[int(a)];
                    ++aCount;
                }
                if (b >= 0 && b < 256) {
                    ++bHist[int(b)];
                    ++bCount;
                }
            }
        }
        face.skinALimit = countIndex(aHist, aCount, face.skinALimit);
        face.skinBLimit = countIndex(bHist, bCount, face.skinBLimit);

        // Without a single pixel there is nothing to divide by, and a middle grey stands in for
        // the colour.
        if (sampled == 0)
            return rgb8{127, 127, 127};
        return rgb8{uchar(qBound<qint64>(0, sums[0] / sampled, 255)), uchar(qBound<qint64>(0, sums[1] / sampled, 255)),
                    uchar(qBound<qint64>(0, sums[2] / sampled, 255))};
    };
    // The teeth mask depends on the mouth and the photo only: every sample would build the same.
    const auto buildTeethMask = [&] {
        FaceMask &teeth = face.masks[Face::teethMask];
        polygonMask(teeth, face.innerLips, 0.1f, 1, W, H);
        const QImage under = cropUnder(image, teeth);
        for (int y = 0; y < teeth.mask.height(); ++y) {
            uchar *m = teeth.mask.scanLine(y);
            const uchar *px = under.constScanLine(y);
            for (int x = 0; x < teeth.mask.width(); ++x) {
                int hh, ss, ll;
                rgbToHsl(px + 3 * x, hh, ss, ll);
                const float weight = hueRangeWeight(0, 70, 15, hh);
                // The mask value enters twice, which makes the soft edge fall off faster: at
                // weight 1, 255 stays 255 but 128 becomes 64. The weight then dims pixels by their
                // hue.
                m[x] = uchar(weight * (m[x] / 255.f) * m[x]);
            }
        }
        blurImageQt(teeth.mask, teeth.mask, (teeth.mask.width() + teeth.mask.height()) * 0.03f);
    };
    QPolygonF lower;
    // Leaving out jaw points 7 to 9 closes the polygon straight from point 6 to point 10, so the
    // tip of the chin is not sampled.
    for (int i = 0; i < face.jaw.size(); ++i)
        if (i < 7 || i > 9)
            lower.append(face.jaw.at(i));
    face.skinColor = sampleColor(lower);
    // M0 and M1 lie midway between opposite jaw points. The line through them separates the two
    // cheek polygons, which share it as an edge.
    const QPointF M0 = (face.jaw.at(0) + face.jaw.at(16)) / 2;
    const QPointF M1 = (face.jaw.at(3) + face.jaw.at(13)) / 2;
    const QPolygonF &jaw = face.jaw;
    face.cheekColor1 = sampleColor(QPolygonF({M0, M1, jaw.at(13), jaw.at(14), jaw.at(15), jaw.at(16)}));
    face.cheekColor2 = sampleColor(QPolygonF({M0, jaw.at(0), jaw.at(1), jaw.at(2), jaw.at(3), M1}));
    buildTeethMask();
    // The count is that of the last sample, cheekColor2. If it is zero, the masks and means below
    // are not computed, while the teeth mask is already in place.
    if (sampled == 0)
        return;

    // Redness, glare and shade from the skin's own colours.
    {
        int H0, S0, L0;
        const uchar skinRgb[3] = {face.skinColor.r, face.skinColor.g, face.skinColor.b};
        rgbToHsl(skinRgb, H0, S0, L0);
        const int h0 = H0 - 20;
        const int l0 = qMin(L0 + 40, 255);
        const QImage crop = cropUnder(image, face.masks[Face::skinMask]);
        // All three start as copies of the skin mask at its position. Redness and glare are then
        // only lowered, so they never exceed the skin mask.
        for (int s : {int(Face::rednessMask), int(Face::glareMask), int(Face::shadeMask)}) {
            face.masks[s].pos = face.masks[Face::skinMask].pos;
            face.masks[s].mask = skin.copy();
        }
        // The lightness range is a divisor below, so it is kept at 1 or more.
        const int hw = Tuning::faceMaskH, lw = qMax(1, int(Tuning::faceMaskL));
        for (int y = 0; y < skin.height(); ++y) {
            const uchar *sk = skin.constScanLine(y);
            const uchar *px = crop.constScanLine(y);
            uchar *red = face.masks[Face::rednessMask].mask.scanLine(y);
            uchar *glare = face.masks[Face::glareMask].mask.scanLine(y);
            uchar *shade = face.masks[Face::shadeMask].mask.scanLine(y);
            for (int x = 0; x < skin.width(); ++x) {
                // Outside the skin the copies already hold zero and can stay as they are.
                if (!sk[x])
                    continue;
                int h, s, l;
                rgbToHsl(px + 3 * x, h, s, l);
                // Shade takes the photo's lightness, capped at 127, in place of the skin value.
                shade[x] = uchar(qMin(l, 127));
                red[x] = qMin(red[x], uchar(255 * hueRangeWeight(h - hw, h + hw, 30, h0)));
                // Glare fades over lw steps below l0. With l0 = 200 and lw = 40, a lightness of
                // 180 gives f = 0.5 and a limit of 127, and 150 gives 0. Above 200, f exceeds 1
                // and the skin value stays.
                const float f = 1 - float(l0 - l) / lw;
                if (f < 0)
                    glare[x] = 0;
                else if (f <= 1)
                    glare[x] = qMin(glare[x], uchar(255 * f));
            }
        }
        QImage &shade = face.masks[Face::shadeMask].mask;
        blurImageQt(shade, shade, shade.width() * 0.1f);

        QImage balanceCopy = crop;
        // Starting from a fresh preset keeps values of an earlier run out of the new balance.
        face.colorBalance = ColorBalancePreset();
        autoColorBalance(balanceCopy, face.colorBalance);
        face.colorBalance.updateRange();
    }

    // Only the crop is passed on, so the mean covers the mask's whole rectangle and is not
    // weighted by the mask's values.
    const auto meanUnder = [&image](const FaceMask &m) {
        ContrastPreset c;
        c.computeMean(cropUnder(image, m));
        return c.mean;
    };
    face.eyesMean =
        (meanUnder(face.masks[Face::eyeAreaMask1]) + meanUnder(face.masks[Face::eyeAreaMask2])) / 2;
    face.browsMean = (meanUnder(face.masks[Face::browMask1]) + meanUnder(face.masks[Face::browMask2])) / 2;
    face.lipsMean = meanUnder(face.masks[Face::lipsMask]);

    qDebug().noquote() << LogColor::Timing + QStringLiteral("Face::createMasks") << timer.elapsed() << " ms";
}
