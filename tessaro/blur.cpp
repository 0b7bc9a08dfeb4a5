/*
 * Blurs images with a separable 17-tap filter, first along the rows and then along the columns.
 * runPass() does one direction: it builds the tap offsets, splits the rows among threads and runs
 * the row or column filter, which both place their taps with lineTap(). pyramidBlur() puts two
 * passes together, shrinking the image first when the radius is large and scaling the result back.
 * A neighbour-average smoothing and a reduction to half size share the row splitting. Blocks run
 * at the same time, so a block writes its own rows and reads from an image nobody is writing.
 */
#include "blur.h"

#include "pixelmath.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Qt's own image blur (exported by QtWidgets, declared in its private headers).
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

using PixelMath::roundByte;

namespace {

// The centre tap has index 8, a number Kernel relies on, so the count cannot change alone. The
// weights add up to 0.999998: a flat area of 255 sums to about 254.9995 and rounds back to 255.
constexpr int kTaps = 17;
// Weights of the taps at t = -1, -0.875, ..., 0, ..., 0.875, 1.
const float kWeight[kTaps] = {0.003924f, 0.008962f, 0.018331f, 0.033585f, 0.055119f, 0.081029f,
                              0.106701f, 0.125858f, 0.13298f,  0.125858f, 0.106701f, 0.081029f,
                              0.055119f, 0.033585f, 0.018331f, 0.008962f, 0.003924f};

// Tap offsets r × t for one radius.
struct Kernel {
    // In pixels: radius 4 gives -4, -3.5, ... 3.5, 4. Above radius 8 neighbouring taps lie more
    // than one pixel apart.
    float off[kTaps];
    explicit Kernel(float radius)
    {
        // A radius that is not a number would make every tap position undefined.
        if (!std::isfinite(radius))
            radius = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            off[k] = radius * (float(k - 8) * 0.125f);
    }
};

// One tap: value = g × p[a] + f × p[b]. A tap beyond an end reads the end pixel with g = 1,
// f = 0, which gives that pixel's value exactly.
struct Tap {
    // Pixel indexes along the line, not byte offsets; the passes multiply them by the pixel or row
    // size.
    int a, b;
    float g, f;
};

inline void edgeTap(Tap &t, int index)
{
    // b is set to a valid pixel too, because the filters read both pixels even when the factor of
    // one is 0.
    t.a = t.b = index;
    t.g = 1.0f;
    t.f = 0.0f;
}

// Tap k of position x along a line of n pixels.
inline void lineTap(Tap &t, int x, float off, int n)
{
    const float pos = float(x) + off;
    // Testing with >= keeps i at n - 2 or less in the last branch, so i + 1 is still on the line.
    // For n = 10, position 8.75 reads pixels 8 and 9 with factors 0.25 and 0.75, while position 9
    // goes to the edge. A line of one pixel takes the edge branches for any offset.
    if (pos >= float(n - 1)) {
        edgeTap(t, n - 1);
    } else if (pos < 0.0f) {
        edgeTap(t, 0);
    } else {
        // The position is not negative here, so the cast rounds down and f lies in 0..1.
        const int i = int(pos);
        const float f = pos - float(i);
        t.a = i;
        t.b = i + 1;
        t.g = 1.0f - f;
        t.f = f;
    }
}

// Splits rows 0..h among the OpenMP threads in equal consecutive blocks, the first threads taking
// one row more when the rows do not divide evenly.
template <class Fn>
void forRowBlocks(int h, qint64 work, bool parallel, Fn fn)
{
    // Small jobs stay on the calling thread, where starting a team would cost more than it gains.
    if (!parallel || work < 32768 || h < 2) {
        fn(0, h);
        return;
    }
#pragma omp parallel
    {
        const int nt = omp_get_num_threads();
        const int id = omp_get_thread_num();
        // Ten rows on four threads give base 2 and extra 2, so the blocks are 0..3, 3..6, 6..8 and
        // 8..10, the end not included.
        const int base = h / nt;
        const int extra = h % nt;
        const int y0 = id * base + std::min(id, extra);
        const int y1 = y0 + base + (id < extra ? 1 : 0);
        // With more threads than rows some blocks are empty.
        if (y0 < y1)
            fn(y0, y1);
    }
}

#if defined(__SSE2__)
inline __m128 loadPixel(const uchar *p)
{
    // Copied through an int because the pixel's address need not suit a direct int read. The
    // unpacking with zero then widens the bytes as unsigned values, in memory order.
    int v;
    memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i x = _mm_cvtsi32_si128(v);
    x = _mm_unpacklo_epi8(x, zero);
    x = _mm_unpacklo_epi16(x, zero);
    return _mm_cvtepi32_ps(x);
}

// Rounds four non-negative sums to the nearest integer, halves away from zero.
inline __m128i roundHalfAway(__m128 v)
{
    __m128i i = _mm_cvttps_epi32(v);
    const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(i));
    // The comparison gives all ones, which is -1 as an integer, where the fraction is at least
    // 0.5. Subtracting it adds one: 2.5 becomes 3, 2.25 stays 2.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f)));
    return _mm_sub_epi32(i, up);
}

inline void storePixel(uchar *out, __m128 acc)
{
    __m128i i = roundHalfAway(acc);
    // Both packing steps saturate, so a sum outside 0..255 is clamped rather than wrapped.
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    const int v = _mm_cvtsi128_si32(i);
    memcpy(out, &v, 4);
}
#endif

// Horizontal pass over rows y0..y1. Tap positions depend only on the column, so they are worked
// out once for a group of rows.
template <bool Alpha>
void horizontalRows(const uchar *srcBits, qsizetype sbpl, uchar *dstBits, qsizetype dbpl, int w,
                    int y0, int y1, const Kernel &kernel)
{
    // Eight rows share the taps of a column, which saves most of the lineTap() calls. The group
    // size has no effect on the result, as no row depends on another.
    constexpr int kGroup = 8;
    Tap taps[kTaps];
    for (int yb = y0; yb < y1; yb += kGroup) {
        const int rows = std::min(kGroup, y1 - yb);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < kTaps; ++k)
                lineTap(taps[k], x, kernel.off[k], w);
            for (int r = 0; r < rows; ++r) {
                // Source and destination must be separate pixels: taps to the left of x would
                // otherwise read values already filtered. prepareDestination() sees to that.
                const uchar *in = srcBits + (yb + r) * sbpl;
                uchar *out = dstBits + (yb + r) * dbpl + x * 4;
#if defined(__SSE2__)
                __m128 acc = _mm_setzero_ps();
                for (int k = 0; k < kTaps; ++k) {
                    const Tap &t = taps[k];
                    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.g), loadPixel(in + t.a * 4)),
                                                _mm_mul_ps(_mm_set1_ps(t.f), loadPixel(in + t.b * 4)));
                    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(kWeight[k]), v));
                }
                storePixel(out, acc);
#else
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < kTaps; ++k) {
                    const Tap &t = taps[k];
                    const uchar *pa = in + t.a * 4;
                    const uchar *pb = in + t.b * 4;
                    for (int c = 0; c < 4; ++c)
                        acc[c] += kWeight[k] * (t.g * pa[c] + t.f * pb[c]);
                }
                for (int c = 0; c < 4; ++c)
                    out[c] = roundByte(acc[c]);
#endif
                // The filter ran over all four bytes, so without Alpha the fourth one is put back
                // from the source.
                if (!Alpha)
                    out[3] = in[x * 4 + 3];
            }
        }
    }
}

// Vertical pass over rows y0..y1. It filters along the columns exactly as the horizontal pass
// would filter the image turned by 90° clockwise (column position u = h - 1 - y, taps in the same
// order), so it gives the bytes of the turn-filter-turn-back form without turning the image.
template <bool Alpha>
void verticalRows(const uchar *srcBits, qsizetype sbpl, uchar *dstBits, qsizetype dbpl, int w,
                  int h, int y0, int y1, const Kernel &kernel)
{
    const int n = w * 4;
    // Source rows of the two pixels of a tap. They hold for a whole output row, so the inner loops
    // just step along j.
    const uchar *ra[kTaps];
    const uchar *rb[kTaps];
    float g[kTaps], f[kTaps];
    for (int y = y0; y < y1; ++y) {
        // With h = 10, row 2 is position 7; a tap at offset +1 lands on position 8, which is
        // source row 1. Positive offsets thus look upwards in the image.
        const int u = h - 1 - y;
        for (int k = 0; k < kTaps; ++k) {
            Tap t;
            lineTap(t, u, kernel.off[k], h);
            // Turned position p is source row h - 1 - p.
            ra[k] = srcBits + qsizetype(h - 1 - t.a) * sbpl;
            rb[k] = srcBits + qsizetype(h - 1 - t.b) * sbpl;
            g[k] = t.g;
            f[k] = t.f;
        }
        uchar *out = dstBits + qsizetype(y) * dbpl;
        int j = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // Four pixels at a time. The bound keeps the 16-byte loads and the store inside the row's
        // pixels, and the unaligned forms are used because j and the row starts promise no
        // alignment.
        for (; j + 16 <= n; j += 16) {
            __m128 acc0 = _mm_setzero_ps(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
            for (int k = 0; k < kTaps; ++k) {
                const __m128 gk = _mm_set1_ps(g[k]);
                const __m128 fk = _mm_set1_ps(f[k]);
                const __m128 wk = _mm_set1_ps(kWeight[k]);
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ra[k] + j));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rb[k] + j));
                const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
                const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
                // The numbered vectors hold one pixel each, four channels as floats, so acc0..acc3
                // are the sums of four neighbouring output pixels.
                const __m128 a0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(alo, zero));
                const __m128 a1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(alo, zero));
                const __m128 a2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(ahi, zero));
                const __m128 a3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(ahi, zero));
                const __m128 b0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(blo, zero));
                const __m128 b1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(blo, zero));
                const __m128 b2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bhi, zero));
                const __m128 b3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(bhi, zero));
                acc0 = _mm_add_ps(acc0, _mm_mul_ps(wk, _mm_add_ps(_mm_mul_ps(gk, a0), _mm_mul_ps(fk, b0))));
                acc1 = _mm_add_ps(acc1, _mm_mul_ps(wk, _mm_add_ps(_mm_mul_ps(gk, a1), _mm_mul_ps(fk, b1))));
                acc2 = _mm_add_ps(acc2, _mm_mul_ps(wk, _mm_add_ps(_mm_mul_ps(gk, a2), _mm_mul_ps(fk, b2))));
                acc3 = _mm_add_ps(acc3, _mm_mul_ps(wk, _mm_add_ps(_mm_mul_ps(gk, a3), _mm_mul_ps(fk, b3))));
            }
            // Packing in the order 0, 1 and then 2, 3 brings the pixels back in their places, and
            // it clamps to 0..255 on the way.
            const __m128i lo = _mm_packs_epi32(roundHalfAway(acc0), roundHalfAway(acc1));
            const __m128i hi = _mm_packs_epi32(roundHalfAway(acc2), roundHalfAway(acc3));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(lo, hi));
        }
#endif
        // Takes what the vector loop left, or the whole row without SSE2. For a width of 10 the
        // row has 40 bytes: 32 are done above and 8 here.
        for (; j < n; ++j) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k)
                acc += kWeight[k] * (g[k] * ra[k][j] + f[k] * rb[k][j]);
            out[j] = roundByte(acc);
        }
        // As in the horizontal pass, the filtered fourth byte gives way to the source's.
        if (!Alpha) {
            const uchar *in = srcBits + qsizetype(y) * sbpl;
            for (int x = 3; x < n; x += 4)
                out[x] = in[x];
        }
    }
}

// Prepares dst as a writable image of src's size and format that does not share src's pixels.
uchar *prepareDestination(const QImage &src, QImage &dst)
{
    // Equal pixel addresses mean that dst is src or shares its data. A new image then separates
    // them, while the caller's own reference keeps the old pixels alive.
    if (dst.size() != src.size() || dst.format() != src.format()
        || dst.constBits() == src.constBits())
        dst = QImage(src.size(), src.format());
    // bits() also detaches dst from other images that share it, so their pixels are not
    // overwritten.
    return dst.bits();
}

// A 32-bit copy of src for the passes; other depths become RGBA8888.
QImage as32Bit(const QImage &src)
{
    // Returned as a shared copy with its format unchanged, so the passes work on bytes in whatever
    // channel order the image has.
    if (src.depth() == 32)
        return src;
    return src.convertToFormat(QImage::Format_RGBA8888);
}

enum class Pass { Horizontal, Vertical };

void runPass(Pass pass, const QImage &srcIn, QImage &dst, float radius, bool alpha, bool parallel)
{
    if (srcIn.isNull()) {
        dst = QImage();
        return;
    }
    // Holding src keeps its pixels alive and unchanged even when dst is the same object.
    const QImage src = as32Bit(srcIn);
    // Fetched once, before the threads start: bits() may detach the image, which must not happen
    // while several threads use it.
    uchar *dstBits = prepareDestination(src, dst);
    const uchar *srcBits = src.constBits();
    const qsizetype sbpl = src.bytesPerLine();
    const qsizetype dbpl = dst.bytesPerLine();
    const int w = src.width();
    const int h = src.height();
    const Kernel kernel(radius);
    // Counted in qint64 because width times height of a large image can exceed an int.
    const qint64 work = qint64(w) * h;

    // Choosing the template here makes the alpha test a compile-time one instead of a test per
    // pixel.
    forRowBlocks(h, work, parallel, [&](int y0, int y1) {
        if (pass == Pass::Horizontal) {
            if (alpha)
                horizontalRows<true>(srcBits, sbpl, dstBits, dbpl, w, y0, y1, kernel);
            else
                horizontalRows<false>(srcBits, sbpl, dstBits, dbpl, w, y0, y1, kernel);
        } else {
            if (alpha)
                verticalRows<true>(srcBits, sbpl, dstBits, dbpl, w, h, y0, y1, kernel);
            else
                verticalRows<false>(srcBits, sbpl, dstBits, dbpl, w, h, y0, y1, kernel);
        }
    });
}

// RGB888 → RGBA8888 (alpha 255) on all cores; other formats through Qt.
QImage toRgba8888(const QImage &src)
{
    if (src.format() == QImage::Format_RGBA8888)
        return src;
    if (src.format() != QImage::Format_RGB888)
        return src.convertToFormat(QImage::Format_RGBA8888);
    QImage out(src.size(), QImage::Format_RGBA8888);
    const uchar *sb = src.constBits();
    uchar *db = out.bits();
    const qsizetype sbpl = src.bytesPerLine(), dbpl = out.bytesPerLine();
    const int w = src.width();
    forRowBlocks(src.height(), qint64(w) * src.height(), true, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Rows are addressed through bytesPerLine() because RGB888 rows may end in padding
            // bytes.
            const uchar *s = sb + y * sbpl;
            uchar *d = db + y * dbpl;
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
    });
    return out;
}

bool isOpaque(const QImage &img)
{
    // Besides saving time, this covers RGB32, whose fourth byte carries no alpha and must not be
    // judged. The loop below reads pixels as ARGB words, so it suits the ARGB32 formats, and
    // fromWorking() calls it for no others.
    if (!img.hasAlphaChannel())
        return true;
    const int w = img.width();
    const int h = img.height();
    bool opaque = true;
    const uchar *bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
#pragma omp parallel for reduction(&& : opaque) if (qint64(w) * h > 262144)
    // Each thread clears a flag of its own and the flags are joined at the end. A parallel loop
    // cannot be left early, but once the flag is false the pixel test is skipped.
    for (int y = 0; y < h; ++y) {
        const quint32 *p = reinterpret_cast<const quint32 *>(bits + y * bpl);
        for (int x = 0; x < w; ++x)
            opaque = opaque && qAlpha(p[x]) == 255;
    }
    return opaque;
}

// A 32-bit image to RGB888 (or, with keepAlpha, RGBA8888). Qt drops the alpha of RGBA8888 when
// it makes RGB888, and unpremultiplying is the identity for opaque pixels, so those cases are
// done here on all cores with the same bytes; everything else goes through Qt.
QImage fromWorking(const QImage &w, bool keepAlpha)
{
    const QImage::Format target = keepAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    if (w.format() == target)
        return w;
    const bool rgba = w.format() == QImage::Format_RGBA8888;
    const bool argb = w.format() == QImage::Format_ARGB32_Premultiplied
        || w.format() == QImage::Format_ARGB32 || w.format() == QImage::Format_RGB32;
    // RGBA8888 with keepAlpha has already returned above, so rgba from here on means that alpha is
    // dropped. Premultiplied pixels with real transparency need their colours divided by alpha,
    // which is left to Qt.
    if (!(rgba && !keepAlpha) && !(argb && isOpaque(w)))
        return w.convertToFormat(target);

    QImage out(w.size(), target);
    const uchar *sb = w.constBits();
    uchar *db = out.bits();
    const qsizetype sbpl = w.bytesPerLine(), dbpl = out.bytesPerLine();
    const int width = w.width();
    forRowBlocks(w.height(), qint64(width) * w.height(), true, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = sb + y * sbpl;
            uchar *d = db + y * dbpl;
            if (rgba) {
                for (int x = 0; x < width; ++x, s += 4, d += 3) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            } else {
                // Read as whole words, so qRed() and its companions give the right channel
                // whatever the machine's byte order.
                const quint32 *p = reinterpret_cast<const quint32 *>(s);
                const int step = keepAlpha ? 4 : 3;
                for (int x = 0; x < width; ++x, d += step) {
                    d[0] = uchar(qRed(p[x]));
                    d[1] = uchar(qGreen(p[x]));
                    d[2] = uchar(qBlue(p[x]));
                    if (keepAlpha)
                        d[3] = 255;
                }
            }
        }
    });
    return out;
}

void pyramidBlur(const QImage &src, QImage &dst, float radius, bool alpha)
{
    if (src.isNull()) {
        dst = QImage();
        return;
    }
    // Kept because w shrinks below and the result has to return to this size.
    const QSize size = src.size();
    QImage w = toRgba8888(src);
    float r = std::isfinite(radius) ? radius : 0.0f;
    // Halving image and radius together keeps the blur about as wide in relation to the picture.
    // Radius 20 on 1000x800 goes to 500x400 with 10, then to 250x200 with 5, and stops. Radius 8
    // is used as it is.
    if (r > 8.0f) {
        // Both sides must be at least 5 to be halved, so they do not fall below 3, since 2.5
        // rounds up. A small image can therefore stop here with a radius still above 8.
        while (w.width() > 4 && w.height() >= 5) {
            w = w.scaled(qRound(w.width() * 0.5), qRound(w.height() * 0.5), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
            r = r / 2.0f;
            if (r <= 8.0f)
                break;
        }
    }
    QImage t;
    runPass(Pass::Horizontal, w, t, r, alpha, true);
    QImage v;
    runPass(Pass::Vertical, t, v, r, alpha, true);
    // Releases the first pass's image before scaling up allocates another one.
    t = QImage();
    // The sizes differ only when the image was shrunk; otherwise this second resampling is
    // skipped.
    if (v.size() != size)
        v = v.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Brings whatever format scaling left to RGB888 or RGBA8888, so dst does not take over the
    // format of src.
    dst = fromWorking(v, alpha);
}

} // namespace

void blurImage(const QImage &src, QImage &dst, float radius)
{
    // The result is RGB888, even for a source with alpha.
    pyramidBlur(src, dst, radius, false);
}

void blurImageRgba(const QImage &src, QImage &dst, float radius)
{
    // Alpha is blurred like the colours, and the result is RGBA8888.
    pyramidBlur(src, dst, radius, true);
}

void blurImageQt(const QImage &src, QImage &dst, float radius)
{
    // This one paints onto dst, so dst must already exist with its final size and format, and its
    // old content remains wherever the blurred picture does not cover it.
    if (src.isNull() || dst.isNull())
        return;
    QImage blurred = src; // qt_blurImage works on its argument; src stays as it is
    QPainter painter(&dst);
    qt_blurImage(&painter, blurred, qreal(radius), false, false);
}

void blurRowsRgb(const QImage &src, QImage &dst, float radius)
{
    // A single pass at full size: a radius above 8 is not reduced by shrinking, so its taps lie
    // further apart. dst becomes a 32-bit image, RGBA8888 unless src already had 32 bits.
    runPass(Pass::Horizontal, src, dst, radius, false, true);
}

void blurRowsRgba(const QImage &src, QImage &dst, float radius)
{
    runPass(Pass::Horizontal, src, dst, radius, true, true);
}

void blurRowsSerial(const QImage &src, QImage &dst, float radius, bool withAlpha)
{
    // Gives the same bytes as the threaded forms, because rows are filtered independently of each
    // other.
    runPass(Pass::Horizontal, src, dst, radius, withAlpha, false);
}

void smoothImage(const QImage &srcIn, QImage &dst, float strength)
{
    if (srcIn.isNull()) {
        dst = QImage();
        return;
    }
    const QImage src = srcIn.format() == QImage::Format_RGB888
        ? srcIn
        : srcIn.convertToFormat(QImage::Format_RGB888);
    // The share taken from the two neighbours: strength 0 changes nothing, and 1.5 replaces a
    // pixel by their average. With strength 0.75, a is 0.5, and 40 between 100 and 60 becomes 0.5
    // * 80 + 0.5 * 40 = 60.
    const float a = strength / 3.0f * 2.0f;
    const int w = src.width();
    const int h = src.height();
    const int rowBytes = w * 3;

    // Horizontal: every byte from the second pixel to the one before the last.
    QImage c = src.copy();
    {
        // Reads src and writes c, so a smoothed pixel does not feed the next one. The edge columns
        // already hold their values from the copy.
        const uchar *sb = src.constBits();
        uchar *cb = c.bits();
        const qsizetype sbpl = src.bytesPerLine(), cbpl = c.bytesPerLine();
        forRowBlocks(h, qint64(w) * h, true, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *s = sb + y * sbpl;
                uchar *d = cb + y * cbpl;
                // Three bytes either way is the same channel of the neighbouring pixel. Images
                // less than three pixels wide skip the loop and keep their values.
                for (int j = 3; j < rowBytes - 3; ++j)
                    d[j] = PixelMath::truncByte(a * (s[j - 3] + s[j + 3]) / 2.0f + (1.0f - a) * s[j]);
            }
        });
    }

    // Vertical: rows 1 .. h - 2; the first and last rows keep the horizontal result.
    QImage out = c.copy();
    {
        const uchar *cb = c.constBits();
        uchar *ob = out.bits();
        const qsizetype cbpl = c.bytesPerLine(), obpl = out.bytesPerLine();
        forRowBlocks(h, qint64(w) * h, true, [&](int y0, int y1) {
            // Cuts the block to the rows that have both neighbours. Rows k - 1 and k + 1 may
            // belong to another thread's block, which is fine because c is finished and only read
            // here.
            for (int k = std::max(y0, 1); k < std::min(y1, h - 1); ++k) {
                const uchar *up = cb + (k - 1) * cbpl;
                const uchar *mid = cb + k * cbpl;
                const uchar *down = cb + (k + 1) * cbpl;
                uchar *d = ob + k * obpl;
                for (int j = 0; j < rowBytes; ++j)
                    d[j] = PixelMath::truncByte(a * (up[j] + down[j]) / 2.0f + (1.0f - a) * mid[j]);
            }
        });
    }
    // Assigned at the very end, so dst may be the same object as the source.
    dst = out;
}

QImage downscaleHalf(const QImage &srcIn)
{
    const int outW = srcIn.width() / 2;
    const int outH = srcIn.height() / 2;
    // Either side below two pixels, a null image included, gives a null result.
    if (outW <= 0 || outH <= 0)
        return QImage();
    const QImage src = as32Bit(srcIn);
    const int W = src.width();
    const int H = src.height();
    // Exactly 2 for even sizes, slightly more for odd ones: 5 columns become 2 with a step of 2.5.
    const float sy = float(H) / float(outH);
    const float sx = float(W) / float(outW);

    // Column pairs are the same for every row.
    std::vector<int> col0(outW), col1(outW);
    for (int j = 0; j < outW; ++j) {
        // Even widths pair columns 0 and 1, 2 and 3, and so on, a plain 2x2 average. Width 5 pairs
        // 0 with 1 and 3 with 4, so column 2 is left out. The limit W - 1 keeps a rounded-up index
        // inside the row.
        col0[j] = std::min(int(std::lround(sx * float(j))), W - 1);
        col1[j] = std::min(int(std::lround(sx * 0.5f + sx * float(j))), W - 1);
    }

    QImage out(outW, outH, QImage::Format_RGBA8888);
    const uchar *sb = src.constBits();
    uchar *ob = out.bits();
    const qsizetype sbpl = src.bytesPerLine(), obpl = out.bytesPerLine();
    forRowBlocks(outH, qint64(outW) * outH, true, [&](int y0, int y1) {
        for (int i = y0; i < y1; ++i) {
            // The same rule as for the columns, worked out once per output row.
            const int r0 = std::min(int(std::lround(sy * float(i))), H - 1);
            const int r1 = std::min(int(std::lround(sy * 0.5f + sy * float(i))), H - 1);
            const uchar *row0 = sb + r0 * sbpl;
            const uchar *row1 = sb + r1 * sbpl;
            uchar *d = ob + i * obpl;
            for (int j = 0; j < outW; ++j, d += 4) {
                const uchar *p00 = row0 + col0[j] * 4, *p01 = row0 + col1[j] * 4;
                const uchar *p10 = row1 + col0[j] * 4, *p11 = row1 + col1[j] * 4;
                for (int c = 0; c < 3; ++c) {
                    // At most 1020, and a quarter of it is exact in a float, so roundByte() does
                    // the only rounding.
                    const int sum = p00[c] + p01[c] + p10[c] + p11[c];
                    d[c] = roundByte(float(sum) * 0.25f);
                }
                // The source's alpha is not read; the result is opaque.
                d[3] = 255;
            }
        }
    });
    return out;
}
