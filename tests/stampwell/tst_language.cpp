// The print program's language: English texts unless the interface language has a translation,
// and a Russian translation that covers every text of the program.
#include "testsupport.h"

#include "localization.h"
#include "printdialog.h"
#include "printerprovider.h"
#include "printtarget.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

// A machine without printers: the dialog is only looked at.
class NoPrinters : public PrinterProvider {
public:
    // An empty list together with the null target from open() stands for a machine with nothing to
    // print on, so the dialog's texts do not depend on the printers of the test machine.
    QStringList printerNames() override { return {}; }
    QString defaultPrinterName() override { return QString(); }
    std::unique_ptr<PrintTarget> open(const QString &) override { return nullptr; }
    bool showProperties(QWidget *, PrintTarget *, QString *) override { return false; }
};

// The text is kept as a function pointer and called at the moment of the check, so it follows the
// translation installed by then. A QString stored here would freeze the language in use when the
// table was built.
struct Text {
    const char *name;
    QString (*text)();
    // Holds UTF-8 bytes and has to be read with QString::fromUtf8: the "×" in PageTooLarge is not
    // ASCII.
    const char *english;
};

// Every text of the table, with its English wording.
const Text Table[] = {
    {"PagesOf", Texts::PagesOf, "of"},
    {"CreatingPages", Texts::CreatingPages, "Creating pages"},
    {"Saving", Texts::Saving, "Saving"},
    {"Preparing", Texts::Preparing, "Preparing"},
    {"Finishing", Texts::Finishing, "Finishing"},
    {"NewFormat", Texts::NewFormat, "New format"},
    {"Print", Texts::Print, "Print"},
    {"DeleteFormatQuestion", Texts::DeleteFormatQuestion, "Delete the selected paper format?"},
    {"FormatsChangedQuestion", Texts::FormatsChangedQuestion, "The paper formats have been changed. Save the changes?"},
    {"NoPrinters", Texts::NoPrinters, "No printers found. Printing is not possible."},
    {"CannotApplyProperties", Texts::CannotApplyProperties, "Cannot apply the properties to the printer:"},
    {"PdfFiles", Texts::PdfFiles, "PDF files"},
    {"TiffFiles", Texts::TiffFiles, "TIFF files"},
    {"PngFiles", Texts::PngFiles, "PNG files"},
    {"JpgFiles", Texts::JpgFiles, "JPG files"},
    {"FitWarning", Texts::FitWarning, "Warning: the photo was resized to fit on the sheet."},
    {"PleaseWait", Texts::PleaseWait, "Please wait..."},
    {"NoPhoto", Texts::NoPhoto, "No photo loaded. Printing is not possible."},
    {"NoPrintableArea", Texts::NoPrintableArea, "The margins leave no room on the sheet for the photo."},
    {"PhotoUnreadable", Texts::PhotoUnreadable, "Could not read the photo file:"},
    {"CannotWriteFile", Texts::CannotWriteFile, "Could not write the file:"},
    {"PrintFailed", Texts::PrintFailed, "Could not send the pages to the printer."},
    {"OutOfMemory", Texts::OutOfMemory, "Not enough memory to create the page."},
    {"PageError", Texts::PageError, "Page %1: %2"},
    {"PageTooLarge", Texts::PageTooLarge,
     "The page is too large: %1 × %2 pixels at %3 dpi. A page may have at most %4 megapixels: choose a lower "
     "resolution or a smaller paper format."},
};

// One character from U+0400 to U+04FF is enough, so a Russian text that keeps a Latin name in it
// still counts. An empty text gives false.
bool hasCyrillic(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// The visible texts of a window: its title, labels, buttons and group boxes.
QStringList texts(QWidget *window)
{
    // The title goes in first and is filtered like the rest, so a window without a title adds
    // nothing.
    QStringList list{window->windowTitle()};
    // findChildren searches the whole tree below the window, so labels nested in group boxes are
    // found too, and so are hidden ones.
    for (QLabel *label : window->findChildren<QLabel *>())
        list << label->text();
    // QAbstractButton is the common base of push buttons, check boxes and radio buttons, which one
    // search therefore covers.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        list << button->text();
    for (QGroupBox *box : window->findChildren<QGroupBox *>())
        list << box->title();
    // Drops the empty captions, such as those of labels that carry no text; a null QString
    // compares equal to an empty one.
    list.removeAll(QString());
    return list;
}

} // namespace

// The installed translation is shared by the whole process, so the tests depend on cleanup()
// between them. The temporary folder lives as long as the test object and takes the photo and the
// lupdate output.
class TestLanguage : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // Failing here stops the run early; without the folder the later tests would fail on file
        // paths instead, which hides the cause.
        QVERIFY(dir.isValid());
        // Has to be set before the first TFormPrint is built; initTestCase runs ahead of the test
        // functions.
        TFormPrint::SetResourcesFolder(QStringLiteral(TEST_SOURCE_DIR "/stampwell/resources"));
    }
    // Qt Test calls this after each test function, also when a failed check made it return early,
    // so Russian does not leak into the next test.
    void cleanup() { InstallTranslation(QString()); }

    void englishWithoutTranslation()
    {
        // Nothing is installed at this point, so this checks the wording that the sources
        // themselves carry.
        for (const Text &t : Table)
            QCOMPARE(t.text(), QString::fromUtf8(t.english));
        // Languages without a translation keep English.
        QVERIFY(!InstallTranslation(QStringLiteral("en")));
        // False reports that no translation was put in place. An unknown language is treated like
        // English and is not an error.
        QVERIFY(!InstallTranslation(QStringLiteral("de")));
        QCOMPARE(Texts::Print(), QStringLiteral("Print"));
        // The build's language is the editor's; the default build speaks English.
        QCOMPARE(InterfaceLanguage().size(), 2);
    }

    // Two texts are compared word for word to prove that the right translation is loaded; the rest
    // of the table only has to contain Cyrillic, so its wording can be revised without touching
    // this test.
    void russianTranslationOfTheTable()
    {
        QVERIFY(InstallTranslation(QStringLiteral("ru")));
        QCOMPARE(Texts::Print(), QString::fromUtf8("Печать"));
        QCOMPARE(Texts::PagesOf(), QString::fromUtf8("из"));
        for (const Text &t : Table)
            QVERIFY2(hasCyrillic(t.text()), t.name);
        // The names of the settings store are no texts to translate.
        QCOMPARE(Texts::ProductName(), QStringLiteral("Tessaro"));
        // Checked while Russian is installed: if these names followed the language, settings
        // stored under one language would not be found under another.
        QCOMPARE(Texts::MakerName(), QStringLiteral("Kelvor Software"));
        // Back to English.
        QVERIFY(!InstallTranslation(QStringLiteral("en")));
        // The call for "en" returns false and yet has to remove the Russian translation installed
        // before it.
        QCOMPARE(Texts::Print(), QStringLiteral("Print"));
    }

    // The print dialog as a user sees it: English, or Russian throughout.
    void printDialogInEitherLanguage()
    {
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        // The file has to exist before a dialog is built, because the argument list names it as
        // the photo.
        QVERIFY(TestSupport::solidImage(60, 40, Qt::blue).save(photo));
        const QStringList args{QStringLiteral("Stampwell"), photo, QStringLiteral("KelvorPrintDel")};
        {
            // Declared before the dialog because it is passed by pointer: locals are destroyed in
            // reverse order, so the provider outlives the dialog. The block also ends the English
            // dialog before the language changes.
            NoPrinters none;
            TFormPrint dialog(args, &none);
            const QStringList shown = texts(&dialog);
            QVERIFY(shown.contains(QStringLiteral("Print")));
            QVERIFY(shown.contains(QStringLiteral("Cancel")));
            for (const QString &text : shown)
                QVERIFY2(!hasCyrillic(text), qPrintable(text));
        }
        // Comes before the second dialog is built, so that its captions are created in Russian
        // from the start.
        QVERIFY(InstallTranslation(QStringLiteral("ru")));
        {
            NoPrinters none;
            TFormPrint dialog(args, &none);
            const QStringList shown = texts(&dialog);
            QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Печать"));
            QVERIFY(shown.contains(QString::fromUtf8("Отмена")));
            // Every text with words is Russian (numbers, units of print resolution and file
            // type names aside).
            for (const QString &text : shown) {
                // Three Latin letters in a row count as a word, so short units such as "mm" pass
                // without a translation.
                const bool words = text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
                // "dpi" has three letters and would count as a word, hence the exemption. JPE?G
                // matches both JPG and JPEG.
                const bool technical = text.contains(QRegularExpression(QStringLiteral("dpi|PDF|TIFF|PNG|JPE?G")));
                if (words && !technical)
                    QVERIFY2(hasCyrillic(text), qPrintable(text));
            }
        }
    }

    // Every text the program's sources mark for translation has its Russian translation: a text
    // added later without one is caught here.
    void everyMarkedTextIsTranslated()
    {
        // Looks in the Qt 5 folder first and falls back to PATH only if nothing is there, so an
        // lupdate of another Qt on PATH does not take precedence.
        const QString lupdate = [] {
            const QString qt5 = QStandardPaths::findExecutable(QStringLiteral("lupdate"), {QStringLiteral("/usr/lib/qt5/bin")});
            return qt5.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("lupdate")) : qt5;
        }();
        // Reports the test as skipped, not failed, on a machine without the Qt tools.
        if (lupdate.isEmpty())
            QSKIP("lupdate is not installed");
        const QString ts = dir.filePath(QStringLiteral("marked.ts"));
        QProcess process;
        process.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"),
                                QStringLiteral(TEST_SOURCE_DIR "/stampwell"), QStringLiteral("-ts"), ts});
        // False after 60 seconds and also when the program could not be started; the exit code
        // below means something only once the process has finished.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        // In a TS file the name of a context stands before its messages, so the last name read
        // belongs to the sources that follow it.
        QString context;
        QVector<QPair<QString, QString>> marked;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                marked.append({context, xml.readElementText()});
        }
        // A parse error also ends the loop above, so without this check a damaged file would pass
        // for a short but complete list.
        QVERIFY(!xml.hasError());
        // Guards against an empty pass: with no marked texts the loop below would check nothing
        // and succeed.
        QVERIFY2(marked.size() > 50, qPrintable(QString::number(marked.size())));
        QVERIFY(InstallTranslation(QStringLiteral("ru")));
        for (const auto &m : marked) {
            const QString translated = QCoreApplication::translate(m.first.toUtf8().constData(),
                                                                   m.second.toUtf8().constData());
            // translate() hands back the source text when it finds no translation, which the
            // comparison catches; the second condition rejects an entry filled in without Russian
            // letters.
            QVERIFY2(translated != m.second && hasCyrillic(translated), qPrintable(m.first + ": " + m.second));
        }
    }
};

TESSARO_TEST_MAIN(TestLanguage)
#include "tst_language.moc"
