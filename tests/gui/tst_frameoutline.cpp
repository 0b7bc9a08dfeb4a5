/*
 * Tests an animated outline that draws attention to controls, and a small badge that disappears
 * after its target has been used three times. The outline is one shared object, reached through
 * static functions, that becomes a child of the highlighted control's parent and dies with it. Its
 * animation is advanced by timer events sent by hand. The badge keeps its use count in QSettings,
 * so init clears the settings before each test.
 */
#include "testsupport.h"

#include "app/globals.h"
#include "gui/frameoutline.h"
#include "gui/newsticker.h"

#include <QSettings>

namespace {
// Advances the outline's animation by one 16 ms tick.
void tick(FrameOutline *outline)
{
    // The id is read on each call because it changes when the animation stops or restarts.
    // sendEvent delivers at once, so the new state can be checked straight after the tick.
    QTimerEvent event(outline->animationTimerId());
    QCoreApplication::sendEvent(outline, &event);
}

int styleAlpha(const QWidget *w)
{
    // Anchored at both ends, so a style sheet with another colour or extra text yields -1 instead
    // of an alpha.
    static const QRegularExpression re(
        QStringLiteral("^border-color: rgba\\(255, 127, 0, (\\d+)\\);$"));
    const auto m = re.match(w->styleSheet());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

class TestFrameOutline : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings().clear(); }
    // Tests point this global at windows on their own stack, so it must not survive the test.
    void cleanup() { mainWindowInstance = nullptr; }

    void alphaOverTime_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<int>("alpha");
        QTest::newRow("start") << 0.0f << 0;
        // The fade-in takes 0.5 s and the result is cut to a whole number: 0.25 / 0.5 * 255 =
        // 127.5 gives 127.
        QTest::newRow("fading in") << 0.25f << 127;
        QTest::newRow("just before 0.5 s") << 0.4999f << 254;
        QTest::newRow("hold starts") << 0.5f << 255;
        QTest::newRow("hold ends") << 3.4999f << 255;
        QTest::newRow("fade-out starts") << 3.5f << 255;
        QTest::newRow("fading out") << 5.0f << 127;
        // The fade-out lasts 3 s, so 0.1 s before its end the formula gives 0.1 / 3 * 255 = 8.5,
        // which is raised to the floor of 10. The floor no longer applies at 6.5 s, where alpha is
        // 0.
        QTest::newRow("fade-out floor") << 6.4f << 10;
        QTest::newRow("end") << 6.5f << 0;
    }
    void alphaOverTime()
    {
        QFETCH(float, seconds);
        QFETCH(int, alpha);
        QCOMPARE(FrameOutline::alphaAt(seconds), alpha);
    }

    void surroundsTheControls_data()
    {
        QTest::addColumn<QRect>("from");
        QTest::addColumn<QRect>("to");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QRect>("outline");
        // x = from.x - m - 5; y = top - m - 2; w = to.right - from.x + 10 + 2m;
        // h = bottom - top + 6 + 2m.
        QTest::newRow("one control") << QRect(20, 40, 100, 30) << QRect(20, 40, 100, 30) << 0
                                     << QRect(15, 38, 109, 36);
        // Here right is the inclusive QRect::right(), 279, but bottom is y + height, 75. So x = 10
        // - 3 - 5 = 2, y = 45 - 3 - 2 = 40, w = 279 - 10 + 10 + 6 = 285 and h = 75 - 45 + 6 + 6 =
        // 42.
        QTest::newRow("label and spin box")
            << QRect(10, 50, 60, 20) << QRect(200, 45, 80, 30) << 3
            << QRect(2, 40, 285, 42);
    }
    void surroundsTheControls()
    {
        QFETCH(QRect, from);
        QFETCH(QRect, to);
        QFETCH(int, margin);
        QFETCH(QRect, outline);
        QWidget main;
        main.resize(600, 400);
        QWidget *panel = new QWidget(&main);
        panel->setGeometry(0, 0, 500, 300);
        QWidget *a = new QWidget(panel);
        a->setGeometry(from);
        // Equal rectangles stand for a highlight of a single control, so both ends are then the
        // same widget.
        QWidget *b = from == to ? a : new QWidget(panel);
        b->setGeometry(to);
        mainWindowInstance = &main;
        main.show();

        FrameOutline::highlight(a, b, margin);
        FrameOutline *shared = FrameOutline::shared();
        QVERIFY(shared);
        // The outline belongs to the controls' own parent and not to the main window, so it shares
        // their coordinates.
        QCOMPARE(shared->parentWidget(), panel);
        QVERIFY(shared->isVisible());
        QVERIFY(shared->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(shared->objectName(), QStringLiteral("FrameOutline"));
        QCOMPARE(shared->geometry(), outline);

        // It follows a control that moves (a scrolled panel).
        b->move(to.topLeft() + QPoint(0, 25));
        // Computed from the current positions, because the topmost control can change. In the
        // two-control row b moves from 45 to 70, so a at 50 becomes the top and the outline moves
        // from y 40 to 45.
        const int top = qMin(a->y(), b->y());
        QCOMPARE(shared->y(), top - margin - 2);

        // Controls that die leave the outline in place without touching them.
        const QRect before = shared->geometry();
        delete a;
        // With a single control b was deleted together with a and must not be used.
        if (b != a)
            b->resize(10, 10);
        panel->resize(400, 250);
        // Asks for placement directly as well, so the check does not rest on the resize events
        // alone.
        shared->placeAround();
        QCOMPARE(shared->geometry(), before);
    }

    void animationRunsOnceAndHides()
    {
        QWidget main;
        main.resize(600, 400);
        QWidget *control = new QWidget(&main);
        control->setGeometry(50, 50, 100, 30);
        mainWindowInstance = &main;
        main.show();

        FrameOutline::highlight(control, control, 0);
        FrameOutline *outline = FrameOutline::shared();
        QVERIFY(outline->animationTimerId() > 0);

        int ticks = 0, maxFadeIn = 0, minFadeOut = 255;
        // The tick limit ends the loop even if the outline fails to hide itself.
        while (outline->isVisible() && ticks < 1000) {
            tick(outline);
            ++ticks;
            const float e = outline->elapsedSeconds();
            const int alpha = styleAlpha(outline);
            // The tick that hides the outline also resets its clock to 0, so its alpha belongs to
            // neither fade and is left out.
            if (!outline->isVisible())
                break;
            if (e < 0.5f)
                maxFadeIn = qMax(maxFadeIn, alpha);
            else if (e >= 3.5f)
                minFadeOut = qMin(minFadeOut, alpha);
            else
                QCOMPARE(outline->styleSheet(), QStringLiteral("border-color: rgba(255, 127, 0, 255);"));
        }
        QVERIFY(ticks >= 405 && ticks <= 407); // 6.5 s of 16 ms ticks
        // The last tick before 0.5 s is the 31st, at 0.496 s, which gives 252 and never the full
        // 255.
        QVERIFY(maxFadeIn > 240 && maxFadeIn < 255);
        QCOMPARE(minFadeOut, 10);
        QCOMPARE(styleAlpha(outline), 0);
        QCOMPARE(outline->elapsedSeconds(), 0.0f);
        QCOMPARE(outline->animationTimerId(), 0); // stopped

        // A new highlight starts from the beginning again.
        FrameOutline::highlight(control, control, 0);
        tick(outline);
        // One tick into the new run: 0.016 / 0.5 * 255 = 8.16, cut to 8. A clock that had not been
        // reset would give another value.
        QCOMPARE(styleAlpha(outline), 8);
    }

    void hideOutlineCreatesAndHides()
    {
        QWidget main;
        mainWindowInstance = &main;
        // Makes sure no outline exists. Deleting it must also clear the shared pointer, and
        // hideOutline then has to create a hidden one under the main window.
        delete FrameOutline::shared();
        QVERIFY(!FrameOutline::shared());
        FrameOutline::hideOutline();
        QVERIFY(FrameOutline::shared());
        QCOMPARE(FrameOutline::shared()->parentWidget(), &main);
        QVERIFY(FrameOutline::shared()->isHidden());
    }

    void sharedOutlineDiesWithItsParent()
    {
        auto *panel = new QWidget;
        QWidget *control = new QWidget(panel);
        panel->show();
        FrameOutline::highlight(control, control, 2);
        QCOMPARE(FrameOutline::shared()->parentWidget(), panel);
        // Deletes the outline as a child of the panel. shared() must then return null, so that the
        // next highlight builds a new outline.
        delete panel;
        QVERIFY(!FrameOutline::shared());
        QWidget other;
        QWidget *c2 = new QWidget(&other);
        FrameOutline::highlight(c2, c2, 0); // a fresh outline, no dangling use
        QCOMPARE(FrameOutline::shared()->parentWidget(), &other);
    }

    void stickerCountsUses_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("afterUse");
        QTest::addColumn<bool>("shownAfterUse");
        QTest::newRow("never used") << QVariant() << true << 1 << true;
        QTest::newRow("used twice") << QVariant(2) << true << 3 << false;
        QTest::newRow("used three times") << QVariant(3) << false << 3 << false;
        // Counting stops at 3, and a larger stored number is written back as 3. The badge shows
        // while the count is below 3.
        QTest::newRow("more than three") << QVariant(5) << false << 3 << false;
    }
    void stickerCountsUses()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        QFETCH(int, afterUse);
        QFETCH(bool, shownAfterUse);
        // An invalid variant stands for a missing key, so nothing is written in that row.
        if (stored.isValid())
            QSettings().setValue("NewSticker/pluginButton", stored);

        QWidget bar;
        bar.resize(400, 100);
        QWidget *button = new QWidget(&bar);
        button->setGeometry(100, 20, 80, 40);
        bar.show();
        // Declared after the bar on purpose: attachTo makes the badge a child of the bar, so it
        // has to be destroyed first or the bar would delete an object on the stack.
        NewSticker sticker;
        QCOMPARE(sticker.size(), QSize(34, 15));
        QCOMPARE(sticker.objectName(), QStringLiteral("NewSticker"));
        QVERIFY(sticker.testAttribute(Qt::WA_TransparentForMouseEvents));
        sticker.attachTo(button, "pluginButton");
        QCOMPARE(sticker.parentWidget(), &bar);
        QCOMPARE(sticker.isVisible(), shown);

        sticker.countAndHide();
        QCOMPARE(QSettings().value("NewSticker/pluginButton").toInt(), afterUse);
        QCOMPARE(sticker.isVisible(), shownAfterUse);
    }

    void stickerSitsOnItsTarget_data()
    {
        QTest::addColumn<int>("xOffset");
        QTest::addColumn<int>("yOffset");
        QTest::newRow("no offset") << 0 << 0;
        QTest::newRow("offsets") << -4 << 3;
    }
    void stickerSitsOnItsTarget()
    {
        QFETCH(int, xOffset);
        QFETCH(int, yOffset);
        QWidget bar;
        bar.resize(400, 100);
        QWidget *button = new QWidget(&bar);
        button->setGeometry(100, 20, 80, 40);
        bar.show();
        NewSticker sticker;
        // Set before attachTo, which already places the badge. With offsets -4 and 3 it lands at x
        // = 100 + 80 - 34 - 4 - 8 = 134 and y = 20 + 3 + 7 = 30.
        sticker.xOffset = xOffset;
        sticker.yOffset = yOffset;
        sticker.attachTo(button, "sunrays");
        // Right edge 8 px inside the target's, top 7 px below its top.
        QCOMPARE(sticker.pos(), QPoint(100 + 80 - 34 + xOffset - 8, 20 + yOffset + 7));
        // Moving the target must move the badge without another call.
        button->move(150, 30);
        QCOMPARE(sticker.pos(), QPoint(150 + 80 - 34 + xOffset - 8, 30 + yOffset + 7));

        const QPoint before = sticker.pos();
        delete button; // the badge outlives its target without touching it
        bar.resize(500, 120);
        sticker.placeOnTarget();
        QCOMPARE(sticker.pos(), before);
    }
};

TESSARO_TEST_MAIN(TestFrameOutline)
#include "tst_frameoutline.moc"
