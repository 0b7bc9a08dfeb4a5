/*
 * Loads colour lookup tables from cube text or a compact binary form, keeps them in a preset with
 * a name and an opacity, and applies them to single pixels. Either loader hands its values to
 * LutTable::create, which checks size and count, and the result is shared as a pointer to const.
 * Effects and state maps store just the name and the opacity, so reading one back loads the table
 * from its file again. Loading replaces the preset's table as the last step, after the new one is
 * complete.
 */
#include "presets/lutpreset.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "presets/cataloguepath.h"
#include "presets/cubelut.h"
#include "app/logcolors.h"
#include "app/wholefile.h"
#include "presets/presetio.h"

namespace {

const QString NameKey = QStringLiteral("lutPreset.name");
const QString OpacityKey = QStringLiteral("lutPreset.opacity");
const QString CatalogueFolder = QStringLiteral("lut");
const QString BinarySuffix = QStringLiteral(".cube.bin");

// Cube text is read whole; a 256^3 table with long decimals stays well below this.
constexpr qint64 MaxCubeTextBytes = qint64(1) << 30;

// Values are exchanged in groups of whole entries.
constexpr std::size_t ChunkFloats = 3 * 4096;

// The orange warning prefix followed by the message text, printed without quotes.
QByteArray warning(const char *text)
{
    return QByteArray(LogColor::Warning) + text;
}

std::shared_ptr<const LutTable> loadCubeText(QFile &file, const QString &path)
{
    // Tested before readAll, so an oversized file is refused without allocating memory for it.
    if (file.size() > MaxCubeTextBytes) {
        qDebug() << warning("lutReader.LoadCubeFile err").constData() << "file too large" << path;
        return nullptr;
    }
    QByteArray text;
    try {
        text = file.readAll();
    } catch (const std::bad_alloc &) {
        qDebug() << warning("can't create text").constData() << path;
        return nullptr;
    }
    // readAll has no error result of its own and may return a shortened text, so the device's
    // error state is what reveals a failed read.
    if (file.error() != QFileDevice::NoError) {
        qDebug() << warning("file.read err").constData() << path;
        return nullptr;
    }

    CubeLUT reader;
    const int status = reader.LoadCubeFile(text.constData(), std::size_t(text.size()));
    if (status != CubeLUT::Ok) {
        qDebug() << warning("lutReader.LoadCubeFile err").constData() << status << path;
        return nullptr;
    }
    // A file that parsed well but holds only a one-dimensional table ends here, since LutTable
    // stores cubes; the 1D size goes to the log.
    if (reader.lut3DSize() == 0) {
        qDebug() << warning("lutReader.LUT3D.isEmpty()").constData() << path << reader.lut1DSize();
        return nullptr;
    }
    const int size = reader.lut3DSize();
    std::vector<float> values = reader.takeLUT3D();
    // Entries outside 0..1 are cut to the nearest end, so 1.3 is stored as 1.
    for (float &v : values)
        v = qBound(0.f, v, 1.f);
    return LutTable::create(size, std::move(values));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LutTable

std::shared_ptr<const LutTable> LutTable::create(int size, std::vector<float> values)
{
    // The range test comes first because a negative size would turn into a huge number in the
    // std::size_t product below. For size 33 that product is 3 * 35937 = 107811 floats.
    if (size < MinSize || size > MaxSize)
        return nullptr;
    if (values.size() != 3 * std::size_t(size) * std::size_t(size) * std::size_t(size))
        return nullptr;
    // The nothrow form gives null when memory for the object runs out, so callers see the same
    // empty result as for a bad size.
    return std::shared_ptr<const LutTable>(new (std::nothrow) LutTable(size, std::move(values)));
}

std::shared_ptr<const LutTable> LutTable::readBinary(QIODevice &device, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::shared_ptr<const LutTable>();
    };

    QDataStream in(&device);
    // Reader and writer must use the same stream version. The size is a big-endian qint32,
    // QDataStream's default byte order, and the entries follow as raw 32-bit words.
    in.setVersion(QDataStream::Qt_4_0);
    qint32 size = 0;
    in >> size;
    if (in.status() != QDataStream::Ok)
        return fail(QStringLiteral("no table size"));
    if (size < MinSize || size > MaxSize)
        return fail(QStringLiteral("table size %1 out of range").arg(size));

    const std::size_t count = 3 * std::size_t(size) * std::size_t(size) * std::size_t(size);
    const qint64 bytes = qint64(count) * 4;
    const qint64 available = device.bytesAvailable();
    // What remains after the size must match exactly, so surplus bytes are refused as well as
    // missing ones, and this happens before the allocation. A table of size 2 has 3 * 8 = 24
    // floats and needs 96 bytes.
    if (available != bytes)
        return fail(QStringLiteral("%1 bytes of entries for a table of size %2, which needs %3")
                        .arg(available)
                        .arg(size)
                        .arg(bytes));

    std::vector<float> values;
    try {
        values.resize(count);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("can't create table"));
    }
    if (in.readRawData(reinterpret_cast<char *>(values.data()), int(bytes)) != bytes
        || in.status() != QDataStream::Ok)
        return fail(QStringLiteral("table data cut short"));

    // The file holds big-endian floats. The swap is done on an integer copy of the bits, with
    // memcpy in place of a pointer cast, which would break the aliasing rules.
    for (float &v : values) {
        quint32 word;
        std::memcpy(&word, &v, sizeof word);
        word = qFromBigEndian(word);
        std::memcpy(&v, &word, sizeof word);
    }
    auto table = create(size, std::move(values));
    if (!table)
        return fail(QStringLiteral("can't create table"));
    return table;
}

bool LutTable::writeBinary(QIODevice &device) const
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_4_0);
    out << qint32(m_size);

    char buffer[ChunkFloats * 4];
    // Converts and writes 12288 floats, or 49152 bytes, at a time, so no second copy of the table
    // is needed. Size 33 takes eight full groups and a last one of 9507 floats. A stream error
    // ends the loop and is reported by the final return.
    for (std::size_t i = 0; i < m_values.size() && out.status() == QDataStream::Ok; i += ChunkFloats) {
        const std::size_t n = std::min(ChunkFloats, m_values.size() - i);
        for (std::size_t j = 0; j < n; ++j) {
            quint32 word;
            std::memcpy(&word, &m_values[i + j], sizeof word);
            qToBigEndian(word, buffer + 4 * j);
        }
        if (out.writeRawData(buffer, int(n * 4)) != int(n * 4))
            return false;
    }
    return out.status() == QDataStream::Ok;
}

// ---------------------------------------------------------------------------------------------
// LutPreset

void LutPreset::setTable(const QString &name, std::shared_ptr<const LutTable> table)
{
    m_name = name;
    m_table = std::move(table);
}

// Opacity is left as it is, so this removes the table without returning the preset to its initial
// state.
void LutPreset::clear()
{
    m_name.clear();
    m_table.reset();
}

// An empty path is a valid request for no table and returns true. On a failure the function
// returns before setTable, so the previous name and table stay in use.
bool LutPreset::load(const QString &path)
{
    if (path.isEmpty()) {
        clear();
        return true;
    }

    // Names come from effect and state files too: relative ones stay inside the catalogue.
    const QString file = CataloguePath::resolve(path, CatalogueFolder);
    if (file.isEmpty()) {
        qDebug() << warning("file.open err").constData() << path << "is outside the lut folder";
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << warning("file.open err").constData() << path;
        return false;
    }
    // A device or pipe (say "/dev/zero") has no size to check and may never end.
    if (f.isSequential()) {
        qDebug() << warning("file.open err").constData() << path << "is not a regular file";
        return false;
    }

    std::shared_ptr<const LutTable> table;
    // The suffix alone picks the format, and the match is case-sensitive: any other ending is
    // parsed as cube text.
    if (path.endsWith(BinarySuffix)) {
        QString error;
        table = LutTable::readBinary(f, &error);
        if (!table) {
            qDebug() << warning("lutBin.read err").constData() << error << path;
            return false;
        }
    } else {
        table = loadCubeText(f, path);
        if (!table)
            return false;
    }
    // Keeps the path as it was given and not the resolved one, so a name relative to the catalogue
    // is stored again in relative form.
    setTable(path, std::move(table));
    return true;
}

// Writes the binary form whatever the path is called, so load reads the file back only if its name
// ends in ".cube.bin".
bool LutPreset::save(const QString &path) const
{
    if (!m_table)
        return false;
    QString error;
    if (!WholeFile::write(path, [this](QIODevice &device) { return m_table->writeBinary(device); }, &error)) {
        qDebug() << warning("file.write err").constData() << path << error;
        return false;
    }
    return true;
}

bool LutPreset::isEqual(const LutPreset &other) const
{
    if (m_name != other.m_name || opacity != other.opacity || size() != other.size())
        return false;
    // Presets that share one table, or have none, are settled here without touching the entries.
    // Past this point the entries are compared one by one.
    if (m_table == other.m_table)
        return true;
    const std::size_t count = 3 * std::size_t(size()) * std::size_t(size()) * std::size_t(size());
    const float *a = m_table->values();
    const float *b = other.m_table->values();
    for (std::size_t i = 0; i < count; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

void LutPreset::effectToJson(QJsonObject &json, const LutPreset &lut)
{
    json.insert(NameKey, lut.m_name);
    json.insert(OpacityKey, lut.opacity);
}

// Returns false without a change when there is no name to read. Otherwise the opacity is set
// before the load and stays set even if the load fails; a missing opacity reads as 0, at which the
// table has no visible effect.
bool LutPreset::jsonToEffect(const QJsonObject &json, LutPreset &lut)
{
    QString name;
    if (!PresetIO::readString(json, NameKey, name))
        return false;
    int opacity = 0;
    PresetIO::readInt(json, OpacityKey, opacity);
    lut.opacity = opacity;
    return lut.load(name);
}

void LutPreset::toVariantMap(QVariantMap &map, const LutPreset &lut)
{
    map.insert(NameKey, lut.m_name);
    map.insert(OpacityKey, lut.opacity);
}

bool LutPreset::fromVariantMap(const QVariantMap &map, LutPreset &lut)
{
    const auto it = map.constFind(NameKey);
    // Same rules as jsonToEffect: no name means no change, and an absent opacity converts to 0.
    if (it == map.constEnd())
        return false;
    lut.opacity = map.value(OpacityKey).toInt();
    return lut.load(it->toString());
}

// ---------------------------------------------------------------------------------------------

void applyLutToPixel(const LutPreset &lut, uchar *pixel)
{
    const LutTable *table = lut.table();
    if (!table || !pixel)
        return;
    const int n = table->size();
    // Scales a byte to the grid, so 0 falls on the first entry and 255 on the last. With n = 33 a
    // byte of 100 gives 12.549: lower entry 12, upper entry 13, fraction 0.549.
    const double step = double(n - 1) / 255.0;

    int lo[3], hi[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const double x = pixel[c] * step;
        // Rounding to float moves a product that misses a whole number by a tiny double error back
        // onto it. Both indices then name the same entry, and the fraction no longer matters
        // because the two weights add up to 1.
        const float xf = float(x);
        f[c] = float(x - std::floor(x));
        lo[c] = qBound(0, int(std::floor(xf)), n - 1);
        hi[c] = qBound(0, int(std::ceil(xf)), n - 1);
    }

    // The digits name a corner of the surrounding cell, one per channel in pixel order, with 0 for
    // the lower entry and 1 for the upper. All corners are looked up before the pixel is written,
    // so a changed channel cannot affect the others.
    const float *v000 = table->entry(lo[0], lo[1], lo[2]);
    const float *v100 = table->entry(hi[0], lo[1], lo[2]);
    const float *v010 = table->entry(lo[0], hi[1], lo[2]);
    const float *v110 = table->entry(hi[0], hi[1], lo[2]);
    const float *v001 = table->entry(lo[0], lo[1], hi[2]);
    const float *v101 = table->entry(hi[0], lo[1], hi[2]);
    const float *v011 = table->entry(lo[0], hi[1], hi[2]);
    const float *v111 = table->entry(hi[0], hi[1], hi[2]);

    // An opacity outside 0..100 (a damaged file) must not push bytes out of range.
    const float o = qBound(0.f, lut.opacity / 100.f, 1.f);
    const float g0 = 1.f - f[0], g1 = 1.f - f[1], g2 = 1.f - f[2];
    for (int k = 0; k < 3; ++k) {
        // Blends along the first channel, then the second, then the third; the eight corner
        // weights add up to 1.
        const float c = g2 * (g1 * (g0 * v000[k] + f[0] * v100[k]) + f[1] * (g0 * v010[k] + f[0] * v110[k]))
                        + f[2] * (g1 * (g0 * v001[k] + f[0] * v101[k]) + f[1] * (g0 * v011[k] + f[0] * v111[k]));
        float l = 255.f * c;
        // A NaN from a damaged table reads as 0.
        if (!(l > 0.f))
            l = 0.f;
        else if (l > 255.f)
            l = 255.f;
        else
            l = std::trunc(l);
        // Mixes the old byte with the table's result and drops the fraction: 100 and 200 at
        // opacity 50 give 150. Three bytes are written, so a fourth one such as alpha keeps its
        // value.
        pixel[k] = uchar(pixel[k] * (1.f - o) + l * o);
    }
}
