#include "app/settingsguard.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/initext.h"
#include "app/logcolors.h"
#include "app/wholefile.h"

namespace SettingsGuard {

namespace {

// The settings text is read the way the toolkit reads it (IniText); only the decoding of streamed
// values is left out.
using IniText::readLine;
using IniText::unescapeKey;
using IniText::unescapeValue;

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
