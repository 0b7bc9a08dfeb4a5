#pragma once
// The index of the resume store ("data/data" below the application-data folder): one record
// per photo whose edit state is kept, streamed as a QDataStream of version 7.

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

struct DocInfo {
    QDateTime modified; // the photo file's modification time when it was opened
    QDateTime saved;    // when the state was stored
    QString hash;       // pathKey (app/pathkey.h) of the photo's path
};

// One record as a variant map with the keys "saved", "modified" and "hash".
QDataStream &operator<<(QDataStream &out, const DocInfo &info);
QDataStream &operator>>(QDataStream &in, DocInfo &info);

namespace ResumeIndex {

// True for exactly 32 lower-case hexadecimal digits: the only hash that may name a folder.
bool isValidHash(const QString &hash);

// Reads the index as far as it is intact. Counts are checked against the bytes left, values
// other than text and date-times end the reading, and records without a valid hash are dropped.
QVector<DocInfo> read(const QByteArray &bytes);
QByteArray write(const QVector<DocInfo> &records);

// Called by a store of a document while it holds the lock, after reading the index; empty by
// default. Lets a test hold the store as a slow editor would.
const std::function<void()> &lockedHook();
void setLockedHook(std::function<void()> hook);

} // namespace ResumeIndex
