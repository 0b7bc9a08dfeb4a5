#include "testsupport.h"

#include "photofixtures.h"

#include "singleinstance.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
QString program()
{
    return QStringLiteral(TEST_BIN_DIR "/Stampwell");
}
} // namespace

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
        QTest::newRow("blank marker") << QStringList{"photo.jpg", "   "};
    }
    void incompleteArgumentsEndAtOnce()
    {
        // No window, but a failure status and a line saying how the program is started.
        QFETCH(QStringList, args);
        QProcess p;
        p.start(program(), args);
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(said.contains("Print command") && said.contains("KelvorPrintDel"), qPrintable(said));
    }

    void secondStartHandsOver()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("temp.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(40, 30)));
        SingleInstance first;
        QCOMPARE(first.acquire(), SingleInstance::Primary);
        QSignalSpy requests(&first, &SingleInstance::startRequested);
        QProcess second;
        second.start(program(), {photo, QStringLiteral("KelvorPrintDel")});
        QVERIFY(second.waitForStarted(10000));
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
        for (const QByteArray &payload : {QByteArray("HELLO\n"), QByteArray(200, 'x'), QByteArray("WM_MYSELF_MSG x\n")}) {
            QLocalSocket s;
            s.connectToServer(first.serverName());
            QVERIFY(s.waitForConnected(5000));
            s.write(payload);
            QVERIFY(s.waitForBytesWritten(5000));
            QTest::qWait(100);
        }
        QCOMPARE(requests.count(), 0);
        QVERIFY(SingleInstance::notifyRunning(first.serverName()));
        QVERIFY(requests.wait(5000));
        QCOMPARE(requests.count(), 1);
    }

    void staleNameIsReclaimed()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("sock"));
        {
            QFile stale(name); // left behind by a copy that is gone
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance second(name);
        QCOMPARE(second.acquire(5, 10), SingleInstance::Primary);
        QVERIFY(SingleInstance::notifyRunning(name));
    }

    void handOverGivesUp()
    {
        // A name that can never be listened on: the attempts end and the program runs alone.
        QTemporaryDir dir;
        SingleInstance blocked(dir.filePath(QStringLiteral("no/such/folder/sock")));
        QCOMPARE(blocked.acquire(3, 10), SingleInstance::Alone);
        QCOMPARE(SingleInstance(QString()).serverName(), SingleInstance::defaultServerName());
    }
};

TESSARO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
