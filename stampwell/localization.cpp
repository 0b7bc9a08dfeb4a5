/*
 * Supplies the interface texts, opens and checks the settings store, and installs the translation.
 * Apart from the product and maker names, a text is looked up in Qt's "Texts" context at the
 * moment its function is called. Text fetched before InstallTranslation() therefore stays English,
 * and a string already shown does not change by itself.
 */
#include "localization.h"

#include "app/settingsformat.h"
#include "app/settingsguard.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTranslator>

// Set by the build: the interface language the editor uses too.
#ifndef TESSARO_UI_LANGUAGE
#define TESSARO_UI_LANGUAGE "en"
#endif

namespace Texts {
namespace {
// The texts are English; the translation installed for the interface language replaces them.
QString tr(const char *text) { return QCoreApplication::translate("Texts", text); }
} // namespace

// Kept out of tr(): this name and the maker's select the settings store, so a translated form
// would open a different one.
QString ProductName() { return QStringLiteral("Tessaro"); }
QString MakerName() { return QStringLiteral("Kelvor Software"); }
// The English literal is also the lookup key. Changing its wording here detaches the existing
// translation until the translation files carry the new text.
QString PagesOf() { return tr("of"); }
QString CreatingPages() { return tr("Creating pages"); }
QString Saving() { return tr("Saving"); }
QString Preparing() { return tr("Preparing"); }
QString Finishing() { return tr("Finishing"); }
QString NewFormat() { return tr("New format"); }
QString Print() { return tr("Print"); }
QString DeleteFormatQuestion() { return tr("Delete the selected paper format?"); }
QString FormatsChangedQuestion()
{
    return tr("The paper formats have been changed. Save the changes?");
}
QString NoPrinters() { return tr("No printers found. Printing is not possible."); }
QString CannotApplyProperties() { return tr("Cannot apply the properties to the printer:"); }
QString PdfFiles() { return tr("PDF files"); }
QString TiffFiles() { return tr("TIFF files"); }
QString PngFiles() { return tr("PNG files"); }
QString JpgFiles() { return tr("JPG files"); }
QString FitWarning()
{
    return tr("Warning: the photo was resized to fit on the sheet.");
}
QString PleaseWait() { return tr("Please wait..."); }
QString NoPhoto() { return tr("No photo loaded. Printing is not possible."); }
QString NoPrintableArea() { return tr("The margins leave no room on the sheet for the photo."); }
QString PhotoUnreadable() { return tr("Could not read the photo file:"); }
QString CannotWriteFile() { return tr("Could not write the file:"); }
QString PrintFailed() { return tr("Could not send the pages to the printer."); }
QString OutOfMemory() { return tr("Not enough memory to create the page."); }
QString PageTooLarge()
{
    // LayoutRefusal() fills the places in the order width, height, dpi, megapixels. They are
    // numbered, so a translation may put them in another order.
    return tr("The page is too large: %1 × %2 pixels at %3 dpi. A page may have at most %4 megapixels: "
              "choose a lower resolution or a smaller paper format.");
}
QString FileExists() { return tr("The file already exists:"); }
QString PageError() { return tr("Page %1: %2"); }
QString ReplaceFilesQuestion() { return tr("These files already exist:\n%1\nReplace them?"); }
} // namespace Texts

std::unique_ptr<QSettings> OpenSettingsKey()
{
    auto settings = SettingsFormat::open(Texts::MakerName(), Texts::ProductName());
    // A store that reports an access or format error right after opening is freed here, and the
    // caller gets null.
    if (settings->status() != QSettings::NoError)
        return nullptr;
    return settings;
}

void CheckSettingsFiles()
{
    // IsLogEnabled() opens the "Vardeno" settings, so this has to run before InitializeLogs(), as
    // it does in main().
    SettingsGuard::cleanUserFiles(Texts::MakerName(), {Texts::ProductName(), QStringLiteral("Vardeno")});
}

// The macro must expand to a quoted string literal; QStringLiteral does not accept a bare word.
QString InterfaceLanguage() { return QStringLiteral(TESSARO_UI_LANGUAGE); }

bool InstallTranslation(const QString &language)
{
    // Registers the compiled-in translation files, which must happen before load() looks under
    // ":/".
    Q_INIT_RESOURCE(stampwell_i18n);
    // Static because Qt keeps the pointer without taking ownership; a local translator would be
    // gone when the function returns.
    static QTranslator translator;
    // Removed before the load, so that a language without a translation falls back to English and
    // not to the previous language.
    QCoreApplication::removeTranslator(&translator);
    // The translations are compiled in: the dialog never depends on files beside it for its texts.
    if (language.isEmpty() || !translator.load(QStringLiteral(":/stampwell/i18n/stampwell_") + language))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
