/*
 * Converts lengths between paper units and keeps the list of paper formats, with its INI reading
 * and writing. Both readers go through readFrom(), which replaces the whole list. SaveToIni()
 * numbers the sections by list position, so a format's section changes when its place in the list
 * does. The manager owns the formats: pointers from GetFormats() or At() end with Remove(),
 * Clear() or the next read.
 */
#include "pageformats.h"

#include <cmath>

#include "inifile.h"
#include "logs.h"
#include "rounding.h"

#include <QDebug>
#include <QLocale>

// Goes through inches: 100 px at 50 dpi are 2 inches, which are 200 px at 100 dpi. Equal units
// return the value untouched, so pixels are then neither rounded nor rescaled between the two
// resolutions.
float ConvertPageUnitsEx(TPageUnits from, TPageUnits to, float value, float fromDpi, float toDpi)
{
    if (from == to)
        return value;
    double inches;
    switch (from) {
    case puCm:
        inches = double(value) * 0.393700787;
        break;
    case puMm:
        inches = double(value) * 0.0393700787;
        break;
    case puPx:
        inches = double(value) / double(fromDpi);
        break;
    default:
        inches = double(value);
        break;
    }
    double result;
    switch (to) {
    case puCm:
        result = inches * 2.54;
        break;
    case puMm:
        result = inches * 25.4;
        break;
    case puPx:
        // 210 mm are 8.2677 inches, at 300 dpi 2480.3, so 2480 pixels.
        result = std::nearbyint(inches * double(toDpi));
        break;
    default:
        result = inches;
        break;
    }
    return float(result);
}

float ConvertPageUnits(TPageUnits from, TPageUnits to, float value, float dpi)
{
    return ConvertPageUnitsEx(from, to, value, dpi, dpi);
}

TSize TPageFormat::GetSizeInPx(int Dpi) const
{
    const float dpi = float(Dpi == -1 ? PageDpi : Dpi);
    TSize s;
    // A format measured in pixels keeps its size whatever the dpi: 1600 stays 1600.
    s.W = nearestInt(ConvertPageUnits(PageUnits, puPx, float(PageWidth), dpi));
    s.H = nearestInt(ConvertPageUnits(PageUnits, puPx, float(PageHeight), dpi));
    return s;
}

TPageFormatsManager::~TPageFormatsManager()
{
    Clear();
}

void TPageFormatsManager::Add(TPageFormat *Format)
{
    if (Format)
        Formats.append(Format);
}

void TPageFormatsManager::Remove(int Index)
{
    if (Index < 0 || Index >= Formats.size())
        return;
    delete Formats[Index];
    Formats.remove(Index);
}

void TPageFormatsManager::Clear()
{
    // Frees the objects but leaves their pointers in the list, which is why the list is emptied
    // next.
    qDeleteAll(Formats);
    Formats.clear();
}

namespace {

// A size as the file holds it: the first "." stands for the decimal separator, and the rest
// follows the locale's rules; anything else, infinite and not-a-number included, gives `def`.
double readSize(const IniDocument &ini, const QString &section, const QString &key, double def)
{
    if (!ini.contains(section, key))
        return def;
    QLocale loc;
    // Otherwise "1,600" would read as 1600 in a locale that groups with commas; now it fails and
    // gives `def`.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    QString text = ini.value(section, key).trimmed();
    // Where the decimal separator is a comma, "21.5" becomes "21,5" before it is converted.
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = loc.decimalPoint();
    bool ok = false;
    const double v = loc.toDouble(text, &ok);
    // "inf" and "nan" convert, but are no size.
    return ok && std::isfinite(v) ? v : def;
}

} // namespace

bool TPageFormatsManager::ReadFromINI(const QString &FileName, int Group)
{
    IniDocument ini;
    const bool readable = ini.load(FileName);
    // Runs after a failed load as well: the document is then empty, and so is the list.
    readFrom(ini, Group);
    return readable;
}

void TPageFormatsManager::ReadFromData(const QByteArray &Data, int Group)
{
    IniDocument ini;
    ini.parse(Data);
    readFrom(ini, Group);
}

void TPageFormatsManager::readFrom(const IniDocument &ini, int Group)
{
    Clear();
    int count = ini.intValue(QStringLiteral("Formats"), QStringLiteral("Count"), 0);
    // A count beyond the sections the file holds would only make empty formats (or exhaust
    // memory for a damaged count): read no further than the last format section.
    int last = 0;
    for (const QString &name : ini.sectionNames()) {
        if (!name.startsWith(QLatin1String("format"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = name.mid(6).toInt(&ok);
        // Comparing the text again leaves out names such as "Format07": the loop below looks for
        // "Format7" and would not find it.
        if (ok && n > last && QString::number(n) == name.mid(6))
            last = n;
    }
    // Count 1000000 with Format12 as the last section reads up to 12; Count 3 with the same
    // sections reads up to 3.
    count = qMin(count, last);
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("Format") + QString::number(i);
        // A gap in the numbering is skipped, not filled with a default format.
        if (!ini.hasSection(section))
            continue;
        // A section without a Group takes the requested one and so passes the filter below.
        const int group = ini.intValue(section, QStringLiteral("Group"), Group);
        if (Group != -1 && group != Group)
            continue;
        auto *f = new TPageFormat;
        f->FormatGroup = group;
        f->FormatName = ini.value(section, QStringLiteral("Name"));
        // A missing unit means pixels, in line with the default size of 1600 × 1200. A number such
        // as 7 is kept and later counts as inches.
        f->PageUnits = TPageUnits(std::uint8_t(ini.intValue(section, QStringLiteral("Units"), 2)));
        f->PageWidth = readSize(ini, section, QStringLiteral("W"), 1600);
        f->PageHeight = readSize(ini, section, QStringLiteral("H"), 1200);
        f->PageDpi = ini.intValue(section, QStringLiteral("DPI"), 300);
        Add(f);
    }
}

bool TPageFormatsManager::SaveToIni(const QString &FileName, QString *Error) const
{
    IniDocument ini;
    // Sections the list does not write (other groups, an earlier longer list) stay in the file.
    ini.load(FileName);
    // readFrom() stops at Count, so sections left over from a longer list stay in the file but are
    // not read.
    ini.setValue(QStringLiteral("Formats"), QStringLiteral("Count"), QString::number(Formats.size()));
    for (int i = 0; i < Formats.size(); ++i) {
        const TPageFormat *f = Formats[i];
        const QString section = QStringLiteral("Format") + QString::number(i + 1);
        ini.setValue(section, QStringLiteral("Group"), QString::number(f->FormatGroup));
        ini.setValue(section, QStringLiteral("Name"), f->FormatName);
        ini.setValue(section, QStringLiteral("Units"), QString::number(int(f->PageUnits)));
        // Always "." as the separator, so the sizes survive a change of locale.
        ini.setValue(section, QStringLiteral("W"), QString::number(qMin(f->PageWidth, f->PageHeight), 'g', 15));
        // The smaller side goes to W and the larger to H: a 297 × 210 format is read back as 210 ×
        // 297.
        ini.setValue(section, QStringLiteral("H"), QString::number(qMax(f->PageWidth, f->PageHeight), 'g', 15));
        ini.setValue(section, QStringLiteral("DPI"), QString::number(f->PageDpi));
    }
    QString err;
    if (!ini.save(FileName, &err)) {
        qWarning().noquote() << "Can't write paper formats" << FileName << err;
        WriteLog(QStringLiteral("SaveToIni - EXCEPT ") + err);
        if (Error)
            *Error = err;
        return false;
    }
    return true;
}

TFormats TPageFormatsManager::GetFormats(int GroupIndex) const
{
    TFormats out;
    for (TPageFormat *f : Formats)
        if (f->FormatGroup == GroupIndex)
            out.append(f);
    return out;
}
