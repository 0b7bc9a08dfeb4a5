/*
 * Builds a light layer around the sun's position in a photo and blends such layers into pictures.
 * A square around the sun is unwrapped into polarImage, generate combines it with random stripes
 * and glow peaks into raysTexture, and mapBack bends that texture round the sun again. These steps
 * share the member images and textureSize, so layer runs them in that order. computeRays then
 * stores the result in the document and cuts out what the view shows. blendRays and
 * findSunPosition are static and touch none of that state.
 */
#include "render/rays.h"

#include "presets/document.h"
#include "presets/sunrayspreset.h"
#include "render/blur.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr float TwoPi = 6.283184f;
constexpr float Pi = 3.141592f;
const QSize PreviewWork(1024, 1024);

// Bilinear sample of an 8-bit plane; the caller keeps (x0 + 1, y0 + 1) inside.
inline float bilinear(const uchar *bits, int stride, int x0, int y0, float fx, float fy)
{
    const uchar *r0 = bits + y0 * stride + x0;
    const uchar *r1 = r0 + stride;
    return ((1.0f - fx) * r0[0] + fx * r0[1]) * (1.0f - fy) + fy * ((1.0f - fx) * r1[0] + fx * r1[1]);
}

} // namespace

void RaysGenerator::setImage(const QImage &image)
{
    workImage = image.isNull() ? QImage()
                               : image.scaled(PreviewWork, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// --- Generation ---

namespace {

// The stripe gradient's stops, drawing from `rnd` in the generator's order.
QGradientStops drawStripes(RaysGenerator::Random &rnd, int number)
{
    QLinearGradient gradient(0, 0, 0, 1);
    // Stops lie k / 64 apart: number 100 gives k = 1 and about 61 stops, number 0 gives k = 8 and
    // 7 or 8 stops. The jitter is at most a quarter of that distance either way, so the stops keep
    // their order.
    const float k = (1.0f - float(number) / 100.0f) * 7.0f + 1.0f;
    int first = 0;
    int last = 0;
    int added = 0;
    for (int i = 0;; ++i) {
        const float r1 = float(rnd.next());
        const float l = ((r1 / 32767.0f - 0.5f) * 0.0078125f + float(i) * 0.015625f + 0.0078125f) * k + 0.02f;
        // The stop that ends the loop has already used one draw, so the offset of the glow peaks,
        // drawn next, depends on how the stripes ended. Adding or dropping a draw changes the
        // picture for a given seed.
        if (l > 0.98f)
            break;
        const int t = int(float(rnd.next()) * 127.0f / 32767.0f);
        const int g = (i % 2 == 1) ? 127 + t : 127 - t;
        gradient.setColorAt(qreal(l), QColor(g, g, g));
        last = g;
        ++added;
        if (i == 0)
            first = g;
        else if (added == 64)
            break;
    }
    // The first and last texture rows meet at the same direction, so both ends get the mean of the
    // outermost stops and no seam shows; levels 100 and 200 give 150 at both.
    const int m = (last + first) / 2;
    gradient.setColorAt(0.0, QColor(m, m, m));
    gradient.setColorAt(1.0, QColor(m, m, m));
    return gradient.stops();
}

} // namespace

QGradientStops RaysGenerator::stripeStops(int number, int random)
{
    Random rnd(unsigned(random + 100));
    return drawStripes(rnd, number);
}

void RaysGenerator::computeRays(const QImage &source, SunraysPreset &preset, Document *document, bool final)
{
    if (!document)
        return;
    const QImage built = layer(source, preset, final);
    if (built.isNull())
        return;
    document->images[DocumentImage::Rays] = built;
    cutVisible(document, source);
}

QImage RaysGenerator::layer(const QImage &source, const SunraysPreset &preset, bool final)
{
    if (preset.amount == 0)
        return QImage();

    // Drag quality is tested first and so overrides final. The preview branches scale the source
    // only when no work copy exists, so setImage has to refresh the copy when the photo changes.
    if (lowQuality) {
        workSize = PreviewWork;
        textureSize = QSize(128, 256);
        if (workImage.isNull() && !source.isNull())
            workImage = source.scaled(workSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    } else if (!final) {
        workSize = PreviewWork;
        textureSize = QSize(256, 512);
        if (workImage.isNull() && !source.isNull())
            workImage = source.scaled(workSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        workSize = source.size();
        textureSize = QSize(256, 1024);
        workImage = source;
    }
    if (workImage.isNull())
        return QImage();

    // The unwrap samples one pixel beyond its radius: a cut-out narrower than 3 has no inside.
    const int w = workImage.width();
    const int h = workImage.height();
    const int c = int(float((w + h) / 2) * 0.5f);
    if (c < 3) {
        qDebug().noquote() << "RaysGenerator::computeRays: the image is too small for rays" << workImage.size();
        return QImage();
    }

    cutAndUnwrap(preset.pos);
    generate(preset);

    QImage built(workImage.size(), QImage::Format_RGB888);
    mapBack(built, preset);
    return built;
}

void RaysGenerator::useFinalWork(const QImage &source)
{
    if (lowQuality || source.isNull())
        return;
    workSize = source.size();
    textureSize = QSize(256, 1024);
    workImage = source;
}

QImage RaysGenerator::finalLayer(const QImage &source, const SunraysPreset &preset, bool lowQuality)
{
    RaysGenerator generator;
    generator.setLowQuality(lowQuality);
    return generator.layer(source, preset, true);
}

void RaysGenerator::cutAndUnwrap(const QPointF &pos)
{
    const int w = workImage.width();
    const int h = workImage.height();
    const int c = int(float((w + h) / 2) * 0.5f);
    const int left = int(w * pos.x()) - c / 2;
    const int top = int(h * pos.y()) - c / 2;
    // Parts outside the photo come out black.
    const QImage cut = workImage.copy(left, top, c, c).convertToFormat(QImage::Format_Grayscale8);

    const int W = textureSize.width();
    const int H = textureSize.height();
    if (polarImage.isNull() || polarImage.size() != textureSize)
        polarImage = QImage(textureSize, QImage::Format_Grayscale8);

    const float cx = float(int(float(c) * 0.5f));
    const float cy = cx;
    // Column j lies j * rho pixels from the centre. With c = 448 and W = 256, rho is 223 / 256 =
    // 0.871 and the last column reaches 222.1 pixels from 224, so x stays between 1.9 and 446.1
    // and the neighbour x0 + 1 is still inside.
    const float rho = float(c - 2) * 0.5f / float(W);
    const float alpha = TwoPi / float(H);
    QVector<float> cosine(H), sine(H);
    for (int i = 0; i < H; ++i) {
        cosine[i] = std::cos(float(i) * alpha) * rho;
        sine[i] = std::sin(float(i) * alpha) * rho;
    }

    const uchar *src = cut.constBits();
    const int srcStride = int(cut.bytesPerLine());
    uchar *dst = polarImage.bits();
    const int dstStride = int(polarImage.bytesPerLine());
#pragma omp parallel for schedule(static)
    for (int i = 0; i < H; ++i) {
        uchar *row = dst + i * dstStride;
        for (int j = 0; j < W; ++j) {
            const float x = float(j) * cosine[i] + cx;
            const float y = float(j) * sine[i] + cy;
            // Inside the cut-out x and y are at least 1: truncation is the floor.
            const int x0 = std::min(std::max(int(x), 0), c - 2);
            const int y0 = std::min(std::max(int(y), 0), c - 2);
            row[j] = uchar(int(bilinear(src, srcStride, x0, y0, x - float(x0), y - float(y0))));
        }
    }
}

void RaysGenerator::generate(const SunraysPreset &preset)
{
    const int W = textureSize.width();
    const int H = textureSize.height();
    for (QImage *image : {&raysTexture, &stripeImage, &peakImage})
        if (image->isNull() || image->size() != textureSize)
            *image = QImage(textureSize, QImage::Format_RGB888);

    // The stripes and the glow peaks draw from one sequence, in this order.
    Random rnd(unsigned(preset.random + 100));
    {
        QLinearGradient stripes(0, 0, 0, H);
        stripes.setStops(drawStripes(rnd, preset.number));
        stripeImage.fill(Qt::black);
        QPainter painter(&stripeImage);
        painter.fillRect(stripeImage.rect(), stripes);
    }

    QVector<float> profileTable(W);
    {
        // The curve is read by path length, not by x: it starts at 0.2 * 255 = 51, climbs to 255,
        // falls to 0 and stays there. Because red below keeps a running maximum, the falling part
        // only stops new light from starting; it does not dim light already cast.
        QPainterPath path(QPointF(0, 0.2));
        path.cubicTo(QPointF(0.2, 0), QPointF(0, 1), QPointF(0.2, 1));
        path.cubicTo(QPointF(0.5, 1), QPointF(0.5, 1), QPointF(0.5, 0));
        path.cubicTo(QPointF(0.5, 0), QPointF(0.5, 0), QPointF(1, 0));
        for (int j = 0; j < W; ++j)
            profileTable[j] = float(255.0 * path.pointAtPercent(qreal(j) / W).y());
    }
    const float s = float(100 - preset.radius) / 100.0f * float(W);

    {
        QLinearGradient peaks(0, 0, 0, H);
        // Eight peaks stand an eighth of a turn apart, each a sixteenth wide, shifted together by
        // o. At the largest o, 0.05, the last peak is at 0.95625 and its edge at 0.9875, so the
        // stops stay within the gradient's 0 to 1.
        const float o = float(rnd.next()) / 32767.0f * 0.05f;
        for (int j = 0; j < 8; ++j) {
            const float p = float(j) * 0.125f + 0.03125f + o;
            peaks.setColorAt(qreal(p - 0.03125f), Qt::black);
            peaks.setColorAt(qreal(p), Qt::white);
            peaks.setColorAt(qreal(p + 0.03125f), Qt::black);
        }
        peakImage.fill(Qt::black);
        QPainter painter(&peakImage);
        painter.fillRect(peakImage.rect(), peaks);
    }

    float cosineRamp[256];
    for (int k = 0; k < 256; ++k)
        cosineRamp[k] = 0.5f - 0.5f * std::cos(float(k) / 255.0f * Pi);
    QVector<float> fadeTable(W, 0.0f);
    // The core spans the first radius percent of the columns: radius 30 and W = 256 give s = 179.2
    // and a core of 76.8 columns. Radius 0 makes W - s zero, and this test keeps the divisions by
    // it from running.
    const bool core = preset.radius >= 0 && float(W) - s > 0.0f;
    if (core)
        for (int j = 0; j < W; ++j)
            fadeTable[j] = 0.5f - 0.5f * std::cos(Pi * (float(W) - float(j) - s) / (float(W) - s));

    const float P = float(preset.penetration) / 100.0f;
    // A is contrast and B an even base: smooth 0 gives 2.5 and 0, so only bright texels cast
    // light, while smooth 100 gives 0 and 0.25, the same light in each direction whatever the
    // photo holds.
    const float A = 2.5f - float(preset.smooth) / 40.0f;
    const float B = float(preset.smooth) / 400.0f;
    const float glowCut = float(100 - preset.glowAmount) / 100.0f;

    const uchar *polar = polarImage.constBits();
    const int polarStride = int(polarImage.bytesPerLine());
    const uchar *stripe = stripeImage.constBits();
    const uchar *peak = peakImage.constBits();
    const int rgbStride = int(stripeImage.bytesPerLine());
    uchar *out = raysTexture.bits();
    const int outStride = int(raysTexture.bytesPerLine());
#pragma omp parallel for schedule(static)
    for (int i = 0; i < H; ++i) {
        const uchar *pRow = polar + i * polarStride;
        const uchar *sRow = stripe + i * rgbStride;
        const uchar *kRow = peak + i * rgbStride;
        uchar *oRow = out + i * outStride;
        // Light is carried outward: red does not drop along a row, so one bright spot near the sun
        // lights the columns behind it. Columns must therefore run in ascending order, and only
        // whole rows can go to separate threads.
        int red = 0;
        for (int j = 0; j < W; ++j) {
            const float a = float(pRow[j]) / 255.0f;
            const float S = cosineRamp[sRow[3 * j]];
            const float K = cosineRamp[kRow[3 * j]];
            // The last term is the threshold that the mean of stripe and photo must pass, and
            // penetration lowers it. With smooth 0, P = 1, S = 1 and a = 0.6 this is 2.5 * 0.8 -
            // 1.25 = 0.75, or 191 where the profile is 255.
            const float hv = A * (0.5f * S + 0.5f * a) + B - A * (1.0f - 0.5f * P);
            const int v = int(hv * profileTable[j]);
            red = std::min(255, std::max(red, v));
            oRow[3 * j] = uchar(red);

            // glowAmount sets where the glow ends: 40 gives glowCut = 0.6, so g starts at 0.4
            // beside the sun and reaches 0 at 40 percent of the columns.
            const float g = std::max(0.0f, 1.0f - float(j) / float(W) - glowCut);
            int green = int(255.0f * g * P * a * K);
            if (core) {
                const float f = (float(W) - float(j) - s) / (float(W) - s);
                if (f > 0.0f && f <= 1.0f) {
                    const float a2 = a > 0.5f ? 1.0f : 2.0f * a;
                    green = std::min(255, int(float(green) + a2 * fadeTable[j] * P * 1.5f * 255.0f));
                }
            }
            oRow[3 * j + 1] = uchar(green);
        }
    }
}

void RaysGenerator::mapBack(QImage &layer, const SunraysPreset &preset) const
{
    const int w = layer.width();
    const int h = layer.height();
    const int W = textureSize.width();
    const int H = textureSize.height();
    const int cx = int(w * preset.pos.x());
    const int cy = int(h * preset.pos.y());
    const float half = float(w + h) * 0.5f;
    // A distance of half / 4, the radius of the cut-out, lands on column W: for 1024 x 768 that is
    // 224 pixels, and 224 * 1.143 = 256. Farther pixels reuse the last column, which carries the
    // rays beyond the cut-out.
    const float scale = 2.0f * float(W) / half / 0.5f;
    // Light is scaled by 1 - rel * fall: length 100 gives 0 and no fading, while length 50 gives
    // 5, so the rays end at a fifth of half.
    const float raysFall = float(100 - preset.length) / 10.0f;
    const float glowFall = float(100 - preset.glowRadius) / 10.0f;

    const uchar *tex = raysTexture.constBits();
    const int texStride = int(raysTexture.bytesPerLine());
    uchar *dst = layer.bits();
    const int dstStride = int(layer.bytesPerLine());

    // One corner of the bilinear sample: red and green, the last column beyond the edge.
    auto texel = [&](int x, int y, float &r, float &g) {
        if (y < 0 || y >= H || x < 0) {
            r = g = 0.0f;
            return;
        }
        const uchar *p = tex + y * texStride + 3 * std::min(x, W - 1);
        r = p[0];
        g = p[1];
    };

#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        uchar *row = dst + y * dstStride;
        const int dy = y - cy;
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx;
            const float d = std::sqrt(float(dx * dx + dy * dy));
            const float r = d * scale;
            // Directly above or below the sun dx is 0 and the quotient would divide by zero, so it
            // counts as 1: dy = -10 gives atan(-10) + TwoPi = 4.81. The branches bring theta into
            // 0 to TwoPi, growing downward as in cutAndUnwrap.
            const float e = dx == 0 ? 1.0f : float(dx);
            float theta;
            if (e > 0.0f)
                theta = dy >= 0 ? std::atan(float(dy) / e) : std::atan(float(dy) / e) + TwoPi;
            else
                theta = std::atan(float(dy) / e) + Pi;
            const float t = theta / TwoPi * float(H - 1);

            // r and t are never negative: truncation is the floor, without a libm call.
            const int x0 = int(r);
            const int y0 = int(t);
            const float fx = r - float(x0);
            const float fy = t - float(y0);
            float r00, g00, r10, g10, r11, g11, r01, g01;
            texel(x0, y0, r00, g00);
            texel(x0 + 1, y0, r10, g10);
            texel(x0 + 1, y0 + 1, r11, g11);
            texel(x0, y0 + 1, r01, g01);
            const float red = ((1.0f - fx) * r00 + fx * r10) * (1.0f - fy) + fy * ((1.0f - fx) * r01 + fx * r11);
            const float green = ((1.0f - fx) * g00 + fx * g10) * (1.0f - fy) + fy * ((1.0f - fx) * g01 + fx * g11);

            const float rel = d / half;
            row[3 * x] = uchar(int(red * std::max(0.0f, 1.0f - rel * raysFall)));
            row[3 * x + 1] = uchar(int(green * std::max(0.0f, 1.0f - rel * glowFall)));
            row[3 * x + 2] = 0;
        }
    }
}

void RaysGenerator::cutVisible(Document *document, const QImage &source)
{
    cutVisible(document, source, source.height() > 0 ? float(workImage.height()) / float(source.height()) : 0.0f);
}

void RaysGenerator::cutVisible(Document *document, const QImage &source, float ratio)
{
    document->images[DocumentImage::RaysView] =
        visiblePart(document->images[DocumentImage::Rays], ratio, frameOf(document, source), lowQuality);
}

RaysGenerator::ViewFrame RaysGenerator::frameOf(const Document *document, const QImage &source)
{
    ViewFrame frame;
    frame.viewSize = document->images[DocumentImage::MainView].size();
    frame.mainTransform = document->mainTransform;
    frame.visibleRect = document->mainVisibleRect;
    frame.sourceSize = source.size();
    return frame;
}

QImage RaysGenerator::visiblePart(const QImage &layer, float ratio, const ViewFrame &frame, bool lowQuality)
{
    if (frame.sourceSize.height() <= 0 || frame.viewSize.isEmpty())
        return QImage();
    bool invertible = false;
    const QTransform toImage = frame.mainTransform.inverted(&invertible);
    const QRectF area = invertible ? toImage.mapRect(frame.visibleRect) : QRectF(QPointF(0, 0), QSizeF(frame.sourceSize));
    // The ratio turns source pixels into layer pixels: a 4000 x 3000 photo worked on at 1024 x 768
    // has ratio 0.256, so a view starting at x = 1000 reads from layer column 256.
    const QRect part(int(float(std::max(0.0, area.x())) * ratio), int(float(std::max(0.0, area.y())) * ratio),
                     int(float(area.width()) * ratio), int(float(area.height()) * ratio));
    return layer.copy(part)
        .scaled(frame.viewSize, Qt::IgnoreAspectRatio, lowQuality ? Qt::FastTransformation : Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// --- Blend ---

void RaysGenerator::blendRays(QImage &image, QImage &rays, const SunraysPreset &preset)
{
    if (preset.amount == 0 || image.isNull() || rays.isNull())
        return;
    if (rays.size() != image.size()) {
        qDebug().noquote() << "\033[38;5;208m"
                              "RaysGenerator::blendRays"
                           << rays.size() << image.size();
        rays = rays.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB888);
    } else if (rays.format() != QImage::Format_RGB888) {
        rays = rays.convertToFormat(QImage::Format_RGB888);
    }
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);

    const float a = float(preset.amount) / 100.0f;
    const float L0 = float(preset.look) / 200.0f;
    // Red keeps full weight while the temperatures take light from green and blue: raysTemp 100
    // leaves 0.76 and 0.25, sunTemp 100 leaves 0.5 and 0.
    const float c[3] = {1.0f, 1.0f - 0.24f * float(preset.raysTemp) / 100.0f,
                        1.0f - 0.75f * float(preset.raysTemp) / 100.0f};
    const float u[3] = {1.0f, 1.0f - 0.5f * float(preset.sunTemp) / 100.0f,
                        1.0f - float(preset.sunTemp) / 100.0f};

    const int w = image.width();
    const int h = image.height();
    uchar *dst = image.bits();
    const int dstStride = int(image.bytesPerLine());
    const uchar *src = rays.constBits();
    const int srcStride = int(rays.bytesPerLine());
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        uchar *row = dst + y * dstStride;
        const uchar *rrow = src + y * srcStride;
        for (int x = 0; x < w; ++x) {
            const float ray = float(rrow[3 * x]) / 255.0f;
            const float sun = float(rrow[3 * x + 1]) / 255.0f;
            for (int k = 0; k < 3; ++k) {
                const float p = float(row[3 * x + k]);
                const float v = p / 255.0f;
                const float L = L0 + ray * c[k];
                // L = 0.5 returns v unchanged, a smaller L darkens and a larger one brightens,
                // while black and white stay fixed. For v = 0.5, L = 0.25 gives 0.25 + 0.5 * 0.25
                // = 0.375. look sets the level without rays, 100 giving L0 = 0.5, and the ray
                // raises it.
                const float base = 2.0f * v * L + (1.0f - 2.0f * L) * v * v;
                const float result = a * (base + c[k] * (2.0f * L0 + 0.5f) * ray + 1.5f * sun * sun * u[k]) * 255.0f
                                     + (1.0f - a) * p;
                row[3 * x + k] = result > 255.0f ? 255 : result < 0.0f ? 0 : uchar(int(result));
            }
        }
    }
}

void RaysGenerator::findSunPosition(const QImage &image, SunraysPreset &preset)
{
    if (image.isNull())
        return;
    // Both sides become 512 whatever the photo's shape, so a column or row divided by 512 is
    // directly a fraction of the width or height: column 256 gives 0.5.
    QImage small = image.scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurImage(small, small, 50.0f);
    const QImage grey = small.convertToFormat(QImage::Format_Grayscale8);
    int best = 0;
    int bestRow = 0;
    int bestColumn = 0;
    for (int y = grey.height() - 1; y >= 0; --y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // The strict comparison keeps the first hit of a bottom-up, left-to-right scan, so
            // equal maxima go to the lowest row and its leftmost column. An all-black picture
            // gives position (0, 0).
            if (row[x] > best) {
                best = row[x];
                bestRow = y;
                bestColumn = x;
            }
        }
    }
    preset.pos = QPointF(bestColumn / 512.0, bestRow / 512.0);
}
