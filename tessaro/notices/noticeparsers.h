#pragma once
// Readers of the files the notices download: the news files, the update list, the extensions
// catalogue's count and item texts, and the local record of installed extensions. Pure functions
// of their input (and of the values passed in), so they can be tested and fuzzed alone.

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

namespace NoticeText {

// ---- shared by the news files and the update list

// The bytes as UTF-16: little-endian unless a byte-order mark says otherwise (the mark is not part
// of the text); an odd last byte is dropped.
QString decodeUtf16(const QByteArray &bytes);
// Split at LF, empty lines kept; when that gives fewer than `minimum` lines, split at CR instead.
QStringList splitLines(const QString &text, int minimum);
// A decimal integer with surrounding white space ignored; 0 when the text is not one.
int toDecimal(const QString &text);

// ---- news files ("news2.dat" and the classic "news.dat")

// The value of the first line that begins with `key`: the trimmed line split at "=" must give
// exactly two parts, else the value is empty.
QString entryValue(const QStringList &lines, const QString &key);
// "(left,top,right,bottom)" with right and bottom exclusive; the null rectangle for any other text,
// also when fewer than four pieces stand between the parentheses.
QRect parseRect(const QString &text);
// True when the "IgnoreApp" value names this program's full edition.
bool isIgnored(const QString &ignoreValue);
// The link a news button opens: its address with the campaign query appended.
QString linkWithQuery(const QString &url, const QString &testName);
// Variant B of an A/B test: "AB" is "1" and the minute of `time` is odd.
bool chooseVariantB(const QStringList &lines, const QTime &time);

struct NewsButton {
    QString url;
    QRect area;
};

struct NewsItem {
    bool active = false;
    int id = 0;
    QString title;
    bool variantB = false;
    QString testName;
    int buttonCount = 0;          // as the file says
    QVector<NewsButton> buttons;  // at most one per line of the file, and at most MaxNewsButtons
    bool ignored = false;         // an "IgnoreApp" entry names this program (only with buttons)
};
// Everything the news dialog needs from the file; `variantB` is the choice made when the file arrived.
NewsItem readNewsItem(const QStringList &lines, bool variantB);

struct ClassicNewsItem {
    bool active = false;
    int id = 0;
    QString title;   // "&&" already made "&"
    QString caption; // "ButtonCaption", empty keeps the form's text
    QString text;    // the news blocks, trimmed, "&&" made "&"
    QSize size;      // the window size for a dialog whose current height is `currentHeight`
    bool ignored = false;
};
ClassicNewsItem readClassicNewsItem(const QStringList &lines, int currentHeight);

// ---- update list ("updates2.txt")

enum class UpdateButton { Download, Close };
struct UpdateArea {
    UpdateButton button;
    QRect rect;
};
// The click areas of the block whose count stands on line `countIndex`. Stops at the end of the
// list; a line without "(" in its first piece or with fewer than four pieces is skipped, as is a line
// naming neither button.
QVector<UpdateArea> placeButtons(const QStringList &lines, int countIndex);

enum class VersionCheck { Same, NotNewer, Newer, NotANumber };
// Compares the site's version line with the program's version text ("3.25").
VersionCheck compareVersion(const QString &siteLine, const QString &programVersion,
                            double *siteVersion = nullptr);

// ---- extensions catalogue

// "count.txt": a base-10 integer, 0 when it is not one or negative, at most the item limit.
int parseCount(const QByteArray &body);

struct ItemText {
    QString title;
    QString description;
    QString discount;
    QString price;
    QString order;
    bool hasNew = false;
    bool isNew = false;
};
// The display texts of an item's text file; with `readNew` also the "New=" line of the cache.
ItemText readItemText(const QByteArray &bytes, bool readNew);

struct InstallKeys {
    QString guid;
    QString pathToExe;
    QString nameFile;
};
InstallKeys readInstallKeys(const QByteArray &bytes);

// New when changed 29 days or less before today, in the future, or of unknown date.
bool isNewItem(const QDate &itemDate, const QDate &today);
// The line the download appends to a cached text file.
QByteArray newnessLine(bool isNew);

// The local record of installed extensions, an INI file: sections "[Root\Entry]" (or "/"), with
// the roots "Wow6432Node" and "Native" and the entry names of the installers; "key=value" lines.
struct UninstallRecord {
    // Entry names under a root, in file order.
    QStringList entries(const QString &root) const;
    // Values of one entry (empty when it does not exist).
    QMap<QString, QString> values(const QString &root, const QString &entry) const;

    QMap<QString, QMap<QString, QMap<QString, QString>>> roots;
    QMap<QString, QStringList> order;
};
UninstallRecord parseUninstallRecord(const QByteArray &bytes);

// ---- extensions page

bool isDiscounted(const QString &discount);
// The price after the discount, rounded to the nearest integer, halves away from zero.
qint64 reducedPrice(const QString &price, const QString &discount);
// Where the badge text starts, in the badge's rotated coordinates.
QPoint discountTextOrigin(const QString &discount);

} // namespace NoticeText
