#pragma once
// The print program's model of paper: formats with a size in one of four units, the list of
// formats with its file "PrintFormats.ini", and length conversions between the units.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

enum TPageUnits : std::uint8_t { puCm = 0, puMm = 1, puPx = 2, puInc = 3 };

struct TSize
{
    std::int32_t W = 0;
    std::int32_t H = 0;
};

// Converts a length; pixel results are whole numbers (halves to even). A unit number outside
// 0..3 counts as inches.
float ConvertPageUnitsEx(TPageUnits from, TPageUnits to, float value, float fromDpi, float toDpi);
float ConvertPageUnits(TPageUnits from, TPageUnits to, float value, float dpi);

class TPageFormat
{
public:
    std::int32_t FormatGroup = -1;
    QString FormatName;
    TPageUnits PageUnits = puPx;
    double PageWidth = 0;
    double PageHeight = 0;
    std::int32_t PageDpi = 0;

    // Page size in pixels at `Dpi`; -1 uses the format's own PageDpi.
    TSize GetSizeInPx(int Dpi) const;
};

using TFormats = QVector<TPageFormat *>;

class TPageFormatsManager
{
public:
    TPageFormatsManager() = default;
    TPageFormatsManager(const TPageFormatsManager &) = delete;
    TPageFormatsManager &operator=(const TPageFormatsManager &) = delete;
    virtual ~TPageFormatsManager();

    // Takes ownership; null is ignored.
    void Add(TPageFormat *Format);
    // Frees the format at Index; an index outside the list is ignored.
    void Remove(int Index);
    void Clear();
    int Count() const { return Formats.size(); }
    TPageFormat *At(int Index) const { return Index >= 0 && Index < Formats.size() ? Formats[Index] : nullptr; }

    // Replaces the list by the formats of one group (-1: all groups). A missing file reads as
    // empty. False when the file exists but cannot be read.
    bool ReadFromINI(const QString &FileName, int Group);
    // The same from the file's contents.
    void ReadFromData(const QByteArray &Data, int Group);
    // Writes the whole list; false (with a logged reason) when the file cannot be written.
    bool SaveToIni(const QString &FileName, QString *Error = nullptr) const;
    // References (still owned here) to the formats of a group, in list order.
    TFormats GetFormats(int GroupIndex) const;

    TFormats Formats;

private:
    void readFrom(const class IniDocument &ini, int Group);
};
