#pragma once
// The settings files are read by the toolkit, which decodes every value of a group as soon as
// one key of it is asked for, and writes them all back: a value that says it is a list of two
// billion entries or a picture of 16000 x 16000 would end or stall both programs at every start.
// The files are checked first, as text: only what could stall, crash or exhaust the reader is
// dropped (and logged) before anything decodes it; every other entry stays as it was, whoever
// wrote it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SettingsGuard {

// A streamed value larger than this is never one of the programs' own.
constexpr int MaxVariantBytes = 512;
// A value (one line) longer than this is never one of the programs' own.
constexpr int MaxValueBytes = 65536;
// A settings file larger than this is set aside whole.
constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
// Values (an entry, or each element of a list) after this many in one file are dropped: the
// toolkit holds each value several times over and parses the whole file again whenever it is
// not cached, so a few hundred thousand keys cost seconds and hundreds of MB at every start.
constexpr int MaxValues = 10000;

struct Result {
    QByteArray bytes;     // the file without the dropped entries
    QStringList dropped;  // "key: reason" for each dropped entry (one line for those over the count)
};

// The file's text without the entries that could stall, crash or exhaust the reader: streamed
// values of types that can ask for any amount of memory, or that are not finite; rectangles
// whose corners lie beyond the coordinate range; values too long; values beyond MaxValues.
Result filter(const QByteArray &bytes);

// Checks the file at `path` (a missing one is fine): drops what `filter` drops, logs it and
// writes the rest back in its place; a file too large to be the programs' own is renamed aside.
// False when something had to be dropped but the file could not be rewritten (or set aside): it
// stays as it is, and the settings format (SettingsFormat) reads it without those entries.
bool cleanFile(const QString &path);

// The user's settings files, checked before the program opens any: "<organization>/<name>.conf"
// for each of `names`, and the organisation-wide fallback "<organization>.conf" beside that
// folder.
void cleanUserFiles(const QString &organization, const QStringList &names);

} // namespace SettingsGuard
