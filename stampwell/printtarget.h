#pragma once
// The printer as the page layout sees it. QtPrintTarget drives a real QPrinter (CUPS on Linux);
// tests put a recording fake in its place.

#include <QImage>
#include <QString>
#include <memory>

class QPrinter;

// Unprintable margins in inches and the printer's resolution.
struct PrinterMargins
{
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    int DpiX = 600;
    int DpiY = 600;
};

class PrintTarget
{
public:
    virtual ~PrintTarget() = default;

    virtual QString name() const = 0;
    // The device's own margins and resolution in its current orientation. False when the
    // device cannot say.
    virtual bool measure(PrinterMargins *margins) = 0;
    // 0 landscape, 1 portrait.
    virtual void setOrientation(int orientation) = 0;
    virtual int orientation() const = 0;

    virtual bool beginJob(const QString &title) = 0;
    // Prints the page at its actual size for `dpi` (one pixel is 1/dpi inch), its top-left corner
    // at the top-left corner of the printable area.
    virtual bool printPage(const QImage &page, int dpi) = 0;
    virtual bool newPage() = 0;
    virtual bool endJob() = 0;
    // Withdraws the job.
    virtual void abortJob() = 0;
    virtual bool isJobRunning() const = 0;
};

// Margins of the printer (zeros and 600 dpi when there is none), with the routine's log lines.
PrinterMargins GetPrinterMargins(PrintTarget *printer);

class QPainter;

class QtPrintTarget : public PrintTarget
{
public:
    explicit QtPrintTarget(const QString &printerName);
    ~QtPrintTarget() override;

    QString name() const override;
    bool measure(PrinterMargins *margins) override;
    void setOrientation(int orientation) override;
    int orientation() const override;
    bool beginJob(const QString &title) override;
    bool printPage(const QImage &page, int dpi) override;
    bool newPage() override;
    bool endJob() override;
    void abortJob() override;
    bool isJobRunning() const override;

    QPrinter *printer() const { return m_printer.get(); }

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
};
