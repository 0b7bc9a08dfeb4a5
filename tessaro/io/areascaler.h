#pragma once
// Downscaling by area averaging that never holds more than the output and a few source rows: the
// reduced road of opening streams decoded rows through it, and the size limit falls back on it
// when the toolkit's smooth scaling cannot allocate its full-size working copy.

#include <QImage>
#include <QSize>
#include <QVector>

class AreaScaler {
public:
    // `target` must not be larger than `source` on either side; rows come with `channels` bytes
    // a pixel: 3 (R, G, B) or 1 (grey, repeated into R, G and B of the result). isValid() tells
    // whether the output could be allocated.
    AreaScaler(const QSize &source, const QSize &target, int channels = 3);

    bool isValid() const { return !m_out.isNull(); }
    // The next source row of `source.width()` pixels. Rows past the source's height are ignored.
    void addRow(const uchar *row);
    // The 24-bit RGB result; complete once every source row has been added.
    QImage result() const { return m_out; }
    // Source rows taken so far.
    int rowsTaken() const { return m_row; }
    // Ends a source that stopped early: output rows not yet finished become `level` grey.
    void fillRemaining(uchar level);

private:
    struct Span {
        int first = 0;
        int count = 0;
        int weights = 0; // index of the first weight in m_weights
    };

    void emitRow(int y);

    QSize m_source;
    QSize m_target;
    int m_channels = 3;
    QVector<Span> m_spans;    // per output column
    QVector<float> m_weights; // horizontal weights, each span's summing to 1
    // Source rows summed by their vertical overlap: the output row being gathered and the part of
    // a straddling source row that belongs to the next one.
    QVector<float> m_sum;
    QVector<float> m_next;
    double m_sumWeight = 0;
    double m_nextWeight = 0;
    double m_scaleY = 1; // source rows per output row
    int m_row = 0;       // source rows taken
    int m_outRow = 0;    // output rows finished
    QImage m_out;
};

namespace ImageOpen {

// `image` scaled down to `target` by area averaging, converting a band of rows at a time: no
// full-size copy is made. A null image when the output cannot be allocated or the target is not
// within the image's size.
QImage scaleBounded(const QImage &image, const QSize &target);

} // namespace ImageOpen
