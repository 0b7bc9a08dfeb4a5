/*
 * Turns the bytes of an INI settings text into a map of QVariants, and such a map back into bytes.
 * For reading, readLine cuts the data into lines, unescapeKey and unescapeValue undo the escapes,
 * and textToVariant or listToVariant gives the texts their types. For writing, the keys are
 * regrouped into sections, variantToText makes the texts and escapeText reduces them to ASCII. The
 * two directions mirror each other, so a prefix, escape or stream version changed in one has to
 * change in the other. Nothing is remembered between calls: position, section and codec are held
 * by the caller.
 */
#include "app/initext.h"

#include <QDataStream>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTextCodec>

namespace IniText {

namespace {

const char HexDigits[] = "0123456789ABCDEF";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes at which readLine has to decide something; its inner loop runs over the others.
bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// Never cuts below limit, which unescapeValue sets to the length reached after the last escape, so
// blanks made by an escape survive. With "x\x20" and two plain blanks the limit is 2: the length
// goes from 4 to 2 and the escaped blank stays.
void chopTrailingSpaces(QString &str, int limit)
{
    int n = str.size() - 1;
    while (n >= limit && (str.at(n) == QLatin1Char(' ') || str.at(n) == QLatin1Char('\t')))
        str.truncate(n--);
}

// The numbers between the parentheses of "@Rect(1 2 3 4)", split at single spaces.
QStringList arguments(const QString &text, int open)
{
    QStringList result;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            // Two spaces in a row give an empty item: "@Size(3  4)" yields three items, so
            // textToVariant finds the wrong count and keeps the text as it is.
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// Appends one text to out, which may already hold the key and earlier list entries; start marks
// where this text begins, so the quoting at the end looks at and wraps this part only.
void escapeText(const QString &text, QByteArray &out)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const int start = out.size();
    for (const QChar qc : text) {
        const uint ch = qc.unicode();
        // Outside quotes readLine would end the line at a semicolon, and unescapeValue would split
        // the value at a comma.
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // "\x4" followed by "1" would read back as "\x41".
        if (escapeNextIfDigit
            && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            out += "\\x" + QByteArray::number(ch, 16);
            // The flag stays set, because this digit was itself written as an open-ended hex
            // escape: after a null, "12" becomes "\x31\x32".
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        // The reader takes octal digits for as long as they come, so a digit after "\0" would be
        // drawn into the same escape.
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            // Works on UTF-16 units, so the output is pure ASCII and reads back the same with or
            // without a codec. U+00E9 becomes "\xe9"; a character outside the basic plane becomes
            // two escapes, one for each surrogate.
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                out += char(ch);
            }
        }
    }
    // The reader drops plain blanks at both ends of an unquoted value, so these need quotes too.
    // An empty text writes nothing and gets none.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

// Leaves dataPos on the byte that ended the line, not after it; the next call skips it as leading
// space or as the start of a comment. The length is 0 only when the data has run out, which is
// what ends the loop in read.
bool readLine(const QByteArray &data, int &dataPos, int &lineStart, int &lineLen, int &equalsPos)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = dataPos;
    while (lineStart < dataLen && isSpace(data.at(lineStart)))
        ++lineStart;
    int i = lineStart;
    while (i < dataLen) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == dataLen)
                goto done;
            ch = data.at(i);
        }
        ++i;
        if (ch == '=') {
            // Later equals signs belong to the value, so only the first one outside quotes counts.
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            // The escaped byte is stepped over unseen, so an escaped quote does not toggle
            // inQuotes and an escaped line end continues the line. CR LF or LF CR counts as one
            // line end.
            if (i < dataLen) {
                const char c1 = data.at(i++);
                if (i < dataLen) {
                    const char c2 = data.at(i);
                    if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';' starts a comment
            // A semicolon that opens the line starts a comment: it is skipped with the blank space
            // after it, and the line begins anew there. Further in, it ends the line: "a=1;note"
            // gives "a=1" now, and the next call skips ";note".
            if (i == lineStart + 1) {
                while (i < dataLen && (ch = data.at(i)) != '\n' && ch != '\r')
                    ++i;
                while (i < dataLen && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

// Undoes escapeKey: a backslash is the group separator, "%20" a space and "%U20AC" the single unit
// U+20AC. Bytes that are not escaped are taken as Latin-1, whatever codec the values use.
void unescapeKey(const QByteArray &data, int from, int to, QString &result)
{
    int i = from;
    while (i < to) {
        int ch = uchar(data.at(i));
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(char(ch));
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (data.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        // An escape cut short by the end of the key leaves ok false; the percent sign is then kept
        // as text and reading resumes right after it.
        if (first + digits <= to)
            ch = data.mid(first, digits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ch);
        i = first + digits;
    }
}

// A state machine whose labels are its states. It appends to text without clearing it, so the
// caller passes an empty one, and it touches list only at the first comma outside quotes. On
// false, list may still hold an earlier key's entries. Example: a, "b " gives the list "a" and "b
// " with its trailing blank, as a quoted entry is not trimmed.
bool unescapeValue(const QByteArray &str, int from, int to, QString &text, QStringList &list, QTextCodec *codec)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    // Unsigned: a long run of escape digits wraps instead of overflowing.
    uint escapeVal = 0;
    int i = from;
    char ch;
    int chopLimit;

StSkipSpaces:
    while (i < to && ((ch = str.at(i)) == ' ' || ch == '\t'))
        ++i;

StNormal:
    chopLimit = text.size();
    while (i < to) {
        switch (str.at(i)) {
        case '\\':
            ++i;
            if (i >= to)
                goto end;
            ch = str.at(i++);
            for (const auto &code : escapeCodes) {
                if (ch == code[0]) {
                    text += QLatin1Char(code[1]);
                    goto StNormal;
                }
            }
            // When no hex digit follows, nothing is added. Any other unknown escape is dropped in
            // the same way, the backslash along with its character.
            if (ch == 'x') {
                escapeVal = 0;
                if (i >= to)
                    goto end;
                ch = str.at(i);
                if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'))
                    goto StHexEscape;
            } else if (ch >= '0' && ch <= '7') {
                escapeVal = uint(ch - '0');
                goto StOctEscape;
            } else if (ch == '\n' || ch == '\r') {
                // An escaped line end adds nothing to the text; the second byte of a CR LF pair
                // goes with it.
                if (i < to) {
                    const char ch2 = str.at(i);
                    if ((ch2 == '\n' || ch2 == '\r') && ch2 != ch)
                        ++i;
                }
            }
            chopLimit = text.size();
            break;
        case '"':
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Blanks after the closing quote are not part of the value.
            if (!inQuotes)
                goto StSkipSpaces;
            break;
        case ',':
            if (!inQuotes) {
                if (!quoted)
                    chopTrailingSpaces(text, chopLimit);
                if (!isList) {
                    isList = true;
                    list.clear();
                }
                list.append(text);
                text.clear();
                quoted = false;
                ++i;
                goto StSkipSpaces;
            }
            Q_FALLTHROUGH();
        default: {
            // Takes a whole run in one go, starting with the current byte, which may be a comma
            // inside quotes. The run ends only at ASCII bytes, so a multi-byte UTF-8 character is
            // never split between two calls of the codec.
            int j = i + 1;
            while (j < to) {
                ch = str.at(j);
                if (ch == '\\' || ch == '"' || ch == ',')
                    break;
                ++j;
            }
            if (codec) {
                text += codec->toUnicode(str.constData() + i, j - i);
            } else {
                for (int k = i; k < j; ++k)
                    text += QLatin1Char(str.at(k));
            }
            i = j;
        }
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    goto end;

// Takes digits without a limit, and QChar keeps the low 16 bits. For "\x41" the value goes from 4
// to 4 * 16 + 1 = 65, the letter A.
StHexEscape:
    if (i >= to) {
        text += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= 'a')
        ch -= 'a' - 'A';
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) {
        escapeVal <<= 4;
        escapeVal += uint(ch <= '9' ? ch - '0' : ch - 'A' + 10);
        ++i;
        goto StHexEscape;
    }
    text += QChar(escapeVal);
    goto StNormal;

// The first digit is already in escapeVal. For "\101" it goes 1, 8, 65, again the letter A.
StOctEscape:
    if (i >= to) {
        text += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= '0' && ch <= '7') {
        escapeVal <<= 3;
        escapeVal += uint(ch - '0');
        ++i;
        goto StOctEscape;
    }
    text += QChar(escapeVal);
    goto StNormal;

end:
    if (isList)
        list.append(text);
    return isList;
}

// A text with an unknown prefix, or with the wrong count of numbers, falls through to the end and
// is returned unchanged.
QVariant textToVariant(const QString &s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        // Eleven characters of prefix and the closing parenthesis, twelve in all, are cut off.
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return s.midRef(11, s.size() - 12).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8, s.size() - 9);
        const bool dateTime = s.startsWith(QLatin1String("@DateTime("));
        if (dateTime || s.startsWith(QLatin1String("@Variant("))) {
            // Latin-1 turns each character back into the one byte it stood for. The closing
            // parenthesis stays at the end of the bytes; the stream reads just the value before
            // it.
            QByteArray bytes = s.midRef(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = arguments(s, 5);
            if (a.size() == 4)
                return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList a = arguments(s, 5);
            if (a.size() == 2)
                return QSize(a[0].toInt(), a[1].toInt());
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList a = arguments(s, 6);
            if (a.size() == 2)
                return QPoint(a[0].toInt(), a[1].toInt());
        } else if (s == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    // A doubled @ marks a plain text that begins with one; variantToText adds the extra sign.
    if (s.startsWith(QLatin1String("@@")))
        return s.mid(1);
    return s;
}

QVariant listToVariant(const QStringList &list)
{
    QStringList texts = list;
    for (int i = 0; i < texts.size(); ++i) {
        if (!texts.at(i).startsWith(QLatin1Char('@')))
            continue;
        if (texts.at(i).startsWith(QLatin1String("@@"))) {
            texts[i].remove(0, 1);
            continue;
        }
        // One typed entry makes every entry a value of its own.
        QVariantList values;
        values.reserve(list.size());
        // Goes back to the untouched list, as textToVariant strips the doubled @ itself. An entry
        // "@@Size(1 2)" already stripped in texts would turn into a QSize here.
        for (const QString &text : list)
            values.append(textToVariant(text));
        return values;
    }
    return texts;
}

// Escapes everything that could be mistaken for syntax, such as the equals sign, brackets, blanks
// and the backslash. A space, 32, gives 32 / 16 = 2 and 32 % 16 = 0, hence "%20"; U+20AC gives
// "%U20AC", always four digits.
void escapeKey(const QString &key, QByteArray &out)
{
    for (const QChar qc : key) {
        uint ch = qc.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += HexDigits[ch / 16];
            out += HexDigits[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigits[(ch >> shift) & 0xF];
        }
    }
}

QString variantToText(const QVariant &v)
{
    switch (int(v.type())) {
    case QVariant::Invalid:
        return QStringLiteral("@Invalid()");
    case QVariant::ByteArray: {
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    // Numbers and booleans are written bare, so they read back as texts: 5 returns as "5", and
    // whoever reads the map converts it.
    case QVariant::String:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::Bool:
    case QVariant::Double:
    case QVariant::KeySequence: {
        QString result = v.toString();
        if (result.contains(QChar::Null))
            return QLatin1String("@String(") + result + QLatin1Char(')');
        if (result.startsWith(QLatin1Char('@')))
            result.prepend(QLatin1Char('@'));
        return result;
    }
    case QVariant::Rect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QVariant::Size: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QVariant::Point: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = v.type() == QVariant::DateTime;
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            // The same versions as in textToVariant; the stream does not record its version, so
            // both sides have to agree.
            s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(a.constData(), a.size())
               + QLatin1Char(')');
    }
    }
}

void escapeValue(const QVariant &value, QByteArray &out)
{
    // A one-entry list is written as one streamed value: a plain text would read back as a text.
    if (value.type() == QVariant::StringList || (value.type() == QVariant::List && value.toList().size() != 1)) {
        const QVariantList values = value.toList();
        if (values.isEmpty()) {
            out += "@Invalid()"; // an empty list reads back as one
            return;
        }
        for (int i = 0; i < values.size(); ++i) {
            if (i != 0)
                out += ", ";
            // Each entry is quoted on its own, so a comma inside one does not split it. The blank
            // after the separating comma is skipped on reading.
            escapeText(variantToText(values.at(i)), out);
        }
        return;
    }
    escapeText(variantToText(value), out);
}

// A malformed line makes the result false but does not stop the reading: map still receives the
// other entries. Of two lines with the same key, the later one wins.
bool read(const QByteArray &data, QMap<QString, QVariant> &map)
{
    bool ok = true;
    int dataPos = 0;
    QTextCodec *codec = nullptr;
    // Values count as UTF-8 only when the data opens with the byte order mark, three bytes long;
    // otherwise they are Latin-1.
    if (data.startsWith("\xef\xbb\xbf")) {
        codec = QTextCodec::codecForName("UTF-8");
        dataPos = 3;
    }
    QString section;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    QStringList list;
    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        const char first = data.at(lineStart);
        if (first == '[') {
            QByteArray name;
            const int close = data.indexOf(']', lineStart);
            // The bracket found may belong to a later line. An unclosed header still opens a
            // section, named by the rest of its line.
            if (close == -1 || close >= lineStart + lineLen) {
                ok = false;
                name = data.mid(lineStart + 1, lineLen - 1);
            } else {
                name = data.mid(lineStart + 1, close - lineStart - 1);
            }
            name = name.trimmed();
            section.clear();
            if (qstricmp(name.constData(), "general") == 0)
                continue; // the keys outside any group
            if (qstricmp(name.constData(), "%general") == 0)
                section = QLatin1String(name.constData() + 1);
            else
                unescapeKey(name, 0, name.size(), section);
            section += QLatin1Char('/');
            continue;
        }
        if (equalsPos == -1) {
            if (first != ';')
                ok = false;
            continue;
        }
        int keyEnd = equalsPos;
        while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        QString key = section;
        unescapeKey(data, lineStart, keyEnd, key);
        QString text;
        const bool isList = unescapeValue(data, equalsPos + 1, lineStart + lineLen, text, list, codec);
        map.insert(key, isList ? listToVariant(list) : textToVariant(text));
    }
    return ok;
}

QByteArray write(const QMap<QString, QVariant> &map)
{
    // Groups in name order, the keys outside any group first, each group's keys in name order:
    // the order the toolkit writes a new file in.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Only the first slash separates the group: "a/b/c" goes to section "a" as key "b/c",
        // written "b\c".
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    bool firstSection = true;
    // The empty name sorts first, which puts the ungrouped keys at the top. In the flat map an
    // ungrouped "b" would fall between "a/x" and "c/y".
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        QByteArray header;
        escapeKey(s.key(), header);
        if (header.isEmpty())
            header = "[General]";
        else if (qstricmp(header.constData(), "general") == 0)
            header = "[%General]"; // a group of that name, not the keys outside any
        else
            header = '[' + header + ']';
        if (!firstSection)
            out += '\n';
        firstSection = false;
        out += header + '\n';
        for (auto k = s.value().constBegin(); k != s.value().constEnd(); ++k) {
            escapeKey(k.key(), out);
            out += '=';
            escapeValue(k.value(), out);
            out += '\n';
        }
    }
    return out;
}

} // namespace IniText
