/*
 * Drives the page formats editor through its own widgets and handlers, then checks the list, the
 * fields, the stored formats and the written file. Each test builds an EditorFixture, which writes
 * an INI file to a temporary folder and loads one group of it. Where the editor asks or reports
 * something, a SeamRecorder answers in place of the user and keeps the messages. Modify links the
 * tests: edits set it, saving clears it, and closing asks a question while it is set.
 */
#include "testsupport.h"

#include "seamfakes.h"

#include "decimalspinedit.h"
#include "formatseditor.h"
#include "localization.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
// Three sections of which two belong to group 6, the group the fixture loads. The editor therefore
// lists A4 at index 0 and Photo at index 1, and Elsewhere from group 7 must not show up.
QByteArray twoFormats()
{
    return "[Formats]\nCount=3\n"
           "[Format1]\nGroup=6\nName=A4\nUnits=1\nW=210\nH=297\nDPI=300\n"
           "[Format2]\nGroup=7\nName=Elsewhere\nUnits=1\nW=1\nH=2\n"
           "[Format3]\nGroup=6\nName=Photo\nUnits=0\nW=10\nH=15\nDPI=300\n";
}

// Member order matters: load and save are built from dir, so dir comes first. Destruction runs
// backwards, so the editor is gone before its folder is deleted.
struct EditorFixture
{
    QTemporaryDir dir;
    QString load = dir.filePath(QStringLiteral("default.ini"));
    // Not created here, so its existence later proves that the editor has saved.
    QString save = dir.filePath(QStringLiteral("PrintFormats.ini"));
    TFormFormatsEditor editor;

    explicit EditorFixture(const QByteArray &content = twoFormats(), int select = 0)
    {
        QFile f(load);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        // Closing writes out buffered text before the editor reads the file.
        f.close();
        editor.LoadFromPageFormats(select, 6, load, save);
    }
};
} // namespace

class TestFormatsEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        // The expected texts use a decimal point, as in 210.00, whatever the machine's locale is.
        QLocale::setDefault(QLocale::c());
    }

    void loadsOneGroup()
    {
        EditorFixture fx(twoFormats(), 1);
        QCOMPARE(fx.editor.ListFormats->count(), 2);
        QCOMPARE(fx.editor.selectedIndex(), 1);
        QCOMPARE(fx.editor.EditName->text(), QStringLiteral("Photo"));
        QCOMPARE(fx.editor.ComboBoxUnits1->currentIndex(), 0);
        QCOMPARE(fx.editor.ComboBoxUnits2->currentIndex(), 0);
        QCOMPARE(fx.editor.EditW->DecimalPlaces(), 1);
        QCOMPARE(fx.editor.EditW->MinValue(), 2.0);
        QCOMPARE(fx.editor.EditW->MaxValue(), 450.0);
        QVERIFY(fx.editor.ButtonDel->isEnabled());
        // Filling the fields while loading must not count as a change by the user.
        QVERIFY(!fx.editor.Modify);
    }

    void addCreatesNewFormat()
    {
        // Created before the editor and so destroyed after it, which keeps the message boxes
        // answered for the editor's whole life.
        SeamRecorder seams;
        EditorFixture fx;
        QTest::mouseClick(fx.editor.ButtonAdd, Qt::LeftButton);
        QCOMPARE(fx.editor.ListFormats->count(), 3);
        QCOMPARE(fx.editor.selectedIndex(), 2);
        QCOMPARE(fx.editor.EditName->text(), Texts::NewFormat());
        // A new format starts as 210 x 297 mm, the size of A4.
        QCOMPARE(fx.editor.EditW->Value(), 210.0);
        QCOMPARE(fx.editor.EditH->Value(), 297.0);
        QCOMPARE(fx.editor.ComboBoxUnits1->currentIndex(), int(puMm));
        QVERIFY(fx.editor.Modify);
        QTest::mouseClick(fx.editor.ButtonSave, Qt::LeftButton);
        QCOMPARE(fx.editor.result(), int(TFormFormatsEditor::mrOk));
        QVERIFY(!fx.editor.Modify);

        TPageFormatsManager saved;
        // Reads the file back without restricting it to group 6, so a format of another group
        // would raise the count. The three are A4, Photo and the new one.
        saved.ReadFromINI(fx.save, -1);
        QCOMPARE(saved.Count(), 3); // the other group is not written back
        QCOMPARE(saved.At(2)->FormatName, Texts::NewFormat());
        QCOMPARE(saved.At(2)->PageDpi, 0);
        QCOMPARE(saved.At(2)->FormatGroup, 6);
        QVERIFY(seams.messages.isEmpty());
    }

    // remaining is the expected count and also tells the outcome: 1 means the deletion went
    // through, 2 means it was refused and Modify stays false.
    void deleteAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("useKey");
        QTest::addColumn<int>("remaining");
        QTest::newRow("yes by button") << int(QMessageBox::Yes) << false << 1;
        QTest::newRow("no by button") << int(QMessageBox::No) << false << 2;
        QTest::newRow("yes by Delete key") << int(QMessageBox::Yes) << true << 1;
    }
    void deleteAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, useKey);
        QFETCH(int, remaining);
        SeamRecorder seams;
        // Queued before anything can ask; the recorder hands out answers in order.
        seams.answers << answer;
        EditorFixture fx(twoFormats(), 1);
        if (useKey)
            QTest::keyClick(fx.editor.ListFormats, Qt::Key_Delete);
        else
            QTest::mouseClick(fx.editor.ButtonDel, Qt::LeftButton);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.messages[0].text, Texts::DeleteFormatQuestion());
        QCOMPARE(seams.messages[0].icon, QMessageBox::Question);
        QCOMPARE(seams.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(fx.editor.ListFormats->count(), remaining);
        QCOMPARE(fx.editor.PageFormatsManager.Count(), remaining);
        QCOMPARE(fx.editor.Modify, remaining == 1);
        if (remaining == 1) {
            QCOMPARE(fx.editor.selectedIndex(), 0); // the last entry
            QVERIFY(!fx.editor.ButtonDel->isEnabled());
            // The last format cannot go.
            QTest::keyClick(fx.editor.ListFormats, Qt::Key_Delete);
            // Called directly, since a mouse click on the disabled button would not reach the
            // handler. The message count stays at 1: neither way even asks.
            fx.editor.ButtonDelClick();
            QCOMPARE(seams.messages.size(), 1);
            QCOMPARE(fx.editor.ListFormats->count(), 1);
        }
    }

    // Changing the unit converts nothing: 210 mm becomes 210 inches. What changes is the number of
    // decimals, the minimum and the step, so the same 210 shows as 210.00, 210 or 210.0.
    void unitChangeKeepsNumbers_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("width");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("step");
        QTest::newRow("inches") << int(puInc) << "210.00" << 1.0 << 0.01;
        QTest::newRow("pixels") << int(puPx) << "210" << 2.0 << 10.0;
        QTest::newRow("centimetres") << int(puCm) << "210.0" << 2.0 << 1.0;
    }
    void unitChangeKeepsNumbers()
    {
        QFETCH(int, unit);
        QFETCH(QString, width);
        QFETCH(double, min);
        QFETCH(double, step);
        EditorFixture fx;
        fx.editor.ComboBoxUnits2->setCurrentIndex(unit); // the second list drives the first
        QCOMPARE(fx.editor.ComboBoxUnits1->currentIndex(), unit);
        // At(0) is the stored A4, so the new unit reaches the data at once and not just the
        // widgets.
        TPageFormat *f = fx.editor.PageFormatsManager.At(0);
        QCOMPARE(int(f->PageUnits), unit);
        QCOMPARE(f->PageWidth, 210.0);
        QCOMPARE(f->PageHeight, 297.0);
        QCOMPARE(fx.editor.EditW->lineEdit()->text(), width);
        QCOMPARE(fx.editor.EditW->MinValue(), min);
        QCOMPARE(fx.editor.EditH->Increment(), step);
        QVERIFY(fx.editor.Modify);
    }

    void renameUpdatesList()
    {
        EditorFixture fx;
        // Setting the text is enough: the list entry and the stored name follow without a save.
        fx.editor.EditName->setText(QStringLiteral("Мой A4"));
        QCOMPARE(fx.editor.ListFormats->item(0)->text(), QStringLiteral("Мой A4"));
        QCOMPARE(fx.editor.PageFormatsManager.At(0)->FormatName, QStringLiteral("Мой A4"));
        QVERIFY(fx.editor.Modify);
    }

    void previewOutlineIsUpright()
    {
        // The format is wider than high, 150 x 100, but the outline is expected upright with a
        // ratio of 100 to 150. An outline 300 pixels high would be 200 wide.
        EditorFixture fx(QByteArray("[Formats]\nCount=1\n[Format1]\nGroup=6\nName=L\nUnits=1\nW=150\nH=100\n"));
        fx.editor.PreviewPanel->setFixedSize(300, 300);
        fx.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.editor));
        fx.editor.UpdatePreviewShape();
        const QRect r = fx.editor.ShapePreview->geometry();
        QCOMPARE(r.height(), fx.editor.PreviewPanel->contentsRect().height());
        // The tolerance allows for widths rounded to whole pixels.
        QVERIFY(qAbs(double(r.width()) / r.height() - 100.0 / 150.0) < 0.01);
        fx.editor.hide();
    }

    // A result of -1 means the editor has set none, which is right only while it stays open. The
    // answer 0 belongs to rows where no question comes, so it is never taken. Only "yes" writes
    // the file; the cancel button drops the changes without asking and has its own result,
    // mrClose.
    void closing_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("cancelButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("saved");
        QTest::newRow("unchanged closes") << false << false << 0 << false << false << int(TFormFormatsEditor::mrCancel) << false;
        QTest::newRow("cancel button never asks") << true << true << 0 << false << false << int(TFormFormatsEditor::mrClose) << false;
        QTest::newRow("changed, answer cancel") << true << false << int(QMessageBox::Cancel) << true << true << -1 << false;
        QTest::newRow("changed, answer no") << true << false << int(QMessageBox::No) << true << false << int(TFormFormatsEditor::mrCancel) << false;
        QTest::newRow("changed, answer yes") << true << false << int(QMessageBox::Yes) << true << false << int(TFormFormatsEditor::mrOk) << true;
    }
    void closing()
    {
        QFETCH(bool, changed);
        QFETCH(bool, cancelButton);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, open);
        QFETCH(int, result);
        QFETCH(bool, saved);
        SeamRecorder seams;
        seams.answers << answer;
        EditorFixture fx;
        fx.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.editor));
        // Preset to a value outside the expected results, so an untouched result can be told from
        // one the editor has set.
        fx.editor.setResult(-1);
        if (changed)
            fx.editor.ButtonAddClick();
        if (cancelButton)
            QTest::mouseClick(fx.editor.ButtonCancel, Qt::LeftButton);
        else
            fx.editor.close(); // the window's close button
        QCOMPARE(!seams.messages.isEmpty(), asked);
        if (asked) {
            QCOMPARE(seams.messages[0].text, Texts::FormatsChangedQuestion());
            QCOMPARE(seams.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        }
        QCOMPARE(fx.editor.isVisible(), open);
        QCOMPARE(fx.editor.result(), result);
        QCOMPARE(QFileInfo::exists(fx.save), saved);
        // hide() sends no close event, so the row that leaves the editor open does not raise the
        // question again.
        fx.editor.hide();
    }

    void failedSaveKeepsEditorOpen()
    {
        SeamRecorder seams;
        EditorFixture fx;
        // The folder "missing" is never created, so the file cannot be opened for writing.
        fx.editor.PageFormatsManagerFileName = fx.dir.filePath(QStringLiteral("missing/PrintFormats.ini"));
        fx.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.editor));
        fx.editor.setResult(-1);
        fx.editor.ButtonAddClick();
        fx.editor.ButtonSaveClick();
        QVERIFY(fx.editor.isVisible());
        // A failed save must leave everything as it was: window open, no result set, Modify still
        // true. Otherwise the next close would lose the changes without a question.
        QCOMPARE(fx.editor.result(), -1);
        QVERIFY(fx.editor.Modify);
        QCOMPARE(seams.messages.size(), 1);
        QVERIFY(seams.messages[0].text.startsWith(Texts::CannotWriteFile()));
        // Closing after the failure still asks; answering "yes" fails again and stays open.
        seams.answers << int(QMessageBox::Yes);
        // The queue holds one "yes" for the question about changes. A message after it finds the
        // queue empty and gets the recorder's fallback answer.
        fx.editor.close();
        QVERIFY(fx.editor.isVisible());
        fx.editor.hide();
    }
};

TESSARO_TEST_MAIN(TestFormatsEditor)
#include "tst_formatseditor.moc"
