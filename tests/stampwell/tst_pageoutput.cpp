/*
 * Runs DrawPages and PlanLayout on small, predictable layouts and reads the results back by other
 * means: QImage, libtiff, the pdfinfo program and directory listings. OutputTest supplies a
 * temporary folder, a photo and a LayoutInput that a test adjusts before the call, while
 * FakeProgress and RecordingPrinter take the place of the progress window and the printer. The
 * first tests check page count, density, compression and naming; the later ones check what is left
 * on disk after a refusal, a write error or a replacement.
 */
#include "smalldisk.h"
#include "testsupport.h"

#include "layoutfakes.h"
#include "photofixtures.h"

#include "localization.h"
#include "pagelayout.h"
#include "pagewriters.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// The starting values, -1 pages and an empty size, match no real document, so a comparison fails
// when pdfinfo gave nothing.
struct PdfInfo
{
    int pages = -1;
    QString pageSize;
};

// Picks two fields out of the tool's text output. A tool that does not start, takes over 30
// seconds or exits with an error yields the untouched defaults, and a field whose pattern is not
// found keeps its own default. The calling tests look for the executable first, so a missing tool
// skips them instead of failing them.
PdfInfo pdfInfo(const QString &path)
{
    PdfInfo info;
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return info;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+) pts")).match(out);
    if (size.hasMatch())
        info.pageSize = size.captured(1);
    return info;
}

// The order of the members matters: photo is built from dir. in.format points at the format
// member, so later changes to format reach the run without being assigned again, and the object
// has to stay where it was built.
class OutputTest
{
public:
    QTemporaryDir dir;
    QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    TPageFormat format;
    LayoutInput in;

    // One copy of 250 x 250 per 300 x 300 page.
    OutputTest()
    {
        PhotoFixtures::writeJpeg(photo, TestSupport::solidImage(250, 250, Qt::darkGreen));
        // In pixel units the paper is 300 x 300 at whatever dpi, so a test can change dpi to check
        // the stored density alone. Two copies side by side would need 500 pixels, so the number
        // of copies is also the number of pages.
        format.PageUnits = puPx;
        format.PageWidth = 300;
        format.PageHeight = 300;
        in.format = &format;
        in.gap = 0;
        in.originalWidth = 250;
        in.originalHeight = 250;
        in.photoPath = photo;
    }
};

// A picture no encoder can make much smaller than its pixels.
QImage noiseImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        // The rows are filled one by one because QImage pads them to four bytes: at width 250 a
        // row has 750 bytes of pixels but takes 752.
        for (int x = 0; x < width * 3; ++x)
            row[x] = uchar(random.bounded(256));
    }
    return image;
}

using TestSupport::SmallDisk;

} // namespace

// A failing QVERIFY or QCOMPARE returns from its slot at once, so clean-up that must happen after
// a failure has to sit in a destructor.
class TestPageOutput : public QObject
{
    Q_OBJECT
private slots:
    // The number goes before the last extension only: counter 3 turns a.b.png into a.b_3.png.
    // Counter 1 leaves the name alone, so a one-page save writes exactly the name that was chosen.
    void pageFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first keeps its name") << "/x/a.png" << 1 << "/x/a.png";
        QTest::newRow("second") << "/x/a.jpg" << 2 << "/x/a_2.jpg";
        QTest::newRow("dots in the name") << "/x/a.b.png" << 3 << "/x/a.b_3.png";
        QTest::newRow("no extension") << "/x/a" << 2 << "/x/a_2";
    }
    void pageFileNames()
    {
        QFETCH(QString, name);
        QFETCH(int, counter);
        QFETCH(QString, expected);
        QCOMPARE(PageFileName(name, counter), expected);
    }

    // Three copies at one per page give a.png, a_2.png and a_3.png; the check for a_4.png rules
    // out an empty page at the end.
    void pngPagesWithDensity()
    {
        OutputTest t;
        t.in.copies = 3;
        t.in.dpi = 300;
        t.in.filterIndex = SavePng;
        t.in.fileName = t.dir.filePath(QStringLiteral("a.png"));
        FakeProgress progress;
        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, &progress);
        QCOMPARE(out.status, LayoutOutcome::Done);
        QCOMPARE(out.pagesOutput, 3);
        for (const char *name : {"a.png", "a_2.png", "a_3.png"}) {
            const QImage img(t.dir.filePath(QString::fromLatin1(name)));
            QVERIFY2(!img.isNull(), name);
            QCOMPARE(img.size(), QSize(300, 300));
            // The density is kept per metre: 300 / 0.0254 = 11811.02, rounded to 11811.
            QCOMPARE(img.dotsPerMeterX(), 11811);
            QCOMPARE(img.dotsPerMeterY(), 11811);
            // The copy leaves 50 of the 300 pixels free, so the last pixel is bare paper while
            // (100, 100) lies inside the photo. Dark green is 0, 128, 0; the loose bounds leave
            // room for the JPEG loss in the source photo.
            QCOMPARE(img.pixel(299, 299), QColor(Qt::white).rgb());
            QVERIFY(qGreen(img.pixel(100, 100)) > 100 && qRed(img.pixel(100, 100)) < 30);
        }
        QVERIFY(!QFileInfo::exists(t.dir.filePath(QStringLiteral("a_4.png"))));
        QCOMPARE(progress.texts.last(), Texts::Finishing());
    }

    // The quantisation table tells which quality the encoder really used. libjpeg's base value
    // here is 16, scaled by 200 - 2 * quality percent: quality 80 gives (16 * 40 + 50) / 100 = 6,
    // quality 65 gives (16 * 70 + 50) / 100 = 11, and quality 100 would give 0, which is raised to
    // 1.
    void jpegQuality_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("quant"); // libjpeg's first luminance value at that quality
        QTest::newRow("100") << 100 << 1;
        QTest::newRow("90") << 90 << 3;
        QTest::newRow("80") << 80 << 6;
        QTest::newRow("65") << 65 << 11;
    }
    void jpegQuality()
    {
        QFETCH(int, quality);
        QFETCH(int, quant);
        OutputTest t;
        t.in.copies = 2;
        t.in.dpi = 200;
        t.in.filterIndex = SaveJpeg;
        t.in.jpegQuality = quality;
        // A name outside ASCII checks that the path survives its encoding, for the first page and
        // for the numbered one.
        t.in.fileName = t.dir.filePath(QStringLiteral("Печать.jpg"));
        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Done);
        for (const QString &name : {QStringLiteral("Печать.jpg"), QStringLiteral("Печать_2.jpg")}) {
            const QString path = t.dir.filePath(name);
            QCOMPARE(PhotoFixtures::firstQuantValue(path), quant);
            QCOMPARE(QImage(path).dotsPerMeterX(), 7874);
        }
    }

    // Follows the paper from millimetres through pixels to points. At 300 dpi A4 is 2480 x 3508
    // pixels (210 / 25.4 * 300 = 2480.3), and at 72 points to the inch that makes 595.2 x 841.9,
    // rounded to 595 x 842.
    void pdfPageInPoints()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(1000, 1500)));
        TPageFormat f;
        f.PageUnits = puMm;
        f.PageWidth = 210;
        f.PageHeight = 297;
        LayoutInput in;
        in.format = &f;
        in.dpi = 300;
        in.copies = 5;
        in.originalWidth = 1000;
        in.originalHeight = 1500;
        in.photoPath = photo;
        in.filterIndex = SavePdf;
        in.fileName = dir.filePath(QStringLiteral("out.pdf"));
        const LayoutOutcome out = DrawPages(ModeSave, in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Done);
        const PdfInfo info = pdfInfo(in.fileName);
        // The page has room for two columns and two rows of photos (2000 of 2480 and 3000 of 3508
        // pixels), so five copies make one page of four and one page of one.
        QCOMPARE(info.pages, 2);
        QCOMPARE(info.pageSize, QStringLiteral("595 x 842"));
        QCOMPARE(PixelsToPoints(2480, 300), 595);
        QCOMPARE(PixelsToPoints(3508, 300), 842);
    }

    // Cancelling must leave a PDF that is closed properly: pdfinfo has to be able to open it and
    // count the finished pages. The finishing text is looked for before the same FakeProgress
    // serves the second run.
    void cancelledPdfIsComplete()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        OutputTest t;
        t.in.copies = 5;
        t.in.filterIndex = SavePdf;
        t.in.fileName = t.dir.filePath(QStringLiteral("c.pdf"));
        FakeProgress progress;
        progress.stopAtPosition = 3; // Cancel while the fourth copy is on its way
        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, &progress);
        QCOMPARE(out.status, LayoutOutcome::Cancelled);
        QCOMPARE(pdfInfo(t.in.fileName).pages, 2); // the third page was not finished
        QVERIFY(!progress.texts.contains(Texts::Finishing()));

        // Cancel before the first page leaves no file at all.
        t.in.fileName = t.dir.filePath(QStringLiteral("none.pdf"));
        progress.stopAtPosition = 0;
        QCOMPARE(DrawPages(ModeSave, t.in, nullptr, &progress).status, LayoutOutcome::Cancelled);
        QVERIFY(!QFileInfo::exists(t.in.fileName));
    }

    // Stopping at position 2 leaves one page, by the same count as in cancelledPdfIsComplete,
    // where position 3 leaves two: the page still in progress is dropped. With -1 the run is not
    // stopped.
    void tiffPages_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("pages");
        QTest::newRow("all pages") << -1 << 4;
        QTest::newRow("cancel keeps the pages done") << 2 << 1;
    }
    void tiffPages()
    {
        QFETCH(int, stopAt);
        QFETCH(int, pages);
        OutputTest t;
        t.in.copies = 4;
        t.in.dpi = 600;
        t.in.filterIndex = SaveTiff;
        t.in.fileName = t.dir.filePath(QStringLiteral("t.tif"));
        t.in.replaceExisting = true;
        {
            // The braces close the file before the run, so its contents are on disk by the time it
            // is replaced.
            QFile old(t.in.fileName); // replaced, not appended to
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        FakeProgress progress;
        progress.stopAtPosition = stopAt;
        DrawPages(ModeSave, t.in, nullptr, &progress);

        // The handler is global to the process, so libtiff's warnings stay silent for the tests
        // that follow as well.
        TIFFSetWarningHandler(nullptr);
        TIFF *tif = TIFFOpen(QFile::encodeName(t.in.fileName).constData(), "r");
        QVERIFY(tif);
        int count = 0;
        // TIFFOpen has already read the first directory, so the body runs before the first
        // TIFFReadDirectory, which returns 0 when there is no further page.
        do {
            ++count;
            // TIFFGetField is variadic and writes through these pointers unchecked, so the types
            // must match the tags: 32 bits for the sizes, 16 for compression and unit, float for
            // the resolutions.
            uint32_t w = 0, h = 0;
            uint16_t compression = 0, unit = 0;
            float xres = 0, yres = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
            TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
            TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
            QCOMPARE(QSize(int(w), int(h)), QSize(300, 300));
            QCOMPARE(int(compression), COMPRESSION_LZW);
            QCOMPARE(xres, 600.f);
            QCOMPARE(yres, 600.f);
            QCOMPARE(int(unit), RESUNIT_INCH);
            QVector<uint32_t> raster(int(w * h));
            // By default libtiff puts the origin of such a raster at the lower left. Asking for
            // top left makes row * width + column count from the top, as in the PNG test; 299 *
            // 300 + 299 = 89999 is the last pixel.
            QVERIFY(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0));
            QCOMPARE(TIFFGetR(raster[299 * int(w) + 299]), 255u);
            QCOMPARE(TIFFGetR(raster[100 * int(w) + 100]), 0u);
            QVERIFY(TIFFGetG(raster[100 * int(w) + 100]) > 80);
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
        QCOMPARE(count, pages);
        QCOMPARE(QDir(t.dir.path()).entryList({QStringLiteral("t.tif*")}, QDir::Files),
                 QStringList{QStringLiteral("t.tif")});
    }

    // A page is made whole: paper over the page limit is refused before anything is allocated,
    // naming the limit, and leaves the user's file at the name as it was.
    void largePaperIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("dpi");
        QTest::newRow("pdf, 300 dpi") << int(ModeSave) << int(SavePdf) << 300;
        QTest::newRow("tiff, 600 dpi") << int(ModeSave) << int(SaveTiff) << 600;
        QTest::newRow("png, 300 dpi") << int(ModeSave) << int(SavePng) << 300;
        QTest::newRow("jpeg, 300 dpi") << int(ModeSave) << int(SaveJpeg) << 300;
        // Printing writes no file, so filter 0 stands for none and switches off the file checks in
        // the test.
        QTest::newRow("print, 300 dpi") << int(ModePrint) << 0 << 300;
    }
    void largePaperIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(int, filter);
        QFETCH(int, dpi);
        OutputTest t;
        // 100 inches at 300 dpi make a side of 30000 pixels, or 900 megapixels; at 600 dpi it is
        // 60000 pixels and 3600 megapixels.
        t.format.PageUnits = puInc;
        t.format.PageWidth = 100;
        t.format.PageHeight = 100;
        t.in.dpi = dpi;
        t.in.filterIndex = filter;
        t.in.replaceExisting = true;
        t.in.fileName = t.dir.filePath(QStringLiteral("out.") + SaveFilterExtension(filter));
        if (filter) {
            QFile mine(t.in.fileName);
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's own file");
        }
        RecordingPrinter printer;
        FakeProgress progress;
        const LayoutOutcome out = DrawPages(mode, t.in, &printer, &progress);
        QCOMPARE(out.status, LayoutOutcome::Failed);
        const int side = 100 * dpi;
        QCOMPARE(out.error, Texts::PageTooLarge().arg(side).arg(side).arg(dpi).arg(MaxPageMegapixels));
        QVERIFY(out.error.contains(QStringLiteral("100 megapixels")));
        QCOMPARE(out.pagesOutput, 0);
        // The printer is passed in the save rows too and must stay untouched there. In the print
        // row this shows that the refusal comes before the job begins.
        QVERIFY(printer.events.isEmpty());
        const QStringList expected = filter ? QStringList{QStringLiteral("out.") + SaveFilterExtension(filter)} : QStringList();
        QCOMPARE(QDir(t.dir.path()).entryList({QStringLiteral("out*")}, QDir::Files), expected);
        if (filter) {
            QFile mine(t.in.fileName);
            QVERIFY(mine.open(QIODevice::ReadOnly));
            QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
        }
    }

    // The limit is on the page's pixels, whatever the paper's shape; the preview of any paper
    // stays at screen scale.
    void pageLimit_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<QSize>("preview");
        // 10000 * 10000 is exactly 100 million pixels and still allowed; one more row is not. The
        // preview is fitted to the screen width of 1000, but for the narrow paper its height ends
        // at 4000, which leaves a width of 1000 * 4000 / 135000 = 29.6, rounded to 30.
        QTest::newRow("at the limit") << 10000.0 << 10000.0 << false << QSize(1000, 1000);
        QTest::newRow("one row more") << 10000.0 << 10001.0 << true << QSize(1000, 1000);
        QTest::newRow("long and narrow") << 1000.0 << 135000.0 << true << QSize(30, 4000);
        // A side of 2e9 still fits a 32-bit int, but the area of 4e18 needs 64 bits. The photo
        // would shrink to 250 * 1000 / 2e9 pixels, far below one, so the empty size here stands
        // for a preview without pages.
        QTest::newRow("at the int range (photo too small to show)") << 2.0e9 << 2.0e9 << true << QSize();
    }
    void pageLimit()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, tooLarge);
        QFETCH(QSize, preview);
        OutputTest t;
        t.format.PageWidth = width;
        t.format.PageHeight = height;
        t.in.screenWidth = 1000;
        QCOMPARE(PlanLayout(ModeSave, t.in, nullptr).tooLarge, tooLarge);
        QCOMPARE(PlanLayout(ModeSave, t.in, nullptr).valid, !tooLarge);
        // The preview has to work for paper that saving refuses: the rows planned as too large
        // above must still give an outcome with a preview.
        const LayoutOutcome out = DrawPages(ModePreview, t.in, nullptr, nullptr);
        QVERIFY(out.preview);
        QCOMPARE(out.preview->count(), preview.isEmpty() ? 0 : 1);
        if (!preview.isEmpty())
            QCOMPARE(out.preview->page(0).size(), preview);
    }

    // A page that fails after others were written leaves the user's files as they were and no
    // file of the run behind, whether or not replacing was agreed to.
    void existingFileKeptWhenALaterPageFails_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("replace");
        QTest::newRow("png") << int(SavePng) << false;
        QTest::newRow("png, replacing agreed") << int(SavePng) << true;
        QTest::newRow("jpeg, replacing agreed") << int(SaveJpeg) << true;
        QTest::newRow("tiff, replacing agreed") << int(SaveTiff) << true;
    }
    void existingFileKeptWhenALaterPageFails()
    {
        QFETCH(int, filter);
        QFETCH(bool, replace);
        OutputTest t;
        t.in.copies = 3;
        t.in.filterIndex = filter;
        t.in.replaceExisting = replace;
        // One name serves the three formats, because the filter and not the extension selects the
        // writer. It must differ from photo.jpg, the source in the same folder that the hook
        // deletes.
        t.in.fileName = t.dir.filePath(QStringLiteral("photo.png"));
        QFile mine(t.in.fileName);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own photo");
        mine.close();
        FakeProgress progress;
        // The source photo disappears once the first page is out: the second page fails.
        progress.onEvents = [&t](int position) {
            if (position == 1)
                QFile::remove(t.photo);
        };
        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, &progress);
        QCOMPARE(out.status, LayoutOutcome::Failed);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("the user's own photo"));
        // The listing also proves that the hook ran: photo.jpg has to be gone, so the run did
        // reach position 1 before it failed. Pages left under temporary names would show up here
        // too.
        QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("photo.png")});
    }

    // A name that exists is replaced only with the user's consent; without it the run fails
    // before any page reaches its name.
    void existingNamesNeedConsent_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("existing");
        QTest::newRow("pdf") << int(SavePdf) << "out.pdf";
        QTest::newRow("tiff") << int(SaveTiff) << "out.pdf";
        // Pages 1 and 2 are free in this row, yet the run has to fail without putting either of
        // them in place.
        QTest::newRow("png, a later page's name") << int(SavePng) << "out_3.pdf";
        QTest::newRow("jpeg, the first name") << int(SaveJpeg) << "out.pdf";
    }
    void existingNamesNeedConsent()
    {
        QFETCH(int, filter);
        QFETCH(QString, existing);
        for (const bool replace : {false, true}) {
            OutputTest t;
            t.in.copies = 3;
            t.in.filterIndex = filter;
            t.in.replaceExisting = replace;
            // The extension is the test's own: the writers take the name as it is.
            t.in.fileName = t.dir.filePath(QStringLiteral("out.pdf"));
            // These are the names the run will use: one for PDF and TIFF however many pages there
            // are, and for PNG and JPEG out.pdf, out_2.pdf and out_3.pdf. The check below keeps a
            // row from passing by accident with a name that the run would not touch.
            const QStringList names = PageFileNames(filter, t.in.fileName, 3);
            const QString taken = t.dir.filePath(existing);
            QVERIFY(names.contains(taken));
            QFile old(taken);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();

            const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
            QDir dir(t.dir.path());
            QStringList expected = replace ? names : QStringList{taken};
            expected << t.photo;
            QStringList present;
            for (const QString &f : dir.entryList(QDir::Files))
                present << dir.filePath(f);
            expected.sort();
            present.sort();
            QCOMPARE(present, expected);
            if (replace) {
                QCOMPARE(out.status, LayoutOutcome::Done);
                // The old contents are three bytes long, so a larger file must be the new one.
                QVERIFY(QFileInfo(taken).size() > 3);
            } else {
                QCOMPARE(out.status, LayoutOutcome::Failed);
                QVERIFY2(out.error.contains(taken) && out.error.contains(QString::fromLocal8Bit(std::strerror(EEXIST))),
                         qPrintable(out.error));
                QVERIFY(old.open(QIODevice::ReadOnly));
                QCOMPARE(old.readAll(), QByteArray("old"));
                old.close();
            }
        }
    }

    void writeFailureIsReported_data()
    {
        QTest::addColumn<int>("filter");
        QTest::newRow("pdf") << int(SavePdf);
        QTest::newRow("tiff") << int(SaveTiff);
        QTest::newRow("png") << int(SavePng);
        QTest::newRow("jpeg") << int(SaveJpeg);
    }
    void writeFailureIsReported()
    {
        QFETCH(int, filter);
        OutputTest t;
        // With two copies, a message that names page 1 shows that the run stopped at the first
        // failure. PDF and TIFF name the page here too, unlike in replacesAllOrNothing, where the
        // finished file cannot take its name.
        t.in.copies = 2;
        t.in.filterIndex = filter;
        t.in.fileName = t.dir.filePath(QStringLiteral("missing/folder/out"));
        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Failed);
        QVERIFY(out.error.startsWith(Texts::CannotWriteFile()));
        QVERIFY(out.error.contains(t.in.fileName));
        // The cause, and the page it stopped at.
        QVERIFY2(out.error.contains(Texts::PageError().arg(1).arg(QString::fromLocal8Bit(std::strerror(ENOENT)))),
                 qPrintable(out.error));
    }

    // With replacing agreed, a name that cannot be replaced stops the run before any page takes
    // its name: every user's file stays as it was, nothing of the run is left, and the message
    // names the page, its file and why.
    void replacesAllOrNothing_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("blocked"); // the page whose name cannot be taken
        QTest::addColumn<QString>("how");
        // Blocking page 2 or 3 leaves page 1's name free, so a run that replaced files one after
        // another would already have changed page 1 when it met the obstacle. TIFF and PDF have a
        // single name, hence 1 in their rows.
        QTest::newRow("png, page 2's name is a folder") << int(SavePng) << 2 << "folder";
        QTest::newRow("jpeg, page 3's file cannot be changed") << int(SaveJpeg) << 3 << "immutable";
        QTest::newRow("png, page 2's file cannot be changed") << int(SavePng) << 2 << "immutable";
        QTest::newRow("tiff, the name is a folder") << int(SaveTiff) << 1 << "folder";
        QTest::newRow("pdf, the file cannot be changed") << int(SavePdf) << 1 << "immutable";
    }
    void replacesAllOrNothing()
    {
        QFETCH(int, filter);
        QFETCH(int, blocked);
        QFETCH(QString, how);
        OutputTest t;
        t.in.copies = 3;
        t.in.filterIndex = filter;
        t.in.replaceExisting = true;
        t.in.fileName = t.dir.filePath(QStringLiteral("photo.png"));
        const QStringList names = PageFileNames(filter, t.in.fileName, 3);
        for (int i = 0; i < names.size(); ++i) {
            if (i + 1 == blocked && how == QLatin1String("folder")) {
                // The folder gets something inside, so that it cannot be removed like an empty one
                // to make way for the page.
                QVERIFY(QDir().mkpath(names.at(i) + QStringLiteral("/inside")));
                continue;
            }
            QFile old(names.at(i));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the user's own file " + QByteArray::number(i + 1));
        }
        const QString blockedName = names.at(blocked - 1);
        // The superuser can change files of others and in sticky folders, but not immutable ones.
        struct Unfix {
            QString path;
            // Runs after a failed check as well. unfix is declared after t and therefore destroyed
            // before it; the other way round, the temporary folder could not delete the immutable
            // file.
            ~Unfix()
            {
                if (!path.isEmpty())
                    setFlag(path, false);
            }
            // Reads the flags first so that the file's other flags survive the change. The file is
            // opened for reading because an immutable one cannot be opened for writing, which
            // matters when the flag is to be cleared. Returns false if opening or either ioctl
            // fails, as on a file system without such flags.
            static bool setFlag(const QString &path, bool on)
            {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                int flags = 0;
                bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
                flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
                done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
                if (fd >= 0)
                    ::close(fd);
                return done;
            }
        } unfix;
        if (how == QLatin1String("immutable")) {
            if (!Unfix::setFlag(blockedName, true))
                QSKIP("files cannot be made immutable here (needs the superuser on a file system that has the flag)");
            unfix.path = blockedName;
        }
        const QStringList before = QDir(t.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Failed);
        // The expected cause follows from the obstacle: on Linux, renaming a file onto a folder
        // gives EISDIR, and replacing an immutable file gives EPERM.
        const int cause = how == QLatin1String("folder") ? EISDIR : EPERM;
        const QString reason = QString::fromLocal8Bit(std::strerror(cause));
        QVERIFY2(out.error.startsWith(Texts::CannotWriteFile() + QLatin1Char('\n') + blockedName + QLatin1Char('\n')),
                 qPrintable(out.error));
        // Only files written page by page name the page: a PDF or TIFF fails as one file.
        const QString expected = names.size() > 1 ? Texts::PageError().arg(blocked).arg(reason) : reason;
        QVERIFY2(out.error.endsWith(expected), qPrintable(out.error));
        QCOMPARE(QDir(t.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        for (int i = 0; i < names.size(); ++i) {
            if (i + 1 == blocked && how == QLatin1String("folder"))
                continue;
            QFile old(names.at(i));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), "the user's own file " + QByteArray::number(i + 1));
        }
    }
    // A full disk keeps the user's file as it was, leaves nothing of the run behind and names the
    // cause; no page kind passes a file cut short for a finished one.
    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("existing");
        QTest::newRow("pdf over a file") << int(SavePdf) << true;
        QTest::newRow("pdf, a new name") << int(SavePdf) << false;
        QTest::newRow("tiff over a file") << int(SaveTiff) << true;
        QTest::newRow("png over a file") << int(SavePng) << true;
        QTest::newRow("jpeg over a file") << int(SaveJpeg) << true;
        QTest::newRow("jpeg, a new name") << int(SaveJpeg) << false;
    }
    void fullDiskKeepsTheFile()
    {
        QFETCH(int, filter);
        QFETCH(bool, existing);
        OutputTest t;
        // Every kind of page comes to a few hundred kilobytes, far more than the room left.
        QVERIFY(PhotoFixtures::writeJpeg(t.photo, noiseImage(250, 250)));
        t.in.copies = 1;
        t.in.filterIndex = filter;
        t.in.jpegQuality = 100;
        t.in.replaceExisting = existing;
        // The room is 24576 bytes, while the noise has 250 * 250 * 3 = 187500 bytes of pixels. The
        // source photo lies in t.dir and not in disk.dir.
        SmallDisk disk(24 * 1024);
        t.in.fileName = disk.dir.filePath(QStringLiteral("x.") + SaveFilterExtension(filter));
        const QByteArray mine = "the user's own file";
        if (existing) {
            QFile old(t.in.fileName);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(mine) == mine.size());
        }
        // The limit begins once the user's file is in place and ends before the results are read
        // back, so a failure it causes comes from DrawPages and not from the test's own file
        // access.
        QVERIFY(disk.begin());
        const QStringList before = QDir(disk.dir.path()).entryList(QDir::Files);

        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
        disk.end();
        QCOMPARE(out.status, LayoutOutcome::Failed);
        QVERIFY2(out.error.startsWith(Texts::CannotWriteFile() + QLatin1Char('\n') + t.in.fileName + QLatin1Char('\n')),
                 qPrintable(out.error));
        QVERIFY2(out.error.contains(QString::fromLocal8Bit(std::strerror(disk.cause))), qPrintable(out.error));
        QCOMPARE(QDir(disk.dir.path()).entryList(QDir::Files), before);
        if (existing) {
            QFile old(t.in.fileName);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), mine);
        }
    }

    // Replacing a name that is a link replaces the link, as the question named it; the file it
    // points to stays as it was.
    void replacesTheLinkNotItsTarget_data()
    {
        QTest::addColumn<int>("filter");
        QTest::newRow("pdf") << int(SavePdf);
        QTest::newRow("tiff") << int(SaveTiff);
        QTest::newRow("png") << int(SavePng);
        QTest::newRow("jpeg") << int(SaveJpeg);
    }
    void replacesTheLinkNotItsTarget()
    {
        QFETCH(int, filter);
        OutputTest t;
        t.in.copies = 1;
        t.in.filterIndex = filter;
        t.in.replaceExisting = true;
        // Link, target and photo.jpg share the folder, so the final listing must show exactly
        // three names: the target kept, the link's name now a plain file, and no temporary file
        // beside them.
        const QString other = t.dir.filePath(QStringLiteral("other"));
        const QByteArray theirs = "the file the link points to";
        QFile target(other);
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write(theirs) == theirs.size());
        target.close();
        t.in.fileName = t.dir.filePath(QStringLiteral("link.") + SaveFilterExtension(filter));
        QVERIFY(QFile::link(other, t.in.fileName));

        const LayoutOutcome out = DrawPages(ModeSave, t.in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Done);
        const QFileInfo written(t.in.fileName);
        // Checked before the size, because size() follows a link: one still in place would report
        // the 27 bytes of its target.
        QVERIFY(!written.isSymLink());
        QVERIFY(written.size() > theirs.size());
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), theirs);
        QStringList expected = {QStringLiteral("other"), QStringLiteral("photo.jpg"), written.fileName()};
        expected.sort();
        QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files), expected);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below it;
// without that the program does not link.
TESSARO_TEST_MAIN(TestPageOutput)
#include "tst_pageoutput.moc"
