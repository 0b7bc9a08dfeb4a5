#pragma once
// The settings files are read by the toolkit, which decodes every value of a group as soon as
// one key of it is asked for, and writes them all back: a value that says it is a list of two
// billion entries or a picture of 16000 x 16000 would end or stall both programs at every start.
// The files are checked first, as text: entries under keys the programs never store, or of value
// types they never write there, are dropped (and logged) before anything decodes them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace SettingsGuard {

// What one key (or, ending in "/*", every key of one group) may hold besides plain text,
// numbers and lists of them.
enum Extra : unsigned {
    None = 0,
    Bytes = 1,    // "@ByteArray(...)"
    Rect = 2,     // "@Rect(...)"
    Size = 4,     // "@Size(...)"
    Point = 8,    // "@Point(...)"
    Variant = 16, // a streamed value of the type of `sample` only
};

struct Rule {
    QString key; // "Group/key", "key", or "Group/*"
    unsigned extras = None;
    QVariant sample; // with Variant: a value of the one type allowed
};

// The editor's "Tessaro.conf", which the print program shares.
const QVector<Rule> &editorRules();
// The print program's own "Vardeno.conf".
const QVector<Rule> &printRules();

// A streamed value larger than this is never one of the programs' own.
constexpr int MaxVariantBytes = 512;
// A value (one line) longer than this is never one of the programs' own.
constexpr int MaxValueBytes = 65536;
// A settings file larger than this is set aside whole.
constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;

struct Result {
    QByteArray bytes;     // the file without the dropped entries
    QStringList dropped;  // "key: reason" for each dropped entry
};

// The file's text without the entries `rules` do not allow. With `unknownKeys` false, entries
// under keys no rule names are kept unless they hold a streamed value (a file other programs
// share, whose plain values are theirs).
Result filter(const QByteArray &bytes, const QVector<Rule> &rules, bool unknownKeys = true);

// Checks the file at `path` (a missing one is fine): drops what `filter` drops, logs it and
// writes the rest back in its place; a file too large to be the programs' own is renamed aside.
// False when something had to be dropped but the file could not be rewritten.
bool cleanFile(const QString &path, const QVector<Rule> &rules, bool unknownKeys = true);

// The user's settings files of the organisation's folder for these names, checked before the
// program opens any: "<application>.conf" with `rules`, and the organisation-wide fallback file
// for streamed values only.
void cleanUserFiles(const QString &organization, const QString &application, const QVector<Rule> &rules);

} // namespace SettingsGuard
