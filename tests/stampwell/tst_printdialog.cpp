/*
 * Runs the print dialog TFormPrint without a user: a photo, stored settings and fake printers go
 * in, and the checks read its widgets, the settings and the files it writes. DialogFixture builds
 * the dialog on FakePrinters, and its start() calls the start timer's handler directly, so that
 * photo, printer list and first preview are there at once. SeamRecorder catches message boxes,
 * save dialogs and nested windows and answers them from hooks or queued answers. init() clears the
 * settings shared by the tests, so a test that needs stored values writes them before it builds
 * its fixture.
 */
#include "testsupport.h"

#include "layoutfakes.h"
#include "photofixtures.h"
#include "seamfakes.h"

#include "appdatamanager.h"
#include "decimalspinedit.h"
#include "finalsave.h"
#include "formatseditor.h"
#include "localization.h"
#include "logs.h"
#include "previewview.h"
#include "printdialog.h"
#include "printerprovider.h"
#include "progressform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

// The test sets the devices, the default name and the answer of the properties dialog, and the
// dialog sees them through the PrinterProvider interface. Through last the test can look at the
// printer that was handed out most recently.
class FakePrinters : public PrinterProvider
{
public:
    struct Device
    {
        QString name;
        PrinterMargins margins;
    };
    QList<Device> devices;
    QString defaultName;
    // The caller of open() owns this printer, so the pointer is good only as long as that owner
    // keeps it, and the next open() overwrites it.
    RecordingPrinter *last = nullptr;
    bool propertiesAccepted = false;
    QString propertiesError;

    QStringList printerNames() override
    {
        QStringList n;
        for (const Device &d : devices)
            n << d.name;
        return n;
    }
    QString defaultPrinterName() override { return defaultName; }
    // The raw pointer is noted before ownership goes to the caller. A name that matches no device
    // still gets a printer, with the margins a RecordingPrinter starts with.
    std::unique_ptr<PrintTarget> open(const QString &name) override
    {
        auto p = std::make_unique<RecordingPrinter>();
        p->printerName = name;
        for (const Device &d : devices)
            if (d.name == name)
                p->device = d.margins;
        last = p.get();
        return p;
    }
    // Shows nothing and returns what the test has set. The error text is passed on whether or not
    // the properties are accepted, so a test that wants a plain success clears propertiesError
    // first.
    bool showProperties(QWidget *, PrintTarget *, QString *error) override
    {
        if (error)
            *error = propertiesError;
        return propertiesAccepted;
    }
};

// The settings that printing stores, checked as absent before a print and present after it. The
// window size, under PrintDlg_W and PrintDlg_H, is not among them.
QStringList printKeys()
{
    return {"PrintDlg_Markers", "PrintDlg_FieldTop", "PrintDlg_FieldRight", "PrintDlg_FieldLeft",
            "PrintDlg_FieldBottom", "PrintDlg_FieldOffset", "PrintDlg_Format", "PrintDlg_Dpi",
            "PrintDlg_Orientation"};
}

// QSettings cannot be copied; the object is built directly in the caller's place. Objects on the
// same store within one process see each other's changes at once, so a test may call this again
// instead of keeping one.
QSettings store()
{
    return QSettings(QStringLiteral("Kelvor Software"), QStringLiteral("Tessaro"));
}

// Compares the whole text and does not go down into submenus. Returns null when no entry matches,
// for instance after a menu text was reworded.
QAction *menuItem(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A dialog on a photo file, with two fake printers.
struct DialogFixture
{
    // The order matters: photo is built from dir, and printers has to outlive dialog, which is
    // given its address.
    QTemporaryDir dir;
    QString photo = dir.filePath(QStringLiteral("temp.jpg"));
    FakePrinters printers;
    std::unique_ptr<TFormPrint> dialog;

    explicit DialogFixture(QSize photoSize = QSize(1000, 1500), int orientation = 1)
    {
        PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(photoSize.width(), photoSize.height()), orientation);
        // The first four values are margins in inches, in the order left, top, right, bottom.
        // Those of Photo are all different, so that mixed-up sides would show.
        printers.devices = {{QStringLiteral("Office"), PrinterMargins{0.25f, 0.25f, 0.25f, 0.5f, 600, 600}},
                            {QStringLiteral("Photo"), PrinterMargins{0.1f, 0.2f, 0.3f, 0.4f, 300, 300}}};
        printers.defaultName = QStringLiteral("Office");
        dialog = std::make_unique<TFormPrint>(
            QStringList{QStringLiteral("Stampwell"), photo, QStringLiteral("KelvorPrintDel")}, &printers);
    }
    // Stops the timers first, then destroys the dialog while the printers it refers to still
    // exist.
    ~DialogFixture()
    {
        dialog->TimerStart->stop();
        dialog->UpdatePreviewTimer->stop();
        dialog.reset();
    }
    // Calls the handler instead of waiting for TimerStart. The constructor has filled the list of
    // formats by then; the photo, the printers and the preview come with this step.
    void start()
    {
        dialog->TimerStartTimer();
    }
};

} // namespace

class TestPrintDialog : public QObject
{
    Q_OBJECT
private slots:
    // Hiding the last dialog must not end the application, numbers are formatted by the C locale,
    // and a page change in the preview takes no time, so a test can look at the result at once.
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QLocale::setDefault(QLocale::c());
        TFormPrint::SetResourcesFolder(QStringLiteral(TEST_SOURCE_DIR "/stampwell/resources"));
        PreviewView::setTransitionDuration(0);
    }
    // Both stores outlive a test: without this, a margin or format saved by one test would be the
    // starting point of the next.
    void init()
    {
        store().clear();
        QFile::remove(TFormPrint::UserFormatsFile());
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("complete");
        // A blank argument counts as absent, so two spaces are no marker. Spaces around a real
        // path do not make the arguments incomplete.
        QTest::newRow("none") << QStringList{"Stampwell"} << false;
        QTest::newRow("photo only") << QStringList{"Stampwell", "/tmp/a.jpg"} << false;
        QTest::newRow("blank marker") << QStringList{"Stampwell", "/tmp/a.jpg", "  "} << false;
        QTest::newRow("blank photo") << QStringList{"Stampwell", " ", "KelvorPrintDel"} << false;
        QTest::newRow("both") << QStringList{"Stampwell", " /tmp/a.jpg ", "KelvorPrintDel"} << true;
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, complete);
        FakePrinters none;
        TFormPrint dialog(args, &none);
        QCOMPARE(dialog.argumentsComplete(), complete);
        QCOMPARE(dialog.windowTitle(), Texts::Print());
        QCOMPARE(dialog.PathStr, args.value(1)); // kept untrimmed
        // The order fixes the filterIndex that the save tests expect, counted from one: PDF 1,
        // TIFF 2, PNG 3, JPG 4.
        QCOMPARE(dialog.SaveDialog.filter,
                 QStringLiteral("PDF files|*.pdf|TIFF files|*.tiff;*.tif|PNG files|*.png|JPG files|*.jpg;*.jpeg"));
    }

    void formatListPrefersUserFile()
    {
        {
            // With no user file the built-in list is used and A4 is selected. The list is read
            // when a dialog is built, so the user's file below needs a second dialog.
            DialogFixture fx;
            QVERIFY(fx.dialog->FormatsBox->count() > 1);
            QVERIFY(fx.dialog->FormatsBox->currentItem()->text().contains(QStringLiteral("A4")));
        }
        QFile user(TFormPrint::UserFormatsFile());
        QVERIFY(user.open(QIODevice::WriteOnly));
        // A count of exactly 2 shows that the user's file replaces the built-in list instead of
        // adding to it. There is no A4 in it, so the first row is selected.
        user.write("[Formats]\nCount=2\n[Format1]\nGroup=6\nName=Mine\n[Format2]\nGroup=6\nName=Other\n");
        user.close();
        DialogFixture fx;
        QCOMPARE(fx.dialog->FormatsBox->count(), 2);
        QCOMPARE(fx.dialog->FormatsBox->currentRow(), 0);
    }

    void startRun_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("exif");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<int>("orientation");
        // The preview's short side comes to 600 pixels in each row: 4000 x 3000 is divided by 5,
        // and 500 x 500 grows by 1.2. Orientation 0 is landscape and 1 portrait, and a square
        // counts as portrait. Exif value 6 means a quarter turn, so 400 x 300 in the file is 300 x
        // 400 to the dialog and doubles to 600 x 800.
        QTest::newRow("landscape") << QSize(4000, 3000) << 1 << QSize(4000, 3000) << QSize(800, 600) << 0;
        QTest::newRow("portrait") << QSize(3000, 4000) << 1 << QSize(3000, 4000) << QSize(600, 800) << 1;
        QTest::newRow("small square is enlarged") << QSize(500, 500) << 1 << QSize(500, 500) << QSize(600, 600) << 1;
        QTest::newRow("rotated by exif") << QSize(400, 300) << 6 << QSize(300, 400) << QSize(600, 800) << 1;
    }
    void startRun()
    {
        QFETCH(QSize, photo);
        QFETCH(int, exif);
        QFETCH(QSize, original);
        QFETCH(QSize, preview);
        QFETCH(int, orientation);
        DialogFixture fx(photo, exif);
        fx.start();
        QCOMPARE(QSize(fx.dialog->OriginalWidth, fx.dialog->OriginalHeight), original);
        QCOMPARE(fx.dialog->PrewIMG.size(), preview);
        QCOMPARE(fx.dialog->OriginalDPI, 300);
        QCOMPARE(fx.dialog->DpiBox->currentIndex(), 1);
        QCOMPARE(fx.dialog->OrientationBox->currentIndex(), orientation);
        QCOMPARE(fx.dialog->PrintersBox->currentItem()->text(), QStringLiteral("Office"));
        QCOMPARE(fx.dialog->currentPrinter()->orientation(), orientation);
        // The start draws the preview itself. Filling the boxes must not leave this timer running,
        // or a second, identical preview would follow.
        QVERIFY(!fx.dialog->UpdatePreviewTimer->isActive());
        QCOMPARE(fx.dialog->previewRuns(), 1);
        QVERIFY(fx.dialog->Pages && fx.dialog->Pages->count() >= 1);
        QCOMPARE(fx.dialog->PageNumberLabel->text(), QStringLiteral("of 1"));
        QVERIFY(!fx.dialog->Image32->page().isNull());
    }

    // A photo that cannot be read: gone, a folder, or a name whose bytes are not UTF-8 (the
    // program receives it decoded, with replacement characters, and cannot reach the file).
    void unreadablePhotoIsReported_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("createFile");
        QTest::addColumn<bool>("createFolder");
        QTest::newRow("missing") << QByteArray("gone.jpg") << false << false;
        QTest::newRow("folder") << QByteArray("folder.jpg") << false << true;
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9\xff.jpg") << true << false;
    }
    void unreadablePhotoIsReported()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, createFile);
        QFETCH(bool, createFolder);
        DialogFixture fx;
        // The path is kept as bytes, since a QString cannot carry the invalid UTF-8 of the third
        // row. For the same reason the file is first copied to a plain name and then moved with
        // the C rename, which takes the bytes as they are.
        const QByteArray raw = QFile::encodeName(fx.dir.path()) + '/' + name;
        if (createFile)
            QVERIFY(QFile::copy(fx.photo, QFile::decodeName(QFile::encodeName(fx.dir.path()) + "/x.jpg"))
                    && ::rename((QFile::encodeName(fx.dir.path()) + "/x.jpg").constData(), raw.constData()) == 0);
        if (createFolder)
            QVERIFY(QDir().mkpath(QFile::decodeName(raw)));
        // The path is changed after the dialog is built and before the start, so it is the start
        // that meets the unreadable photo.
        fx.dialog->PathStr = QFile::decodeName(raw);
        SeamRecorder seams;
        fx.start();
        QCOMPARE(fx.dialog->OriginalWidth, 0);
        QCOMPARE(fx.dialog->PageNumberLabel->text(), QStringLiteral("of 0"));
        QVERIFY(!fx.dialog->PageNumberEdit->isEnabled());
        QVERIFY(!fx.dialog->BackPageButton->isEnabled());
        QVERIFY(!fx.dialog->NextPageButton->isEnabled());
        QVERIFY(fx.dialog->Image32->page().isNull());
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages[0].text, Texts::PhotoUnreadable() + QLatin1Char('\n') + fx.dialog->PathStr);
        QCOMPARE(seams.messages[0].icon, QMessageBox::Warning);

        // The box's closing activates the dialog, which loads again: told once, not in a loop.
        fx.start();
        QCOMPARE(seams.messages.size(), 1);
        // A new start request tells again.
        fx.dialog->AppMessage();
        fx.start();
        QCOMPARE(seams.messages.size(), 2);
        fx.dialog->hide();

        // Print and save refuse instead of producing empty pages.
        fx.dialog->PrintButtonClick();
        QCOMPARE(seams.messages.size(), 3);
        QCOMPARE(seams.messages[2].text, Texts::NoPhoto());
        // The refusal comes before the job begins and before the settings are stored, both of
        // which a successful print does.
        QVERIFY(fx.printers.last->events.isEmpty());
        QVERIFY(!store().contains(QStringLiteral("PrintDlg_Markers")));
    }

    // Each change restarts the wait, so a series of edits costs one preview. The changes come at
    // about 0, 300 and 600 ms. Had the third not restarted the 1500 ms timer, at most 1200 ms
    // would be left from the second, which is why the test asks for more than 1200.
    void previewIsDebounced()
    {
        DialogFixture fx;
        fx.start();
        const int runs = fx.dialog->previewRuns();
        fx.dialog->DpiBox->setCurrentIndex(2);
        QTest::qWait(300);
        fx.dialog->MarkersBox->setCurrentIndex(1);
        QTest::qWait(300);
        fx.dialog->FieldOffset->SetValue(7);
        QVERIFY(fx.dialog->UpdatePreviewTimer->isActive());
        QCOMPARE(fx.dialog->UpdatePreviewTimer->interval(), 1500);
        QVERIFY(fx.dialog->UpdatePreviewTimer->remainingTime() > 1200);
        QCOMPARE(fx.dialog->previewRuns(), runs);
        QTRY_COMPARE_WITH_TIMEOUT(fx.dialog->previewRuns(), runs + 1, 5000);
        // A short wait after the run catches a preview that sets off another one.
        QTest::qWait(200);
        QCOMPARE(fx.dialog->previewRuns(), runs + 1);
        QVERIFY(!fx.dialog->UpdatePreviewTimer->isActive());
    }

    void pageNavigation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("direction");
        // Numbers are limited to 1..3, and text that is no number counts as the last page. The
        // direction compares the page shown with the one before it: from 3 to 1 gives -1, from 2
        // to 2 gives 0.
        QTest::newRow("zero shows the first") << "0" << 2 << 1 << -1;
        QTest::newRow("too large shows the last") << "9" << 1 << 3 << 1;
        QTest::newRow("earlier moves down") << "1" << 3 << 1 << -1;
        QTest::newRow("later moves up") << "2" << 1 << 2 << 1;
        QTest::newRow("same page does not move") << "2" << 2 << 2 << 0;
        QTest::newRow("not a number is the last") << "" << 1 << 3 << 1;
    }
    void pageNavigation()
    {
        QFETCH(QString, typed);
        QFETCH(int, from);
        QFETCH(int, shown);
        QFETCH(int, direction);
        DialogFixture fx(QSize(2000, 3000));
        fx.start();
        // A 2000 x 3000 photo takes a whole A4 page at 300 dpi, as two side by side would need
        // 4000 of 2480 pixels; three copies therefore make three pages. Calling the handler skips
        // the 1.5 second wait.
        fx.dialog->CalendarsEdit->SetValue(3);
        fx.dialog->UpdatePreviewTimerTimer();
        QCOMPARE(fx.dialog->Pages->count(), 3);
        QCOMPARE(fx.dialog->PageNumberLabel->text(), QStringLiteral("of 3"));
        // Moves to the starting page first, so that the direction checked below is measured from
        // there. PageNumberTag counts from 0, the edit box from 1.
        fx.dialog->PageNumberEdit->setText(QString::number(from));
        fx.dialog->PageNumberEditChange();
        QCOMPARE(fx.dialog->PageNumberTag, from - 1);

        fx.dialog->PageNumberEdit->setText(typed);
        fx.dialog->PageNumberEditChange();
        QCOMPARE(fx.dialog->PageNumberEdit->text(), QString::number(shown));
        QCOMPARE(fx.dialog->PageNumberTag, shown - 1);
        QCOMPARE(fx.dialog->Image32->lastDirection(), direction);
        QCOMPARE(fx.dialog->BackPageButton->isEnabled(), shown > 1);
        QCOMPARE(fx.dialog->NextPageButton->isEnabled(), shown < 3);
    }

    // Steps forward with a mouse click, which also tests the button's connection, and back by
    // calling the handler. On the last of the two pages Next has to be disabled.
    void navigatorButtons()
    {
        DialogFixture fx(QSize(2000, 3000));
        fx.start();
        fx.dialog->CalendarsEdit->SetValue(2);
        fx.dialog->UpdatePreviewTimerTimer();
        QTest::mouseClick(fx.dialog->NextPageButton, Qt::LeftButton);
        QCOMPARE(fx.dialog->PageNumberEdit->text(), QStringLiteral("2"));
        QCOMPARE(fx.dialog->Image32->lastDirection(), 1);
        QVERIFY(!fx.dialog->NextPageButton->isEnabled());
        fx.dialog->BackPageButtonClick();
        QCOMPARE(fx.dialog->PageNumberEdit->text(), QStringLiteral("1"));
        QCOMPARE(fx.dialog->Image32->lastDirection(), -1);
    }

    // The devices can be removed after the dialog is built because the start fills the printer
    // list. Printing has to be refused both before the list exists and when it is empty.
    // currentPrinter() is then null, so code that uses it must allow for that.
    void noPrinters()
    {
        SeamRecorder seams;
        DialogFixture fx;
        fx.printers.devices.clear();
        fx.dialog->PrintButtonClick(); // before the list was filled
        QCOMPARE(seams.messages.size(), 1);
        fx.start();
        QVERIFY(!fx.dialog->PrintButton->isEnabled());
        QVERIFY(!fx.dialog->PrinterSettingsButton->isEnabled());
        QVERIFY(!fx.dialog->currentPrinter());
        fx.dialog->PrintButtonClick();
        QCOMPARE(seams.messages.size(), 2);
        QCOMPARE(seams.messages[1].text, Texts::NoPrinters());
        QCOMPARE(seams.messages[1].icon, QMessageBox::Information);
        QCOMPARE(seams.messages[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seams.messages[1].caption, Texts::Print());
    }

    // Margins typed for one printer do not carry over: a change of printer or of orientation puts
    // the fields back to the printer's smallest margins.
    void printerChangeResetsMargins()
    {
        DialogFixture fx;
        fx.start();
        // The expected value is computed in float and then widened, because a float 6.35 and a
        // double 6.35 differ by more than QCOMPARE accepts for doubles.
        QCOMPARE(fx.dialog->FieldLeft->MinValue(), double(float(0.25f * 25.4f)));
        QCOMPARE(fx.dialog->FieldBottom->MinValue(), double(float(0.5f * 25.4f)));
        fx.dialog->FieldLeft->SetValue(20);
        fx.dialog->FieldTop->SetValue(30);
        fx.dialog->PrintersBox->setCurrentRow(1);
        QCOMPARE(fx.dialog->currentPrinter()->name(), QStringLiteral("Photo"));
        // Photo's left margin of 0.1 inch is 2.54 mm, shown as 3; its top margin of 0.2 inch is
        // 5.08 mm, shown as 5.
        QVERIFY(qAbs(fx.dialog->FieldLeft->MinValue() - 2.54) < 1e-5);
        QCOMPARE(fx.dialog->FieldLeft->Value(), 3.0); // whole millimetres are shown
        QCOMPARE(fx.dialog->FieldTop->Value(), 5.0);
        fx.dialog->FieldTop->SetValue(30);
        fx.dialog->OrientationBox->setCurrentIndex(0);
        QCOMPARE(fx.dialog->FieldTop->Value(), 5.0);
        QCOMPARE(fx.dialog->currentPrinter()->orientation(), 0);
        QVERIFY(fx.dialog->UpdatePreviewTimer->isActive());
    }

    // The orientation box decides when printing: the printer has to be given its value before the
    // job begins, even if it was last told something else.
    void printUsesTheOrientationBox()
    {
        SeamRecorder seams;
        DialogFixture fx(QSize(1000, 1500));
        fx.start();
        {
            // Restored settings set the box without touching the printer.
            const QSignalBlocker block(fx.dialog->OrientationBox);
            fx.dialog->OrientationBox->setCurrentIndex(0);
        }
        // Box and printer now disagree, 0 against 1. orientationAtBegin shows further down whether
        // printing settled this in time.
        QCOMPARE(fx.dialog->currentPrinter()->orientation(), 1);
        for (const QString &k : printKeys())
            QVERIFY2(!store().contains(k), qPrintable(k));
        RecordingPrinter *printer = fx.printers.last;
        fx.dialog->MarkersBox->setCurrentIndex(2);
        fx.dialog->PrintButtonClick();
        QCOMPARE(printer->orientationAtBegin, 0);
        QCOMPARE(printer->events.first(), QStringLiteral("begin"));
        QCOMPARE(printer->events.last(), QStringLiteral("end"));
        QVERIFY(seams.messages.isEmpty());
        QVERIFY(!fx.dialog->isVisible());
        QVERIFY(!fx.dialog->ProgressForm->isVisible());
        const QSettings s = store();
        for (const QString &k : printKeys())
            QVERIFY2(s.contains(k), qPrintable(k));
        QCOMPARE(s.value(QStringLiteral("PrintDlg_Markers")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("PrintDlg_Orientation")).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("PrintDlg_FieldLeft")).toInt(), 6); // 6.35 mm
        QCOMPARE(s.value(QStringLiteral("PrintDlg_Format")).toString(), fx.dialog->FormatsBox->currentItem()->text());
    }

    // The photo is portrait, for which the start would choose orientation 1, so the stored 0 has
    // to win. The format is found without regard to case: "a5" is stored and "A5" is listed.
    void settingsAreRestored()
    {
        QSettings s = store();
        s.setValue(QStringLiteral("PrintDlg_Markers"), 3);
        s.setValue(QStringLiteral("PrintDlg_FieldTop"), 12);
        s.setValue(QStringLiteral("PrintDlg_FieldOffset"), 100000);
        s.setValue(QStringLiteral("PrintDlg_Dpi"), 2);
        s.setValue(QStringLiteral("PrintDlg_Orientation"), 0);
        s.setValue(QStringLiteral("PrintDlg_Format"), QStringLiteral("a5 (148 x 210 mm)"));
        s.sync();
        DialogFixture fx;
        fx.start();
        QCOMPARE(fx.dialog->MarkersBox->currentIndex(), 3);
        QCOMPARE(fx.dialog->FieldTop->Value(), 12.0);
        QCOMPARE(fx.dialog->FieldOffset->Value(), 999.0); // limited, and three characters at most
        QCOMPARE(fx.dialog->DpiBox->currentIndex(), 2);
        QCOMPARE(fx.dialog->OrientationBox->currentIndex(), 0);
        QVERIFY(fx.dialog->FormatsBox->currentItem()->text().startsWith(QStringLiteral("A5")));
        QCOMPARE(fx.dialog->FieldLeft->Value(), 6.0); // the printer's minimum, not stored
    }

    // A stored dialog size is limited to the screen; one that is no size is dropped and logged.
    void storedWindowSize_data()
    {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<bool>("usable");
        // Whole numbers beyond the screen are usable and get limited, while zero, negative and
        // non-numeric sizes are dropped. The text "2e9" is dropped although the integer 2000000000
        // is usable, because converting text to a whole number accepts no exponent.
        QTest::newRow("2e9") << QVariant(2000000000) << QVariant(2000000000) << true;
        QTest::newRow("1e5") << QVariant(100000) << QVariant(100000) << true;
        QTest::newRow("40000 x 30000") << QVariant(40000) << QVariant(30000) << true;
        QTest::newRow("negative") << QVariant(-954) << QVariant(652) << false;
        QTest::newRow("zero") << QVariant(0) << QVariant(0) << false;
        QTest::newRow("words") << QVariant(QStringLiteral("wide")) << QVariant(QStringLiteral("tall")) << false;
        QTest::newRow("exponent text") << QVariant(QStringLiteral("2e9")) << QVariant(QStringLiteral("2e9")) << false;
    }
    void storedWindowSize()
    {
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(bool, usable);
        const QString logFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Kelvor Software/Vardeno");
        // The old log is deleted so that the lines found below come from this dialog. The setting
        // is removed again before the second InitializeLogs, so the tests that follow run without
        // it.
        QDir(logFolder).removeRecursively();
        QSettings(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno")).setValue(QStringLiteral("WriteLogDll"), QString());
        InitializeLogs();
        {
            QSettings s = store();
            s.setValue(QStringLiteral("PrintDlg_WS"), 0);
            s.setValue(QStringLiteral("PrintDlg_W"), width);
            s.setValue(QStringLiteral("PrintDlg_H"), height);
        }
        DialogFixture fx;
        fx.dialog->show();
        // Taken before the start restores the window; in the dropped rows the size has to come out
        // unchanged.
        const QSize before = fx.dialog->size();
        fx.start();
        QFile log(LogFileName());
        const QByteArray lines = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        QSettings(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno")).remove(QStringLiteral("WriteLogDll"));
        InitializeLogs();

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize minimum = fx.dialog->minimumSize();
        if (usable) {
            // The dialog's minimum wins over the screen: with 800 x 600 available and a minimum of
            // 900 x 500, the result would be 900 x 600.
            QCOMPARE(fx.dialog->size(), area.size().expandedTo(minimum));
            QVERIFY(lines.contains("ReadWindowSettings - size " + width.toByteArray() + " x " + height.toByteArray() + " limited"));
        } else {
            QCOMPARE(fx.dialog->size(), before);
            QVERIFY(lines.contains("ReadWindowSettings - size dropped"));
        }
        // On the screen: at its corner when the dialog cannot be smaller than the screen.
        const QRect frame = fx.dialog->frameGeometry();
        QVERIFY(frame.left() >= area.left() && frame.top() >= area.top());
        // QRect's right() is left + width - 1. A frame wider than the screen cannot end inside it,
        // so the bound then becomes the end of a frame that starts at the screen's left edge. The
        // next line does the same for the height.
        QVERIFY(frame.right() <= qMax(area.right(), area.left() + frame.width() - 1));
        QVERIFY(frame.bottom() <= qMax(area.bottom(), area.top() + frame.height() - 1));
        fx.dialog->hide();
    }

    // The save dialog opens in the user's pictures, then in the folder of the last save.
    void saveDialogFolder()
    {
        SeamRecorder seams;
        DialogFixture fx;
        fx.start();
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(QDir().mkpath(pictures));
        const QString chosen = fx.dir.filePath(QStringLiteral("out/page.png"));
        QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));
        // Returning true plays a user who confirmed the dialog with this name. Without a hook the
        // recorder answers as if the dialog was cancelled.
        seams.onSave = [&chosen](SaveRequest &r) {
            r.fileName = chosen;
            return true;
        };
        QAction *png = menuItem(fx.dialog->SaveAsPopupMenu, QStringLiteral("PNG files"));
        QVERIFY(png);
        png->trigger();
        QCOMPARE(seams.saveRequests.size(), 1);
        QCOMPARE(seams.saveRequests[0].fileName, QStringLiteral("Print"));
        QCOMPARE(seams.saveRequests[0].folder, pictures);
        QVERIFY(QFileInfo::exists(chosen));

        // A second dialog shows that the folder is remembered beyond the window that saved there.
        // fx stays alive meanwhile, since its temporary folder contains the remembered one.
        DialogFixture again;
        again.start();
        seams.onSave = nullptr;
        menuItem(again.dialog->SaveAsPopupMenu, QStringLiteral("PNG files"))->trigger();
        QCOMPARE(seams.saveRequests.size(), 2);
        QCOMPARE(seams.saveRequests[1].folder, QFileInfo(chosen).absolutePath());

        // A last folder that is gone: the pictures again.
        QVERIFY(QDir(QFileInfo(chosen).absolutePath()).removeRecursively());
        menuItem(again.dialog->SaveAsPopupMenu, QStringLiteral("PNG files"))->trigger();
        QCOMPARE(seams.saveRequests[2].folder, pictures);
    }

    void saveAsJpeg80()
    {
        SeamRecorder seams;
        DialogFixture fx;
        fx.start();
        const QString chosen = fx.dir.filePath(QStringLiteral("Печать.jpg"));
        seams.onSave = [&chosen](SaveRequest &r) {
            r.fileName = chosen;
            return true;
        };
        TFormFinalSave *finalSave = nullptr;
        QString finalName;
        // Called in place of showing a window. The name is copied while the window is sure to
        // exist; afterwards finalSave serves only as proof that the final window came up, and is
        // not followed. The click plays the user opening the saved file, which has to arrive in
        // seams.opened.
        seams.onExec = [&](QDialog *d) {
            finalSave = qobject_cast<TFormFinalSave *>(d);
            if (finalSave) {
                finalName = finalSave->FileName;
                finalSave->openFileButton()->click();
            }
            return d->result();
        };
        QAction *item = menuItem(fx.dialog->SaveAsPopupMenu, QStringLiteral("JPEG files (quality 80%)"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(seams.saveRequests.size(), 1);
        QCOMPARE(seams.saveRequests[0].fileName, QStringLiteral("Print"));
        QCOMPARE(seams.saveRequests[0].defaultExt, QStringLiteral("jpg"));
        QCOMPARE(seams.saveRequests[0].filterIndex, 4);
        QCOMPARE(PhotoFixtures::firstQuantValue(chosen), 6); // libjpeg's table at quality 80
        QVERIFY(finalSave);
        QCOMPARE(finalName, chosen);
        QCOMPARE(seams.opened, QStringList{chosen});
        QVERIFY(store().contains(QStringLiteral("PrintDlg_Dpi")));
        QVERIFY(seams.messages.isEmpty());
    }

    void saveMenuItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("ext");
        // Extension and filter go separate ways for TIFF: the default is tif, although the filter
        // lists *.tiff first. The item texts must match the menu word for word, as menuItem
        // compares them whole.
        QTest::newRow("pdf") << QStringLiteral("PDF file") << 1 << "pdf";
        QTest::newRow("tiff") << QStringLiteral("TIFF file") << 2 << "tif";
        QTest::newRow("png") << QStringLiteral("PNG files") << 3 << "png";
        QTest::newRow("jpeg") << QStringLiteral("JPEG files (quality 65%)") << 4 << "jpg";
    }
    void saveMenuItems()
    {
        QFETCH(QString, item);
        QFETCH(int, filter);
        QFETCH(QString, ext);
        SeamRecorder seams; // the user cancels the save dialog
        DialogFixture fx;
        fx.start();
        fx.dialog->show();
        QAction *a = menuItem(fx.dialog->SaveAsPopupMenu, item);
        QVERIFY(a);
        a->trigger();
        QCOMPARE(seams.saveRequests.size(), 1);
        QCOMPARE(seams.saveRequests[0].filterIndex, filter);
        QCOMPARE(seams.saveRequests[0].defaultExt, ext);
        // Cancelling the save dialog leaves the print dialog as it was.
        QVERIFY(fx.dialog->isVisible());
        // Neither settings nor a file may appear, so the cancel has to take effect before both are
        // written.
        QVERIFY(!store().contains(QStringLiteral("PrintDlg_Dpi")));
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp.jpg")});
        fx.dialog->hide();
    }

    void cancelledSaveShowsNoFinalWindow()
    {
        SeamRecorder seams;
        DialogFixture fx;
        fx.start();
        fx.dialog->CalendarsEdit->SetValue(9);
        const QString chosen = fx.dir.filePath(QStringLiteral("out.pdf"));
        seams.onSave = [&chosen](SaveRequest &r) {
            r.fileName = chosen;
            return true;
        };
        bool finalShown = false;
        seams.onExec = [&finalShown](QDialog *) {
            finalShown = true;
            return int(QDialog::Accepted);
        };
        // Cancel is pressed once the first copy is under way.
        TProgressForm *progress = fx.dialog->ProgressForm;
        // The click comes from the bar's own signal inside the run, so the test does not depend on
        // timing. With progress as the context object the connection ends together with the form.
        QObject::connect(progress->bar(), &QProgressBar::valueChanged, progress, [progress](int v) {
            if (v == 1)
                progress->cancelButton()->click();
        });
        fx.dialog->SavePDFItemClick(0, 100);
        QVERIFY(progress->Stopped);
        QVERIFY(!finalShown);
        QVERIFY(!QFileInfo::exists(chosen)); // no page was finished
    }

    // Either timer can fire while pages are being written. Its handler then has to return without
    // a new load or preview, since the run is still using the dialog's state. Calling both
    // handlers at value 2 hits that moment without waiting for them.
    void runIsNotDisturbedByTheStartTimer()
    {
        SeamRecorder seams;
        DialogFixture fx(QSize(2000, 3000)); // one copy per page
        fx.start();
        fx.dialog->CalendarsEdit->SetValue(3);
        const QString chosen = fx.dir.filePath(QStringLiteral("p.png"));
        seams.onSave = [&chosen](SaveRequest &r) {
            r.fileName = chosen;
            return true;
        };
        const int runs = fx.dialog->previewRuns();
        // Focus coming back after the save dialog restarts the start timer; it fires mid-run.
        TProgressForm *progress = fx.dialog->ProgressForm;
        TFormPrint *dialog = fx.dialog.get();
        QObject::connect(progress->bar(), &QProgressBar::valueChanged, progress, [dialog](int v) {
            if (v == 2) {
                dialog->TimerStartTimer();
                dialog->UpdatePreviewTimerTimer();
            }
        });
        fx.dialog->SavePDFItemClick(2, 100);
        // The unchanged count covers both handlers, and the three files show that the run went on
        // to its end.
        QCOMPARE(fx.dialog->previewRuns(), runs);
        QVERIFY(QFileInfo::exists(chosen));
        QVERIFY(QFileInfo::exists(fx.dir.filePath(QStringLiteral("p_2.png"))));
        QVERIFY(QFileInfo::exists(fx.dir.filePath(QStringLiteral("p_3.png"))));
    }

    // Files the save would replace are named in one question; No writes nothing, Yes replaces.
    void saveAsksOnceBeforeReplacing()
    {
        SeamRecorder seams;
        DialogFixture fx(QSize(2000, 3000)); // one copy per page
        fx.start();
        fx.dialog->CalendarsEdit->SetValue(3);
        const QString chosen = fx.dir.filePath(QStringLiteral("p.png"));
        const QString second = fx.dir.filePath(QStringLiteral("p_2.png"));
        const QString third = fx.dir.filePath(QStringLiteral("p_3.png"));
        // Pages 2 and 3 are taken while the chosen name is free, so a check of the chosen name
        // alone would ask nothing.
        for (const QString &taken : {second, third}) {
            QFile mine(taken);
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("mine");
        }
        seams.onSave = [&chosen](SaveRequest &r) {
            r.fileName = chosen;
            return true;
        };
        // Queued before the click, because the question is asked and answered inside that call.
        seams.answers << QMessageBox::No;
        fx.dialog->SavePDFItemClick(2, 100);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages.first().icon, QMessageBox::Question);
        const QString question = seams.messages.first().text;
        QVERIFY2(question.contains(second) && question.contains(third), qPrintable(question));
        QVERIFY(!question.contains(chosen + QLatin1Char('\n')));
        QVERIFY(!QFileInfo::exists(chosen));
        QVERIFY(QImage(second).isNull()); // still the user's own bytes

        seams.answers << QMessageBox::Yes;
        fx.dialog->SavePDFItemClick(2, 100);
        QCOMPARE(seams.messages.size(), 2);
        // The three pages come from one layout and so have the same size. A file that still held
        // "mine" is no image and would load with an empty size.
        const QSize pageSize = QImage(chosen).size();
        QVERIFY(!pageSize.isEmpty());
        for (const QString &page : {second, third})
            QCOMPARE(QImage(page).size(), pageSize);
    }

    // The user's file takes the place of the built-in list, so a count of before + 1 shows that
    // the editor wrote the earlier formats along with the new one. Rows count from 0, hence the
    // added entry is row number before.
    void formatsEditorReloadsAndReselects()
    {
        SeamRecorder seams;
        DialogFixture fx;
        const int before = fx.dialog->FormatsBox->count();
        seams.onExec = [](QDialog *d) {
            auto *editor = qobject_cast<TFormFormatsEditor *>(d);
            if (!editor)
                return int(QDialog::Rejected);
            editor->ButtonAddClick();
            editor->EditName->setText(QStringLiteral("Открытка"));
            editor->ButtonSaveClick();
            return editor->result();
        };
        fx.dialog->ButtonFormatsEditorClick();
        QVERIFY(QFileInfo::exists(TFormPrint::UserFormatsFile()));
        QCOMPARE(fx.dialog->FormatsBox->count(), before + 1);
        QCOMPARE(fx.dialog->FormatsBox->currentRow(), before);
        QCOMPARE(fx.dialog->FormatsBox->currentItem()->text(), QStringLiteral("Открытка"));
        QVERIFY(fx.dialog->UpdatePreviewTimer->isActive());

        // Closing the editor without saving changes nothing.
        seams.onExec = [](QDialog *) { return int(TFormFormatsEditor::mrClose); };
        // Row 0 is not the row of the new format, so a reselection after closing without saving
        // would be noticed.
        fx.dialog->FormatsBox->setCurrentRow(0);
        fx.dialog->ButtonFormatsEditorClick();
        QCOMPARE(fx.dialog->FormatsBox->currentRow(), 0);
        QCOMPARE(fx.dialog->FormatsBox->count(), before + 1);
    }

    // First the properties are refused with a reason: the message carries the driver's text and
    // the typed 40 stays. Then they are accepted, and the typed value gives way to the printer's
    // 6.35 mm, shown as 6.
    void propertiesDialog()
    {
        SeamRecorder seams;
        DialogFixture fx;
        fx.start();
        fx.dialog->FieldLeft->SetValue(40);
        fx.printers.propertiesError = QStringLiteral("driver failed");
        fx.dialog->PrinterSettingsButtonClick();
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages[0].text, Texts::CannotApplyProperties() + QStringLiteral("\ndriver failed"));
        QCOMPARE(fx.dialog->FieldLeft->Value(), 40.0);
        fx.printers.propertiesError.clear();
        fx.printers.propertiesAccepted = true;
        fx.dialog->PrinterSettingsButtonClick();
        QCOMPARE(fx.dialog->FieldLeft->Value(), 6.0); // measured anew, margins reset
    }

    // Lets the real timer fire and looks at painted pixels. A preview that holds a page but does
    // not draw it would get past the checks on Image32->page() in startRun.
    void showsTheFirstPageAfterStart()
    {
        DialogFixture fx(QSize(1200, 1600));
        fx.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.dialog.get()));
        fx.dialog->TimerStart->start(); // as on activation
        QTRY_VERIFY_WITH_TIMEOUT(fx.dialog->previewRuns() >= 1, 5000);
        const QImage shot = fx.dialog->grab().toImage();
        // Set STAMPWELL_SCREENSHOT to a file name to look at the dialog.
        if (qEnvironmentVariableIsSet("STAMPWELL_SCREENSHOT"))
            shot.save(qEnvironmentVariable("STAMPWELL_SCREENSHOT"));
        // The picture is of the whole dialog, so the preview's position is needed in the dialog's
        // coordinates.
        const QRect view(fx.dialog->Image32->mapTo(fx.dialog.get(), QPoint(0, 0)), fx.dialog->Image32->size());
        // The page shows white paper and the photo's gradient in the middle of the preview.
        const QColor centre = shot.pixelColor(view.center());
        QVERIFY(centre != fx.dialog->Image32->palette().color(QPalette::Dark));
        // Samples every fourth pixel of the middle row, each comparison adding 0 or 1. One white
        // pixel is enough, since the width of the paper's border depends on the size of the
        // window.
        int white = 0;
        for (int x = view.left(); x < view.right(); x += 4)
            white += shot.pixelColor(x, view.center().y()) == QColor(Qt::white);
        QVERIFY(white > 0);
        QCOMPARE(fx.dialog->PageNumberEdit->text(), QStringLiteral("1"));
        fx.dialog->hide();
    }

    // AppMessage asks for a fresh load: it starts the one-second start timer again, and the
    // preview runs once more although nothing in the dialog was changed.
    void handedOverStartReloads()
    {
        DialogFixture fx;
        fx.start();
        QVERIFY(!fx.dialog->TimerStart->isActive());
        fx.dialog->AppMessage();
        QVERIFY(fx.dialog->TimerStart->isActive());
        QCOMPARE(fx.dialog->TimerStart->interval(), 1000);
        const int runs = fx.dialog->previewRuns();
        QTRY_COMPARE_WITH_TIMEOUT(fx.dialog->previewRuns(), runs + 1, 5000);
        fx.dialog->hide();
    }
};

TESSARO_TEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
