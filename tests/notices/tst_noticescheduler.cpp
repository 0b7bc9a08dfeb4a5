// The once-per-run notice chain: which notice each run offers, the gates of news, update check,
// community invitation and review prompt, the run counter, and the menu's entry points.

#include "noticefixture.h"

#include "app/buildinfo.h"

#include "notices/newsdialog.h"
#include "notices/noticescheduler.h"
#include "notices/updatewidget2.h"

#include <QElapsedTimer>
#include <QPushButton>

using NoticeTest::FixedClock;
using NoticeTest::Server;

namespace {
// Fixed moment that stands for now wherever a test installs FixedClock; stored dates are offsets
// from it. At 9:30, taking off 3600 seconds still gives the same calendar day.
const QDateTime Start(QDate(2025, 3, 10), QTime(9, 30));
const QString NewsPath = "/maker/news2/news2.dat";
const QString UpdatePath = "/product/updates2.txt";

// Opens the settings afresh on each call, so it reads what the code under test has stored. An
// invalid QVariant means the key is absent, which the tests keep apart from a stored false.
QVariant stored(const char *key) { return QSettings().value(QLatin1String(key)); }
// The version number the welcome page is told: major and minor of the build, "1.0" as 100.
QString buildVersionCode() { return QString::number(BuildInfo::versionMajor() * 100 + BuildInfo::versionMinor()); }
} // namespace

// One server serves all tests, while init() gives each of them empty settings and an empty request
// list. A test therefore sets every gate it depends on itself, and none relies on what an earlier
// one left behind.
class TestNoticeScheduler : public QObject {
    Q_OBJECT
    Server *s = nullptr;

    // Lets the started downloads reach the server.
    void settle() { QTest::qWait(300); }

private slots:
    void initTestCase()
    {
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        // Clearing has to come before pointSitesHere(): the site addresses are themselves settings
        // (NoticeSites/...), so the other order would wipe them and send the tests to the built-in
        // addresses.
        QSettings().clear();
        s->pointSitesHere();
        s->server.clearResponses();
        s->server.clearRequests();
    }

    void runCounter()
    {
        // With nothing stored the counter reads 1, so the first increment stores 2. A stored value
        // that is not a number reads as 0 instead, which keeps it apart from a first start.
        QCOMPARE(countRuns(), 1);
        incrementCountRuns();
        QCOMPARE(stored("CountRuns").toInt(), 2);
        QSettings().setValue("CountRuns", "many");
        QCOMPARE(countRuns(), 0);
    }

    void firstStartOpensOnlyTheWelcomePage()
    {
        NoticeScheduler scheduler;
        TestSupport::OpenedUrls opened;
        scheduler.otherDialogsTimeout();
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(), s->url("/product/welcome.php?btv=&vers=" + buildVersionCode()));
        QCOMPARE(stored("CountRuns").toInt(), 2);
        // An absence can only be checked after some time: a download started by mistake needs
        // these 300 ms to show up in the request list.
        settle();
        QVERIFY(s->server.requests().isEmpty());
        QVERIFY(!stored("KelvorLastNews").isValid());
        QVERIFY(!stored("SocialDialog").isValid());
    }

    void secondStartOnlyStartsNews()
    {
        FixedClock clock(Start);
        // The first start leaves 2 behind, so this is the state a second start finds.
        QSettings().setValue("CountRuns", 2);
        NoticeScheduler scheduler;
        TestSupport::OpenedUrls opened;
        scheduler.otherDialogsTimeout();
        QCOMPARE(stored("CountRuns").toInt(), 3);
        // The date is already stored when the chain returns; it does not wait for the news to
        // arrive.
        QCOMPARE(stored("KelvorLastNews").toDateTime(), Start);
        QVERIFY(scheduler.newsDialog()->isModal());
        QVERIFY(s->server.waitForRequest(NewsPath));
        // News has taken this run's turn. The extra wait gives an update request the chance to
        // appear before its count is compared with 0.
        settle();
        QCOMPARE(s->server.requestCount(UpdatePath), 0);
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(!stored("SocialDialog").isValid());
    }

    // An invalid QVariant in a row means the key is left unset. The rows together fix the rule:
    // news runs unless it is switched off or its last date is less than two calendar days away,
    // counted in either direction. Yesterday is 1 day and blocks; two days ago and two days ahead
    // are both 2 and let it run. A date that cannot be read does not block.
    void newsGate_data()
    {
        QTest::addColumn<QVariant>("follow");
        QTest::addColumn<QVariant>("lastNews");
        QTest::addColumn<bool>("runs");
        const QVariant absent;
        QTest::newRow("defaults") << absent << absent << true;
        QTest::newRow("switched off") << QVariant(false) << absent << false;
        QTest::newRow("switched on") << QVariant(true) << absent << true;
        QTest::newRow("same day") << absent << QVariant(Start.addSecs(-3600)) << false;
        QTest::newRow("yesterday") << absent << QVariant(Start.addDays(-1)) << false;
        QTest::newRow("two days ago") << absent << QVariant(Start.addDays(-2)) << true;
        QTest::newRow("two days ahead (clock set back)") << absent << QVariant(Start.addDays(2)) << true;
        QTest::newRow("not a date") << absent << QVariant("soon") << true;
    }
    void newsGate()
    {
        QFETCH(QVariant, follow);
        QFETCH(QVariant, lastNews);
        QFETCH(bool, runs);
        FixedClock clock(Start);
        if (follow.isValid())
            QSettings().setValue("KelvorNewsCheck", follow);
        if (lastNews.isValid())
            QSettings().setValue("KelvorLastNews", lastNews);
        NoticeScheduler scheduler;
        QCOMPARE(scheduler.checkAndShowNews(), runs);
        // A run that starts news moves the date to now; a refused one must leave the stored value
        // as it was, even when there was none.
        if (runs)
            QCOMPARE(stored("KelvorLastNews").toDateTime(), Start);
        else
            QCOMPARE(stored("KelvorLastNews"), lastNews); // untouched
        // An expected request gets up to 5 seconds to arrive, while an unwanted one is watched for
        // only 300 ms, which keeps the refusing rows quick.
        QCOMPARE(s->server.waitForRequest(NewsPath, runs ? 5000 : 300), runs);
    }

    // The check is held back only when both limits apply: the count has reached 5 and the last
    // check is under 5 days away. With count 5, 4 days refuses and 5 days runs; with count 4, the
    // same 4 days runs. A missing or unreadable count behaves like one below 5, so it runs even
    // when the last check was just now.
    void updateGate_data()
    {
        QTest::addColumn<QVariant>("lastCheck");
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<bool>("runs");
        const QVariant absent;
        QTest::newRow("never checked") << absent << QVariant(6) << true;
        QTest::newRow("no count") << QVariant(Start.addDays(-1)) << absent << true;
        QTest::newRow("4 days, count 5") << QVariant(Start.addDays(-4)) << QVariant(5) << false;
        QTest::newRow("5 days, count 5") << QVariant(Start.addDays(-5)) << QVariant(5) << true;
        QTest::newRow("4 days, count 4") << QVariant(Start.addDays(-4)) << QVariant(4) << true;
        QTest::newRow("4 days ahead, count 6") << QVariant(Start.addDays(4)) << QVariant(6) << false;
        QTest::newRow("not a date counts 5 days") << QVariant("x") << QVariant(6) << true;
        QTest::newRow("count not a number") << QVariant(Start) << QVariant("many") << true;
    }
    void updateGate()
    {
        QFETCH(QVariant, lastCheck);
        QFETCH(QVariant, count);
        QFETCH(bool, runs);
        FixedClock clock(Start);
        if (lastCheck.isValid())
            QSettings().setValue("CheckUpdate", lastCheck);
        if (count.isValid())
            QSettings().setValue("CheckUpdatesCount", count);
        NoticeScheduler scheduler;
        QCOMPARE(scheduler.startCheckUpdates2(), runs);
        // The window is made modal only when the check really starts, so its modality follows the
        // return value.
        QCOMPARE(scheduler.updateNotice()->isModal(), runs);
        QCOMPARE(s->server.waitForRequest(UpdatePath, runs ? 5000 : 300), runs);
    }

    void newsOffRunsTheUpdateCheck()
    {
        FixedClock clock(Start);
        QSettings().setValue("CountRuns", 5);
        // With news off, the chain passes on to the update check, whose gate is open because
        // neither of its keys is stored. The skipped news must not touch its own date, and the
        // invitation has to wait for a later run.
        QSettings().setValue("KelvorNewsCheck", false);
        NoticeScheduler scheduler;
        scheduler.otherDialogsTimeout();
        QVERIFY(s->server.waitForRequest(UpdatePath));
        QVERIFY(!stored("KelvorLastNews").isValid());
        QCOMPARE(stored("CountRuns").toInt(), 6);
        QVERIFY(!stored("SocialDialog").isValid());
    }

    void communityInvitationOnlyOnce()
    {
        FixedClock clock(Start);
        QSettings().setValue("CountRuns", 9);
        // Both earlier gates are shut here so that the chain reaches the invitation: news by its
        // switch, the update check by a date of today together with a count of 6.
        QSettings().setValue("KelvorNewsCheck", false);
        QSettings().setValue("CheckUpdate", Start);
        QSettings().setValue("CheckUpdatesCount", 6);
        QWidget mainWindow;
        NoticeScheduler scheduler;
        scheduler.setMainWindow(&mainWindow);
        QString shown;
        QWidget *parent = nullptr;
        // Registered before the chain runs, because the window has to be closed from inside that
        // call: the lines after it already read shown and parent.
        NoticeTest::whenModal([&](QWidget *w) {
            shown = w->objectName();
            parent = w->parentWidget();
            w->close(); // the window's own close button
        });
        scheduler.otherDialogsTimeout();
        QCOMPARE(shown, QString("SocialDialog"));
        QCOMPARE(parent, &mainWindow);
        // Closing the window without an answer is enough to store the flag, and that flag makes
        // the next run pass the invitation by.
        QCOMPARE(stored("SocialDialog"), QVariant(true));
        QCOMPARE(stored("CountRuns").toInt(), 10);
        // The review schedule must not have started yet, since the invitation used up this run.
        QVERIFY(!stored("LastReviewDate").isValid());

        // The next run goes on to the review schedule, which only starts its clock.
        scheduler.otherDialogsTimeout();
        QCOMPARE(stored("LastReviewDate").toDateTime(), Start);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(stored("CountRuns").toInt(), 11);
    }

    void reviewSchedule()
    {
        FixedClock clock(Start);
        NoticeScheduler scheduler;
        int prompts = 0;
        // Rejects whatever modal window appears, so that a wrong one cannot stall the test, but
        // counts only the review prompt.
        auto expectPrompt = [&prompts] {
            NoticeTest::whenModal([&prompts](QWidget *w) {
                if (w->objectName() == QLatin1String("FeedbackDialog"))
                    ++prompts;
                static_cast<QDialog *>(w)->reject();
            });
        };

        QVERIFY(!scheduler.feedbackDialog()); // first reach: starts the clock only
        QCOMPARE(stored("LastReviewDate").toDateTime(), Start);
        QVERIFY(!stored("ReviewShow5Days").isValid());

        clock.advanceDays(4);
        QVERIFY(!scheduler.feedbackDialog());
        QVERIFY(!stored("ReviewShow5Days").isValid());

        // The first prompt is due at exactly 5 days. It stores ReviewShow5Days and moves
        // LastReviewDate to the day of the prompt, so the next interval is counted from there.
        clock.advanceDays(1); // 5 days
        expectPrompt();
        QVERIFY(scheduler.feedbackDialog());
        QCOMPARE(prompts, 1);
        QCOMPARE(stored("ReviewShow5Days"), QVariant(true));
        QCOMPARE(stored("LastReviewDate").toDateTime(), Start.addDays(5));

        // Once the 5-day prompt has been shown the interval is 15 days: 14 days after it, day 19
        // from Start, gives nothing, and day 20 prompts again.
        clock.advanceDays(14);
        QVERIFY(!scheduler.feedbackDialog());
        clock.advanceDays(1); // 15 days after the last prompt
        expectPrompt();
        QVERIFY(scheduler.feedbackDialog());
        QCOMPARE(prompts, 2);
    }

    void reviewNoShowPresentMeansNever()
    {
        FixedClock clock(Start);
        // The mere presence of the key silences the prompt, even with the value false. The date
        // 100 days back would otherwise make the prompt due, and it must stay unchanged.
        QSettings().setValue("ReviewNoShow", false);
        QSettings().setValue("LastReviewDate", Start.addDays(-100));
        NoticeScheduler scheduler;
        QVERIFY(!scheduler.feedbackDialog());
        QCOMPARE(stored("LastReviewDate").toDateTime(), Start.addDays(-100));
    }

    void reviewPromptBoxStoresItsState()
    {
        FixedClock clock(Start);
        // 20 days without ReviewShow5Days is past the 5-day limit, so the prompt is due at once.
        QSettings().setValue("LastReviewDate", Start.addDays(-20));
        NoticeScheduler scheduler;
        NoticeTest::whenModal([](QWidget *w) {
            auto *box = w->findChild<QAbstractButton *>("checkBox");
            // Two clicks put the box back as it was, yet a false stays stored. Since the key now
            // exists, no prompt follows even 30 days later.
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::mouseClick(box, Qt::LeftButton);
            static_cast<QDialog *>(w)->reject();
        });
        QVERIFY(scheduler.feedbackDialog());
        QCOMPARE(stored("ReviewNoShow"), QVariant(false));
        clock.advanceDays(30);
        QVERIFY(!scheduler.feedbackDialog());
    }

    void showOthersDialogsRunsTheChainOnceAfterASecond()
    {
        // A counter of 1 selects the welcome page, so each pass through the chain leaves exactly
        // one opened address to count.
        QSettings().setValue("CountRuns", 1);
        NoticeScheduler scheduler;
        TestSupport::OpenedUrls opened;
        TestSupport::MessageCatcher log;
        QElapsedTimer since;
        since.start();
        scheduler.showOthersDialogs(true);
        QVERIFY(log.contains("showOthersDialogs true"));
        QVERIFY(scheduler.noticesTimer()->isActive());
        QCOMPARE(scheduler.noticesTimer()->interval(), 1000);
        QVERIFY(opened.urls.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 1, 3000);
        // Not before the second (a coarse timer may fire up to 5 % early); a busy machine
        // can only make it later.
        QVERIFY2(since.elapsed() >= 950, qPrintable(QString::number(since.elapsed())));
        QVERIFY(!scheduler.noticesTimer()->isActive());
        // Longer than one more interval, so a timer that kept repeating would open a second page
        // and raise the counter again.
        QTest::qWait(1200);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(stored("CountRuns").toInt(), 2);
        // The log lines carry the notices' colour.
        bool coloured = false;
        for (const QString &m : log.messages())
            coloured |= m.startsWith("\033[38;5;213m otherDialogsTimeout");
        QVERIFY(coloured);
    }

    void aboutBox()
    {
        NoticeScheduler scheduler;
        QWidget mainWindow;
        // The result tells how the box was left: its close button gives false, accepting it gives
        // true.
        NoticeTest::whenModal([](QWidget *w) {
            QTest::mouseClick(w->findChild<QPushButton *>("closeButtonAbout"), Qt::LeftButton);
        });
        QVERIFY(!scheduler.showAbout(&mainWindow));
        NoticeTest::whenModal([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
        QVERIFY(scheduler.showAbout(&mainWindow));
    }

    // A build whose product site is still the placeholder sends no browser there; the run counts.
    void firstStartOnThePlaceholderSiteOpensNothing()
    {
        // Without this key the scheduler falls back to the built-in product address, which is the
        // placeholder.
        QSettings().remove("NoticeSites/Product");
        NoticeScheduler scheduler;
        TestSupport::OpenedUrls opened;
        TestSupport::MessageCatcher catcher;
        scheduler.otherDialogsTimeout();
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(catcher.contains("placeholder page not opened: https://www.tessaro.example/welcome.php"));
        QCOMPARE(stored("CountRuns").toInt(), 2);
    }

    void addresses()
    {
        NoticeScheduler scheduler;
        QCOMPARE(scheduler.supportUrl(), s->url("/product/support.php"));
        QCOMPARE(scheduler.welcomeUrl(), s->url("/product/welcome.php?btv=&vers=" + buildVersionCode()));
        // The same scheduler object answers with the other address straight away, so the setting
        // is read on each call and not kept from construction.
        QSettings().remove("NoticeSites/Product");
        QCOMPARE(scheduler.supportUrl(), QString("https://www.tessaro.example/support.php"));
    }

    void singletonOwnsItsDialogs()
    {
        NoticeScheduler *a = NoticeScheduler::instance();
        QCOMPARE(NoticeScheduler::instance(), a);
        QVERIFY(a->newsDialog() && a->newsDialogClassic() && a->updateNotice());
        // Without a parent the dialog is not deleted through Qt's parent-child ownership; its
        // lifetime is the scheduler's concern.
        QVERIFY(!a->newsDialog()->parent());
        QVERIFY(!a->updateNotice()->isVisible());
    }
};

TESSARO_TEST_MAIN(TestNoticeScheduler)
#include "tst_noticescheduler.moc"
