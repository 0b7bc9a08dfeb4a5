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
    void addWhole(const uchar *row);
    void flushShort();
    void emitRow(const uchar *bottom, qint64 bottomShare);

    // Vertical overlaps are counted exactly in integers: source row y covers [y * th, (y + 1) * th)
    // and output row j covers [j * sh, (j + 1) * sh), so each output row gathers sh units.
    QSize m_source;
    QSize m_target;
    int m_channels = 3;
    int m_taps = 1;           // source columns read per output column, short spans padded
    QVector<int> m_first;     // per output column, its first source column
    QVector<float> m_weights; // m_taps per output column, each span's summing to 1
    // Whole source rows of the output row being gathered: 16-bit sums while 257 rows fit, then
    // carried into the 32-bit ones (only for reductions beyond 257 rows to one).
    QVector<quint16> m_short;
    QVector<quint32> m_long;
    int m_shortRows = 0;
    bool m_longUsed = false;
    // The source row straddling the boundary above, and its share of the output row being gathered.
    QVector<uchar> m_top;
    qint64 m_topShare = 0;
    QVector<float> m_gathered; // the output row averaged vertically, before the columns
    int m_row = 0;    // source rows taken
    int m_outRow = 0; // output rows finished
    QImage m_out;
};

namespace ImageOpen {

// `image` scaled down to `target` by area averaging, converting a band of rows at a time: no
// full-size copy is made. A null image when the output cannot be allocated or the target is not
// within the image's size.
QImage scaleBounded(const QImage &image, const QSize &target);

} // namespace ImageOpen
