#include "app/settingsguard.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QStandardPaths>

#include "app/logcolors.h"
#include "app/wholefile.h"

namespace SettingsGuard {

namespace {

// The toolkit's reading of its settings text, step by step the same: where a line ends, how a
// key and a value are unescaped, and which value becomes what. Only the decoding of streamed
// values is left out.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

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
        } else { // ';'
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

void unescapeKey(const QByteArray &key, int from, int to, QString &result)
{
    int i = from;
    while (i < to) {
        int ch = uchar(key.at(i));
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
        int numDigits = 2;
        int firstDigitPos = i + 1;
        if (key.at(i + 1) == 'U') {
            ++firstDigitPos;
            numDigits = 4;
        }
        if (firstDigitPos + numDigits > to) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        ch = key.mid(firstDigitPos, numDigits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ch);
        i = firstDigitPos + numDigits;
    }
}

void chopTrailingSpaces(QString &str, int limit)
{
    int n = str.size() - 1;
    QChar ch;
    while (n >= limit && ((ch = str.at(n)) == QLatin1Char(' ') || ch == QLatin1Char('\t')))
        str.truncate(n--);
}

// The value's text, or its list of texts (true).
bool unescapeValue(const QByteArray &str, int from, int to, QString &stringResult, QStringList &listResult)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    // Unsigned: a long run of escape digits wraps as the settings reader's own does, without overflow.
    uint escapeVal = 0;
    int i = from;
    char ch;
    int chopLimit;

StSkipSpaces:
    while (i < to && ((ch = str.at(i)) == ' ' || ch == '\t'))
        ++i;

StNormal:
    chopLimit = stringResult.size();
    while (i < to) {
        switch (str.at(i)) {
        case '\\':
            ++i;
            if (i >= to)
                goto end;
            ch = str.at(i++);
            for (const auto &code : escapeCodes) {
                if (ch == code[0]) {
                    stringResult += QLatin1Char(code[1]);
                    goto StNormal;
                }
            }
            if (ch == 'x') {
                escapeVal = 0;
                if (i >= to)
                    goto end;
                ch = str.at(i);
                if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'))
                    goto StHexEscape;
            } else if (ch >= '0' && ch <= '7') {
                escapeVal = ch - '0';
                goto StOctEscape;
            } else if (ch == '\n' || ch == '\r') {
                if (i < to) {
                    const char ch2 = str.at(i);
                    if ((ch2 == '\n' || ch2 == '\r') && ch2 != ch)
                        ++i;
                }
            }
            chopLimit = stringResult.size();
            break;
        case '"':
            ++i;
            currentValueIsQuoted = true;
            inQuotedString = !inQuotedString;
            if (!inQuotedString)
                goto StSkipSpaces;
            break;
        case ',':
            if (!inQuotedString) {
                if (!currentValueIsQuoted)
                    chopTrailingSpaces(stringResult, chopLimit);
                if (!isList) {
                    isList = true;
                    listResult.clear();
                }
                listResult.append(stringResult);
                stringResult.clear();
                currentValueIsQuoted = false;
                ++i;
                goto StSkipSpaces;
            }
            Q_FALLTHROUGH();
        default: {
            int j = i + 1;
            while (j < to) {
                ch = str.at(j);
                if (ch == '\\' || ch == '"' || ch == ',')
                    break;
                ++j;
            }
            for (int k = i; k < j; ++k)
                stringResult += QLatin1Char(str.at(k));
            i = j;
        }
        }
    }
    if (!currentValueIsQuoted)
        chopTrailingSpaces(stringResult, chopLimit);
    goto end;

StHexEscape:
    if (i >= to) {
        stringResult += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= 'a')
        ch -= 'a' - 'A';
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) {
        escapeVal <<= 4;
        escapeVal += ch <= '9' ? ch - '0' : ch - 'A' + 10;
        ++i;
        goto StHexEscape;
    }
    stringResult += QChar(escapeVal);
    goto StNormal;

StOctEscape:
    if (i >= to) {
        stringResult += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= '0' && ch <= '7') {
        escapeVal <<= 3;
        escapeVal += ch - '0';
        ++i;
        goto StOctEscape;
    }
    stringResult += QChar(escapeVal);
    goto StNormal;

end:
    if (isList)
        listResult.append(stringResult);
    return isList;
}

// The type id a streamed value begins with, as its stream version writes it.
quint32 streamedType(const QVariant &sample, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out << sample;
    QDataStream in(bytes);
    quint32 type = 0;
    in >> type;
    return type;
}

// Why one value may not stay; empty when it may.
QString refusal(const QString &value, bool inList, const Rule *rule)
{
    const unsigned extras = rule ? rule->extras : None;
    if (!value.startsWith(QLatin1Char('@')) || !value.endsWith(QLatin1Char(')')))
        return QString();
    const auto allowed = [&](unsigned extra, const char *what) {
        return (extras & extra) ? QString() : QStringLiteral("a value of type %1 is never stored here").arg(QLatin1String(what));
    };
    if (value.startsWith(QLatin1String("@ByteArray(")))
        return allowed(Bytes, "byte array");
    if (value.startsWith(QLatin1String("@Rect(")))
        return allowed(Rect, "rectangle");
    if (value.startsWith(QLatin1String("@Size(")))
        return allowed(Size, "size");
    if (value.startsWith(QLatin1String("@Point(")))
        return allowed(Point, "point");
    const bool dateTime = value.startsWith(QLatin1String("@DateTime("));
    if (!dateTime && !value.startsWith(QLatin1String("@Variant(")))
        return QString(); // text, "@String(...)" or "@Invalid()"
    const int offset = dateTime ? 10 : 9;
    if (value.size() - offset > MaxVariantBytes)
        return QStringLiteral("a streamed value of %1 bytes").arg(value.size() - offset);
    quint32 type = 0;
    for (int k = 0; k < 4; ++k) {
        const ushort c = offset + k < value.size() ? value.at(offset + k).unicode() : 0;
        if (c > 0xff)
            return QStringLiteral("a streamed value that is no byte string");
        type = (type << 8) | c;
    }
    if (!(extras & Variant) || inList
        || type != streamedType(rule->sample, dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0))
        return QStringLiteral("a streamed value of type %1 is never stored here").arg(type);
    return QString();
}

const Rule *ruleFor(const QVector<Rule> &rules, const QString &key)
{
    for (const Rule &rule : rules) {
        if (rule.key == key)
            return &rule;
        if (rule.key.endsWith(QLatin1String("/*"))) {
            const int group = rule.key.size() - 1; // with its "/"
            if (key.size() > group && key.startsWith(rule.key.leftRef(group))
                && key.indexOf(QLatin1Char('/'), group) < 0)
                return &rule;
        }
    }
    return nullptr;
}

void logDropped(const QString &path, const QStringList &dropped)
{
    for (const QString &entry : dropped)
        qWarning().noquote() << LogColor::Warning << "settings" << path << "dropped" << entry;
}

} // namespace

Result filter(const QByteArray &data, const QVector<Rule> &rules, bool unknownKeys)
{
    Result result;
    int dataPos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    int copied = 0;
    int lineStart = 0, lineLen = 0, equalsPos = 0;
    QString section;
    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (data.at(lineStart) == '[') {
            int idx = data.indexOf(']', lineStart);
            QByteArray name = (idx == -1 || idx >= lineStart + lineLen)
                ? data.mid(lineStart + 1, lineLen - 1)
                : data.mid(lineStart + 1, idx - lineStart - 1);
            name = name.trimmed();
            section.clear();
            if (name.compare("general", Qt::CaseInsensitive) != 0) {
                if (name.compare("%general", Qt::CaseInsensitive) == 0)
                    section = QString::fromLatin1(name.constData() + 1);
                else
                    unescapeKey(name, 0, name.size(), section);
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equalsPos == -1)
            continue; // a comment, or nothing the toolkit reads
        int keyEnd = equalsPos;
        char ch;
        while (keyEnd > lineStart && ((ch = data.at(keyEnd - 1)) == ' ' || ch == '\t'))
            --keyEnd;
        QString key = section;
        unescapeKey(data, lineStart, keyEnd, key);
        const Rule *rule = ruleFor(rules, key);

        QString why;
        if (lineLen > MaxValueBytes) {
            why = QStringLiteral("a value of %1 bytes").arg(lineLen);
        } else {
            QString text;
            QStringList list;
            if (unescapeValue(data, equalsPos + 1, lineStart + lineLen, text, list)) {
                for (const QString &element : list)
                    if (why.isEmpty())
                        why = refusal(element, true, rule);
            } else {
                why = refusal(text, false, rule);
            }
            if (why.isEmpty() && !rule && unknownKeys)
                why = QStringLiteral("a key the program does not store");
        }
        if (why.isEmpty())
            continue;
        result.dropped << key + QStringLiteral(": ") + why;
        result.bytes += data.mid(copied, lineStart - copied);
        copied = lineStart + lineLen;
    }
    result.bytes += data.mid(copied);
    return result;
}

bool cleanFile(const QString &path, const QVector<Rule> &rules, bool unknownKeys)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return true;
    if (info.size() > MaxFileBytes) {
        const QString aside = path + QStringLiteral(".too-large");
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        qWarning().noquote() << LogColor::Warning << "settings" << path << "of" << info.size()
                             << "bytes is no settings file of this program;"
                             << (moved ? QStringLiteral("set aside as ") + aside : QStringLiteral("could not set it aside"));
        return moved;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << LogColor::Warning << "settings" << path << "unreadable:" << file.errorString();
        return true; // the toolkit cannot read it either
    }
    const Result result = filter(file.read(MaxFileBytes), rules, unknownKeys);
    file.close();
    if (result.dropped.isEmpty())
        return true;
    logDropped(path, result.dropped);
    // The file is replaced only by a complete new one.
    QString error;
    if (!WholeFile::write(path, result.bytes, &error)) {
        qWarning().noquote() << LogColor::Warning << "settings" << path << "could not be rewritten:" << error;
        return false;
    }
    return true;
}

void cleanUserFiles(const QString &organization, const QString &application, const QVector<Rule> &rules)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + organization + QLatin1Char('/');
    const QString own = folder + application + QStringLiteral(".conf");
    if (!cleanFile(own, rules)) {
        // The toolkit would decode what could not be dropped: the file is set aside instead.
        QFile::rename(own, own + QStringLiteral(".unsafe"));
    }
    const QString shared = folder + organization + QStringLiteral(".conf");
    if (!cleanFile(shared, rules, false))
        QFile::rename(shared, shared + QStringLiteral(".unsafe"));
}

const QVector<Rule> &editorRules()
{
    static const QVector<Rule> rules = [] {
        QVector<Rule> r;
        for (const char *key :
             {"lastSave", "openRecent", "CountRuns", "lastBatch", "SocialPollCount", "MediaWidgetArrow",
              "previewWidgetVisible", "ColorizeQuality", "lang", "CheckGpuWindow", "PatchTutorCount",
              "infoFrameBlink", "fgExtractLastPath", "clipartLastPath", "lutLastPath", "firstRun",
              "ReviewNoShow", "KelvorNewsLastId", "KelvorNewsCheck", "SocialDialog", "CheckUpdatesCount",
              "LastVerCheckUpdates", "ReviewShow5Days", "SplashCycles", "lastSearch",
              "Preferences/useGpu", "Preferences/spotRemovalMarkers", "Preferences/healingBrushMarkers",
              "Preferences/curveAllChannel", "MainWindow/maximized", "NoticeSites/Product",
              "NoticeSites/Maker", "NoticeSites/Probe",
              // Groups whose keys are made from texts.
              "NewSticker/*", "YesNoDialog/*", "PopupArrow/*", "Popup/*", "Tutorial/*", "CheckPlugins/*",
              "MediaInfoDialog/*",
              // The print program's, in the editor's file.
              "PrintDlg_WS", "PrintDlg_W", "PrintDlg_H", "PrintDlg_Markers", "PrintDlg_FieldTop",
              "PrintDlg_FieldRight", "PrintDlg_FieldLeft", "PrintDlg_FieldBottom", "PrintDlg_FieldOffset",
              "PrintDlg_Format", "PrintDlg_Dpi", "PrintDlg_Orientation", "PrintDlg_SaveFolder"})
            r.append({QString::fromLatin1(key), None, QVariant()});
        r.append({QStringLiteral("MainWindow/geometry"), Rect, QVariant()});
        r.append({QStringLiteral("ColorDialog/geometry"), Rect, QVariant()});
        r.append({QStringLiteral("ColorDialog/customColors"), Bytes, QVariant()});
        r.append({QStringLiteral("SkinTonePickerWidget/SkinToneWidget.currPos"), Variant, QVariant(0.0f)});
        r.append({QStringLiteral("SkinTonePickerWidget/SkinLightningWidget.currPos"), Variant, QVariant(QPointF())});
        for (const char *key : {"KelvorLastNews", "CheckUpdate", "LastReviewDate"})
            r.append({QString::fromLatin1(key), Variant, QVariant(QDateTime())});
        return r;
    }();
    return rules;
}

const QVector<Rule> &printRules()
{
    static const QVector<Rule> rules{{QStringLiteral("WriteLogDll"), None, QVariant()}};
    return rules;
}

} // namespace SettingsGuard
