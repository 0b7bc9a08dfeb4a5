// Files are written whole or not at all: on a full disk the old file stays and the system's
// reason comes back; a link in the program's own folder is replaced, never written through.

#include "smalldisk.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDataStream>
#include <cstring>

#include "app/ownfolder.h"
#include "app/wholefile.h"

using TestSupport::SmallDisk;

namespace {

using Write = std::function<bool(const QString &path, QString *error)>;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

Q_DECLARE_METATYPE(Write)

class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    // Every size below the save file's 16 KB buffer used to be committed short.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<qint64>("room");
        QTest::newRow("bytes") << Write([](const QString &path, QString *error) {
            return WholeFile::write(path, QByteArray(3000, 'n'), error);
        }) << qint64(512);
        // Past the buffer the bytes go straight to the file, which takes the part it has room for
        // (a whole page in memory) and sets no error.
        QTest::newRow("bytes past the buffer") << Write([](const QString &path, QString *error) {
            return WholeFile::write(path, QByteArray(100000, 'n'), error);
        }) << qint64(8192);
        QTest::newRow("stream") << Write([](const QString &path, QString *error) {
            return WholeFile::write(path, [](QIODevice &device) {
                QDataStream out(&device);
                for (int i = 0; i < 500; ++i)
                    out << qint32(i);
                return out.status() == QDataStream::Ok;
            }, error);
        }) << qint64(512);
        QTest::newRow("small png") << Write([](const QString &path, QString *error) {
            return WholeFile::writeImage(path, TestSupport::gradientImage(64, 64), "png", -1, error);
        }) << qint64(512);
        // An encoded picture larger than the buffer: the encoder's writes go straight to the file.
        QTest::newRow("png past the buffer") << Write([](const QString &path, QString *error) {
            QImage noise(200, 200, QImage::Format_RGB888);
            quint32 state = 7;
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < 3 * noise.width(); ++x)
                    noise.scanLine(y)[x] = uchar((state = state * 1664525u + 1013904223u) >> 24);
            return WholeFile::writeImage(path, noise, "png", -1, error);
        }) << qint64(8192);
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(Write, write);
        QFETCH(qint64, room);
        SmallDisk disk(room);
        const QString path = disk.filePath(QStringLiteral("kept.dat"));
        const QByteArray old(700, 'o');
        QVERIFY(writeFile(path, old));
        QVERIFY(disk.begin());
        QString error;
        const bool written = write(path, &error);
        disk.end();
        QVERIFY(!written);
        QCOMPARE(contents(path), old);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(disk.cause))), qPrintable(error));
        // No temporary file is left beside it.
        QVERIFY(QDir(disk.dir.path()).entryList({QStringLiteral("kept.dat.*")}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void writesAndReplaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        QVERIFY(writeFile(path, "old contents"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        QVERIFY2(WholeFile::write(path, "new", &error), qPrintable(error));
        QCOMPARE(contents(path), QByteArray("new"));
        QVERIFY(!(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)));

        // A writer that gives up leaves the file as it was.
        QVERIFY(!WholeFile::write(path, [](QIODevice &device) { device.write("partial"); return false; }, &error));
        QCOMPARE(contents(path), QByteArray("new"));
        QVERIFY(!error.isEmpty());

        // A folder that is not there is reported, not created.
        QVERIFY(!WholeFile::write(dir.filePath(QStringLiteral("none/a.txt")), "x", &error));
        QVERIFY(!error.isEmpty());
    }

    // "tmp.jpg", "wallpaper.jpg" and "temp.jpg" linked elsewhere: the link goes, the file elsewhere
    // stays as it was.
    void linkInOwnFolderIsNotWrittenThrough_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }
    void linkInOwnFolderIsNotWrittenThrough()
    {
        QFETCH(bool, dangling);
        QTemporaryDir own;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("user.jpg"));
        if (!dangling)
            QVERIFY(writeFile(target, "the user's file"));
        const QString path = own.filePath(QStringLiteral("tmp.jpg"));
        QVERIFY(QFile::link(target, path));

        WholeFile file(path, own.path());
        QVERIFY2(file.open() && file.write("program's own") && file.commit(), qPrintable(file.error()));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contents(path), QByteArray("program's own"));
        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(contents(target), QByteArray("the user's file"));
    }

    // A folder of the program that is itself a link elsewhere is not written into.
    void linkedFolderIsRefused()
    {
        QTemporaryDir own;
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), own.filePath(QStringLiteral("cache"))));
        const QString path = own.filePath(QStringLiteral("cache/a.png"));
        WholeFile file(path, own.path());
        QVERIFY(!file.open());
        QVERIFY(!file.error().isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(!OwnFolder::claimFile(own.path(), path));
    }
};

TESSARO_TEST_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
