#pragma once
// Lays copies of a photo out on pages of a paper format (a grid with margins, a gap and crop
// markers) and sends the pages to the preview (mode 0), a printer (mode 1) or files (mode 2).

#include "imageutils.h"
#include "pageformats.h"

#include <QImage>
#include <QString>
#include <memory>

class PrintTarget;
class QPainter;

enum LayoutMode { ModePreview = 0, ModePrint = 1, ModeSave = 2 };
enum MarkerKind { MarkersNone = 0, MarkersTicks = 1, MarkersCrosses = 2, MarkersLines = 3 };

// What a run reads from the print dialog.
struct LayoutInput
{
    TPageFormat *format = nullptr; // the selected format; its PageDpi is set to `dpi`
    int dpi = 300;
    int orientation = 1;           // 0 landscape, 1 portrait
    // Margins and gap in millimetres; the minimums are the printer's unprintable margins.
    double fieldLeft = 0, fieldTop = 0, fieldRight = 0, fieldBottom = 0;
    double minLeft = 0, minTop = 0, minRight = 0, minBottom = 0;
    double gap = 5;
    int copies = 1;
    int markers = MarkersNone;
    int originalWidth = 0;         // the photo's pixel size, one photo pixel per page pixel
    int originalHeight = 0;
    QImage preview;                // what the preview draws
    QString photoPath;             // what print and save load for each copy
    int screenWidth = 0;           // preview page width in pixels
    // Save only.
    QString fileName;
    int filterIndex = 1;           // 1 PDF, 2 TIFF, 3 PNG, 4 JPEG
    int jpegQuality = 100;
    bool replaceExisting = false;  // the user agreed to replace files at the output names
};

// The progress window as a run uses it: Cancel sets the stop flag, which the run polls.
class LayoutProgress
{
public:
    virtual ~LayoutProgress() = default;
    // Position 0, the given maximum and text; clears the stop flag.
    virtual void start(int maximum, const QString &text) = 0;
    virtual void advance() = 0;
    virtual void setText(const QString &text) = 0;
    virtual bool stopped() const = 0;
    // Lets pending events run (so Cancel can be pressed).
    virtual void processEvents() = 0;
};

// Largest page a print or save run makes, in pixels: the page is held whole, and the writers
// add their own copies of it (the PDF engine about twice its size again).
constexpr qint64 MaxPagePixels = 100000000;
// The same limit as told to the user.
constexpr int MaxPageMegapixels = int(MaxPagePixels / 1000000);

// The arithmetic of one run.
struct LayoutPlan
{
    bool valid = false;   // there is room for at least one copy of a photo of non-zero size
    bool tooLarge = false; // print or save: the page exceeds MaxPagePixels (and is not valid)
    bool warning = false; // the photo was reduced by more than 1.07 to fit
    int dpi = 300;
    int W = 0, H = 0;     // page size in pixels
    int Lm = 0, Tm = 0, Rm = 0, Bm = 0, G = 0, M = 0;
    int Pw = 0, Ph = 0;   // one copy's size in pixels
    TRect C;              // the first copy's rectangle
    int columns = 0, rows = 0;
    int copies = 0;
    int markers = 0;

    int perPage() const { return columns * rows; }
    int pageCount() const;
    // Page, column, row and rectangle of copy k (from 0).
    int pageOf(int k) const { return k / perPage(); }
    int columnOf(int k) const { return k % columns; }
    int rowOf(int k) const { return (k / columns) % rows; }
    TRect copyRect(int column, int row) const;
};

// Steps 4 to 11 of a run: page size, margins, gap, fit and grid. Mode 1 measures `printer`.
LayoutPlan PlanLayout(int mode, const LayoutInput &in, PrintTarget *printer);
// Why a print or save of an invalid plan cannot run, as told to the user.
QString LayoutRefusal(const LayoutPlan &plan, const LayoutInput &in);

// Crop markers of one copy at D (kind 0 draws nothing).
void DrawMarkers(QPainter &painter, const TRect &D, int kind, int column, int row, int columns,
                 int rows, int gap, int markerLength);
// A new opaque white page with copy `photo` drawn into each listed cell, with its markers.
QImage NewPage(const LayoutPlan &plan);
void DrawCopy(QImage &page, const LayoutPlan &plan, int column, int row, const QImage &photo);

// The preview's pages, drawn when asked for (one page is kept), at screen scale.
class PreviewPages
{
public:
    PreviewPages() = default;
    PreviewPages(const LayoutPlan &plan, const QImage &photo);
    int count() const { return m_plan.valid ? m_plan.pageCount() : 0; }
    QImage page(int index) const;
    const LayoutPlan &plan() const { return m_plan; }

private:
    LayoutPlan m_plan;
    QImage m_photo;
    mutable int m_cachedIndex = -1;
    mutable QImage m_cached;
};

struct LayoutOutcome
{
    enum Status { Done, Cancelled, Failed, NoFormat };
    Status status = Done;
    QString error;                  // for Failed: the text to show the user
    bool warning = false;           // the fit warning's visibility
    std::shared_ptr<PreviewPages> preview; // mode 0
    int pagesOutput = 0;            // modes 1 and 2
};

// One run. `printer` is used by mode 1; `progress` may be null.
LayoutOutcome DrawPages(int mode, const LayoutInput &in, PrintTarget *printer, LayoutProgress *progress);
