/*
 * Turns the bytes and lines of downloaded and local files into plain values for the notices. An
 * entry that is missing or malformed reads as an empty string, zero or a null rectangle, and
 * callers rely on that instead of error codes. News text passes through decodeUtf16() and
 * splitLines() to one of the two news item readers, which look up single entries with entryValue()
 * and numbered ones through NumberedEntries. Item texts, install keys and the uninstall record
 * start from raw bytes cut up by byteLines().
 */
#include "notices/noticeparsers.h"

#include "notices/safenetwork.h"

#include <QHash>
#include <QtMath>
#include <cmath>
#include <limits>

namespace NoticeText {
namespace {

// Both must stay in lower case, because isIgnored() compares them with lowered text.
const QString ProgramName = QStringLiteral("tessaro");
const QString Edition = QStringLiteral("full");
constexpr int MaxWidgetSize = (1 << 24) - 1; // QWIDGETSIZE_MAX

int clampToInt(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

// Right and bottom are exclusive; edges far apart are clamped rather than overflow.
QRect rectFromEdges(int left, int top, int right, int bottom)
{
    // The casts come before the subtraction, so the difference is formed in 64 bits and only then
    // clamped. Edges 10, 20, 110, 60 give a rectangle at (10, 20) that is 100 wide and 40 high.
    return QRect(left, top, clampToInt(qint64(right) - left), clampToInt(qint64(bottom) - top));
}

// The lines of an item text file: split at LF, a CR before the LF dropped.
QList<QByteArray> byteLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Everything after the first "=", up to a NUL byte, as UTF-8.
QString displayValue(const QByteArray &line)
{
    // Without a "=" indexOf() gives -1 and the whole line is the value. Further "=" signs are
    // kept, unlike in lineValue(): "Title=a=b" reads "a=b".
    QByteArray value = line.mid(line.indexOf('=') + 1);
    const int nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    return QString::fromUtf8(value);
}

// Adds the entry's number to `base`, or takes `absent` when it is not a number. With 640 and 639,
// "60" gives 700, "0" gives 640 and a missing entry 639. The sum is made in 64 bits and then held
// between 0 and the widget limit.
int sizeFromEntry(const QString &value, int base, int absent)
{
    bool ok = false;
    const int add = value.trimmed().toInt(&ok, 10);
    const qint64 size = ok ? qint64(base) + add : absent;
    return int(qBound<qint64>(0, size, MaxWidgetSize));
}

// The value entryValue() gives for the line it found.
QString lineValue(const QString &line)
{
    // Only the ends of the line are trimmed, so blanks next to the "=" stay: "Active = 1" yields "
    // 1", which is not equal to "1".
    const QStringList parts = line.trimmed().split(QLatin1Char('='));
    return parts.size() == 2 ? parts.at(1) : QString();
}

// A family of numbered entries ("ButtonA<n>_URL", "IgnoreApp<n>") read in one pass over the file:
// value(n) is what entryValue(lines, stem + n + suffix) gives, without a scan per number. A line
// begins with stem + n + suffix when the digits after the stem start with n's digits and, for a
// suffix (which starts with a non-digit), are exactly n's digits followed by the suffix.
class NumberedEntries
{
public:
    // Numbers outside 1 to `maxNumber` are left out. The object keeps a reference to `lines`, so
    // the list must outlive it and stay unchanged.
    NumberedEntries(const QStringList &lines, const QString &stem, const QString &suffix, int maxNumber)
        : m_lines(lines)
    {
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (!line.startsWith(stem))
                continue;
            int end = stem.size();
            // isDigit() also accepts digits of other scripts; the test against 128 leaves only 0
            // to 9, which the arithmetic below depends on.
            while (end < line.size() && line.at(end).isDigit() && line.at(end).unicode() < 128)
                ++end;
            const int start = stem.size();
            if (end == start || line.at(start) == QLatin1Char('0'))
                continue; // no number, or one written with a leading zero, which no key has
            if (!suffix.isEmpty()) {
                // Nine digits are certain to fit an int. "ButtonA12_URL=x" is stored under 12
                // only, because the suffix must follow the digits directly.
                if (end - start > 9 || !QStringRef(&line, end, line.size() - end).startsWith(suffix))
                    continue;
                add(line.midRef(start, end - start).toInt(), i, maxNumber);
                continue;
            }
            // Without a suffix every leading part of the digits names a number.
            qint64 n = 0;
            // "IgnoreApp12=..." is stored under 1 and under 12, since it begins with both keys.
            // Ten digits fit the 64-bit n, and once n passes `maxNumber` further digits could only
            // make it larger.
            for (int k = start; k < end && k - start < 10; ++k) {
                n = n * 10 + (line.at(k).unicode() - '0');
                if (n > maxNumber)
                    break;
                add(int(n), i, maxNumber);
            }
        }
    }

    QString value(int n) const
    {
        // A number without a line and a line with a malformed value both come back empty, so the
        // caller cannot tell them apart.
        const auto it = m_first.constFind(n);
        return it == m_first.constEnd() ? QString() : lineValue(m_lines.at(*it));
    }

private:
    void add(int n, int line, int maxNumber)
    {
        // The first line for a number wins, as in entryValue(); later duplicates are dropped.
        if (n >= 1 && n <= maxNumber && !m_first.contains(n))
            m_first.insert(n, line);
    }

    const QStringList &m_lines;
    QHash<int, int> m_first; // number -> first line
};

} // namespace

QString decodeUtf16(const QByteArray &bytes)
{
    const int units = bytes.size() / 2;
    // Read as unsigned bytes, because a negative char would be sign-extended and spoil the unit
    // built from two bytes.
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    bool bigEndian = false;
    int first = 0;
    if (units > 0) {
        // The mark only sets the byte order and is then skipped: 41 00 without a mark and FE FF 00
        // 41 with one both decode to "A".
        if (data[0] == 0xFF && data[1] == 0xFE) {
            first = 1;
        } else if (data[0] == 0xFE && data[1] == 0xFF) {
            first = 1;
            bigEndian = true;
        }
    }
    QString text;
    // Sized exactly beforehand, so the loop can write through the raw pointer without running past
    // the end.
    text.resize(units - first);
    QChar *out = text.data();
    for (int i = first; i < units; ++i) {
        const uchar a = data[2 * i], b = data[2 * i + 1];
        *out++ = QChar(bigEndian ? ushort(a << 8 | b) : ushort(b << 8 | a));
    }
    return text;
}

QStringList splitLines(const QString &text, int minimum)
{
    // In a file with CR LF endings the CR stays at the end of each line; lineValue() trims it away
    // later.
    QStringList lines = text.split(QLatin1Char('\n'));
    // The CR split may also fall short of `minimum`, so a caller that needs that many lines has to
    // check the result.
    if (lines.size() < minimum)
        lines = text.split(QLatin1Char('\r'));
    return lines;
}

int toDecimal(const QString &text)
{
    // The whole text must be a number that fits an int: "12abc" and "2147483648" both give 0, the
    // same as a missing entry.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QString entryValue(const QStringList &lines, const QString &key)
{
    // Matches by prefix, so "AB" would also find a line beginning "ABC". The first match decides
    // even when it is malformed: "Title=a=b" followed by "Title=c" gives an empty value.
    for (const QString &line : lines) {
        if (line.startsWith(key))
            return lineValue(line);
    }
    return QString();
}

QRect parseRect(const QString &text)
{
    if (text.isEmpty() || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return QRect();
    const int open = text.indexOf(QLatin1Char('('));
    const int close = text.indexOf(QLatin1Char(')'));
    // Pieces after the fourth are ignored, and a piece that is not a number counts as 0.
    const QStringList pieces = text.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    if (pieces.size() < 4)
        return QRect();
    return rectFromEdges(toDecimal(pieces.at(0)), toDecimal(pieces.at(1)), toDecimal(pieces.at(2)),
                         toDecimal(pieces.at(3)));
}

bool isIgnored(const QString &ignoreValue)
{
    // Expects "program,edition" with no blanks: "TESSARO,Full" matches, "tessaro, full" does not.
    // A missing or leading comma means no match.
    const int comma = ignoreValue.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return false;
    return ignoreValue.left(comma).toLower() == ProgramName
        && ignoreValue.mid(comma + 1).toLower() == Edition;
}

QString linkWithQuery(const QString &url, const QString &testName)
{
    // The "?" is added unconditionally, so `url` must not bring a query of its own.
    QString link = url + QStringLiteral("?utm_source=soft2news&utm_medium=") + Edition
                   + QStringLiteral("&utm_campaign=") + ProgramName;
    if (!testName.isEmpty())
        link += QStringLiteral("&utm_term=") + testName;
    return link;
}

bool chooseVariantB(const QStringList &lines, const QTime &time)
{
    // A file that arrives at 10:07 gets variant B, one at 10:08 variant A.
    return entryValue(lines, QStringLiteral("AB")) == QLatin1String("1") && time.isValid()
        && time.minute() % 2 == 1;
}

NewsItem readNewsItem(const QStringList &lines, bool variantB)
{
    NewsItem item;
    item.active = entryValue(lines, QStringLiteral("Active")) == QLatin1String("1");
    item.id = toDecimal(entryValue(lines, QStringLiteral("NewsID")));
    item.title = entryValue(lines, QStringLiteral("Title"));
    // The caller's choice counts only if the file itself declares a test; otherwise the entries
    // with the letter A are read.
    item.variantB = variantB && entryValue(lines, QStringLiteral("AB")) == QLatin1String("1");
    const QString letter = item.variantB ? QStringLiteral("B") : QStringLiteral("A");
    item.testName = entryValue(lines, QStringLiteral("TestName") + letter);
    item.buttonCount = toDecimal(entryValue(lines, QStringLiteral("ButtonsCount") + letter));
    // A button needs lines of its own: a larger count adds only empty, invisible buttons, and no
    // picture needs more than the bound.
    const int made = qMin(qMin(item.buttonCount, int(lines.size())), NoticeLimits::MaxNewsButtons);
    // A negative count from the file ends here too, before reserve() and the loop.
    if (made > 0) {
        const QString stem = QStringLiteral("Button") + letter;
        const NumberedEntries urls(lines, stem, QStringLiteral("_URL"), made);
        const NumberedEntries rects(lines, stem, QStringLiteral("_Rect"), made);
        item.buttons.reserve(made);
        for (int n = 1; n <= made; ++n)
            item.buttons.append({urls.value(n), parseRect(rects.value(n))});
    }
    if (item.buttonCount > 0) {
        const NumberedEntries ignore(lines, QStringLiteral("IgnoreApp"), QString(),
                                     std::numeric_limits<int>::max());
        // Numbers must run from 1 without a gap: with entries 1 and 3 but no 2, the third is not
        // read. The list is finite, so a missing number ends the loop in the end.
        for (int n = 1;; ++n) {
            const QString value = ignore.value(n);
            if (value.isEmpty())
                break;
            if (isIgnored(value)) {
                item.ignored = true;
                break;
            }
        }
    }
    return item;
}

ClassicNewsItem readClassicNewsItem(const QStringList &lines, int currentHeight)
{
    ClassicNewsItem item;
    item.active = entryValue(lines, QStringLiteral("Active")) == QLatin1String("1");
    item.id = toDecimal(entryValue(lines, QStringLiteral("NewsID")));
    item.title = entryValue(lines, QStringLiteral("Title"));
    item.title.replace(QLatin1String("&&"), QLatin1String("&"));
    // The "&&" is left as it is here, being the way Qt writes a literal ampersand in button text.
    item.caption = entryValue(lines, QStringLiteral("ButtonCaption"));
    const int width = sizeFromEntry(entryValue(lines, QStringLiteral("FormAddW")), 640, 639);
    // With no entry the height is 392. FormAddH=-100 gives 293, and a dialog that is 342 high then
    // stays at 342. The width has no such lower limit.
    const int height = qMax(sizeFromEntry(entryValue(lines, QStringLiteral("FormAddH")), 393, 392),
                            currentHeight);
    item.size = QSize(width, height);

    bool inside = false;
    QString text;
    // Several blocks are joined in file order, and a block without an end marker runs to the end
    // of the file. Markers must start at the first column. Blank lines within the text survive,
    // while those at its ends are trimmed off below.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String(">> BEGIN_NEWS_BLOCK")))
            inside = true;
        else if (line.startsWith(QLatin1String(">> END_NEWS_BLOCK")))
            inside = false;
        else if (inside)
            text += line.trimmed() + QLatin1Char('\n');
    }
    item.text = text.trimmed();
    item.text.replace(QLatin1String("&&"), QLatin1String("&"));

    const NumberedEntries ignore(lines, QStringLiteral("IgnoreApp"), QString(),
                                     std::numeric_limits<int>::max());
    // An empty value ends the search, but one that does not split into exactly two parts is only
    // passed over. The program name is compared without regard to case, the edition exactly.
    for (int n = 1;; ++n) {
        const QString value = ignore.value(n);
        if (value.isEmpty())
            break;
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        const bool otherProgram = parts.at(0).compare(QLatin1String("Ostrevel"), Qt::CaseInsensitive) == 0
                                  || parts.at(0).compare(QLatin1String("Vardeno"), Qt::CaseInsensitive) == 0;
        if (otherProgram && parts.at(1) == Edition) {
            item.ignored = true;
            break;
        }
    }
    return item;
}

// Each area comes from one line after the count: "Download(10,20,110,60)" gives the Download
// button a rectangle at (10, 20), 100 wide and 40 high.
QVector<UpdateArea> placeButtons(const QStringList &lines, int countIndex)
{
    QVector<UpdateArea> areas;
    if (countIndex < 0 || countIndex >= lines.size())
        return areas;
    const int count = toDecimal(lines.at(countIndex));
    // Skipped lines use up the count as well, so a count of 2 with one unusable line yields a
    // single area.
    for (int i = 1; i <= count && countIndex + i < lines.size(); ++i) {
        const QString &line = lines.at(countIndex + i);
        const QStringList pieces = line.split(QLatin1Char(','));
        if (pieces.size() < 4)
            continue;
        const QStringList first = pieces.at(0).split(QLatin1Char('('));
        if (first.size() < 2)
            continue;
        UpdateButton button;
        // Tested first, so a line containing both words becomes a Download area.
        if (line.contains(QLatin1String("Download")))
            button = UpdateButton::Download;
        else if (line.contains(QLatin1String("Close")))
            button = UpdateButton::Close;
        else
            continue;
        const QRect rect = rectFromEdges(toDecimal(first.at(1)), toDecimal(pieces.at(1)),
                                         toDecimal(pieces.at(2)),
                                         toDecimal(pieces.at(3).split(QLatin1Char(')')).at(0)));
        areas.append({button, rect});
    }
    return areas;
}

VersionCheck compareVersion(const QString &siteLine, const QString &programVersion, double *siteVersion)
{
    const QString site = siteLine.trimmed();
    // Equal text settles the matter before any number is read, and `siteVersion` is then left
    // untouched, as it is for NotANumber.
    if (site == programVersion)
        return VersionCheck::Same;
    bool ok = false;
    const double value = site.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return VersionCheck::NotANumber;
    if (siteVersion)
        *siteVersion = value;
    // Versions compare as decimal numbers, not part by part: "3.3" is newer than "3.25", but
    // "3.10" is not.
    return programVersion.toDouble() >= value ? VersionCheck::NotNewer : VersionCheck::Newer;
}

int parseCount(const QByteArray &body)
{
    bool ok = false;
    const int count = body.trimmed().toInt(&ok, 10);
    if (!ok || count < 0)
        return 0;
    return qMin(count, NoticeLimits::MaxItems);
}

ItemText readItemText(const QByteArray &bytes, bool readNew)
{
    ItemText item;
    for (const QByteArray &line : byteLines(bytes)) {
        // The names may stand anywhere in the line, so a byte-order mark in front of "Title=" does
        // no harm. The first matching test takes the line, and when a name occurs on several lines
        // the last one wins.
        if (line.contains("Title="))
            item.title = displayValue(line);
        else if (line.contains("Description="))
            item.description = displayValue(line);
        else if (line.contains("Discount="))
            item.discount = displayValue(line);
        else if (line.contains("Price="))
            item.price = displayValue(line);
        else if (line.contains("Order="))
            item.order = displayValue(line);
        else if (readNew && line.contains("New=")) {
            item.hasNew = true;
            // Only the exact lower-case word counts, which is what newnessLine() writes.
            item.isNew = displayValue(line) == QLatin1String("true");
        }
    }
    return item;
}

InstallKeys readInstallKeys(const QByteArray &bytes)
{
    InstallKeys keys;
    for (const QByteArray &line : byteLines(bytes)) {
        // Decoded in the system's 8-bit encoding, unlike the item texts, which are UTF-8. The
        // value runs from the first "=" to the end of the line, or is the whole line when there is
        // none.
        const QString value = QString::fromLocal8Bit(line.mid(line.indexOf('=') + 1));
        if (line.contains("GUID="))
            keys.guid = value;
        if (line.contains("PathToExeFile="))
            keys.pathToExe = value;
        if (line.contains("NameFile="))
            keys.nameFile = value;
    }
    return keys;
}

bool isNewItem(const QDate &itemDate, const QDate &today)
{
    if (!itemDate.isValid())
        return true;
    // A day in the future gives a negative distance and passes. An item dated 1 March is still new
    // on 30 March (29 days) but not on 31 March (30 days).
    return itemDate.daysTo(today) <= 29;
}

QByteArray newnessLine(bool isNew)
{
    // The leading line feed keeps the entry on a line of its own when the cached text does not end
    // in one; otherwise "Price=5" would become "Price=5New=true".
    return isNew ? QByteArrayLiteral("\nNew=true\n") : QByteArrayLiteral("\nNew=false\n");
}

QStringList UninstallRecord::entries(const QString &root) const { return order.value(root); }

QMap<QString, QString> UninstallRecord::values(const QString &root, const QString &entry) const
{
    // value() returns an empty map for an unknown root or entry and, unlike operator[], adds
    // nothing to the record.
    return roots.value(root).value(entry);
}

UninstallRecord parseUninstallRecord(const QByteArray &bytes)
{
    UninstallRecord record;
    QString root, entry;
    bool inSection = false;
    for (const QByteArray &raw : byteLines(bytes)) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Cleared before the header is checked, so the keys under a malformed header are
            // dropped and not added to the section before it.
            inSection = false;
            if (!line.endsWith(QLatin1Char(']')))
                continue;
            const QString name = line.mid(1, line.size() - 2).trimmed();
            int sep = name.indexOf(QLatin1Char('\\'));
            const int slash = name.indexOf(QLatin1Char('/'));
            // The earlier of the two separators divides the name: "Native\a/b" gives the root
            // "Native" and the entry "a/b".
            if (sep < 0 || (slash >= 0 && slash < sep))
                sep = slash;
            // Both the root and the entry name must be non-empty.
            if (sep <= 0 || sep == name.size() - 1)
                continue;
            root = name.left(sep);
            entry = name.mid(sep + 1);
            inSection = true;
            auto &entries = record.order[root];
            // A section that appears twice is listed once, at its first place, and its keys are
            // merged.
            if (!entries.contains(entry))
                entries.append(entry);
            // operator[] creates the entry, so a section without keys exists in `roots` as well.
            record.roots[root][entry];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        // When a key is repeated the later value replaces the earlier one.
        record.roots[root][entry].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return record;
}

// An empty or non-numeric discount reads as 0 and so counts as none.
bool isDiscounted(const QString &discount) { return toDecimal(discount) >= 1; }

qint64 reducedPrice(const QString &price, const QString &discount)
{
    const double p = toDecimal(price);
    const double d = toDecimal(discount);
    // Computed in double, so a large price cannot overflow an int: 999 less 15 percent is 849.15,
    // giving 849, and 50 less 25 percent is 37.5, giving 38.
    return std::llround(p * (100.0 - d) / 100.0);
}

QPoint discountTextOrigin(const QString &discount)
{
    // Goes by the number of characters, not the value: "5" starts at x 25, while "15" and "05"
    // start at 21.
    return discount.size() == 1 ? QPoint(25, -9) : QPoint(21, -9);
}

} // namespace NoticeText
