// The extensions catalogue behind the page: the connectivity probe, the download into the cache,
// newness and its order, the cache read back offline, the install record and the program an
// extension's Open may start.

#include "noticefixture.h"

#include "notices/catalogue.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

using NoticeTest::Server;

namespace {
// Server-side path of the catalogue. It begins with the "/product" that pointSitesHere() stores,
// and responses are registered under it without the origin; baseUrl() adds that for the reader.
const QString Base = "/product/plugins/";

// A file that cannot be opened reads as empty, so the tests check existence separately where the
// difference matters.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can name a deep path straight away. With the default
// empty permissions the file keeps what the system gave it; a program has to be passed Executable
// to become startable.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Takes the first argument of each recorded signal, in order of emission, so comparing the list
// checks sequence and count together. It fits only spies on signals that carry an itemModel first.
QStringList titles(const QSignalSpy &spy)
{
    QStringList list;
    for (const auto &args : spy)
        list << args.at(0).value<itemModel>().title;
    return list;
}
} // namespace

// Drives the catalogue reader against the local server, with a temporary cache folder and install
// record for each test. Most tests register responses, attach spies, call downloadCatalogue() or
// parseCache(), and then compare the signals with the files left in the cache. Both calls have
// finished their work when they return, so the spies are read at once without waiting. Spies must
// be attached before the call, since signals sent earlier are not recorded.
class TestCatalogue : public QObject {
    Q_OBJECT
    Server *s = nullptr;
    QTemporaryDir *tmp = nullptr;
    QString cache;

    QString baseUrl() const { return s->url(Base); }

    // Registers the text and, unless told otherwise, the picture of item n. A null date means the
    // response carries no Last-Modified, which the reader treats as new.
    void serveItem(int n, const QByteArray &text, const QDateTime &lastModified = QDateTime(),
                   bool withPicture = true)
    {
        s->server.setBody(Base + QString::number(n) + "/test.txt", text, lastModified);
        if (withPicture)
            s->server.setBody(Base + QString::number(n) + "/news1.png", NoticeTest::pngBytes(60, 40));
    }

    // Builds the reader on demand, after the test has prepared the cache and the responses. The
    // two file names match those used by serveItem().
    std::unique_ptr<Parser> parser()
    {
        return std::make_unique<Parser>(cache, baseUrl(), "test.txt", "news1.png");
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, so the item type has to be registered
        // before a spy records one.
        qRegisterMetaType<itemModel>();
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        // Clearing must come before pointSitesHere(), which stores the server's addresses in these
        // same settings.
        QSettings().clear();
        s->pointSitesHere();
        s->server.clearResponses();
        s->server.clearRequests();
        delete tmp;
        tmp = new QTemporaryDir();
        cache = tmp->filePath("pluginCache/");
        QDir().mkpath(cache);
        // The record file does not exist until a test writes it, so by default no item counts as
        // installed and each one goes to the buy menu. It also keeps the machine's own record out
        // of the results.
        Parser::setUninstallRecordPath(tmp->filePath("uninstall.ini"));
    }
    // The path is static and outlives any one reader; an empty string brings back the default, as
    // defaultInstallRecordPath() shows.
    void cleanup() { Parser::setUninstallRecordPath(QString()); }

    void trailingSlash_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("added") << "/a/b" << "/a/b/";
        QTest::newRow("kept") << "/a/b/" << "/a/b/";
        // A closing backslash already counts as a separator, so no slash is added after it.
        QTest::newRow("backslash kept") << "C:\\a\\" << "C:\\a\\";
    }
    void trailingSlash()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Parser::withTrailingSlash(in), out);
    }

    void probe_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("answer");
        QTest::newRow("home page answers") << "/probe" << true;
        QTest::newRow("an error page with a body still answers") << "/probe-error" << true;
        // A loopback port where no server answers: the connection itself fails, unlike the error
        // page above, which still proves that something replied.
        QTest::newRow("nothing listens") << "https://127.0.0.1:1" << false;
        // The loopback-only network installed by the fixture keeps this request from leaving the
        // machine, so the result does not depend on the real network.
        QTest::newRow("a host beyond the machine") << "https://www.kelvor.example" << false;
    }
    void probe()
    {
        QFETCH(QString, site);
        QFETCH(bool, answer);
        s->server.setBody("/probe/", QByteArray(200 * 1024, 'h')); // larger than any limit: one byte is enough
        s->server.setStatus("/probe-error/", 500, "down for maintenance");
        // Rows starting with a slash are paths on the local server, and the others are complete
        // addresses used unchanged. The setting has no closing slash while the responses are
        // registered with one, so the probe has to add it.
        QSettings().setValue("NoticeSites/Probe", site.startsWith('/') ? s->url(site) : site);
        CheckConnection probe;
        QSignalSpy state(&probe, &CheckConnection::sendStateConnection);
        QSignalSpy finished(&probe, &CheckConnection::finished);
        probe.check();
        // One answer and one finish, whichever way the probe went; a caller waiting on either
        // signal is not left hanging.
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first().at(0).toBool(), answer);
        QCOMPARE(finished.count(), 1);
    }

    void countFailuresStillClearTheCache_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("letters") << QByteArray("many");
        // As a number this would be 3, so only the length limit makes it a failure; leading zeros
        // do not rescue it.
        QTest::newRow("over 16 bytes") << QByteArray("00000000000000003");
    }
    void countFailuresStillClearTheCache()
    {
        QFETCH(QByteArray, count);
        s->server.setBody(Base + "count.txt", count);
        // A numbered folder left from an earlier download must go even though the count fails,
        // while a loose file beside it must survive. Together they show that clearing removes item
        // folders and not everything in the cache.
        writeFile(cache + "7/test.txt", "Title=old");
        writeFile(cache + "loose.txt", "stays");
        auto p = parser();
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        QSignalSpy finished(p.get(), &Parser::finished);
        p->downloadCatalogue();
        QCOMPARE(p->itemCount(), 0);
        QCOMPARE(buy.count(), 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!QFileInfo::exists(cache + "7"));
        QCOMPARE(readAll(cache + "loose.txt"), QByteArray("stays"));
    }

    void threeItemsDownloaded()
    {
        s->server.setBody(Base + "count.txt", "3");
        // The description has a second equals sign: the value is everything after the first one,
        // so "a=b" arrives whole.
        for (int n = 1; n <= 3; ++n)
            serveItem(n, "Title=Item " + QByteArray::number(n) + "\nDescription=a=b\nPrice=990\n");
        auto p = parser();
        // The page makes the reader in its GUI thread: making it fetches nothing.
        QVERIFY(s->server.requests().isEmpty());
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        QSignalSpy installed(p.get(), &Parser::sendItemForExtensionsMenu);
        QSignalSpy finished(p.get(), &Parser::finished);
        bool finishedLast = false;
        // Looks at the buy count at the moment finished is sent. Comparing the totals afterwards
        // could not tell whether the finish came before the last item.
        connect(p.get(), &Parser::finished, this, [&] { finishedLast = buy.count() == 3; });
        p->downloadCatalogue();
        QCOMPARE(p->itemCount(), 3);
        QCOMPARE(titles(buy), (QStringList{"Item 1", "Item 2", "Item 3"}));
        QVERIFY(finishedLast);
        QCOMPARE(installed.count(), 0);
        const itemModel first = buy.first().at(0).value<itemModel>();
        QCOMPARE(first.description, QString("a=b"));
        QCOMPARE(first.price, QString("990"));
        QCOMPARE(first.image.size(), QSize(60, 40));
        QVERIFY(first.isNew); // served without Last-Modified
        for (int n = 1; n <= 3; ++n) {
            const QString folder = cache + QString::number(n) + "/";
            QVERIFY(QFileInfo(folder + "news1.png").isFile());
            // Newness is appended to the downloaded text after a line break of its own, which
            // keeps it on a separate line even when the text does not end with one. parseCache()
            // later relies on this line.
            QVERIFY(readAll(folder + "test.txt").endsWith("\nNew=true\n"));
        }
        // One request at a time, in catalogue order.
        QCOMPARE(s->server.requests(),
                 (QStringList{Base + "count.txt", Base + "1/test.txt", Base + "1/news1.png", Base + "2/test.txt",
                              Base + "2/news1.png", Base + "3/test.txt", Base + "3/news1.png"}));
    }

    // The limit is thirty days: an item of 29 days is new, one of exactly 30 is not, and an
    // undated one is. New items 2, 3 and 5 are sent first, then 1 and 4, each group in catalogue
    // order and not sorted by date.
    void newItemsComeFirst()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        s->server.setBody(Base + "count.txt", "5");
        serveItem(1, "Title=Forty days", now.addDays(-40));
        serveItem(2, "Title=Yesterday", now.addDays(-1));
        serveItem(3, "Title=Undated");
        serveItem(4, "Title=Thirty days", now.addDays(-30));
        serveItem(5, "Title=Twenty-nine days", now.addDays(-29));
        auto p = parser();
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        p->downloadCatalogue();
        QCOMPARE(titles(buy), (QStringList{"Yesterday", "Undated", "Twenty-nine days", "Forty days", "Thirty days"}));
        // The stored flag follows the same decision, so the cache can reproduce newness offline,
        // when no server date is available.
        QVERIFY(readAll(cache + "1/test.txt").endsWith("\nNew=false\n"));
        QVERIFY(readAll(cache + "5/test.txt").endsWith("\nNew=true\n"));
    }

    // An item with a missing file is still sent, so the number of items matches the count. Without
    // text the title is empty and the cached file holds just the newness line; without a picture
    // the image is null and no picture file is created.
    void missingFilesMakeEmptierItems()
    {
        s->server.setBody(Base + "count.txt", "2");
        serveItem(1, "Title=No picture", QDateTime(), false);
        s->server.setBody(Base + "2/news1.png", NoticeTest::pngBytes(10, 10)); // no text
        auto p = parser();
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        p->downloadCatalogue();
        QCOMPARE(titles(buy), (QStringList{"No picture", ""}));
        QVERIFY(buy.first().at(0).value<itemModel>().image.isNull());
        QVERIFY(!QFileInfo::exists(cache + "1/news1.png"));
        QCOMPARE(readAll(cache + "2/test.txt"), QByteArray("\nNew=true\n"));
    }

    void oversizedFilesCountAsMissing()
    {
        s->server.setBody(Base + "count.txt", "1");
        // The title stands within the first few bytes, so a text merely cut at the limit would
        // still yield "Huge". The empty title expected below shows that the whole file, over 70
        // KB, is dropped.
        serveItem(1, "Title=Huge\n" + QByteArray(70 * 1024, 'x'));
        auto p = parser();
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        p->downloadCatalogue();
        QCOMPARE(titles(buy), QStringList{""});
    }

    // Clearing has to remove a link itself and leave its target alone. Both cases are covered: a
    // link to a folder standing where an item folder would be, and a link to a file inside a real
    // item folder.
    void clearingNeverFollowsLinks()
    {
        QTemporaryDir outside;
        writeFile(outside.filePath("keep/me.txt"), "precious");
        QVERIFY(QFile::link(outside.filePath("keep"), cache + "5"));
        writeFile(cache + "6/real.txt", "x");
        QVERIFY(QFile::link(outside.filePath("keep/me.txt"), cache + "6/link.txt"));
        // A count of zero still clears the cache but downloads nothing, so the checks below see
        // the effect of clearing alone.
        s->server.setBody(Base + "count.txt", "0");
        auto p = parser();
        p->downloadCatalogue();
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // prove that the link is gone.
        QVERIFY(!QFileInfo::exists(cache + "5") && !QFileInfo(cache + "5").isSymLink());
        QVERIFY(!QFileInfo::exists(cache + "6"));
        QCOMPARE(readAll(outside.filePath("keep/me.txt")), QByteArray("precious"));
    }

    void stopFlagEndsTheJobQuietly()
    {
        s->server.setBody(Base + "count.txt", "2");
        serveItem(1, "Title=One");
        serveItem(2, "Title=Two");
        auto p = parser();
        // The flag is already raised when the job starts, so it must be noticed before count.txt
        // is requested. finished is still sent once, letting the owner tidy up as after a normal
        // run.
        auto stop = std::make_shared<std::atomic<bool>>(true);
        p->setStopFlag(stop);
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        QSignalSpy finished(p.get(), &Parser::finished);
        s->server.clearRequests();
        p->downloadCatalogue();
        QCOMPARE(buy.count(), 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(s->server.requests().isEmpty());
    }

    void cacheReadOffline()
    {
        writeFile(cache + "1/test.txt", "Title=One\nNew=true\n");
        writeFile(cache + "1/news1.png", NoticeTest::pngBytes(5, 5));
        writeFile(cache + "2/test.txt", "Title=Two\nNew=True\n");
        writeFile(cache + "2/news1.png", NoticeTest::pngBytes(5, 5));
        // Folder 10 uses other file names than those given to the reader and is still read, so
        // reading the cache does not depend on them. Folder 11 has text but no picture and is left
        // out.
        writeFile(cache + "10/other.txt", "Title=Ten\n");
        writeFile(cache + "10/pic.png", NoticeTest::pngBytes(5, 5));
        writeFile(cache + "11/test.txt", "Title=No picture\n");
        // The setting and the constructor both point at a dead port, so an item can only have come
        // from the cache.
        QSettings().setValue("NoticeSites/Product", "https://127.0.0.1:1/product"); // offline
        Parser p(cache, "https://127.0.0.1:1/product/plugins", "test.txt", "news1.png");
        QSignalSpy buy(&p, &Parser::sendItemForBuyMenu);
        QSignalSpy finished(&p, &Parser::finished);
        p.parseCache();
        QCOMPARE(finished.count(), 1);
        QStringList got = titles(buy);
        // Sorted because this test does not bind the order in which the folders are read; "10" may
        // come before or after "2".
        got.sort();
        QCOMPARE(got, (QStringList{"One", "Ten", "Two"}));
        for (const auto &args : buy) {
            const itemModel item = args.at(0).value<itemModel>();
            QCOMPARE(item.isNew, item.title == "One"); // stored newness; "True" and none are not new
            QCOMPARE(item.image.size(), QSize(5, 5));
        }
        // Reading leaves the cache as it was.
        QVERIFY(readAll(cache + "1/test.txt") == "Title=One\nNew=true\n");
    }

    // A cache folder that does not exist is an empty result, not a failure: no items, and finished
    // still sent once.
    void cacheMissing()
    {
        Parser p(tmp->filePath("nowhere/"), "https://127.0.0.1:1/x", "test.txt", "news1.png");
        QSignalSpy finished(&p, &Parser::finished);
        QSignalSpy buy(&p, &Parser::sendItemForBuyMenu);
        p.parseCache();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(buy.count(), 0);
    }

    void installedExtensions()
    {
        const QString wowFolder = tmp->filePath("wow");
        const QString nativeFolder = tmp->filePath("native");
        writeFile(wowFolder + "/run.sh", "#!/bin/sh\n", Executable);
        writeFile(nativeFolder + "/run.sh", "#!/bin/sh\n", Executable);
        // G-1 stands in both sections, and the Wow6432Node entry is the one expected to win. Keys
        // match with or without an ending such as "_is1", and the install folder may end in a
        // slash. G-2 has an entry but no folder; G-3 has none at all.
        writeFile(tmp->filePath("uninstall.ini"),
                  ("[Native\\{G-1}]\nInstallLocation=" + nativeFolder + "\nDisplayName=Native one\n"
                   "[Wow6432Node\\{G-1}_is1]\nInstallLocation=" + wowFolder + "/\nDisplayName=Wow one\n"
                   "[Native\\{G-2}_is2]\nDisplayName=No folder\n")
                      .toUtf8());
        s->server.setBody(Base + "count.txt", "3");
        serveItem(1, "Title=First\nGUID=G-1\nNameFile=run.sh\n");
        serveItem(2, "Title=Second\nGUID=G-2\nPathToExeFile=/bin/sh\nNameFile=run.sh\n");
        serveItem(3, "Title=Third\nGUID=G-3\n");
        auto p = parser();
        QSignalSpy buy(p.get(), &Parser::sendItemForBuyMenu);
        QSignalSpy installed(p.get(), &Parser::sendItemForExtensionsMenu);
        p->downloadCatalogue();
        // An entry in the record moves an item from the buy menu to the extensions menu, even when
        // it names no folder, as with G-2. The displayed name comes from the record, not from the
        // downloaded title.
        QCOMPARE(titles(buy), QStringList{"Third"});
        QCOMPARE(installed.count(), 2);
        QCOMPARE(installed.at(0).at(0).toString(), QFileInfo(wowFolder + "/run.sh").canonicalFilePath());
        QCOMPARE(installed.at(0).at(1).toString(), QString("Wow one"));
        // Without an install folder nothing may be started: the downloaded path is ignored.
        QCOMPARE(installed.at(1).at(0).toString(), QString());
        QCOMPARE(installed.at(1).at(1).toString(), QString("No folder"));
    }

    void programFromTheInstallRecord_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("bare name") << "app" << "run.sh" << true;
        QTest::newRow("folder with a trailing slash") << "app/" << "run.sh" << true;
        QTest::newRow("folder with a trailing backslash") << "app\\" << "run.sh" << true;
        QTest::newRow("not executable") << "app" << "readme.txt" << false;
        QTest::newRow("a folder") << "app" << "sub" << false;
        QTest::newRow("missing") << "app" << "gone.sh" << false;
        // app/sub/run.sh exists and is executable, so this row fails purely because the name
        // contains a separator.
        QTest::newRow("slash in the name") << "app" << "sub/run.sh" << false;
        QTest::newRow("backslash in the name") << "app" << "sub\\run.sh" << false;
        QTest::newRow("parent") << "app/sub" << ".." << false;
        // The link leads to an executable that does exist, so its real location outside the folder
        // is what rules it out.
        QTest::newRow("link out of the folder") << "app" << "escape.sh" << false;
        QTest::newRow("no folder") << "" << "run.sh" << false;
        QTest::newRow("relative folder") << "relative" << "run.sh" << false;
    }
    void programFromTheInstallRecord()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(bool, found);
        const QString app = tmp->filePath("app");
        writeFile(app + "/run.sh", "#!/bin/sh\n", Executable);
        writeFile(app + "/readme.txt", "text");
        writeFile(app + "/sub/run.sh", "#!/bin/sh\n", Executable);
        writeFile(tmp->filePath("outside.sh"), "#!/bin/sh\n", Executable);
        QFile::link(tmp->filePath("outside.sh"), app + "/escape.sh");
        // The empty and relative locations are passed on untouched; giving them the temporary
        // folder's path would make them absolute and defeat their rows.
        const QString folder = location.isEmpty() || location == "relative" ? location : tmp->filePath(location);
        const QString program = Parser::programFromInstallRecord(folder, name);
        QCOMPARE(!program.isEmpty(), found);
        // The result is the canonical path, with links resolved and doubled separators gone, so
        // "app" and "app/" lead to the same string.
        if (found)
            QCOMPARE(program, QFileInfo(app + "/run.sh").canonicalFilePath());
    }

    void defaultInstallRecordPath()
    {
        // init() has set a temporary path, which must be withdrawn before the default can be seen.
        Parser::setUninstallRecordPath(QString());
        QCOMPARE(Parser::uninstallRecordPath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     + "/Kelvor Software/uninstall.ini");
    }
};

TESSARO_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
