/*
 * Shrinks an image by taking weighted means along one axis at a time. For each axis, coverage
 * works out which source indices an output index covers and with what shares, kept in one flat
 * array that the spans point into. The parallel loop only reads these lists. It blends whole
 * source rows into one line of floats, then blends runs of pixels of that line, so rounding to
 * bytes happens just once, at the end.
 */
#include "render/areascale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source indices one output column (or row) covers, with their shares summing to 1.
struct Span {
    int first = 0;
    int count = 0;
    int weight = 0; // index of the first share in the weight list
};

// With 5 source and 2 target indices the step is 2.5. Output 0 covers indices 0, 1 and 2 with
// shares 0.4, 0.4 and 0.2; output 1 covers 2, 3 and 4 with 0.2, 0.4 and 0.4.
void coverage(int sourceCount, int targetCount, std::vector<Span> &spans, std::vector<float> &weights)
{
    const double step = double(sourceCount) / double(targetCount);
    spans.resize(size_t(targetCount));
    weights.clear();
    for (int i = 0; i < targetCount; ++i) {
        const double start = i * step;
        const double end = std::min(start + step, double(sourceCount));
        const int first = std::min(int(start), sourceCount - 1);
        // An end on a whole number, such as 3.0, leaves out index 3; the outer max keeps at least
        // one index in the span.
        const int last = std::max(first, std::min(int(std::ceil(end)) - 1, sourceCount - 1));
        spans[size_t(i)] = {first, last - first + 1, int(weights.size())};
        for (int j = first; j <= last; ++j) {
            const double share = std::min(end, j + 1.0) - std::max(start, double(j));
            weights.push_back(float(std::max(share, 0.0) / step));
        }
    }
}

} // namespace

QImage areaScaledRgb(const QImage &source, const QSize &size)
{
    const int sw = source.width();
    const int sh = source.height();
    const int tw = size.width();
    const int th = size.height();
    // A null source fails the format test too. Refusing enlargement keeps the step at 1 or more.
    if (source.format() != QImage::Format_RGB888 || tw <= 0 || th <= 0 || tw > sw || th > sh)
        return QImage();
    QImage target(size, QImage::Format_RGB888);
    if (target.isNull())
        return target;

    std::vector<Span> columns, rows;
    std::vector<float> columnWeights, rowWeights;
    coverage(sw, tw, columns, columnWeights);
    coverage(sh, th, rows, rowWeights);
    const int lineLength = sw * 3;
    const uchar *const sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar *const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();

    // The covered source rows are summed first, then each sum is reduced along the row.
#pragma omp parallel if (qint64(sw) * sh >= 256 * 1024)
    {
        // One line per thread, reused for its rows, so it still holds the previous row's sums when
        // a new row starts.
        std::vector<float> sum(static_cast<size_t>(lineLength));
#pragma omp for schedule(dynamic, 8)
        for (int y = 0; y < th; ++y) {
            const Span &row = rows[size_t(y)];
            // The first covered row sets the sums (the same values as adding it to zeros).
            float *acc = sum.data();
            {
                const float share = rowWeights[size_t(row.weight)];
                const uchar *line = sourceBits + row.first * sourceStride;
                for (int i = 0; i < lineLength; ++i)
                    acc[i] = line[i] * share;
            }
            for (int j = 1; j < row.count; ++j) {
                const float share = rowWeights[size_t(row.weight + j)];
                const uchar *line = sourceBits + (row.first + j) * sourceStride;
                for (int i = 0; i < lineLength; ++i)
                    acc[i] += line[i] * share;
            }
            uchar *out = targetBits + y * targetStride;
            for (int x = 0; x < tw; ++x, out += 3) {
                const Span &column = columns[size_t(x)];
                const float *pixel = acc + column.first * 3;
                const float *share = columnWeights.data() + column.weight;
                float r = 0, g = 0, b = 0;
                for (int i = 0; i < column.count; ++i, pixel += 3) {
                    r += pixel[0] * share[i];
                    g += pixel[1] * share[i];
                    b += pixel[2] * share[i];
                }
                // Adding 0.5 before the cut rounds to nearest; the clamp catches sums that inexact
                // shares carry past 255.
                out[0] = uchar(std::clamp(int(r + 0.5f), 0, 255));
                out[1] = uchar(std::clamp(int(g + 0.5f), 0, 255));
                out[2] = uchar(std::clamp(int(b + 0.5f), 0, 255));
            }
        }
    }
    return target;
}
