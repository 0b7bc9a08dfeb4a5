/*
 * Checks how the engine keeps the state of an edited photo and offers it again when the photo is
 * reopened. Storing leaves a state file in a folder derived from the photo's path key and a record
 * in one index file. The tests drive the engine through open, save and restore, then look at the
 * disk through the helpers, or plant an index of their own before asking the engine. Engine and
 * data folder are shared by the tests, so init() empties them before each. The last tests need no
 * engine and check only the index's byte format.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/pathkey.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/resumeindex.h"

namespace {

// Ends in a slash because callers append names directly; appDataPath() must end in one too for the
// same reason.
QString dataDir()
{
    return Engine::instance()->appDataPath() + QStringLiteral("data/");
}

QString indexFile()
{
    return dataDir() + QStringLiteral("data");
}

// Splits the key into levels of 2, 2 and the remaining characters: a 32-digit key "aabbcc..."
// gives data/aa/bb/ and then a 28-character folder. The closing slash lets callers append a file
// name.
QString folderOf(const QString &path)
{
    const QString key = pathKey(path);
    return dataDir() + key.left(2) + '/' + key.mid(2, 2) + '/' + key.mid(4) + '/';
}

// A missing or unreadable index gives the same empty list as an index without records, so a test
// that has to tell them apart must check for the file itself.
QVector<DocInfo> readIndexFile()
{
    QFile file(indexFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ResumeIndex::read(file.readAll());
}

// QVERIFY returns from this helper only. The test is marked as failed, but its next line still
// runs. The file is flushed and closed when the helper ends, so the engine can read it right after
// the call.
void writeIndexFile(const QVector<DocInfo> &records)
{
    QFile file(indexFile());
    QVERIFY(QDir().mkpath(dataDir()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ResumeIndex::write(records));
}

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records hold the path's key instead of the path, so the path is hashed for the comparison.
bool lists(const QVector<DocInfo> &records, const QString &path)
{
    for (const DocInfo &r : records)
        if (r.hash == pathKey(path))
            return true;
    return false;
}

// A stored record for a photo, with a state file in its folder.
DocInfo storedRecord(const QString &photo, const QDateTime &saved)
{
    // The content is the placeholder "x", enough for tests that look only at whether the file
    // exists. The photo's time is read at the call, so the record is never stale by modification
    // time, only by the given save time.
    writeFile(folderOf(photo) + QStringLiteral("preset"));
    return DocInfo{QFileInfo(photo).lastModified(), saved, pathKey(photo)};
}

// QDataStream writes big-endian by default, so be32(1) is 00 00 00 01.
QByteArray be32(quint32 v)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << v;
    return b;
}

// Yields a 32-bit byte count followed by big-endian UTF-16, so "hash" becomes be32(8) and 8 bytes.
// The count keeps a search for a key from matching the same letters inside a longer string.
QByteArray streamString(const QString &text)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_0);
    s << text;
    return b;
}

} // namespace

class TestResume : public QObject {
    Q_OBJECT

    QTemporaryDir m_photos;
    // Set once in initTestCase(). touchedPhotoIsStale() moves the file time of m_c and does not
    // move it back, so tests take a photo's time from the file.
    QString m_a, m_b, m_c;

    void edit(Document *document)
    {
        document->preset.exposure.value = 40;
        document->preset.cropPreset.angle = 3.5f;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_photos.isValid());
        // The store must live in the test's own home, never the user's.
        QVERIFY(Engine::instance()->appDataPath().startsWith(TestSupport::homeDir()));
        m_a = m_photos.filePath("a.png");
        m_b = m_photos.filePath("b.png");
        m_c = m_photos.filePath("c.png");
        QVERIFY(TestSupport::gradientImage(40, 30).save(m_a));
        QVERIFY(TestSupport::solidImage(20, 10, Qt::red).save(m_b));
        QVERIFY(TestSupport::solidImage(20, 10, Qt::blue).save(m_c));
    }

    // Qt Test runs this before every test function and every data row. The document is closed
    // before the folder is removed, so anything stored by closing is cleared as well. The null
    // time undoes the one expiry() sets.
    void init()
    {
        Engine *engine = Engine::instance();
        engine->closeDocument();
        engine->resumeNow = QDateTime();
        QDir(dataDir()).removeRecursively();
    }

    void cleanupTestCase()
    {
        Engine::instance()->closeDocument();
        Engine::instance()->resumeNow = QDateTime();
    }

    // Edit A, open B: A is stored; reopening A offers it and restoring gives the saved state.
    void storeAndRestoreAcrossOpens()
    {
        Engine *engine = Engine::instance();
        QCOMPARE(engine->open(m_a), Engine::OpenSuccess);
        edit(engine->currentDocument());
        // A copy, since opening another photo replaces the current document.
        const Preset saved = engine->currentDocument()->preset;
        QCOMPARE(engine->open(m_b), Engine::OpenSuccess);

        const QVector<DocInfo> records = readIndexFile();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).hash, pathKey(m_a));
        QCOMPARE(records.at(0).modified, QFileInfo(m_a).lastModified());
        QVERIFY(records.at(0).saved.isValid());
        QVERIFY(QFileInfo::exists(folderOf(m_a) + "preset"));
        QVERIFY(engine->checkFileEdited(m_a));
        QVERIFY(!engine->checkFileEdited(m_b));
        QVERIFY(engine->canRestored(m_a));
        QVERIFY(!engine->canRestored(m_b));

        // B was not edited: opening A again stores nothing for B.
        QCOMPARE(engine->open(m_a), Engine::OpenSuccess);
        QVERIFY(!lists(readIndexFile(), m_b));
        Document *document = engine->currentDocument();
        QVERIFY(!document->preset.isEqual(saved));
        int shown = 0;
        Preset emitted;
        // The lambda captures locals by reference, so the connection has to be cut before they go
        // out of scope. It runs directly within restoreDocument(), which is why the count can be
        // checked straight afterwards.
        const auto c = connect(engine, &Engine::setPreset, this, [&](Preset p) { ++shown; emitted = p; });
        engine->restoreDocument(document);
        disconnect(c);
        QVERIFY(document->preset.isEqual(saved, false, false, true));
        QCOMPARE(shown, 1);
        QVERIFY(emitted.isEqual(saved));
        QCOMPARE(document->initialPreset.cropPreset.rect, QRectF(0, 0, 40, 30));
        // The record stays until the document is stored again.
        QVERIFY(lists(readIndexFile(), m_a));

        // Stored while not modified: the record and the state file go.
        document->preset = document->initialPreset;
        // False here means that no state was stored, not that the call did nothing: the old record
        // and state file are removed.
        QVERIFY(!engine->saveDocument(document));
        QVERIFY(!lists(readIndexFile(), m_a));
        QVERIFY(!engine->checkFileEdited(m_a));
        QVERIFY(!engine->saveDocument(nullptr));
    }

    // A changed photo file makes its entry stale: the folder goes at once, the record only when
    // the index is written back.
    void touchedPhotoIsStale()
    {
        Engine *engine = Engine::instance();
        QCOMPARE(engine->open(m_c), Engine::OpenSuccess);
        edit(engine->currentDocument());
        QVERIFY(engine->saveDocument(engine->currentDocument()));
        QVERIFY(engine->canRestored(m_c));

        QFile photo(m_c);
        // setFileTime() needs an open file, and ReadWrite keeps the image's bytes where WriteOnly
        // would truncate them. Only the time changes.
        QVERIFY(photo.open(QIODevice::ReadWrite));
        QVERIFY(photo.setFileTime(QFileInfo(m_c).lastModified().addSecs(60), QFileDevice::FileModificationTime));
        photo.close();

        QVERIFY(!engine->canRestored(m_c));
        QVERIFY(!QFileInfo::exists(folderOf(m_c)));
        QVERIFY(!engine->checkFileEdited(m_c));
        QVERIFY(lists(readIndexFile(), m_c));

        // Reopened (unedited, so nothing is stored on the way): restoring persists the pruning
        // and leaves the opening state.
        engine->currentDocument()->preset = engine->currentDocument()->initialPreset;
        QCOMPARE(engine->open(m_c), Engine::OpenSuccess);
        const Preset before = engine->currentDocument()->preset;
        engine->restoreDocument(engine->currentDocument());
        QVERIFY(!lists(readIndexFile(), m_c));
        QVERIFY(engine->currentDocument()->preset.isEqual(before));
    }

    // A record lasts one calendar month, its last moment included. When the next month is shorter,
    // the limit falls on that month's last day: 31 January 2027 10:00 runs to 28 February 10:00,
    // and one millisecond later it is expired. In 2028 the limit is 29 February 10:00, so 28
    // February 23:00 is still fresh.
    void expiry_data()
    {
        QTest::addColumn<QDateTime>("saved");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("fresh");
        const QDateTime jan31(QDate(2027, 1, 31), QTime(10, 0));
        QTest::newRow("day before") << jan31 << QDateTime(QDate(2027, 2, 27), QTime(10, 0)) << true;
        QTest::newRow("last day, 09:59:59") << jan31 << QDateTime(QDate(2027, 2, 28), QTime(9, 59, 59)) << true;
        QTest::newRow("last day, 10:00 exactly") << jan31 << QDateTime(QDate(2027, 2, 28), QTime(10, 0)) << true;
        QTest::newRow("last day, just after 10:00") << jan31 << QDateTime(QDate(2027, 2, 28), QTime(10, 0, 0, 1)) << false;
        QTest::newRow("leap year, 28 Feb") << QDateTime(QDate(2028, 1, 31), QTime(10, 0))
                                           << QDateTime(QDate(2028, 2, 28), QTime(23, 0)) << true;
        QTest::newRow("leap year, 29 Feb") << QDateTime(QDate(2028, 1, 31), QTime(10, 0))
                                           << QDateTime(QDate(2028, 2, 29), QTime(10, 1)) << false;
        QTest::newRow("mid month") << QDateTime(QDate(2027, 5, 15), QTime(8, 0))
                                   << QDateTime(QDate(2027, 6, 15), QTime(8, 0, 1)) << false;
    }

    // Age alone expires any record; an expired C met while checking A removes C's folder only.
    void expiry()
    {
        QFETCH(QDateTime, saved);
        QFETCH(QDateTime, now);
        QFETCH(bool, fresh);
        Engine *engine = Engine::instance();
        // One day old in every row, so A stays fresh whatever happens to C.
        const QDateTime recent = now.addDays(-1);
        writeIndexFile({storedRecord(m_a, recent), storedRecord(m_c, saved)});
        engine->resumeNow = now;

        QCOMPARE(engine->canRestored(m_c), fresh);
        QCOMPARE(QFileInfo::exists(folderOf(m_c) + "preset"), fresh);
        QVERIFY(engine->canRestored(m_a));
        QVERIFY(QFileInfo::exists(folderOf(m_a) + "preset"));
    }

    // Only 32 lower-case hex digits may name a folder, and only one below "data" is emptied.
    void unsafeRecordsTouchNothing()
    {
        Engine *engine = Engine::instance();
        QTemporaryDir outside;
        writeFile(outside.filePath("keep"));
        const QDateTime old(QDate(2000, 1, 1), QTime(0, 0));
        const QString linked = QString(32, QLatin1Char('a'));
        const QString linkPath = dataDir() + "aa/aa/" + linked.mid(4);
        QVERIFY(QDir().mkpath(dataDir() + "aa/aa"));
        QVERIFY(QFile::link(outside.path(), linkPath));
        // Each entry breaks one part of the rule. The third is 9 + 23 = 32 characters long and the
        // last is 32 with a single "g", so checking the length alone would let both through.
        const QStringList badHashes = {QString(), "../..", "../../../" + QString(23, 'a'),
                                       QString(32, 'A'), QString(31, 'a'), QString(33, 'a'),
                                       QString(31, 'a') + 'g'};
        QVector<DocInfo> records;
        for (const QString &hash : badHashes)
            records.append(DocInfo{old, old, hash});
        // Well formed and long expired, so its folder is due for removal, but that folder is a
        // link to the outside directory, whose file must survive.
        records.append(DocInfo{old, old, linked});
        writeIndexFile(records);

        // Only the well-formed record survives reading.
        const QVector<DocInfo> read = readIndexFile();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).hash, linked);

        QVERIFY(!engine->canRestored(m_a));
        QVERIFY(QFileInfo::exists(indexFile()));
        QVERIFY(QFileInfo::exists(outside.filePath("keep")));
        Document document;
        document.path = m_a;
        engine->restoreDocument(&document);
        QVERIFY(QFileInfo::exists(outside.filePath("keep")));
        QVERIFY(readIndexFile().isEmpty());
    }

    // Failures are reported and leave the stored state alone.
    void saveFailures()
    {
        Engine *engine = Engine::instance();
        Document document;
        document.path = m_a;
        // Filled in by hand because this document was not opened through the engine.
        document.fileModified = QFileInfo(m_a).lastModified();
        edit(&document);

        // The index cannot be read: nothing is written.
        QVERIFY(QDir().mkpath(indexFile()));
        QVERIFY(!engine->saveDocument(&document));
        QVERIFY(!engine->checkFileEdited(m_a));
        QVERIFY(!engine->canRestored(m_a));
        // rmdir() succeeds only on an empty folder, so this also shows that nothing was written
        // inside it.
        QVERIFY(QDir().rmdir(indexFile()));

        // The state file cannot be written: the earlier state and its record stay.
        writeIndexFile({storedRecord(m_a, QDateTime::currentDateTime())});
        const QByteArray before = "earlier state";
        writeFile(folderOf(m_a) + "preset", before);
        QVERIFY(QDir(folderOf(m_a)).removeRecursively());
        // Dropping the closing slash makes the path name a plain file. No folder can then be
        // created there, even for the superuser, whom missing write permission would not stop.
        writeFile(folderOf(m_a).chopped(1)); // a file where the folder belongs
        QVERIFY(!engine->saveDocument(&document));
        QVERIFY(lists(readIndexFile(), m_a));
    }

    void indexFormat()
    {
        const QDateTime modified(QDate(2027, 3, 4), QTime(5, 6, 7, 8));
        const QDateTime saved(QDate(2027, 3, 5), QTime(1, 2, 3));
        const QString hash = pathKey("/photos/x.jpg");
        const QByteArray bytes = ResumeIndex::write({DocInfo{modified, saved, hash}});
        // Count, entry count, then the keys in descending order, each a QVariant (no null flag).
        QVERIFY(bytes.startsWith(be32(1) + be32(3) + streamString("saved") + be32(16)));
        // indexOf() gives -1 for a missing key, and either key missing fails the check below.
        const int modifiedAt = bytes.indexOf(streamString("modified"));
        const int hashAt = bytes.indexOf(streamString("hash"));
        QVERIFY(modifiedAt > 0 && hashAt > modifiedAt);
        QVERIFY(bytes.endsWith(streamString("hash") + be32(10) + streamString(hash)));

        const QVector<DocInfo> back = ResumeIndex::read(bytes);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.at(0).hash, hash);
        QCOMPARE(back.at(0).modified, modified);
        QCOMPARE(back.at(0).saved, saved);
    }

    void damagedIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records");
        const QDateTime t(QDate(2027, 3, 4), QTime(5, 6));
        const DocInfo one{t, t, pathKey("one")};
        const DocInfo two{t, t, pathKey("two")};
        const QByteArray full = ResumeIndex::write({one, two});
        const QByteArray single = ResumeIndex::write({one});
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("whole") << full << 2;
        // The cut falls in the second record's hash, the last value written, so the first record
        // is still whole.
        QTest::newRow("cut inside the second") << full.left(full.size() - 5) << 1;
        // The first record takes up the same bytes in both arrays, so its length in "single" also
        // locates its end in "full".
        QTest::newRow("cut inside the first") << full.left(single.size() - 3) << 0;
        // Only the 4-byte count is replaced; one whole record follows. The count must not be
        // relied on for allocation or as a promise of more records: reading stops where the bytes
        // do.
        QTest::newRow("huge count") << be32(0xffffffffu) + single.mid(4) << 1;
        QTest::newRow("huge entry count") << be32(1) + be32(0x7fffffff) << 0;
        QTest::newRow("huge string") << be32(1) + be32(1) + be32(0xfffffffeu) << 0;
        QTest::newRow("other value type")
            << be32(1) + be32(1) + streamString("hash") + be32(2) + be32(7) << 0;
        // A valid hash alone makes a record; both times may be absent.
        QTest::newRow("missing keys") << be32(1) + be32(1) + streamString("hash") + be32(10)
                + streamString(pathKey("one")) << 1;
    }

    void damagedIndex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        QCOMPARE(ResumeIndex::read(bytes).size(), records);
    }
};

TESSARO_TEST_MAIN(TestResume)
#include "tst_resume.moc"
