#include "testsupport.h"

#include "app/largeimage.h"

#include <QColorSpace>

class TestLargeImage : public QObject {
    Q_OBJECT
private slots:
    // Small and whole-photo sizes, odd widths (padded rows) and the formats the renders use: the
    // image has QImage's own layout, so code that walks rows by bytesPerLine sees no difference.
    void layoutIsQImages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::newRow("small RGB888") << QSize(33, 7) << int(QImage::Format_RGB888);
        QTest::newRow("large RGB888, odd width") << QSize(2001, 1000) << int(QImage::Format_RGB888);
        QTest::newRow("large ARGB32") << QSize(1203, 1001) << int(QImage::Format_ARGB32);
        QTest::newRow("large grey, odd width") << QSize(4099, 1100) << int(QImage::Format_Grayscale8);
    }

    void layoutIsQImages()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        const QImage::Format f = QImage::Format(format);
        QImage image = LargeImage::create(size, f);
        const QImage plain(size, f);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), f);
        QCOMPARE(image.bytesPerLine(), plain.bytesPerLine());

        // Writable in place, and an ordinary shared image: writing a copy leaves it alone.
        // Greys: every format holds them exactly.
        const QColor light(200, 200, 200), dark(60, 60, 60), middle(120, 120, 120);
        image.fill(light);
        const uchar *pixels = image.constBits();
        image.setPixelColor(size.width() - 1, size.height() - 1, dark);
        QCOMPARE(image.constBits(), pixels);
        QImage shared = image;
        shared.setPixelColor(0, 0, middle);
        QCOMPARE(image.pixelColor(0, 0), light);
        QCOMPARE(shared.pixelColor(0, 0), middle);
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), dark);

        // A deep copy keeps pixels and resolution and owns its buffer.
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(5906);
        image.setColorSpace(QColorSpace::SRgb);
        QImage copy = LargeImage::copy(image);
        QCOMPARE(copy, image);
        QCOMPARE(copy.dotsPerMeterX(), 11811);
        QCOMPARE(copy.dotsPerMeterY(), 5906);
        QCOMPARE(copy.colorSpace(), image.colorSpace());
        QVERIFY(copy.constBits() != image.constBits());
        copy.fill(Qt::black);
        QCOMPARE(image.pixelColor(1, 1), light);
    }

    void nothingToMakeGivesNull()
    {
        QVERIFY(LargeImage::create(QSize(), QImage::Format_RGB888).isNull());
        QVERIFY(LargeImage::create(QSize(0, 100), QImage::Format_RGB888).isNull());
        QVERIFY(LargeImage::create(QSize(100, 100), QImage::Format_Invalid).isNull());
        QVERIFY(LargeImage::copy(QImage()).isNull());
    }
};

TESSARO_TEST_MAIN(TestLargeImage)
#include "tst_largeimage.moc"
