// Editors sharing one home share the resume store: stores made at once keep every record, a
// store never writes without the lock, and folders no record names are swept. The test starts itself again as the other editors.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/pathkey.h"
#include "engine/engine.h"
#include "engine/resumeindex.h"
#include "presets/document.h"

namespace {

const QDateTime PhotoTime(QDate(2027, 3, 4), QTime(5, 6, 7));

QString dataDir()
{
    return Engine::instance()->appDataPath() + QStringLiteral("data/");
}

QString folderOf(const QString &path)
{
    const QString key = pathKey(path);
    return dataDir() + key.left(2) + '/' + key.mid(2, 2) + '/' + key.mid(4) + '/';
}

QVector<DocInfo> readIndexFile()
{
    QFile file(dataDir() + QStringLiteral("data"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ResumeIndex::read(file.readAll());
}

void writeIndexFile(const QVector<DocInfo> &records)
{
    QVERIFY(QDir().mkpath(dataDir()));
    QFile file(dataDir() + QStringLiteral("data"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ResumeIndex::write(records));
}

void writeFile(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// An edited document of a photo that need not exist.
void editedDocument(Document &document, const QString &path, int value)
{
    document.path = path;
    document.fileModified = PhotoTime;
    document.preset.exposure.value = value;
}

// Child "store <path prefix> <count>": says "ready", waits for a line on its input, then stores
// an edited state for <prefix>0.png ... <prefix><count - 1>.png, one after the other.
// A store that finds the lock taken keeps its state aside; the child ends once all is stored.
int storeChild(const QString &prefix, int count)
{
    Engine *engine = Engine::instance();
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    for (int i = 0; i < count; ++i) {
        Document document;
        editedDocument(document, prefix + QString::number(i) + QStringLiteral(".png"), i + 1);
        engine->saveDocument(&document);
    }
    while (!engine->storePendingStates())
        QThread::msleep(5);
    return 0;
}

// Child "slow <photo>": stores an edited state of the photo, but inside the store, holding the
// lock, says "holding" and waits for a line on its input, as a slow or stopped editor would.
int slowChild(const QString &photo)
{
    ResumeIndex::setLockedHook([] {
        std::cout << "holding" << std::endl;
        std::string go;
        std::getline(std::cin, go);
    });
    Document document;
    editedDocument(document, photo, 5);
    return Engine::instance()->saveDocument(&document) ? 0 : 2;
}

// Child "hold": takes the store's lock and ends without giving it back, as a crashed editor.
int holdChild()
{
    QLockFile lock(dataDir() + QStringLiteral("data.lock"));
    if (!lock.tryLock(0))
        return 2;
    std::fflush(nullptr);
    std::_Exit(0);
}

int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    const QString role = QString::fromLocal8Bit(argv[1]);
    if (role == QLatin1String("store") && argc == 4)
        return storeChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    if (role == QLatin1String("hold"))
        return holdChild();
    if (role == QLatin1String("slow") && argc == 3)
        return slowChild(QString::fromLocal8Bit(argv[2]));
    return 3;
}

// Another editor on the same home (the inherited environment).
void startChild(QProcess &child, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
}

// A photo file with the time the stored records name.
void writePhoto(const QString &path)
{
    QVERIFY(TestSupport::solidImage(8, 8, Qt::red).save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(PhotoTime, QFileDevice::FileModificationTime));
}

// Another editor stores an edited state (exposure 1) of <prefix>0.png and ends.
void otherEditorStores(const QString &prefix)
{
    QProcess child;
    startChild(child, {"store", prefix, "1"});
    while (!child.canReadLine())
        QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
    child.write("go\n");
    QVERIFY(child.waitForBytesWritten(60000));
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
}

// The exposure of the state a reopening of the photo restores; 0 when none is offered.
int restoredExposure(const QString &photo)
{
    Engine *engine = Engine::instance();
    if (!engine->canRestored(photo))
        return 0;
    Document reopened;
    reopened.path = photo;
    reopened.fileModified = PhotoTime;
    engine->restoreDocument(&reopened);
    return reopened.preset.exposure.value;
}

// The store's data folder on a file system of its own with no room left (only where the test
// may mount one).
class FullDataFolder
{
public:
    FullDataFolder()
    {
        QDir().mkpath(dataDir());
        m_mounted = ::mount("tmpfs", QFile::encodeName(dataDir()).constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0;
    }
    ~FullDataFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(dataDir()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes every byte left.
    bool fill()
    {
        QFile filler(dataDir() + QStringLiteral("filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }

private:
    bool m_mounted = false;
};

} // namespace

class TestResumeShared : public QObject {
    Q_OBJECT

    QTemporaryDir m_outside;

    // A folder shaped like a photo's that no record names, in a first level of its own.
    QString orphan() const
    {
        QStringList used;
        for (const char *photo : {"named.png", "stored.png", "held.png", "slow.png", "quick.png"})
            used << pathKey(m_outside.filePath(photo)).left(2);
        QString first = QStringLiteral("0f");
        while (used.contains(first))
            first = QString::number(first.toInt(nullptr, 16) + 1, 16).rightJustified(2, '0');
        return dataDir() + first + '/' + first + '/' + QString(28, QLatin1Char('e')) + '/';
    }

private slots:
    void initTestCase() { qRegisterMetaType<Engine::StoreProblem>(); }

    void init()
    {
        Engine::instance()->resumeNow = QDateTime();
        QDir(dataDir()).removeRecursively();
    }

    // Two editors store states of different photos at once, many times over: every record stays
    // in the index and every state file in its folder.
    void twoEditorsStoreAtOnce()
    {
        QVERIFY(m_outside.isValid());
        const int count = 30;
        const QString prefixes[2] = {m_outside.filePath("a"), m_outside.filePath("b")};
        QProcess children[2];
        for (int c = 0; c < 2; ++c)
            startChild(children[c], {"store", prefixes[c], QString::number(count)});
        for (QProcess &child : children) {
            while (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
            QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        }
        // Written out at once: a process's writes otherwise wait for a wait on that process.
        for (QProcess &child : children) {
            child.write("go\n");
            QVERIFY(child.waitForBytesWritten(60000));
        }
        for (QProcess &child : children)
            child.waitForFinished(300000);
        for (QProcess &child : children) {
            QCOMPARE(child.state(), QProcess::NotRunning);
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            const QByteArray errors = child.readAllStandardError();
            QVERIFY2(child.exitCode() == 0, errors.constData());
        }

        const QVector<DocInfo> records = readIndexFile();
        QSet<QString> indexed;
        for (const DocInfo &record : records)
            indexed.insert(record.hash);
        QCOMPARE(records.size(), 2 * count);
        for (const QString &prefix : prefixes) {
            for (int i = 0; i < count; ++i) {
                const QString photo = prefix + QString::number(i) + ".png";
                QVERIFY2(indexed.contains(pathKey(photo)), qPrintable(photo));
                QVERIFY2(QFileInfo::exists(folderOf(photo) + "preset"), qPrintable(photo));
            }
        }
        // The state read back is the one stored.
        Document document;
        document.path = prefixes[1] + QString::number(count - 1) + ".png";
        document.fileModified = PhotoTime;
        Engine::instance()->restoreDocument(&document);
        QCOMPARE(document.preset.exposure.value, count);
        QVERIFY(!QFileInfo::exists(dataDir() + "data.lock"));
    }

    void sweep_data()
    {
        QTest::addColumn<bool>("byStore");
        QTest::newRow("store") << true;
        QTest::newRow("restore") << false;
    }

    // A store or a restore deletes the folders shaped like a photo's that no record names, and
    // nothing else.
    void sweep()
    {
        QFETCH(bool, byStore);
        const QString named = m_outside.filePath("named.png");
        const QString stored = m_outside.filePath("stored.png");
        writeFile(folderOf(named) + "preset");
        writeIndexFile({DocInfo{PhotoTime, QDateTime::currentDateTime(), pathKey(named)}});
        writeFile(orphan() + "preset");
        writeFile(orphan() + "preset.a1b2c3");
        const QStringList others = {"zz/keep/file", "2a/2a/short/file", "2a/2g/" + QString(28, 'e') + "/file",
                                    "2a/2a/" + QString(28, 'E') + "/file"};
        for (const QString &other : others)
            writeFile(dataDir() + other);
        // A link shaped like a photo's folder is not followed.
        QTemporaryDir target;
        writeFile(target.filePath("keep"));
        QVERIFY(QFile::link(target.path(), dataDir() + "2a/2a/" + QString(28, 'd')));

        Engine *engine = Engine::instance();
        Document document;
        editedDocument(document, byStore ? stored : named, 7);
        if (byStore) {
            QVERIFY(engine->saveDocument(&document));
            QVERIFY(QFileInfo::exists(folderOf(stored) + "preset"));
        } else {
            engine->restoreDocument(&document);
            QCOMPARE(document.preset.exposure.value, 0); // the named state file is no real state
        }
        QVERIFY(QFileInfo::exists(folderOf(named) + "preset"));
        // The orphan goes with the levels it emptied.
        QVERIFY(!QFileInfo::exists(orphan()));
        QVERIFY(!QFileInfo::exists(orphan().left(dataDir().size() + 2)));
        for (const QString &other : others)
            QVERIFY2(QFileInfo::exists(dataDir() + other), qPrintable(other));
        QVERIFY(QFileInfo::exists(target.filePath("keep")));
    }

    // Another editor holding the store: nothing is written or deleted without the lock, the state
    // is kept aside and stored once the lock is free. A lock left by an editor that ended, or a
    // folder in the lock's place once removed, no longer stands in the way.
    void heldLock_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("another editor") << "editor";
        QTest::newRow("a folder in the lock's place") << "folder";
    }

    void heldLock()
    {
        QFETCH(QString, holder);
        Engine *engine = Engine::instance();
        const QString photo = m_outside.filePath("held.png");
        writeFile(orphan() + "preset");
        Document document;
        editedDocument(document, photo, 9);
        {
            QLockFile other(dataDir() + "data.lock");
            if (holder == "editor")
                QVERIFY(other.tryLock(0));
            else
                QVERIFY(QDir().mkpath(dataDir() + "data.lock"));
            QVERIFY(!engine->saveDocument(&document));
            QVERIFY(!QFileInfo::exists(dataDir() + "data"));
            QVERIFY(!QFileInfo::exists(folderOf(photo) + "preset"));
            QVERIFY(QFileInfo::exists(orphan()));
            // Restoring reads the state where it is kept aside, and writes and deletes nothing.
            Document reopened;
            reopened.path = photo;
            reopened.fileModified = PhotoTime;
            engine->restoreDocument(&reopened);
            QCOMPARE(reopened.preset.exposure.value, 9);
            QVERIFY(!QFileInfo::exists(dataDir() + "data"));
            QVERIFY(!engine->storePendingStates());
            QVERIFY(QFileInfo::exists(orphan()));
            if (holder == "folder")
                QVERIFY(QDir().rmdir(dataDir() + "data.lock"));
        }
        QVERIFY(engine->storePendingStates());
        QCOMPARE(readIndexFile().size(), 1);
        QCOMPARE(readIndexFile().at(0).hash, pathKey(photo));
        QVERIFY(QFileInfo::exists(folderOf(photo) + "preset"));
        QVERIFY(QDir(dataDir() + "pending").isEmpty());
        Document reopened;
        reopened.path = photo;
        reopened.fileModified = PhotoTime;
        engine->restoreDocument(&reopened);
        QCOMPARE(reopened.preset.exposure.value, 9);
        QVERIFY(!QFileInfo::exists(orphan()));

        QProcess child;
        startChild(child, {"hold"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(QFileInfo::exists(dataDir() + "data.lock"));
        document.preset.exposure.value = 10;
        QVERIFY(engine->saveDocument(&document));
        QVERIFY(QFileInfo::exists(folderOf(photo) + "preset"));
        QVERIFY(!QFileInfo::exists(dataDir() + "data.lock"));
    }

    // Another editor holds the store in the middle of its own store for as long as it likes;
    // this editor stores meanwhile. Both photos keep their records and states.
    void slowEditorKeepsBothRecords()
    {
        Engine *engine = Engine::instance();
        const QString slowPhoto = m_outside.filePath("slow.png");
        const QString photo = m_outside.filePath("quick.png");
        QProcess child;
        startChild(child, {"slow", slowPhoto});
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
        QCOMPARE(child.readLine().trimmed(), QByteArray("holding"));

        Document document;
        editedDocument(document, photo, 3);
        engine->saveDocument(&document);

        child.write("go\n");
        QVERIFY(child.waitForBytesWritten(60000));
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        engine->storePendingStates();

        QSet<QString> indexed;
        for (const DocInfo &record : readIndexFile())
            indexed.insert(record.hash);
        QCOMPARE(indexed, QSet<QString>({pathKey(slowPhoto), pathKey(photo)}));
        for (const QString &stored : {slowPhoto, photo})
            QVERIFY2(QFileInfo::exists(folderOf(stored) + "preset"), qPrintable(stored));
        Document reopened;
        reopened.path = photo;
        reopened.fileModified = PhotoTime;
        engine->restoreDocument(&reopened);
        QCOMPARE(reopened.preset.exposure.value, 3);
    }

    void unmodifiedCloseKeepsNewerState_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<bool>("otherStores");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<int>("offered");
        QTest::newRow("nothing stored, the other stores") << false << true << false << 1;
        QTest::newRow("an older state, the other stores") << true << true << false << 1;
        QTest::newRow("an older state, the other stores, the store busy at the close")
            << true << true << true << 1;
        // The state seen at the opening is forgotten, as the user chose not to go on with it.
        QTest::newRow("an older state, nothing newer") << true << false << false << 0;
        QTest::newRow("an older state, nothing newer, the store busy at the close") << true << false << true << 0;
    }

    // This editor opens a photo and leaves it alone while another editor stores an edit of it;
    // closing it unedited forgets only the state it saw at the opening, never the newer one.
    void unmodifiedCloseKeepsNewerState()
    {
        QFETCH(bool, storedBefore);
        QFETCH(bool, otherStores);
        QFETCH(bool, lockHeld);
        QFETCH(int, offered);
        Engine *engine = Engine::instance();
        const QString prefix = m_outside.filePath("p");
        const QString photo = prefix + "0.png";
        writePhoto(photo);
        if (storedBefore) {
            Document earlier;
            editedDocument(earlier, photo, 7);
            engine->resumeNow = QDateTime::currentDateTime().addSecs(-3600);
            QVERIFY(engine->saveDocument(&earlier));
            engine->resumeNow = QDateTime();
        }

        QCOMPARE(engine->open(photo), Engine::OpenSuccess);
        if (otherStores)
            otherEditorStores(prefix);
        {
            QLockFile other(dataDir() + "data.lock");
            if (lockHeld)
                QVERIFY(other.tryLock(0));
            QVERIFY(!engine->saveDocument(engine->currentDocument()));
        }
        QVERIFY(engine->storePendingStates());
        engine->closeDocument();
        QCOMPARE(restoredExposure(photo), offered);
        QCOMPARE(QFileInfo::exists(folderOf(photo) + "preset"), offered != 0);
    }

    void unusablePendingFolder_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to a folder elsewhere") << "link";
        QTest::newRow("a dangling link") << "dangling";
    }

    // Another editor holds the store and the place where states are kept aside is taken: the
    // edit is kept aside all the same, the user is told, reopening the photo offers it, and the
    // obstacle's file or target is left as it was.
    void unusablePendingFolder()
    {
        QFETCH(QString, obstacle);
        Engine *engine = Engine::instance();
        const QString photo = m_outside.filePath("aside.png");
        writePhoto(photo);
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath("theirs"));
        QVERIFY(QDir().mkpath(dataDir()));
        const QString pending = dataDir() + "pending";
        if (obstacle == "file")
            writeFile(pending);
        else
            QVERIFY(QFile::link(obstacle == "link" ? elsewhere.path() : elsewhere.filePath("gone"), pending));

        Document document;
        editedDocument(document, photo, 6);
        QSignalSpy told(engine, &Engine::storeTrouble);
        {
            QLockFile other(dataDir() + "data.lock");
            QVERIFY(other.tryLock(0));
            QVERIFY(!engine->saveDocument(&document));
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("aside.png"));
            QVERIFY(told.at(0).at(1).toBool());
            QCOMPARE(told.at(0).at(2).value<Engine::StoreProblem>(), Engine::StoreProblem::Busy);
            QCOMPARE(restoredExposure(photo), 6);
        }
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"theirs"});
        if (obstacle == "file") {
            const QStringList aside = QDir(dataDir()).entryList({"pending.*"}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            QFile kept(dataDir() + aside.at(0));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("x"));
        }
        QVERIFY(engine->storePendingStates());
        QVERIFY(QFileInfo::exists(folderOf(photo) + "preset"));
        QCOMPARE(restoredExposure(photo), 6);
    }

    // A full disk is told as what it is, not as another editor holding the store, and the state
    // stored earlier stays.
    void fullDiskIsToldAsSuch()
    {
        FullDataFolder disk;
        if (!disk.mounted())
            QSKIP("needs a file system of its own, which only the superuser may mount");
        Engine *engine = Engine::instance();
        const QString photo = m_outside.filePath("full.png");
        writePhoto(photo);
        Document document;
        editedDocument(document, photo, 2);
        QVERIFY(engine->saveDocument(&document));
        QVERIFY(disk.fill());

        document.preset.exposure.value = 3;
        QSignalSpy told(engine, &Engine::storeTrouble);
        QVERIFY(!engine->saveDocument(&document));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(2).value<Engine::StoreProblem>(), Engine::StoreProblem::NoSpace);
        QVERIFY(QFile::remove(dataDir() + "filler"));
        QCOMPARE(restoredExposure(photo), 2);
        QVERIFY(QDir(dataDir() + "pending").isEmpty());
    }

    // A link in the index's place: its target is neither read as the index nor written.
    void linkedIndexIsNotWrittenThrough()
    {
        QTemporaryDir target;
        const QString outside = target.filePath("theirs");
        writeFile(outside);
        QVERIFY(QDir().mkpath(dataDir()));
        QVERIFY(QFile::link(outside, dataDir() + "data"));
        const QString photo = m_outside.filePath("named.png");
        Document document;
        editedDocument(document, photo, 4);
        QVERIFY(Engine::instance()->saveDocument(&document));
        QFile theirs(outside);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(theirs.readAll(), QByteArray("x"));
        QVERIFY(!QFileInfo(dataDir() + "data").isSymLink());
        QCOMPARE(readIndexFile().size(), 1);
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc - 1, argv + 1);
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    TestResumeShared tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_resumeshared.moc"
