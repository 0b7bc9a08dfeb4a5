/*
 * Compares the toning fill with a plain QPainter fill of the same colour, mode and opacity, over a
 * picture of repeatable noise. The result must match in each pixel and keep its format.
 */
#include "testsupport.h"

#include "render/toning.h"

#include <QPainter>

// The toning fill gives the bytes of one painter over the whole picture, whichever way it goes.
class TestToning : public QObject {
    Q_OBJECT
private:
    static QImage noise(int w, int h, QImage::Format format)
    {
        QImage picture(w, h, QImage::Format_RGB888);
        quint32 state = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) {
                // The arithmetic wraps at 32 bits, and the top byte is used because the low bits
                // of such a generator repeat quickly. The seed is fixed, so the first byte is 60
                // in each run and two calls with equal arguments give equal pictures.
                state = state * 1664525u + 1013904223u;
                picture.scanLine(y)[x] = uchar(state >> 24);
            }
        return picture.convertToFormat(format);
    }

private slots:
    void fillMatchesOnePainter_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("opacity");
        const QColor colors[] = {QColor(247, 223, 136), QColor(0, 40, 255), QColor(255, 255, 255)};
        const double opacities[] = {0.01, 0.3, 0.77, 1.0};
        // 24 modes with four opacities each. The colour index moves with the mode, 0, 1, 2, 0 for
        // mode 0 and 1, 2, 0, 1 for mode 1, so no opacity is tied to one colour.
        for (int mode = QPainter::CompositionMode_SourceOver;
             mode <= QPainter::CompositionMode_Exclusion; ++mode)
            for (int i = 0; i < 4; ++i)
                QTest::addRow("mode %d, opacity %.2f", mode, opacities[i])
                    << QImage::Format_RGB888 << mode << colors[(mode + i) % 3] << opacities[i];
        QTest::newRow("32-bit, overlay") << QImage::Format_ARGB32
                                         << int(QPainter::CompositionMode_Overlay) << colors[0] << 0.5;
        QTest::newRow("32-bit, multiply") << QImage::Format_RGB32
                                          << int(QPainter::CompositionMode_Multiply) << colors[1] << 0.8;
    }
    void fillMatchesOnePainter()
    {
        QFETCH(QImage::Format, format);
        QFETCH(int, mode);
        QFETCH(QColor, color);
        QFETCH(double, opacity);
        // Rows longer than the painter's span buffer; enough pixels for the parallel path.
        const QImage picture = noise(2301, 131, format);
        QImage expected = picture.copy();
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode(mode));
            painter.setOpacity(opacity);
            painter.fillRect(expected.rect(), color);
        }
        QImage toned = picture; // shares the pixels: the fill must detach
        fillToning(toned, color, mode, opacity);
        QCOMPARE(toned.format(), expected.format());
        QCOMPARE(toned, expected);
        // Generates the noise again to prove that the fill did not write through to the shared
        // original.
        QCOMPARE(picture, noise(2301, 131, format));
    }
};

TESSARO_TEST_MAIN(TestToning)
#include "tst_toning.moc"
