#include "io/areascaler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A large output in pages of 2 MiB where the kernel allows it: faulting in a 5120 x 5120 picture
// 4 KiB at a time took longer than averaging it down (0.64 s of CPU against 0.01 to 0.3 s).
QImage largePageImage(int width, int height)
{
    constexpr size_t Large = size_t(2) << 20;
    const qint64 bytesPerLine = (qint64(width) * 3 + 3) / 4 * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    if (bytes < 4 * Large || bytesPerLine > INT_MAX)
        return QImage(width, height, QImage::Format_RGB888);
    const size_t rounded = (bytes + Large - 1) / Large * Large;
    void *data = nullptr;
    if (posix_memalign(&data, Large, rounded) != 0)
        return QImage();
    madvise(data, rounded, MADV_HUGEPAGE);
    QImage image(static_cast<uchar *>(data), width, height, int(bytesPerLine), QImage::Format_RGB888,
                 [](void *p) { std::free(p); }, data);
    if (image.isNull())
        std::free(data);
    return image;
}

} // namespace

AreaScaler::AreaScaler(const QSize &source, const QSize &target, int channels)
    : m_source(source), m_target(target), m_channels(channels)
{
    const int sw = source.width(), sh = source.height();
    const int tw = target.width(), th = target.height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0 || tw > sw || th > sh || (channels != 1 && channels != 3))
        return;
    // Output column x covers [x * sw, (x + 1) * sw) and source column i covers [i * tw, (i + 1) * tw):
    // the overlaps are exact, and every span is read with the same number of taps so the inner
    // loop has a fixed length.
    QVector<int> counts(tw);
    for (int x = 0; x < tw; ++x) {
        const qint64 a = qint64(x) * sw, b = qint64(x + 1) * sw;
        counts[x] = int((b - 1) / tw - a / tw + 1);
        m_taps = std::max(m_taps, counts[x]);
    }
    m_first.resize(tw);
    m_weights.fill(0.0f, tw * m_taps);
    for (int x = 0; x < tw; ++x) {
        const qint64 a = qint64(x) * sw, b = qint64(x + 1) * sw;
        const int first = int(a / tw);
        const int start = std::min(first, sw - m_taps);
        m_first[x] = start;
        float *w = m_weights.data() + qint64(x) * m_taps + (first - start);
        for (int k = 0; k < counts[x]; ++k) {
            const qint64 i = first + k;
            const qint64 overlap = std::min(b, (i + 1) * tw) - std::max(a, i * tw);
            w[k] = float(double(overlap) / double(sw));
        }
    }
    const int n = sw * channels;
    m_short.fill(0, n);
    m_top.fill(0, n);
    m_gathered.fill(0.0f, n + 1); // a lane past the last pixel for the vector loop
    m_out = largePageImage(tw, th);
}

void AreaScaler::addWhole(const uchar *row)
{
    const int n = m_short.size();
    quint16 *sum = m_short.data();
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        __m128i *s = reinterpret_cast<__m128i *>(sum + i);
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; i < n; ++i)
        sum[i] += row[i];
    // 257 rows of 255 are the most 16 bits hold.
    if (++m_shortRows == 257)
        flushShort();
}

void AreaScaler::flushShort()
{
    const int n = m_short.size();
    if (!m_longUsed) {
        m_long.fill(0, n);
        m_longUsed = true;
    }
    quint32 *sum = m_long.data();
    const quint16 *part = m_short.constData();
    for (int i = 0; i < n; ++i)
        sum[i] += part[i];
    std::fill(m_short.begin(), m_short.end(), quint16(0));
    m_shortRows = 0;
}

void AreaScaler::addRow(const uchar *row)
{
    if (!isValid() || m_row >= m_source.height())
        return;
    const qint64 sh = m_source.height(), th = m_target.height();
    const qint64 y = m_row++;
    const qint64 end = (m_outRow + 1) * sh;
    const qint64 rowEnd = (y + 1) * th;
    if (rowEnd < end) {
        addWhole(row);
        return;
    }
    // The row holds the output row's lower boundary (a row is never taller than an output row, so
    // it holds one at most): its upper share closes this output row, the rest opens the next one.
    const qint64 rest = rowEnd - end;
    emitRow(row, th - rest);
    ++m_outRow;
    m_topShare = rest;
    if (rest > 0)
        std::memcpy(m_top.data(), row, size_t(m_top.size()));
}

namespace {

inline uchar level(float v)
{
    return uchar(std::clamp(int(v + 0.5f), 0, 255));
}

// The taps are a template argument for the common small reductions, so the inner loop unrolls.
template <int Taps>
void columnsRgb(const float *gathered, const int *first, const float *weights, int taps, int width, uchar *out)
{
    const int k = Taps > 0 ? Taps : taps;
#if defined(__SSE2__)
    // R, G and B of a pixel in one vector; the fourth lane reads the next pixel (or the padding
    // after the row) and is dropped. Same operations in the same order as the plain loop.
    const __m128 half = _mm_set1_ps(0.5f);
    for (int x = 0; x < width; ++x, out += 3, weights += k) {
        const float *p = gathered + 3 * first[x];
        __m128 sum = _mm_setzero_ps();
        for (int i = 0; i < k; ++i, p += 3)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weights[i]), _mm_loadu_ps(p)));
        __m128i v = _mm_cvttps_epi32(_mm_add_ps(sum, half));
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        const quint32 bytes = quint32(_mm_cvtsi128_si32(v));
        out[0] = uchar(bytes);
        out[1] = uchar(bytes >> 8);
        out[2] = uchar(bytes >> 16);
    }
#else
    for (int x = 0; x < width; ++x, out += 3, weights += k) {
        const float *p = gathered + 3 * first[x];
        float r = 0, g = 0, b = 0;
        for (int i = 0; i < k; ++i, p += 3) {
            r += weights[i] * p[0];
            g += weights[i] * p[1];
            b += weights[i] * p[2];
        }
        out[0] = level(r);
        out[1] = level(g);
        out[2] = level(b);
    }
#endif
}

template <int Taps>
void columnsGrey(const float *gathered, const int *first, const float *weights, int taps, int width, uchar *out)
{
    const int k = Taps > 0 ? Taps : taps;
    for (int x = 0; x < width; ++x, out += 3, weights += k) {
        const float *p = gathered + first[x];
        float v = 0;
        for (int i = 0; i < k; ++i)
            v += weights[i] * p[i];
        out[0] = out[1] = out[2] = level(v);
    }
}

} // namespace

void AreaScaler::emitRow(const uchar *bottom, qint64 bottomShare)
{
    if (m_outRow >= m_target.height())
        return;
    // Vertical average: whole rows count th units each, the straddling rows their share; sh units
    // in all.
    const double sh = m_source.height();
    const float whole = float(m_target.height() / sh);
    const float top = float(m_topShare / sh);
    const float low = float(bottomShare / sh);
    const int n = m_short.size();
    float *g = m_gathered.data();
    const uchar *above = m_top.constData();
    if (m_longUsed) {
        flushShort();
        const quint32 *sum = m_long.constData();
        for (int i = 0; i < n; ++i)
            g[i] = float(sum[i]) * whole + float(above[i]) * top + float(bottom[i]) * low;
        m_longUsed = false;
    } else {
        const quint16 *sum = m_short.constData();
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128 ww = _mm_set1_ps(whole), wt = _mm_set1_ps(top), wl = _mm_set1_ps(low);
        auto widen = [&zero](__m128i eight16, int half) {
            return _mm_cvtepi32_ps(half ? _mm_unpackhi_epi16(eight16, zero) : _mm_unpacklo_epi16(eight16, zero));
        };
        for (; i + 8 <= n; i += 8) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sum + i));
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(above + i)), zero);
            const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bottom + i)), zero);
            for (int h = 0; h < 2; ++h) {
                const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(widen(s, h), ww), _mm_mul_ps(widen(a, h), wt)),
                                            _mm_mul_ps(widen(b, h), wl));
                _mm_storeu_ps(g + i + 4 * h, v);
            }
        }
#endif
        for (; i < n; ++i)
            g[i] = float(sum[i]) * whole + float(above[i]) * top + float(bottom[i]) * low;
    }
    std::fill(m_short.begin(), m_short.end(), quint16(0));
    m_shortRows = 0;

    uchar *out = m_out.scanLine(m_outRow);
    const int *first = m_first.constData();
    const float *w = m_weights.constData();
    const int tw = m_target.width();
    auto columns = m_channels == 1 ? &columnsGrey<0> : &columnsRgb<0>;
    switch (m_taps) {
    case 1: columns = m_channels == 1 ? &columnsGrey<1> : &columnsRgb<1>; break;
    case 2: columns = m_channels == 1 ? &columnsGrey<2> : &columnsRgb<2>; break;
    case 3: columns = m_channels == 1 ? &columnsGrey<3> : &columnsRgb<3>; break;
    case 4: columns = m_channels == 1 ? &columnsGrey<4> : &columnsRgb<4>; break;
    case 5: columns = m_channels == 1 ? &columnsGrey<5> : &columnsRgb<5>; break;
    case 6: columns = m_channels == 1 ? &columnsGrey<6> : &columnsRgb<6>; break;
    case 7: columns = m_channels == 1 ? &columnsGrey<7> : &columnsRgb<7>; break;
    case 8: columns = m_channels == 1 ? &columnsGrey<8> : &columnsRgb<8>; break;
    default: break;
    }
    columns(g, first, w, m_taps, tw, out);
}

void AreaScaler::fillRemaining(uchar level)
{
    if (!isValid())
        return;
    for (int y = m_outRow; y < m_target.height(); ++y)
        std::fill_n(m_out.scanLine(y), 3 * m_target.width(), level);
    m_outRow = m_target.height();
    m_row = m_source.height();
}

namespace ImageOpen {

QImage scaleBounded(const QImage &image, const QSize &target)
{
    if (image.isNull())
        return QImage();
    AreaScaler scaler(image.size(), target);
    if (!scaler.isValid())
        return QImage();
    // Bands of about 4 MiB of 24-bit rows, converted one at a time.
    const int band = std::max(1, int((qint64(4) << 20) / (qint64(image.width()) * 3)));
    for (int y = 0; y < image.height(); y += band) {
        const int rows = std::min(band, image.height() - y);
        QImage part = image.copy(0, y, image.width(), rows);
        if (part.format() != QImage::Format_RGB888)
            part = part.convertToFormat(QImage::Format_RGB888);
        if (part.isNull())
            return QImage();
        for (int i = 0; i < rows; ++i)
            scaler.addRow(part.constScanLine(i));
    }
    QImage out = scaler.result();
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

} // namespace ImageOpen
