// The resume store: the edit state of photos the user worked on, kept below the application-data
// folder so that reopening a photo can continue where the user stopped. The index "data/data"
// lists the stored photos; each has a folder "data/xx/yy/<28 hex>/" holding its state file.
// Editors sharing one home share the store: each reads, changes and writes the index, and deletes
// photo folders, only while holding the lock file "data/data.lock"; without it a change is kept
// aside below "data/pending/" until a store holding the lock takes it in.

#include "engine/engine.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStorageInfo>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "app/logcolors.h"
#include "app/ownfolder.h"
#include "app/pathkey.h"
#include "app/wholefile.h"
#include "engine/resumeindex.h"
#include "presets/presetfile.h"
#include "render/rays.h"

namespace {

const QString HashKey = QStringLiteral("hash");
const QString ModifiedKey = QStringLiteral("modified");
const QString SavedKey = QStringLiteral("saved");

std::function<void()> g_lockedHook;

// QVariant type ids of the stream (the same in every stream version).
constexpr quint32 VariantString = 10;
constexpr quint32 VariantDateTime = 16;
// Smallest record: an empty map (its entry count).
constexpr qint64 MinRecordBytes = 4;
// Smallest map entry: an empty key and a variant type id.
constexpr qint64 MinEntryBytes = 8;

qint64 bytesLeft(QDataStream &in)
{
    return in.device() ? in.device()->bytesAvailable() : 0;
}

// A QString as QDataStream writes it, with its length checked before anything is allocated.
bool readString(QDataStream &in, QString &text)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok)
        return false;
    if (length == 0xffffffffu) {
        text = QString();
        return true;
    }
    if ((length & 1u) || qint64(length) > bytesLeft(in))
        return false;
    QByteArray raw(int(length), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(length)) != int(length))
        return false;
    text.resize(int(length / 2));
    const uchar *p = reinterpret_cast<const uchar *>(raw.constData());
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort((p[2 * i] << 8) | p[2 * i + 1]));
    return true;
}

// One record; false when the stream ends inside it or holds a value of another type.
bool readRecord(QDataStream &in, DocInfo &info)
{
    quint32 entries = 0;
    in >> entries;
    if (in.status() != QDataStream::Ok || qint64(entries) > bytesLeft(in) / MinEntryBytes)
        return false;
    QVariantMap map;
    for (quint32 i = 0; i < entries; ++i) {
        QString key;
        quint32 type = 0;
        if (!readString(in, key))
            return false;
        in >> type;
        if (in.status() != QDataStream::Ok)
            return false;
        if (type == VariantString) {
            QString value;
            if (!readString(in, value))
                return false;
            map.insert(key, value);
        } else if (type == VariantDateTime) {
            QDateTime value;
            in >> value;
            if (in.status() != QDataStream::Ok)
                return false;
            map.insert(key, value);
        } else {
            return false;
        }
    }
    info.hash = map.value(HashKey).toString();
    info.modified = map.value(ModifiedKey).toDateTime();
    info.saved = map.value(SavedKey).toDateTime();
    return true;
}

QString indexPath(const QString &appData)
{
    return appData + QStringLiteral("data/data");
}

// The photo's folder, with a trailing "/".
QString folderOf(const QString &appData, const QString &key)
{
    return appData + QStringLiteral("data/") + key.left(2) + QLatin1Char('/') + key.mid(2, 2)
        + QLatin1Char('/') + key.mid(4) + QLatin1Char('/');
}

void logCantOpen(const QString &path)
{
    qDebug() << LogColor::Warning << "cant open" << path;
}

// Below this much free room a failed write in the store is put down to a full disk: a state
// file with its working pictures takes a few megabytes.
constexpr qint64 LowRoomBytes = 16 * 1024 * 1024;

// Why a write in the store failed, judged after the fact.
Engine::StoreProblem writeProblem(const QString &appData)
{
    const QString data = appData + QStringLiteral("data");
    const QFileInfo folder(data);
    if (folder.exists() && !folder.isWritable())
        return Engine::StoreProblem::CantWrite;
    const QStorageInfo storage(folder.exists() ? data : appData);
    if (storage.isValid() && storage.bytesAvailable() < LowRoomBytes)
        return Engine::StoreProblem::NoSpace;
    return Engine::StoreProblem::CantWrite;
}

// Read without the lock: nothing is changed, and a link in the index's place is not followed.
bool readIndex(const QString &path, QVector<DocInfo> &records)
{
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)) {
        logCantOpen(path);
        return false;
    }
    records = ResumeIndex::read(file.readAll());
    return true;
}

// Deletes the files of the key's folder except `keep`, and with removeFolder the folder itself.
// The index names these folders, so nothing is deleted unless the real folder lies below "data".
void clearFolder(const QString &appData, const QString &key, bool removeFolder,
                 const QString &keep = QString())
{
    if (!ResumeIndex::isValidHash(key))
        return;
    const QFileInfo folder(folderOf(appData, key));
    if (!folder.exists())
        return;
    const QString root = QFileInfo(appData + QStringLiteral("data")).canonicalFilePath();
    const QString canonical = folder.canonicalFilePath();
    if (root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))
        || !OwnFolder::isInside(appData, canonical)) {
        qWarning() << LogColor::Warning << "not deleting outside the store" << folder.filePath();
        return;
    }
    QDir dir(canonical);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        if (name != keep && !dir.remove(name))
            qDebug() << LogColor::Warning << "cant delete" << dir.filePath(name);
    }
    if (removeFolder)
        dir.rmdir(canonical);
}

// Held for the lifetime of the object when it was free. The lock is tried once and never waited
// for: the GUI thread must not stall behind another editor, and a change that cannot have the
// lock is put aside (see spool below) instead of being written unlocked.
class ResumeStoreLock {
public:
    ResumeStoreLock(const QString &appData, bool report = true)
        : m_path(appData + QStringLiteral("data/data.lock"))
        , m_file(m_path)
    {
        QDir().mkpath(appData + QStringLiteral("data"));
        // Only an editor that ended loses its lock; one that is slow or stopped keeps it, since
        // taking it over would let two writers work on the index at once.
        m_file.setStaleLockTime(0);
        m_held = m_file.tryLock(0);
        if (m_held)
            return;
        // Only a lock file that is there stands for another editor: one that cannot be made
        // means the store cannot be written at all.
        const QFileInfo info(m_path);
        const bool folder = info.isDir() && !info.isSymLink();
        if (m_file.error() != QLockFile::LockFailedError && !folder) {
            m_problem = writeProblem(appData);
            if (report)
                qWarning().noquote() << LogColor::Warning << "resume store: cannot write the lock" << m_path
                                     << (m_problem == Engine::StoreProblem::NoSpace ? "(no space left on the disk)"
                                                                                    : "(the folder cannot be written)");
            return;
        }
        if (!report)
            return;
        if (folder) {
            qWarning().noquote() << LogColor::Warning << "resume store: the lock" << m_path
                                 << "is a folder; edit states are kept aside until it is removed";
            return;
        }
        qint64 pid = 0;
        QString host, program;
        m_file.getLockInfo(&pid, &host, &program);
        qWarning().noquote() << LogColor::Warning << "resume store is locked by another editor ("
                             << program << "pid" << pid << "on" << host << "):" << m_path
                             << "; the edit state is kept aside until the store is free";
    }
    ResumeStoreLock(const ResumeStoreLock &) = delete;
    ResumeStoreLock &operator=(const ResumeStoreLock &) = delete;

    bool held() const { return m_held; }
    // Why it is not held: another editor has it, or it could not be written.
    Engine::StoreProblem problem() const { return m_problem; }

private:
    QString m_path;
    QLockFile m_file;
    bool m_held = false;
    Engine::StoreProblem m_problem = Engine::StoreProblem::Busy;
};

// The index as read under the lock: what a write must find unchanged before it replaces it.
struct IndexSnapshot {
    bool existed = false;
    QByteArray bytes;
};

// A link in the index's place is removed (not what it points to): the store writes its own file.
bool loadIndex(const QString &path, QVector<DocInfo> &records, IndexSnapshot &snapshot)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        qWarning().noquote() << LogColor::Warning << "resume index is a link; not following it:" << path;
        if (!QFile::remove(path))
            return false;
    }
    snapshot = IndexSnapshot();
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logCantOpen(path);
        return false;
    }
    snapshot.existed = true;
    snapshot.bytes = file.readAll();
    records = ResumeIndex::read(snapshot.bytes);
    return true;
}

bool unchangedSince(const QString &path, const IndexSnapshot &snapshot)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return !snapshot.existed;
    QFile file(path);
    return snapshot.existed && file.open(QIODevice::ReadOnly) && file.readAll() == snapshot.bytes;
}

// The old index stays whole until the new one is complete, and it is replaced only when it is
// still the one this store read: no record is dropped by a writer that never saw it.
bool commitIndex(const QString &path, const QVector<DocInfo> &records, const IndexSnapshot &snapshot)
{
    const QByteArray bytes = ResumeIndex::write(records);
    WholeFile file(path);
    if (!file.open()) {
        logCantOpen(path);
        return false;
    }
    if (!file.write(bytes)) {
        qDebug() << LogColor::Warning << "cant write" << path << file.error();
        file.cancel();
        return false;
    }
    if (!unchangedSince(path, snapshot)) {
        qWarning().noquote() << LogColor::Warning << "resume index changed by another writer; not replacing it:" << path;
        file.cancel();
        return false;
    }
    if (!file.commit()) {
        qDebug() << LogColor::Warning << "cant write" << path << file.error();
        return false;
    }
    return true;
}

// --- Kept aside ---
// A store that cannot have the lock puts the photo's state and record into a folder of its own
// below "data/pending/", named "<key>-<ms since epoch>-<pid>", made whole under a ".part" name
// and then renamed. The next store holding the lock (this editor's or another's) moves it in,
// older entries first; one older than the photo's record in the index is dropped.

constexpr int PendingRetryMs = 2000;
constexpr int PendingRetryMaxMs = 30000;

QString pendingRoot(const QString &appData)
{
    return appData + QStringLiteral("data/pending/");
}

struct PendingEntry {
    QString name;
    QString key;
    qint64 madeMs = 0;
};

QVector<PendingEntry> pendingEntries(const QString &appData)
{
    QVector<PendingEntry> entries;
    const QDir root(pendingRoot(appData));
    if (!root.exists() || !OwnFolder::isInside(appData, root.path()))
        return entries;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // Entries still being made end in ".part" and are not taken.
        const QStringList parts = name.split(QLatin1Char('-'));
        bool madeOk = false, pidOk = false;
        PendingEntry entry{name, parts.value(0), parts.value(1).toLongLong(&madeOk)};
        parts.value(2).toLongLong(&pidOk);
        if (parts.size() == 3 && madeOk && pidOk && ResumeIndex::isValidHash(entry.key))
            entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const PendingEntry &a, const PendingEntry &b) { return a.madeMs < b.madeMs; });
    return entries;
}

const QString PendingRecordFile = QStringLiteral("record");

void removePending(const QString &appData, const QString &name)
{
    QDir entry(pendingRoot(appData) + name);
    for (const QString &file : entry.entryList(QDir::Files | QDir::Hidden | QDir::System))
        entry.remove(file);
    QDir(pendingRoot(appData)).rmdir(name);
}

bool isInsideStore(const QString &appData, const QString &path)
{
    if (OwnFolder::isInside(appData, path))
        return true;
    qWarning().noquote() << LogColor::Warning << "not writing outside the store:" << path;
    return false;
}

// A link or a file in the place of the folder states are kept aside in would lose every state
// put there: a link goes (not what it points to), a file is renamed aside, and the folder is made.
bool makePendingRoot(const QString &appData)
{
    const QString root = pendingRoot(appData).chopped(1);
    const QFileInfo info(root);
    if (info.isSymLink() && !(info.isDir() && OwnFolder::isInside(appData, root))) {
        qWarning().noquote() << LogColor::Warning << "resume store: not following the link" << root;
        if (!QFile::remove(root))
            return false;
    } else if (info.exists() && !info.isDir()) {
        const QString aside = root + QLatin1Char('.') + QString::number(QDateTime::currentMSecsSinceEpoch());
        qWarning().noquote() << LogColor::Warning << "resume store: a file is in the place of" << root
                             << "; renamed to" << aside;
        if (!QFile::rename(root, aside))
            return false;
    }
    return isInsideStore(appData, root) && QDir().mkpath(root);
}

// Puts the document's state (or, not modified, the wish to forget the state stored at
// `info.saved`) aside. True when kept.
bool spoolState(const QString &appData, const QString &key, Document *document, bool modified,
                const DocInfo &info)
{
    const QString root = pendingRoot(appData);
    if (!makePendingRoot(appData))
        return false;
    const QString name = key + QLatin1Char('-') + QString::number(info.saved.toMSecsSinceEpoch())
        + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    const QString part = root + name + QStringLiteral(".part/");
    if (!isInsideStore(appData, part) || !QDir().mkpath(part))
        return false;
    const QByteArray bytes = ResumeIndex::write(modified ? QVector<DocInfo>{info} : QVector<DocInfo>{});
    if ((modified && !document->preset.toFile(part, document)) || !WholeFile::write(part + PendingRecordFile, bytes)
        || !QDir(root).rename(name + QStringLiteral(".part"), name)) {
        removePending(appData, name + QStringLiteral(".part")); // what was made of it
        return false;
    }
    return true;
}

qint64 savedMs(const QVector<DocInfo> &records, const QString &key)
{
    qint64 latest = std::numeric_limits<qint64>::min();
    for (const DocInfo &record : records)
        if (record.hash == key)
            latest = qMax(latest, record.saved.toMSecsSinceEpoch());
    return latest;
}

void dropRecords(QVector<DocInfo> &records, const QString &key)
{
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&key](const DocInfo &r) { return r.hash == key; }),
                  records.end());
}

// The record an entry kept aside holds: one record of its photo to store, none to forget.
// False when it cannot be read; a file too short for even an empty list was cut short, and
// taken as a wish to forget it would delete the photo's good state.
bool readPendingRecord(const QString &from, QVector<DocInfo> &kept)
{
    QFile file(from + PendingRecordFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() < MinRecordBytes || file.size() > 4096)
        return false;
    kept = ResumeIndex::read(file.readAll());
    return true;
}

bool keepsState(const QVector<DocInfo> &kept, const PendingEntry &entry)
{
    return kept.size() == 1 && kept.at(0).hash == entry.key;
}

// The photo's state as the store will hold it once the entries kept aside are taken in, found
// the way takePending takes them: its record (an empty hash: none) and the folder of its state
// file. Reads only, so it serves while another editor holds the lock.
struct HeldState {
    DocInfo record;
    QString folder;
};

HeldState heldState(const QString &appData, const QVector<DocInfo> &records, const QString &key)
{
    HeldState held;
    for (const DocInfo &record : records)
        if (record.hash == key)
            held = HeldState{record, folderOf(appData, key)};
    for (const PendingEntry &entry : pendingEntries(appData)) {
        const QString from = pendingRoot(appData) + entry.name + QLatin1Char('/');
        QVector<DocInfo> kept;
        if (entry.key != key || savedMs({held.record}, key) > entry.madeMs || !readPendingRecord(from, kept))
            continue;
        held = keepsState(kept, entry) ? HeldState{kept.at(0), from} : HeldState();
    }
    return held;
}

// Under the lock: moves the entries kept aside into the photo folders and `records`. Returns the
// entries taken; they are removed once the index naming them is committed.
QStringList takePending(const QString &appData, QVector<DocInfo> &records)
{
    QStringList taken;
    for (const PendingEntry &entry : pendingEntries(appData)) {
        const QString from = pendingRoot(appData) + entry.name + QLatin1Char('/');
        QVector<DocInfo> kept;
        taken << entry.name;
        if (!readPendingRecord(from, kept)) {
            qWarning().noquote() << LogColor::Warning << "resume store: dropping an unreadable entry" << from;
            continue;
        }
        if (savedMs(records, entry.key) > entry.madeMs)
            continue; // a newer state of the photo is in the index already
        const bool keeps = keepsState(kept, entry);
        if (keeps) {
            // Copied, not moved: the entry stays whole until the index naming it is committed.
            const QString folder = folderOf(appData, entry.key);
            const QString staged = folder + StateFile::FileName + QStringLiteral(".kept");
            if (!isInsideStore(appData, folder) || !QDir().mkpath(folder)) {
                taken.removeLast();
                continue;
            }
            QFile::remove(staged);
            if (!QFile::copy(from + StateFile::FileName, staged)
                || ::rename(QFile::encodeName(staged).constData(),
                            QFile::encodeName(folder + StateFile::FileName).constData()) != 0) {
                QFile::remove(staged);
                taken.removeLast();
                continue;
            }
        }
        dropRecords(records, entry.key);
        if (keeps)
            records.append(kept.at(0));
    }
    return taken;
}

// After the index naming them was committed: the entries taken go, and a photo they forgot
// loses its state file.
void finishPending(const QString &appData, const QStringList &taken, const QVector<DocInfo> &records)
{
    for (const QString &name : taken) {
        const QString key = name.left(32);
        if (savedMs(records, key) == std::numeric_limits<qint64>::min())
            clearFolder(appData, key, false);
        removePending(appData, name);
    }
}

bool isKeyLevelName(const QString &name)
{
    return name.size() == 2 && ResumeIndex::isValidHash(name + QString(30, QLatin1Char('0')));
}

// Deletes the photo folders no record names: states whose record another editor's store
// overwrote, or left by a store that ended before its record was written. Only folders shaped
// like a key are looked at, never through a link.
void sweepUnnamedFolders(const QString &appData, const QVector<DocInfo> &records)
{
    if (!OwnFolder::isInside(appData, appData + QStringLiteral("data")))
        return;
    QSet<QString> named;
    for (const DocInfo &record : records)
        named.insert(record.hash);
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden;
    QDir top(appData + QStringLiteral("data"));
    for (const QString &first : top.entryList(dirs)) {
        if (!isKeyLevelName(first))
            continue;
        QDir middle(top.filePath(first));
        for (const QString &second : middle.entryList(dirs)) {
            if (!isKeyLevelName(second))
                continue;
            const QDir last(middle.filePath(second));
            for (const QString &rest : last.entryList(dirs)) {
                const QString key = first + second + rest;
                if (ResumeIndex::isValidHash(key) && !named.contains(key))
                    clearFolder(appData, key, true);
            }
            middle.rmdir(second); // only when nothing is left in it
        }
        top.rmdir(first);
    }
}

bool isStale(const DocInfo &record, const QString &key, const QDateTime &fileTime,
             const QDateTime &now)
{
    if (record.hash == key && record.modified != fileTime)
        return true;
    return record.saved.addMonths(1) < now;
}

// Drops stale records and, with deleteFolders, deletes their folders.
void prune(const QString &appData, QVector<DocInfo> &records, const QString &key,
           const QDateTime &fileTime, const QDateTime &now, bool deleteFolders)
{
    for (int i = 0; i < records.size();) {
        if (isStale(records.at(i), key, fileTime, now)) {
            if (deleteFolders)
                clearFolder(appData, records.at(i).hash, true);
            records.removeAt(i);
        } else {
            ++i;
        }
    }
}

// `records` with the photo's record replaced by the one the store will hold.
void withHeldRecord(QVector<DocInfo> &records, const QString &key, const HeldState &held)
{
    dropRecords(records, key);
    if (!held.record.hash.isEmpty())
        records.append(held.record);
}

bool hasRecord(const QVector<DocInfo> &records, const QString &key)
{
    for (const DocInfo &record : records)
        if (record.hash == key)
            return true;
    return false;
}

} // namespace

QDataStream &operator<<(QDataStream &out, const DocInfo &info)
{
    QVariantMap map;
    map.insert(SavedKey, info.saved);
    map.insert(ModifiedKey, info.modified);
    map.insert(HashKey, info.hash);
    return out << map;
}

QDataStream &operator>>(QDataStream &in, DocInfo &info)
{
    if (!readRecord(in, info) && in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
    return in;
}

bool ResumeIndex::isValidHash(const QString &hash)
{
    if (hash.size() != 32)
        return false;
    for (const QChar c : hash) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QVector<DocInfo> ResumeIndex::read(const QByteArray &bytes)
{
    QVector<DocInfo> records;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return records;
    // The count is outside input: never trust it further than the bytes can hold.
    records.reserve(int(qMin<qint64>(count, bytesLeft(in) / MinRecordBytes)));
    for (quint32 i = 0; i < count; ++i) {
        DocInfo info;
        if (!readRecord(in, info))
            break;
        if (isValidHash(info.hash))
            records.append(info);
        else
            qDebug() << LogColor::Warning << "resume index: dropped a record with hash" << info.hash;
    }
    return records;
}

const std::function<void()> &ResumeIndex::lockedHook()
{
    return g_lockedHook;
}

void ResumeIndex::setLockedHook(std::function<void()> hook)
{
    g_lockedHook = std::move(hook);
}

QByteArray ResumeIndex::write(const QVector<DocInfo> &records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << records;
    return bytes;
}

bool Engine::checkFileEdited(QString path)
{
    return QFileInfo::exists(folderOf(m_appDataPath, ::pathKey(path)) + QStringLiteral("preset"));
}

bool Engine::saveDocument(Document *document)
{
    if (!document)
        return false;
    const QString key = ::pathKey(document->path);
    const QString index = indexPath(m_appDataPath);
    if (!isInsideStore(m_appDataPath, m_appDataPath + QStringLiteral("data/")))
        return false;
    QDir().mkpath(m_appDataPath + QStringLiteral("data/"));

    const bool modified = !document->preset.isEqual(document->initialPreset, false, true, false);
    // Unmodified, only the state the store held when the photo was opened is forgotten: one
    // another editor stored since is newer than anything this document knows.
    const QDateTime opened = document->resumeSaved;
    const QString folder = folderOf(m_appDataPath, key);
    DocInfo info;
    info.hash = key;
    info.modified = document->fileModified;
    info.saved = resumeNow.isValid() ? resumeNow : QDateTime::currentDateTime();
    const auto keepAside = [&](StoreProblem problem) {
        DocInfo aside = info;
        if (!modified)
            aside.saved = opened; // what the wish to forget is about
        const bool kept = (modified || opened.isValid())
            && spoolState(m_appDataPath, key, document, modified, aside);
        if (kept && modified) {
            document->resumeSaved = info.saved;
        } else if (!kept && (modified || opened.isValid())) {
            problem = writeProblem(m_appDataPath);
            qWarning().noquote() << LogColor::Warning << "resume store: could not keep the state of"
                                 << document->path;
        }
        retryPendingStates();
        // Forgetting later or not at all loses no edit: only a lost or delayed edit is told.
        if (modified)
            emit storeTrouble(QFileInfo(document->path).fileName(), kept, problem,
                              QDir::toNativeSeparators(m_appDataPath + QStringLiteral("data")));
        return false;
    };

    // The state file and its record are written in one hold of the lock, so another editor's
    // sweep never meets the one without the other.
    const ResumeStoreLock lock(m_appDataPath);
    if (!lock.held())
        return keepAside(lock.problem());
    QVector<DocInfo> records;
    IndexSnapshot snapshot;
    if (!loadIndex(index, records, snapshot))
        return keepAside(StoreProblem::CantWrite);
    if (ResumeIndex::lockedHook())
        ResumeIndex::lockedHook()();
    const QStringList taken = takePending(m_appDataPath, records);
    const bool forget = !modified && opened.isValid()
        && savedMs(records, key) == opened.toMSecsSinceEpoch();
    if (modified || forget)
        dropRecords(records, key);

    if (modified) {
        // The new state is written first: if that fails the old state and its record stay.
        if (!isInsideStore(m_appDataPath, folder) || !QDir().mkpath(folder)) {
            qDebug() << LogColor::Warning << "cant create" << folder;
            return keepAside(writeProblem(m_appDataPath));
        }
        if (!document->preset.toFile(folder, document))
            return keepAside(writeProblem(m_appDataPath));
        records.append(info);
    }
    if (!commitIndex(index, records, snapshot)) {
        return keepAside(unchangedSince(index, snapshot) ? writeProblem(m_appDataPath)
                                                         : StoreProblem::Busy);
    }
    finishPending(m_appDataPath, taken, records);
    // Only now that the index is committed: leftovers of the old state go.
    if (modified) {
        document->resumeSaved = info.saved;
        clearFolder(m_appDataPath, key, false, StateFile::FileName);
    } else if (forget && isInsideStore(m_appDataPath, folder)) {
        document->resumeSaved = QDateTime();
        QDir().mkpath(folder);
        clearFolder(m_appDataPath, key, false);
    }
    sweepUnnamedFolders(m_appDataPath, records);
    return modified;
}

QDateTime Engine::storedStateTime(const QString &path) const
{
    QVector<DocInfo> records;
    if (QFileInfo::exists(indexPath(m_appDataPath)))
        readIndex(indexPath(m_appDataPath), records);
    return heldState(m_appDataPath, records, ::pathKey(path)).record.saved;
}

bool Engine::storePendingStates()
{
    if (pendingEntries(m_appDataPath).isEmpty())
        return true;
    const ResumeStoreLock lock(m_appDataPath, false);
    if (!lock.held())
        return false;
    QVector<DocInfo> records;
    IndexSnapshot snapshot;
    if (!loadIndex(indexPath(m_appDataPath), records, snapshot))
        return false;
    const QStringList taken = takePending(m_appDataPath, records);
    if (!commitIndex(indexPath(m_appDataPath), records, snapshot))
        return false;
    finishPending(m_appDataPath, taken, records);
    return pendingEntries(m_appDataPath).isEmpty();
}

// States kept aside are stored as soon as the lock is free, tried from the event loop, less
// often the longer it stays taken.
void Engine::retryPendingStates(int delayMs)
{
    if (m_resumeRetrying && delayMs == 0)
        return;
    m_resumeRetrying = true;
    const int delay = delayMs > 0 ? delayMs : PendingRetryMs;
    QTimer::singleShot(delay, this, [this, delay] {
        if (storePendingStates()) {
            m_resumeRetrying = false;
            return;
        }
        retryPendingStates(qMin(delay * 2, PendingRetryMaxMs));
    });
}

bool Engine::canRestored(const QString &path)
{
    const QString key = ::pathKey(path);
    const QString index = indexPath(m_appDataPath);
    const ResumeStoreLock lock(m_appDataPath);
    QVector<DocInfo> records;
    IndexSnapshot snapshot;
    if (lock.held()) {
        // States kept aside count: they are stored here and now.
        if (!loadIndex(index, records, snapshot))
            return false;
        const QStringList taken = takePending(m_appDataPath, records);
        if (!taken.isEmpty() && commitIndex(index, records, snapshot))
            finishPending(m_appDataPath, taken, records);
        if (!snapshot.existed && taken.isEmpty()) {
            logCantOpen(index);
            return false;
        }
    } else {
        // States kept aside count as they will be taken in.
        const bool read = readIndex(index, records);
        const HeldState held = heldState(m_appDataPath, records, key);
        if (!read && held.record.hash.isEmpty())
            return false;
        withHeldRecord(records, key, held);
    }
    const QDateTime now = resumeNow.isValid() ? resumeNow : QDateTime::currentDateTime();
    prune(m_appDataPath, records, key, QFileInfo(path).lastModified(), now, lock.held());
    return hasRecord(records, key);
}

void Engine::restoreDocument(Document *document)
{
    if (!document)
        return;
    const QString key = ::pathKey(document->path);
    const QString index = indexPath(m_appDataPath);
    {
        // Without the lock the stored state is still read, but nothing is written or deleted:
        // another editor may be in the middle of its own change.
        const ResumeStoreLock lock(m_appDataPath);
        QVector<DocInfo> records;
        QString folder = folderOf(m_appDataPath, key);
        const QDateTime now = resumeNow.isValid() ? resumeNow : QDateTime::currentDateTime();
        if (lock.held()) {
            IndexSnapshot snapshot;
            if (!loadIndex(index, records, snapshot))
                return;
            const QStringList taken = takePending(m_appDataPath, records);
            if (!snapshot.existed && taken.isEmpty()) {
                logCantOpen(index);
                return;
            }
            prune(m_appDataPath, records, key, document->fileModified, now, true);
            if (!commitIndex(index, records, snapshot))
                return;
            finishPending(m_appDataPath, taken, records);
            sweepUnnamedFolders(m_appDataPath, records);
        } else {
            // A state kept aside is read where it waits.
            const bool read = readIndex(index, records);
            const HeldState held = heldState(m_appDataPath, records, key);
            if (!read && held.record.hash.isEmpty())
                return;
            withHeldRecord(records, key, held);
            if (!held.folder.isEmpty())
                folder = held.folder;
            prune(m_appDataPath, records, key, document->fileModified, now, false);
        }
        if (!hasRecord(records, key))
            return;
        document->preset = document->initialPreset;
        document->preset.fromFile(folder, document);
    }
    const QImage &main = document->preset.mainImg;
    document->initialPreset.cropPreset.rect = QRectF(0, 0, main.width(), main.height());
    emit setPreset(document->preset);

    // The rays layer is not stored: it is built again at full size from the restored state.
    if (document->preset.sunraysPreset.amount != 0 && m_raysGenerator) {
        computeFullRays(document);
        if (usesGpu())
            m_views.gpu->setRaysTexture(document->images[DocumentImage::Rays]);
    }
}
