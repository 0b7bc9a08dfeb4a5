#include "io/areascaler.h"

#include <algorithm>
#include <cmath>

AreaScaler::AreaScaler(const QSize &source, const QSize &target, int channels)
    : m_source(source), m_target(target), m_channels(channels)
{
    const int sw = source.width(), sh = source.height();
    const int tw = target.width(), th = target.height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0 || tw > sw || th > sh || (channels != 1 && channels != 3))
        return;
    m_out = QImage(tw, th, QImage::Format_RGB888);
    if (m_out.isNull())
        return;

    // Each output column averages the source interval [x * scale, (x + 1) * scale) by overlap.
    const double scaleX = double(sw) / tw;
    m_spans.resize(tw);
    m_weights.reserve(sw + 2 * tw);
    for (int x = 0; x < tw; ++x) {
        const double a = x * scaleX, b = (x + 1) * scaleX;
        const int first = std::min(sw - 1, int(std::floor(a)));
        const int last = std::max(first, std::min(sw - 1, int(std::ceil(b)) - 1));
        Span &span = m_spans[x];
        span.first = first;
        span.count = last - first + 1;
        span.weights = m_weights.size();
        double total = 0;
        for (int i = first; i <= last; ++i) {
            const double w = std::max(0.0, std::min(b, double(i + 1)) - std::max(a, double(i)));
            m_weights.append(float(w));
            total += w;
        }
        for (int i = 0; i < span.count; ++i)
            m_weights[span.weights + i] = total > 0 ? float(m_weights[span.weights + i] / total) : 1.0f / span.count;
    }
    m_scaleY = double(sh) / th;
    m_sum.fill(0.0f, sw * channels);
    m_next.fill(0.0f, sw * channels);
}

void AreaScaler::addRow(const uchar *row)
{
    if (!isValid() || m_row >= m_source.height())
        return;
    // A source row adds to at most two output rows, as an output row is at least one row tall.
    const double top = m_row, bottom = m_row + 1.0;
    const double end = (m_outRow + 1) * m_scaleY;
    const bool last = m_row == m_source.height() - 1;
    ++m_row;
    const int n = m_sum.size();
    float *sum = m_sum.data();
    if (bottom < end - 1e-9 && !last) {
        // Fixed blocks, which the compiler turns into vector code.
        int i = 0;
        for (; i + 16 <= n; i += 16)
            for (int k = 0; k < 16; ++k)
                sum[i + k] += float(row[i + k]);
        for (; i < n; ++i)
            sum[i] += float(row[i]);
        m_sumWeight += 1.0;
        return;
    }
    const float inside = float(std::min(bottom, end) - top);
    const float rest = float(bottom - end);
    float *next = m_next.data();
    for (int i = 0; i < n; ++i)
        sum[i] += inside * float(row[i]);
    m_sumWeight += inside;
    if (rest > 1e-6f) {
        for (int i = 0; i < n; ++i)
            next[i] = rest * float(row[i]);
        m_nextWeight = rest;
    }
    emitRow(m_outRow++);
    std::swap(m_sum, m_next);
    std::fill(m_next.begin(), m_next.end(), 0.0f);
    m_sumWeight = m_nextWeight;
    m_nextWeight = 0;
    if (last && m_sumWeight > 0)
        emitRow(m_outRow++);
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

void AreaScaler::emitRow(int y)
{
    if (y >= m_target.height())
        return;
    const float norm = m_sumWeight > 0 ? float(1.0 / m_sumWeight) : 0.0f;
    const float *sum = m_sum.constData();
    const float *weights = m_weights.constData();
    uchar *out = m_out.scanLine(y);
    auto level = [](float v) { return uchar(std::clamp(int(v + 0.5f), 0, 255)); };
    for (int x = 0; x < m_target.width(); ++x, out += 3) {
        const Span &span = m_spans[x];
        const float *w = weights + span.weights;
        if (m_channels == 1) {
            const float *p = sum + span.first;
            float g = 0;
            for (int i = 0; i < span.count; ++i)
                g += w[i] * p[i];
            out[0] = out[1] = out[2] = level(g * norm);
        } else {
            const float *p = sum + 3 * span.first;
            float r = 0, g = 0, b = 0;
            for (int i = 0; i < span.count; ++i, p += 3) {
                r += w[i] * p[0];
                g += w[i] * p[1];
                b += w[i] * p[2];
            }
            out[0] = level(r * norm);
            out[1] = level(g * norm);
            out[2] = level(b * norm);
        }
    }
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
