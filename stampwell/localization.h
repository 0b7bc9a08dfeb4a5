#pragma once
// The print program's interface texts (English, translated through Qt's translation files) and the
// opener of its settings store.

#include <QSettings>
#include <QString>
#include <memory>

namespace Texts {
QString ProductName();        // "Tessaro"
QString MakerName();          // "Kelvor Software"
QString PagesOf();            // "of"
QString CreatingPages();
QString Saving();
QString Preparing();
QString Finishing();
QString NewFormat();
QString Print();              // file name, final-save caption and the dialog caption
QString DeleteFormatQuestion();
QString FormatsChangedQuestion();
QString NoPrinters();
QString CannotApplyProperties();
QString PdfFiles();
QString TiffFiles();
QString PngFiles();
QString JpgFiles();
QString FitWarning();
QString PleaseWait();
// Refusals of a print or save run.
QString NoPhoto();
QString NoPrintableArea();
QString PhotoUnreadable();
QString CannotWriteFile();
QString PrintFailed();
QString OutOfMemory();
// "%1 × %2" pixels at "%3" dpi over the limit of "%4" megapixels.
QString PageTooLarge();
QString FileExists();
// "Page %1: %2": the page number and why it failed.
QString PageError();
// Asks once whether the listed files ("%1", one per line) may be replaced.
QString ReplaceFilesQuestion();
} // namespace Texts

// The settings store shared with the editor: maker "Kelvor Software", product "Tessaro".
// Null when the store cannot be used (the callers then leave their controls as they are).
std::unique_ptr<QSettings> OpenSettingsKey();
// Checks the settings files before anything opens them: the shared store (which holds the
// dialog's own keys) and the program's log switch file "Vardeno.conf". Values that could stall,
// crash or exhaust the reader are dropped unread and logged.
void CheckSettingsFiles();

// The interface language of the build, the one the editor's uiLanguage() starts with ("en" by default).
QString InterfaceLanguage();
// Installs the print program's translation for a language code ("ru"); false, leaving the English
// texts, when none ships for it. Replaces a translation installed before.
bool InstallTranslation(const QString &language);
