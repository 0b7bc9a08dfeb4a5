// The update notice against the local HTTPS server: version comparison, the announcement counters,
// the click areas, the picture, the messages, and the quiet and the menu's way of showing it.

#include "noticefixture.h"

#include "app/buildinfo.h"
#include "notices/noticescheduler.h"
#include "notices/updatewidget2.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

using NoticeTest::Server;
using NoticeTest::utf16File;

namespace {
// The server's answers and the check of the request order both use these paths, so the two can't
// drift apart.
const QString ListPath = "/product/updates2.txt";
const QString PicturePath = "/product/updates-full-1.png";
const QString Latest = "You are using the latest version.";
const QString Failed = "Failed to check for updates.";

// Starts the check and waits until the given number of replies has finished: 1 when the list
// settles the matter, 2 when the picture is fetched as well. The spy is attached before start() so
// that no reply is missed. A failed check in here returns from this helper only, and the calling
// test goes on.
void run(UpdateWidget2 &notice, int replies)
{
    auto *manager = notice.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    notice.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), replies, 10000);
}

// Finds a button by its object name. An unknown name gives null, and the callers use the result
// unchecked, so a renamed button crashes the test instead of failing a comparison.
QPushButton *button(UpdateWidget2 &notice, const char *name)
{
    return notice.findChild<QPushButton *>(QLatin1String(name));
}
} // namespace

// One server lives for the whole class, and init resets its answers, its request log and the
// settings before each test. A typical test serves a list, lets run() drive a notice through it,
// then reads the notice's state and the stored counters.
class TestUpdateWidget : public QObject {
    Q_OBJECT
    Server *s = nullptr;

    // The lines are, in order, the version, a date, the number of click areas and then the areas
    // themselves. The date can be any text here; many tests pass "x".
    void serveList(const QStringList &lines, const QString &ending = "\n")
    {
        s->server.setBody(ListPath, utf16File(lines, ending));
    }

private slots:
    void initTestCase()
    {
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        // The site address is itself a setting, as noServerAtAll shows, so the clearing comes
        // before the sites are pointed at the server.
        QSettings().clear();
        s->pointSitesHere();
        s->server.clearResponses();
        s->server.clearRequests();
        // The default picture is 400 by 300. Later tests recognise a notice with its picture by
        // that size, as a message measures 570 by 258.
        s->server.setBody(PicturePath, NoticeTest::pngBytes(400, 300));
    }

    void freshNotice()
    {
        // start() is not called, so everything checked here comes from the constructor, without
        // any reply.
        UpdateWidget2 notice;
        QVERIFY(!notice.isVisible());
        QCOMPARE(notice.size(), QSize(16, 16));
        QCOMPARE(notice.windowTitle(), QString("Update"));
        QCOMPARE(notice.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
        QCOMPARE(button(notice, "downloadButton")->geometry(), QRect(170, 170, 80, 21));
        QCOMPARE(button(notice, "closeButton")->geometry(), QRect(260, 170, 80, 21));
        QVERIFY(button(notice, "downloadButton")->isHidden());
        QVERIFY(button(notice, "exitButton_upd2")->isHidden());
        // Without a rectangle of its own the notice is placed against the primary screen's free
        // area; with one, that rectangle is kept unchanged.
        QCOMPARE(notice.referenceRect(), QGuiApplication::primaryScreen()->availableGeometry());
        QCOMPARE(UpdateWidget2(QRect(10, 20, 300, 200)).referenceRect(), QRect(10, 20, 300, 200));
        // The build's version, major and minor, as the about box shows it.
        QCOMPARE(UpdateWidget2::programVersion(),
                 QString::number(BuildInfo::versionMajor()) + '.' + QString::number(BuildInfo::versionMinor()));
    }

    void notNewerKeepsTheCounters_data()
    {
        QTest::addColumn<QString>("version");
        const QString own = UpdateWidget2::programVersion();
        QTest::newRow("own version with blanks") << " " + own + " ";
        // Versions compare as numbers, not as text: 3.2 and 3.20, for example, are equal, so the
        // added zero does not make a newer one.
        QTest::newRow("own version with a trailing zero") << own + "0";
        // The lower major number makes this older whatever the build's minor number is.
        QTest::newRow("older") << QString::number(BuildInfo::versionMajor() - 1) + ".9";
    }
    void notNewerKeepsTheCounters()
    {
        QFETCH(QString, version);
        // With the clock held still, the stored check time can be compared exactly at the end.
        NoticeTest::FixedClock clock(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
        // Values that a fresh start would not give, so both a reset and an increment would be
        // noticed.
        QSettings().setValue("CheckUpdatesCount", 3);
        QSettings().setValue("LastVerCheckUpdates", 3.5);
        serveList({version, "01.06.2025", "0"});
        UpdateWidget2 notice;
        // A version that isn't newer needs no picture, hence a single reply.
        run(notice, 1);
        QCOMPARE(notice.messageText(), Latest);
        QVERIFY(!notice.isVisible()); // the quiet check shows no message
        QCOMPARE(notice.size(), QSize(570, 258));
        QCOMPARE(QSettings().value("CheckUpdatesCount").toInt(), 3);
        QCOMPARE(QSettings().value("LastVerCheckUpdates").toDouble(), 3.5);
        QCOMPARE(QSettings().value("CheckUpdate").toDateTime(), clock_now());
    }

    void newerShowsTheNotice_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("ending");
        // The line break varies along with the version: LF, CR LF and a lone CR must all split the
        // list into the same lines.
        QTest::newRow("3.3") << "3.3" << "\n";
        QTest::newRow("4 with CR LF") << "4" << "\r\n";
        QTest::newRow("3.3 with CR only") << "3.3" << "\r";
    }
    void newerShowsTheNotice()
    {
        QFETCH(QString, version);
        QFETCH(QString, ending);
        // An area is given by its left, top, right and bottom. Close(300,10,330,40) thus becomes a
        // button at 300, 10 that is 330 - 300 = 30 wide and 40 - 10 = 30 high.
        serveList({version, "01.06.2025", "2", "Download(170,170,250,191)", "Close(300,10,330,40)"}, ending);
        const QRect reference(100, 100, 1000, 800);
        UpdateWidget2 notice(reference);
        run(notice, 2);
        QVERIFY(notice.isVisible());
        QVERIFY(notice.messageText().isEmpty());
        QCOMPARE(s->server.requests(), (QStringList{ListPath, PicturePath}));
        QCOMPARE(notice.size(), QSize(400, 300));
        QCOMPARE(notice.minimumSize(), notice.maximumSize());
        // QRect::center() works with the last pixel inside: (100 + 1099) / 2 = 599 and (100 + 899)
        // / 2 = 499. Half the picture's size is taken off, which puts the notice at 399, 349.
        QCOMPARE(notice.pos(), QPoint(599 - 200, 499 - 150));
        QCOMPARE(button(notice, "downloadButton")->geometry(), QRect(170, 170, 80, 21));
        QVERIFY(button(notice, "downloadButton")->isVisible());
        QCOMPARE(button(notice, "closeButton")->geometry(), QRect(300, 10, 30, 30));
        QVERIFY(button(notice, "exitButton_upd2")->isHidden());
        QCOMPARE(QSettings().value("CheckUpdatesCount").toInt(), 1);
        QCOMPARE(QSettings().value("LastVerCheckUpdates").toDouble(), version.toDouble());

        TestSupport::OpenedUrls opened;
        // This point lies inside the Download area. The click opens the page and leaves the notice
        // up; the later one at 310, 20 hits the Close area and ends it.
        NoticeTest::clickAt(&notice, QPoint(200, 180));
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(), s->url("/product/download-full.php"));
        QVERIFY(notice.isVisible());
        NoticeTest::clickAt(&notice, QPoint(310, 20));
        QVERIFY(!notice.isVisible());
    }

    void announcementCounter()
    {
        serveList({"3.3", "x", "0"});
        // Each pass builds a new notice, so the number carries over through the settings alone. It
        // climbs to 6 and stays there, and the picture is still fetched in the passes after that.
        for (int expected : {1, 2, 3, 4, 5, 6, 6, 6}) {
            UpdateWidget2 notice;
            run(notice, 2);
            QCOMPARE(QSettings().value("CheckUpdatesCount").toInt(), expected);
        }
        serveList({"3.4", "x", "0"});
        UpdateWidget2 notice;
        run(notice, 2);
        // A different newer version starts the count again at 1 and replaces the remembered
        // number.
        QCOMPARE(QSettings().value("CheckUpdatesCount").toInt(), 1);
        QCOMPARE(QSettings().value("LastVerCheckUpdates").toDouble(), 3.4);
    }

    void buttonLines()
    {
        serveList({"3.3", "x", "3", "CloseDownload(1,2,11,12)", "Close(5,5,15,15)", "Close(20,20,40,40)"});
        UpdateWidget2 notice;
        run(notice, 2);
        // The line that holds both words moves the download button: 11 - 1 and 12 - 2 give 10 by
        // 10.
        QCOMPARE(button(notice, "downloadButton")->geometry(), QRect(1, 2, 10, 10));
        QCOMPARE(button(notice, "closeButton")->geometry(), QRect(20, 20, 20, 20)); // the later line
    }

    void countZeroPlacesNoArea()
    {
        // The third line rules: with a count of 0 the area line after it is not read, and both
        // buttons stay hidden. Escape still closes the notice.
        serveList({"3.3", "x", "0", "Download(1,2,11,12)"});
        UpdateWidget2 notice;
        run(notice, 2);
        QVERIFY(notice.isVisible());
        QVERIFY(button(notice, "downloadButton")->isHidden());
        QVERIFY(button(notice, "closeButton")->isHidden());
        QTest::keyClick(&notice, Qt::Key_Escape);
        QVERIFY(!notice.isVisible());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Tells whether the time of the check is saved despite the failure. Replies that don't
        // yield three lines leave it unset, while a complete list with an unreadable version
        // stores it.
        QTest::addColumn<bool>("checkStored");
        QTest::newRow("empty reply") << QByteArray() << false;
        QTest::newRow("two lines") << utf16File({"3.3", "x"}) << false;
        QTest::newRow("an HTML error page") << QByteArray("<html><body>Not found</body></html>") << false;
        QTest::newRow("version not a number") << utf16File({"three", "x", "0"}) << true;
    }
    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, checkStored);
        s->server.setBody(ListPath, body);
        UpdateWidget2 notice;
        run(notice, 1);
        QCOMPARE(notice.messageText(), Failed);
        QVERIFY(!notice.isVisible());
        QCOMPARE(QSettings().contains("CheckUpdate"), checkStored);
        // No failure may touch the announcement counter.
        QVERIFY(!QSettings().contains("CheckUpdatesCount"));
    }

    void noServerAtAll()
    {
        // Nothing is expected to listen on this port, so the connection fails. The manager signals
        // finished for failed requests too, which is why run() still waits for one reply.
        QSettings().setValue("NoticeSites/Product", "https://127.0.0.1:1/product");
        UpdateWidget2 notice;
        run(notice, 1);
        QCOMPARE(notice.messageText(), Failed);
    }

    void twoLinesWithATrailingBreakReadAsCountZero()
    {
        // The third line is there but empty, and it reads as a count of 0. The "two lines" row in
        // failures lacks it and fails.
        s->server.setBody(ListPath, utf16File({"3.3", "x", ""}));
        UpdateWidget2 notice;
        run(notice, 2);
        QVERIFY(notice.isVisible());
    }

    void quietNoticeWithoutPictureCloses()
    {
        // The request itself succeeds, so two replies still arrive, but the bytes are no image.
        // The quiet notice then closes without a word, where the menu's check reports the failure.
        s->server.setBody(PicturePath, "broken");
        serveList({"3.3", "x", "0"});
        UpdateWidget2 notice;
        notice.setModal(true);
        run(notice, 2);
        QVERIFY(!notice.isVisible());
        QCOMPARE(notice.result(), int(QDialog::Rejected));
    }

    void menuCheckShowsEachOutcome_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("pictureOk");
        QTest::addColumn<QString>("message");
        QTest::newRow("latest") << QStringList{UpdateWidget2::programVersion(), "x", "0"} << true << Latest;
        // An empty list means that nothing is served under the list's path, as init has removed
        // the earlier answers.
        QTest::newRow("failed") << QStringList() << true << Failed;
        QTest::newRow("newer") << QStringList{"3.3", "x", "0"} << true << QString();
        QTest::newRow("newer, picture broken") << QStringList{"3.3", "x", "0"} << false << Failed;
    }
    void menuCheckShowsEachOutcome()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, pictureOk);
        QFETCH(QString, message);
        if (!lines.isEmpty())
            serveList(lines);
        if (!pictureOk)
            s->server.setBody(PicturePath, "broken");
        QWidget mainWindow;
        mainWindow.setGeometry(50, 60, 800, 600);
        mainWindow.show();
        QString seen;
        bool exitShown = false;
        QSize size;
        // Set before checkUpdates, because the callback has to work on the dialog while that call
        // is running. It copies what it sees into the locals, which are compared after the dialog
        // has gone.
        NoticeTest::whenModal([&](QWidget *w) {
            auto *notice = qobject_cast<UpdateWidget2 *>(w);
            // Waits for either final state: a message text, or the picture's size when there is no
            // message.
            QTRY_VERIFY_WITH_TIMEOUT(!notice->messageText().isEmpty() || notice->size() == QSize(400, 300), 10000);
            seen = notice->messageText();
            exitShown = notice->findChild<QPushButton *>("exitButton_upd2")->isVisible();
            size = notice->size();
            if (!seen.isEmpty()) {
                // The exit button closes the message.
                QTest::mouseClick(notice->findChild<QPushButton *>("exitButton_upd2"), Qt::LeftButton);
            } else {
                // A notice with a picture shows no exit button, so Escape closes it.
                QTest::keyClick(notice, Qt::Key_Escape);
            }
        });
        NoticeScheduler scheduler;
        TestSupport::MessageCatcher log;
        scheduler.checkUpdates(&mainWindow);
        QVERIFY(log.contains("CheckUpdate2"));
        QCOMPARE(seen, message);
        QCOMPARE(exitShown, !message.isEmpty());
        QCOMPARE(size, message.isEmpty() ? QSize(400, 300) : QSize(570, 258));
    }

    void messageIsCentredInTheReference()
    {
        serveList({UpdateWidget2::programVersion(), "x", "0"});
        UpdateWidget2 notice(QRect(0, 0, 1000, 800));
        run(notice, 1);
        // The centre of a 1000 by 800 rectangle at the origin is 499, 399. Taking off half of 570
        // by 258 gives 214, 270.
        QCOMPARE(notice.geometry(), QRect(499 - 285, 399 - 129, 570, 258));
        auto *label = notice.findChild<QLabel *>();
        QCOMPARE(label->font().pixelSize(), 16);
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    }

private:
    // Goes through NoticeClock and not the system time, so the expected value follows the clock
    // that a test has fixed.
    static QDateTime clock_now() { return NoticeClock::now(); }
};

TESSARO_TEST_MAIN(TestUpdateWidget)
#include "tst_updatewidget.moc"
