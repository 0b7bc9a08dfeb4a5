#include "testsupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

// The harness itself: every test runs against a private home, never the user's.
class TestHarness : public QObject {
    Q_OBJECT
private slots:
    void homeIsPrivate()
    {
        const QString home = TestSupport::homeDir();
        QVERIFY(!home.isEmpty());
        QCOMPARE(QDir::homePath(), home);
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(home));
        QSettings settings;
        QVERIFY(settings.fileName().startsWith(home));
    }
    // Qt's own test mains leave HOME and the XDG folders alone: such a test would write into the
    // user's application data and settings.
    void everyTestStartsInAPrivateHome()
    {
        static const QRegularExpression qtMain(QStringLiteral("^\\s*QTEST_(GUILESS_|APPLESS_)?MAIN\\s*\\("),
                                               QRegularExpression::MultilineOption);
        QStringList offenders;
        QDirIterator it(QStringLiteral(TEST_SOURCE_DIR "/tests"), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++seen;
            if (qtMain.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << it.filePath();
        }
        QVERIFY(seen > 0);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char(' '))));
    }
    void messagesAreCaught()
    {
        TestSupport::MessageCatcher catcher;
        qDebug() << "\033[38;5;208m" "Loading from json: sample";
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: sample")));
    }
};

TESSARO_TEST_MAIN(TestHarness)
#include "tst_harness.moc"
