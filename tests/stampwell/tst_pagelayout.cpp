/*
 * Checks how copies of a photo are arranged on pages and drawn for preview, printing and saving. A
 * test fills a LayoutInput and calls PlanLayout when only the geometry matters, or DrawPages for a
 * whole run. Results are read from the plan, from the pages of the preview, or from the events and
 * pages kept by a RecordingPrinter; a FakeProgress follows the copies and can interrupt a run. The
 * input refers to its format by pointer, so the format has to outlive the calls, and planning
 * writes the requested dpi into it.
 */
#include "testsupport.h"

#include "layoutfakes.h"
#include "photofixtures.h"

#include "localization.h"
#include "pagelayout.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

// At its own 300 dpi this page is 2480 × 3508 px, the size many expected values below start from.
TPageFormat a4()
{
    TPageFormat f;
    f.FormatGroup = 6;
    f.FormatName = QStringLiteral("A4");
    f.PageUnits = puMm;
    f.PageWidth = 210;
    f.PageHeight = 297;
    f.PageDpi = 300;
    return f;
}

// The page size is fixed in pixels whatever the dpi; the dpi in the input still decides how many
// pixels the margins and gaps in millimetres take.
TPageFormat pixels(int w, int h)
{
    TPageFormat f;
    f.PageUnits = puPx;
    f.PageWidth = w;
    f.PageHeight = h;
    return f;
}

// A grey value below 96 of 255 counts as dark, which separates marker lines from the white page
// and photo without asking for an exact colour.
bool isDark(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 96;
}

} // namespace

class TestPageLayout : public QObject
{
    Q_OBJECT
private slots:
    // In these rows mode 0 is the preview and 2 is saving; orientation 1 is portrait and 0
    // landscape. The gap of 5 mm becomes 59 px at 300 dpi. Two columns need 2 × 1000 + 59 = 2059
    // of 2480 px and a third does not fit; two rows need 3059 of 3508. Four copies fit on a page,
    // so five take two pages.
    void grid_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("marker");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<int>("pages");
        QTest::newRow("A4 300 two by two") << 2 << 1 << 300 << QSize(1000, 1500) << 5 << QSize(2480, 3508) << 59 << 59
                                           << QSize(2, 2) << 2;
        // The photo keeps its pixels while the page shrinks: two columns would need 2 × 1000 + 39
        // = 2039 px of 1654, so each copy gets a page.
        QTest::newRow("A4 200") << 2 << 1 << 200 << QSize(1000, 1500) << 4 << QSize(1654, 2339) << 39 << 39
                                << QSize(1, 1) << 4;
        // Four columns take 4 × 1000 + 3 × 118 = 4354 of 4961 px and four rows 6354 of 7016; a
        // fifth of either does not fit.
        QTest::newRow("A4 600") << 2 << 1 << 600 << QSize(1000, 1500) << 1 << QSize(4961, 7016) << 118 << 118
                                << QSize(4, 4) << 1;
        // On 3508 × 2480 three columns need 3 × 1000 + 2 × 59 = 3118 px, while two rows would need
        // 3059 px and only one fits.
        QTest::newRow("landscape swaps the page") << 2 << 0 << 300 << QSize(1000, 1500) << 3
                                                  << QSize(3508, 2480) << 59 << 59 << QSize(3, 1) << 1;
        // The preview scales the page to the screen width: k = 1240 / 2480.
        QTest::newRow("preview at screen scale") << 0 << 1 << 300 << QSize(1000, 1500) << 5
                                                 << QSize(1240, 1754) << 30 << 30 << QSize(2, 2) << 2;
    }
    void grid()
    {
        QFETCH(int, mode);
        QFETCH(int, orientation);
        QFETCH(int, dpi);
        QFETCH(QSize, photo);
        QFETCH(int, copies);
        QFETCH(QSize, page);
        QFETCH(int, gap);
        QFETCH(int, marker);
        QFETCH(QSize, grid);
        QFETCH(int, pages);
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.dpi = dpi;
        in.orientation = orientation;
        in.gap = 5;
        in.copies = copies;
        in.originalWidth = photo.width();
        in.originalHeight = photo.height();
        // Set for each row, but it scales only the preview: the rows for saving keep the full page
        // size at their dpi.
        in.screenWidth = 1240;
        const LayoutPlan plan = PlanLayout(mode, in, nullptr);
        QVERIFY(plan.valid);
        // Planning changes the caller's format: its PageDpi, 300 from a4(), now holds the dpi
        // asked for.
        QCOMPARE(f.PageDpi, dpi);
        QCOMPARE(QSize(plan.W, plan.H), page);
        QCOMPARE(plan.G, gap);
        QCOMPARE(plan.M, marker);
        QCOMPARE(QSize(plan.columns, plan.rows), grid);
        QCOMPARE(plan.pageCount(), pages);
        QVERIFY(!plan.warning);
    }

    // Fills in a plan by hand, so the index arithmetic is checked apart from PlanLayout. Copies
    // are counted from 0 across a row, then down, then on to the next page.
    void copiesFillRowByRow()
    {
        LayoutPlan plan;
        plan.valid = true;
        plan.columns = 2;
        plan.rows = 2;
        plan.copies = 5;
        plan.Pw = 10;
        plan.Ph = 20;
        plan.G = 3;
        // The first copy's rectangle, Pw wide and Ph high; the places of the others follow from
        // it.
        plan.C = TRect{5, 6, 15, 26};
        // With 2 × 2 cells a page, copy 3 is the last on page 0, and copy 4 opens page 1 in row 0
        // again.
        QCOMPARE(plan.pageOf(3), 0);
        QCOMPARE(plan.pageOf(4), 1);
        QCOMPARE(plan.columnOf(1), 1);
        QCOMPARE(plan.rowOf(2), 1);
        QCOMPARE(plan.rowOf(4), 0);
        // Column 1 starts at 5 + (10 + 3) = 18 and row 1 at 6 + (20 + 3) = 29; adding the copy's
        // size gives the right and bottom edges.
        QVERIFY(plan.copyRect(1, 1) == (TRect{18, 29, 28, 49}));
    }

    // The 1 mm margins leave 1000 × 1980 px of the page. A larger photo is shrunk to fit, and the
    // warning appears only when it had to shrink by more than a factor of 1.07.
    void fitWarning_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QRect>("first"); // left, top, right, bottom
        // 1070 / 1000 is exactly the limit, so there is no warning, yet the copy is resized: 100 /
        // 1.07 = 93.5 gives a height of 93.
        QTest::newRow("exactly 1.07") << QSize(1070, 100) << false << QRect(10, 10, 1010, 103);
        QTest::newRow("above 1.07") << QSize(1071, 100) << true << QRect(10, 10, 1010, 103);
        // The height decides: 300 × 1980 / 4000 = 148.5, which goes to the even 148, so the right
        // edge is at 158.
        QTest::newRow("tall photo, width 148.5 to even") << QSize(300, 4000) << true << QRect(10, 10, 158, 1990);
        // The height matches the room exactly, so the copy stays at its own size.
        QTest::newRow("fits at own size") << QSize(1000, 1980) << false << QRect(10, 10, 1010, 1990);
    }
    void fitWarning()
    {
        QFETCH(QSize, photo);
        QFETCH(bool, warning);
        QFETCH(QRect, first);
        TPageFormat f = pixels(1020, 2000);
        LayoutInput in;
        in.format = &f;
        in.dpi = 254; // 1 mm = 10 px
        in.fieldLeft = in.fieldTop = in.fieldRight = in.fieldBottom = 1;
        in.gap = 0;
        in.originalWidth = photo.width();
        in.originalHeight = photo.height();
        const LayoutPlan plan = PlanLayout(ModeSave, in, nullptr);
        QVERIFY(plan.valid);
        QCOMPARE(plan.warning, warning);
        // QRect only carries four numbers here: its last two arguments are the right and bottom
        // edges on both sides, not a width and height.
        QCOMPARE(QRect(plan.C.Left, plan.C.Top, plan.C.Right, plan.C.Bottom), first);
    }

    void markers_data()
    {
        // Page 400 x 400 px at 254 dpi (1 mm = 10 px), margins 100 px, photo 80 x 80, gap 40 px:
        // a 2 x 2 grid, the first copy at (100, 100)-(180, 180), M = 50.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<QPoint>>("dark");
        QTest::addColumn<QList<QPoint>>("light");
        // These points lie beside the first copy, where markers of the other kinds may run.
        QTest::newRow("none") << 0 << 4 << 0 << QList<QPoint>{}
                              << QList<QPoint>{{75, 99}, {99, 75}, {180, 75}, {75, 180}};
        // Markers lie just outside a copy: x = 99 on its left and x = 180 on its right. The ticks
        // are M = 50 px long, from 50 to 99, so 49 stays light. The second column ends at 220 + 80
        // = 300, where the right-hand ticks start; the gap between the copies stays free.
        QTest::newRow("ticks on the outer sides of the grid")
            << 1 << 4 << 0
            << QList<QPoint>{{50, 99}, {99, 99}, {99, 50}, {180, 50}, {180, 99}, {50, 180}, {99, 180},
                             {300, 99}, {349, 99}, {300, 300}, {300, 349}, {99, 349}}
            << QList<QPoint>{{49, 99}, {100, 99}, {99, 49}, {180, 100}, {181, 99}, {200, 99},
                             {99, 181}, {180, 181}, {210, 180}};
        // The fifth copy is alone on page 1, in the first cell. Its right and bottom sides are no
        // outer sides of the 2 × 2 grid, so no ticks are drawn there.
        QTest::newRow("lone copy keeps its top and left ticks")
            << 1 << 5 << 1 << QList<QPoint>{{60, 99}, {99, 60}, {180, 60}, {60, 180}}
            << QList<QPoint>{{190, 99}, {99, 190}, {190, 180}, {180, 190}};
        // The arms of a cross also run along the copy's sides, as at (170, 99), but they are
        // short: 20 px past the corner, at (200, 99), the page is light.
        QTest::newRow("crosses") << 2 << 1 << 0
                                 << QList<QPoint>{{100, 99}, {99, 100}, {170, 99}, {180, 110}, {99, 185}, {180, 190}}
                                 << QList<QPoint>{{80, 99}, {99, 80}, {200, 99}, {180, 200}};
        // The lines run past the copy by the gap of 40 px at both ends: from 100 - 40 = 60 up to
        // 180 + 40 = 220, which is no longer drawn.
        QTest::newRow("lines") << 3 << 1 << 0
                               << QList<QPoint>{{60, 99}, {219, 99}, {60, 180}, {99, 60}, {99, 219}, {180, 219}}
                               << QList<QPoint>{{59, 99}, {220, 99}, {99, 59}, {99, 220}};
    }
    void markers()
    {
        QFETCH(int, kind);
        QFETCH(int, copies);
        QFETCH(int, page);
        QFETCH(QList<QPoint>, dark);
        QFETCH(QList<QPoint>, light);
        TPageFormat f = pixels(400, 400);
        LayoutInput in;
        in.format = &f;
        in.dpi = 254;
        in.fieldLeft = in.fieldTop = in.fieldRight = in.fieldBottom = 10;
        in.gap = 4;
        in.copies = copies;
        in.markers = kind;
        in.originalWidth = 80;
        in.originalHeight = 80;
        // A white photo on a white page leaves the markers as the only dark pixels.
        in.preview = TestSupport::solidImage(80, 80, Qt::white, QImage::Format_ARGB32_Premultiplied);
        // Equal to the page width, so the preview scale is 1 and the points in the table are page
        // pixels.
        in.screenWidth = 400;
        const LayoutOutcome out = DrawPages(ModePreview, in, nullptr, nullptr);
        // Checked first because the lines below follow the pointer.
        QVERIFY(out.preview);
        QCOMPARE(out.preview->plan().M, 50);
        QCOMPARE(QSize(out.preview->plan().columns, out.preview->plan().rows), QSize(2, 2));
        const QImage img = out.preview->page(page);
        QCOMPARE(img.size(), QSize(400, 400));
        for (const QPoint &p : dark)
            QVERIFY2(isDark(img, p.x(), p.y()), qPrintable(QStringLiteral("dark at %1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint &p : light)
            QVERIFY2(!isDark(img, p.x(), p.y()), qPrintable(QStringLiteral("light at %1,%2").arg(p.x()).arg(p.y())));
    }

    void previewDrawsThePhoto()
    {
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.copies = 5;
        in.originalWidth = 1000;
        in.originalHeight = 1500;
        // The size of the copies comes from originalWidth and originalHeight; this smaller image
        // only supplies the pixels and is scaled up to 500 × 750 on the half-size preview.
        in.preview = TestSupport::solidImage(400, 600, Qt::blue, QImage::Format_ARGB32_Premultiplied);
        in.screenWidth = 1240;
        const LayoutOutcome out = DrawPages(ModePreview, in, nullptr, nullptr);
        QCOMPARE(out.status, LayoutOutcome::Done);
        QCOMPARE(out.preview->count(), 2);
        const QImage second = out.preview->page(1);
        QCOMPARE(second.pixel(250, 375), QColor(Qt::blue).rgb());   // copy 5 in the first cell
        QCOMPARE(second.pixel(800, 375), QColor(Qt::white).rgb());  // nothing in the second
        // A page number outside 0..1 gives a null image.
        QVERIFY(out.preview->page(2).isNull());
        QVERIFY(out.preview->page(-1).isNull());
    }

    // The cases where no copy can be placed, each with the message that printing has to report.
    void nothingToLayOut_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<double>("margin");
        QTest::addColumn<QString>("error");
        QTest::newRow("no photo") << QSize(0, 0) << 0.0 << Texts::NoPhoto();
        QTest::newRow("margins eat the page") << QSize(100, 100) << 150.0 << Texts::NoPrintableArea();
        // 105 + 105 mm is exactly the page width, so the room left is 0 and not negative.
        QTest::newRow("margins leave no width") << QSize(100, 100) << 105.0 << Texts::NoPrintableArea();
        // The margins leave 0.2 mm, about 2 px at 300 dpi, so there is some room. But fitting a
        // height of 10000 px into 3508 shrinks the width of 1 px to 0.35, which rounds to 0.
        QTest::newRow("fitted copy narrower than a pixel") << QSize(1, 10000) << 104.9 << Texts::NoPrintableArea();
    }
    void nothingToLayOut()
    {
        QFETCH(QSize, photo);
        QFETCH(double, margin);
        QFETCH(QString, error);
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.fieldLeft = in.fieldRight = margin;
        in.originalWidth = photo.width();
        in.originalHeight = photo.height();
        in.screenWidth = 1000;
        // The preview treats this as an ordinary state: it succeeds with zero pages and no
        // warning, while printing the same input fails with a message.
        const LayoutOutcome preview = DrawPages(ModePreview, in, nullptr, nullptr);
        QCOMPARE(preview.status, LayoutOutcome::Done);
        QCOMPARE(preview.preview->count(), 0);
        QVERIFY(!preview.warning);

        RecordingPrinter printer;
        const LayoutOutcome print = DrawPages(ModePrint, in, &printer, nullptr);
        QCOMPARE(print.status, LayoutOutcome::Failed);
        QCOMPARE(print.error, error);
        // The failure comes before the print job is begun, so there is nothing to abort.
        QVERIFY(printer.events.isEmpty());

        // An input with no format set has a status of its own, separate from Failed.
        const LayoutOutcome none = DrawPages(ModePreview, LayoutInput(), nullptr, nullptr);
        QCOMPARE(none.status, LayoutOutcome::NoFormat);
    }

    // A page of no size, as a damaged formats file gives: nothing is laid out, in any mode.
    void pageOfNoSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("minus infinity") << -qInf();
        // Finite, but far beyond what an int can hold once turned into pixels.
        QTest::newRow("huge negative") << -1e300;
        // Comparisons with NaN are false, so a test for "width <= 0" alone would let it through.
        QTest::newRow("not a number") << qQNaN();
        QTest::newRow("zero") << 0.0;
    }
    void pageOfNoSize()
    {
        QFETCH(double, width);
        TPageFormat f = a4();
        f.PageWidth = width;
        LayoutInput in;
        in.format = &f;
        in.fieldLeft = in.fieldRight = in.fieldTop = in.fieldBottom = 5;
        in.originalWidth = 100;
        in.originalHeight = 100;
        in.copies = 4;
        in.screenWidth = 1000;
        for (int mode : {ModePreview, ModeSave}) {
            const LayoutPlan plan = PlanLayout(mode, in, nullptr);
            QVERIFY2(!plan.valid, qPrintable(QString::number(mode)));
            // An invalid plan has no pages, even though four copies were asked for.
            QCOMPARE(plan.pageCount(), 0);
        }
    }

    // The printer's margins are in inches and are taken off the page at 300 dpi: (0.1 + 0.3) × 300
    // = 120 px of the width, 2480 - 120 = 2360, and (0.5 + 0.7) × 300 = 360 px of the height, 3508
    // - 360 = 3148.
    void printerMargins_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QRect>("margins"); // Lm, Tm, Rm, Bm
        QTest::newRow("portrait") << 1 << QSize(2360, 3148) << QRect(88, 0, 0, 0);
        // Landscape takes the top and bottom printer margins off the long side.
        QTest::newRow("landscape") << 0 << QSize(3148, 2360) << QRect(88, 0, 0, 0);
    }
    void printerMargins()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, page);
        QFETCH(QRect, margins);
        RecordingPrinter printer;
        // The device's own 600 dpi does not enter the result: the page is still measured at the
        // format's 300.
        printer.device = PrinterMargins{0.1f, 0.5f, 0.3f, 0.7f, 600, 600};
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.orientation = orientation;
        in.fieldLeft = 10;
        // Only the part of a margin beyond the printer's minimum is added to the page: 10 - 2.54 =
        // 7.46 mm, which is 88 px at 300 dpi.
        in.minLeft = 2.54;
        // The field equals the minimum, so nothing is left to add and Tm is 0.
        in.fieldTop = in.minTop = 12.7;
        in.originalWidth = 500;
        in.originalHeight = 500;
        const LayoutPlan plan = PlanLayout(ModePrint, in, &printer);
        QCOMPARE(QSize(plan.W, plan.H), page);
        QCOMPARE(QRect(plan.Lm, plan.Tm, plan.Rm, plan.Bm), margins);
    }

    void printsPageByPage()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::solidImage(1000, 1500, Qt::red)));
        RecordingPrinter printer;
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.copies = 5;
        in.originalWidth = 1000;
        in.originalHeight = 1500;
        // Printing takes its pixels from this file; the preview image of the input stays unset
        // here.
        in.photoPath = photo;
        FakeProgress progress;
        const LayoutOutcome out = DrawPages(ModePrint, in, &printer, &progress);
        QCOMPARE(out.status, LayoutOutcome::Done);
        // newPage comes between two pages, not before the first or after the last, and "end"
        // closes the job once.
        QCOMPARE(printer.events, QStringList({"begin", "page 2480x3508@300", "newPage", "page 2480x3508@300", "end"}));
        // Progress counts copies, not pages: five steps for two pages.
        QCOMPARE(progress.maximum, 5);
        QCOMPARE(progress.position, 5);
        QCOMPARE(progress.texts, QStringList({Texts::CreatingPages(), Texts::Finishing()}));
        // The photo keeps its pixel size: one photo pixel is one page pixel.
        const QImage &first = printer.pages[0];
        // The last pixel of the first copy. JPEG does not keep colours exactly, so the red is
        // checked within limits.
        QVERIFY(qRed(first.pixel(999, 1499)) > 200 && qGreen(first.pixel(999, 1499)) < 60);
        // x = 1030 lies in the gap between the columns. The bare page does not pass through JPEG,
        // so exact white can be expected.
        QCOMPARE(first.pixel(1030, 100), QColor(Qt::white).rgb());
        // The second column starts at 1000 + 59, so this is its first pixel.
        QVERIFY(qRed(first.pixel(1059, 100)) > 200);
    }

    void cancelAbortsThePrintJob()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(1000, 1500)));
        RecordingPrinter printer;
        TPageFormat f = a4();
        LayoutInput in;
        in.format = &f;
        in.copies = 5;
        in.originalWidth = 1000;
        in.originalHeight = 1500;
        in.photoPath = photo;
        FakeProgress progress;
        // Stops during the first page, which holds four copies, so that no page has reached the
        // printer yet.
        progress.stopAtPosition = 2;
        const LayoutOutcome out = DrawPages(ModePrint, in, &printer, &progress);
        QCOMPARE(out.status, LayoutOutcome::Cancelled);
        // The job is already begun when the copies are drawn, so cancelling has to abort it; "end"
        // would complete it as a normal job.
        QCOMPARE(printer.events, QStringList({"begin", "abort"}));
    }

    void unreadablePhotoStopsTheRun_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("print") << 1;
        QTest::newRow("save") << 2;
    }
    void unreadablePhotoStopsTheRun()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(100, 150)));
        RecordingPrinter printer;
        TPageFormat f = pixels(300, 300);
        LayoutInput in;
        in.format = &f;
        in.gap = 0;
        in.copies = 6;
        in.originalWidth = 100;
        in.originalHeight = 150;
        in.photoPath = photo;
        in.fileName = dir.filePath(QStringLiteral("out.png"));
        in.filterIndex = 3;
        FakeProgress progress;
        // The photo disappears while the fifth copy is on its way (after one full page).
        progress.onEvents = [&photo](int position) {
            // Takes the file away in the middle of the run, so the failure comes after the job or
            // the output has been started and there is something to undo.
            if (position == 4)
                QFile::remove(photo);
        };
        const LayoutOutcome out = DrawPages(mode, in, &printer, &progress);
        QCOMPARE(out.status, LayoutOutcome::Failed);
        // Only the beginning is compared, because the message may go on after the colon.
        QVERIFY(out.error.startsWith(Texts::PhotoUnreadable()));
        if (mode == ModePrint) {
            QCOMPARE(printer.events.first(), QStringLiteral("begin"));
            // A failed run has to close the job with an abort as its last event, never with "end".
            QCOMPARE(printer.events.last(), QStringLiteral("abort"));
            QVERIFY(!printer.events.contains(QStringLiteral("end")));
        } else {
            QVERIFY(!QFileInfo::exists(in.fileName));
            // The photo has been removed by the hook, so an empty folder means that neither a
            // finished page nor a temporary file is left behind.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        }
    }
};

TESSARO_TEST_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
