#include "shell/batchloadingdialog.h"

#include <QDebug>

#include "app/logcolors.h"

BatchLoadingDialog::Run BatchLoadingDialog::lastRun;
int BatchLoadingDialog::runs = 0;

BatchLoadingDialog::BatchLoadingDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    resize(425, 165);
}

void BatchLoadingDialog::setBatch(const QStringList &files, const QString &outDir, bool useNew)
{
    this->files = files;
    this->outDir = outDir;
    this->useNew = useNew;
}

int BatchLoadingDialog::exec()
{
    lastRun = {files, outDir, useNew, windowTitle(), pos(), size(), parentWidget()};
    ++runs;
    qWarning().noquote() << LogColor::Warning << "batch colorization: not built";
    return QDialog::Rejected;
}
