/*
 * Compares, stores, restores and blends per-face portrait records by walking tables that pair a
 * stored key with a pointer to a member. The retouch table drives comparison, both stored forms
 * and blending; the reshaping table takes part in all of these but the JSON form. That form
 * carries one face's look onto a whole list, while the map form keeps a separate set of keys per
 * face index. Restoring from a map starts from a copy of the detected faces, reached through a
 * function pointer that must be set beforehand; without it the caller's own list is the starting
 * point.
 */
#include "presets/glamourpreset.h"

#include <QJsonValue>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

#include "presets/presetio.h"

namespace {

// Ties a stored key to the int it fills: g.*f.member reads or writes that member on whichever
// record g is. A new value needs a row in one of the two tables below, or comparison, storage and
// blending all pass it by.
struct IntField {
    const char *key;
    int GlamourPreset::*member;
};

// The key strings are part of the stored format: after a rename, values saved under the old key
// read back as 0. Row order is free, since stored values are found by key and not by position.
const IntField kRetouchFields[] = {
    {"eyesContrast", &GlamourPreset::eyesContrast},
    {"eyesSharpness", &GlamourPreset::eyesSharpness},
    {"eyesShadow", &GlamourPreset::eyesShadow},
    {"browsContrast", &GlamourPreset::browsContrast},
    {"browsSharpness", &GlamourPreset::browsSharpness},
    {"lipsContrast", &GlamourPreset::lipsContrast},
    {"lipsHue", &GlamourPreset::lipsHue},
    {"lipsSaturation", &GlamourPreset::lipsSaturation},
    {"lipsSharpness", &GlamourPreset::lipsSharpness},
    {"lipsLightness", &GlamourPreset::lipsLightness},
    {"lipsGlare", &GlamourPreset::lipsGlare},
    {"teethWhiteness", &GlamourPreset::teethWhiteness},
    {"skinSmooth", &GlamourPreset::skinSmooth},
    {"wrinkles", &GlamourPreset::wrinkles},
    {"skinTone", &GlamourPreset::skinTone},
    {"skinRedness", &GlamourPreset::skinRedness},
    {"skinGlare", &GlamourPreset::skinGlare},
    {"skinLighting", &GlamourPreset::skinLighting},
};

// Kept apart from the retouch rows so that these can be handled on their own: resetPlastic clears
// just them, isEqual can pass over them, and glamourPresetsToJson leaves them out.
const IntField kPlasticFields[] = {
    {"plasticFace", &GlamourPreset::plasticFace},
    {"plasticChin", &GlamourPreset::plasticChin},
    {"plasticChinHeight", &GlamourPreset::plasticChinHeight},
    {"plasticEye", &GlamourPreset::plasticEye},
    {"plasticEyeAngle", &GlamourPreset::plasticEyeAngle},
    {"plasticEyeDistance", &GlamourPreset::plasticEyeDistance},
    {"plasticNoseWidth", &GlamourPreset::plasticNoseWidth},
    {"plasticNoseHeight", &GlamourPreset::plasticNoseHeight},
    {"plasticLipsSize", &GlamourPreset::plasticLipsSize},
    {"plasticLipsWidth", &GlamourPreset::plasticLipsWidth},
    {"plasticLipsSmile", &GlamourPreset::plasticLipsSmile},
    {"plasticLipsHeight", &GlamourPreset::plasticLipsHeight},
    {"plasticBrowsHeight", &GlamourPreset::plasticBrowsHeight},
    {"plasticBrowsWidth", &GlamourPreset::plasticBrowsWidth},
    {"plasticBrowsDistance", &GlamourPreset::plasticBrowsDistance},
    {"plasticBrowsCurve", &GlamourPreset::plasticBrowsCurve},
};

// Colour channels need their own row type because they are bytes inside rgb8, which an int
// GlamourPreset::* cannot point to. They are stored as whole numbers and cut back to a byte on
// reading.
struct ColorField {
    const char *key;
    quint8 rgb8::*member;
};

const ColorField kColorFields[] = {
    {"skinToneColor.r", &rgb8::r},
    {"skinToneColor.g", &rgb8::g},
    {"skinToneColor.b", &rgb8::b},
};

// The position in this array is the index given to QVector3D's operator[], where 0 is x, 1 is y
// and 2 is z, so the order must stay.
const char *const kCoordKeys[] = {"skinToneUICoord.x", "skinToneUICoord.y", "skinToneUICoord.z"};

// More faces than any photo can hold; a stored count above it is damage, not data.
constexpr int kMaxStoredFaces = 10000;

// Taking the array by reference lets the compiler deduce N, so a row added to a table is compared
// without a count to update.
template <size_t N>
bool fieldsEqual(const IntField (&fields)[N], const GlamourPreset &a, const GlamourPreset &b)
{
    for (const IntField &f : fields) {
        if (a.*f.member != b.*f.member)
            return false;
    }
    return true;
}

// Builds the flat key for one value of one face: an empty prefix, index 1 and "wrinkles" give
// "glamourPresets[1].wrinkles". Writer and reader both go through here, which keeps their keys
// identical.
QString faceKey(const QString &prefix, int index, const char *field)
{
    return prefix + QStringLiteral("glamourPresets[") + QString::number(index) + QStringLiteral("].")
        + QLatin1String(field);
}

// Set by the engine; without it no photo is open.
std::atomic<DetectedFacesSource> detectedFacesSource{nullptr};

// The face list that detection built for the open photo, or null when no photo is open.
const QVector<GlamourPreset> *currentDocumentFaces()
{
    // One load into a local, so the pointer tested for null is the pointer called, even if another
    // thread replaces the source in between.
    const DetectedFacesSource source = detectedFacesSource.load();
    return source ? source() : nullptr;
}

} // namespace

bool GlamourPreset::plasticEquals(const GlamourPreset &other) const
{
    return fieldsEqual(kPlasticFields, *this, other);
}

bool GlamourPreset::isEqual(const GlamourPreset &other, bool compareSkinTone, bool ignorePlastic) const
{
    if (!fieldsEqual(kRetouchFields, *this, other))
        return false;
    if (compareSkinTone) {
        if (skinToneColor != other.skinToneColor)
            return false;
        // QVector3D's == is fuzzy; the picker position is compared exactly.
        for (int i = 0; i < 3; ++i) {
            if (!(skinToneUICoord[i] == other.skinToneUICoord[i]))
                return false;
        }
        if (skinToneAuto != other.skinToneAuto)
            return false;
    }
    return ignorePlastic || plasticEquals(other);
}

void GlamourPreset::resetPlastic()
{
    // Retouch values, skin tone and the face itself are in other members and stay as they are.
    for (const IntField &f : kPlasticFields)
        this->*f.member = 0;
}

void glamourPresetsToJson(QJsonObject &json, const QVector<GlamourPreset> &list, const QString &prefix)
{
    if (list.isEmpty())
        return;
    const GlamourPreset &g = list.first();
    // The values sit in a nested object, so the prefix goes on the outer key alone and the inner
    // keys are the bare table keys.
    QJsonObject o;
    for (const IntField &f : kRetouchFields)
        o.insert(QLatin1String(f.key), g.*f.member);
    for (const ColorField &f : kColorFields)
        o.insert(QLatin1String(f.key), int(g.skinToneColor.*f.member));
    o.insert(QStringLiteral("skinToneAuto"), g.skinToneAuto);
    for (int i = 0; i < 3; ++i)
        o.insert(QLatin1String(kCoordKeys[i]), double(g.skinToneUICoord[i]));
    json.insert(prefix + QStringLiteral("glamourJson"), o);
}

void glamourPresetsFromJson(const QJsonObject &json, QVector<GlamourPreset> &list, const QString &prefix)
{
    const auto it = json.constFind(prefix + QStringLiteral("glamourJson"));
    // Without the object the list stays untouched, and an empty list stays empty. This differs
    // from an object that is present but lacks members, which sets those values to 0.
    if (it == json.constEnd())
        return;
    if (list.isEmpty())
        list.append(GlamourPreset());
    // A value of another JSON type gives an empty object here, so it acts like an object with no
    // members.
    const QJsonObject o = it->toObject();

    // Every member that is missing reads as 0 (false), not as the record's default.
    int retouch[std::size(kRetouchFields)] = {};
    for (size_t i = 0; i < std::size(kRetouchFields); ++i)
        PresetIO::readInt(o, QLatin1String(kRetouchFields[i].key), retouch[i]);
    rgb8 color;
    for (const ColorField &f : kColorFields) {
        int v = 0;
        PresetIO::readInt(o, QLatin1String(f.key), v);
        // Only the low byte is kept: a stored 300 becomes 44 and -1 becomes 255.
        color.*f.member = quint8(v & 0xff);
    }
    bool autoTone = false;
    PresetIO::readBool(o, QStringLiteral("skinToneAuto"), autoTone);
    QVector3D uiCoord(0.f, 0.f, 0.f);
    for (int i = 0; i < 3; ++i)
        PresetIO::readFloat(o, QLatin1String(kCoordKeys[i]), uiCoord[i]);

    // The values were read once above and are now copied to each record. The reshaping values and
    // the face are not assigned, so several faces get the same look and keep their own shape.
    for (GlamourPreset &g : list) {
        for (size_t i = 0; i < std::size(kRetouchFields); ++i)
            g.*kRetouchFields[i].member = retouch[i];
        g.skinToneColor = color;
        g.skinToneAuto = autoTone;
        g.skinToneUICoord = uiCoord;
    }
}

void glamourPresetsToMap(QVariantMap &map, const QVector<GlamourPreset> &list, const QString &prefix)
{
    // The count is written for an empty list too, because the reader uses this key to tell whether
    // the map holds glamour data at all.
    map.insert(prefix + QStringLiteral("glamourPresets.size"), list.size());
    for (int i = 0; i < list.size(); ++i) {
        const GlamourPreset &g = list.at(i);
        for (const IntField &f : kRetouchFields)
            map.insert(faceKey(prefix, i, f.key), g.*f.member);
        for (const ColorField &f : kColorFields)
            map.insert(faceKey(prefix, i, f.key), int(g.skinToneColor.*f.member));
        for (int c = 0; c < 3; ++c)
            map.insert(faceKey(prefix, i, kCoordKeys[c]), g.skinToneUICoord[c]);
        map.insert(faceKey(prefix, i, "skinToneAuto"), g.skinToneAuto);
        for (const IntField &f : kPlasticFields)
            map.insert(faceKey(prefix, i, f.key), g.*f.member);
    }
}

void setDetectedFacesSource(DetectedFacesSource source)
{
    // Storing null puts back the state in which no photo counts as open.
    detectedFacesSource.store(source);
}

void glamourPresetsFromMap(const QVariantMap &map, QVector<GlamourPreset> &list, const QString &prefix)
{
    glamourPresetsFromMap(map, list, prefix, currentDocumentFaces());
}

void glamourPresetsFromMap(const QVariantMap &map, QVector<GlamourPreset> &list, const QString &prefix,
                           const QVector<GlamourPreset> *detectedFaces)
{
    const QString sizeKey = prefix + QStringLiteral("glamourPresets.size");
    const auto sizeIt = map.constFind(sizeKey);
    if (sizeIt == map.constEnd())
        return;
    // The stored values belong to the faces found in this photo: restore onto those records.
    if (detectedFaces)
        list = *detectedFaces;

    const int stored = PresetIO::boundedCount(sizeIt->toLongLong(), kMaxStoredFaces, sizeKey);
    // With three stored faces and two detected ones, the function ends here and the list holds the
    // two detected records with the values they came with. Matching by index would otherwise put
    // one person's values on another face.
    if (stored != list.size() || list.isEmpty())
        return;

    // A missing key reads as 0 (false).
    auto readInt = [&](int i, const char *field) {
        int v = 0;
        PresetIO::readValue(map, faceKey(prefix, i, field), v);
        return v;
    };
    for (int i = 0; i < list.size(); ++i) {
        // The non-const operator[] detaches the implicitly shared list, so these writes do not
        // reach the detected list it was copied from.
        GlamourPreset &g = list[i];
        for (const IntField &f : kRetouchFields)
            g.*f.member = readInt(i, f.key);
        for (const ColorField &f : kColorFields)
            g.skinToneColor.*f.member = quint8(readInt(i, f.key) & 0xff);
        for (int c = 0; c < 3; ++c) {
            float v = 0.f;
            PresetIO::readValue(map, faceKey(prefix, i, kCoordKeys[c]), v);
            g.skinToneUICoord[c] = v;
        }
        bool autoTone = false;
        PresetIO::readValue(map, faceKey(prefix, i, "skinToneAuto"), autoTone);
        g.skinToneAuto = autoTone;
        for (const IntField &f : kPlasticFields)
            g.*f.member = readInt(i, f.key);
    }
}

void blendGlamourPresets(const QVector<GlamourPreset> &from, const QVector<GlamourPreset> &to,
                         QVector<GlamourPreset> &out, float x)
{
    // The out list is never grown: only records present in all three lists are written.
    const int n = std::min({from.size(), to.size(), out.size()});
    // An empty out list ends here as well, so the caller must fill it first, faces included.
    if (n <= 0)
        return;
    const float w = 1.0f - x;
    // For a = 10, b = 25 and x = 0.5 the sum is 17.5 and 17 is stored. x is not clamped: below 0
    // or above 1 the result runs past the two inputs.
    auto mix = [&](int a, int b) { return PresetIO::truncatedInt(w * float(a) + x * float(b)); };
    for (int i = 0; i < n; ++i) {
        const GlamourPreset &a = from.at(i);
        const GlamourPreset &b = to.at(i);
        GlamourPreset &o = out[i];
        for (const IntField &f : kRetouchFields)
            o.*f.member = mix(a.*f.member, b.*f.member);
        for (const IntField &f : kPlasticFields)
            o.*f.member = mix(a.*f.member, b.*f.member);
    }
}
