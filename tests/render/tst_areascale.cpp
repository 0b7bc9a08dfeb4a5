/*
 * Compares areaScaledRgb with a slow reference that weights each source pixel by the part of it
 * lying under the output pixel. Both shrink the same gradient image, and the results may differ by
 * one level per channel, which leaves room for rounding. Requests it does not serve, such as
 * enlarging, must return a null image.
 */
#include "testsupport.h"

#include <cmath>

#include "render/areascale.h"

namespace {

// The mean over each output pixel's footprint, in double precision.
QImage exactAreaMean(const QImage &source, const QSize &size)
{
    QImage out(size, QImage::Format_RGB888);
    // Source pixels per output pixel, often not whole: 1001 to 80 gives 12.5125, so footprints end
    // inside a pixel.
    const double sx = double(source.width()) / size.width();
    const double sy = double(source.height()) / size.height();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum[3] = {0, 0, 0};
            double total = 0;
            const double x0 = x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
            // The check against the height is for rounding: y1 of the last row can land just above
            // it, and ceil would then ask for a row past the image.
            for (int j = int(y0); j < std::ceil(y1) && j < source.height(); ++j) {
                // The share of row j inside the footprint, at most 1. From 667 rows to 53, output
                // row 0 takes rows 0 to 11 whole and about 0.585 of row 12.
                const double wy = std::min(y1, j + 1.0) - std::max(y0, double(j));
                const uchar *line = source.constScanLine(j);
                for (int i = int(x0); i < std::ceil(x1) && i < source.width(); ++i) {
                    const double w = wy * (std::min(x1, i + 1.0) - std::max(x0, double(i)));
                    total += w;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * line[3 * i + c];
                }
            }
            // Dividing by the weights really added, not by sx * sy, keeps the mean right where the
            // bounds cut off a sliver.
            for (int c = 0; c < 3; ++c)
                out.scanLine(y)[3 * x + c] = uchar(std::lround(sum[c] / total));
        }
    }
    return out;
}

} // namespace

class TestAreaScale : public QObject {
    Q_OBJECT
private slots:
    void matchesTheAreaMean_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("whole factor") << QSize(600, 400) << QSize(60, 40);
        QTest::newRow("fractional factor") << QSize(1001, 667) << QSize(80, 53);
        QTest::newRow("one direction only") << QSize(300, 20) << QSize(37, 20);
        QTest::newRow("to one pixel") << QSize(50, 30) << QSize(1, 1);
        QTest::newRow("same size") << QSize(16, 9) << QSize(16, 9);
    }

    void matchesTheAreaMean()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const QImage image = TestSupport::gradientImage(source.width(), source.height());
        const QImage scaled = areaScaledRgb(image, target);
        QCOMPARE(scaled.size(), target);
        QCOMPARE(scaled.format(), QImage::Format_RGB888);
        QVERIFY(TestSupport::maxChannelDifference(scaled, exactAreaMean(image, target)) <= 1);
        // At equal sizes each footprint is exactly one pixel, so not even a difference of one
        // level is accepted.
        if (source == target)
            QCOMPARE(scaled, image);
    }

    void refusesWhatItCannotDo_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QSize>("target");
        // One direction that grows is enough for a refusal; the height here stays at 10.
        QTest::newRow("larger") << TestSupport::gradientImage(10, 10) << QSize(11, 10);
        QTest::newRow("empty target") << TestSupport::gradientImage(10, 10) << QSize(0, 5);
        QTest::newRow("not RGB888") << TestSupport::gradientImage(10, 10, QImage::Format_ARGB32) << QSize(5, 5);
        QTest::newRow("null source") << QImage() << QSize(1, 1);
    }

    void refusesWhatItCannotDo()
    {
        QFETCH(QImage, source);
        QFETCH(QSize, target);
        QVERIFY(areaScaledRgb(source, target).isNull());
    }
};

TESSARO_TEST_MAIN(TestAreaScale)
#include "tst_areascale.moc"
