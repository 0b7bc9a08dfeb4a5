#pragma once
// The toolkit's settings text (its INI format), read and written the way the toolkit itself does,
// step by step: where a line ends, how keys and values are escaped, and which value becomes what
// text. Files written with it are read by every version of both programs and by the toolkit's own
// INI reader, and the other way round.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTextCodec;

namespace IniText {

// The next line of `data` from `dataPos` (which it advances): its start, length and the position
// of its first '=' outside quotes (-1 when none). False at the end of the data.
bool readLine(const QByteArray &data, int &dataPos, int &lineStart, int &lineLen, int &equalsPos);
// Appends the key (or section name) written in data[from, to) to `result`.
void unescapeKey(const QByteArray &data, int from, int to, QString &result);
// The value written in data[from, to): its text in `text`, or its texts in `list` (true). Bytes
// are decoded by `codec`, Latin-1 without one.
bool unescapeValue(const QByteArray &data, int from, int to, QString &text, QStringList &list,
                   QTextCodec *codec = nullptr);
// The value a text or a list of texts stands for ("@Rect(...)", "@Variant(...)" ...).
QVariant textToVariant(const QString &text);
QVariant listToVariant(const QStringList &list);

// The text of a key or section name, and of a value.
void escapeKey(const QString &key, QByteArray &out);
void escapeValue(const QVariant &value, QByteArray &out);
QString variantToText(const QVariant &value);

// A whole file: "group/key" to value, as QSettings hands them to a format.
bool read(const QByteArray &data, QMap<QString, QVariant> &map);
QByteArray write(const QMap<QString, QVariant> &map);

} // namespace IniText
