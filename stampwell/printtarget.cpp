/*
 * Measures a print device's unprintable margins and runs a print job on it through QPrinter and
 * QPainter. A job goes through beginJob, then printPage with newPage between pages, and closes
 * with endJob or abortJob. The painter is created by beginJob, and its active state tells
 * printPage, endJob and isJobRunning whether a job is open. Lengths from the page layout come in
 * the layout's own unit and are turned into inches by way of points, while page images are scaled
 * from their dpi to the device's.
 */
#include "printtarget.h"

#include "logs.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

PrinterMargins GetPrinterMargins(PrintTarget *printer)
{
    LogSteps log(QStringLiteral("GetPrinterMargins"));
    PrinterMargins m;
    if (!printer)
        return m;
    log.step(1);
    // Measured into a second struct so that a target which fails after filling some fields leaves
    // the defaults in m as they are.
    PrinterMargins measured;
    const bool ok = printer->measure(&measured);
    log.step(2);
    if (!ok || measured.DpiX <= 0 || measured.DpiY <= 0) {
        log.line(QStringLiteral("EXCEPTION"));
        return m;
    }
    log.step(3);
    m.DpiX = measured.DpiX;
    m.DpiY = measured.DpiY;
    log.step(4);
    m.Left = measured.Left;
    m.Top = measured.Top;
    m.Right = measured.Right;
    m.Bottom = measured.Bottom;
    log.step(5);
    return m;
}

namespace {
// Points per unit of a page layout.
double pointsPerUnit(QPageLayout::Unit unit)
{
    switch (unit) {
    case QPageLayout::Millimeter:
        return 72.0 / 25.4;
    case QPageLayout::Point:
        return 1.0;
    case QPageLayout::Inch:
        return 72.0;
    case QPageLayout::Pica:
        return 12.0;
    case QPageLayout::Didot:
        return 1.065826771;
    case QPageLayout::Cicero:
        return 12.789921252;
    }
    return 1.0;
}
} // namespace

QtPrintTarget::QtPrintTarget(const QString &printerName)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_printer->setPrinterName(printerName);
    // Puts the painter's origin at the corner of the printable area, which printPage relies on
    // when it draws at (0, 0).
    m_printer->setFullPage(false);
}

QtPrintTarget::~QtPrintTarget()
{
    // The painter is ended here while the printer it draws on still exists.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

QString QtPrintTarget::name() const
{
    return m_printer->printerName();
}

bool QtPrintTarget::measure(PrinterMargins *margins)
{
    if (!m_printer->isValid())
        return false;
    const QPageLayout layout = m_printer->pageLayout();
    const QMarginsF min = layout.minimumMargins();
    // A point is 1/72 inch, so a 5 mm margin becomes 5 * (72 / 25.4) / 72 = 0.197 inch.
    const double toInch = pointsPerUnit(layout.units()) / 72.0;
    margins->Left = float(min.left() * toInch);
    margins->Top = float(min.top() * toInch);
    margins->Right = float(min.right() * toInch);
    margins->Bottom = float(min.bottom() * toInch);
    margins->DpiX = m_printer->resolution();
    margins->DpiY = m_printer->resolution();
    return true;
}

void QtPrintTarget::setOrientation(int orientation)
{
    // A value other than 0 selects portrait.
    m_printer->setPageOrientation(orientation == 0 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int QtPrintTarget::orientation() const
{
    return m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 0 : 1;
}

bool QtPrintTarget::beginJob(const QString &title)
{
    m_printer->setDocName(title);
    // The layout places pages at the corner of the printable area, which it measured from the
    // minimum margins.
    const QPageLayout layout = m_printer->pageLayout();
    m_printer->setPageMargins(layout.minimumMargins(), layout.units());
    // A new painter for the job. If begin() fails it stays inactive, and printPage and endJob then
    // return false.
    m_painter = std::make_unique<QPainter>();
    return m_painter->begin(m_printer.get());
}

bool QtPrintTarget::printPage(const QImage &page, int dpi)
{
    if (!m_painter || !m_painter->isActive() || dpi <= 0)
        return false;
    // Device pixels per image pixel: a 300 dpi page on a 1200 dpi printer gives 4, so an image
    // 2480 pixels wide covers 9920 device pixels.
    const double scale = double(m_printer->resolution()) / double(dpi);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), page);
    return true;
}

bool QtPrintTarget::newPage()
{
    return m_printer->newPage();
}

bool QtPrintTarget::endJob()
{
    if (!m_painter || !m_painter->isActive())
        return false;
    // The painter is ended first because that finishes the output; the printer state read
    // afterwards then includes errors from this last step.
    return m_painter->end() && m_printer->printerState() != QPrinter::Error;
}

void QtPrintTarget::abortJob()
{
    // The abort comes before the painter ends, since ending it first would complete the job and
    // leave nothing to withdraw.
    m_printer->abort();
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool QtPrintTarget::isJobRunning() const
{
    return m_painter && m_painter->isActive() && m_printer->printerState() == QPrinter::Active;
}
