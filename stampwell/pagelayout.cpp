/*
 * Works out how copies of a photo lie on paper and draws them for preview, printer or file.
 * PlanLayout() does the geometry without drawing anything; DrawPages() takes its plan and either
 * hands it to PreviewPages, which paints a page when asked for it, or draws copy after copy
 * itself. In that loop a full page goes to PageSink, which covers both the print job and the file
 * writer and keeps the error text. Preview and output share NewPage() and DrawCopy(), so they
 * place copies and markers alike.
 */
#include "pagelayout.h"

#include "localization.h"
#include "logs.h"
#include "pagewriters.h"
#include "printtarget.h"
#include "rounding.h"

#include <QPainter>

int LayoutPlan::pageCount() const
{
    if (!valid || perPage() < 1 || copies < 1)
        return 0;
    // Rounds up: 10 copies at 4 per page give (10 + 3) / 4 = 3 pages. The test above keeps the
    // divisor from being zero.
    return (copies + perPage() - 1) / perPage();
}

TRect LayoutPlan::copyRect(int column, int row) const
{
    // C is the first copy; the others are shifted by whole steps of copy plus gap. With Pw 300 and
    // G 10, column 2 starts 620 pixels to the right.
    const int dx = (Pw + G) * column;
    const int dy = (Ph + G) * row;
    return TRect{C.Left + dx, C.Top + dy, C.Right + dx, C.Bottom + dy};
}

namespace {
int mmToPx(double mm, int dpi)
{
    return nearestInt(ConvertPageUnits(puMm, puPx, float(mm), float(dpi)));
}
} // namespace

LayoutPlan PlanLayout(int mode, const LayoutInput &in, PrintTarget *printer)
{
    // `valid` is assigned in the last step alone, so each early return leaves it as the plan was
    // created. Fields filled up to that point stay readable, which LayoutRefusal() relies on.
    LayoutPlan plan;
    plan.dpi = in.dpi;
    plan.copies = in.copies;
    plan.markers = in.markers;
    TPageFormat *fmt = in.format;
    if (!fmt)
        return plan;
    const int R = in.dpi;
    // Changes the caller's format object, not a copy. GetSizeInPx(-1) below reads this value.
    fmt->PageDpi = R;

    // Page size.
    if (mode == ModePrint) {
        const PrinterMargins pm = GetPrinterMargins(printer);
        const TPageUnits u = fmt->PageUnits;
        const float pd = float(fmt->PageDpi);
        // The margins arrive in inches and are brought to the format's own unit, so that they can
        // be subtracted from its width and height.
        const float left = ConvertPageUnitsEx(puInc, u, pm.Left, float(pm.DpiX), pd);
        const float top = ConvertPageUnitsEx(puInc, u, pm.Top, float(pm.DpiY), pd);
        const float right = ConvertPageUnitsEx(puInc, u, pm.Right, float(pm.DpiX), pd);
        const float bottom = ConvertPageUnitsEx(puInc, u, pm.Bottom, float(pm.DpiY), pd);
        const float pw = float(fmt->PageWidth);
        const float ph = float(fmt->PageHeight);
        // Orientation 0 turns the page, making the paper's height the page width. Top and bottom
        // still come off the height, and left and right off the width.
        if (in.orientation == 0) {
            plan.W = nearestInt(ConvertPageUnits(u, puPx, ph - top - bottom, pd));
            plan.H = nearestInt(ConvertPageUnits(u, puPx, pw - left - right, pd));
        } else {
            plan.W = nearestInt(ConvertPageUnits(u, puPx, pw - left - right, pd));
            plan.H = nearestInt(ConvertPageUnits(u, puPx, ph - top - bottom, pd));
        }
        // The page size above already lacks the printer's margins, so the part of a field beyond
        // the minimum is what counts: 10 mm with a minimum of 4 leaves 6 mm, or 71 pixels at 300
        // dpi.
        plan.Lm = mmToPx(in.fieldLeft - in.minLeft, R);
        plan.Tm = mmToPx(in.fieldTop - in.minTop, R);
        plan.Rm = mmToPx(in.fieldRight - in.minRight, R);
        plan.Bm = mmToPx(in.fieldBottom - in.minBottom, R);
    } else {
        const TSize s = fmt->GetSizeInPx(-1);
        plan.W = s.W;
        plan.H = s.H;
        if (in.orientation == 0)
            std::swap(plan.W, plan.H);
        plan.Lm = mmToPx(in.fieldLeft, R);
        plan.Tm = mmToPx(in.fieldTop, R);
        plan.Rm = mmToPx(in.fieldRight, R);
        plan.Bm = mmToPx(in.fieldBottom, R);
    }
    // A page of no size (a damaged formats file) lays out nothing; the margins are taken off it
    // below, which must not run past the integer range.
    if (plan.W < 1 || plan.H < 1) {
        WriteLog(QStringLiteral("DrawPages page of no size: %1 x %2").arg(plan.W).arg(plan.H));
        return plan;
    }
    // A print or save page is made whole: paper that would need more than the limit is refused
    // before anything is allocated. (The preview below works at screen scale.)
    if (mode != ModePreview && qint64(qMax(plan.W, 0)) * qMax(plan.H, 0) > MaxPagePixels) {
        // W and H stay in the plan because the refusal text quotes them. The product is taken in
        // 64 bits, since 50000 × 50000 already exceeds an int.
        plan.tooLarge = true;
        WriteLog(QStringLiteral("DrawPages page too large: %1 x %2").arg(plan.W).arg(plan.H));
        return plan;
    }
    plan.G = mmToPx(in.gap, R);
    // Marker length: 5 mm, which is 59 pixels at 300 dpi.
    plan.M = mmToPx(5, R);

    // Whole copies at the photo's own size.
    plan.Pw = in.originalWidth;
    plan.Ph = in.originalHeight;
    WriteLog(QStringLiteral("DrawPages OriginalWidth = ") + QString::number(plan.Pw));
    WriteLog(QStringLiteral("DrawPages OriginalHeight = ") + QString::number(plan.Ph));
    const int areaW0 = plan.W - plan.Lm - plan.Rm;
    const int areaH0 = plan.H - plan.Tm - plan.Bm;
    // A photo of no size or margins that leave no room would divide by zero below.
    if (plan.Pw < 1 || plan.Ph < 1 || areaW0 < 1 || areaH0 < 1)
        return plan;
    // Counted at full resolution, before the preview is scaled, so that rounding at screen scale
    // cannot change whether the photo counts as fitting. The gap is left out because the question
    // is just whether one copy fits.
    const int columns0 = truncInt(double(areaW0) / plan.Pw);
    const int rows0 = truncInt(double(areaH0) / plan.Ph);

    // The preview works at screen scale.
    if (mode == ModePreview && in.screenWidth > 0 && plan.W > 0) {
        const int W0 = plan.W;
        const int H0 = plan.H;
        plan.W = in.screenWidth;
        // A 2480 × 3508 page on a 620 pixel wide screen becomes 620 × 877, with k = 0.25 below.
        plan.H = nearestInt(plan.W * (double(H0) / double(W0)));
        // A long narrow paper would make a preview page of any height: it is scaled to fit one
        // of four screen widths instead.
        const int maxHeight = 4 * in.screenWidth;
        // A 1000 × 10000 page at screen width 500 would be 5000 high; it is cut to 2000, and the
        // width follows to 200.
        if (plan.H > maxHeight) {
            plan.H = maxHeight;
            plan.W = qMax(1, nearestInt(maxHeight * (double(W0) / double(H0))));
        }
        // Taken from the final width, after the height limit, so that photo, margins, gap and
        // markers shrink by the same factor as the page.
        const double k = double(plan.W) / double(W0);
        for (int *v : {&plan.Pw, &plan.Ph, &plan.Lm, &plan.Tm, &plan.Rm, &plan.Bm, &plan.G, &plan.M})
            *v = nearestInt(k * *v);
    }

    // The first copy; a photo larger than the printable area is fitted into it.
    const int areaW = plan.W - plan.Lm - plan.Rm;
    const int areaH = plan.H - plan.Tm - plan.Bm;
    // Tested again because scaling can round a small photo or a narrow area down to nothing.
    if (areaW < 1 || areaH < 1 || plan.Pw < 1 || plan.Ph < 1)
        return plan;
    // A photo that fits at full resolution keeps its own size here, even if rounding made it a
    // pixel larger than the scaled area. The 64-bit product cannot overflow for two int counts.
    if (qint64(columns0) * rows0 >= 1) {
        plan.C = TRect{plan.Lm, plan.Tm, plan.Lm + plan.Pw, plan.Tm + plan.Ph};
    } else if (areaW < plan.Pw || areaH < plan.Ph) {
        plan.C = FitSizeInRect(TRect{plan.Lm, plan.Tm, plan.W - plan.Rm, plan.H - plan.Bm}, plan.Pw,
                               plan.Ph, AlignStart, AlignStart);
        const int fw = plan.C.width();
        // Warns when the photo shrinks by a factor above 1.07: 1100 pixels fitted to 1000 give 1.1
        // and warn, 1050 give 1.05 and do not. It must come before Pw is replaced by the fitted
        // width.
        plan.warning = fw > 0 && double(plan.Pw) / double(fw) > 1.07;
        plan.Pw = plan.C.width();
        plan.Ph = plan.C.height();
    } else {
        // Reached in the preview, when rounding at screen scale lets a photo fit that was slightly
        // too large at full resolution.
        plan.C = TRect{plan.Lm, plan.Tm, plan.Lm + plan.Pw, plan.Tm + plan.Ph};
    }
    // The step from one copy to the next is a divisor below, and a negative gap could bring it to
    // zero.
    if (plan.Pw < 1 || plan.Ph < 1 || plan.Pw + plan.G < 1 || plan.Ph + plan.G < 1)
        return plan;

    // n copies need n widths but n - 1 gaps, so one gap is added to the area. Area 2100, copy 500
    // and gap 100 give 2200 / 600, so 3 columns; a fourth would need 2300.
    plan.columns = truncInt(double(areaW + plan.G) / (plan.Pw + plan.G));
    plan.rows = truncInt(double(areaH + plan.G) / (plan.Ph + plan.G));
    plan.valid = plan.columns >= 1 && plan.rows >= 1;
    return plan;
}

// Meant for a plan that is not valid. Size is tested first, then the photo; whatever is left, a
// page of no size included, is reported as lack of room.
QString LayoutRefusal(const LayoutPlan &plan, const LayoutInput &in)
{
    if (plan.tooLarge)
        return Texts::PageTooLarge().arg(plan.W).arg(plan.H).arg(plan.dpi).arg(MaxPageMegapixels);
    return (in.originalWidth < 1 || in.originalHeight < 1) ? Texts::NoPhoto() : Texts::NoPrintableArea();
}

void DrawMarkers(QPainter &p, const TRect &D, int kind, int column, int row, int columns, int rows,
                 int gap, int markerLength)
{
    // Any other kind draws nothing.
    if (kind < MarkersTicks || kind > MarkersLines)
        return;
    // R and B are already the first column and row outside the copy, while L and T are its first
    // ones inside. Hence the markers use L - 1 and T - 1 on one side but plain R and B on the
    // other, and run just outside the picture.
    const double L = D.Left, T = D.Top, R = D.Right, B = D.Bottom;
    const double M = markerLength, G = gap;
    // Page pixel x spans [x, x + 1): a line along a row or column runs through the pixel centres
    // and stops before its end point.
    auto line = [&p](double x1, double y1, double x2, double y2) {
        // With the half-pixel shift a one-pixel line at y = 10 is centred on 10.5 and covers row
        // 10 exactly; without it antialiasing would spread it over rows 9 and 10.
        if (y1 == y2)
            p.drawLine(QPointF(x1, y1 + 0.5), QPointF(x2, y2 + 0.5));
        else if (x1 == x2)
            p.drawLine(QPointF(x1 + 0.5, y1), QPointF(x2 + 0.5, y2));
        else
            p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
    };
    switch (kind) {
    case MarkersTicks:
        // Ticks point outwards from the edge of the whole grid. A copy in the middle gets none,
        // and a corner copy gets both ticks of its outer corner.
        if (column == 0)
            line(L - M, T - 1, L, T - 1);
        if (row == 0)
            line(L - 1, T - M, L - 1, T);
        if (column == columns - 1)
            line(R, T - 1, R + M, T - 1);
        if (row == 0)
            line(R, T - M, R, T);
        if (column == 0)
            line(L - M, B, L, B);
        if (row == rows - 1)
            line(L - 1, B, L - 1, B + M);
        if (column == columns - 1)
            line(R, B, R + M, B);
        if (row == rows - 1)
            line(R, B, R, B + M);
        break;
    case MarkersCrosses: {
        // The arms reach a third of the marker length to each side: M = 60 gives 20 each way, 40
        // in all. Each copy gets a cross at all four corners.
        const double A = M / 3;
        line(L - A, T - 1, L + A, T - 1);
        line(L - 1, T - A, L - 1, T + A);
        line(R - A, T - 1, R + A, T - 1);
        line(R, T - A, R, T + A);
        line(L - A, B, L + A, B);
        line(L - 1, B - A, L - 1, B + A);
        line(R - A, B, R + A, B);
        line(R, B - A, R, B + A);
        break;
    }
    case MarkersLines:
        // The lines run on by the gap at both ends, so they reach the outline of the neighbouring
        // copy.
        line(L - G, T - 1, R + G, T - 1);
        line(L - G, B, R + G, B);
        line(L - 1, T - G, L - 1, B + G);
        line(R, T - G, R, B + G);
        break;
    }
}

QImage NewPage(const LayoutPlan &plan)
{
    QImage page(plan.W, plan.H, QImage::Format_ARGB32_Premultiplied);
    // A null image means that the page could not be allocated; callers have to test for it.
    // Otherwise the new pixels are uninitialised and need the fill.
    if (!page.isNull())
        page.fill(Qt::white);
    return page;
}

void DrawCopy(QImage &page, const LayoutPlan &plan, int column, int row, const QImage &photo)
{
    const TRect D = plan.copyRect(column, row);
    QPainter p(&page);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The photo is stretched to the copy's rectangle, whose proportions PlanLayout() has settled.
    // The markers come afterwards, so they lie on top.
    p.drawImage(QRect(D.Left, D.Top, D.width(), D.height()), photo);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    // A flat cap ends the line at its end point; Qt's default square cap would add half a pen
    // width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    DrawMarkers(p, D, plan.markers, column, row, plan.columns, plan.rows, plan.G, plan.M);
}

PreviewPages::PreviewPages(const LayoutPlan &plan, const QImage &photo)
    : m_plan(plan)
    , m_photo(photo)
{
}

QImage PreviewPages::page(int index) const
{
    if (index < 0 || index >= count())
        return QImage();
    // One page is remembered, the last one drawn, so repainting it costs nothing while going back
    // to an earlier page draws that page again.
    if (index == m_cachedIndex)
        return m_cached;
    QImage page = NewPage(m_plan);
    if (page.isNull())
        return page;
    const int first = index * m_plan.perPage();
    // The last page may be partly filled: with 10 copies at 4 per page, index 2 covers copies 8
    // and 9.
    const int last = qMin(m_plan.copies, first + m_plan.perPage());
    for (int k = first; k < last; ++k)
        DrawCopy(page, m_plan, m_plan.columnOf(k), m_plan.rowOf(k), m_photo);
    m_cachedIndex = index;
    m_cached = page;
    return page;
}

namespace {

// Output side of modes 1 and 2.
class PageSink
{
public:
    PageSink(int mode, const LayoutInput &in, PrintTarget *printer, LayoutProgress *progress)
        : m_mode(mode)
        , m_in(in)
        , m_printer(printer)
        , m_progress(progress)
    {
    }

    bool stopped() const { return m_progress && m_progress->stopped(); }

    bool begin()
    {
        if (m_mode == ModePrint) {
            // A missing printer is refused here, which is why the later steps use m_printer
            // without a test. begin() must therefore succeed before pages are output or finish()
            // is called.
            if (!m_printer || !m_printer->beginJob(Texts::Print()))
                return fail(Texts::PrintFailed());
            return true;
        }
        m_writer = MakePageWriter(m_in.filterIndex, m_in.fileName, m_in.jpegQuality, m_in.replaceExisting);
        if (!m_writer)
            return fail(Texts::CannotWriteFile() + QLatin1Char('\n') + m_in.fileName);
        return true;
    }

    // Outputs the current page, if there is one.
    bool printSavePage(QImage &page, bool last)
    {
        if (m_mode == ModePrint) {
            if (stopped()) {
                // Cancelling is no failure: the job is dropped and the call still reports success.
                // DrawPages() finds out through stopped().
                m_printer->abortJob();
                return true;
            }
            // DrawPages() also calls this before its first page exists; the null image then passes
            // without being counted.
            if (page.isNull())
                return true;
            const bool ok = m_printer->printPage(page, m_in.dpi);
            // Releases the pixels before the next page is allocated, so that two full pages are
            // not held at once.
            page = QImage();
            // A further sheet is asked for when more pages follow; after the last one it would
            // come out blank.
            if (!ok || (!last && !m_printer->newPage())) {
                m_printer->abortJob();
                return fail(Texts::PrintFailed());
            }
            ++m_pages;
            return true;
        }
        // After a cancel the page in work is left out of the file, as it may be only partly
        // filled.
        if (stopped() || page.isNull())
            return true;
        // The page is handed over, not copied: it is the largest thing a run holds.
        const bool ok = m_writer->addPage(Bitmap32ToIEBitmap(std::move(page)), m_in.dpi);
        // Leaves a definite null image behind, whatever state the move left it in; DrawPages()
        // passes the same variable again.
        page = QImage();
        if (!ok)
            return writeFailed();
        ++m_pages;
        return true;
    }

    bool finish()
    {
        if (m_mode == ModePrint) {
            // printSavePage() has already aborted a cancelled job, so there is nothing left to
            // end.
            if (stopped() && !m_printer->isJobRunning())
                return true;
            if (!m_printer->endJob())
                return fail(Texts::PrintFailed());
            return true;
        }
        // Also after Cancel: the pages written so far form a complete file.
        if (!m_writer->finish())
            return writeFailed();
        return true;
    }

    // Stops the output of a run that cannot go on.
    void abandon()
    {
        // May be called whichever output was begun; it removes the job or this run's files but
        // sets no message, which the caller adds with fail().
        if (m_mode == ModePrint) {
            if (m_printer)
                m_printer->abortJob();
        } else if (m_writer) {
            m_writer->discard();
        }
    }

    bool fail(const QString &message)
    {
        // Returns false so that a caller can report and leave in one statement. A later message
        // replaces an earlier one.
        m_error = message;
        return false;
    }

    QString error() const { return m_error; }
    int pages() const { return m_pages; }

private:
    // Removes this run's unfinished files and reports the file that failed, its page and why.
    bool writeFailed()
    {
        // Reason and file name are fetched before discard(), so that nothing it does to the writer
        // can alter the message.
        const QString reason = m_writer->error();
        const QString file = m_writer->failedFile().isEmpty() ? m_in.fileName : m_writer->failedFile();
        m_writer->discard();
        return fail(Texts::CannotWriteFile() + QLatin1Char('\n') + file
                    + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
    }

    int m_mode;
    // Held by reference: the caller's input has to outlive the sink.
    const LayoutInput &m_in;
    PrintTarget *m_printer;
    LayoutProgress *m_progress;
    std::unique_ptr<PageFileWriter> m_writer;
    QString m_error;
    int m_pages = 0;
};

} // namespace

LayoutOutcome DrawPages(int mode, const LayoutInput &in, PrintTarget *printer, LayoutProgress *progress)
{
    LogSteps log(QStringLiteral("DrawPages"), QStringLiteral("end"));
    LayoutOutcome out;
    if (!in.format) {
        out.status = LayoutOutcome::NoFormat;
        return out;
    }
    log.step(1);
    const LayoutPlan plan = PlanLayout(mode, in, printer);
    out.warning = plan.warning;
    log.step(2);

    if (mode == ModePreview) {
        // No page is drawn at this point, and the smaller in.preview image stands in for the photo
        // file. An unusable plan is not reported as a failure here, unlike in the output modes
        // below.
        out.preview = std::make_shared<PreviewPages>(plan, in.preview);
        if (progress)
            progress->start(qMax(0, in.copies), Texts::CreatingPages());
        WriteLog(QStringLiteral("DrawPages - final"));
        return out;
    }

    if (!plan.valid) {
        out.status = LayoutOutcome::Failed;
        out.error = LayoutRefusal(plan, in);
        WriteLog(QStringLiteral("DrawPages - final"));
        return out;
    }

    if (progress)
        progress->start(in.copies, Texts::CreatingPages());
    log.step(3);

    PageSink sink(mode, in, printer, progress);
    if (!sink.begin()) {
        out.status = LayoutOutcome::Failed;
        out.error = sink.error();
        return out;
    }

    QImage page;
    bool failed = false;
    for (int k = 0; k < in.copies; ++k) {
        if (sink.stopped())
            break;
        if (progress) {
            // Handles pending input so that a press of Cancel can arrive during the loop; the flag
            // is tested again straight afterwards.
            progress->processEvents();
            if (progress->stopped())
                break;
            progress->advance();
        }
        const int column = plan.columnOf(k);
        const int row = plan.rowOf(k);
        // The first cell marks a new page: with 4 copies per page that is k = 0, 4 and 8. The page
        // before it is output first, and at k = 0 there is none yet.
        if (column == 0 && row == 0) {
            if (!sink.printSavePage(page, false)) {
                failed = true;
                break;
            }
            page = NewPage(plan);
            if (page.isNull()) {
                sink.abandon();
                // fail() only stores the text, which reaches the caller through sink.error() at
                // the end.
                sink.fail(Texts::OutOfMemory());
                failed = true;
                break;
            }
        }
        QImage photo;
        QString loadError;
        // The file is read anew for each copy; -1 for both sizes asks for full resolution instead
        // of a reduced JPEG.
        LoadPictureToBitmap32(&photo, in.photoPath, -1, -1, loadError);
        if (!loadError.isEmpty()) {
            // Blank copies must not pass for a finished job.
            WriteLog(QStringLiteral("Except Assign orig image"));
            sink.abandon();
            sink.fail(Texts::PhotoUnreadable() + QLatin1Char('\n') + in.photoPath);
            failed = true;
            break;
        }
        DrawCopy(page, plan, column, row, photo);
    }

    if (!failed) {
        log.line(QStringLiteral("pre end"));
        // Outputs the last page, full or not. A cancelled run passes through here too, so that a
        // running print job is aborted.
        if (!sink.printSavePage(page, true)) {
            failed = true;
        } else {
            if (progress && !sink.stopped())
                progress->setText(Texts::Finishing());
            if (!sink.finish())
                failed = true;
        }
    }
    WriteLog(QStringLiteral("DrawPages - final"));
    // Set for failed and cancelled runs as well, so the caller can tell how many pages had already
    // gone out.
    out.pagesOutput = sink.pages();
    // A failure outranks a cancel when both happened.
    if (failed) {
        out.status = LayoutOutcome::Failed;
        out.error = sink.error();
    } else if (sink.stopped()) {
        out.status = LayoutOutcome::Cancelled;
    }
    return out;
}
