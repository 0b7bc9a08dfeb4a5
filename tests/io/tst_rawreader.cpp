/*
 * Writes small DNG files into a temporary directory, opens them with RawReader and checks the
 * size, format, bytes and log messages that come back. For the byte check, LibRaw is also run
 * directly in the test with fixed settings, and its picture must equal the reader's. Both direct
 * runs pass LibRaw's memory image through LibRawImageToQImage, which has a test of its own on
 * hand-made two-pixel buffers. Files that cannot be decoded must leave the caller's image alone
 * and log a reason.
 */
#include "testsupport.h"

#include "iofixtures.h"
#include "io/rawreader.h"

#include <libraw.h>
#include <memory>

using namespace IoFixtures;

namespace {

// Looked up as substrings of the log: decodesDng needs every name after a successful open,
// failures needs every name absent.
const char *const StepNames[] = {"rawProcessor.open_file", "rawProcessor.unpack", "rawProcessor.dcraw_process",
                                 "rawProcessor.dcraw_make_mem_image", "LibRawImageToQImage"};

// The decode as the editor made it in its own process before LibRaw moved to the helper
// process: the reference for the helper's bytes.
QImage decodeInProcess(const QString &path)
{
    // The unique_ptr frees LibRaw and its buffers on the early returns as well.
    std::unique_ptr<LibRaw> raw(new LibRaw(0));
    // These settings change the pixel values, so they have to agree with the ones behind
    // RawReader, or sameBytesAsInProcess fails on every row.
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    // LibRaw needs open, unpack and process in this order. The chain stops at the first step that
    // fails, so no step runs on a half-loaded file.
    if (raw->open_file(QFile::encodeName(path).constData(), 262144000) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return QImage();
    int code = LIBRAW_SUCCESS;
    libraw_processed_image_t *mem = raw->dcraw_make_mem_image(&code);
    if (!mem || code != LIBRAW_SUCCESS)
        return QImage();
    // The pixels in mem are freed right after this, so the QImage has to own a copy and not point
    // into them.
    const QImage image = LibRawImageToQImage(mem->data, mem->data_size, mem->width, mem->height, mem->colors,
                                             mem->bits);
    // The block was allocated by LibRaw, so it goes back through LibRaw's own function and not
    // through delete.
    LibRaw::dcraw_clear_mem(mem);
    return image;
}

} // namespace

class TestRawReader : public QObject {
    Q_OBJECT
private:
    // Shared by all tests here and removed with its contents at the end. File names must therefore
    // differ between tests, or one would overwrite another's sample.
    QTemporaryDir m_dir;

private slots:
    void decodesDng_data()
    {
        // Orientation takes Exif values: 1 is upright, 3 a half turn, 6 and 8 quarter turns. The
        // samples are 64 x 48, so only 6 and 8 swap the sides to 48 x 64.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<QSize>("size");
        QTest::newRow("level") << 1 << false << QSize(64, 48);
        QTest::newRow("held upright") << 6 << false << QSize(48, 64);
        QTest::newRow("held upright the other way") << 8 << false << QSize(48, 64);
        QTest::newRow("upside down") << 3 << false << QSize(64, 48);
        // The embedded preview is not what the editor opens.
        QTest::newRow("level with preview") << 1 << true << QSize(64, 48);
        QTest::newRow("upright with preview") << 6 << true << QSize(48, 64);
        // The tag becomes the file name, so this row takes accented letters and a space through
        // the whole path handling.
        QTest::newRow("d\u00e9j\u00e0 vu") << 1 << false << QSize(64, 48);
    }

    void decodesDng()
    {
        QFETCH(int, orientation);
        QFETCH(bool, thumbnail);
        QFETCH(QSize, size);
        const QString path = m_dir.filePath(QString("%1.dng").arg(QTest::currentDataTag()));
        QVERIFY(writeDng(path, orientation, thumbnail));

        // Has to exist before the open, since the step messages are logged during it.
        TestSupport::MessageCatcher log;
        QImage image;
        QVERIFY(RawReader().open(path, image));
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // The ramp in the samples survives as a ramp, in the turned direction when upright.
        const bool turned = size.width() < size.height();
        // Both points lie two pixels inside the edges. For 64 x 48 the second is (61, 2); for the
        // turned 48 x 64 it is (2, 61).
        const QColor first = image.pixelColor(2, 2);
        const QColor last = turned ? image.pixelColor(2, size.height() - 3) : image.pixelColor(size.width() - 3, 2);
        // Only a difference is asked for, not a direction: a half turn makes the ramp run the
        // other way.
        QVERIFY2(qGray(last.rgb()) != qGray(first.rgb()), "flat image");
        for (const char *step : StepNames)
            QVERIFY2(log.contains(QString(step)), step);
    }

    // The helper process changes where LibRaw runs, not one byte of what it gives.
    void sameBytesAsInProcess_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("thumbnail");
        // 0 stands for the full-size decode; with another value the reader must report half size.
        QTest::addColumn<qint64>("maxBytes");
        QTest::newRow("level") << 1 << false << qint64(0);
        QTest::newRow("held upright, with preview") << 6 << true << qint64(0);
        QTest::newRow("upside down") << 3 << false << qint64(0);
        // Above the byte bound LibRaw develops half the size, in both places alike.
        QTest::newRow("half size") << 8 << false << qint64(64 * 48 * 3 - 1);
    }

    void sameBytesAsInProcess()
    {
        QFETCH(int, orientation);
        QFETCH(bool, thumbnail);
        QFETCH(qint64, maxBytes);
        // The prefix keeps these files apart from those of decodesDng, which also has a row tagged
        // "level".
        const QString path = m_dir.filePath(QString("same-%1.dng").arg(QTest::currentDataTag()));
        QVERIFY(writeDng(path, orientation, thumbnail));

        QImage reference;
        if (maxBytes == 0) {
            reference = decodeInProcess(path);
        } else {
            // The same steps as decodeInProcess, with half_size added. It must be set before the
            // processing it controls.
            std::unique_ptr<LibRaw> raw(new LibRaw(0));
            raw->imgdata.params.use_camera_wb = 1;
            raw->imgdata.params.output_bps = 8;
            raw->imgdata.params.half_size = 1;
            // The casts give both sides the type int, which QCOMPARE needs. Unlike one joined
            // condition, separate checks show which step failed.
            QCOMPARE(raw->open_file(QFile::encodeName(path).constData(), 262144000), int(LIBRAW_SUCCESS));
            QCOMPARE(raw->unpack(), int(LIBRAW_SUCCESS));
            QCOMPARE(raw->dcraw_process(), int(LIBRAW_SUCCESS));
            int code = 0;
            libraw_processed_image_t *mem = raw->dcraw_make_mem_image(&code);
            QVERIFY(mem);
            reference = LibRawImageToQImage(mem->data, mem->data_size, mem->width, mem->height, mem->colors, mem->bits);
            LibRaw::dcraw_clear_mem(mem);
        }
        // Two null images compare equal, so a failed reference must be caught before the
        // comparison.
        QVERIFY(!reference.isNull());

        RawReader reader;
        // The limits apply to the open that follows. In the half-size row the bound is 9215, one
        // byte below the 64 * 48 * 3 = 9216 bytes of the full picture.
        reader.setLimits(maxBytes, 0);
        QImage image;
        QVERIFY(reader.open(path, image));
        QCOMPARE(reader.halfSize(), maxBytes != 0);
        QCOMPARE(image.format(), reference.format());
        QCOMPARE(image.size(), reference.size());
        // Compares the visible pixels and ignores padding at the row ends. The format and size
        // checks before it only make a failure easier to read.
        QVERIFY(image == reference);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("jpeg named nef") << "photo.nef" << "Unsupported file format or not RAW file";
        QTest::newRow("missing file") << "missing.cr2" << "Input/output error";
        QTest::newRow("empty file") << "empty.arw" << "Input/output error";
        // The directory sits behind the samples, so a cut file is no longer recognised.
        QTest::newRow("truncated dng") << "cut.dng" << "Unsupported file format or not RAW file";
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        // The start of the name decides how the file is made. "missing.cr2" matches no branch, so
        // nothing is written for it.
        if (name.startsWith("photo"))
            QVERIFY(writeFile(path, jpegWithSegment(cellImage(), QByteArray())));
        else if (name.startsWith("empty"))
            QVERIFY(writeFile(path, QByteArray()));
        else if (name.startsWith("cut")) {
            // A complete DNG is written first, then cut to its first 2000 bytes, which loses the
            // directory at its end.
            QVERIFY(writeDng(path, 1, false));
            QFile f(path);
            QVERIFY(f.resize(2000));
        }

        TestSupport::MessageCatcher log;
        const QImage previous = TestSupport::gradientImage(5, 4);
        QImage image = previous;
        QVERIFY(!RawReader().open(path, image));
        // Copies of a QImage share a cache key, and writing to or replacing one changes it. Equal
        // keys show that the failed open never touched the image, which equal pixels would not.
        QCOMPARE(image.cacheKey(), previous.cacheKey());

        // All three parts must stand in the same message; spread over several they do not count.
        bool found = false;
        for (const QString &m : log.messages())
            if (m.contains("Cannot unpack") && m.contains(path) && m.contains(reason))
                found = true;
        QVERIFY2(found, qPrintable(log.messages().join('\n')));
        // Every file here fails at the first step, so no step reports a time.
        for (const char *step : StepNames)
            QVERIFY2(!log.contains(QString(step)), step);
    }

    void toQImage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("colors");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        // Two pixels each.
        QTest::newRow("rgb") << QByteArray("\x0A\x14\x1E\xC8\x64\x32", 6) << 3 << 8 << QColor(10, 20, 30)
                             << QColor(200, 100, 50);
        QTest::newRow("one colour is grey") << QByteArray("\x28\xF0", 2) << 1 << 8 << QColor(40, 40, 40)
                                            << QColor(240, 240, 240);
        // Twelve bytes are two pixels of three two-byte samples. 0A 01 gives 10 and 14 02 gives
        // 20; the second byte of each pair is dropped.
        QTest::newRow("wide samples use their first byte")
            << QByteArray("\x0A\x01\x14\x02\x1E\x03\xC8\x04\x64\x05\x32\x06", 12) << 3 << 16 << QColor(10, 20, 30)
            << QColor(200, 100, 50);
        QTest::newRow("four colours are grey") << QByteArray("\x11\x22\x33\x44\x55\x66\x77\x88", 8) << 4 << 8
                                               << QColor(0x11, 0x11, 0x11) << QColor(0x55, 0x55, 0x55);
        // Twelve bits take two bytes, so four bytes are two grey samples, 7 and 9. The explicit
        // length keeps the zero bytes, which would otherwise end the string.
        QTest::newRow("12-bit rounds up to two bytes") << QByteArray("\x07\x00\x09\x00", 4) << 1 << 12
                                                       << QColor(7, 7, 7) << QColor(9, 9, 9);
    }

    void toQImage()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, colors);
        QFETCH(int, bits);
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        const QImage image = LibRawImageToQImage(bytes, data.size(), 2, 1, colors, bits);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(image.pixelColor(0, 0), first);
        QCOMPARE(image.pixelColor(1, 0), second);
        // The same pixels as one column: rows follow each other without gaps.
        const QImage column = LibRawImageToQImage(bytes, data.size(), 1, 2, colors, bits);
        QCOMPARE(column.pixelColor(0, 1), second);
        // Fewer bytes than the pixels need, or no pixels at all, give nothing.
        QVERIFY(LibRawImageToQImage(bytes, data.size() - 1, 2, 1, colors, bits).isNull());
        QVERIFY(LibRawImageToQImage(bytes, data.size(), 0, 1, colors, bits).isNull());
        // With no buffer at all, the length has to be refused before the pointer is read.
        QVERIFY(LibRawImageToQImage(nullptr, 0, 2, 1, colors, bits).isNull());
    }
};

TESSARO_TEST_MAIN(TestRawReader)
#include "tst_rawreader.moc"
