/*
 * Cuts out of settings text the entries whose decoding could exhaust or break the reader, and
 * leaves the bytes of the others as they are. filter walks the lines and unescapes each value, and
 * refusal picks a test by the value's prefix; an empty reason means the entry stays.
 * cleanUserFiles runs cleanFile on each file, which writes it back only when filter has dropped
 * something. filter keeps no state between calls, so SettingsFormat::read can apply it again to
 * what it reads.
 */
#include "app/settingsguard.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QStandardPaths>
#include <QVariant>
#include <QVector>

#include <climits>
#include <cmath>
#include <initializer_list>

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
    // Type ids are numbered differently between stream versions, so the sample is written in the
    // version asked for; the id is the first quint32 of the stream.
    out.setVersion(version);
    out << sample;
    QDataStream in(bytes);
    quint32 type = 0;
    in >> type;
    return type;
}

// Streamed types of a fixed size: decoding one can ask for no more memory than it holds.
bool fixedSizeType(quint32 type, QDataStream::Version version)
{
    static const auto types = [](QDataStream::Version v) {
        QVector<quint32> ids;
        for (const QVariant &sample :
             {QVariant(), QVariant(false), QVariant(0), QVariant(0u), QVariant(qlonglong(0)), QVariant(qulonglong(0)),
              QVariant(0.0), QVariant(0.0f), QVariant(QDate()), QVariant(QTime()), QVariant(QDateTime()),
              QVariant(QPoint()), QVariant(QPointF()), QVariant(QSize()), QVariant(QSizeF()), QVariant(QRect()),
              QVariant(QRectF())})
            ids << streamedType(sample, v);
        return ids;
    };
    // Each list is built once, on first use; variantRefusal asks for these two versions only.
    static const QVector<quint32> old = types(QDataStream::Qt_4_0);
    static const QVector<quint32> dated = types(QDataStream::Qt_5_6);
    return (version == QDataStream::Qt_4_0 ? old : dated).contains(type);
}

bool finite(std::initializer_list<qreal> values)
{
    for (const qreal v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A rectangle's far corner, as the toolkit computes it, within the coordinate range.
bool cornersInRange(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    // The width counts as well as the corner: left -2000000000 and right 2000000000 both fit an
    // int, but right - left + 1 is 4000000001, more than INT_MAX.
    const auto inRange = [](qint64 v) { return v >= INT_MIN && v <= INT_MAX; };
    return inRange(right) && inRange(bottom) && inRange(right - left + 1) && inRange(bottom - top + 1);
}

// "@Rect(x y w h)" split as the settings reader splits it.
QString rectRefusal(const QString &value)
{
    QStringList args;
    QString item;
    for (int i = 6; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char(')')) {
            args << item;
        } else if (c == QLatin1Char(' ')) {
            args << item;
            item.clear();
        } else {
            item += c;
        }
    }
    if (args.size() != 4)
        return QString();
    // toInt gives 0 for text that is no int, so the qint64 sums cannot wrap. With x 2147483647 and
    // w 2 the right edge is 2147483648, one too far, and the rectangle is refused.
    const qint64 x = args.at(0).toInt(), y = args.at(1).toInt(), w = args.at(2).toInt(), h = args.at(3).toInt();
    if (cornersInRange(x, y, x + w - 1, y + h - 1))
        return QString();
    return QStringLiteral("a rectangle beyond the coordinate range");
}

// Tests the length first, then the type id, then the decoded numbers. The order matters: the full
// decoding runs only once the id is known to be in the fixed-size list.
QString variantRefusal(const QString &value)
{
    const bool dateTime = value.startsWith(QLatin1String("@DateTime("));
    const int offset = dateTime ? 10 : 9;
    const QDataStream::Version version = dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0;
    // The count includes the closing parenthesis, so at most 511 bytes of stream pass: 512 would
    // count as 513.
    if (value.size() - offset > MaxVariantBytes)
        return QStringLiteral("a streamed value of %1 bytes").arg(value.size() - offset);
    // The bytes the settings reader decodes.
    const QByteArray bytes = value.midRef(offset).toLatin1();
    QDataStream in(bytes);
    in.setVersion(version);
    // A stream too short for an id leaves 0 here, the id of an invalid QVariant, which is in the
    // list; such a value stays.
    quint32 type = 0;
    in >> type;
    if (!fixedSizeType(type, version))
        return QStringLiteral("a streamed value of type %1").arg(type);
    QDataStream whole(bytes);
    whole.setVersion(version);
    QVariant decoded;
    whole >> decoded;
    bool sound = true;
    switch (int(decoded.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
        sound = finite({decoded.toDouble()});
        break;
    case QMetaType::QPointF:
        sound = finite({decoded.toPointF().x(), decoded.toPointF().y()});
        break;
    case QMetaType::QSizeF:
        sound = finite({decoded.toSizeF().width(), decoded.toSizeF().height()});
        break;
    case QMetaType::QRectF: {
        const QRectF r = decoded.toRectF();
        sound = finite({r.x(), r.y(), r.width(), r.height()});
        break;
    }
    case QMetaType::QRect: {
        const QRect r = decoded.toRect();
        // These four are ints already, so only the width and height can fail here.
        sound = cornersInRange(r.left(), r.top(), r.right(), r.bottom());
        break;
    }
    default:
        break;
    }
    return sound ? QString() : QStringLiteral("a value that is not finite or beyond the coordinate range");
}

// Why one value may not stay; empty when it may.
QString refusal(const QString &value)
{
    if (!value.startsWith(QLatin1Char('@')) || !value.endsWith(QLatin1Char(')')))
        return QString();
    if (value.startsWith(QLatin1String("@Rect(")))
        return rectRefusal(value);
    if (value.startsWith(QLatin1String("@Variant(")) || value.startsWith(QLatin1String("@DateTime(")))
        return variantRefusal(value);
    return QString(); // text, "@String(...)", "@ByteArray(...)", "@Size(...)", "@Point(...)", "@Invalid()"
}

void logDropped(const QString &path, const QStringList &dropped)
{
    // A planted file may hold thousands: the first ones say what it was.
    constexpr int Shown = 20;
    for (int i = 0; i < qMin(Shown, dropped.size()); ++i)
        qWarning().noquote() << LogColor::Warning << "settings" << path << "dropped" << dropped.at(i);
    if (dropped.size() > Shown)
        qWarning().noquote() << LogColor::Warning << "settings" << path << "dropped" << dropped.size() - Shown
                             << "more entries";
}

} // namespace

// Lines are removed by copying the stretches between them: copied is the end of the last dropped
// line, and each drop appends the bytes from there to its own start. With drops at 40 (20 long)
// and 100 (10 long), bytes 0-39, 60-99 and 110 onwards are kept. A line that reaches a continue
// goes along with the next stretch.
Result filter(const QByteArray &data)
{
    Result result;
    // The byte order mark is skipped for parsing only; copied starts at 0, so the mark stays in
    // the result.
    int dataPos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    int copied = 0;
    int lineStart = 0, lineLen = 0, equalsPos = 0;
    int values = 0;
    int overCount = 0;
    QString section;
    while (readLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        if (data.at(lineStart) == '[') {
            int idx = data.indexOf(']', lineStart);
            QByteArray name = (idx == -1 || idx >= lineStart + lineLen)
                ? data.mid(lineStart + 1, lineLen - 1)
                : data.mid(lineStart + 1, idx - lineStart - 1);
            name = name.trimmed();
            // The section serves only to name keys in the dropped reasons. Keys under "general"
            // get no prefix, while "%General" gives "General/", a section really called that.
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

        QString why;
        // Tested before unescaping, so an overlong value is never expanded. The length is that of
        // the whole line, key included.
        if (lineLen > MaxValueBytes) {
            why = QStringLiteral("a value of %1 bytes").arg(lineLen);
        } else {
            QString text;
            QStringList list;
            if (unescapeValue(data, equalsPos + 1, lineStart + lineLen, text, list)) {
                for (const QString &element : list)
                    if (why.isEmpty())
                        why = refusal(element);
                // A refused list is not counted. Passing the limit drops the entry whole: at 9999
                // values a list of three makes 10002, and as values never falls, every later entry
                // goes too.
                if (why.isEmpty() && (values += list.size()) > MaxValues)
                    ++overCount;
            } else {
                why = refusal(text);
                if (why.isEmpty() && ++values > MaxValues)
                    ++overCount;
            }
        }
        // Entries over the limit have no reason of their own; they are cut here and reported as
        // one count after the loop.
        if (why.isEmpty() && values <= MaxValues)
            continue;
        if (!why.isEmpty()) {
            int keyEnd = equalsPos;
            char ch;
            while (keyEnd > lineStart && ((ch = data.at(keyEnd - 1)) == ' ' || ch == '\t'))
                --keyEnd;
            QString key = section;
            unescapeKey(data, lineStart, keyEnd, key);
            result.dropped << key + QStringLiteral(": ") + why;
        }
        result.bytes += data.mid(copied, lineStart - copied);
        copied = lineStart + lineLen;
    }
    result.bytes += data.mid(copied);
    // This line also makes dropped non-empty, so cleanFile rewrites the file when only the limit
    // was passed.
    if (overCount > 0)
        result.dropped << QStringLiteral("%1 entries after the first %2 values: more than the programs store")
                              .arg(overCount)
                              .arg(MaxValues);
    return result;
}

bool cleanFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return true;
    if (info.size() > MaxFileBytes) {
        const QString aside = path + QStringLiteral(".too-large");
        // QFile::rename does not overwrite, so a file set aside earlier would make it fail; only
        // the newest one is kept.
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        qWarning().noquote() << LogColor::Warning << "settings" << path << "of" << info.size()
                             << "bytes is no settings file of this program;"
                             << (moved ? QStringLiteral("set aside as ") + aside
                                       : QStringLiteral("it could not be set aside and is not read"));
        return moved;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << LogColor::Warning << "settings" << path << "unreadable:" << file.errorString();
        return true; // the toolkit cannot read it either
    }
    const Result result = filter(file.read(MaxFileBytes));
    file.close();
    if (result.dropped.isEmpty())
        return true;
    logDropped(path, result.dropped);
    // The file is replaced only by a complete new one.
    QString error;
    if (!WholeFile::write(path, result.bytes, &error)) {
        qWarning().noquote() << LogColor::Warning << "settings" << path << "could not be rewritten:" << error
                             << "- it stays as it is and is read without the dropped entries";
        return false;
    }
    return true;
}

// The results of cleanFile are not used: a file that could not be rewritten is filtered again when
// SettingsFormat::read reads it.
void cleanUserFiles(const QString &organization, const QStringList &names)
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    // Each program's file in the organisation's folder, and the organisation-wide fallback the
    // toolkit reads with each of them beside that folder.
    for (const QString &name : names)
        cleanFile(root + organization + QLatin1Char('/') + name + QStringLiteral(".conf"));
    cleanFile(root + organization + QStringLiteral(".conf"));
}

} // namespace SettingsGuard
