/*
 * Writes small JPEG, PNG, BMP, DNG and deliberately broken files into a temporary directory, opens
 * them through the engine and checks what the open leaves behind. Expected pixels are computed
 * here independently of the engine, and helpers compare them with the document's source image and
 * its shared copies. Metadata arrives through a queued slot, so a test opens a file, calls
 * settle() and only then reads metadata. The engine is a single instance shared by the tests,
 * which is why init() resets it before each one. The temporary directory is shared too, so files
 * written by one test are still there for the next.
 */
#include "testsupport.h"

#include <QFileInfo>

#include "../io/iofixtures.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "io/imagereader.h"

using namespace IoFixtures;

namespace {

enum Tag : quint16 { Make = 0x010F, Orientation = 0x0112 };

// Every pixel its own colour, so a wrong turn or mirror shows.
QImage distinctPixels(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    // For the 4 x 3 image red runs 20, 70, 120, 170 across and green 20, 90, 160 down, so position
    // alone tells the pixels apart. The modulo keeps larger images in range: at x = 5 red is 270 %
    // 256 = 14.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor((20 + x * 50) % 256, (20 + y * 70) % 256, (230 + 9 * x * y) % 256));
    return image;
}

// A JPEG with a Make tag and, unless orientation is 0, an orientation tag.
QByteArray jpeg(const QImage &stored, const QByteArray &make, int orientation = 0)
{
    ExifBlock exif;
    exif.ascii(ExifBlock::Ifd0, Make, make);
    // An orientation of 0 leaves the tag out altogether instead of storing a zero. Other values
    // are written unchecked, which lets a test store an undefined one such as 9.
    if (orientation)
        exif.shortValue(ExifBlock::Ifd0, Orientation, quint16(orientation));
    return jpegWithSegment(stored, exif.app1());
}

// The upright image for EXIF orientation `value`, written out pixel by pixel.
QImage upright(const QImage &stored, int value)
{
    const int w = stored.width(), h = stored.height();
    // Orientations 5 to 8 exchange the axes, so a 4 x 3 image comes out as 3 x 4.
    const bool turned = value >= 5 && value <= 8;
    QImage out(turned ? h : w, turned ? w : h, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Maps backwards, from each output pixel to the stored one, so no output pixel is
            // missed. For orientation 6 on a 4 x 3 image, output (2, 0) reads stored (0, 0): the
            // top left corner moves to the top right, a clockwise turn. Values without a case keep
            // the same position.
            QPoint from(x, y);
            switch (value) {
            case 2: from = {w - 1 - x, y}; break;
            case 3: from = {w - 1 - x, h - 1 - y}; break;
            case 4: from = {x, h - 1 - y}; break;
            case 5: from = {y, x}; break;
            case 6: from = {y, h - 1 - x}; break;
            case 7: from = {w - 1 - y, h - 1 - x}; break;
            case 8: from = {w - 1 - y, x}; break;
            default: break;
            }
            out.setPixel(x, y, stored.pixel(from));
        }
    return out;
}

// The opened image is 24-bit RGB and every slot that holds it shares one set of pixels.
void verifySharedSource(const Document *doc)
{
    // A failed check in this helper returns from the helper only. The test is marked as failed,
    // but the caller carries on with its next line.
    const QImage &source = doc->images[DocumentImage::Source];
    QCOMPARE(source.format(), QImage::Format_RGB888);
    const QVector<const QImage *> copies = {
        &doc->preset.originImg,         &doc->preset.mainFileImg,       &doc->preset.croppedFileImg,
        &doc->preset.mainImg,           &doc->initialPreset.originImg,  &doc->initialPreset.mainFileImg,
        &doc->initialPreset.croppedFileImg, &doc->initialPreset.mainImg};
    // Equal cache keys mean the images still share one block of pixel data. A copy that was
    // detached or converted would have a key of its own, even with identical pixels.
    for (const QImage *copy : copies)
        QCOMPARE(copy->cacheKey(), source.cacheKey());
    QVERIFY(doc->preset.isEqual(doc->initialPreset, false, true));
}

QString metadata(const QString &key)
{
    // Asks the engine's image reader, not a document, so the answer is current only after settle()
    // has followed the open.
    return Engine::instance()->imageReader()->metadataValue(key);
}

// Lets the queued metadata slot run.
void settle()
{
    // Several passes, so that work posted while an earlier pass runs gets its turn as well.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// it is named after, which then runs once per row.
class TestOpen : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so file names must not clash between tests. In particular,
    // nothing may create missing.jpg, which one test needs to be absent.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Opens a 4 x 3 JPEG tagged "First" with orientation 6 as the photo a test starts from.
    Document *openFirst()
    {
        const QString path = file("first.jpg");
        // Written once and reused by later tests, so no test may overwrite first.jpg with other
        // content.
        if (!QFileInfo::exists(path))
            writeFile(path, jpeg(distinctPixels(4, 3), "First", 6));
        // Only a full success counts; a reduced open also gives null.
        if (Engine::instance()->open(path) != Engine::OpenSuccess)
            return nullptr;
        settle();
        return Engine::instance()->currentDocument();
    }

private slots:
    // Runs before every test and every data row. Closing a document can leave currentIndex at 0,
    // as replacesPreviousDocument() checks, so the index is set to -1 separately.
    void init()
    {
        Engine *engine = Engine::instance();
        engine->closeDocument();
        engine->currentIndex = -1;
    }

    void extensionLists()
    {
        const QStringList all = Engine::supportedExtensions();
        // Seven image extensions come first and the remaining 38 are RAW ones. Adding or
        // reordering an extension means updating the numbers and end points here.
        QCOMPARE(all.size(), 45);
        QCOMPARE(all.mid(0, 7), Engine::imageExtensions());
        QCOMPARE(all.mid(7), Engine::rawExtensions());
        QCOMPARE(all.first(), QString("jpg"));
        QCOMPARE(all.last(), QString("x3f"));
    }

    void jpegOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no tag") << 0 << QSize(4, 3);
        QTest::newRow("1 upright") << 1 << QSize(4, 3);
        QTest::newRow("2 mirrored") << 2 << QSize(4, 3);
        QTest::newRow("3 half turn") << 3 << QSize(4, 3);
        QTest::newRow("4 flipped") << 4 << QSize(4, 3);
        QTest::newRow("5 transposed") << 5 << QSize(3, 4);
        QTest::newRow("6 clockwise") << 6 << QSize(3, 4);
        QTest::newRow("7 transversed") << 7 << QSize(3, 4);
        QTest::newRow("8 counter-clockwise") << 8 << QSize(3, 4);
        // 9 lies outside the defined range of 1 to 8 and must be treated as upright.
        QTest::newRow("9 unknown") << 9 << QSize(4, 3);
    }

    void jpegOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        const QString path = file(QString("oriented%1.jpg").arg(orientation));
        QVERIFY(writeFile(path, jpeg(distinctPixels(4, 3), "Synth", orientation)));
        // JPEG is lossy, so the reference is read back from the file. Against distinctPixels()
        // itself, a difference of 0 could not be expected.
        QImage stored(path); // the pixels as stored, without the tag applied
        QCOMPARE(stored.size(), QSize(4, 3));

        Engine *engine = Engine::instance();
        QCOMPARE(engine->open(path), Engine::OpenSuccess);
        const Document *doc = engine->currentDocument();
        QVERIFY(doc);
        const QImage &image = doc->images[DocumentImage::Source];
        QCOMPARE(image.size(), size);
        QCOMPARE(TestSupport::maxChannelDifference(image, upright(stored, orientation)), 0);
        verifySharedSource(doc);
        QVERIFY(!engine->lastOpenedRaw);
        QCOMPARE(engine->lastSuffix, QString("jpg"));
        QCOMPARE(doc->path, path);
        QCOMPARE(doc->fileModified, QFileInfo(path).lastModified());
    }

    void rasterFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("grey PNG") << "grey.png" << int(QImage::Format_Grayscale8);
        QTest::newRow("palette PNG") << "palette.png" << int(QImage::Format_Indexed8);
        QTest::newRow("PNG with alpha") << "alpha.png" << int(QImage::Format_ARGB32);
        QTest::newRow("BMP") << "plain.bmp" << int(QImage::Format_RGB32);
    }

    void rasterFormats()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        // Opaque pixels whose colour survives every one of these formats.
        const QImage colours = distinctPixels(4, 3).convertToFormat(QImage::Format_Grayscale8)
                                   .convertToFormat(QImage::Format_RGB888);
        // Greys have equal red, green and blue, so a grey format loses nothing. Twelve pixels need
        // at most twelve entries, which fits an 8-bit palette.
        QImage source = colours.convertToFormat(QImage::Format(format));
        if (source.hasAlphaChannel())
            source.setPixelColor(0, 0, QColor(10, 20, 30, 100)); // loses its alpha
        QVERIFY(source.save(file(name)));

        QCOMPARE(Engine::instance()->open(file(name)), Engine::OpenSuccess);
        const Document *doc = Engine::instance()->currentDocument();
        QVERIFY(doc);
        verifySharedSource(doc);
        const QImage &image = doc->images[DocumentImage::Source];
        QCOMPARE(image.size(), QSize(4, 3));
        // Skips pixel (0, 0) in the alpha case, since it was given a different, translucent colour
        // above.
        for (int y = 0; y < 3; ++y)
            for (int x = source.hasAlphaChannel() && y == 0 ? 1 : 0; x < 4; ++x)
                QCOMPARE(image.pixel(x, y), colours.pixel(x, y));
    }

    void rawOrientation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("upright") << "upright.dng" << 1 << QSize(64, 48);
        // Turned once, by the RAW decoder: the opener leaves RAW orientation alone.
        QTest::newRow("clockwise") << "clockwise.dng" << 6 << QSize(48, 64);
        QTest::newRow("upper-case suffix") << "shouting.DNG" << 6 << QSize(48, 64);
    }

    void rawOrientation()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QVERIFY(writeDng(file(name), orientation, false));

        Engine *engine = Engine::instance();
        QCOMPARE(engine->open(file(name)), Engine::OpenSuccess);
        const Document *doc = engine->currentDocument();
        QVERIFY(doc);
        // A second clockwise turn by the opener would bring the clockwise rows back to 64 x 48, so
        // the size alone reveals double handling.
        QCOMPARE(doc->images[DocumentImage::Source].size(), size);
        verifySharedSource(doc);
        QVERIFY(engine->lastOpenedRaw);
        // The suffix keeps the case of the file name: shouting.DNG must give "DNG", not "dng".
        QCOMPARE(engine->lastSuffix, QFileInfo(name).suffix());
    }

    void failedOpenKeepsDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // A complete, valid JPEG, so the first two rows fail because of their names and not their
        // content. Empty content means that no file is written, and an empty message means that no
        // message is checked.
        const QByteArray second = jpeg(distinctPixels(5, 5), "Second");
        QTest::newRow("JPEG named as RAW") << "camera.nef" << second << "Cannot unpack";
        // The name has no dot, yet its ending is enough to have it handled as RAW.
        QTest::newRow("RAW by its last letters") << "draw" << second << "Cannot unpack";
        QTest::newRow("garbage") << "garbage.png" << QByteArray("not a picture") << QString();
        QTest::newRow("truncated JPEG") << "cut.jpg" << second.left(40) << QString();
        QTest::newRow("missing file") << "missing.jpg" << QByteArray() << QString();
    }

    void failedOpenKeepsDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Engine *engine = Engine::instance();
        Document *doc = openFirst();
        QVERIFY(doc);
        doc->preset.exposure.value = 17; // an edit in progress
        // The key changes if the pixels are reloaded or modified, so comparing it later proves
        // that the image was left alone.
        const qint64 pixels = doc->images[DocumentImage::Source].cacheKey();
        // The stored 4 x 3 image was turned by orientation 6. This baseline shows that the
        // metadata had arrived before the failing open.
        QCOMPARE(metadata("Resolution"), QString("3 x 4"));
        if (!content.isEmpty())
            QVERIFY(writeFile(file(name), content));

        TestSupport::MessageCatcher catcher;
        QCOMPARE(engine->open(file(name)), Engine::OpenFailed);
        // Runs whatever the failed open may have queued, so that a late metadata update would show
        // in the checks below.
        settle();
        if (!message.isEmpty())
            QVERIFY(catcher.contains(message));

        QCOMPARE(engine->documents.size(), 1);
        // Compares pointers: the same document object must survive, not an equal one opened again.
        QCOMPARE(engine->currentDocument(), doc);
        QCOMPARE(doc->path, file("first.jpg"));
        QCOMPARE(doc->preset.exposure.value, 17);
        QCOMPARE(doc->images[DocumentImage::Source].cacheKey(), pixels);
        QCOMPARE(doc->images[DocumentImage::Source].size(), QSize(3, 4));
        // Everything the engine keeps about the open photo still describes it.
        QVERIFY(!engine->lastOpenedRaw);
        QCOMPARE(engine->lastSuffix, QString("jpg"));
        QCOMPARE(metadata("Make"), QString("First"));
        QCOMPARE(metadata("Orientation"), QString("6"));
        QCOMPARE(metadata("Resolution"), QString("3 x 4"));
    }

    void metadataBelongsToOpenedFile()
    {
        QVERIFY(openFirst());
        QCOMPARE(metadata("Make"), QString("First"));

        // A vector picture named as a photo is no photo: refused before any decoder or the
        // metadata reader sees it, and the open photo keeps its own metadata.
        const QString svg = file("drawing.png");
        QVERIFY(writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"2\">"
                               "<rect width=\"5\" height=\"2\" fill=\"#c04020\"/></svg>"));
        TestSupport::MessageCatcher catcher;
        QCOMPARE(Engine::instance()->open(svg), Engine::OpenFailed);
        settle();
        QVERIFY(catcher.contains("image refused:"));
        QCOMPARE(Engine::instance()->currentDocument()->path, file("first.jpg"));
        QCOMPARE(metadata("Make"), QString("First"));
        QVERIFY(Engine::instance()->imageReader()->hasMetadataCarrier());
    }

    void replacesPreviousDocument()
    {
        Engine *engine = Engine::instance();
        Document *first = openFirst();
        QVERIFY(first);
        first->preset.exposure.value = 5; // modified: offered to the resume store, then closed
        // Raised by hand so that the checks after the open can show that it clears both flags.
        engine->regionsBaked = true;
        engine->transformBaked = true;

        const QString second = file("second.png");
        // Has no Make tag and a different size, so anything left over from the first photo shows
        // up in the metadata checks.
        QVERIFY(distinctPixels(6, 2).save(second));
        // This open closes the first document, so the pointer `first` must not be used from here
        // on.
        QCOMPARE(engine->open(second), Engine::OpenSuccess);
        QCOMPARE(engine->documents.size(), 1);
        QCOMPARE(engine->currentIndex, 0);
        QCOMPARE(engine->currentDocument()->path, second);
        QCOMPARE(engine->currentDocument()->preset.exposure.value, Preset().exposure.value);
        QVERIFY(!engine->regionsBaked);
        QVERIFY(!engine->transformBaked);
        QCOMPARE(engine->lastSuffix, QString("png"));
        settle();
        QCOMPARE(metadata("Resolution"), QString("6 x 2"));
        QVERIFY(metadata("Make").isEmpty());

        engine->closeDocument();
        QVERIFY(engine->documents.isEmpty());
        QVERIFY(!engine->currentDocument());
        // The index stays at 0 although the list is empty, so currentDocument() has to return null
        // for an index with no entry.
        QCOMPARE(engine->currentIndex, 0);
        settle(); // a late metadata notice finds no document and changes nothing

        engine->waitAllProcess(true);
        QVERIFY(!engine->stopRequested);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("result");
        QTest::addColumn<QSize>("opened");
        QTest::newRow("at the limit") << QSize(5120, 5120) << 1 << int(Engine::OpenSuccess) << QSize(5120, 5120);
        // Just over: the factor rounds back to the same size, but it still counts as reduced.
        QTest::newRow("just over") << QSize(5121, 5120) << 1 << int(Engine::OpenReduced) << QSize(5121, 5120);
        // The limit applies before the turn.
        QTest::newRow("48 MP, turned") << QSize(8000, 6000) << 6 << int(Engine::OpenReduced) << QSize(4434, 5912);
    }

    void sizeLimit()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(int, result);
        QFETCH(QSize, opened);
        const QString path = file("big.jpg");
        {
            // The inner scope frees this image, 144,000,000 bytes of pixels in the largest row,
            // before the engine decodes the file. One flat colour is enough because only size and
            // format are checked.
            QImage big(stored, QImage::Format_RGB888);
            big.fill(QColor(90, 120, 150));
            QVERIFY(writeFile(path, jpeg(big, "Big", orientation)));
        }
        Engine *engine = Engine::instance();
        QCOMPARE(int(engine->open(path)), result);
        // Refers into the document, so it must not be used after closeDocument() below.
        const QImage &image = engine->currentDocument()->images[DocumentImage::Source];
        QCOMPARE(image.size(), opened);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        settle();
        // The metadata must report the size as opened, after reduction and turn, not the size
        // stored in the file.
        QCOMPARE(metadata("Resolution"), QString("%1 x %2").arg(opened.width()).arg(opened.height()));
        // Releases the large image now instead of holding it until the next init().
        engine->closeDocument();
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included below
// it for the test to link.
TESSARO_TEST_MAIN(TestOpen)
#include "tst_open.moc"
