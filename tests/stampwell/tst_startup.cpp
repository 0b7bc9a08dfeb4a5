/*
 * Starts the built Stampwell program as a child process and checks how it exits and what it does
 * to settings files, then exercises SingleInstance, mostly inside the test process itself. The
 * settings tests plant files first, let the program run to its end and read the files back
 * afterwards. The hand-over tests hold a SingleInstance here as the running copy and count its
 * startRequested signals while a child process or a plain socket talks to it. Tests that need a
 * folder of their own get a temporary one, so socket names and files do not collide.
 */
#include "testsupport.h"

#include "photofixtures.h"

#include "singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
QString program()
{
    return QStringLiteral(TEST_BIN_DIR "/Stampwell");
}

// Runs the program; -1 when it is still running after `ms`.
int run(const QStringList &args, int ms = 20000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program(), args);
    if (!p.waitForStarted(10000))
        return -2;
    if (!p.waitForFinished(ms)) {
        p.kill();
        // Collects the killed child before p is destroyed.
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

bool writeAll(const QStringList &paths, const QByteArray &bytes)
{
    for (const QString &path : paths) {
        QFile file(path);
        // A short write counts as failure too, so a test never goes on with a truncated file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}
} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase first.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(program()))
            QSKIP("the Stampwell program is not built");
    }

    void incompleteArgumentsEndAtOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("photo only") << QStringList{"photo.jpg"};
        // Three spaces are a second argument, yet the program must treat them like a missing one
        // and exit with 0.
        QTest::newRow("blank marker") << QStringList{"photo.jpg", "   "};
    }
    void incompleteArgumentsEndAtOnce()
    {
        QFETCH(QStringList, args);
        QCOMPARE(run(args), 0);
    }

    // Settings files with a value the programs never store (a list whose count says 2^31 - 1):
    // the program starts, and the value is gone from the files.
    void plantedSettingsFiles()
    {
        // run() leaves the environment alone, so the child inherits this same variable. It must be
        // set: with an empty value the path would start at the file system root.
        const QString folder = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Kelvor Software/");
        QVERIFY(QDir().mkpath(folder));
        // The doubled backslashes put the escapes into the file as text, not as raw bytes.
        const QByteArray planted("[General]\nbomb=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        const QStringList files{folder + "Vardeno.conf", folder + "Tessaro.conf"};
        QVERIFY(writeAll(files, planted));
        QCOMPARE(run({}), 0);
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("bomb"), qPrintable(path));
            file.close();
            QVERIFY(QFile::remove(path));
        }
    }

    // Settings files the program cannot rewrite (read-only, of an ordinary user; for root
    // nothing is read-only) with the same value: it is still never read, the program starts,
    // and the files stay byte for byte.
    void unwritableSettingsFiles()
    {
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/config/Kelvor Software/");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/runtime")));
        const QByteArray planted("[General]\nWriteLogDll=\nbomb=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        const QStringList files{folder + "Vardeno.conf", folder + "Tessaro.conf"};
        QVERIFY(writeAll(files, planted));
        // Root can write to a file whatever its mode, so the read-only setup below means something
        // only if the child runs under another user id.
        const bool root = geteuid() == 0;
        if (root) {
            // Everything the ordinary user needs is theirs.
            for (const QString &path : {home.path(), home.path() + "/config", home.path() + "/runtime",
                                        folder, files.at(0), files.at(1)})
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        }
        for (const QString &path : files)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        // Only the child gets this changed copy of the environment; the test process keeps its
        // own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        if (root)
            p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("--"), program()});
        else
            p.start(program(), QStringList());
        if (!p.waitForStarted(10000))
            QSKIP("no way to run as an ordinary user (setpriv)");
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), planted);
        }
    }

    void secondStartHandsOver()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("temp.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(40, 30)));
        SingleInstance first;
        QCOMPARE(first.acquire(), SingleInstance::Primary);
        // The spy exists before the child starts, so no request can slip by uncounted.
        QSignalSpy requests(&first, &SingleInstance::startRequested);
        QProcess second;
        second.start(program(), {photo, QStringLiteral("KelvorPrintDel")});
        QVERIFY(second.waitForStarted(10000));
        // Waiting on the spy runs this process's event loop, which waitForFinished does not do;
        // hence the request is awaited before the exit.
        QVERIFY(requests.wait(20000));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(requests.count(), 1);
    }

    void onlyTheStartMessageCounts()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.filePath(QStringLiteral("sock")));
        QCOMPARE(first.acquire(), SingleInstance::Primary);
        QSignalSpy requests(&first, &SingleInstance::startRequested);
        // A different line, 200 bytes without a line end, and a line that goes on after
        // WM_MYSELF_MSG.
        for (const QByteArray &payload : {QByteArray("HELLO\n"), QByteArray(200, 'x'), QByteArray("WM_MYSELF_MSG x\n")}) {
            QLocalSocket s;
            s.connectToServer(first.serverName());
            QVERIFY(s.waitForConnected(5000));
            s.write(payload);
            QVERIFY(s.waitForBytesWritten(5000));
            // Lets the event loop handle the payload while the socket is still open; without it
            // the count of 0 below would prove little.
            QTest::qWait(100);
        }
        QCOMPARE(requests.count(), 0);
        // A genuine notification after the rejected ones shows that the listener still works, and
        // the count rises from 0 to exactly 1.
        QVERIFY(SingleInstance::notifyRunning(first.serverName()));
        QVERIFY(requests.wait(5000));
        QCOMPARE(requests.count(), 1);
    }

    void staleNameIsReclaimed()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("sock"));
        {
            // The inner scope closes the file before acquire() meets the occupied name.
            QFile stale(name); // left behind by a copy that is gone
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance second(name);
        QCOMPARE(second.acquire(5, 10), SingleInstance::Primary);
        // Shows that the reclaimed name really has a listener behind it, beyond what acquire()
        // reports.
        QVERIFY(SingleInstance::notifyRunning(name));
    }

    void handOverGivesUp()
    {
        // A name that can never be listened on: the attempts end and the program runs alone.
        QTemporaryDir dir;
        // The parent folders do not exist, so no socket can be created at this path.
        SingleInstance blocked(dir.filePath(QStringLiteral("no/such/folder/sock")));
        QCOMPARE(blocked.acquire(3, 10), SingleInstance::Alone);
        // An empty name falls back to the default one; this object is never acquired, so only the
        // choice of name is tested.
        QCOMPARE(SingleInstance(QString()).serverName(), SingleInstance::defaultServerName());
    }
};

TESSARO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
