/*
 * Turns the search map, a JSON file of phrases grouped by action id, into a flat list of entries
 * for the search popup. mapPath picks the file for a language, read loads it, and parse walks the
 * fixed table from ids() and sends each phrase through splitPhrase. An entry refers to its id by
 * position in that table, so the table ties together the file's keys, the icons and the actions
 * looked up by name elsewhere. Text in square brackets is a phrase's argument and is cut from what
 * the user sees.
 */
#include "shell/searchmap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <climits>
#include <cmath>

namespace SearchMap {

namespace {

// These paths point into the resources built into the program, as the leading colon tells Qt.
// Several ids may share a picture: cropping and composition both use this one.
const char *const Composition = "://resources/icons/24/composition.png";
const char *const FgExtract = "://resources/icons/28/fgExtract.png";
const char *const Geometry = ":/styles/dark/resources/styles/dark/Geometry.png";
const char *const Vignette = ":/styles/dark/resources/styles/dark/Vignette.png";
const char *const Retouch = "://resources/icons/24/retouch.png";
const char *const Tonality = "://resources/icons/24/ic_tonality_white_24dp_1x.png";
const char *const Stamp = "://resources/icons/24/stamp.png";
const char *const Patch = "://resources/icons/24/patch.png";
const char *const Healing = "://resources/icons/24/ic_healing_white_24dp.png";
const char *const Graduated = "://resources/icons/24/graduated.png";
const char *const RedEye = "://resources/icons/24/baseline_remove_red_eye_white_24dp.png";
const char *const Radial = "://resources/icons/24/ic_blur_circular_white_24dp.png";
const char *const Curves = "://resources/icons/24/24.png";
const char *const Grain = "://resources/icons/24/ic_grain_white_24dp.png";
const char *const Improvements = "://resources/icons/24/improvements.png";
const char *const Resize = "://resources/icons/24/baseline_photo_size_select_large_white_24dp.png";
const char *const Lut = "://resources/icons/18/lut18.png";
const char *const Coloring = "://resources/icons/18/coloring.png";
const char *const Clipart = "://resources/icons/18/clipart.png";
const char *const Sunrays = "://resources/icons/24/sunrays.png";
const char *const Effects = "://resources/icons/24/effects.png";
const char *const Label = "://resources/icons/24/label.png";
const char *const Stickers = "://resources/icons/16/STIKERS.png";
const char *const Plastic = "://resources/icons/24/plasticFace.png";
const char *const Glamour = "://resources/icons/24/glamour.png";
const char *const NoIcon = "";

constexpr Kind P = Kind::Plain;
constexpr Kind V = Kind::Value;

} // namespace

// The order here is the order of the entries in the popup, and an index into this table is what
// Entry::id holds. A new id needs a line here and one under the same name in idActions(). The kind
// decides how brackets are read and whether the entry's setter runs at all.
const QVector<Id> &ids()
{
    static const QVector<Id> table = {
        {"modeCropActivate", P, Composition},
        {"modeFgExtract", P, FgExtract},
        {"modeGeometryActivate", P, Geometry},
        {"modeVignettingActivate", P, Vignette},
        {"modeCompositionActivate", P, Composition},
        {"modeRetouchActivate", P, Retouch},
        {"modeToneActivate", P, Tonality},
        {"modeSpotRemovalActivate", P, Stamp},
        {"modePatchActivate", P, Patch},
        {"modeHealingBrushActivate", P, Healing},
        {"modeAdjustmentBrushActivate", P, Retouch},
        {"modeGraduatedFilterActivate", P, Graduated},
        {"modeRedEyesActivate", P, RedEye},
        {"modeRadialFilterActivate", P, Radial},
        {"modeCurveActivate", P, Curves},
        {"modeGrainActivate", P, Grain},
        {"modeCCBasicActivate", P, Improvements},
        {"modeCCColorActivate", P, Improvements},
        {"modeResizeAndSaveActivate", P, Resize},
        {"modeLutActivate", P, Lut},
        {"modeColoringActivate", P, Coloring},
        {"modeClipartActivate", P, Clipart},
        {"modeSunraysActivate", P, Sunrays},

        {"modeCropActivate.rotate", V, Composition},
        {"modeCurveActivate.preset", V, Curves},
        {"modeGeometryActivate.flipHorizontal", V, Geometry},
        {"modeGeometryActivate.flipVertical", V, Geometry},
        {"modeGeometryActivate.flip", V, Geometry},
        {"modeGeometryActivate.distortion", V, Geometry},
        {"modeGeometryActivate.aspect", V, Geometry},
        {"modeGeometryActivate.perspective", V, Geometry},
        {"modeVignettingActivate.amount", V, Vignette},

        {"modeEffectsActivate", Kind::Category, Effects},

        {"modeToneActivate.color", V, Tonality},
        {"modeToneActivate.texture", V, Tonality},
        {"modeLabelActivate", V, Label},
        {"modeStickerActivate", V, Stickers},

        {"modeFacePlasticActivate", P, Plastic},

        {"modeFacePlasticActivate.eyes", V, Glamour},
        {"modeFacePlasticActivate.face", V, Plastic},
        {"modeFacePlasticActivate.noseWidth", V, Plastic},
        {"modeFacePlasticActivate.noseHeight", V, Plastic},
        {"modeFacePlasticActivate.lipsSize", V, Plastic},
        {"modeFacePlasticActivate.lipsWidth", V, Plastic},
        {"modeFacePlasticActivate.lipsSmile", V, Plastic},
        {"modeFacePlasticActivate.browsHeight", V, Plastic},
        {"modeFacePlasticActivate.browsDistance", V, Plastic},
        {"modeFacePlasticActivate.browsCurve", V, Plastic},
        {"modeFacePlasticActivate.browsWidth", V, Plastic},
        {"modeGlamourActivate", V, Glamour},
        {"modeGlamourActivate.face", V, Glamour},
        {"modeGlamourActivate.teeth", V, Glamour},
        {"modeGlamourActivate.skin", V, Glamour},
        {"modeGlamourActivate.eyes", V, Glamour},
        {"modeGlamourActivate.lips", V, Glamour},
        {"modeGlamourActivate.brows", V, Glamour},
        {"modeGrainActivate.strength", V, Grain},
        {"modeCCBasicActivate.saturation", V, Improvements},
        {"modeCCBasicActivate.clarity", V, Improvements},
        {"modeCCBasicActivate.wb", V, Improvements},
        {"modeCCBasicActivate.temp", V, Improvements},
        {"modeCCBasicActivate.tint", V, Improvements},
        {"modeCCBasicActivate.blacks", V, Improvements},
        {"modeCCBasicActivate.whites", V, Improvements},
        {"modeCCBasicActivate.shadows", V, Improvements},
        {"modeCCBasicActivate.highlights", V, Improvements},
        {"modeCCBasicActivate.auto", V, Improvements},
        {"modeCCBasicActivate.contrast", V, Improvements},
        {"modeCCBasicActivate.exposure", V, Improvements},
        {"modeCCSharpnessActivate.sharp", V, Improvements},
        {"modeCCSharpnessActivate.blur", V, Improvements},
        {"modeDenoise.value", V, NoIcon},
    };
    return table;
}

// Compares whole names, case included. An unknown name gives -1, so the result must be tested
// before it is used as an index.
int indexOf(const QString &name)
{
    const QVector<Id> &table = ids();
    for (int i = 0; i < table.size(); ++i)
        if (name == QLatin1String(table[i].name))
            return i;
    return -1;
}

// Separates the visible text from the bracketed argument. Plain phrases are returned untouched, so
// brackets in them stay visible.
Phrase splitPhrase(const QString &text, Kind kind)
{
    Phrase phrase;
    phrase.display = text;
    if (kind == Kind::Plain)
        return phrase;
    // The first bracket of each sort counts. In "Rotate [90]" the opening one is at 7 and the
    // closing one at 10, so the display text is the first 6 characters, "Rotate", and the argument
    // is the 2 characters from position 8, "90". Anything after the closing bracket is dropped.
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    // Without both brackets the whole text is shown and the phrase keeps its default argument and
    // number.
    if (open < 0 || close < 0)
        return phrase;
    // The blank before the bracket goes with it.
    phrase.display = text.left(open - 1);
    // A closing bracket before the opening one leaves no argument.
    const QString argument = close > open ? text.mid(open + 1, close - open - 1) : QString();
    if (kind == Kind::Category) {
        phrase.argument = argument;
    } else {
        // QString::toDouble always reads the C locale: a dot is the decimal separator.
        bool ok = false;
        const double number = argument.toDouble(&ok);
        phrase.number = ok && std::isfinite(number) ? number : 0.0;
    }
    return phrase;
}

// Converting a double outside the int range to int is undefined in C++, so such values are brought
// to the nearest limit first: 3e9 gives INT_MAX and -3e9 gives INT_MIN.
int truncatedInt(double number)
{
    // Must come first: NaN fails both comparisons below and would otherwise reach the cast.
    if (!std::isfinite(number))
        return 0;
    if (number >= double(INT_MAX))
        return INT_MAX;
    if (number <= double(INT_MIN))
        return INT_MIN;
    return int(number);
}

// For "de" this tries searchMap/sm_de.json and falls back to the common map. The paths are
// relative, so they depend on the working directory. The common file is not checked here; if it is
// missing, read reports CantOpen.
QString mapPath(const QString &language)
{
    const QString own = QStringLiteral("searchMap/sm_") + language + QStringLiteral(".json");
    return QFile::exists(own) ? own : QStringLiteral("searchMap/sm.json");
}

ReadResult parse(const QByteArray &json, QVector<Entry> &entries, QString *error)
{
    entries.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A null document means the text could not be parsed. Valid JSON whose root is an array passes
    // this test, yields an empty object and ends as Ok with no entries.
    if (document.isNull()) {
        if (error)
            *error = parseError.errorString();
        return ReadResult::BadJson;
    }
    const QJsonObject object = document.object();
    const QVector<Id> &table = ids();
    // Walking the table rather than the file gives a fixed order of ids, whatever the order of the
    // keys, and passes over keys the table does not know.
    for (int i = 0; i < table.size(); ++i) {
        const QString name = QLatin1String(table[i].name);
        if (!object.contains(name))
            continue;
        // A value that is not an array gives an empty one.
        const QJsonArray phrases = object.value(name).toArray();
        // Phrases keep their order within the array. Two phrases under modeCropActivate.rotate
        // give two entries with the same id, 23, that differ in text and number.
        for (const QJsonValue &value : phrases)
            entries.append({i, splitPhrase(value.toString(), table[i].kind)});
    }
    return ReadResult::Ok;
}

// The list is emptied before the file is opened, so a caller never keeps old entries after a
// failure. The error pointer may be null when the caller does not want the message.
ReadResult read(const QString &path, QVector<Entry> &entries, QString *error)
{
    entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return ReadResult::CantOpen;
    }
    const QByteArray data = file.readAll();
    file.close();
    return parse(data, entries, error);
}

} // namespace SearchMap
