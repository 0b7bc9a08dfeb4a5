// The about box, the review prompt, the community invitation and the rating poll: the links they
// open, the settings they write, dragging the frameless ones and lighting the poll's stars.

#include "httpsserver.h"
#include "testsupport.h"

#include "app/buildinfo.h"
#include "app/usagetracker.h"
#include "gui/clickablelabel.h"
#include "gui/drawwidget.h"
#include "notices/aboutdialog.h"
#include "notices/feedbackdialog.h"
#include "notices/noticescheduler.h"
#include "notices/socialdialog.h"
#include "notices/socialpoll.h"
#include "notices/updatewidget2.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {
// Sites that are not the build's placeholders, so the pages really go to the browser (whose
// handler the test replaces).
void clearSettingsWithRealSites()
{
    // Clearing comes first because the two site overrides below live in the same store and would
    // be wiped with everything else. Each temporary QSettings opens the application's default
    // store, so any code that constructs its own afterwards reads these values.
    QSettings().clear();
    QSettings().setValue("NoticeSites/Product", "https://www.tessaro-photo.net");
    QSettings().setValue("NoticeSites/Maker", "https://www.kelvor-software.net");
}
// Runs `action` on the active modal dialog once one is up.
void whenModal(std::function<void(QWidget *)> action)
{
    // Lives on the heap without a parent because it has to outlast this call: the caller goes on
    // to enter a blocking modal loop, and that loop is what delivers the ticks. So this must be
    // called before the dialog is executed, not after.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopping before the action keeps a further tick from running it twice if the action
            // lets events through. The deletion is deferred because this lambda, with its captured
            // action, belongs to the connection of the very timer that is emitting.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(20);
}

QStringList paths(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result << url.path();
    return result;
}

// Sends the event straight to the dialog, so no hit test picks a child widget lying under the
// point. Delivery is synchronous: the handler has finished when this returns. In Qt, `buttons` is
// the state after the press, which is why it includes the left button by default.
void press(QWidget *dialog, QPoint local, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, local, dialog->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog, &event);
}
// Takes the global position separately so that a test can shift the pointer on the screen while
// the local point stays as it was at the press. A move event names no causing button; the held
// ones are passed in `buttons`.
void moveTo(QWidget *dialog, QPoint local, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(dialog, &event);
}
// The state after a release has no button held, hence NoButton as the second button argument.
void release(QWidget *dialog, QPoint local)
{
    QMouseEvent event(QEvent::MouseButtonRelease, local, dialog->mapToGlobal(local), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &event);
}
} // namespace

// QtTest calls init before and cleanup after each test slot, so every test starts with fresh
// settings and an empty event list. `events` gathers the first field of each usage report, in the
// order the reports arrive.
class TestPrompts : public QObject {
    Q_OBJECT
    QStringList events;

private slots:
    void init()
    {
        clearSettingsWithRealSites();
        events.clear();
        // value(0) yields an empty string for an empty report, where indexing would assert. The
        // lambda holds a pointer to this object, which is why cleanup takes the sink away again.
        UsageTracker::setSink([this](const QStringList &report) { events << report.value(0); });
    }
    void cleanup() { UsageTracker::setSink(nullptr); }

    void aboutBox()
    {
        TestSupport::OpenedUrls opened;
        QWidget owner;
        {
            AboutDialog about(&owner);
            // Equal minimum and maximum sizes are what make the dialog unresizable, so both are
            // checked.
            QCOMPARE(about.minimumSize(), QSize(565, 400));
            QCOMPARE(about.maximumSize(), QSize(565, 400));
            QVERIFY(!(about.windowFlags() & Qt::WindowContextHelpButtonHint));
            // The build's version, major and minor, as the update check compares it.
            QCOMPARE(about.findChild<QLabel *>("versionLabel")->text(),
                     QString("Version: ") + UpdateWidget2::programVersion());
            QVERIFY(BuildInfo::version().startsWith(UpdateWidget2::programVersion()));
            // The banner comes from the language folder of the bundle.
            QCOMPARE(about.findChild<DrawWidget *>("widget")->currentImage()->size(), QSize(786, 85));

            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            // The order of the two clicks decides the indexes below: the site's page becomes
            // urls[0], the support page urls[1]. Following a link must leave the box open.
            QTest::mouseClick(about.findChild<ClickableLabel *>("siteLabel"), Qt::LeftButton);
            QTest::mouseClick(about.findChild<ClickableLabel *>("supportLabel"), Qt::LeftButton);
            QVERIFY(about.isVisible());
            QCOMPARE(opened.urls.size(), 2);
            QCOMPARE(opened.urls[0].toString(), AboutDialog::siteUrl());
            QVERIFY(opened.urls[1].toString().endsWith("/support.php"));
            QCOMPARE(opened.urls[1].toString(), NoticeScheduler::instance()->supportUrl());
        }
        QCOMPARE(events.count("Show_AboutDialog"), 1);

        // Every way of closing rejects: showAbout is false, and each showing reports once.
        const QList<std::function<void(QWidget *)>> closers = {
            [](QWidget *w) { QTest::mouseClick(w->findChild<QPushButton *>("closeButtonAbout"), Qt::LeftButton); },
            [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); },
            [](QWidget *w) { w->close(); },
        };
        for (const auto &closer : closers) {
            // Armed before showAbout, which returns only once its dialog is closed; the timer
            // fires inside that modal loop and performs the closing.
            whenModal(closer);
            QVERIFY(!NoticeScheduler::instance()->showAbout(&owner));
        }
        // One showing in the block above plus one for each of the three closers makes 4. The list
        // is not cleared in between, so a showing that reported twice would give a higher count.
        QCOMPARE(events.count("Show_AboutDialog"), 4);

        // On the build's placeholder site the two links are not offered.
        QSettings().remove("NoticeSites/Product");
        // A new dialog, built after the override is gone, so that it meets the placeholder address
        // from the start.
        AboutDialog placeholder(&owner);
        placeholder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placeholder));
        // isHidden reports that the label itself was hidden. A negated isVisible would also be
        // true for a label whose parent is not on the screen.
        QVERIFY(placeholder.findChild<ClickableLabel *>("siteLabel")->isHidden());
        QVERIFY(placeholder.findChild<ClickableLabel *>("supportLabel")->isHidden());
        clearSettingsWithRealSites();
    }

    void reviewPrompt()
    {
        TestSupport::OpenedUrls opened;
        {
            // Ticking and unticking stores false; closing untouched writes nothing.
            FeedbackDialog dialog;
            QCOMPARE(dialog.findChild<QLabel *>("titleLabel")->font().pixelSize(), 16);
            dialog.show();
            QTest::mouseClick(dialog.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
            // Asks for the key rather than its value, since an absent key and a stored false would
            // both read as false.
            QVERIFY(!QSettings().contains("ReviewNoShow"));
            dialog.show();
            auto *box = dialog.findChild<QCheckBox *>("checkBox");
            // Clicks at x 5, halfway down, to land on the check mark's square. The default
            // position is the widget's centre, which a check box wider than its text does not
            // react to.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
            QCOMPARE(QSettings().value("ReviewNoShow"), QVariant(true));
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
            QCOMPARE(QSettings().value("ReviewNoShow"), QVariant(false));
        }
        const QList<QPair<QString, QString>> links = {{"feedbackButton", "add-testimonial.php"},
                                                      {"futureButton", "add-new-feature.php"}};
        for (const auto &link : links) {
            // Each round starts without ReviewNoShow, so the true found below was written by this
            // round's button and not by the previous round or the block above.
            clearSettingsWithRealSites();
            FeedbackDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::mouseClick(dialog.findChild<QCommandLinkButton *>(link.first), Qt::LeftButton);
            // The catcher spans both rounds, so the newest address is the one this click opened.
            QVERIFY(opened.urls.last().toString().endsWith("/" + link.second));
            QCOMPARE(QSettings().value("ReviewNoShow"), QVariant(true));
            QVERIFY(!dialog.isVisible());
        }
    }

    void communityInvitation()
    {
        TestSupport::OpenedUrls opened;
        SocialDialog dialog;
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!dialog.findChild<DrawWidget *>("widget")->currentImage()->isNull());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QPushButton *>("socVkButton"), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>("socYtButton"), Qt::LeftButton);
        // Exactly two addresses, one per button; the indexes below follow the order of the clicks.
        QCOMPARE(paths(opened.urls).size(), 2);
        QVERIFY(opened.urls[0].path().endsWith("/add-vk.php"));
        QVERIFY(opened.urls[1].path().endsWith("/add-youtube.php"));
        QVERIFY(dialog.isVisible());

        // Dragging by the background follows the pointer; a press on the top-left pixel starts none.
        dialog.move(100, 100);
        // Read back instead of assumed to be (100, 100), since the window manager may have placed
        // the window elsewhere.
        const QPoint start = dialog.pos();
        press(&dialog, QPoint(300, 200));
        // Only the global point moves. With the dialog at (100, 100) the press is at (400, 300) on
        // the screen and the move at (440, 325), so the dialog must end at (140, 125). The mapping
        // is worked out before the event is sent, while the dialog is still at its old place.
        moveTo(&dialog, QPoint(300, 200), dialog.mapToGlobal(QPoint(300, 200)) + QPoint(40, 25), Qt::LeftButton);
        // The drag's end point in the coordinates of the press: 300 + 40 and 200 + 25. Without the
        // release the second drag would begin with the first still under way.
        release(&dialog, QPoint(340, 225));
        QCOMPARE(dialog.pos(), start + QPoint(40, 25));
        // The first drag has already moved the dialog, so the refused one is measured from here
        // and not from `start`.
        const QPoint moved = dialog.pos();
        press(&dialog, QPoint(0, 0));
        moveTo(&dialog, QPoint(0, 0), dialog.mapToGlobal(QPoint(0, 0)) + QPoint(30, 30), Qt::LeftButton);
        release(&dialog, QPoint(30, 30));
        QCOMPARE(dialog.pos(), moved);

        // "Thanks, no", the close button and Escape each close it.
        const QList<std::function<void()>> closers = {
            [&] { QTest::mouseClick(dialog.findChild<ClickableLabel *>("noButton"), Qt::LeftButton); },
            [&] { QTest::mouseClick(dialog.findChild<QPushButton *>("socCloseButton"), Qt::LeftButton); },
            [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
        };
        for (const auto &closer : closers) {
            // One dialog serves all the closers, so it is shown again for each. The check that it
            // is visible gives the later check that it is gone its meaning.
            dialog.show();
            QVERIFY(dialog.isVisible());
            closer();
            QVERIFY(!dialog.isVisible());
        }
    }

    void pollStarsLightUnderThePointer()
    {
        SocialPoll poll;
        // Frameless, and a dialog the window manager lets the user close (no splash screen).
        QCOMPARE(poll.windowFlags() & Qt::WindowType_Mask, Qt::WindowFlags(Qt::Dialog));
        QVERIFY(poll.windowFlags() & Qt::FramelessWindowHint);
        poll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&poll));
        // Writes the five stars as one string, so a failure shows the whole row at once: the first
        // three lit read "***..".
        auto lit = [&poll] {
            QString s;
            for (int i = 0; i < 5; ++i)
                s += poll.isStarLit(i) ? '*' : '.';
            return s;
        };
        QCOMPARE(lit(), QString("....."));
        // Over the third star (x 265..301), over the first's right edge, between stars, below.
        const QList<QPair<QPoint, QString>> table = {
            {QPoint(280, 120), "***.."}, {QPoint(203, 103), "*...."}, {QPoint(209, 120), "....."},
            {QPoint(380, 120), "*****"}, {QPoint(280, 160), "....."},
        };
        for (const auto &row : table) {
            // The move passes through the window system and may arrive later, so the comparison
            // below retries instead of looking once.
            QTest::mouseMove(&poll, row.first);
            QTRY_COMPARE(lit(), row.second);
        }
    }

    void pollVotesAndRefusals()
    {
        TestSupport::OpenedUrls opened;
        {
            // A click between stars only starts a drag.
            SocialPoll poll;
            poll.show();
            // The same gap between stars that lights nothing in the hover table. The click must
            // neither open a page nor close the poll.
            QTest::mouseClick(&poll, Qt::LeftButton, Qt::NoModifier, QPoint(209, 120));
            QVERIFY(opened.urls.isEmpty());
            QVERIFY(poll.isVisible());
            // Any star votes: the survey page, count 3, accepted.
            QTest::mouseClick(&poll, Qt::LeftButton, Qt::NoModifier, QPoint(330, 118));
            QCOMPARE(opened.urls.size(), 1);
            QCOMPARE(opened.urls[0].toString(), SocialPoll::surveyUrl());
            QVERIFY(opened.urls[0].path().contains("/survey325-"));
            QVERIFY(opened.urls[0].path().endsWith(".php"));
            QCOMPARE(QSettings().value("SocialPollCount").toInt(), 3);
            // The poll was opened with show(), so there is no return value from exec() and the
            // outcome is read from result().
            QCOMPARE(poll.result(), int(QDialog::Accepted));
        }
        {
            // "Remind me later" accepts and stores nothing; the close button rejects.
            QSettings().clear();
            SocialPoll poll;
            whenModal([](QWidget *w) { QTest::mouseClick(w->findChild<ClickableLabel *>("remindButton"), Qt::LeftButton); });
            QCOMPARE(poll.exec(), int(QDialog::Accepted));
            QVERIFY(!QSettings().contains("SocialPollCount"));
            // The same poll is executed a second time. exec() resets the result, so Rejected comes
            // from this closing and not from the earlier acceptance.
            whenModal([](QWidget *w) { QTest::mouseClick(w->findChild<QPushButton *>("spCloseButton"), Qt::LeftButton); });
            QCOMPARE(poll.exec(), int(QDialog::Rejected));
        }
    }
};

TESSARO_TEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
