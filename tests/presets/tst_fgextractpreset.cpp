/*
 * Checks how images are packed into byte arrays and how the extraction state built on them keeps,
 * drops, restores and compares them. Rle::compress32() and Rle::decompress() are tested alone
 * first, on good and malformed data; most state tests then start from filledState() and change it
 * or a copy. The state holds five images twice, plain and compressed: compressAll() goes one way,
 * decompressMasks() the other. For these five, isEqual() looks at the compressed side, so an
 * edited image counts only after it is compressed again.
 */
#include "testsupport.h"

#include <QtEndian>
#include <functional>

#include "presets/rle.h"
#include "presets/fgextractpreset.h"

using Mutation = std::function<void(FgExtractPreset &)>;
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(QImage::Format)

namespace {

// Every pixel different, so a shifted or swapped row shows.
QImage patternImage(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(0);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        // Bytes that hold pixels, rounded up: 5 pixels take 5 bytes at 8 bits and 20 at 32 bits.
        // The loop stops there and does not write the row padding.
        const int used = (width * image.depth() + 7) / 8;
        for (int x = 0; x < used; ++x)
            row[x] = uchar(17 * y + 3 * x + 1);
    }
    return image;
}

// Uncompressed stored form: pixel rows, then width and height, compressed like the real thing.
QByteArray storedForm(const QByteArray &pixels, qint32 width, qint32 height)
{
    // Width, then height, each as four little-endian bytes. qCompress() puts its own length header
    // in front, which qUncompress() expects.
    char tail[8];
    qToLittleEndian<qint32>(width, tail);
    qToLittleEndian<qint32>(height, tail + 4);
    return qCompress(pixels + QByteArray(tail, 8), 1);
}

// A state with all five images, compressed, and the step-3 values set.
FgExtractPreset filledState()
{
    FgExtractPreset s;
    s.mask = patternImage(5, 3, QImage::Format_Grayscale8);
    s.maskSmoothed = patternImage(6, 3, QImage::Format_Grayscale8);
    s.maskPainted = patternImage(7, 4, QImage::Format_Grayscale8);
    s.maskObject = patternImage(3, 2, QImage::Format_Grayscale8);
    s.lines = patternImage(5, 3, QImage::Format_ARGB32);
    // Has to follow the five images, as it packs what they hold at this moment. object is compared
    // as a plain image, so it can be set afterwards.
    s.compressAll();
    s.object = patternImage(3, 2, QImage::Format_ARGB32);
    s.currStep = 2;
    s.rect = QRect(1, 2, 30, 40);
    s.currRect = QRectF(10.5, 20.25, 300, 200);
    s.angle = 12.0f;
    s.bgColor = {10, 20, 30};
    s.toneColor = {40, 50, 60};
    s.toneMode = 1;
    s.bgPath = QStringLiteral("backgrounds/beach.jpg");
    return s;
}

} // namespace

class TestFgExtractPreset : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("grey 5x3, padded rows") << patternImage(5, 3, QImage::Format_Grayscale8) << QImage::Format_Grayscale8;
        // QImage aligns its rows to 4 bytes: 8 grey pixels fill a row exactly, 5 need 3 bytes of
        // padding, and 7 RGB888 pixels use 21 of 24 bytes.
        QTest::newRow("grey 8x2, no padding") << patternImage(8, 2, QImage::Format_Grayscale8) << QImage::Format_Grayscale8;
        QTest::newRow("grey 1x1") << patternImage(1, 1, QImage::Format_Grayscale8) << QImage::Format_Grayscale8;
        QTest::newRow("argb 5x3") << patternImage(5, 3, QImage::Format_ARGB32) << QImage::Format_ARGB32;
        QTest::newRow("rgb888 7x2") << patternImage(7, 2, QImage::Format_RGB888) << QImage::Format_RGB888;
    }
    void roundTrip()
    {
        QFETCH(QImage, image);
        QFETCH(QImage::Format, format);
        const QByteArray packed = Rle::compress32(image);
        QVERIFY(!packed.isNull());
        const QImage back = Rle::decompress(packed, format);
        QCOMPARE(back.format(), format);
        QCOMPARE(back.size(), image.size());
        QVERIFY(back == image);
        QVERIFY(back.constBits() != image.constBits());
    }

    void storedLayout()
    {
        // Grayscale8 5x3: three rows of 8 bytes (5 pixels, 3 zero padding), then 5 and 3.
        const QImage image = patternImage(5, 3, QImage::Format_Grayscale8);
        const QByteArray raw = qUncompress(Rle::compress32(image));
        QCOMPARE(raw.size(), 3 * 8 + 8);
        for (int y = 0; y < 3; ++y) {
            QCOMPARE(raw.mid(y * 8, 5), QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), 5));
            QCOMPARE(raw.mid(y * 8 + 5, 3), QByteArray(3, '\0'));
        }
        QCOMPARE(raw.right(8), QByteArray::fromHex("0500000003000000"));
    }

    void paddingDoesNotLeak()
    {
        // Same pixels, different garbage in the row padding and a wider row: equal arrays, since
        // the edit-state comparison relies on byte-identical compressed forms.
        const QImage clean = patternImage(5, 3, QImage::Format_Grayscale8);
        // Rows of 12 bytes: 5 pixels and 7 bytes of 0xAB. The QImage below only points at this
        // array, so dirty has to outlive it.
        QByteArray dirty(3 * 12, char(0xAB));
        for (int y = 0; y < 3; ++y)
            memcpy(dirty.data() + y * 12, clean.constScanLine(y), 5);
        const QImage wrapped(reinterpret_cast<const uchar *>(dirty.constData()), 5, 3, 12, QImage::Format_Grayscale8);
        QVERIFY(wrapped == clean);
        QCOMPARE(Rle::compress32(wrapped), Rle::compress32(clean));
        QVERIFY(Rle::decompress(Rle::compress32(wrapped), QImage::Format_Grayscale8) == clean);
    }

    void nullAndMalformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The format travels as an int so that the last row can pass 1000, which names no QImage
        // format.
        QTest::addColumn<int>("format");
        const int grey = QImage::Format_Grayscale8;
        // 24 bytes are exactly the three padded rows of a grey 5x3 image, so the rows built from
        // it fail only for the one thing they change.
        const QByteArray rows5x3(24, char(7));
        QTest::newRow("null array") << QByteArray() << grey;
        QTest::newRow("empty array") << QByteArray("") << grey;
        // The first four bytes announce 32 bytes of output, but no zlib stream follows. The length
        // 19 is spelled out because the literal starts with zero bytes, where a C string would
        // end.
        QTest::newRow("not zlib") << QByteArray("\x00\x00\x00\x20garbage garbage", 19) << grey;
        QTest::newRow("length header only") << QByteArray::fromHex("00000010") << grey;
        // Announces 0xfffffff0 bytes, almost 4 GiB, from a few bytes of input; the result must
        // still be a null image.
        QTest::newRow("huge length header") << QByteArray::fromHex("fffffff0789c0300000001") << grey;
        QTest::newRow("shorter than the size fields") << qCompress(QByteArray("abc"), 1) << grey;
        QTest::newRow("one row missing") << storedForm(rows5x3.left(16), 5, 3) << grey;
        QTest::newRow("one byte missing") << storedForm(rows5x3.left(23), 5, 3) << grey;
        // Read as ARGB32, three rows of 5 pixels need 60 bytes, and only 24 are there.
        QTest::newRow("rows for grey, read as argb") << storedForm(rows5x3, 5, 3) << int(QImage::Format_ARGB32);
        QTest::newRow("zero width") << storedForm(rows5x3, 0, 3) << grey;
        QTest::newRow("negative height") << storedForm(rows5x3, 5, -3) << grey;
        // The byte count would be close to 2^64, beyond signed 64-bit arithmetic, so a plain
        // multiplication cannot be used to compare it with the data length.
        QTest::newRow("size overflows") << storedForm(rows5x3, 0x7fffffff, 0x7fffffff) << int(QImage::Format_ARGB32);
        QTest::newRow("invalid format") << storedForm(rows5x3, 5, 3) << int(QImage::Format_Invalid);
        QTest::newRow("format out of range") << storedForm(rows5x3, 5, 3) << 1000;
    }
    void nullAndMalformed()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, format);
        QVERIFY(Rle::decompress(data, QImage::Format(format)).isNull());
    }

    void compressNull()
    {
        QVERIFY(Rle::compress32(QImage()).isNull());
        // Longer data than the image needs is accepted: only the tail gives the size.
        const QImage back = Rle::decompress(storedForm(QByteArray(30, char(9)), 5, 3), QImage::Format_Grayscale8);
        QCOMPARE(back.size(), QSize(5, 3));
        QCOMPARE(back.pixelColor(4, 2), QColor(9, 9, 9));
    }

    void defaults()
    {
        const FgExtractPreset s;
        QVERIFY(s.mask.isNull() && s.lines.isNull() && s.object.isNull());
        QVERIFY(s.cMask.isNull() && s.cLines.isNull());
        QVERIFY(s.rect.isNull());
        QCOMPARE(s.currRect, QRectF(0, 0, 0, 0));
        QCOMPARE(s.s1BrushSize, 40);
        QCOMPARE(s.s3Blur, 10);
        QVERIFY(s.bgColor == (rgb8{255, 255, 255}));
        QVERIFY(!s.transparentRender);
        QVERIFY(s.isEqual(FgExtractPreset(), true));
    }

    void dropAndRestore()
    {
        FgExtractPreset s = filledState();
        const FgExtractPreset before = s;
        s.dropMaskImages();
        QVERIFY(s.mask.isNull() && s.maskSmoothed.isNull() && s.maskPainted.isNull() && s.maskObject.isNull()
                && s.lines.isNull());
        QCOMPARE(s.cMask, before.cMask);
        QCOMPARE(s.cLines, before.cLines);
        QVERIFY(s.object == before.object);
        // Equal although before still holds all five plain images and s has none, since only their
        // compressed forms are compared.
        QVERIFY(s.isEqual(before, false));

        // The packed arrays record a size but no pixel format, so decompressMasks() has to supply
        // it: grey for the masks, ARGB32 for the lines.
        s.decompressMasks();
        QCOMPARE(s.mask.format(), QImage::Format_Grayscale8);
        QCOMPARE(s.maskObject.format(), QImage::Format_Grayscale8);
        QCOMPARE(s.lines.format(), QImage::Format_ARGB32);
        QVERIFY(s.mask == before.mask);
        QVERIFY(s.maskSmoothed == before.maskSmoothed);
        QVERIFY(s.maskPainted == before.maskPainted);
        QVERIFY(s.maskObject == before.maskObject);
        QVERIFY(s.lines == before.lines);
    }

    void nullsLeaveTheOtherSideAlone()
    {
        // A null image keeps the old compressed form; a null compressed form keeps the image.
        FgExtractPreset s = filledState();
        const QByteArray oldMask = s.cMask;
        s.mask = QImage();
        // cMaskPainted must follow this new 2x2 image, while cMask, whose image is now null, keeps
        // its old bytes.
        s.maskPainted = patternImage(2, 2, QImage::Format_Grayscale8);
        s.compressAll();
        QCOMPARE(s.cMask, oldMask);
        QCOMPARE(s.cMaskPainted, Rle::compress32(s.maskPainted));

        FgExtractPreset empty;
        empty.mask = patternImage(4, 4, QImage::Format_Grayscale8);
        empty.lines = patternImage(4, 4, QImage::Format_ARGB32);
        // The copy shares its pixel data with empty, so equal addresses afterwards prove that the
        // images were left in place, not replaced by equal ones.
        const FgExtractPreset kept = empty;
        empty.decompressMasks();
        QCOMPARE(empty.mask.constBits(), kept.mask.constBits());
        QCOMPARE(empty.lines.constBits(), kept.lines.constBits());
        QVERIFY(empty.maskObject.isNull());
    }

    void equality_data()
    {
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QString>("logged"); // empty: the states stay equal

        // Taking m as a Mutation turns each lambda into the column's type; QTest insists that a
        // streamed value has exactly the type of its column.
        auto row = [](const char *name, Mutation m, const char *logged) {
            QTest::newRow(name) << m << QString::fromLatin1(logged);
        };
        row("brush settings", [](FgExtractPreset &s) { s.s1BrushSize = 99; s.s2BrushType = 1; s.s1EdgeSmooth = 0; }, "");
        // The compressed forms are not redone here, so losing or blanking the plain images goes
        // unnoticed.
        row("images only", [](FgExtractPreset &s) { s.mask = QImage(); s.lines.fill(0); }, "");
        row("loaded path, transparent", [](FgExtractPreset &s) { s.loadedBgPath = "x"; s.transparentRender = true; }, "");
        row("angle +0.1", [](FgExtractPreset &s) { s.angle += 0.1f; }, "");
        // Around 12 the tolerance for angle accepts a step of 0.1 and rejects 0.2.
        row("angle +0.2", [](FgExtractPreset &s) { s.angle += 0.2f; }, "   !MathUtils::fuzzyCompare(angle, preset.angle)");
        row("currRect relative 1e-13", [](FgExtractPreset &s) { s.currRect.moveLeft(10.5 + 1e-13); }, "");
        // QRectF compares coordinates with a relative tolerance of about 1e-12. Moving 10.5 by
        // 1e-9 is a relative change near 1e-10 and counts; moving it by 1e-13 does not.
        row("currRect relative 1e-9", [](FgExtractPreset &s) { s.currRect.moveLeft(10.5 + 1e-9); }, "   currRect != preset.currRect");
        row("cMask null", [](FgExtractPreset &s) { s.cMask = QByteArray(); }, "   cMask.isNull() != preset.cMask.isNull()");
        row("cLines null", [](FgExtractPreset &s) { s.cLines = QByteArray(); }, "   cLines.isNull() != preset.cLines.isNull()");
        // Without the recompression the edited pixel would stay invisible to isEqual().
        row("cMaskPainted content", [](FgExtractPreset &s) { s.maskPainted.setPixel(0, 0, 200); s.compressMaskPainted(); },
            "   cMaskPainted != preset.cMaskPainted");
        row("cMaskObject content", [](FgExtractPreset &s) { s.maskObject.setPixel(1, 1, 0); s.compressMaskObject(); },
            "   cMaskObject != preset.cMaskObject");
        row("currStep", [](FgExtractPreset &s) { s.currStep = 1; }, "   currStep != preset.currStep");
        // QRect's right edge is left + width - 1 = 30 here, so 31 makes the rectangle one pixel
        // wider.
        row("rect", [](FgExtractPreset &s) { s.rect.setRight(31); }, "   rect != preset.rect");
        row("bgColor", [](FgExtractPreset &s) { s.bgColor.b = 31; }, "   !bgColor.isEqual(preset.bgColor)");
        row("toneColor", [](FgExtractPreset &s) { s.toneColor.r = 0; }, "   !toneColor.isEqual(preset.toneColor)");
        row("object", [](FgExtractPreset &s) { s.object.setPixel(0, 0, 0); }, "   object != preset.object");
        row("s3Blur", [](FgExtractPreset &s) { s.s3Blur = 11; }, "   s3Blur != preset.s3Blur");
        row("s3Extend", [](FgExtractPreset &s) { s.s3Extend = -2; }, "   s3Extend != preset.s3Extend");
        row("s3Tone", [](FgExtractPreset &s) { s.s3Tone = 50; }, "   s3Tone != preset.s3Tone");
        row("toneMode", [](FgExtractPreset &s) { s.toneMode = 0; }, "   toneMode != preset.toneMode");
        row("bgPath", [](FgExtractPreset &s) { s.bgPath.clear(); }, "   bgPath != preset.bgPath");
        // bgPath and s3Tone differ as well, but the comparison stops at currStep, so its check has
        // to stay ahead of theirs.
        row("first difference wins", [](FgExtractPreset &s) { s.bgPath.clear(); s.s3Tone = 1; s.currStep = 0; },
            "   currStep != preset.currStep");
    }
    void equality()
    {
        QFETCH(Mutation, mutate);
        QFETCH(QString, logged);
        const FgExtractPreset a = filledState();
        FgExtractPreset b = a;
        mutate(b);
        const bool expected = logged.isEmpty();

        {
            // With false as the second argument nothing may be logged, whichever side is asked.
            // The block ends this catcher before the next one is created.
            TestSupport::MessageCatcher quiet;
            QCOMPARE(a.isEqual(b, false), expected);
            QCOMPARE(b.isEqual(a, false), expected);
            QVERIFY(quiet.messages().isEmpty());
        }

        TestSupport::MessageCatcher verbose;
        QCOMPARE(a.isEqual(b, true), expected);
        if (expected) {
            QVERIFY(verbose.messages().isEmpty());
        } else {
            QCOMPARE(verbose.messages().size(), 1);
            // The log holds the text of the failed condition behind the ANSI reset sequence, so
            // rewording a logged condition means updating the table too.
            QCOMPARE(verbose.messages().first(), QStringLiteral("\033[0m") + logged);
        }
    }
};

TESSARO_TEST_MAIN(TestFgExtractPreset)
#include "tst_fgextractpreset.moc"
