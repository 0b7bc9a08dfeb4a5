// The start screen's two layouts and picture buttons, and the first-run invitation's pictures,
// splash scaling and title strip.

#include "testsupport.h"

#include "engine/appservices.h"
#include "gui/drawwidget.h"
#include "notices/startuptutorialwidget.h"
#include "notices/startupwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// The position is relative to the button's parent, not to the screen. The name must exist, since
// the result of findChild is used unchecked.
QPoint buttonPos(QWidget *screen, const char *name) { return screen->findChild<QPushButton *>(name)->pos(); }

// The image still belongs to the DrawWidget. It is null when no picture was loaded, so callers
// that use it directly rely on a language folder that has one.
const QImage *shown(QWidget *widget, const char *name)
{
    return widget->findChild<DrawWidget *>(name)->currentImage();
}
} // namespace

// The language is global to the process and one test switches it, so init sets it again before
// every test.
class TestStartScreen : public QObject {
    Q_OBJECT

private slots:
    void init() { setUiLanguage("ru"); }

    void layoutFollowsTheSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("large");
        // 800 x 460 is the smallest size with the large layout. One pixel less in either direction
        // gives the small one, so both sides have to reach their limit.
        QTest::newRow("800 x 460") << QSize(800, 460) << true;
        QTest::newRow("799 x 460") << QSize(799, 460) << false;
        QTest::newRow("800 x 459") << QSize(800, 459) << false;
        QTest::newRow("1400 x 900") << QSize(1400, 900) << true;
    }
    void layoutFollowsTheSize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, large);
        StartupWidget screen;
        // Grow and shrink across the limit: the layout must follow every time.
        for (const QSize &s : {size, QSize(600, 400), QSize(1000, 700), size}) {
            // Each row starts at its own size, goes through a small and a large one and comes
            // back. 799 x 460, for instance, is finally reached from 1000 x 700 and must drop back
            // to the small layout.
            screen.resize(s);
            screen.show();
            // Delivers the pending resize event, so the layout has reacted before the next size is
            // set.
            QCoreApplication::processEvents();
        }
        QCOMPARE(screen.isLargeLayout(), large);
        auto *label = screen.findChild<QLabel *>("label");
        auto *picture = screen.findChild<DrawWidget *>("widget");
        if (large) {
            QCOMPARE(buttonPos(&screen, "sOpenButton"), QPoint(270, 312));
            QCOMPARE(buttonPos(&screen, "sRecentButton"), QPoint(246, 382));
            QCOMPARE(buttonPos(&screen, "sTutorialButton"), QPoint(403, 382));
            // The large layout shows in the picture's minimum size, the small one in its maximum.
            QCOMPARE(picture->minimumSize(), QSize(776, 441));
            QCOMPARE(shown(&screen, "widget")->size(), QSize(776, 441));
            QCOMPARE(label->text(), QString("Teaching mode for familiarization with the program in just 8 steps!"));
        } else {
            // In both layouts the lower two buttons stand 157 pixels apart and 70 below the open
            // button: 263 - 106 and 232 - 162 here, 403 - 246 and 382 - 312 above.
            QCOMPARE(buttonPos(&screen, "sOpenButton"), QPoint(148, 162));
            QCOMPARE(buttonPos(&screen, "sRecentButton"), QPoint(106, 232));
            QCOMPARE(buttonPos(&screen, "sTutorialButton"), QPoint(263, 232));
            QCOMPARE(picture->maximumSize(), QSize(505, 294));
            QCOMPARE(shown(&screen, "widget")->size(), QSize(505, 294));
            QCOMPARE(label->text(), QString("Teaching mode in just 8 steps!"));
        }
        QVERIFY(screen.findChild<QWidget *>("sTutorWidget")->isHidden());
    }

    void buttonsAndSignals()
    {
        StartupWidget screen;
        screen.resize(1000, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QString folder = localeResourcePath();
        // The trailing slash matters, as the file names below are appended directly.
        QVERIFY(folder.endsWith("/ru/"));
        auto *recent = screen.findChild<QPushButton *>("sRecentButton");
        auto *tutorial = screen.findChild<QPushButton *>("sTutorialButton");
        // The width follows the language's own picture, while the height is fixed at 16.
        QCOMPARE(recent->size(), QSize(QImage(folder + "recentNormalBtn.png").width(), 16));
        QCOMPARE(tutorial->size(), QSize(QImage(folder + "tutorialNormalBtn.png").width(), 16));

        QSignalSpy open(&screen, &StartupWidget::openButtonClicked);
        QSignalSpy online(&screen, &StartupWidget::tutorialButtonClicked);
        QSignalSpy recentSpy(&screen, &StartupWidget::recentButtonClicked);
        QTest::mouseClick(screen.findChild<QPushButton *>("sOpenButton"), Qt::LeftButton);
        QTest::mouseClick(tutorial, Qt::LeftButton);
        QCOMPARE(open.count(), 1);
        QCOMPARE(online.count(), 1);
        // The popup opens at the global bottom-left corner of the recent button, in either layout.
        for (const QSize &size : {QSize(1000, 700), QSize(700, 400)}) {
            screen.resize(size);
            // The button moves with the layout, so the resize has to be handled before the click
            // and before the expected corner is computed.
            QCoreApplication::processEvents();
            QTest::mouseClick(recent, Qt::LeftButton);
            // The point just under the button's left edge: at a height of 16 that is (0, 16), one
            // past the last row of pixels. The spy collects both rounds, so the newest signal is
            // the one compared.
            QCOMPARE(recentSpy.last().at(0).toPoint(), recent->mapToGlobal(QPoint(0, recent->height())));
        }
    }

    // The pictures carry only marks: each button says in its text and tool tip what it does, and
    // the text is drawn inside the button, clear of the mark.
    void buttonsSayWhatTheyDo()
    {
        StartupWidget screen;
        screen.resize(1000, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QList<QPair<const char *, QString>> table = {
            {"sOpenButton", "Open photo"}, {"sRecentButton", "Recent photos"}, {"sTutorialButton", "Online tutorial"}};
        for (const auto &row : table) {
            auto *button = screen.findChild<QPushButton *>(row.first);
            QCOMPARE(button->text(), row.second);
            QVERIFY(!button->toolTip().isEmpty());
            // 18 pixels are kept for the mark, so a text 80 pixels wide needs a button at least 98
            // wide.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 18 <= button->width(), row.first);
            // The font's line height may exceed the button by 2 pixels: with a height of 16, up to
            // 18 passes.
            QVERIFY(button->fontMetrics().height() <= button->height() + 2);
            // The text adds pixels to the bare picture.
            const QImage withText = button->grab().toImage();
            const QString text = button->text();
            // The same button is drawn once more without its text, so a difference between the two
            // images can only come from the text. It is restored right after the second grab.
            button->setText(QString());
            const QImage bare = button->grab().toImage();
            button->setText(text);
            QVERIFY2(withText != bare, row.first);
        }
    }

    void invitationPictures()
    {
        StartupTutorialWidget invitation;
        // The invitation draws the splash itself, while the title strip is a child DrawWidget. The
        // first fills its area, the second fits inside its own.
        const QImage *splash = invitation.currentImage();
        QVERIFY(splash);
        QCOMPARE(splash->size(), QSize(1015, 581));
        QVERIFY(invitation.scaleToFill);
        auto *strip = invitation.findChild<DrawWidget *>("widget");
        QCOMPARE(strip->currentImage()->size(), QSize(566, 30));
        QVERIFY(strip->scaleToFit);
        QCOMPARE(strip->maximumSize(), QSize(566, 30));

        // The splash covers the widget at any size; the strip keeps within 566 x 30.
        for (const QSize &size : {QSize(1600, 500), QSize(500, 900), QSize(894, 409)}) {
            // At 1600 x 500 the 1015 x 581 splash must be scaled by 1600 / 1015, about 1.58, which
            // makes it some 916 high with the excess cut off. Merely fitted in, it would be only
            // about 873 wide and leave bare strips at the sides. 500 x 900 is the opposite case.
            invitation.resize(size);
            invitation.show();
            QCoreApplication::processEvents();
            const QImage grab = invitation.grab().toImage();
            // The colour that shows where no picture is drawn, as the test without pictures
            // confirms. Finding it in a bottom corner would mean that the splash does not reach
            // that far.
            const QColor background(27, 29, 31);
            QVERIFY2(QColor(grab.pixel(grab.width() - 1, grab.height() - 1)) != background, qPrintable(QString::number(size.width())));
            QVERIFY(QColor(grab.pixel(0, grab.height() - 1)) != background);
            QVERIFY(strip->width() <= 566 && strip->height() <= 30);
        }

        QSignalSpy begin(&invitation, &StartupTutorialWidget::beginButtonClicked);
        QSignalSpy skip(&invitation, &StartupTutorialWidget::skipButtonClicked);
        QTest::mouseClick(invitation.findChild<QPushButton *>("tBeginButton"), Qt::LeftButton);
        QTest::mouseClick(invitation.findChild<QPushButton *>("tSkipButton"), Qt::LeftButton);
        // Both counts are read after both clicks, so they also show that neither button sends the
        // other's signal.
        QCOMPARE(begin.count(), 1);
        QCOMPARE(skip.count(), 1);
    }

    // A language folder without the invitation's pictures: nothing is taken from the base folder.
    void languageFolderWithoutPictures()
    {
        // In place before the invitation is built, because the messages about its pictures are
        // expected from its construction.
        TestSupport::MessageCatcher messages;
        setUiLanguage("es");
        QCOMPARE(localeResourcePath(), QString("://resources/locale/es/"));
        StartupTutorialWidget invitation;
        QVERIFY(!invitation.currentImage());
        QVERIFY(messages.contains("Can't load tutorialSplash"));
        QVERIFY(messages.contains("Can't load tutorialStartupLabel"));
        QVERIFY(!invitation.findChild<DrawWidget *>("widget")->currentImage());
        invitation.resize(400, 300);
        const QImage grab = invitation.grab().toImage();
        // A point near the bottom-right corner of the 400 x 300 widget, where plain background
        // must show when there is no splash.
        QCOMPARE(QColor(grab.pixel(390, 290)), QColor(27, 29, 31));

        // The start screen finds its own pictures in that folder.
        StartupWidget screen;
        // Large enough for the large layout, which is why the 776 x 441 picture is expected.
        screen.resize(1000, 700);
        screen.show();
        QCoreApplication::processEvents();
        QCOMPARE(shown(&screen, "widget")->size(), QSize(776, 441));
        setUiLanguage("ru");
    }
};

TESSARO_TEST_MAIN(TestStartScreen)
#include "tst_startscreen.moc"
