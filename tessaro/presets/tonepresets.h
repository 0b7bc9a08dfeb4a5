#pragma once
// Global and local tone and colour settings of an edit state: hue ranges, black-and-white mix,
// contrast, exposure, partial exposures, saturation, hue, temperature, clarity and vibrance.
//
// Plain values: copy them freely. Each has isEqual for the edit-state comparison and a static
// writer/reader pair for effect JSON (readers change only what they find). The tuning members
// (hue-range shape, partial-exposure level/saturation/compression, exposure curves and tables) and
// the derived data are never written or read by these codecs.

#include <QImage>
#include <QJsonObject>
#include <QPolygonF>
#include <QVector>

// One of the eight hue ranges (reds, oranges, yellows, greens, aquas, blues, purples, magentas).
class HslPreset {
public:
    static constexpr int Count = 8;

    int hue = 0;
    int saturation = 0;
    int lightness = 0;
    // Shape of the range, set by the tuning panel.
    int position = 0;
    int range = 0;
    int smooth = 0;

    bool isEqual(const HslPreset &other) const;
    // "hsl": an array of eight {"hue", "saturation", "lightness"}; `hsl` points at eight entries.
    static void effectToJson(QJsonObject &json, const HslPreset *hsl);
    static void jsonToEffect(const QJsonObject &json, HslPreset *hsl);
};

// Black-and-white mix weight of one hue range.
class BwPreset {
public:
    static constexpr int Count = 8;

    int value = 0;

    bool isEqual(const BwPreset &other) const { return value == other.value; }
    // "bw": an array of eight ints; `bw` points at eight entries.
    static void effectToJson(QJsonObject &json, const BwPreset *bw);
    static void jsonToEffect(const QJsonObject &json, BwPreset *bw);
};

class ContrastPreset {
public:
    int value = 0;
    // Pivot of the contrast curve: the mean byte value of the image (derived).
    int mean = 127;

    // The pivot is derived data and does not take part.
    bool isEqual(const ContrastPreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const ContrastPreset &preset);
    static void jsonToEffect(const QJsonObject &json, ContrastPreset &preset);

    // mean = the average of every byte of the image data (padding included); 127 for no data.
    void computeMean(const QImage &image);
};

class ExposurePreset {
public:
    static constexpr int LutSize = 256;

    int value = 0;
    // Tuning: the control points of the brightening and darkening responses and the 256-entry
    // response tables sampled from them (normally within [0, 1]).
    QPolygonF upCurve;
    QPolygonF downCurve;
    QVector<float> up;
    QVector<float> down;
    // Derived lightness shift per level, -255..255; rebuilt by updateLut().
    int lut[LutSize] = {};

    bool isEqual(const ExposurePreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const ExposurePreset &preset);
    static void jsonToEffect(const QJsonObject &json, ExposurePreset &preset);

    // Rebuilds `lut` from `value` and the response tables. When a table is missing or `value` is
    // 0 and a document is open, the curves and tables are first taken from its initial edit
    // state. Tables that then do not both hold 256 entries give a table of zeros.
    void updateLut();

    // Supplies the exposure record of the open document's initial edit state and returns true,
    // or returns false when no photo is open. Installed by the engine; without one, updateLut()
    // works as with no document open.
    using InitialSource = bool (*)(ExposurePreset &initial);
    static void setInitialSource(InitialSource source);
};

// One partial exposure: highlights, shadows, whites, blacks.
class PartExpPreset {
public:
    static constexpr int Count = 4;

    int value = 0;
    // Tuning, set by the tuning panel.
    int level = 0;
    int saturation = 0;
    int compression = 0;

    // With `verbose`, a difference logs both values.
    bool isEqual(const PartExpPreset &other, bool verbose = false) const;
    // "partExp": an array of the four values; `partExp` points at four entries.
    static void effectToJson(QJsonObject &json, const PartExpPreset *partExp);
    static void jsonToEffect(const QJsonObject &json, PartExpPreset *partExp);
};

class SaturationPreset {
public:
    int value = 0;

    bool isEqual(const SaturationPreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const SaturationPreset &preset);
    static void jsonToEffect(const QJsonObject &json, SaturationPreset &preset);
};

class HuePreset {
public:
    int value = 0;

    bool isEqual(const HuePreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const HuePreset &preset);
    static void jsonToEffect(const QJsonObject &json, HuePreset &preset);
};

// White-balance temperature with the reference colour picked from the temperature ramp.
class TempPreset {
public:
    int value = 0;
    // Derived reference colour; set by updateColor().
    uchar r = 0;
    uchar g = 0;
    uchar b = 0;

    // The reference colour is derived data and does not take part.
    bool isEqual(const TempPreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const TempPreset &preset);
    static void jsonToEffect(const QJsonObject &json, TempPreset &preset);

    // Picks the reference colour at x = (value + 100) / 200 * (width - 1) of the ramp; values
    // beyond -100..100 take the ramp's end.
    void updateColor();
};

class ClarityPreset {
public:
    int value = 0;

    bool isEqual(const ClarityPreset &other) const { return value == other.value; }
    // One flat key "clarity.value".
    static void effectToJson(QJsonObject &json, const ClarityPreset &preset);
    static void jsonToEffect(const QJsonObject &json, ClarityPreset &preset);
};

class VibrancePreset {
public:
    int value = 0;

    bool isEqual(const VibrancePreset &other) const { return value == other.value; }
    static void effectToJson(QJsonObject &json, const VibrancePreset &preset);
    static void jsonToEffect(const QJsonObject &json, VibrancePreset &preset);
};

// The process-wide colour-temperature ramp "://resources/temperature.png" (200 x 1). Loaded on
// first use and again while it is null; safe to call from any thread.
QImage temperatureImage();
