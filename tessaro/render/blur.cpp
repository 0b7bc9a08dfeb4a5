#include "render/blur.h"

#include "render/avx2choice.h"
#include "render/pixelmath.h"

#include <QMutex>
#include <QtEndian>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Qt's own image blur (exported by QtWidgets, declared in its private headers).
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

using PixelMath::roundByte;

namespace {

constexpr int kTaps = 17;
// Weights of the taps at t = -1, -0.875, ..., 0, ..., 0.875, 1.
const float kWeight[kTaps] = {0.003924f, 0.008962f, 0.018331f, 0.033585f, 0.055119f, 0.081029f,
                              0.106701f, 0.125858f, 0.13298f,  0.125858f, 0.106701f, 0.081029f,
                              0.055119f, 0.033585f, 0.018331f, 0.008962f, 0.003924f};

// Tap offsets r × t for one radius.
struct Kernel {
    float off[kTaps];
    explicit Kernel(float radius)
    {
        // A radius that is not a number would make every tap position undefined.
        if (!std::isfinite(radius))
            radius = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            off[k] = radius * (float(k - 8) * 0.125f);
    }
    // Pixels a tile of a line of w pixels reads beyond its own on either side.
    int margin(int w) const
    {
        const float reach = std::max(std::fabs(off[0]), std::fabs(off[kTaps - 1]));
        return reach < float(w) ? int(std::ceil(reach)) + 2 : w;
    }
};

// One tap: value = g × p[a] + f × p[b]. A tap beyond an end reads the end pixel with g = 1,
// f = 0, which gives that pixel's value exactly.
struct Tap {
    int a, b;
    float g, f;
};

inline void edgeTap(Tap &t, int index)
{
    t.a = t.b = index;
    t.g = 1.0f;
    t.f = 0.0f;
}

// Tap k of position x along a line of n pixels.
inline void lineTap(Tap &t, int x, float off, int n)
{
    const float pos = float(x) + off;
    if (pos >= float(n - 1)) {
        edgeTap(t, n - 1);
    } else if (pos < 0.0f) {
        edgeTap(t, 0);
    } else {
        const int i = int(pos);
        const float f = pos - float(i);
        t.a = i;
        t.b = i + 1;
        t.g = 1.0f - f;
        t.f = f;
    }
}

// Runs fn(y0, y1) over consecutive blocks of rows 0..h on the OpenMP threads. Every row is written
// by exactly one thread, so the result does not depend on the split; blocks are handed out as
// threads become free, which keeps all cores busy when some of them are shared with other work.
template <class Fn>
void forRowBlocks(int h, qint64 work, bool parallel, Fn fn)
{
    if (!parallel || work < 32768 || h < 2) {
        fn(0, h);
        return;
    }
    const int threads = omp_get_max_threads();
    // About eight blocks per thread, of at least eight rows (the horizontal pass shares its tap
    // positions across eight rows).
    const int block = std::max(8, (h + threads * 8 - 1) / (threads * 8));
    const int blocks = (h + block - 1) / block;
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < blocks; ++b)
        fn(b * block, std::min(h, (b + 1) * block));
}

// A buffer of pixels (or scratch space) with its row stride and bytes per pixel (3 or 4).
struct View {
    const uchar *bits;
    uchar *wbits; // null for a read-only view
    qsizetype bpl;
    int w, h, bpp;
};

View readView(const QImage &img)
{
    return View{img.constBits(), nullptr, img.bytesPerLine(), img.width(), img.height(),
                img.depth() / 8};
}

View writeView(QImage &img)
{
    uchar *b = img.bits();
    return View{b, b, img.bytesPerLine(), img.width(), img.height(), img.depth() / 8};
}

// Large intermediate buffers are kept for the next call: a fresh allocation has every page
// faulted in again, which costs more than the filtering itself on large photos.
class ScratchPool {
public:
    struct Buffer {
        std::unique_ptr<uchar[]> data;
        size_t size = 0;
    };

    static Buffer take(size_t bytes)
    {
        {
            QMutexLocker lock(&mutex());
            auto &list = buffers();
            int best = -1;
            for (int i = 0; i < int(list.size()); ++i)
                if (list[i].size >= bytes && (best < 0 || list[i].size < list[best].size))
                    best = i;
            if (best >= 0) {
                Buffer b = std::move(list[best]);
                list.erase(list.begin() + best);
                return b;
            }
        }
        Buffer b;
        b.data.reset(new (std::nothrow) uchar[bytes]);
        b.size = b.data ? bytes : 0;
        return b;
    }

    static void give(Buffer b)
    {
        if (!b.data)
            return;
        QMutexLocker lock(&mutex());
        auto &list = buffers();
        list.push_back(std::move(b));
        // Keep the largest few; the rest go back to the system.
        std::sort(list.begin(), list.end(),
                  [](const Buffer &a, const Buffer &c) { return a.size > c.size; });
        while (list.size() > kKept)
            list.pop_back();
    }

private:
    static constexpr size_t kKept = 2;
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static std::vector<Buffer> &buffers()
    {
        static std::vector<Buffer> list;
        return list;
    }
};

// A pooled buffer returned to the pool when it goes out of scope.
class Scratch {
public:
    explicit Scratch(size_t bytes)
        : m_buffer(ScratchPool::take(bytes))
    {
    }
    ~Scratch() { ScratchPool::give(std::move(m_buffer)); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    uchar *data() const { return m_buffer.data.get(); }
    bool ok() const { return m_buffer.data != nullptr; }

private:
    ScratchPool::Buffer m_buffer;
};

// Four bytes of a pixel as one little-endian word. Three-byte pixels take an opaque alpha, as
// RGB888 → RGBA8888 conversion gives them (built in registers: a partial store followed by a
// whole-word load would stall).
template <int Bpp>
inline quint32 loadBytes(const uchar *p)
{
    if (Bpp == 3)
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | 0xff000000u;
    quint32 v;
    memcpy(&v, p, 4);
    return qFromLittleEndian(v);
}

#if defined(__SSE2__)
inline __m128 toFloats(quint32 v)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i x = _mm_cvtsi32_si128(int(v));
    x = _mm_unpacklo_epi8(x, zero);
    x = _mm_unpacklo_epi16(x, zero);
    return _mm_cvtepi32_ps(x);
}

// Rounds non-negative sums to the nearest integer, halves away from zero.
inline __m128i roundHalfAway(__m128 v)
{
    __m128i i = _mm_cvttps_epi32(v);
    const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(i));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f)));
    return _mm_sub_epi32(i, up);
}

inline quint32 packPixel(__m128 acc)
{
    __m128i i = roundHalfAway(acc);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return quint32(_mm_cvtsi128_si32(i));
}
#endif

#if defined(__SSE2__)
// R rows of one column position: acc[r] = Σ w_k × (g_k × a_k + f_k × b_k) over the taps, read from
// the rows' float copies (stride floats apart), then rounded and stored.
template <int R, bool Alpha, int Bpp>
inline void horizontalColumn(const __m128 *rowsF, int stride, const int *ia, const int *ib,
                             const Tap *taps, const View &src, const View &dst, int y, int x)
{
    __m128 acc[R];
    for (int r = 0; r < R; ++r)
        acc[r] = _mm_setzero_ps();
    for (int k = 0; k < kTaps; ++k) {
        const __m128 gk = _mm_set1_ps(taps[k].g);
        const __m128 fk = _mm_set1_ps(taps[k].f);
        const __m128 wk = _mm_set1_ps(kWeight[k]);
        const __m128 *pa = rowsF + ia[k];
        const __m128 *pb = rowsF + ib[k];
        for (int r = 0; r < R; ++r) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(gk, pa[r * stride]), _mm_mul_ps(fk, pb[r * stride]));
            acc[r] = _mm_add_ps(acc[r], _mm_mul_ps(wk, v));
        }
    }
    for (int r = 0; r < R; ++r) {
        uchar *out = dst.wbits + qsizetype(y + r) * dst.bpl + x * dst.bpp;
        const quint32 px = packPixel(acc[r]);
        memcpy(out, &px, size_t(dst.bpp));
        if (!Alpha && dst.bpp == 4)
            out[3] = Bpp == 4 ? src.bits[qsizetype(y + r) * src.bpl + x * 4 + 3] : 255;
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
Avx2Choice avx2Choice;

bool haveAvx2()
{
    return avx2Choice.useAvx2();
}

// horizontalColumn<8> with two rows in each eight-float register (same column, so the same
// taps): every lane gets the sum of the four-float form, term for term in the same order.
template <bool Alpha, int Bpp>
__attribute__((target("avx2"))) void horizontalColumn8Avx2(const __m128 *rowsF, int stride,
                                                           const int *ia, const int *ib,
                                                           const Tap *taps, const View &src,
                                                           const View &dst, int y, int x)
{
    __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                     _mm256_setzero_ps()};
    for (int k = 0; k < kTaps; ++k) {
        const __m256 gk = _mm256_set1_ps(taps[k].g);
        const __m256 fk = _mm256_set1_ps(taps[k].f);
        const __m256 wk = _mm256_set1_ps(kWeight[k]);
        const __m128 *pa = rowsF + ia[k];
        const __m128 *pb = rowsF + ib[k];
        for (int q = 0; q < 4; ++q) {
            const __m256 a = _mm256_set_m128(pa[(2 * q + 1) * stride], pa[2 * q * stride]);
            const __m256 b = _mm256_set_m128(pb[(2 * q + 1) * stride], pb[2 * q * stride]);
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(gk, a), _mm256_mul_ps(fk, b));
            acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(wk, v));
        }
    }
    for (int q = 0; q < 4; ++q) {
        const __m128 rows[2] = {_mm256_castps256_ps128(acc[q]), _mm256_extractf128_ps(acc[q], 1)};
        for (int h = 0; h < 2; ++h) {
            const int r = 2 * q + h;
            uchar *out = dst.wbits + qsizetype(y + r) * dst.bpl + x * dst.bpp;
            const quint32 px = packPixel(rows[h]);
            memcpy(out, &px, size_t(dst.bpp));
            if (!Alpha && dst.bpp == 4)
                out[3] = Bpp == 4 ? src.bits[qsizetype(y + r) * src.bpl + x * 4 + 3] : 255;
        }
    }
}
#endif

// Horizontal pass over rows y0..y1 of src (3 or 4 bytes per pixel) into dst (4 bytes per pixel).
// Tap positions depend only on the column, so they are worked out once for a group of rows; the
// rows of a group are read from float copies of a tile of columns, converted once.
template <bool Alpha, int Bpp>
void horizontalRows(const View &src, const View &dst, int y0, int y1, const Kernel &kernel)
{
    constexpr int kGroup = 8;
    const int w = src.w;
    Tap taps[kTaps];
#if defined(__SSE2__)
    constexpr int kTile = 256;
    const int margin = kernel.margin(w);
    const int stride = std::min(w, kTile + 2 * margin);
    struct Lane {
        __m128 v;
    };
    std::vector<Lane> lanes(size_t(kGroup) * stride);
    __m128 *const rowsF = &lanes.data()->v;
    int ia[kTaps], ib[kTaps];
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = haveAvx2();
#endif
    for (int yb = y0; yb < y1; yb += kGroup) {
        const int rows = std::min(kGroup, y1 - yb);
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int x1 = std::min(w, x0 + kTile);
            const int s0 = std::max(0, x0 - margin);
            const int s1 = std::min(w, x1 + margin);
            for (int r = 0; r < rows; ++r) {
                const uchar *in = src.bits + qsizetype(yb + r) * src.bpl;
                __m128 *f = rowsF + r * stride;
                for (int c = s0; c < s1; ++c)
                    f[c - s0] = toFloats(loadBytes<Bpp>(in + c * Bpp));
            }
            for (int x = x0; x < x1; ++x) {
                for (int k = 0; k < kTaps; ++k) {
                    lineTap(taps[k], x, kernel.off[k], w);
                    ia[k] = taps[k].a - s0;
                    ib[k] = taps[k].b - s0;
                }
                const __m128 *f = rowsF;
#if defined(__x86_64__) || defined(__i386__)
                if (rows == 8 && avx2) {
                    horizontalColumn8Avx2<Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x);
                    continue;
                }
#endif
                switch (rows) {
                case 8: horizontalColumn<8, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 7: horizontalColumn<7, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 6: horizontalColumn<6, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 5: horizontalColumn<5, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 4: horizontalColumn<4, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 3: horizontalColumn<3, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                case 2: horizontalColumn<2, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                default: horizontalColumn<1, Alpha, Bpp>(f, stride, ia, ib, taps, src, dst, yb, x); break;
                }
            }
        }
    }
#else
    for (int yb = y0; yb < y1; yb += kGroup) {
        const int rows = std::min(kGroup, y1 - yb);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < kTaps; ++k)
                lineTap(taps[k], x, kernel.off[k], w);
            for (int r = 0; r < rows; ++r) {
                const uchar *in = src.bits + qsizetype(yb + r) * src.bpl;
                uchar *out = dst.wbits + qsizetype(yb + r) * dst.bpl + x * dst.bpp;
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < kTaps; ++k) {
                    const Tap &t = taps[k];
                    const quint32 qa = loadBytes<Bpp>(in + t.a * Bpp);
                    const quint32 qb = loadBytes<Bpp>(in + t.b * Bpp);
                    for (int c = 0; c < 4; ++c)
                        acc[c] += kWeight[k]
                            * (t.g * float((qa >> (8 * c)) & 0xff) + t.f * float((qb >> (8 * c)) & 0xff));
                }
                for (int c = 0; c < dst.bpp; ++c)
                    out[c] = roundByte(acc[c]);
                if (!Alpha && dst.bpp == 4)
                    out[3] = Bpp == 4 ? in[x * 4 + 3] : 255;
            }
        }
    }
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// 32 bytes of a row at a time with eight-float registers: every byte gets the sum of the SSE2
// loop below, term for term in the same order (no fused multiply-add), so the same result.
// Returns how many bytes it did (a multiple of 32).
__attribute__((target("avx2"))) int verticalAvx2(const uchar *const *ra, const uchar *const *rb,
                                                 const float *g, const float *f, uchar *out, int n)
{
    int j = 0;
    const __m256 half = _mm256_set1_ps(0.5f);
    for (; j + 32 <= n; j += 32) {
        __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                         _mm256_setzero_ps()};
        for (int k = 0; k < kTaps; ++k) {
            const __m256 gk = _mm256_set1_ps(g[k]);
            const __m256 fk = _mm256_set1_ps(f[k]);
            const __m256 wk = _mm256_set1_ps(kWeight[k]);
            for (int q = 0; q < 4; ++q) {
                const __m256 a = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(ra[k] + j + 8 * q))));
                const __m256 b = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rb[k] + j + 8 * q))));
                acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(wk, _mm256_add_ps(_mm256_mul_ps(gk, a),
                                                                               _mm256_mul_ps(fk, b))));
            }
        }
        __m256i r[4];
        for (int q = 0; q < 4; ++q) {
            // Nearest, halves away from zero, as roundHalfAway: sums are never negative.
            __m256i i = _mm256_cvttps_epi32(acc[q]);
            const __m256 frac = _mm256_sub_ps(acc[q], _mm256_cvtepi32_ps(i));
            const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(frac, half, _CMP_GE_OQ));
            r[q] = _mm256_sub_epi32(i, up);
        }
        // packs work within 128-bit lanes: put the bytes back in order afterwards.
        const __m256i p01 = _mm256_packs_epi32(r[0], r[1]);
        const __m256i p23 = _mm256_packs_epi32(r[2], r[3]);
        __m256i bytes = _mm256_packus_epi16(p01, p23);
        bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), bytes);
    }
    return j;
}
#endif

// Vertical pass over rows y0..y1 of src (4 bytes per pixel) into dst (3 or 4 bytes per pixel;
// three drops the alpha). It filters along the columns exactly as the horizontal pass would
// filter the image turned by 90° clockwise (column position u = h - 1 - y, taps in the same
// order), so it gives the bytes of the turn-filter-turn-back form without turning the image.
template <bool Alpha>
void verticalRows(const View &src, const View &dst, int y0, int y1, const Kernel &kernel)
{
    const int w = src.w;
    const int h = src.h;
    const int n = w * src.bpp;
    std::vector<uchar> rowBuffer(dst.bpp != src.bpp ? size_t(n) : 0);
    const uchar *ra[kTaps];
    const uchar *rb[kTaps];
    float g[kTaps], f[kTaps];
    for (int y = y0; y < y1; ++y) {
        const int u = h - 1 - y;
        for (int k = 0; k < kTaps; ++k) {
            Tap t;
            lineTap(t, u, kernel.off[k], h);
            // Turned position p is source row h - 1 - p.
            ra[k] = src.bits + qsizetype(h - 1 - t.a) * src.bpl;
            rb[k] = src.bits + qsizetype(h - 1 - t.b) * src.bpl;
            g[k] = t.g;
            f[k] = t.f;
        }
        uchar *dstRow = dst.wbits + qsizetype(y) * dst.bpl;
        uchar *out = dst.bpp == src.bpp ? dstRow : rowBuffer.data();
        int j = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (haveAvx2())
            j = verticalAvx2(ra, rb, g, f, out, n);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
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
            const __m128i lo = _mm_packs_epi32(roundHalfAway(acc0), roundHalfAway(acc1));
            const __m128i hi = _mm_packs_epi32(roundHalfAway(acc2), roundHalfAway(acc3));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; j < n; ++j) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k)
                acc += kWeight[k] * (g[k] * ra[k][j] + f[k] * rb[k][j]);
            out[j] = roundByte(acc);
        }
        if (dst.bpp != src.bpp) {
            for (int x = 0; x < w; ++x) {
                dstRow[x * 3] = out[x * 4];
                dstRow[x * 3 + 1] = out[x * 4 + 1];
                dstRow[x * 3 + 2] = out[x * 4 + 2];
            }
        } else if (!Alpha && src.bpp == 4) {
            const uchar *in = src.bits + qsizetype(y) * src.bpl;
            for (int x = 3; x < n; x += 4)
                out[x] = in[x];
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Tap positions and shares of every column, worked out once for a pass. Turned, the line is
// read from its far end (the vertical pass filters the image turned by 90°).
struct ColumnTaps {
    std::vector<int> a, b;
    std::vector<float> g, f;
    ColumnTaps(int w, const Kernel &kernel, bool turned = false)
        : a(size_t(w) * kTaps), b(a.size()), g(a.size()), f(a.size())
    {
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < kTaps; ++k) {
                Tap t;
                lineTap(t, turned ? w - 1 - x : x, kernel.off[k], w);
                const size_t i = size_t(x) * kTaps + size_t(k);
                a[i] = turned ? w - 1 - t.a : t.a;
                b[i] = turned ? w - 1 - t.b : t.b;
                g[i] = t.g;
                f[i] = t.f;
            }
        }
    }
};

// Float copies of eight rows of a tile of columns, one plane per channel: planes[(channel × span
// + column − s0) × 8 + row].
struct alignas(32) Eight {
    float v[8];
};

// The horizontal pass with eight rows in each eight-float register, one register per channel:
// a tap costs two plain loads per channel, and only the channels kept are filtered (Nc 3 or 4).
// Every output byte gets the sum of horizontalColumn, term for term in the same order. Rows
// yb .. yb + rows (at most eight), output columns x0 .. x1, columns s0 .. s1 of the source held in
// pl; sink(x, bytes) takes each column's results, bytes[channel][row].
template <int Nc, int SrcBpp, class Sink>
__attribute__((target("avx2"))) inline void horizontalTileAvx2(const View &src, int yb, int rows,
                                                               int x0, int x1, int s0, int s1,
                                                               const ColumnTaps &taps, float *pl,
                                                               int span, Sink &&sink)
{
    constexpr int kRows = 8;
    const qsizetype plane = qsizetype(span) * kRows;
    for (int r = 0; r < kRows; ++r) {
        const uchar *in = src.bits + qsizetype(yb + std::min(r, rows - 1)) * src.bpl;
        for (int c = s0; c < s1; ++c) {
            const uchar *p = in + c * SrcBpp;
            float *d = pl + qsizetype(c - s0) * kRows + r;
            for (int ch = 0; ch < Nc; ++ch)
                d[ch * plane] = float(ch < SrcBpp ? p[ch] : 255);
        }
    }
    const __m256 half = _mm256_set1_ps(0.5f);
    for (int x = x0; x < x1; ++x) {
        const size_t t0 = size_t(x) * kTaps;
        __m256 acc[Nc];
        for (int ch = 0; ch < Nc; ++ch)
            acc[ch] = _mm256_setzero_ps();
        for (int k = 0; k < kTaps; ++k) {
            const __m256 gk = _mm256_set1_ps(taps.g[t0 + k]);
            const __m256 fk = _mm256_set1_ps(taps.f[t0 + k]);
            const __m256 wk = _mm256_set1_ps(kWeight[k]);
            const float *pa = pl + qsizetype(taps.a[t0 + k] - s0) * kRows;
            const float *pb = pl + qsizetype(taps.b[t0 + k] - s0) * kRows;
            for (int ch = 0; ch < Nc; ++ch) {
                const __m256 va = _mm256_load_ps(pa + ch * plane);
                const __m256 vb = _mm256_load_ps(pb + ch * plane);
                acc[ch] = _mm256_add_ps(
                    acc[ch], _mm256_mul_ps(wk, _mm256_add_ps(_mm256_mul_ps(gk, va),
                                                             _mm256_mul_ps(fk, vb))));
            }
        }
        alignas(16) uchar bytes[Nc][16];
        for (int ch = 0; ch < Nc; ++ch) {
            // Nearest, halves away from zero, as roundHalfAway; then packed with the saturation
            // of packPixel.
            __m256i i = _mm256_cvttps_epi32(acc[ch]);
            const __m256 frac = _mm256_sub_ps(acc[ch], _mm256_cvtepi32_ps(i));
            i = _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(frac, half, _CMP_GE_OQ)));
            const __m128i p16 = _mm_packs_epi32(_mm256_castsi256_si128(i),
                                                _mm256_extracti128_si256(i, 1));
            _mm_store_si128(reinterpret_cast<__m128i *>(bytes[ch]), _mm_packus_epi16(p16, p16));
        }
        sink(x, bytes);
    }
}

constexpr int kColumnTile = 256;

// The horizontal pass over rows y0..y1 into dst (3 or 4 bytes per pixel; with Nc 3 a fourth byte
// is copied from src or set opaque).
template <int Nc, int SrcBpp>
__attribute__((target("avx2"))) void horizontalRowsAvx2(const View &src, const View &dst, int y0,
                                                        int y1, const ColumnTaps &taps, int margin)
{
    const int w = src.w;
    const int span = std::min(w, kColumnTile + 2 * margin);
    std::vector<Eight> planes(static_cast<size_t>(Nc * span));
    float *const pl = planes.data()->v;
    for (int yb = y0; yb < y1; yb += 8) {
        const int rows = std::min(8, y1 - yb);
        for (int x0 = 0; x0 < w; x0 += kColumnTile) {
            const int x1 = std::min(w, x0 + kColumnTile);
            horizontalTileAvx2<Nc, SrcBpp>(
                src, yb, rows, x0, x1, std::max(0, x0 - margin), std::min(w, x1 + margin), taps,
                pl, span, [&](int x, const uchar (&bytes)[Nc][16]) {
                    for (int r = 0; r < rows; ++r) {
                        uchar *out = dst.wbits + qsizetype(yb + r) * dst.bpl + x * dst.bpp;
                        for (int ch = 0; ch < Nc; ++ch)
                            out[ch] = bytes[ch][r];
                        if (Nc == 3 && dst.bpp == 4)
                            out[3] = SrcBpp == 4 ? src.bits[qsizetype(yb + r) * src.bpl + x * 4 + 3]
                                                 : 255;
                    }
                });
        }
    }
}

// One row of the vertical pass from float rows: out[j] for j in 0..n, as verticalRows gives it
// from the same values held as bytes.
__attribute__((target("avx2"))) void verticalFloatsAvx2(const float *const *ra,
                                                        const float *const *rb, const float *g,
                                                        const float *f, uchar *out, int n)
{
    int j = 0;
    const __m256 half = _mm256_set1_ps(0.5f);
    for (; j + 32 <= n; j += 32) {
        __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                         _mm256_setzero_ps()};
        for (int k = 0; k < kTaps; ++k) {
            const __m256 gk = _mm256_set1_ps(g[k]);
            const __m256 fk = _mm256_set1_ps(f[k]);
            const __m256 wk = _mm256_set1_ps(kWeight[k]);
            for (int q = 0; q < 4; ++q) {
                const __m256 a = _mm256_loadu_ps(ra[k] + j + 8 * q);
                const __m256 b = _mm256_loadu_ps(rb[k] + j + 8 * q);
                acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(wk, _mm256_add_ps(_mm256_mul_ps(gk, a),
                                                                               _mm256_mul_ps(fk, b))));
            }
        }
        __m256i r[4];
        for (int q = 0; q < 4; ++q) {
            __m256i i = _mm256_cvttps_epi32(acc[q]);
            const __m256 frac = _mm256_sub_ps(acc[q], _mm256_cvtepi32_ps(i));
            r[q] = _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(frac, half, _CMP_GE_OQ)));
        }
        const __m256i p01 = _mm256_packs_epi32(r[0], r[1]);
        const __m256i p23 = _mm256_packs_epi32(r[2], r[3]);
        __m256i bytes = _mm256_packus_epi16(p01, p23);
        bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), bytes);
    }
    for (; j < n; ++j) {
        float acc = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            acc += kWeight[k] * (g[k] * ra[k][j] + f[k] * rb[k][j]);
        out[j] = roundByte(acc);
    }
}

// Both passes at full size, tile by tile: the horizontal results a tile of output rows and columns
// needs are kept as floats of their rounded bytes, in cache, and the vertical pass reads them
// there. The same bytes as the horizontal pass into a scratch image and the vertical pass over it;
// dst has Nc bytes per pixel.
template <int Nc, int SrcBpp>
__attribute__((target("avx2"))) void blurTilesAvx2(const View &src, const View &dst,
                                                   const Kernel &kernel)
{
    const int w = src.w;
    const int h = src.h;
    const ColumnTaps taps(w, kernel);
    const int margin = kernel.margin(w);
    const int span = std::min(w, kColumnTile + 2 * margin);

    // Source rows of every output row's taps.
    const ColumnTaps rowTaps(h, kernel, true);
    const std::vector<int> &rowA = rowTaps.a, &rowB = rowTaps.b;
    const std::vector<float> &rowG = rowTaps.g, &rowF = rowTaps.f;
    // Strips tall enough that the rows read around them stay a small share, and with those rows
    // a multiple of the eight rows the horizontal pass does at once.
    const int mid = h / 2;
    int extra = 0;
    for (int k = 0; k < kTaps; ++k) {
        const size_t i = size_t(mid) * kTaps + size_t(k);
        extra = std::max({extra, std::abs(rowA[i] - mid), std::abs(rowB[i] - mid)});
    }
    extra *= 2;
    const int strip = std::min(h, (extra > 8 ? 128 : 64) - extra);
    const int strips = (h + strip - 1) / strip;
    const int tiles = (w + kColumnTile - 1) / kColumnTile;
    const int jobs = strips * tiles;

    auto run = [&](int job, std::vector<Eight> &planes, std::vector<float> &rows) {
        const int y0 = (job / tiles) * strip;
        const int y1 = std::min(h, y0 + strip);
        const int x0 = (job % tiles) * kColumnTile;
        const int x1 = std::min(w, x0 + kColumnTile);
        int lo = h, hi = -1;
        for (size_t i = size_t(y0) * kTaps; i < size_t(y1) * kTaps; ++i) {
            lo = std::min({lo, rowA[i], rowB[i]});
            hi = std::max({hi, rowA[i], rowB[i]});
        }
        const int n = (x1 - x0) * Nc;
        const size_t need = size_t(hi - lo + 1) * size_t(n);
        if (rows.size() < need)
            rows.resize(need);
        if (planes.size() < size_t(Nc * span))
            planes.resize(size_t(Nc * span));
        float *pl = planes.data()->v;
        float *buf = rows.data();
        for (int yb = lo; yb <= hi; yb += 8) {
            const int count = std::min(8, hi + 1 - yb);
            horizontalTileAvx2<Nc, SrcBpp>(
                src, yb, count, x0, x1, std::max(0, x0 - margin), std::min(w, x1 + margin), taps,
                pl, span, [&](int x, const uchar (&bytes)[Nc][16]) {
                    float *d = buf + qsizetype(yb - lo) * n + (x - x0) * Nc;
                    for (int r = 0; r < count; ++r, d += n)
                        for (int ch = 0; ch < Nc; ++ch)
                            d[ch] = float(bytes[ch][r]);
                });
        }
        const float *ra[kTaps];
        const float *rb[kTaps];
        for (int y = y0; y < y1; ++y) {
            const size_t t0 = size_t(y) * kTaps;
            for (int k = 0; k < kTaps; ++k) {
                ra[k] = buf + qsizetype(rowA[t0 + k] - lo) * n;
                rb[k] = buf + qsizetype(rowB[t0 + k] - lo) * n;
            }
            verticalFloatsAvx2(ra, rb, &rowG[t0], &rowF[t0],
                               dst.wbits + qsizetype(y) * dst.bpl + x0 * Nc, n);
        }
    };
    if (qint64(w) * h < 32768 || jobs < 2) {
        std::vector<Eight> planes;
        std::vector<float> rows;
        for (int job = 0; job < jobs; ++job)
            run(job, planes, rows);
        return;
    }
#pragma omp parallel
    {
        std::vector<Eight> planes;
        std::vector<float> rows;
#pragma omp for schedule(dynamic, 1)
        for (int job = 0; job < jobs; ++job)
            run(job, planes, rows);
    }
}
#endif

void horizontalPass(const View &src, const View &dst, float radius, bool alpha, bool parallel)
{
    const Kernel kernel(radius);
#if defined(__x86_64__) || defined(__i386__)
    if (haveAvx2()) {
        const ColumnTaps taps(src.w, kernel);
        const int margin = kernel.margin(src.w);
        forRowBlocks(src.h, qint64(src.w) * src.h, parallel, [&](int y0, int y1) {
            if (alpha) {
                if (src.bpp == 3)
                    horizontalRowsAvx2<4, 3>(src, dst, y0, y1, taps, margin);
                else
                    horizontalRowsAvx2<4, 4>(src, dst, y0, y1, taps, margin);
            } else {
                if (src.bpp == 3)
                    horizontalRowsAvx2<3, 3>(src, dst, y0, y1, taps, margin);
                else
                    horizontalRowsAvx2<3, 4>(src, dst, y0, y1, taps, margin);
            }
        });
        return;
    }
#endif
    forRowBlocks(src.h, qint64(src.w) * src.h, parallel, [&](int y0, int y1) {
        if (src.bpp == 3) {
            if (alpha)
                horizontalRows<true, 3>(src, dst, y0, y1, kernel);
            else
                horizontalRows<false, 3>(src, dst, y0, y1, kernel);
        } else {
            if (alpha)
                horizontalRows<true, 4>(src, dst, y0, y1, kernel);
            else
                horizontalRows<false, 4>(src, dst, y0, y1, kernel);
        }
    });
}

void verticalPass(const View &src, const View &dst, float radius, bool alpha)
{
    const Kernel kernel(radius);
    forRowBlocks(src.h, qint64(src.w) * src.h, true, [&](int y0, int y1) {
        if (alpha)
            verticalRows<true>(src, dst, y0, y1, kernel);
        else
            verticalRows<false>(src, dst, y0, y1, kernel);
    });
}

// Makes dst a writable image of the given size and format, keeping its pixel buffer when it
// already fits and nothing else shares it (the caller's image is reused from render to render).
View prepareImage(QImage &dst, QSize size, QImage::Format format)
{
    if (dst.size() != size || dst.format() != format || !dst.isDetached()) {
        dst = QImage(size, format);
        if (dst.isNull())
            return View{nullptr, nullptr, 0, 0, 0, 0};
        // The bytes after the last pixel of each row are never written; readers that load
        // whole words at a row's end then see zeros rather than whatever the memory held.
        const View v = writeView(dst);
        const qsizetype used = qsizetype(v.w) * v.bpp;
        if (v.bpl > used)
            for (int y = 0; y < v.h; ++y)
                memset(v.wbits + y * v.bpl + used, 0, size_t(v.bpl - used));
        return v;
    }
    return writeView(dst);
}

// A 32-bit copy of src for the passes; other depths become RGBA8888.
QImage as32Bit(const QImage &src)
{
    if (src.depth() == 32)
        return src;
    return src.convertToFormat(QImage::Format_RGBA8888);
}

void rowPass(const QImage &srcIn, QImage &dst, float radius, bool alpha, bool parallel)
{
    if (srcIn.isNull()) {
        dst = QImage();
        return;
    }
    // Holding src keeps its pixels alive and unchanged even when dst is the same image.
    const QImage src = as32Bit(srcIn);
    const View out = prepareImage(dst, src.size(), src.format());
    if (!out.wbits)
        return;
    horizontalPass(readView(src), out, radius, alpha, parallel);
}

bool isOpaque(const QImage &img)
{
    if (!img.hasAlphaChannel())
        return true;
    const int w = img.width();
    const int h = img.height();
    bool opaque = true;
    const uchar *bits = img.constBits();
    const qsizetype bpl = img.bytesPerLine();
#pragma omp parallel for reduction(&& : opaque) if (qint64(w) * h > 262144)
    for (int y = 0; y < h; ++y) {
        const quint32 *p = reinterpret_cast<const quint32 *>(bits + y * bpl);
        for (int x = 0; x < w; ++x)
            opaque = opaque && qAlpha(p[x]) == 255;
    }
    return opaque;
}

// The working image (32-bit) into dst as RGB888 or, with keepAlpha, RGBA8888. Qt drops the alpha
// of RGBA8888 when it makes RGB888, and unpremultiplying is the identity for opaque pixels, so
// those cases are done here on all cores into dst's own buffer with the same bytes; everything
// else goes through Qt.
void convertInto(const QImage &w, QImage &dst, bool keepAlpha)
{
    const QImage::Format target = keepAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    if (w.format() == target) {
        dst = w;
        return;
    }
    const bool rgba = w.format() == QImage::Format_RGBA8888;
    const bool argb = w.format() == QImage::Format_ARGB32_Premultiplied
        || w.format() == QImage::Format_ARGB32 || w.format() == QImage::Format_RGB32;
    if (!(rgba && !keepAlpha) && !(argb && isOpaque(w))) {
        dst = w.convertToFormat(target);
        return;
    }
    const View out = prepareImage(dst, w.size(), target);
    if (!out.wbits)
        return;
    const uchar *sb = w.constBits();
    const qsizetype sbpl = w.bytesPerLine();
    const int width = w.width();
    forRowBlocks(w.height(), qint64(width) * w.height(), true, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = sb + y * sbpl;
            uchar *d = out.wbits + y * out.bpl;
            if (rgba) {
                for (int x = 0; x < width; ++x, s += 4, d += 3) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            } else {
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
}

// RGB888 → premultiplied ARGB32 (the format Qt's smooth scaling works in) into buf.
void rgb888ToArgb(const QImage &src, uchar *buf)
{
    const uchar *sb = src.constBits();
    const qsizetype sbpl = src.bytesPerLine();
    const int w = src.width();
    forRowBlocks(src.height(), qint64(w) * src.height(), true, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = sb + y * sbpl;
            quint32 *d = reinterpret_cast<quint32 *>(buf + qsizetype(y) * w * 4);
            for (int x = 0; x < w; ++x, s += 3)
                d[x] = qRgb(s[0], s[1], s[2]);
        }
    });
}

// Smooth scaling of premultiplied ARGB32 images with the bytes of QImage::scaled(...,
// Qt::SmoothTransformation). Qt shares that work among threads by the SOURCE size, so a small copy
// scaled back up to full size runs on one thread; here the rows of the result are shared instead.
// The arithmetic is Qt's: area sums with 14-bit weights going down, 8-bit interpolation going up
// (each column pair first, then along the row).

// The source position and weight of every output index along one axis.
struct ScaleAxis {
    bool up = false;
    std::vector<int> first;  // first source index
    std::vector<int> frac;   // going up: weight of the next source pixel (0..255)
    std::vector<int> wStart; // going down: where the index's weights start in weights
    std::vector<int> weights;
    bool ok = false;         // false when the sizes are outside what is reproduced here
};

ScaleAxis makeAxis(int s, int d)
{
    ScaleAxis a;
    // Qt works these out in int; beyond these sizes its products overflow.
    if (s <= 0 || d <= 0 || s >= 32768 || d >= 32768)
        return a;
    a.up = d >= s;
    a.first.resize(size_t(d));
    const qint64 inc = (qint64(s) << 16) / d;
    const qint64 start = a.up ? qint64(0x8000 * s / d - 0x8000) : 0;
    qint64 val = start;
    for (int i = 0; i < d; ++i, val += inc)
        a.first[size_t(i)] = int(std::max<qint64>(0, val >> 16));
    if (a.up) {
        a.frac.resize(size_t(d));
        val = start;
        for (int i = 0; i < d; ++i, val += inc) {
            const int pos = int(val >> 16);
            a.frac[size_t(i)] = (pos < 0 || pos >= s - 1)
                ? 0
                : int((val >> 8) - ((val >> 8) & 0xffffff00));
        }
        a.ok = true;
        return a;
    }
    // Going down: the first pixel weighs ap, the following ones Cp each while more than Cp is
    // left, the last one the rest; the weights add up to 1 << 14.
    const int cp = ((d << 14) + s - 1) / s;
    a.wStart.resize(size_t(d) + 1);
    val = 0;
    for (int i = 0; i < d; ++i, val += inc) {
        const int ap = int(((0x10000 - (val & 0xffff)) * cp) >> 16);
        a.wStart[size_t(i)] = int(a.weights.size());
        a.weights.push_back(ap);
        int j;
        for (j = (1 << 14) - ap; j > cp; j -= cp)
            a.weights.push_back(cp);
        a.weights.push_back(j);
        const int last = a.first[size_t(i)] + (int(a.weights.size()) - a.wStart[size_t(i)]) - 1;
        if (last >= s)
            return a; // Qt would read past the end of the line
    }
    a.wStart[size_t(d)] = int(a.weights.size());
    a.ok = true;
    return a;
}

inline bool exactHalf(int s, int d)
{
    return s == 2 * d;
}

// Output rows y0..y1 of an area reduction in both directions (Qt's down_xy, with its unsigned
// lane arithmetic: the column sums lose four bits before the row weights apply).
void reduceRows(const View &src, const View &dst, const ScaleAxis &ax, const ScaleAxis &ay, int y0,
                int y1)
{
    for (int y = y0; y < y1; ++y) {
        const int *wy = ay.weights.data() + ay.wStart[size_t(y)];
        const int ny = ay.wStart[size_t(y) + 1] - ay.wStart[size_t(y)];
        const uchar *row0 = src.bits + qsizetype(ay.first[size_t(y)]) * src.bpl;
        uchar *out = dst.wbits + qsizetype(y) * dst.bpl;
        for (int x = 0; x < dst.w; ++x) {
            const int *wx = ax.weights.data() + ax.wStart[size_t(x)];
            const int nx = ax.wStart[size_t(x) + 1] - ax.wStart[size_t(x)];
            quint32 acc[4] = {0, 0, 0, 0};
            const uchar *row = row0 + ax.first[size_t(x)] * 4;
            for (int i = 0; i < ny; ++i, row += src.bpl) {
                quint32 col[4] = {0, 0, 0, 0};
                for (int j = 0; j < nx; ++j)
                    for (int c = 0; c < 4; ++c)
                        col[c] += quint32(row[j * 4 + c]) * quint32(wx[j]);
                for (int c = 0; c < 4; ++c)
                    acc[c] += (col[c] >> 4) * quint32(wy[i]);
            }
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uchar(std::min<quint32>(acc[c] >> 24, 255));
        }
    }
}

// The same for an exact halving in both directions, where every weight is 1 << 13 and the result
// is the floor of the mean of each 2 × 2 block. Bpp 3 reads RGB888 as the premultiplied ARGB32
// of an opaque image would be read.
template <int Bpp>
void halveRows(const View &src, const View &dst, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        const uchar *s0 = src.bits + qsizetype(2 * y) * src.bpl;
        const uchar *s1 = s0 + src.bpl;
        uchar *out = dst.wbits + qsizetype(y) * dst.bpl;
        int x = 0;
        if (Bpp == 4) {
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            for (; x + 2 <= dst.w; x += 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s0 + x * 8));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s1 + x * 8));
                const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                const __m128i sumLo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
                const __m128i sumHi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
                const __m128i q = _mm_srli_epi16(_mm_unpacklo_epi64(sumLo, sumHi), 2);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x * 4), _mm_packus_epi16(q, q));
            }
#endif
            for (; x < dst.w; ++x)
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = uchar((s0[x * 8 + c] + s0[x * 8 + 4 + c] + s1[x * 8 + c]
                                            + s1[x * 8 + 4 + c]) >> 2);
        } else {
            for (; x < dst.w; ++x) {
                const uchar *p = s0 + x * 6;
                const uchar *q = s1 + x * 6;
                out[x * 4] = uchar((p[2] + p[5] + q[2] + q[5]) >> 2);
                out[x * 4 + 1] = uchar((p[1] + p[4] + q[1] + q[4]) >> 2);
                out[x * 4 + 2] = uchar((p[0] + p[3] + q[0] + q[3]) >> 2);
                out[x * 4 + 3] = 255;
            }
        }
    }
}

// What an enlarged row is written as: premultiplied ARGB32 as it comes, or, for an opaque image,
// the RGB888 or RGBA8888 bytes its conversion gives.
enum class UpOut { Argb, Rgb, Rgba };

// One enlarged row from the row line (the two source rows already blended, plus one padding
// pixel): out = (L × (256 − a) + R × a) >> 8 per byte, L and R the pixels at first and first + 1.
template <UpOut Out>
void enlargeRowScalar(const uchar *line, const int *first, const int *frac, uchar *out, int x0,
                      int x1)
{
    for (int x = x0; x < x1; ++x) {
        const uchar *l = line + first[x] * 4;
        const int a = frac[x];
        uchar px[4];
        for (int c = 0; c < 4; ++c)
            px[c] = uchar((l[c] * (256 - a) + l[4 + c] * a) >> 8);
        if (Out == UpOut::Argb) {
            memcpy(out + x * 4, px, 4);
        } else {
            const int step = Out == UpOut::Rgb ? 3 : 4;
            out[x * step] = px[2];
            out[x * step + 1] = px[1];
            out[x * step + 2] = px[0];
            if (Out == UpOut::Rgba)
                out[x * step + 3] = 255;
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time; weights16 holds each pixel's weight four times. Returns the pixels done.
template <UpOut Out>
__attribute__((target("avx2"))) int enlargeRowAvx2(const uchar *line, const int *first,
                                                   const quint16 *weights16, uchar *out, int n)
{
    const __m256i v256 = _mm256_set1_epi16(256);
    const __m128i toRgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i toRgba = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const int *base = reinterpret_cast<const int *>(line);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + x));
        const __m256i l = _mm256_cvtepu8_epi16(_mm_i32gather_epi32(base, idx, 4));
        const __m256i r = _mm256_cvtepu8_epi16(_mm_i32gather_epi32(base + 1, idx, 4));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights16 + x * 4));
        // Each sum is at most 255 × 256, so sixteen bits hold it.
        __m256i s = _mm256_add_epi16(_mm256_mullo_epi16(l, _mm256_sub_epi16(v256, a)),
                                     _mm256_mullo_epi16(r, a));
        s = _mm256_srli_epi16(s, 8);
        const __m128i px = _mm_packus_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        if (Out == UpOut::Argb) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4), px);
        } else if (Out == UpOut::Rgba) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x * 4),
                             _mm_or_si128(_mm_shuffle_epi8(px, toRgba), opaque));
        } else {
            const __m128i rgb = _mm_shuffle_epi8(px, toRgb);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x * 3), rgb);
            const int last = _mm_cvtsi128_si32(_mm_srli_si128(rgb, 8));
            memcpy(out + x * 3 + 8, &last, 4);
        }
    }
    return x;
}
#endif

// The weights of an enlarging axis as enlargeRowAvx2 reads them: each one four times.
std::vector<quint16> enlargeWeights(const ScaleAxis &ax)
{
    std::vector<quint16> weights16(ax.frac.size() * 4);
    for (size_t x = 0; x < ax.frac.size(); ++x)
        std::fill_n(weights16.begin() + qsizetype(x) * 4, 4, quint16(ax.frac[x]));
    return weights16;
}

// Output rows y0..y1 of an enlargement in both directions (Qt's up_xy).
template <UpOut Out>
void enlargeRows(const View &src, const View &dst, const ScaleAxis &ax, const ScaleAxis &ay,
                 const quint16 *weights16, int y0, int y1)
{
    const int sw = src.w;
    const int n = sw * 4;
    std::vector<uchar> line(size_t(n) + 8, 0);
    uchar *v = line.data();
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = haveAvx2();
#endif
    for (int y = y0; y < y1; ++y) {
        const uchar *r0 = src.bits + qsizetype(ay.first[size_t(y)]) * src.bpl;
        const int b = ay.frac[size_t(y)];
        if (b > 0) {
            const uchar *r1 = r0 + src.bpl;
            const int a = 256 - b;
            for (int j = 0; j < n; ++j)
                v[j] = uchar((r0[j] * a + r1[j] * b) >> 8);
        } else {
            memcpy(v, r0, size_t(n));
        }
        // The pixel after the last only ever gets a weight of 0.
        memcpy(v + n, v + n - 4, 4);
        uchar *out = dst.wbits + qsizetype(y) * dst.bpl;
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (avx2)
            x = enlargeRowAvx2<Out>(v, ax.first.data(), weights16, out, dst.w);
#endif
        enlargeRowScalar<Out>(v, ax.first.data(), ax.frac.data(), out, x, dst.w);
    }
}

// The smooth scaling of src (premultiplied ARGB32) to w × h into a new image, as Qt gives it;
// a null image when the sizes are outside what is reproduced here.
QImage smoothScaledArgb(const QImage &src, int w, int h)
{
    if (src.format() != QImage::Format_ARGB32_Premultiplied || w <= 0 || h <= 0)
        return QImage();
    const ScaleAxis ax = makeAxis(src.width(), w);
    const ScaleAxis ay = makeAxis(src.height(), h);
    if (!ax.ok || !ay.ok || ax.up != ay.up)
        return QImage();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const View s = readView(src);
    const View d = writeView(out);
    if (ax.up) {
        const std::vector<quint16> weights16 = enlargeWeights(ax);
        forRowBlocks(h, qint64(w) * h, true, [&](int y0, int y1) {
            enlargeRows<UpOut::Argb>(s, d, ax, ay, weights16.data(), y0, y1);
        });
    } else if (exactHalf(src.width(), w) && exactHalf(src.height(), h)) {
        forRowBlocks(h, qint64(w) * h * 4, true, [&](int y0, int y1) { halveRows<4>(s, d, y0, y1); });
    } else {
        forRowBlocks(h, qint64(w) * h * 4, true,
                     [&](int y0, int y1) { reduceRows(s, d, ax, ay, y0, y1); });
    }
    return out;
}

// src scaled as QImage::scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) does.
QImage smoothScaled(const QImage &src, int w, int h)
{
    if (src.width() == w && src.height() == h)
        return src;
    QImage out = smoothScaledArgb(src, w, h);
    if (out.isNull())
        out = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

// v enlarged to size into dst (RGB888, or RGBA8888 with keepAlpha) as Qt's smooth scaling and
// convertInto would give it. An opaque copy is enlarged straight into dst's format.
void enlargeInto(const QImage &v, QSize size, QImage &dst, bool keepAlpha)
{
    if (v.format() == QImage::Format_ARGB32_Premultiplied && isOpaque(v)) {
        const ScaleAxis ax = makeAxis(v.width(), size.width());
        const ScaleAxis ay = makeAxis(v.height(), size.height());
        if (ax.ok && ay.ok && ax.up && ay.up) {
            const View out = prepareImage(dst, size, keepAlpha ? QImage::Format_RGBA8888
                                                               : QImage::Format_RGB888);
            if (!out.wbits)
                return;
            const std::vector<quint16> weights16 = enlargeWeights(ax);
            const View in = readView(v);
            forRowBlocks(size.height(), qint64(size.width()) * size.height(), true,
                         [&](int y0, int y1) {
                             if (keepAlpha)
                                 enlargeRows<UpOut::Rgba>(in, out, ax, ay, weights16.data(), y0, y1);
                             else
                                 enlargeRows<UpOut::Rgb>(in, out, ax, ay, weights16.data(), y0, y1);
                         });
            return;
        }
    }
    convertInto(smoothScaled(v, size.width(), size.height()), dst, keepAlpha);
}

void pyramidBlur(const QImage &src, QImage &dst, float radius, bool alpha)
{
    if (src.isNull()) {
        dst = QImage();
        return;
    }
    const QSize size = src.size();
    const QImage::Format target = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    float r = std::isfinite(radius) ? radius : 0.0f;

    if (!(r > 8.0f && src.width() > 4 && src.height() >= 5)) {
        // Full size: filter straight from src into a scratch buffer, then into dst.
        QImage in = src; // keeps src's pixels alive when dst is the same image
        if (in.format() != QImage::Format_RGB888 && in.format() != QImage::Format_RGBA8888)
            in = in.convertToFormat(QImage::Format_RGBA8888);
#if defined(__x86_64__) || defined(__i386__)
        // Both passes tile by tile, unless dst holds the source's pixels (the tiles read source
        // rows around the ones they write).
        if (haveAvx2() && dst.constBits() != in.constBits()) {
            const View out = prepareImage(dst, size, target);
            if (!out.wbits)
                return;
            const Kernel kernel(r);
            const View from = readView(in);
            if (alpha) {
                if (from.bpp == 3)
                    blurTilesAvx2<4, 3>(from, out, kernel);
                else
                    blurTilesAvx2<4, 4>(from, out, kernel);
            } else {
                if (from.bpp == 3)
                    blurTilesAvx2<3, 3>(from, out, kernel);
                else
                    blurTilesAvx2<3, 4>(from, out, kernel);
            }
            return;
        }
#endif
        // Without alpha the scratch rows hold only the three bytes the result keeps.
        const int bpp = alpha ? 4 : 3;
        Scratch scratch(size_t(size.width()) * size.height() * bpp);
        if (!scratch.ok()) {
            dst = QImage();
            return;
        }
        const View t{scratch.data(), scratch.data(), qsizetype(size.width()) * bpp, size.width(),
                     size.height(), bpp};
        horizontalPass(readView(in), t, r, alpha, true);
        // Once in is released, dst keeps its buffer only when nothing else holds it (so an
        // in-place call writes over the source, and a copy sharing the source leaves it alone).
        in = QImage();
        const View out = prepareImage(dst, size, target);
        if (out.wbits)
            verticalPass(t, out, r, alpha);
        return;
    }

    // Halve while the radius is above 8, filter the small copy, scale it back.
    QImage w;
    const int halfW = qRound(size.width() * 0.5);
    const int halfH = qRound(size.height() * 0.5);
    if (src.format() == QImage::Format_RGB888 && exactHalf(size.width(), halfW)
        && exactHalf(size.height(), halfH)) {
        // Read straight from the RGB888 pixels: the bytes of converting first, then halving.
        w = QImage(halfW, halfH, QImage::Format_ARGB32_Premultiplied);
        if (w.isNull()) {
            dst = QImage();
            return;
        }
        const View in = readView(src);
        const View out = writeView(w);
        forRowBlocks(halfH, qint64(halfW) * halfH * 4, true,
                     [&](int y0, int y1) { halveRows<3>(in, out, y0, y1); });
    } else if (src.format() == QImage::Format_RGB888) {
        Scratch scratch(size_t(size.width()) * size.height() * 4);
        if (!scratch.ok()) {
            dst = QImage();
            return;
        }
        rgb888ToArgb(src, scratch.data());
        const QImage wrapped(scratch.data(), size.width(), size.height(), size.width() * 4,
                             QImage::Format_ARGB32_Premultiplied);
        w = smoothScaled(wrapped, halfW, halfH);
    } else {
        w = src.convertToFormat(QImage::Format_RGBA8888)
                .scaled(halfW, halfH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    r = r / 2.0f;
    while (r > 8.0f && w.width() > 4 && w.height() >= 5) {
        w = smoothScaled(w, qRound(w.width() * 0.5), qRound(w.height() * 0.5));
        r = r / 2.0f;
    }
    w = as32Bit(w);
    QImage t(w.size(), w.format());
    QImage v(w.size(), w.format());
    if (t.isNull() || v.isNull()) {
        dst = QImage();
        return;
    }
    horizontalPass(readView(w), writeView(t), r, alpha, true);
    verticalPass(readView(t), writeView(v), r, alpha);
    w = QImage();
    t = QImage();
    enlargeInto(v, size, dst, alpha);
}

} // namespace

void blurImage(const QImage &src, QImage &dst, float radius)
{
    pyramidBlur(src, dst, radius, false);
}

void blurImageRgba(const QImage &src, QImage &dst, float radius)
{
    pyramidBlur(src, dst, radius, true);
}

void blurImageQt(const QImage &src, QImage &dst, float radius)
{
    if (src.isNull() || dst.isNull())
        return;
    QImage blurred = src; // qt_blurImage works on its argument; src stays as it is
    QPainter painter(&dst);
    qt_blurImage(&painter, blurred, qreal(radius), false, false);
}

void setBlurBaselineOnly(bool on)
{
#if defined(__x86_64__) || defined(__i386__)
    avx2Choice.setBaselineOnly(on);
#else
    Q_UNUSED(on);
#endif
}

QImage smoothScaled(const QImage &src, QSize size)
{
    if (src.isNull() || size.isEmpty())
        return src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return smoothScaled(src, size.width(), size.height());
}

void blurRowsRgb(const QImage &src, QImage &dst, float radius)
{
    rowPass(src, dst, radius, false, true);
}

void blurRowsRgba(const QImage &src, QImage &dst, float radius)
{
    rowPass(src, dst, radius, true, true);
}

void blurRowsSerial(const QImage &src, QImage &dst, float radius, bool withAlpha)
{
    rowPass(src, dst, radius, withAlpha, false);
}

namespace {

// out[j] = trunc(a × (l[j] + r[j]) / 2 + (1 − a) × m[j]) clamped, for j in 0..n.
void threeTap(const uchar *l, const uchar *m, const uchar *r, uchar *out, int n, float a)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 va = _mm_set1_ps(a);
    const __m128 vb = _mm_set1_ps(1.0f - a);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128i zero = _mm_setzero_si128();
    auto quarter = [&](__m128i l16, __m128i r16, __m128i m16, bool high) {
        const __m128i sum = high ? _mm_unpackhi_epi16(_mm_add_epi16(l16, r16), zero)
                                 : _mm_unpacklo_epi16(_mm_add_epi16(l16, r16), zero);
        const __m128i mid = high ? _mm_unpackhi_epi16(m16, zero) : _mm_unpacklo_epi16(m16, zero);
        const __m128 v = _mm_add_ps(_mm_div_ps(_mm_mul_ps(va, _mm_cvtepi32_ps(sum)), two),
                                    _mm_mul_ps(vb, _mm_cvtepi32_ps(mid)));
        return _mm_cvttps_epi32(v); // NaN gives INT_MIN, which the packs below clamp to 0
    };
    for (; j + 16 <= n; j += 16) {
        const __m128i vl = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + j));
        const __m128i vm = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + j));
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + j));
        const __m128i llo = _mm_unpacklo_epi8(vl, zero), lhi = _mm_unpackhi_epi8(vl, zero);
        const __m128i mlo = _mm_unpacklo_epi8(vm, zero), mhi = _mm_unpackhi_epi8(vm, zero);
        const __m128i rlo = _mm_unpacklo_epi8(vr, zero), rhi = _mm_unpackhi_epi8(vr, zero);
        const __m128i p0 = _mm_packs_epi32(quarter(llo, rlo, mlo, false), quarter(llo, rlo, mlo, true));
        const __m128i p1 = _mm_packs_epi32(quarter(lhi, rhi, mhi, false), quarter(lhi, rhi, mhi, true));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), _mm_packus_epi16(p0, p1));
    }
#endif
    for (; j < n; ++j)
        out[j] = PixelMath::truncByte(a * (l[j] + r[j]) / 2.0f + (1.0f - a) * m[j]);
}

} // namespace

void smoothImage(const QImage &srcIn, QImage &dst, float strength)
{
    if (srcIn.isNull()) {
        dst = QImage();
        return;
    }
    QImage src = srcIn.format() == QImage::Format_RGB888
        ? srcIn
        : srcIn.convertToFormat(QImage::Format_RGB888);
    const float a = strength / 3.0f * 2.0f;
    const int w = src.width();
    const int h = src.height();
    const int rowBytes = w * 3;

    // Horizontal, into a scratch copy: every byte from the second pixel to the one before the
    // last; the first and last pixels are copied.
    Scratch scratch(size_t(rowBytes) * h);
    if (!scratch.ok()) {
        dst = QImage();
        return;
    }
    uchar *cb = scratch.data();
    {
        const uchar *sb = src.constBits();
        const qsizetype sbpl = src.bytesPerLine();
        forRowBlocks(h, qint64(w) * h, true, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *s = sb + y * sbpl;
                uchar *d = cb + qsizetype(y) * rowBytes;
                memcpy(d, s, size_t(rowBytes));
                if (rowBytes > 6)
                    threeTap(s, s + 3, s + 6, d + 3, rowBytes - 6, a);
            }
        });
    }
    src = QImage(); // an in-place call may now write over the source

    // Vertical: rows 1 .. h - 2; the first and last rows keep the horizontal result.
    const View out = prepareImage(dst, QSize(w, h), QImage::Format_RGB888);
    if (!out.wbits)
        return;
    forRowBlocks(h, qint64(w) * h, true, [&](int y0, int y1) {
        for (int k = y0; k < y1; ++k) {
            const uchar *mid = cb + qsizetype(k) * rowBytes;
            uchar *d = out.wbits + k * out.bpl;
            if (k == 0 || k == h - 1)
                memcpy(d, mid, size_t(rowBytes));
            else
                threeTap(mid - rowBytes, mid, mid + rowBytes, d, rowBytes, a);
        }
    });
}

QImage downscaleHalf(const QImage &srcIn)
{
    const int outW = srcIn.width() / 2;
    const int outH = srcIn.height() / 2;
    if (outW <= 0 || outH <= 0)
        return QImage();
    const QImage src = as32Bit(srcIn);
    const int W = src.width();
    const int H = src.height();
    const float sy = float(H) / float(outH);
    const float sx = float(W) / float(outW);

    // Column pairs are the same for every row.
    std::vector<int> col0(outW), col1(outW);
    for (int j = 0; j < outW; ++j) {
        col0[j] = std::min(int(std::lround(sx * float(j))), W - 1);
        col1[j] = std::min(int(std::lround(sx * 0.5f + sx * float(j))), W - 1);
    }

    QImage out(outW, outH, QImage::Format_RGBA8888);
    const uchar *sb = src.constBits();
    uchar *ob = out.bits();
    const qsizetype sbpl = src.bytesPerLine(), obpl = out.bytesPerLine();
    forRowBlocks(outH, qint64(outW) * outH, true, [&](int y0, int y1) {
        for (int i = y0; i < y1; ++i) {
            const int r0 = std::min(int(std::lround(sy * float(i))), H - 1);
            const int r1 = std::min(int(std::lround(sy * 0.5f + sy * float(i))), H - 1);
            const uchar *row0 = sb + r0 * sbpl;
            const uchar *row1 = sb + r1 * sbpl;
            uchar *d = ob + i * obpl;
            for (int j = 0; j < outW; ++j, d += 4) {
                const uchar *p00 = row0 + col0[j] * 4, *p01 = row0 + col1[j] * 4;
                const uchar *p10 = row1 + col0[j] * 4, *p11 = row1 + col1[j] * 4;
                for (int c = 0; c < 3; ++c) {
                    const int sum = p00[c] + p01[c] + p10[c] + p11[c];
                    d[c] = roundByte(float(sum) * 0.25f);
                }
                d[3] = 255;
            }
        }
    });
    return out;
}
