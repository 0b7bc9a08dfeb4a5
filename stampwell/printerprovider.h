#pragma once
// The system's printers as the print dialog sees them; tests give the dialog a fake.

#include "printtarget.h"

#include <QStringList>
#include <memory>

class QWidget;

class PrinterProvider
{
public:
    virtual ~PrinterProvider() = default;
    virtual QStringList printerNames() = 0;
    virtual QString defaultPrinterName() = 0;
    virtual std::unique_ptr<PrintTarget> open(const QString &name) = 0;
    // The driver's properties for the printer; true when the user confirmed them, false when
    // cancelled. A failure sets `error`.
    virtual bool showProperties(QWidget *owner, PrintTarget *printer, QString *error) = 0;
};

class QtPrinterProvider : public PrinterProvider
{
public:
    QStringList printerNames() override;
    QString defaultPrinterName() override;
    std::unique_ptr<PrintTarget> open(const QString &name) override;
    bool showProperties(QWidget *owner, PrintTarget *printer, QString *error) override;
};
