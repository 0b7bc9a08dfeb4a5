/*
 * Checks that an image packed by PackedPicture::pack() comes back from unpack() byte for byte, and
 * that the images PackedPictures::standIn() makes can take the place of real ones inside a Preset
 * until they are unpacked. grainy() makes repeatable noisy images, so the expected bytes need no
 * sample files. The last test follows ownership instead of pixels: a weak pointer watches the
 * packed data while the images that refer to it are copied, unpacked and destroyed.
 */
#include "testsupport.h"

#include <QColorSpace>

#include "presets/packedpicture.h"
#include "presets/preset.h"

namespace {

// Grain over gradients, and every byte of each row written, row padding included.
QImage grainy(QSize size, QImage::Format format, quint32 seed)
{
    // A new QImage holds undefined bytes, so the inner loop runs to bytesPerLine(), not to the
    // width in bytes. 301 RGB888 pixels take 903 bytes of a 904-byte row, and the last byte must
    // be known too before allBytes() can compare it.
    QImage image(size, format);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i) {
            // quint32 arithmetic wraps, so the sequence is the same on each run. The top four bits
            // add 0 to 15 to the gradient: seed 11 first becomes 1032213998, whose top bits are 3,
            // so the first byte is 0 + 3.
            seed = seed * 1664525u + 1013904223u;
            row[i] = uchar((i * 3 + y * 5) / 7 + (seed >> 28));
        }
    }
    return image;
}

// Copies the whole buffer, because QImage's own == compares pixels and passes over the bytes that
// pad a row.
QByteArray allBytes(const QImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
}

} // namespace

class TestPackedPicture : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        // The row "a band and one row" is 65 high, which takes a band as 64 rows; 257 rows are
        // then four bands and one row. Grey 77 wide and indexed 33 wide have three padding bytes a
        // row.
        QTest::newRow("RGB888, padded rows, several bands") << QSize(301, 257) << int(QImage::Format_RGB888);
        QTest::newRow("one pixel") << QSize(1, 1) << int(QImage::Format_RGB888);
        QTest::newRow("one row") << QSize(999, 1) << int(QImage::Format_RGB888);
        QTest::newRow("a band and one row") << QSize(20, 65) << int(QImage::Format_RGB888);
        QTest::newRow("ARGB32") << QSize(130, 70) << int(QImage::Format_ARGB32);
        QTest::newRow("grey") << QSize(77, 129) << int(QImage::Format_Grayscale8);
        QTest::newRow("indexed") << QSize(33, 17) << int(QImage::Format_Indexed8);
    }

    // Unpacking gives every byte back, padding included, with what the image carries besides.
    void roundTrip()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QImage image = grainy(size, QImage::Format(format), 11);
        // The bytes can be any index from 0 to 255, so the table needs all 256 entries.
        if (image.format() == QImage::Format_Indexed8) {
            QVector<QRgb> table;
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, 255 - i, i / 2));
            image.setColorTable(table);
        }
        // The two resolutions differ so that swapped axes would show. All of this is set before
        // pack(), since changing the image later could change the cacheKey() compared below.
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(5906);
        image.setText(QStringLiteral("Comment"), QStringLiteral("harbour at dawn"));
        image.setColorSpace(QColorSpace::AdobeRgb);

        const auto packed = PackedPicture::pack(image);
        QVERIFY(packed);
        QCOMPARE(packed->key(), image.cacheKey());
        QCOMPARE(packed->size(), image.size());
        QVERIFY(packed->bytes() > 0);
        // back stays alive to the end of the test. Its buffer therefore cannot be reused, and a
        // different address from a second unpack() proves a second image.
        const QImage back = packed->unpack();
        QCOMPARE(back.format(), image.format());
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.bytesPerLine(), image.bytesPerLine());
        QVERIFY(allBytes(back) == allBytes(image));
        QCOMPARE(back, image);
        QCOMPARE(back.colorTable(), image.colorTable());
        QCOMPARE(back.dotsPerMeterX(), 11811);
        QCOMPARE(back.dotsPerMeterY(), 5906);
        QCOMPARE(back.text(QStringLiteral("Comment")), QStringLiteral("harbour at dawn"));
        QCOMPARE(back.colorSpace(), image.colorSpace());
        // A fresh image each time: the packed bytes are not used up.
        QVERIFY(packed->unpack().constBits() != back.constBits());
        QCOMPARE(packed->unpack(), image);
    }

    // A photo's grain packs to well under its size.
    void photoPacksSmaller()
    {
        const QImage image = grainy(QSize(1200, 800), QImage::Format_RGB888, 3);
        const auto packed = PackedPicture::pack(image);
        QVERIFY(packed);
        // 1200 x 800 x 3 is 2880000 bytes, so the limit is 2160000. The noise fills about four of
        // the eight bits in a byte, which leaves room below three quarters.
        QVERIFY(packed->bytes() < image.sizeInBytes() * 3 / 4);
    }

    void nothingToPack()
    {
        // pack() answers with a null pointer for an image without pixels and for one bit a pixel,
        // so its result has to be tested before use.
        QVERIFY(!PackedPicture::pack(QImage()));
        QVERIFY(!PackedPicture::pack(QImage(8, 8, QImage::Format_Mono)));
    }

    // A stand-in keeps its packed picture while any copy of it lives; a snapshot's stand-ins come
    // back as their pictures, one shared image for the fields that stood in for one picture.
    void standInsAndSnapshots()
    {
        const QImage photo = grainy(QSize(64, 40), QImage::Format_RGB888, 5);
        const QImage layer = grainy(QSize(64, 40), QImage::Format_ARGB32, 6);
        // Declared outside the block so that it can still be asked after all owners inside are
        // gone.
        std::weak_ptr<const PackedPicture> watched;
        {
            auto packedPhoto = PackedPicture::pack(photo);
            watched = packedPhoto;
            Preset snapshot;
            snapshot.originImg = PackedPictures::standIn(packedPhoto);
            // A plain QImage copy. Both fields now refer to the same packed photo, which is what
            // lets unpack() give them one shared buffer further down.
            snapshot.mainImg = snapshot.originImg;
            snapshot.coloringImg = PackedPictures::standIn(PackedPicture::pack(layer));
            snapshot.sourceImg = photo;
            packedPhoto.reset();
            QVERIFY(!watched.expired());
            QCOMPARE(PackedPictures::packedOf(snapshot.mainImg), watched.lock());
            QVERIFY(!PackedPictures::packedOf(photo));
            // A tiny real image must not be mistaken for one that refers to packed data.
            QVERIFY(!PackedPictures::packedOf(QImage(1, 1, QImage::Format_RGB32)));
            // The key is that of the photo whether the field holds the photo itself or its
            // replacement, and 0 for a null image.
            QCOMPARE(PackedPictures::key(snapshot.mainImg), photo.cacheKey());
            QCOMPARE(PackedPictures::key(snapshot.sourceImg), photo.cacheKey());
            QCOMPARE(PackedPictures::key(snapshot.mainFileImg), qint64(0));
            QVERIFY(PackedPictures::holdsPacked(snapshot));

            Preset copy = snapshot;
            QVERIFY(PackedPictures::unpack(copy));
            QVERIFY(!PackedPictures::holdsPacked(copy));
            QCOMPARE(copy.originImg, photo);
            QCOMPARE(copy.mainImg.constBits(), copy.originImg.constBits());
            QCOMPARE(copy.coloringImg, layer);
            QCOMPARE(copy.sourceImg.constBits(), photo.constBits());
            QVERIFY(copy.mainFileImg.isNull());
            // The snapshot copied from keeps its stand-ins.
            QVERIFY(PackedPictures::holdsPacked(snapshot));
            // Nothing packed: nothing changes.
            QVERIFY(PackedPictures::unpack(copy));
            QCOMPARE(copy.mainImg, photo);
        }
        // The last stand-in gone, the packed picture goes.
        QVERIFY(watched.expired());
    }
};

// The .moc include below is needed because a Q_OBJECT class is declared in a .cpp file; without it
// the meta-object code would be missing at link time.
TESSARO_TEST_MAIN(TestPackedPicture)
#include "tst_packedpicture.moc"
