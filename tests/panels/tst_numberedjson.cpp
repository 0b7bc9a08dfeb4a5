// New saved looks ("<n>.json" in a panel's folder): the next free number, never a replaced file,
// and a refusal that leaves nothing behind.

#include "testsupport.h"

#include "panels/numberedjson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// A file that can't be opened yields "<missing>" and not an empty array, so a lost file can't pass
// for an empty one in a comparison.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestNumberedJson : public QObject {
    Q_OBJECT
private slots:
    void takesTheNextFreeNumber_data()
    {
        QTest::addColumn<QStringList>("existing");
        // The number the search starts from: with 4.json and 5.json present and a start of 4, the
        // result is 6.json.
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("written");
        QTest::newRow("empty folder") << QStringList{} << 1 << "1.json";
        QTest::newRow("names taken meanwhile are passed over") << QStringList{"4.json", "5.json"} << 4 << "6.json";
        // The trailing slash marks an entry to create as a folder. A folder occupies a name just
        // as a file does, so 2.json/ pushes the result to 3.json.
        QTest::newRow("a folder holding the name is passed over") << QStringList{"2.json/"} << 2 << "3.json";
        QTest::newRow("numbers start at one") << QStringList{} << -3 << "1.json";
    }
    void takesTheNextFreeNumber()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, first);
        QFETCH(QString, written);
        QTemporaryDir dir;
        for (const QString &name : existing) {
            if (name.endsWith('/')) {
                QVERIFY(QDir(dir.path()).mkpath(name));
                continue;
            }
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
        QString error;
        // The folder is passed with a trailing slash here and without one in the refusal test. The
        // returned path must still equal dir.filePath(), so a doubled slash would fail the next
        // comparison.
        const QString path = writeNewNumberedJson(dir.path() + "/", first, "{\"a\":1}", &error);
        QCOMPARE(path, dir.filePath(written));
        QVERIFY(error.isEmpty());
        QCOMPARE(contents(path), QByteArray("{\"a\":1}"));
        // The files that were there before must keep their bytes; entries made as folders have
        // none to compare.
        for (const QString &name : existing) {
            if (!name.endsWith('/'))
                QCOMPARE(contents(dir.filePath(name)), QByteArray("mine"));
        }
    }

    // A folder that cannot hold the file: an error, and nothing written anywhere.
    void refusalIsReportedAndLeavesNothing()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("styles");
        QFile blocker(folder); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(writeNewNumberedJson(folder, 1, "{}", &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The listing would show a stray partial file beside the blocker, and the zero size below
        // shows that the blocker itself was not written to.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"styles"});
        QCOMPARE(QFileInfo(folder).size(), 0);
    }
};

TESSARO_TEST_MAIN(TestNumberedJson)
#include "tst_numberedjson.moc"
