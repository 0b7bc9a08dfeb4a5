#pragma once
// The 3D lookup table part of the edit state: the table, the file it came from and the opacity it
// is mixed with, its codecs, the binary ".cube.bin" table files and the per-pixel application.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>
#include <memory>
#include <vector>

class QIODevice;

// An N x N x N table of RGB output triples (nominally 0..1). Entry (r, g, b) is selected by the
// pixel's red, green and blue bytes and lies at 3 * (r + N * (g + N * b)): red fastest, as in the
// Cube text, the binary files and a 3D texture whose x follows red. Immutable once built, so the
// records that hold it share one copy.
class LutTable {
public:
    static constexpr int MinSize = 2;
    static constexpr int MaxSize = 256;

    // A table of edge `size` from its 3 * size^3 values; null when the size is outside
    // MinSize..MaxSize or the value count does not match.
    static std::shared_ptr<const LutTable> create(int size, std::vector<float> values);

    int size() const { return m_size; }
    // 3 * size^3 floats in entry order.
    const float *values() const { return m_values.data(); }
    const float *entry(int r, int g, int b) const
    {
        return m_values.data() + 3 * (std::size_t(r) + std::size_t(m_size) * (std::size_t(g) + std::size_t(m_size) * std::size_t(b)));
    }

    // The binary form: with a version 7 data stream, N as a big-endian 32-bit int, then the
    // entries in order, three big-endian 32-bit floats each (4 + 12 * N^3 bytes, nothing else).
    // The reader accepts only a size within MinSize..MaxSize whose entries exactly fill the rest
    // of the device; otherwise it returns null and, when `error` is given, says why.
    static std::shared_ptr<const LutTable> readBinary(QIODevice &device, QString *error = nullptr);
    bool writeBinary(QIODevice &device) const;

private:
    LutTable(int size, std::vector<float> values) : m_size(size), m_values(std::move(values)) {}

    int m_size;
    std::vector<float> m_values;
};

class LutPreset {
public:
    // Mix of the table's result over the pixel's own colour, 0..100.
    int opacity = 100;

    // Edge length N of the table, 0 when there is none; a LUT is set when the size is not 0.
    int size() const { return m_table ? m_table->size() : 0; }
    bool isSet() const { return m_table != nullptr; }
    // The file the table came from (a catalogue path such as "lut/warm.cube.bin" or an absolute
    // path); empty when there is no LUT.
    const QString &name() const { return m_name; }
    // The table (null when there is none), shared by every copy of this record.
    const LutTable *table() const { return m_table.get(); }
    const std::shared_ptr<const LutTable> &sharedTable() const { return m_table; }

    // Name and table change together: a table is only ever held under the name it came from.
    void setTable(const QString &name, std::shared_ptr<const LutTable> table);
    void clear();

    // Fills name and table from a file: an empty path clears the LUT; a path ending in
    // ".cube.bin" is read as a binary table, anything else as Cube text (values clamped to 0..1).
    // A relative path is looked for inside the "lut" catalogue folder. On failure the record is
    // left as it was, the reason is logged and false is returned. The opacity is never touched.
    bool load(const QString &path);
    // Writes the table as a binary file (replacing the file only once fully written); does
    // nothing and returns false when there is no table.
    bool save(const QString &path) const;

    // Same name, opacity and size, and every table component equal (no tolerance).
    bool isEqual(const LutPreset &other) const;

    // Effect JSON: "lutPreset.name" and "lutPreset.opacity".
    static void effectToJson(QJsonObject &json, const LutPreset &lut);
    // Without "lutPreset.name" nothing changes and false is returned; with it, the opacity is
    // taken from "lutPreset.opacity" (0 when absent) and the table is loaded from the name.
    static bool jsonToEffect(const QJsonObject &json, LutPreset &lut);
    // Document state map: the same two keys, read by the same rule.
    static void toVariantMap(QVariantMap &map, const LutPreset &lut);
    static bool fromVariantMap(const QVariantMap &map, LutPreset &lut);

private:
    std::shared_ptr<const LutTable> m_table;
    QString m_name;
};

// Applies the LUT in place to one pixel of three bytes (red, green, blue) by trilinear
// interpolation, mixed with the pixel by the opacity. Does nothing without a table.
void applyLutToPixel(const LutPreset &lut, uchar *pixel);
