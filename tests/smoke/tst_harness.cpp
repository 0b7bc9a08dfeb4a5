#include "testsupport.h"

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
    void messagesAreCaught()
    {
        TestSupport::MessageCatcher catcher;
        qDebug() << "\033[38;5;208m" "Loading from json: sample";
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: sample")));
    }
};

TESSARO_TEST_MAIN(TestHarness)
#include "tst_harness.moc"
