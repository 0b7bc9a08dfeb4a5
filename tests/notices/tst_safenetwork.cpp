// The notices' fetching rules against a local HTTPS server: https only, safe redirects, time-out,
// size limits, TLS errors, the site addresses and the picture limits.

#include "noticefixture.h"

#include "app/siteaddress.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSignalSpy>

using NoticeTest::Server;

namespace {
// Plain copies of a reply's outcome, which stay valid after the reply and its manager are gone.
// `error` holds a QNetworkReply::NetworkError as a number, where 0 means no error.
struct Fetched {
    QByteArray body;
    int error = 0;
    bool overLimit = false;
    qint64 ms = 0;
};

// Turns the asynchronous request into a blocking call. The manager is local and takes the reply
// with it when it goes, so everything of interest is copied into the result before returning.
Fetched fetch(const QString &url, qint64 maxBytes = NoticeLimits::TextBytes)
{
    SafeNetworkManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.getLimited(QUrl(url), maxBytes);
    QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
    // The spy sees only signals emitted after its creation, so a reply that is already finished
    // must not be waited for. The 20 seconds are an upper bound; the wait ends as soon as the
    // signal comes.
    if (!reply->isFinished())
        finished.wait(20000);
    Fetched result;
    result.body = SafeNetworkManager::replyBody(reply);
    result.error = reply->error();
    result.overLimit = SafeNetworkManager::overLimit(reply);
    result.ms = clock.elapsed();
    return result;
}
} // namespace

// One server is shared by all the tests: made in initTestCase, owned through `s` and deleted at
// the end. Whatever a test changes on it is undone by init before the next one.
class TestSafeNetwork : public QObject {
    Q_OBJECT
    Server *s = nullptr;

private slots:
    void initTestCase()
    {
        s = new Server();
        // A failure here makes QtTest skip the test functions, so none of them runs against a
        // server that never came up.
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        s->server.clearResponses();
        s->server.clearRequests();
        // The two times are static, so they apply to every manager in the process. Restoring them
        // here and not at the end of the tests that shorten them also works when a failed check
        // leaves such a test early.
        SafeNetworkManager::setTransferTimeoutMs(NoticeLimits::TransferTimeoutMs);
        SafeNetworkManager::setTransferDeadlineMs(NoticeLimits::TransferDeadlineMs);
        QSettings().clear();
    }

    void fetchesOverHttps()
    {
        s->server.setBody("/a.txt", "hello");
        const Fetched f = fetch(s->url("/a.txt"));
        QCOMPARE(f.body, QByteArray("hello"));
        // Comparing the whole list also proves that the file was requested only once.
        QCOMPARE(s->server.requests(), QStringList{"/a.txt"});
    }

    void refusesAnythingButHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http") << "http://127.0.0.1:%1/a.txt";
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/a.txt";
        QTest::newRow("no host") << "https:///a.txt";
        QTest::newRow("relative") << "a.txt";
    }
    void refusesAnythingButHttps()
    {
        QFETCH(QString, url);
        // Served on purpose: a request that slipped through would bring back this body and show up
        // in the checks below.
        s->server.setBody("/a.txt", "hello");
        TestSupport::MessageCatcher log;
        // The rows without a %1 pass through arg() unchanged; Qt merely prints a warning for them.
        const Fetched f = fetch(url.arg(s->server.port()));
        QVERIFY(f.body.isEmpty());
        QVERIFY(f.error != 0);
        QVERIFY(log.contains("request refused"));
        // Gives a stray request time to reach the server before the list of requests is taken to
        // be empty.
        QTest::qWait(50);
        QVERIFY(s->server.requests().isEmpty());
    }

    void httpErrorKeepsItsBody()
    {
        s->server.setStatus("/missing", 404, "not here");
        // An error status does not blank the body: replyBody still hands over what the server sent
        // with its 404.
        QCOMPARE(fetch(s->url("/missing")).body, QByteArray("not here"));
    }

    void followsSafeRedirectsUpToFive()
    {
        // Builds the chain /r0 to /r1 and on to /r5, which points to /r6, the one page with a
        // body. Starting one link further back adds exactly one hop, so the two fetches sit on
        // either side of the limit.
        for (int i = 0; i < 6; ++i)
            s->server.setRedirect(QString("/r%1").arg(i), s->url(QString("/r%1").arg(i + 1)));
        s->server.setBody("/r6", "arrived");
        QCOMPARE(fetch(s->url("/r1")).body, QByteArray("arrived")); // five hops
        const Fetched tooMany = fetch(s->url("/r0"));                // six hops
        QVERIFY(tooMany.body.isEmpty());
        QCOMPARE(tooMany.error, int(QNetworkReply::TooManyRedirectsError));
    }

    void neverRedirectsToPlainHttp()
    {
        s->server.setRedirect("/down", QString("http://127.0.0.1:%1/a.txt").arg(s->server.port()));
        s->server.setBody("/a.txt", "plain");
        const Fetched f = fetch(s->url("/down"));
        QVERIFY(f.body.isEmpty());
        // The exact code matters: it shows the redirect itself was refused, not that plain HTTP
        // was tried on the TLS port and failed there.
        QCOMPARE(f.error, int(QNetworkReply::InsecureRedirectError));
    }

    void oversizedRepliesAreAbortedAndEmpty_data()
    {
        // With an announced length the excess is known from the headers; without one it shows only
        // as the bytes come in. Both rows must end the same way.
        QTest::addColumn<bool>("withLength");
        QTest::newRow("announced length") << true;
        QTest::newRow("no length") << false;
    }
    void oversizedRepliesAreAbortedAndEmpty()
    {
        QFETCH(bool, withLength);
        TestSupport::HttpResponse big;
        // 307200 bytes against the limit of 65536 used below, so the reply is well over it in
        // either row.
        big.body = QByteArray(300 * 1024, 'x');
        big.noContentLength = !withLength;
        s->server.setResponse("/big", big);
        const Fetched f = fetch(s->url("/big"), 64 * 1024);
        QVERIFY(f.body.isEmpty());
        // An empty body alone could also come from a failed connection; the flag pins the cause to
        // the size.
        QVERIFY(f.overLimit);
        // Exactly at the limit is fine.
        s->server.setBody("/exact", QByteArray(16, '7'));
        QCOMPARE(fetch(s->url("/exact"), 16).body.size(), 16);
    }

    void slowRepliesTimeOut()
    {
        // Far below the 20 seconds that fetch() is prepared to wait, so the time-out is what ends
        // it.
        SafeNetworkManager::setTransferTimeoutMs(300);
        // Held until released: only the time-out can end the fetch, however late it fires.
        TestSupport::HttpResponse slow;
        slow.body = "late";
        slow.hold = true;
        s->server.setResponse("/slow", slow);
        const Fetched f = fetch(s->url("/slow"));
        s->server.releaseHeld();
        QVERIFY(f.body.isEmpty());
    }

    // A byte every 100 ms never leaves the connection idle for the idle time-out; the whole
    // transfer still ends at its deadline, long before the 200 bytes are through.
    void drippingRepliesEndAtTheDeadline()
    {
        // The idle time-out is raised out of the way. Sending everything would take 200 x 100 ms =
        // 20 s, while the deadline falls at 0.8 s, after roughly 8 bytes.
        SafeNetworkManager::setTransferTimeoutMs(10000);
        SafeNetworkManager::setTransferDeadlineMs(800);
        TestSupport::HttpResponse drip;
        drip.body = QByteArray(200, 'd');
        drip.dripMs = 100;
        s->server.setResponse("/drip", drip);
        SafeNetworkManager manager;
        TestSupport::MessageCatcher log;
        const FetchResult r = fetchBlocking(manager, QUrl(s->url("/drip")), NoticeLimits::TextBytes, nullptr);
        // The bytes that did arrive are dropped: a transfer that was cut off yields nothing rather
        // than a part.
        QVERIFY(r.body.isEmpty());
        QVERIFY(log.contains("transfer took too long"));
    }

    void tlsErrorsAreNeverIgnored()
    {
        // A second server whose certificate this process does not trust.
        TestSupport::HttpsServer stranger;
        QVERIFY(stranger.isReady());
        stranger.setBody("/a.txt", "secret");
        const Fetched f = fetch(stranger.origin() + "/a.txt");
        QVERIFY(f.body.isEmpty());
        // The failure has to come from the handshake, before the page could be requested.
        QCOMPARE(f.error, int(QNetworkReply::SslHandshakeFailedError));
        s->server.trustInThisProcess();
    }

    void otherHostsNeverLeaveTheMachine()
    {
        const Fetched f = fetch("https://www.tessaro.example/updates2.txt");
        QVERIFY(f.body.isEmpty());
        // Qt numbers connection and proxy errors below 200 and content errors, which take a
        // server's answer, from 201. The range therefore says that no web server replied.
        QVERIFY(f.error > 0 && f.error < 200);
    }

    void blockingFetchStopsOnRequest()
    {
        TestSupport::HttpResponse held;
        held.hold = true;
        s->server.setResponse("/held", held);
        SafeNetworkManager manager;
        std::atomic<bool> stop{false};
        // The timer runs on this same thread, so it can set the flag only because fetchBlocking
        // keeps events going while it waits.
        QTimer::singleShot(200, [&stop] { stop = true; });
        QElapsedTimer clock;
        clock.start();
        const FetchResult r = fetchBlocking(manager, QUrl(s->url("/held")), 100, &stop);
        QVERIFY(r.body.isEmpty());
        // Ended by the stop, not by the transfer's own time-out.
        QVERIFY(clock.elapsed() < NoticeLimits::TransferTimeoutMs);
        // Already stopped: nothing is sent.
        s->server.clearRequests();
        // `stop` is still true from the first part, so this call must give up before it sends a
        // request.
        QVERIFY(fetchBlocking(manager, QUrl(s->url("/a.txt")), 100, &stop).body.isEmpty());
        QTest::qWait(50);
        QVERIFY(s->server.requests().isEmpty());
        s->server.releaseHeld();
    }

    void blockingFetchReadsLastModified()
    {
        // Whole seconds in UTC, since an HTTP date carries no milliseconds and would not compare
        // equal otherwise.
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        s->server.setBody("/dated", "x", when);
        SafeNetworkManager manager;
        const FetchResult r = fetchBlocking(manager, QUrl(s->url("/dated")), 100, nullptr);
        QCOMPARE(r.body, QByteArray("x"));
        QCOMPARE(r.lastModified.toUTC(), when);
        s->server.setBody("/undated", "x");
        // Without the header the date stays invalid; neither the current time nor the previous
        // reply's date takes its place.
        QVERIFY(!fetchBlocking(manager, QUrl(s->url("/undated")), 100, nullptr).lastModified.isValid());
    }

    void siteAddresses()
    {
        // init has emptied the settings, so these are the built-in addresses.
        QCOMPARE(Sites::address(Sites::Site::Product), QString("https://www.tessaro.example"));
        QCOMPARE(Sites::page(Sites::Site::Maker, "news2/news2.dat"),
                 QString("https://www.kelvor.example/news2/news2.dat"));
        QSettings().setValue("NoticeSites/Product", "https://127.0.0.1:1234/p/");
        // The slash that ends the address and the one that starts the page name merge: "/p/" and
        // "/support.php" give "/p/support.php".
        QCOMPARE(Sites::page(Sites::Site::Product, "/support.php"), QString("https://127.0.0.1:1234/p/support.php"));
        TestSupport::MessageCatcher log;
        QSettings().setValue("NoticeSites/Maker", "http://127.0.0.1:1234/m");
        // An override that is not https is dropped as a whole. The built-in address is used in its
        // place, and the log says why.
        QCOMPARE(Sites::address(Sites::Site::Maker), QString("https://www.kelvor.example"));
        QVERIFY(log.contains("not https"));
    }

    void pictureLimits()
    {
        QCOMPARE(decodeNoticePicture(NoticeTest::pngBytes(30, 20)).size(), QSize(30, 20));
        // 4096 is the largest side accepted, as the check further down shows. Pictures one pixel
        // thin test width and height separately, and show that the limit is on each side and not
        // on the area.
        QVERIFY(decodeNoticePicture(NoticeTest::pngBytes(4097, 1)).isNull());
        QVERIFY(decodeNoticePicture(NoticeTest::pngBytes(1, 4097)).isNull());
        QCOMPARE(decodeNoticePicture(NoticeTest::pngBytes(4096, 1)).width(), 4096);
        QVERIFY(decodeNoticePicture("not a picture").isNull());
        QVERIFY(decodeNoticePicture(QByteArray()).isNull());
        // A JPEG is not read as the PNG the notices expect.
        QImage img(8, 8, QImage::Format_RGB32);
        // A complete, readable picture written to memory, so its format is the reason for the
        // refusal and not damaged data.
        img.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "jpg");
        QVERIFY(decodeNoticePicture(jpeg).isNull());
    }
};

TESSARO_TEST_MAIN(TestSafeNetwork)
#include "tst_safenetwork.moc"
