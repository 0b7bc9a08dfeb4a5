/*
 * Tests writing an edited photo to disk, from the resize arithmetic up to a full save through the
 * engine. The first group calls SaveResize directly and uses G'MIC's own output as the reference
 * for the in-process reduction. The second opens a generated photo, sets edits or resize fields on
 * the shared Engine, saves, and reads the file back to compare pixels, size, resolution and
 * directory contents. Engine state and one temporary directory are shared by all tests, so
 * documents and resize fields are cleared around each test, while files stay unless a test removes
 * them.
 */
#include "testsupport.h"
#include "bakefixture.h"
#include "enginefixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "io/gmicbridge.h"
#include "io/imagereader.h"
#include "io/saveresize.h"

using namespace BakeFixture;
using EngineFixture::closeAllDocuments;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with known content rather than with another possibly empty read.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QImage equality also compares the pixel format, so everything is brought to RGB888 before a
// comparison. A file that fails to load gives a null image, which then fails the size or pixel
// check.
QImage readRgb(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

// Mean absolute difference per channel byte, on a scale of 0 to 255. Both images must be non-empty
// RGB888 of the same size, since the loop reads three bytes per pixel and takes its bounds from a
// alone. For one pixel, (10, 20, 30) against (13, 20, 27) gives (3 + 0 + 3) / 3 = 2.
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one at a time because QImage may pad the end of each scan line.
        const uchar *la = a.constScanLine(y);
        const uchar *lb = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i)
            sum += std::abs(int(la[i]) - int(lb[i]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// With these values save writes the picture at its own size, as the plain save in resizedSave
// relies on.
void resetResize(Engine *engine)
{
    engine->resizeUnit = -1;
    engine->resizeDpi = -1;
    engine->resizeWidth = -1;
    engine->resizeHeight = -1;
    engine->resizeInterpolation = -1;
    engine->resizeSharpen = -1;
}

// The unit codes, as the rows of targetSize_data show them, are 0 for pixels, 1 for mm, 2 for cm,
// 3 for inches and 4 for percent. The engine is a singleton, so the values hold until resetResize
// runs.
void setResize(Engine *engine, int unit, int dpi, float width, float height, int interpolation,
               int sharpen)
{
    engine->resizeUnit = unit;
    engine->resizeDpi = dpi;
    engine->resizeWidth = width;
    engine->resizeHeight = height;
    engine->resizeInterpolation = interpolation;
    engine->resizeSharpen = sharpen;
}

// Random bytes in every channel (a fixed sequence per seed).
QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            // Unsigned arithmetic wraps at 32 bits, which keeps the sequence identical on every
            // platform. The top byte is used because the low bits of such a generator repeat after
            // short periods.
            seed = seed * 1664525u + 1013904223u;
            line[i] = uchar(seed >> 24);
        }
    }
    return image;
}

} // namespace

class TestSave : public QObject {
    Q_OBJECT
private:
    // One directory serves the whole run and is deleted with the test object. Files written by one
    // test are still there for the next.
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Writes a generated photo and opens it as the current document.
    Document *openPhoto(int width, int height, const QString &name = QStringLiteral("photo.png"))
    {
        // Returns null when writing or opening fails, so callers check the pointer before use. The
        // photo is written anew each time, replacing an earlier file of the same name.
        const QString file = path(name);
        if (!photo(width, height).save(file))
            return nullptr;
        if (Engine::instance()->open(file) != Engine::OpenSuccess)
            return nullptr;
        QCoreApplication::processEvents(); // the metadata notice
        return Engine::instance()->currentDocument();
    }

private slots:
    // Qt Test calls this before every test function and every data row. The reader's dpi is
    // cleared too, so a resolution read from an earlier photo cannot carry over.
    void init()
    {
        QVERIFY(dir.isValid());
        resetResize(Engine::instance());
        Engine::instance()->imageReader()->setDpi(-1);
    }

    // Runs after a failed test as well, so a check that returns early does not leave its document
    // or resize settings to the next one.
    void cleanup()
    {
        closeAllDocuments();
        resetResize(Engine::instance());
    }

    // --- the resize step ---

    void targetSize_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<QSize>("expected");
        // 100 mm / 25.4 * 300 = 1181.1 and 66.6 mm / 25.4 * 300 = 786.6; the fraction is dropped,
        // so the height is 786 and not 787.
        QTest::newRow("mm at 300 dpi, truncated") << QSize(4000, 3000) << 1 << 300 << 100.f << 66.6f << QSize(1181, 786);
        QTest::newRow("50 percent") << QSize(4000, 3000) << 4 << -1 << 50.f << 50.f << QSize(2000, 1500);
        // 25.9 % of 10 is 2.59 and 75.9 % is 7.59, giving 2 and 7 where rounding would give 3 and
        // 8. Percent needs no dpi, hence the -1.
        QTest::newRow("percent truncated, not rounded") << QSize(10, 10) << 4 << -1 << 25.9f << 75.9f << QSize(2, 7);
        QTest::newRow("pixels") << QSize(40, 30) << 0 << 72 << 640.9f << 480.f << QSize(640, 480);
        QTest::newRow("cm at 254 dpi") << QSize(40, 30) << 2 << 254 << 10.f << 5.f << QSize(1000, 500);
        QTest::newRow("inches") << QSize(40, 30) << 3 << 300 << 4.f << 6.f << QSize(1200, 1800);
        // From here on the request is unusable and the answer is an invalid QSize. One bad edge is
        // enough, even when the other is fine.
        QTest::newRow("zero width") << QSize(40, 30) << 0 << 72 << 0.f << 30.f << QSize();
        // 1 % of 40 is 0.4, which truncates to 0: the size has to be tested after truncation, not
        // only the input.
        QTest::newRow("truncates to zero") << QSize(40, 30) << 4 << -1 << 1.f << 50.f << QSize();
        QTest::newRow("negative") << QSize(40, 30) << 0 << 72 << -5.f << 30.f << QSize();
        QTest::newRow("no dpi for mm") << QSize(40, 30) << 1 << -1 << 100.f << 50.f << QSize();
        // Converting an infinite or too large float to int is undefined in C++, so these two
        // values must be refused before the conversion.
        QTest::newRow("not finite") << QSize(40, 30) << 0 << 72 << float(qInf()) << 30.f << QSize();
        QTest::newRow("beyond int") << QSize(40, 30) << 0 << 72 << 1e12f << 30.f << QSize();
        QTest::newRow("unknown unit") << QSize(40, 30) << 9 << 72 << 10.f << 10.f << QSize();
    }

    void targetSize()
    {
        QFETCH(QSize, source);
        QFETCH(int, unit);
        QFETCH(int, dpi);
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(QSize, expected);
        QCOMPARE(SaveResize::targetSize(source, unit, dpi, width, height), expected);
    }

    void commandText()
    {
        QCOMPARE(SaveResize::command(QSize(1181, 786), 5, 50),
                 QStringLiteral("-resize 1181,786,100%,100%,5 -sharpen 50"));
        // Sharpening stays in the command at amplitude 0; no locale touches the numbers.
        QLocale::setDefault(QLocale(QLocale::German));
        // German groups thousands with a dot, so a number formatted through the default locale
        // could turn 12000 into 12.000 and change the command's meaning. The default is
        // process-wide and is therefore set back afterwards.
        QCOMPARE(SaveResize::command(QSize(12000, 1500), 1, 0),
                 QStringLiteral("-resize 12000,1500,100%,100%,1 -sharpen 0"));
        QLocale::setDefault(QLocale::c());
    }

    void planarRoundTripTruncates()
    {
        const QImage image = photo(7, 5);
        GmicImageList list;
        QVERIFY(SaveResize::toList(image, list));
        // Pixel (3, 2) of a 7 pixel wide image sits at 2 * 7 + 3 = 17 in its plane, while its
        // green byte in the interleaved row is at 3 * 3 + 1 = 10. Unequal edges make a swap of x
        // and y visible.
        QCOMPARE(list.channels(0), 3);
        // Planes R, G, B, rows top to bottom.
        QCOMPARE(list.plane(0, 1)[2 * 7 + 3], float(image.constScanLine(2)[3 * 3 + 1]));
        QCOMPARE(SaveResize::fromList(list), image);
        // The way back to bytes truncates and clamps: 12.99 becomes 12, -3 becomes 0 and 300
        // becomes 255.
        list.plane(0, 0)[0] = 12.99f;
        list.plane(0, 1)[0] = -3.f;
        list.plane(0, 2)[0] = 300.f;
        const QImage back = SaveResize::fromList(list);
        QCOMPARE(back.pixelColor(0, 0), QColor(12, 0, 255));
    }

    // The in-process reduction gives G'MIC's resize float for float, with and without the
    // sharpening that follows, on odd and even factors; growing edges stay with G'MIC.
    void reductionMatchesGmic_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("interpolation");
        QTest::addColumn<int>("sharpen");
        QTest::newRow("half, bicubic") << QSize(64, 48) << QSize(32, 24) << 5 << 0;
        QTest::newRow("odd factor, bicubic") << QSize(61, 47) << QSize(23, 19) << 5 << 0;
        QTest::newRow("one edge, linear") << QSize(50, 40) << QSize(50, 17) << 3 << 0;
        QTest::newRow("other edge, Lanczos") << QSize(50, 40) << QSize(31, 40) << 6 << 0;
        QTest::newRow("average, sharpened") << QSize(77, 52) << QSize(40, 27) << 2 << 100;
        QTest::newRow("bicubic, strongly sharpened") << QSize(90, 60) << QSize(33, 22) << 5 << 200;
    }

    void reductionMatchesGmic()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, interpolation);
        QFETCH(int, sharpen);
        // Noise: every rounding of the averages shows.
        const QImage image = noise(source, 7);
        // Makes sure the row is one the in-process reduction handles. Otherwise resize would go
        // through G'MIC and the last comparison would only set G'MIC against itself.
        QVERIFY(SaveResize::reducesByAverage(source, target, interpolation));

        GmicImageList list;
        QVERIFY(SaveResize::toList(image, list));
        QVERIFY(runGmic(QStringLiteral("-resize ") + QString::number(target.width()) + QLatin1Char(',')
                            + QString::number(target.height()) + QStringLiteral(",100%,100%,")
                            + QString::number(interpolation),
                        list));
        // First the bare resize is compared as floats, before sharpening or conversion to bytes
        // could hide a small deviation. The equality is exact on purpose, and nine significant
        // digits in the message are enough to tell any two floats apart.
        std::vector<float> planes[3];
        QVERIFY(SaveResize::reduce(image, target, planes));
        QCOMPARE(list.width(0), target.width());
        QCOMPARE(list.height(0), target.height());
        for (int c = 0; c < 3; ++c) {
            const float *expected = list.plane(0, c);
            for (int i = 0; i < target.width() * target.height(); ++i)
                QVERIFY2(planes[c][size_t(i)] == expected[i],
                         qPrintable(QStringLiteral("channel %1, pixel %2: %3 instead of %4")
                                        .arg(c).arg(i).arg(double(planes[c][size_t(i)]), 0, 'g', 9)
                                        .arg(double(expected[i]), 0, 'g', 9)));
        }

        // Then the whole step is compared as bytes, sharpening included. A fresh list is needed
        // because runGmic has already resized the first one.
        GmicImageList whole;
        QVERIFY(SaveResize::toList(image, whole));
        const QImage byGmic = SaveResize::run(whole, target, interpolation, sharpen);
        QVERIFY(!byGmic.isNull());
        QCOMPARE(SaveResize::resize(image, target, interpolation, sharpen), byGmic);
    }

    // A picture of photo size takes the row-by-row road into a large buffer: still G'MIC's bytes.
    void largePictureReducesAsGmic()
    {
        // Both factors lie just above 2 (2901 / 1450 and 2003 / 1001), so the averaging windows
        // shift slightly along each edge instead of falling on whole pixels.
        const QImage image = noise(QSize(2901, 2003), 11);
        const QSize target(1450, 1001);
        GmicImageList whole;
        QVERIFY(SaveResize::toList(image, whole));
        const QImage byGmic = SaveResize::run(whole, target, 5, 0);
        QVERIFY(!byGmic.isNull());
        QCOMPARE(SaveResize::resize(image, target, 5, 0), byGmic);
    }

    void growingOrNearestStaysWithGmic()
    {
        // In order: both edges grow, one edge grows while the other shrinks, interpolation 1 is
        // asked for, and nothing changes size. A single unchanged edge is still accepted when the
        // other shrinks, as the 50x40 to 50x17 row above shows.
        QVERIFY(!SaveResize::reducesByAverage(QSize(40, 30), QSize(80, 60), 5));
        QVERIFY(!SaveResize::reducesByAverage(QSize(40, 30), QSize(20, 60), 5));
        QVERIFY(!SaveResize::reducesByAverage(QSize(40, 30), QSize(20, 15), 1));
        QVERIFY(!SaveResize::reducesByAverage(QSize(40, 30), QSize(40, 30), 5));
        // Growing still resizes, through G'MIC.
        const QImage grown = SaveResize::resize(photo(8, 6), QSize(16, 12), 5, 0);
        QCOMPARE(grown.size(), QSize(16, 12));
    }

    // --- saving through the engine ---

    // The file holds the CPU render of the current edit state; the source stays as it was.
    void savedPixelsMatchTheRender_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exact");
        QTest::newRow("png") << "out.png" << true;
        QTest::newRow("jpeg") << "out.jpg" << false;
    }

    void savedPixelsMatchTheRender()
    {
        QFETCH(QString, name);
        QFETCH(bool, exact);
        RendererScope scope;
        Document *doc = openPhoto(96, 64);
        QVERIFY(doc);
        const QByteArray source = fileBytes(doc->path);
        doc->preset.exposure.value = 35;
        doc->preset.contrast.value = 40;
        const QImage expected = referenceRender(*doc);
        QVERIFY(!expected.isNull());
        // Without this, edits that had no effect would let a save that ignores them pass.
        QVERIFY(expected != photo(96, 64));

        QString target = path(name);
        QVERIFY(Engine::instance()->save(target, 100));

        const QImage saved = readRgb(target);
        QCOMPARE(saved.size(), QSize(96, 64));
        if (exact) {
            QCOMPARE(saved, expected);
        } else {
            // JPEG is lossy even at quality 100. The mean bounds the overall drift and the maximum
            // catches a few badly wrong pixels that the mean would smooth away.
            QVERIFY2(meanDifference(saved, expected) < 1.5,
                     qPrintable(QString::number(meanDifference(saved, expected))));
            QVERIFY(TestSupport::maxChannelDifference(saved, expected) <= 16);
        }
        QCOMPARE(fileBytes(doc->path), source);
        // A save must not leave its full-size result behind in the renderer.
        QVERIFY(!scope.renderer.resultImage());
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        QFile::remove(target);
    }

    void savingOverTheSourceReplacesIt()
    {
        RendererScope scope;
        Document *doc = openPhoto(40, 30, QStringLiteral("self.png"));
        QVERIFY(doc);
        doc->preset.exposure.value = -30;
        // Rendered before the save, because afterwards the source file holds the edited pixels.
        const QImage expected = referenceRender(*doc);

        QString target = doc->path;
        QVERIFY(Engine::instance()->save(target, 90));
        QCOMPARE(readRgb(target), expected);
    }

    void resizedSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<int>("sharpen");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("mm at 300 dpi, png") << "mm.png" << 1 << 300 << 100.f << 66.6f << 50 << QSize(1181, 786);
        QTest::newRow("mm at 300 dpi, jpeg") << "mm.jpg" << 1 << 300 << 100.f << 66.6f << 50 << QSize(1181, 786);
        // 50 % of 120x80 is 60x40. The 72 dpi plays no part in the size but is still recorded in
        // the file.
        QTest::newRow("50 percent, unsharpened") << "half.png" << 4 << 72 << 50.f << 50.f << 0 << QSize(60, 40);
    }

    void resizedSave()
    {
        QFETCH(QString, name);
        QFETCH(int, unit);
        QFETCH(int, dpi);
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(int, sharpen);
        QFETCH(QSize, expected);
        RendererScope scope;
        // The photo's own resolution differs from every resize's.
        QImage own = photo(120, 80);
        // QImage stores whole dots per metre: 150 / 0.0254 = 5905.5, kept as 5906, which the
        // reader reports as 150 dpi again.
        own.setDotsPerMeterX(qRound(150 / 0.0254));
        own.setDotsPerMeterY(qRound(150 / 0.0254));
        QVERIFY(own.save(path(QStringLiteral("own150.png"))));
        QCOMPARE(Engine::instance()->open(path(QStringLiteral("own150.png"))), Engine::OpenSuccess);
        QCOMPARE(Engine::instance()->imageReader()->dpi(), 150);
        setResize(Engine::instance(), unit, dpi, width, height, 5, sharpen);

        QString target = path(name);
        QVERIFY(Engine::instance()->save(target, 95));

        const QImage saved(target);
        QCOMPARE(saved.size(), expected);
        QCOMPARE(saved.dotsPerMeterX(), qRound(dpi / 0.0254));
        QVERIFY(!scope.renderer.resultImage());

        // The resize's resolution belongs to that file only: a later plain save of the photo
        // records the photo's own.
        QCOMPARE(Engine::instance()->imageReader()->dpi(), 150);
        resetResize(Engine::instance());
        QString plain = path(QStringLiteral("plain_") + name);
        QVERIFY(Engine::instance()->save(plain, 95));
        // JPEG keeps whole dots per inch.
        QCOMPARE(qRound(QImage(plain).dotsPerMeterX() * 0.0254), 150);
        QCOMPARE(QImage(plain).size(), QSize(120, 80));
        // Only the unsharpened row goes on, since sharpening alters the very values compared here.
        // The reference comes from Qt's smooth scaling, a different filter from the one used by
        // the save, so the limit is loose.
        if (sharpen != 0)
            return;
        // Still the photo's colours, not a blank or scrambled image.
        const QImage reference = photo(120, 80).scaled(expected, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB888);
        const double difference = meanDifference(saved.convertToFormat(QImage::Format_RGB888), reference);
        QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
    }

    // A failed save never leaves a partial file and never touches an existing one.
    void failedSaveLeavesTheTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unit");
        QTest::addColumn<float>("width");
        QTest::addColumn<int>("interpolation");
        QTest::addColumn<QString>("message");
        // Each row fails for a different reason: a width of 0 gives no valid size, interpolation
        // 77 makes G'MIC report an error, and unit -1 skips the resize so that only the unknown
        // suffix is left to fail. An empty message means the text is not checked.
        QTest::newRow("zero size") << "zero.png" << 0 << 0.f << 5 << "resize on save";
        QTest::newRow("G'MIC error") << "gmic.png" << 0 << 30.f << 77 << "GMIC error";
        QTest::newRow("no writable format") << "plain.xyz" << -1 << 0.f << 5 << "";
    }

    void failedSaveLeavesTheTarget()
    {
        QFETCH(QString, name);
        QFETCH(int, unit);
        QFETCH(float, width);
        QFETCH(int, interpolation);
        QFETCH(QString, message);
        RendererScope scope;
        Document *doc = openPhoto(40, 30);
        QVERIFY(doc);
        setResize(Engine::instance(), unit, 300, width, 20.f, interpolation, 0);
        const QString target = path(name);
        const QString missing = path(QStringLiteral("missing_") + name);
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        // Closed first so that the bytes are on disk before the save. The listing is taken after
        // that and compared as a whole, because earlier tests may have left files of their own.
        file.close();
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        TestSupport::MessageCatcher messages;

        // The same failure is tried over an existing file and on a new name. save gets copies, so
        // the checks below use the paths as built, whatever it does with its argument.
        QString p = target;
        QVERIFY(!Engine::instance()->save(p, 90));
        QString m = missing;
        QVERIFY(!Engine::instance()->save(m, 90));

        QCOMPARE(fileBytes(target), QByteArray("precious"));
        QVERIFY(!QFile::exists(missing));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        if (!message.isEmpty())
            QVERIFY(messages.contains(message));
        QVERIFY(!scope.renderer.resultImage());
        QFile::remove(target);
    }

    void saveWithoutRendererFails()
    {
        // No RendererScope is created here and the GPU is off, so the render has to fail; the
        // document itself is valid, and the message shows that the failure came from the render.
        AppConfig::instance().useGpu = false;
        Document *doc = openPhoto(20, 10);
        QVERIFY(doc);
        QString target = path(QStringLiteral("none.png"));
        TestSupport::MessageCatcher messages;
        QVERIFY(!Engine::instance()->save(target, 90));
        QVERIFY(!QFile::exists(target));
        QVERIFY(messages.contains("full-resolution render failed"));
    }

    void saveWithoutDocumentFails()
    {
        // The renderer is present this time, which leaves the absent document as the reason for
        // the failure.
        RendererScope scope;
        closeAllDocuments();
        QString target = path(QStringLiteral("nodoc.png"));
        QVERIFY(!Engine::instance()->save(target, 90));
        QVERIFY(!QFile::exists(target));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it for its meta-object code to be compiled.
TESSARO_TEST_MAIN(TestSave)
#include "tst_save.moc"
