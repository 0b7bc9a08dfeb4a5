#pragma once
// The search map: the phrases the function search offers for each of its built-in action ids,
// read from "searchMap/sm_<language>.json" or "searchMap/sm.json" next to the executable.
//
// The file only words the entries; the ids, their kinds and icons are built in here. Each id maps
// to an array of phrases; a value or category phrase may end in " [argument]".

#include <QByteArray>
#include <QString>
#include <QVector>

namespace SearchMap {

enum class Kind {
    Plain,    // opens a tool
    Value,    // opens a tool, then sets a number
    Category, // opens the effects, then selects a category by name
};

struct Id {
    const char *name;
    Kind kind;
    const char *icon;
};

// The 72 ids in registration order: the order of the completer's rows.
const QVector<Id> &ids();
// Index of an id in ids(), -1 when unknown.
int indexOf(const QString &name);

// A phrase split into what the field shows and its argument.
struct Phrase {
    QString display;
    // Value entries: the argument as a number (0 when absent, not a number or not finite).
    double number = 0.0;
    // Category entries: the argument text (empty when absent).
    QString argument;
};
Phrase splitPhrase(const QString &text, Kind kind);

// The number as an integer field stores it: truncated toward zero, within the int range.
int truncatedInt(double number);

struct Entry {
    int id = -1; // index into ids()
    Phrase phrase;
};

enum class ReadResult { Ok, CantOpen, BadJson };

// The map file for the interface language: the language's own when it exists, else "sm.json".
QString mapPath(const QString &language);

// Every entry of the map in registration order: ids in the order of ids(), phrases in file order.
// BadJson with the parser's message in `error` when the text is not a JSON document.
ReadResult parse(const QByteArray &json, QVector<Entry> &entries, QString *error = nullptr);
// Reads and parses the file; CantOpen with the file's error text in `error`.
ReadResult read(const QString &path, QVector<Entry> &entries, QString *error = nullptr);

} // namespace SearchMap
