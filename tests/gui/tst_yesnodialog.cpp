/*
 * Tests the yes/no question dialog and its memory of earlier answers, which live in QSettings
 * under a key derived from the question's text. The settings are emptied before each run, then the
 * dialog is driven through its real buttons, its close path and the Escape key. Afterwards both
 * the public answer field and the stored value are compared, since the two can differ. Other tests
 * cover the fresh state, the lookup of stored answers and the switching of buttons.
 */
#include "testsupport.h"

#include "gui/textkey.h"
#include "gui/yesnodialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {
// Returns an invalid QVariant when nothing is stored for the text, which keeps "not remembered"
// apart from a remembered 0.
QVariant stored(const QString &text)
{
    return QSettings().value("YesNoDialog/" + textKey(text));
}
} // namespace

class TestYesNoDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so an answer remembered by
    // one row cannot leak into the next.
    void init() { QSettings().clear(); }

    // The keys are written out because they name entries in users' settings: with another way of
    // forming them, answers stored earlier would no longer be found.
    void keyIsTheMd5OfTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << "Reset all changes?" << "8fc3e671dd6609eb26212ca33fee10d7";
        // The letters outside ASCII make the key depend on the encoding, which a plain ASCII text
        // would not reveal.
        QTest::newRow("utf-8 bytes") << QString::fromUtf8("Grüße?")
                                     << "391d0dc605607e3d318805313f5251e1";
    }
    void keyIsTheMd5OfTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(textKey(text), key);
    }

    void freshDialog()
    {
        QWidget parent;
        YesNoDialog dialog(&parent);
        QCOMPARE(dialog.answer, 0);
        // The mask leaves only the window type, which must be a plain window and not Qt::Dialog,
        // even though a parent was given.
        QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!dialog.icon.isNull());
        QCOMPARE(dialog.icon.size(), QSize(36, 36));
        // Children of a hidden window never count as visible, so the visibility checks need the
        // dialog shown first.
        dialog.show();
        QVERIFY(!dialog.findChild<QCheckBox *>("showBox")->isVisible());
        QVERIFY(dialog.findChild<QPushButton *>("yesButton")->isVisible());
        QVERIFY(!dialog.findChild<QPushButton *>("yesButton_2")->isVisible());
        QVERIFY(dialog.findChild<QPushButton *>("noButton")->isVisible());
        QCOMPARE(dialog.findChild<QPushButton *>("yesButton")->size(), QSize(140, 37));
        // The window keeps its size: the user cannot resize it.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    }

    // Each way out of the dialog: what `answer` becomes and what is remembered.
    void answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QVariant>("remembered");
        const QVariant none;
        QTest::newRow("yes") << "yes" << true << false << 1 << none;
        QTest::newRow("yes remembered") << "yes" << true << true << 1 << QVariant(1);
        QTest::newRow("plain yes remembered") << "yes2" << true << true << 1 << QVariant(1);
        QTest::newRow("no") << "no" << false << false << 0 << none;
        QTest::newRow("no remembered") << "no" << true << true << 0 << QVariant(0);
        // Closing is told apart from "no" by -1.
        QTest::newRow("close") << "close" << true << false << -1 << none;
        // With the box checked, closing reports -1 to the caller but stores 1, so the next lookup
        // for this question finds a yes.
        QTest::newRow("close remembered as yes") << "close" << true << true << -1 << QVariant(1);
        // Escape leaves the answer at 0, the same as "no", but stores nothing even with the box
        // checked.
        QTest::newRow("escape stores nothing") << "escape" << true << true << 0 << none;
    }
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(bool, boxShown);
        QFETCH(bool, boxChecked);
        QFETCH(int, answer);
        QFETCH(QVariant, remembered);

        const QString text = QStringLiteral("Reset all changes?");
        YesNoDialog dialog;
        dialog.setText(text);
        dialog.setModal(true);
        dialog.setShowBoxVisible(boxShown);
        dialog.findChild<QCheckBox *>("showBox")->setChecked(boxChecked);
        // yesButton_2 starts hidden, so it has to be swapped in before it can be clicked.
        if (action == "yes2")
            dialog.setYesHighlighted(false);

        bool acted = false;
        // exec() blocks, so the action is queued beforehand and runs once the dialog's event loop
        // has started. Having the dialog as context also drops a timer still pending when the
        // dialog is destroyed, such as the ten-second one below.
        QTimer::singleShot(0, &dialog, [&] {
            acted = true;
            if (action == "yes")
                QTest::mouseClick(dialog.findChild<QPushButton *>("yesButton"), Qt::LeftButton);
            else if (action == "yes2")
                QTest::mouseClick(dialog.findChild<QPushButton *>("yesButton_2"), Qt::LeftButton);
            else if (action == "no")
                QTest::mouseClick(dialog.findChild<QPushButton *>("noButton"), Qt::LeftButton);
            else if (action == "close")
                dialog.close();
            else if (action == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QTimer::singleShot(10000, &dialog, &QDialog::reject); // never hang the suite
        dialog.exec();

        QVERIFY(acted);
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.answer, answer);
        QCOMPARE(stored(text), remembered);
        QSettings settings;
        settings.beginGroup("YesNoDialog");
        // Looks at the whole group, so an entry written under a wrong key is noticed too.
        QCOMPARE(settings.childKeys(),
                 remembered.isValid() ? QStringList{"8fc3e671dd6609eb26212ca33fee10d7"} : QStringList());
    }

    void rememberedAnswers_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("askedText");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << QVariant(1) << "Continue editing?" << true << 1;
        // A stored 0 must count as found; testing the value for truth would lose a remembered
        // "no".
        QTest::newRow("no") << QVariant(0) << "Continue editing?" << true << 0;
        QTest::newRow("never answered") << QVariant() << "Continue editing?" << false << 5;
        // One extra space before the question mark gives another key, so the stored yes does not
        // apply.
        QTest::newRow("other wording is another question")
            << QVariant(1) << "Continue editing ?" << false << 5;
    }
    void rememberedAnswers()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, askedText);
        QFETCH(bool, found);
        QFETCH(int, answer);
        if (stored.isValid())
            QSettings().setValue("YesNoDialog/" + textKey("Continue editing?"), stored);
        YesNoDialog dialog;
        dialog.setText(askedText);
        // 5 is none of the answers the dialog gives, so finding it unchanged shows that a failed
        // lookup leaves the field alone.
        dialog.answer = 5;
        QCOMPARE(dialog.loadRememberedAnswer(), found);
        QCOMPARE(dialog.answer, answer);
    }

    void buttonModes()
    {
        YesNoDialog dialog;
        dialog.setYesText("Continue");
        dialog.setNoText("Start over");
        auto *yes = dialog.findChild<QPushButton *>("yesButton");
        auto *yes2 = dialog.findChild<QPushButton *>("yesButton_2");
        auto *no = dialog.findChild<QPushButton *>("noButton");
        QCOMPARE(yes->text(), QStringLiteral("Continue"));
        // Both yes buttons take the text, since either may be the one on show.
        QCOMPARE(yes2->text(), QStringLiteral("Continue"));
        QCOMPARE(no->text(), QStringLiteral("Start over"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setYesHighlighted(false);
        QVERIFY(!yes->isVisible() && yes2->isVisible());
        dialog.focusYesButton();
        // Focus may arrive only after the window system has activated the window, so the check is
        // retried until it holds or times out.
        QTRY_VERIFY(yes2->hasFocus());
        dialog.setYesHighlighted(true);
        QVERIFY(yes->isVisible() && !yes2->isVisible());
        dialog.focusYesButton();
        QTRY_VERIFY(yes->hasFocus());

        // Leaves one button, relabelled OK, and clicking it still counts as yes: the answer
        // becomes 1 and the dialog hides.
        dialog.setInformationMode();
        QCOMPARE(yes->text(), QStringLiteral("OK"));
        QVERIFY(yes->isVisible() && !yes2->isVisible() && !no->isVisible());
        QTest::mouseClick(yes, Qt::LeftButton);
        QCOMPARE(dialog.answer, 1);
        QVERIFY(dialog.isHidden());
    }
};

TESSARO_TEST_MAIN(TestYesNoDialog)
#include "tst_yesnodialog.moc"
