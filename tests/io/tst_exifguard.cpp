/*
 * Exercises the checks on EXIF and XMP data: raw EXIF blocks go to ExifGuard::isSound, whole JPEG
 * streams to jpegHeader, XMP packets to xmpProblem, and a photo on disk through ImageReader. The
 * helpers build the input bytes in memory, and the same valid and broken blocks serve both the
 * block table and the JPEG tests. Each _data method fills the table for the test of the same name,
 * which fetches columns by name and type, so the two must change together.
 */
#include "testsupport.h"

#include <QBuffer>

#include "io/exifguard.h"
#include "io/imagereader.h"
#include "iofixtures.h"

using namespace IoFixtures;

namespace {

QByteArray smallJpeg(const QByteArray &segment = QByteArray())
{
    return jpegWithSegment(cellImage(2, 2), segment, 80);
}

// Covers both ways a value is stored: "Synth" with its NUL (6 bytes) and the rational (8 bytes)
// lie after their directories, while the orientation and "N" fit the four-byte field of the entry.
// Having Exif and GPS entries also makes tiff() add both pointer entries to IFD0.
ExifBlock validBlock()
{
    ExifBlock exif;
    exif.ascii(ExifBlock::Ifd0, 0x010F, "Synth")
        .shortValue(ExifBlock::Ifd0, 0x0112, 6)
        .rational(ExifBlock::ExifIfd, 0x829D, 28, 10)
        .ascii(ExifBlock::GpsIfd, 0x0001, "N");
    return exif;
}

// An APP1 segment whose EXIF block ends where its first directory should begin.
QByteArray brokenApp1()
{
    // The segment length 0x0010 counts itself (2), the Exif prefix (6) and the TIFF header (8), so
    // directory offset 8 is exactly the end of the block. The literal is split because the E of
    // "Exif" would otherwise be read as another digit of \x10, and the explicit size keeps the
    // embedded NULs.
    return QByteArray("\xFF\xE1\x00\x10" "Exif\0\0" "MM\0*\0\0\0\x08", 18);
}

// A block whose first directory points at itself as its Exif directory.
QByteArray loopingBlock()
{
    ExifBlock exif;
    exif.raw(ExifBlock::Ifd0, 0x8769, Long, 1, ExifBlock::le32(8));
    return exif.tiff();
}

QByteArray header(const QByteArray &jpeg, int *dropped)
{
    // QBuffer needs a modifiable array, hence the copy.
    QByteArray bytes = jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ExifGuard::jpegHeader(buffer, dropped);
}

} // namespace

class TestExifGuard : public QObject {
    Q_OBJECT
private slots:
    void blocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("sound");
        const QByteArray valid = validBlock().tiff();
        const QByteArray withThumbnail = validBlock().thumbnail(smallJpeg()).tiff();
        QTest::newRow("camera block") << valid << true;
        QTest::newRow("with thumbnail") << withThumbnail << true;
        // Eight header bytes, a zero entry count and a zero next-directory offset: 8 + 2 + 4 = 14.
        QTest::newRow("big-endian, no directories")
            << QByteArray("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("directory at the very end") << QByteArray("MM\0*\0\0\0\x08", 8) << false;
        QTest::newRow("unknown byte order") << QByteArray("XX\0*\0\0\0\x08\0\0\0\0\0\0", 14) << false;
        QTest::newRow("wrong magic") << QByteArray("II+\0\x08\0\0\0\0\0\0\0\0\0", 14) << false;
        // Twenty bytes hold the header, the entry count and only 10 of the first entry's 12 bytes.
        QTest::newRow("directory cut short") << valid.left(20) << false;
        ExifBlock farValue;
        // The four bytes land in the entry's value field, where a count of 100 makes them an
        // offset. Adding 100 to 0x7FFFFFF0 also exceeds a signed 32-bit integer.
        farValue.raw(ExifBlock::Ifd0, 0x010F, Ascii, 100, ExifBlock::le32(0x7FFFFFF0));
        QTest::newRow("value outside the block") << farValue.tiff() << false;
        ExifBlock hugeCount;
        // At 8 bytes per rational the size is 0x7FFFFFFF8, which 32 bits cut to 0xFFFFFFF8; adding
        // offset 8 would then wrap to 0 and look in range.
        hugeCount.raw(ExifBlock::Ifd0, 0x829D, Rational, 0xFFFFFFFFu, ExifBlock::le32(8));
        QTest::newRow("count overflowing the size") << hugeCount.tiff() << false;
        ExifBlock unknownType;
        unknownType.raw(ExifBlock::Ifd0, 0x010F, 99, 1, QByteArray("a\0\0\0", 4));
        QTest::newRow("unknown value type") << unknownType.tiff() << false;
        QTest::newRow("directory loop") << loopingBlock() << false;
        ExifBlock shortPointer;
        shortPointer.raw(ExifBlock::Ifd0, 0x8825, Ascii, 4, ExifBlock::le32(8));
        QTest::newRow("sub-directory pointer of wrong type") << shortPointer.tiff() << false;
        // The thumbnail is the last thing tiff() writes, so the cut leaves the directories whole
        // and only the declared thumbnail length runs 10 bytes over.
        QTest::newRow("thumbnail past the end") << withThumbnail.left(withThumbnail.size() - 10) << false;
        // The outer block is well formed; only the EXIF segment inside its thumbnail is broken.
        const QByteArray badInner = validBlock().thumbnail(smallJpeg(brokenApp1())).tiff();
        QTest::newRow("thumbnail with unsound EXIF") << badInner << false;
    }

    void blocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, sound);
        QCOMPARE(ExifGuard::isSound(reinterpret_cast<const uchar *>(block.constData()), block.size()), sound);
    }

    void jpegHeader()
    {
        const QByteArray bad = brokenApp1();
        const QByteArray good = validBlock().app1();
        const QByteArray jpeg = jpegWithSegment(cellImage(), good + bad);

        // Starts at a value no count can have, so the check also proves that the call sets it.
        int dropped = -1;
        const QByteArray kept = header(jpeg, &dropped);
        QCOMPARE(dropped, 1);
        QVERIFY(kept.startsWith("\xFF\xD8"));
        QVERIFY(kept.endsWith("\xFF\xD9"));
        QVERIFY(kept.contains(good));
        QVERIFY(!kept.contains(bad));
        QVERIFY(kept.contains("\xFF\xDA"));
        // Header only: the scan data stays behind.
        QVERIFY(kept.size() < jpeg.size() - 16);

        QCOMPARE(header(QByteArray("GIF89a"), &dropped), QByteArray());
        // A file cut inside a segment keeps the whole segments before it.
        const QByteArray end("\xFF\xD9", 2);
        // Two bytes go to the start marker, so the good segment lacks its last two and is left
        // out.
        QCOMPARE(header(jpeg.left(good.size()), &dropped), "\xFF\xD8" + end);
        // Here the good segment is complete and the cut falls six bytes into the broken one.
        QCOMPARE(header(jpeg.left(2 + good.size() + 6), &dropped), "\xFF\xD8" + good + end);
    }

    // A photo with a broken EXIF block still gives what the rest of the file holds.
    void readerSkipsUnsoundExif()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("broken.jpg");
        QImage image = cellImage();
        // 11811 dots per metre x 0.0254 is 299.9994, the 300 dpi expected below; the broken block
        // holds no resolution itself.
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        QVERIFY(writeFile(path, jpegWithSegment(image, brokenApp1())));
        TestSupport::MessageCatcher log;
        ImageReader reader;
        // The catcher and the spy must exist before start(), or they would miss the message and
        // the signal. The signal is expected once even though no metadata was found.
        QSignalSpy filled(&reader, &ImageReader::fillMeta);
        reader.setPath(path);
        reader.start();
        QVERIFY(reader.metadata().isEmpty());
        QCOMPARE(filled.count(), 1);
        QCOMPARE(reader.dpi(), 300);
        QVERIFY(log.contains("broken EXIF block skipped:"));
    }

    // The nesting of an XMP packet's elements is counted on its tags alone: comments, character
    // data, declarations and quoted attribute values hold no elements.
    void xmpDepth_data()
    {
        const auto nested = [](int depth, const QByteArray &inner = QByteArray()) {
            return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
        };
        const int limit = ExifGuard::MaxXmpDepth;
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("writable");
        QTest::newRow("at the limit") << nested(limit) << true;
        QTest::newRow("one level more") << nested(limit + 1) << false;
        QTest::newRow("siblings do not nest") << QByteArray("<a></a>").repeated(5000) << true;
        QTest::newRow("empty elements do not nest") << nested(limit - 1, QByteArray("<b/>").repeated(50)) << true;
        // The nesting is already at the limit, so counting even one of the commented tags would
        // fail the row.
        QTest::newRow("tags in a comment") << nested(limit, "<!--" + QByteArray("<c>").repeated(50) + "-->") << true;
        QTest::newRow("tags in character data") << nested(limit, "<![CDATA[" + QByteArray("<c>").repeated(50) + "]]>") << true;
        QTest::newRow("brackets in attribute values")
            << nested(limit - 1, QByteArray("<b x='>' y=\"/>\"></b>")) << true;
        QTest::newRow("a declaration and an instruction")
            << "<?xpacket begin=''?><!DOCTYPE x>" + nested(limit) + "<?xpacket end='w'?>" << true;
        // Depth is what counts, not balance: missing end tags do not hide the extra level.
        QTest::newRow("left open, too deep") << QByteArray("<a>").repeated(limit + 1) << false;
        QTest::newRow("a tag left open") << QByteArray("<a x='") << true;
    }
    void xmpDepth()
    {
        QFETCH(QByteArray, packet);
        QFETCH(bool, writable);
        // An empty result means no problem was found.
        QCOMPARE(ExifGuard::xmpProblem(packet.constData(), packet.size(), false).isEmpty(), writable);
        // A JPEG takes the same packets while they fit its segment.
        QCOMPARE(ExifGuard::xmpProblem(packet.constData(), packet.size(), true).isEmpty(),
                 writable && packet.size() <= ExifGuard::MaxJpegXmp);
    }
};

TESSARO_TEST_MAIN(TestExifGuard)
#include "tst_exifguard.moc"
