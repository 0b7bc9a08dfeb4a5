/*
 * Exercises the small label, button, text edit and header widgets, each built afresh on the stack,
 * driven through setters or synthetic events, and read back through signals, fonts, size hints,
 * geometry and palettes. The dark look is set once before the first test, and the text colours
 * expected in the style sheet test belong to it. Where a result depends on visibility, polishing
 * or painting, the test shows or grabs the widget before it looks.
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/clickablelabel.h"
#include "gui/commandlinkbutton.h"
#include "gui/multilinebutton.h"
#include "gui/plaintextedit.h"
#include "gui/stylebuttons.h"
#include "gui/toolheader.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>

class TestButtons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GuiTest::useDarkLook(); }

    void clickableLabelEmitsOnPress_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void clickableLabelEmitsOnPress()
    {
        QFETCH(int, button);
        ClickableLabel label;
        label.setText(QStringLiteral("Open the tutorial"));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QTest::mousePress(&label, Qt::MouseButton(button));
        QCOMPARE(clicked.count(), 1); // on the press, before any release
        QTest::mouseRelease(&label, Qt::MouseButton(button));
        QCOMPARE(clicked.count(), 1);
    }

    void clickableLabelUnderline_data()
    {
        QTest::addColumn<bool>("hoverOnly");
        QTest::addColumn<bool>("atRest");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("afterLeave");
        QTest::newRow("underline on hover") << true << false << true << false;
        QTest::newRow("always underlined") << false << true << true << true;
    }

    void clickableLabelUnderline()
    {
        QFETCH(bool, hoverOnly);
        QFETCH(bool, atRest);
        QFETCH(bool, inside);
        QFETCH(bool, afterLeave);
        ClickableLabel label;
        // A new label starts underlined. Hover mode takes the line away at once and turns mouse
        // tracking on; the other mode leaves the line in place.
        QVERIFY(label.font().underline());
        label.setHoverUnderline(hoverOnly);
        QCOMPARE(label.hasMouseTracking(), hoverOnly);
        QCOMPARE(label.font().underline(), atRest);
        // Sending the events directly runs the handlers before sendEvent returns, with no real
        // pointer over the label.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
        QCOMPARE(label.font().underline(), inside);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QCOMPARE(label.font().underline(), afterLeave);
    }

    void multiLineButtonTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("second");
        QTest::newRow("two lines") << "Restore" << "old photo";
        QTest::newRow("title only") << "Restore" << "";
        QTest::newRow("no text") << "" << "";
    }

    void multiLineButtonTexts()
    {
        QFETCH(QString, title);
        QFETCH(QString, second);
        MultiLineButton button;
        button.setIconSize(QSize(24, 24));
        button.resize(200, 50);
        // A child label reports isVisible only while its parent is shown, so without this the
        // check on the second label would fail for the two-line row.
        button.show();
        button.setTexts(title, second);
        // The button's own text stays empty because the two child labels carry the texts.
        QVERIFY(button.text().isEmpty());

        auto labels = button.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), title);
        QCOMPARE(labels[1]->isVisible(), !second.isEmpty());

        // With a 24 px icon the hint is 24 + 12 = 36 wide without texts, and otherwise the wider
        // label plus 24 + 24 = 48.
        const int iw = button.iconSize().width();
        if (title.isEmpty() && second.isEmpty())
            QCOMPARE(button.sizeHint().width(), iw + 12);
        else
            QCOMPARE(button.sizeHint().width(),
                     qMax(labels[0]->sizeHint().width(), labels[1]->sizeHint().width()) + iw + 24);
        QCOMPARE(button.sizeHint().height(), button.QPushButton::sizeHint().height());

        // The text block sits right of the icon.
        button.updateLabelGeometry();
        // For the 200 x 50 button this is x 30, y 3, 164 wide and 44 high, which leaves 6 px free
        // on the right and 3 px below.
        QCOMPARE(labels[0]->parentWidget()->geometry(), QRect(iw + 6, 3, 200 - iw - 12, 50 - 6));
    }

    void commandLinkButtonHeight()
    {
        CommandLinkButton button;
        button.resize(300, 60);
        button.setText(QStringLiteral("Retouch"));
        button.setDescription(QStringLiteral("Remove spots and scratches"));
        // The later heights are compared with this one, so the test does not depend on the metrics
        // of the platform's font.
        const int oneLine = button.sizeHint().height();
        QVERIFY(oneLine > 21);

        // The offset moves the text down when painting but is not part of the hint.
        button.setDescriptionOffset(10);
        QCOMPARE(button.sizeHint().height(), oneLine);

        // No word wrap: narrowing changes nothing, a line break adds a line of the bold title.
        button.resize(80, 60);
        QCOMPARE(button.sizeHint().height(), oneLine);
        button.setText(QStringLiteral("Retouch\nand heal"));
        // Rebuilds the title font from the button's font: weight 75 and one pixel larger. The
        // second title line adds the line spacing of this font, not of the button's own.
        QFont title = button.font();
        title.setWeight(75);
        title.setPixelSize(QFontInfo(button.font()).pixelSize() + 1);
        QCOMPARE(button.sizeHint().height(), oneLine + QFontMetrics(title).lineSpacing());

        button.setBadgeText(QStringLiteral("HIT"));
        // Grabbing paints the button, so the badge is drawn; the check is only that an image
        // results.
        QVERIFY(!button.grab().isNull());
    }

    // Each family exists only so that the style sheet can find it by class name.
    void styleHooks_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QColor>("text");
        QTest::newRow("AlterColorButton") << "AlterColorButton" << QColor(255, 255, 255);
        QTest::newRow("OpaqButton") << "OpaqButton" << QColor(223, 226, 232);
        QTest::newRow("LeftGroupButton") << "LeftGroupButton" << QColor(240, 242, 245);
        QTest::newRow("MiddleGroupButton") << "MiddleGroupButton" << QColor(240, 242, 245);
        QTest::newRow("RightGroupButton") << "RightGroupButton" << QColor(240, 242, 245);
        QTest::newRow("ModePanelButton") << "ModePanelButton" << QColor(223, 226, 232);
        QTest::newRow("SwitchButton") << "SwitchButton" << QColor(223, 226, 232);
    }

    void styleHooks()
    {
        QFETCH(QString, className);
        QFETCH(QColor, text);
        QWidget panel;
        // A class name that matches none of the lines below leaves this null, and the QVERIFY
        // after them ends the row before the pointer is used.
        QPushButton *button = nullptr;
        if (className == "AlterColorButton") button = new AlterColorButton(&panel);
        if (className == "OpaqButton") button = new OpaqButton(&panel);
        if (className == "LeftGroupButton") button = new LeftGroupButton(&panel);
        if (className == "MiddleGroupButton") button = new MiddleGroupButton(&panel);
        if (className == "RightGroupButton") button = new RightGroupButton(&panel);
        if (className == "ModePanelButton") button = new ModePanelButton(&panel);
        if (className == "SwitchButton") button = new SwitchButton(&panel);
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), &panel);
        // The name comes from the subclass's own meta-object. Without Q_OBJECT in the subclass it
        // would be that of a base class, and a style sheet rule for the subclass would not match.
        QCOMPARE(QString::fromLatin1(button->metaObject()->className()), className);
        // Style sheet colours reach the palette when a widget is polished, which showing the panel
        // brings about, so the palette is read only afterwards.
        panel.show();
        QCOMPARE(button->palette().color(QPalette::ButtonText), text);
        if (className == "SwitchButton")
            QCOMPARE(button->size(), QSize(35, 30));
    }

    void plainTextEditFades()
    {
        PlainTextEdit edit;
        edit.resize(120, 60);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(edit.graphicsEffect());
        QVERIFY(effect);
        edit.setEnabled(false);
        // The grab renders the widget in its new state, and the opacity is read only after that:
        // 0.6 when disabled, 1.0 when enabled.
        edit.grab();
        QCOMPARE(edit.opacity(), 0.6);
        edit.setEnabled(true);
        edit.grab();
        QCOMPARE(edit.opacity(), 1.0);
    }

    void toolHeaderKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("retouch") << 0 << "RETOUCH";
        QTest::newRow("tools") << 1 << "TOOLS";
        QTest::newRow("text") << 2 << "TEXT AND FRAMES";
        QTest::newRow("effects") << 3 << "EFFECTS";
        QTest::newRow("past the end") << 4 << "EFFECTS";
        QTest::newRow("negative") << -1 << "EFFECTS";
    }

    void toolHeaderKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        ToolHeader header;
        QCOMPARE(header.size(), QSize(328, 69));
        QCOMPARE(header.caption(), QStringLiteral("TextLabel"));
        QVERIFY(!header.picture()); // nothing until the first setKind

        // Kind 3 goes first so that its picture pointer is at hand. After a kind outside 0 to 3,
        // such as 4 or -1, the header must return that same image, and after 0 to 2 a different
        // one.
        header.setKind(3);
        const QImage *effects = header.picture();
        header.setKind(kind);
        QCOMPARE(header.caption(), caption);
        QVERIFY(header.picture());
        QCOMPARE(header.picture()->size(), QSize(328, 69));
        if (kind < 0 || kind > 3)
            QCOMPARE(header.picture(), effects);
        else if (kind != 3)
            QVERIFY(header.picture() != effects);
    }
};

TESSARO_TEST_MAIN(TestButtons)
#include "tst_buttons.moc"
