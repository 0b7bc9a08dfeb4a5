/*
 * Answers printer queries from Qt's view of the system and runs Qt's page setup dialog on a target
 * it opened.
 */
#include "printerprovider.h"

#include "seams.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

QStringList QtPrinterProvider::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterProvider::defaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName();
}

std::unique_ptr<PrintTarget> QtPrinterProvider::open(const QString &name)
{
    return std::make_unique<QtPrintTarget>(name);
}

bool QtPrinterProvider::showProperties(QWidget *owner, PrintTarget *printer, QString *error)
{
    auto *qt = dynamic_cast<QtPrintTarget *>(printer);
    // The cast also gives null for a null `printer`, so the name is read only after checking it.
    if (!qt || !qt->printer()->isValid()) {
        if (error)
            *error = printer ? printer->name() : QString();
        return false;
    }
    QPageSetupDialog dialog(qt->printer(), owner);
    // Cancelling returns false too, but leaves `error` untouched.
    return Seams::execDialog(&dialog) == QDialog::Accepted;
}
