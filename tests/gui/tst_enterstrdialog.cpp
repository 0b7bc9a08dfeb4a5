/*
 * Tests a modal dialog that asks for a text and a category, covering the ways to close it, its
 * fixed size and the adding of categories. exec() and the add button both block in an event loop
 * of their own, so the tests queue a zero-delay timer beforehand, and its lambda operates the
 * dialog from inside that loop. The results are checked once the blocking call has returned.
 */
#include "testsupport.h"

#include "gui/enterstrdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

class TestEnterStrDialog : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("alternative");
        QTest::newRow("save") << "My look" << "save" << int(QDialog::Accepted) << true << false;
        QTest::newRow("enter saves") << "My look" << "enter" << int(QDialog::Accepted) << true << false;
        // The dialog does not insist on a text: an empty line is accepted like any other.
        QTest::newRow("enter on an empty line saves")
            << "" << "enter" << int(QDialog::Accepted) << true << false;
        // The alternative button also ends in Accepted, so callers have to read alternativeChosen
        // to tell the two saves apart.
        QTest::newRow("alternative save") << "Raw" << "alter" << int(QDialog::Accepted) << true << true;
        QTest::newRow("cancel") << "x" << "cancel" << int(QDialog::Rejected) << false << false;
        QTest::newRow("escape") << "x" << "escape" << int(QDialog::Rejected) << false << false;
        QTest::newRow("close") << "x" << "close" << int(QDialog::Rejected) << false << false;
    }
    void outcomes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(bool, accepted);
        QFETCH(bool, alternative);

        // Declared before the dialog so that it is destroyed after it. In the reverse order the
        // parent would try to delete a child that lives on the stack.
        QWidget parent;
        EnterStrDialog dialog(&parent);
        dialog.setLabelText("Name:");
        dialog.setWindowTitle("Save effect");
        dialog.setCategories({"Portraits", "Landscapes"});
        // The alternative button is hidden by default and has to be shown before the row that
        // clicks it.
        dialog.setAlterSaveVisible(action == "alter");
        dialog.setModal(true);
        QSignalSpy acceptedSignal(&dialog, &QDialog::accepted);

        // Must be queued before exec(), which does not return until the dialog closes. Capturing
        // locals by reference works because exec() keeps this function's frame alive while the
        // lambda runs.
        QTimer::singleShot(0, &dialog, [&] {
            auto *line = dialog.findChild<QLineEdit *>("lineEdit");
            QTest::keyClicks(line, typed);
            auto *box = dialog.findChild<QComboBox *>("categoryBox");
            // Moves away from the first entry, so the final category check proves that the choice
            // was read back, even after a cancel.
            box->setCurrentIndex(1);
            if (action == "save")
                QTest::mouseClick(dialog.findChild<QPushButton *>("saveButton"), Qt::LeftButton);
            else if (action == "enter")
                QTest::keyClick(line, Qt::Key_Return);
            else if (action == "alter")
                QTest::mouseClick(dialog.findChild<QPushButton *>("alterSaveButton"), Qt::LeftButton);
            else if (action == "cancel")
                QTest::mouseClick(dialog.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
            else if (action == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        // Time limit that rejects a dialog still open after 10 s, so exec() cannot block the run
        // for good. Passing the dialog as context drops the timer if the dialog is destroyed
        // earlier.
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.accepted, accepted);
        QCOMPARE(dialog.alternativeChosen, alternative);
        QCOMPARE(acceptedSignal.count(), accepted ? 1 : 0);
        // Text and category stay readable after the dialog has closed, for rejected rows too.
        QCOMPARE(dialog.text(), typed);
        QCOMPARE(dialog.category(), QStringLiteral("Landscapes"));
    }

    void layoutAndHeight()
    {
        EnterStrDialog dialog;
        QCOMPARE(dialog.size(), QSize(398, 131));
        // isHidden() works before the dialog is shown, whereas isVisible() would be false for any
        // child at this point.
        QVERIFY(dialog.findChild<QPushButton *>("alterSaveButton")->isHidden());
        QCOMPARE(dialog.findChild<QPushButton *>("addButton")->font().pixelSize(), 20);
        QCOMPARE(dialog.findChild<QPushButton *>("saveButton")->size(), QSize(120, 37));
        dialog.setSaveText("Add");
        QCOMPARE(dialog.findChild<QPushButton *>("saveButton")->text(), QStringLiteral("Add"));

        // The dialog has to be on screen first: children of a hidden window are not visible
        // anyway, and the checks below would prove nothing.
        dialog.show();
        dialog.setCategoryVisible(false);
        // Hiding the category row takes 31 px off the height, from 131 to 100, and leaves the
        // width alone.
        QCOMPARE(dialog.height(), 100);
        QCOMPARE(dialog.width(), 398);
        QVERIFY(!dialog.findChild<QComboBox *>("categoryBox")->isVisible());
        QVERIFY(!dialog.findChild<QLabel *>("categoryLabel")->isVisible());
        QVERIFY(!dialog.findChild<QPushButton *>("addButton")->isVisible());
        // The user cannot resize it.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        dialog.setCategoryVisible(true);
        // Showing the row again does not give the 31 px back; the height stays at 100.
        QCOMPARE(dialog.height(), 100);
        QVERIFY(dialog.findChild<QComboBox *>("categoryBox")->isVisible());
    }

    void addCategory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("current");
        QTest::newRow("new name") << "Travel" << true
                                  << QStringList{"Portraits", "Landscapes", "Travel"} << "Travel";
        QTest::newRow("empty name adds nothing")
            << "" << true << QStringList{"Portraits", "Landscapes"} << "Portraits";
        // Names are not checked for duplicates, so the list may hold the same text twice, while an
        // empty name is dropped.
        QTest::newRow("existing name is added again")
            << "Landscapes" << true << QStringList{"Portraits", "Landscapes", "Landscapes"}
            << "Landscapes";
        QTest::newRow("cancelled") << "Travel" << false << QStringList{"Portraits", "Landscapes"}
                                   << "Portraits";
    }
    void addCategory()
    {
        QFETCH(QString, name);
        QFETCH(bool, save);
        QFETCH(QStringList, items);
        QFETCH(QString, current);

        EnterStrDialog dialog;
        dialog.setCategories({"Portraits", "Landscapes"});
        dialog.show();

        // Filled inside the lambda, because the nested dialog may no longer exist once its button
        // has been clicked.
        QString nestedTitle, nestedSave;
        bool nestedCategoryHidden = false;
        QTimer::singleShot(0, [&] {
            // The outer dialog was opened with show(), so the active modal widget should be the
            // nested one. The second condition makes sure the lambda does not operate the outer
            // dialog by mistake.
            auto *nested = qobject_cast<EnterStrDialog *>(QApplication::activeModalWidget());
            QVERIFY(nested && nested != &dialog);
            nestedTitle = nested->windowTitle();
            nestedSave = nested->findChild<QPushButton *>("saveButton")->text();
            nestedCategoryHidden = nested->findChild<QComboBox *>("categoryBox")->isHidden();
            // The same 100 px as a dialog whose category row was hidden.
            QCOMPARE(nested->height(), 100);
            nested->findChild<QLineEdit *>("lineEdit")->setText(name);
            QTest::mouseClick(nested->findChild<QPushButton *>(save ? "saveButton" : "cancelButton"),
                              Qt::LeftButton);
        });
        // Blocks until the lambda has closed the nested dialog, so the outer category box can be
        // read right after it.
        QTest::mouseClick(dialog.findChild<QPushButton *>("addButton"), Qt::LeftButton);

        QCOMPARE(nestedTitle, QStringLiteral("New category"));
        QCOMPARE(nestedSave, QStringLiteral("Add"));
        QVERIFY(nestedCategoryHidden);
        auto *box = dialog.findChild<QComboBox *>("categoryBox");
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(dialog.category(), current);
        // Closing the nested dialog either way must neither close nor accept the outer one.
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.accepted);
    }
};

TESSARO_TEST_MAIN(TestEnterStrDialog)
#include "tst_enterstrdialog.moc"
