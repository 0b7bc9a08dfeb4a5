// The resume store: the edit state of photos the user worked on, kept below the application-data
// folder so that reopening a photo can continue where the user stopped. The index "data/data"
// lists the stored photos; each has a folder "data/xx/yy/<28 hex>/" holding its state file.
// Editors sharing one home share the store: each reads, changes and writes the index, and deletes
// photo folders, only while holding the lock file "data/data.lock".

#include "engine/engine.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QVariantMap>

#include <algorithm>

#include "app/logcolors.h"
#include "app/pathkey.h"
#include "engine/resumeindex.h"
#include "render/rays.h"

namespace {

const QString HashKey = QStringLiteral("hash");
const QString ModifiedKey = QStringLiteral("modified");
const QString SavedKey = QStringLiteral("saved");

// A lock older than this is taken over even when its editor still runs (one that ended is
// recognised at once): the locked work is a few small files.
constexpr int ResumeStaleLockMs = 30000;
// Waiting for the lock is a short sleep between tries rather than Qt's doubling one, so a store
// follows another editor's release at once.
constexpr int ResumeLockPollMs = 10;
int g_resumeLockWait = 5000;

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

bool readIndex(const QString &path, QVector<DocInfo> &records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logCantOpen(path);
        return false;
    }
    records = ResumeIndex::read(file.readAll());
    return true;
}

// The old index stays whole until the new one is complete.
bool writeIndex(const QString &path, const QVector<DocInfo> &records)
{
    const QByteArray bytes = ResumeIndex::write(records);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logCantOpen(path);
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << LogColor::Warning << "cant write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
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
    if (root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))) {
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

// Held for the lifetime of the object when it could be taken in time.
class ResumeStoreLock {
public:
    ResumeStoreLock(const QString &appData, int waitMs)
        : m_path(appData + QStringLiteral("data/data.lock"))
        , m_file(m_path)
    {
        QDir().mkpath(appData + QStringLiteral("data"));
        m_file.setStaleLockTime(ResumeStaleLockMs);
        QElapsedTimer waited;
        waited.start();
        while (!(m_held = m_file.tryLock(0))) {
            if (m_file.error() != QLockFile::LockFailedError || waited.elapsed() >= waitMs)
                break;
            QThread::msleep(ResumeLockPollMs);
        }
        if (!m_held)
            qWarning().noquote() << LogColor::Warning << "resume store is locked by another editor:"
                                 << m_path << "error" << int(m_file.error());
    }
    ResumeStoreLock(const ResumeStoreLock &) = delete;
    ResumeStoreLock &operator=(const ResumeStoreLock &) = delete;

    bool held() const { return m_held; }

private:
    QString m_path;
    QLockFile m_file;
    bool m_held = false;
};

bool isKeyLevelName(const QString &name)
{
    return name.size() == 2 && ResumeIndex::isValidHash(name + QString(30, QLatin1Char('0')));
}

// Deletes the photo folders no record names: states whose record another editor's store
// overwrote, or left by a store that ended before its record was written. Only folders shaped
// like a key are looked at, never through a link.
void sweepUnnamedFolders(const QString &appData, const QVector<DocInfo> &records)
{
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

int ResumeIndex::lockWait()
{
    return g_resumeLockWait;
}

void ResumeIndex::setLockWait(int ms)
{
    g_resumeLockWait = ms;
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
    QDir().mkpath(m_appDataPath + QStringLiteral("data/"));

    // The state file and its record are written in one hold of the lock, so another editor's
    // sweep never meets the one without the other. Without the lock the state is still stored
    // (closing must not lose it), as before: only other folders are left alone.
    const ResumeStoreLock lock(m_appDataPath, ResumeIndex::lockWait());
    QVector<DocInfo> records;
    if (QFileInfo::exists(index) && !readIndex(index, records))
        return false;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&key](const DocInfo &r) { return r.hash == key; }),
                  records.end());

    const bool modified = !document->preset.isEqual(document->initialPreset, false, true, false);
    const QString folder = folderOf(m_appDataPath, key);
    if (modified) {
        // The new state is written first: if that fails the old state and its record stay.
        if (!QDir().mkpath(folder)) {
            qDebug() << LogColor::Warning << "cant create" << folder;
            return false;
        }
        if (!document->preset.toFile(folder, document))
            return false;
        DocInfo info;
        info.hash = key;
        info.modified = document->fileModified;
        info.saved = resumeNow.isValid() ? resumeNow : QDateTime::currentDateTime();
        records.append(info);
    }
    if (!writeIndex(index, records))
        return false;
    // Only now that the index is committed: leftovers of the old state go.
    if (modified) {
        clearFolder(m_appDataPath, key, false, QStringLiteral("preset"));
    } else {
        QDir().mkpath(folder);
        clearFolder(m_appDataPath, key, false);
    }
    if (lock.held())
        sweepUnnamedFolders(m_appDataPath, records);
    return modified;
}

bool Engine::canRestored(const QString &path)
{
    const QString key = ::pathKey(path);
    const ResumeStoreLock lock(m_appDataPath, ResumeIndex::lockWait());
    QVector<DocInfo> records;
    if (!readIndex(indexPath(m_appDataPath), records))
        return false;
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
        const ResumeStoreLock lock(m_appDataPath, ResumeIndex::lockWait());
        QVector<DocInfo> records;
        if (!readIndex(index, records))
            return;
        const QDateTime now = resumeNow.isValid() ? resumeNow : QDateTime::currentDateTime();
        prune(m_appDataPath, records, key, document->fileModified, now, lock.held());
        if (lock.held()) {
            if (!writeIndex(index, records))
                return;
            sweepUnnamedFolders(m_appDataPath, records);
        }
        if (!hasRecord(records, key))
            return;
        document->preset = document->initialPreset;
        document->preset.fromFile(folderOf(m_appDataPath, key), document);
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
