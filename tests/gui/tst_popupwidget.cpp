/*
 * Checks two kinds of hint popup: one that keeps a fixed distance from the window's bottom right
 * corner, and one that sits to the left of a target widget and follows it. Before asking for a
 * hint, a test typically hides the popup, so that its visibility afterwards is the popup's own
 * decision. Dismissals are kept in QSettings under a key tied to the text, which is why the texts
 * and the long keys compared below belong together and must change together.
 */
#include "testsupport.h"

#include "gui/popupwidget.h"
#include "gui/popupwidgetarrow.h"
#include "gui/textkey.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

class TestPopupWidget : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row; a dismissal left over from an earlier row would
    // keep the next popup hidden.
    void init() { QSettings().clear(); }

    void placedAboveTheStrip_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("stripHeight"); // 0: no strip
        QTest::addColumn<bool>("stripVisible");
        QTest::newRow("no strip") << QSize(1200, 800) << 0 << false;
        QTest::newRow("visible strip") << QSize(1200, 800) << 120 << true;
        QTest::newRow("hidden strip") << QSize(1000, 700) << 120 << false;
    }
    void placedAboveTheStrip()
    {
        QFETCH(QSize, window);
        QFETCH(int, stripHeight);
        QFETCH(bool, stripVisible);
        QWidget main;
        main.resize(window);
        QWidget *strip = nullptr;
        if (stripHeight) {
            strip = new QWidget(&main);
            strip->resize(window.width(), stripHeight);
            // An explicit hide survives main.show() below, so the hidden row really has an
            // invisible strip. The strip stays at the top left of the window: its height and
            // visibility count, not its position.
            strip->setVisible(stripVisible);
        }
        main.show();
        PopupWidget popup(&main);
        popup.setPreviewStrip(strip);
        popup.setText("Press Space for navigating.");
        popup.hide();
        popup.showHint();
        QVERIFY(popup.isVisible());
        const int strip0 = stripVisible ? stripHeight : 0;
        // With the visible strip and a 1200 x 800 window, the popup's right edge ends 355 px from
        // the window's right side and its bottom 60 + 120 = 180 px above the lower edge.
        QCOMPARE(popup.pos(), QPoint(window.width() - popup.width() - 355,
                                     window.height() - popup.height() - 60 - strip0));

        // Resizing the main window keeps the corner distances.
        main.resize(window + QSize(200, 100));
        QCOMPARE(popup.pos(), QPoint(window.width() + 200 - popup.width() - 355,
                                     window.height() + 100 - popup.height() - 60 - strip0));
        if (strip && stripVisible) {
            strip->hide();
            // The test asks for the move itself after hiding the strip; the 120 px then drop out
            // of the distance.
            popup.moveToPreviewCorner();
            QCOMPARE(popup.y(), window.height() + 100 - popup.height() - 60);
        }
    }

    void dismissal_data()
    {
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<bool>("shownAgain");
        QTest::newRow("closed, box unchecked") << false << true;
        QTest::newRow("closed, box checked") << true << false;
    }
    void dismissal()
    {
        QFETCH(bool, boxChecked);
        QFETCH(bool, shownAgain);
        QWidget main;
        main.resize(1200, 800);
        main.show();
        PopupWidget popup(&main);
        const QString text = QStringLiteral("Press Space for navigating.");
        popup.setText(text);
        popup.hide();
        popup.showHint();
        QVERIFY(popup.isVisible());
        popup.findChild<QCheckBox *>("showAgainCheckbox")->setChecked(boxChecked);
        QTest::mouseClick(popup.findChild<QPushButton *>("popupCloseButton"), Qt::LeftButton);
        QVERIFY(popup.isHidden());
        // A missing value also reads as false, so the unchecked row accepts both no entry and a
        // stored false.
        QCOMPARE(QSettings().value("Popup/77ec2056787189299e70fad5fa45009d").toBool(), boxChecked);

        popup.showHint();
        QCOMPARE(popup.isVisible(), shownAgain);
        // A new popup with the same text in a later run obeys the stored dismissal.
        PopupWidget later(&main);
        later.setText(text);
        later.hide();
        later.showHint();
        QCOMPARE(later.isVisible(), shownAgain);
    }

    void notShownOverTheTutorialOrWhenMarked()
    {
        QWidget main;
        main.resize(1200, 800);
        // Created before main.show(), so the panel becomes visible with the window and blocks the
        // hint until it is hidden.
        QWidget *tutorial = new QWidget(&main);
        main.show();
        PopupWidget popup(&main);
        popup.setTutorialPanel(tutorial);
        popup.setText("Select a fragment of the image for detailed viewing.");
        popup.hide();
        popup.showHint();
        QVERIFY(popup.isHidden());
        tutorial->hide();
        popup.showHint();
        QVERIFY(popup.isVisible());
        popup.markShown();
        popup.hide();
        popup.showHint();
        QVERIFY(popup.isHidden());
        delete tutorial; // a panel that is gone does not block hints
        // The mark is looked up in the settings at the next showHint(), so clearing the store lets
        // the same popup appear again.
        QSettings().clear();
        popup.showHint();
        QVERIFY(popup.isVisible());
    }

    void hideAfter()
    {
        QWidget main;
        main.resize(1200, 800);
        main.show();
        PopupWidget popup(&main);
        popup.setText("The image was reduced due to system limitations.");
        popup.hide();
        popup.hideAfter(20); // hidden: nothing starts
        popup.showHint();
        QTest::qWait(100);
        // The wait is five times the 20 ms asked for, so a timer started while hidden would have
        // closed the popup by now.
        QVERIFY(popup.isVisible());

        popup.hideAfter(30);
        popup.hideAfter(1000000); // a running timer keeps its deadline
        // A restart would move the deadline to 1000 s, far past the 5 s that QTRY_VERIFY waits by
        // default.
        QTRY_VERIFY(popup.isHidden());

        popup.showHint();
        popup.hideAfter(0);
        QVERIFY(popup.isHidden());
        QVERIFY(QSettings().allKeys().isEmpty()); // no check box ticked: nothing stored
    }

    void arrowPointsAtTheTarget_data()
    {
        QTest::addColumn<QRect>("target");
        QTest::addColumn<int>("xOffset");
        QTest::newRow("even height") << QRect(900, 200, 150, 40) << 0;
        QTest::newRow("odd height truncates") << QRect(700, 300, 100, 33) << 0;
        QTest::newRow("offset") << QRect(900, 200, 150, 40) << 12;
    }
    void arrowPointsAtTheTarget()
    {
        QFETCH(QRect, target);
        QFETCH(int, xOffset);
        QWidget main;
        main.resize(1200, 800);
        // The target sits inside a panel inside the main window.
        QWidget *panel = new QWidget(&main);
        panel->setGeometry(50, 30, 1100, 700);
        QWidget *box = new QWidget(panel);
        box->setGeometry(target);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        PopupWidgetArrow popup(&main);
        QCOMPARE(popup.objectName(), QStringLiteral("PopupWidgetArrow"));
        QCOMPARE(popup.size(), QSize(305, 67));
        popup.setText("Select a category of effects.");
        popup.hide();
        popup.showNear(box, xOffset);
        QVERIFY(popup.isVisible());
        // Moves the target's coordinates from the panel into the main window. First row: t is
        // (950, 230), so the popup lands at (950 - 305, 230 + 20 - 33) = (645, 217). The 33 is
        // half the popup's height of 67, cut; in the odd row the target's 33 / 2 is cut to 16 as
        // well.
        const QPoint t = target.topLeft() + QPoint(50, 30);
        QCOMPARE(popup.pos(), QPoint(t.x() - 305 - xOffset, t.y() + target.height() / 2 - 33));

        // Any event of the target re-places the popup.
        box->move(target.topLeft() + QPoint(-100, 40));
        // The visible target gets its move event inside move(), so the position can be compared
        // without running the event loop.
        QCOMPARE(popup.pos(),
                 QPoint(t.x() - 100 - 305 - xOffset, t.y() + 40 + target.height() / 2 - 33));
    }

    void arrowDismissal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hideAfter 0") << "zero";
        QTest::newRow("mouse press") << "press";
        QTest::newRow("timer") << "timer";
    }
    void arrowDismissal()
    {
        QFETCH(QString, how);
        QWidget main;
        main.resize(1200, 800);
        QWidget *box = new QWidget(&main);
        box->setGeometry(800, 100, 100, 30);
        main.show();
        PopupWidgetArrow popup(&main);
        popup.setText("Select a category of effects.");
        popup.hide();
        popup.hideAfter(0); // hidden: nothing happens, nothing stored
        QVERIFY(QSettings().allKeys().isEmpty());

        popup.showNear(box, 0);
        QVERIFY(popup.isVisible());
        if (how == "zero")
            popup.hideAfter(0);
        else if (how == "press")
            QTest::mouseClick(&popup, Qt::LeftButton);
        else
            popup.hideAfter(20);
        QTRY_VERIFY(popup.isHidden());
        // Unlike the corner popup, this one needs no ticked box: each of the three ways stores
        // true.
        QCOMPARE(QSettings().value("PopupArrow/1c245f7412238b069d1020d25e3811f2"), QVariant(true));

        // Dismissed: the target and offset are kept, but nothing shows.
        QWidget *other = new QWidget(&main);
        other->setGeometry(600, 400, 100, 40);
        popup.showNear(other, 5);
        QVERIFY(popup.isHidden());
        // Showing was refused, yet the new target and offset were taken: (600 - 305 - 5, 400 + 20
        // - 33) = (290, 387).
        popup.placeNearTarget();
        QCOMPARE(popup.pos(), QPoint(600 - 305 - 5, 400 + 20 - 33));
    }

    void arrowSurvivesItsTarget()
    {
        QWidget main;
        main.resize(800, 600);
        QWidget *box = new QWidget(&main);
        box->setGeometry(500, 100, 100, 30);
        main.show();
        PopupWidgetArrow popup(&main);
        popup.setText("Target goes away");
        popup.showNear(box, 0);
        const QPoint before = popup.pos();
        // From here on there is nothing left to measure from, so the popup must stay where it
        // stands.
        delete box;
        main.resize(900, 700); // parent resize re-places: must not touch the dead target
        popup.placeNearTarget();
        QCOMPARE(popup.pos(), before);
    }
};

TESSARO_TEST_MAIN(TestPopupWidget)
#include "tst_popupwidget.moc"
