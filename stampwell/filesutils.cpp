/*
 * Compares names by the value of their digit runs, tells pictures and videos apart by suffix,
 * lists folders, loads and unloads a folder's fonts and creates folder paths. ListFolder filters
 * by suffix and sorts with NaturalSortCompare; UpdatePrivateFonts gets its files from ListFolder.
 * The table of loaded fonts lives on between calls, so that a later call with `remove` finds the
 * ids to release.
 */
#include "filesutils.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <algorithm>

// Plain 0 to 9 only; QChar::isDigit would also accept the digits of other scripts.
bool IsDigitChar(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int DigitRunLength(const QString &text, int pos)
{
    int n = 0;
    while (pos + n < text.size() && IsDigitChar(text[pos + n]))
        ++n;
    return n;
}

namespace {
// Gives -1 for a run too long for qint64; a run that fits is never negative.
qint64 runValue(const QString &text, int pos, int len)
{
    bool ok = false;
    const qint64 v = text.mid(pos, len).toLongLong(&ok, 10);
    return ok ? v : -1;
}
} // namespace

int NaturalCompareText(const QString &aIn, const QString &bIn)
{
    QString a = aIn.toLower();
    QString b = bIn.toLower();
    // Names that differ only in case or outer blanks count as equal. Past this test at most one of
    // the two can be empty.
    if (a.trimmed() == b.trimmed())
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    a.replace(QLatin1Char('_'), QLatin1Char(' '));
    b.replace(QLatin1Char('_'), QLatin1Char(' '));
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs are compared as numbers only where both names have a digit: for "file2" and
        // "file10" the values 2 and 10 give -1, while comparing characters would put "1" before
        // "2".
        if (IsDigitChar(a[i]) && IsDigitChar(b[j])) {
            const int la = DigitRunLength(a, i);
            const int lb = DigitRunLength(b, j);
            const qint64 va = runValue(a, i, la);
            const qint64 vb = runValue(b, j, lb);
            if (va != vb)
                return va < vb ? -1 : 1;
            const int step = qMin(la, lb);
            i += step;
            j += step;
        } else {
            if (a[i] != b[j])
                return a[i].unicode() < b[j].unicode() ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // No difference was found up to the end of one name, so the longer one goes after: "ab" before
    // "abc".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool NaturalSortCompare(const QString &a, const QString &b)
{
    return NaturalCompareText(a, b) < 0;
}

namespace {
// The suffix keeps its dot and is in lower case. A dot before the last slash belongs to a folder,
// so "a.b/c" gives an empty string.
QString lowerSuffix(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < slash)
        return QString();
    return name.mid(dot).toLower();
}
} // namespace

bool IsImageFile(const QString &name)
{
    // Entries need the dot and lower case, because they are matched against the result of
    // lowerSuffix.
    static const QStringList exts = {
        ".jpg", ".jpeg", ".tif", ".gif", ".pcx", ".bmp", ".ico", ".cur", ".png",
        ".dcm", ".wmf", ".emf", ".tga", ".pxm", ".wbmp", ".jp2", ".j2k", ".dcx",
        ".crw", ".psd", ".iev", ".lyr", ".all", ".tiff", ".ani"};
    return exts.contains(lowerSuffix(name));
}

bool IsVideoFile(const QString &name)
{
    static const QStringList exts = {
        ".3gp", ".asf", ".avi", ".avm", ".avs", ".dat", ".flv", ".mkv", ".mov", ".mp4",
        ".mpeg", ".mpg", ".nsv", ".ogm", ".rm", ".rmvb", ".tp", ".ts", ".vob", ".wmv",
        ".mts", ".m2ts", ".vro", ".dv", ".f4v", ".3g2", ".m2t"};
    return exts.contains(lowerSuffix(name));
}

bool ListFolder(const QString &folder, QStringList *folders, QStringList *files, bool picturesOnly,
                bool videosOnly, int fileLimit)
{
    const QDir dir(folder);
    // An empty path is refused separately, since QDir would take it as the current folder. The
    // caller's lists are still untouched here.
    if (folder.isEmpty() || !dir.exists())
        return false;
    if (folders)
        folders->clear();
    if (files)
        files->clear();
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &e : entries) {
        const QString name = e.fileName();
        const bool keep = (picturesOnly && IsImageFile(name)) || (videosOnly && IsVideoFile(name))
            || (!picturesOnly && !videosOnly);
        if (!keep)
            continue;
        if (e.isDir()) {
            if (folders)
                folders->append(name);
        } else if (files && (fileLimit == -1 || files->size() < fileLimit)) {
            files->append(name);
        }
    }
    if (folders && folders->size() > 1)
        std::sort(folders->begin(), folders->end(), NaturalSortCompare);
    if (files && files->size() > 1)
        std::sort(files->begin(), files->end(), NaturalSortCompare);
    return true;
}

namespace {
// Font ids by full path, created on first use.
QHash<QString, int> &fontIds()
{
    static QHash<QString, int> ids;
    return ids;
}
} // namespace

void UpdatePrivateFonts(const QString &folder, bool remove)
{
    QStringList files;
    if (!ListFolder(folder, nullptr, &files, false, false, -1))
        return;
    for (const QString &name : files) {
        const QString ext = lowerSuffix(name);
        if (ext != QLatin1String(".ttf") && ext != QLatin1String(".otf"))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (remove) {
            // The path is the key, so removal needs the folder spelled as it was when the fonts
            // were added.
            if (fontIds().contains(path))
                QFontDatabase::removeApplicationFont(fontIds().take(path));
        } else if (!fontIds().contains(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            // A negative id means the font could not be loaded; it is not recorded, so a later
            // call tries again.
            if (id >= 0)
                fontIds().insert(path, id);
        }
    }
}

bool MakePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::fromNativeSeparators(path);
    const QStringList parts = clean.split(QLatin1Char('/'));
    // The first part is only the starting point: "C:" for "C:/a/b", empty for "/a/b". Folders are
    // made from the second part on.
    QString current = parts.first();
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        current += QLatin1Char('/') + parts[i];
        const QFileInfo info(current);
        if (info.isDir())
            continue;
        // A file standing where a folder is needed also fails. Levels created before the failure
        // stay.
        if (info.exists() || !QDir().mkdir(current))
            return false;
    }
    return true;
}
