/*
 * Writes and reads the tone and colour settings as effect JSON and rebuilds the data derived from
 * them: the contrast pivot, the exposure table and the temperature reference colour. The array
 * readers leave their settings as they were when the key is absent or the element count is wrong.
 * Reading sets only the stored values, so updateLut() and updateColor() have to run afterwards for
 * the derived members to match. The exposure source and the temperature ramp are shared by the
 * whole process, one held in an atomic, the other behind a mutex.
 */
#include "presets/tonepresets.h"

#include <QDebug>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

#include "app/logcolors.h"
#include "presets/presetio.h"

namespace {

const QString TemperatureResource = QStringLiteral("://resources/temperature.png");

// Null until setInitialSource() runs. updateLut() loads it once into a local, so the null check
// and the call use the same pointer.
std::atomic<ExposurePreset::InitialSource> exposureInitialSource{nullptr};

// The array under `key`, or false (with the wrong-size message) when it does not hold `count`
// elements. A value that is not an array counts as an empty one.
bool readArray(const QJsonObject &json, const QString &key, int count, QJsonArray &array)
{
    const auto it = json.constFind(key);
    // An absent key gives no message; only a present value of the wrong length is reported.
    if (it == json.constEnd())
        return false;
    array = it->toArray();
    if (array.size() != count) {
        PresetIO::jsonError(key + QStringLiteral(" array wrong size"));
        return false;
    }
    return true;
}

} // namespace

// --- HslPreset ---

bool HslPreset::isEqual(const HslPreset &other) const
{
    return hue == other.hue && saturation == other.saturation && lightness == other.lightness;
}

void HslPreset::effectToJson(QJsonObject &json, const HslPreset *hsl)
{
    QJsonArray array;
    for (int i = 0; i < Count; ++i) {
        QJsonObject entry;
        entry.insert(QStringLiteral("hue"), hsl[i].hue);
        entry.insert(QStringLiteral("saturation"), hsl[i].saturation);
        entry.insert(QStringLiteral("lightness"), hsl[i].lightness);
        array.append(entry);
    }
    json.insert(QStringLiteral("hsl"), array);
}

void HslPreset::jsonToEffect(const QJsonObject &json, HslPreset *hsl)
{
    QJsonArray array;
    if (!readArray(json, QStringLiteral("hsl"), Count, array))
        return;
    for (int i = 0; i < Count; ++i) {
        const QJsonObject entry = array.at(i).toObject();
        // All three keys are checked before any is stored, so one element is taken whole or not at
        // all. The first malformed element ends the reading.
        if (!entry.contains(QLatin1String("hue")) || !entry.contains(QLatin1String("saturation"))
            || !entry.contains(QLatin1String("lightness"))) {
            PresetIO::jsonError(QStringLiteral("hsl element wrong format"));
            return;
        }
        hsl[i].hue = entry.value(QLatin1String("hue")).toInt();
        hsl[i].saturation = entry.value(QLatin1String("saturation")).toInt();
        hsl[i].lightness = entry.value(QLatin1String("lightness")).toInt();
    }
}

// --- BwPreset ---

void BwPreset::effectToJson(QJsonObject &json, const BwPreset *bw)
{
    QJsonArray array;
    for (int i = 0; i < Count; ++i)
        array.append(bw[i].value);
    json.insert(QStringLiteral("bw"), array);
}

void BwPreset::jsonToEffect(const QJsonObject &json, BwPreset *bw)
{
    QJsonArray array;
    if (!readArray(json, QStringLiteral("bw"), Count, array))
        return;
    // The length was checked above, so the index stays in range. An element that is not a whole
    // number reads as 0.
    for (int i = 0; i < Count; ++i)
        bw[i].value = array.at(i).toInt();
}

// --- ContrastPreset ---

void ContrastPreset::effectToJson(QJsonObject &json, const ContrastPreset &preset)
{
    json.insert(QStringLiteral("contrast"), preset.value);
}

void ContrastPreset::jsonToEffect(const QJsonObject &json, ContrastPreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("contrast"), preset.value);
}

void ContrastPreset::computeMean(const QImage &image)
{
    // Counts whole scan lines with their padding and is the divisor below. An RGB888 image of 3 x
    // 1 pixels with a 12-byte line and every pixel byte 200 gives 9 * 200 / 12 = 150.
    const qsizetype n = image.sizeInBytes();
    if (n < 1) {
        mean = 127;
        return;
    }
    // The padding at the end of each scan line counts as zero bytes: its memory is never
    // written, and reading it made the pivot (and so every contrast edit) vary from run to run.
    const qsizetype rowBytes = qsizetype(image.width()) * image.depth() / 8;
    const int rows = image.height();
    quint64 sum = 0;
    // A whole photo is read on every open: rows in parallel, the sum is exact in any order.
#pragma omp parallel for reduction(+ : sum) schedule(static) if (qint64(rows) * rowBytes > (1 << 20))
    for (int y = 0; y < rows; ++y) {
        const uchar *bytes = image.constScanLine(y);
        // A 32-bit row sum has room for about 16.8 million bytes of value 255; the 64-bit total
        // takes it over after each row.
        quint32 row = 0;
        for (qsizetype i = 0; i < rowBytes; ++i)
            row += bytes[i];
        sum += row;
    }
    mean = int(sum / quint64(n));
}

// --- ExposurePreset ---

void ExposurePreset::effectToJson(QJsonObject &json, const ExposurePreset &preset)
{
    json.insert(QStringLiteral("exposure"), preset.value);
}

void ExposurePreset::jsonToEffect(const QJsonObject &json, ExposurePreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("exposure"), preset.value);
}

void ExposurePreset::setInitialSource(InitialSource source)
{
    exposureInitialSource.store(source);
}

void ExposurePreset::updateLut()
{
    // At value 0 the result is all zeros whichever tables are used, so they can be replaced here
    // without a visible change, and a later non-zero value finds them in place.
    if (up.size() != LutSize || down.size() != LutSize || value == 0) {
        const InitialSource source = exposureInitialSource.load();
        // The source fills a separate record, so only curves and tables are taken over and this
        // record's own value stays.
        ExposurePreset initial;
        if (source && source(initial)) {
            upCurve = initial.upCurve;
            downCurve = initial.downCurve;
            up = initial.up;
            down = initial.down;
        }
    }
    // Without complete tables (no tuning loaded yet) the exposure has no effect; the table never
    // keeps values that belong to an earlier setting.
    if (up.size() != LutSize || down.size() != LutSize) {
        std::fill(std::begin(lut), std::end(lut), 0);
        return;
    }
    const float k = float(value) / 100.0f;
    // The sign picks the table and the magnitude scales it. With value 50 an entry of 0.5 gives
    // 0.5 * 255 * 0.5 = 63.75, stored as 63; with value -50 an equal entry in the other table
    // gives -63.
    const QVector<float> &table = k > 0 ? up : down;
    for (int i = 0; i < LutSize; ++i) {
        const float c = qBound(0.0f, table.at(i), 1.0f);
        // Values read from effect files may lie far outside the slider's -100..100.
        lut[i] = int(qBound(-255.0f, k * 255.0f * c, 255.0f));
    }
}

// --- PartExpPreset ---

bool PartExpPreset::isEqual(const PartExpPreset &other, bool verbose) const
{
    if (value == other.value)
        return true;
    if (verbose)
        qDebug().noquote() << LogColor::Reset << value << other.value;
    return false;
}

void PartExpPreset::effectToJson(QJsonObject &json, const PartExpPreset *partExp)
{
    // Entries are matched by position alone, so the order of the four exposures is part of the
    // stored form.
    QJsonArray array;
    for (int i = 0; i < Count; ++i)
        array.append(partExp[i].value);
    json.insert(QStringLiteral("partExp"), array);
}

void PartExpPreset::jsonToEffect(const QJsonObject &json, PartExpPreset *partExp)
{
    QJsonArray array;
    if (!readArray(json, QStringLiteral("partExp"), Count, array))
        return;
    for (int i = 0; i < Count; ++i)
        partExp[i].value = array.at(i).toInt();
}

// --- Single-value records ---

void SaturationPreset::effectToJson(QJsonObject &json, const SaturationPreset &preset)
{
    // The elements of the "hsl" array use this key name too, but inside their own objects, so the
    // two do not clash.
    json.insert(QStringLiteral("saturation"), preset.value);
}

void SaturationPreset::jsonToEffect(const QJsonObject &json, SaturationPreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("saturation"), preset.value);
}

void HuePreset::effectToJson(QJsonObject &json, const HuePreset &preset)
{
    json.insert(QStringLiteral("hue"), preset.value);
}

void HuePreset::jsonToEffect(const QJsonObject &json, HuePreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("hue"), preset.value);
}

void ClarityPreset::effectToJson(QJsonObject &json, const ClarityPreset &preset)
{
    json.insert(QStringLiteral("clarity.value"), preset.value);
}

void ClarityPreset::jsonToEffect(const QJsonObject &json, ClarityPreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("clarity.value"), preset.value);
}

void VibrancePreset::effectToJson(QJsonObject &json, const VibrancePreset &preset)
{
    json.insert(QStringLiteral("vibrance"), preset.value);
}

void VibrancePreset::jsonToEffect(const QJsonObject &json, VibrancePreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("vibrance"), preset.value);
}

// --- TempPreset ---

void TempPreset::effectToJson(QJsonObject &json, const TempPreset &preset)
{
    json.insert(QStringLiteral("temp"), preset.value);
}

void TempPreset::jsonToEffect(const QJsonObject &json, TempPreset &preset)
{
    PresetIO::readInt(json, QStringLiteral("temp"), preset.value);
}

QImage temperatureImage()
{
    static QMutex mutex;
    static QImage image;
    // The lock covers both the loading and the copy handed out. That copy shares its pixels with
    // the static image, so calls after the first load are cheap.
    QMutexLocker locker(&mutex);
    // A failed load leaves the image null, so the next call tries again and warns again.
    if (image.isNull()) {
        image.load(TemperatureResource);
        if (image.isNull())
            qWarning().noquote() << LogColor::Warning + QStringLiteral("can't load ") + TemperatureResource;
    }
    return image;
}

void TempPreset::updateColor()
{
    // Without a ramp the previous r, g and b stay as they are.
    const QImage ramp = temperatureImage();
    if (ramp.isNull())
        return;
    // Out-of-range values would address pixels beyond the ramp.
    const float k = float(qBound(-100, value, 100) + 100) / 200.0f;
    // Scaling by width - 1 keeps value 100 on the last pixel. For a ramp 200 pixels wide, value 0
    // gives k = 0.5 and x = int(99.5) = 99, and value 100 gives x = 199.
    const int x = int(float(ramp.width() - 1) * k);
    const QRgb pixel = ramp.pixel(x, 0);
    r = uchar(qRed(pixel));
    g = uchar(qGreen(pixel));
    b = uchar(qBlue(pixel));
}
