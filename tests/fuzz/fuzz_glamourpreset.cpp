// Fuzzes the per-face portrait readers: the effect-JSON object and the state file's key/value
// entries, followed by a blend of what was read.
//
// Input: one control byte, then either JSON text or a run of map entries
// (key selector, value type, value bytes) decoded below.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "presets/glamourpreset.h"

namespace {

// decodeMap picks a name with a hard-coded modulo of 42, the number of entries here, so that
// constant must change with the list. The last entry gives keys that name no listed field.
const char *const kFields[] = {
    "eyesContrast", "eyesSharpness", "eyesShadow", "browsContrast", "browsSharpness", "lipsContrast",
    "lipsGlare", "lipsHue", "lipsSaturation", "lipsSharpness", "lipsLightness", "teethWhiteness",
    "skinSmooth", "wrinkles", "skinTone", "skinRedness", "skinGlare", "skinLighting", "skinToneColor.r",
    "skinToneColor.g", "skinToneColor.b", "skinToneUICoord.x", "skinToneUICoord.y", "skinToneUICoord.z",
    "skinToneAuto", "plasticFace", "plasticChin", "plasticChinHeight", "plasticEye", "plasticEyeAngle",
    "plasticEyeDistance", "plasticNoseWidth", "plasticNoseHeight", "plasticLipsSize", "plasticLipsWidth",
    "plasticLipsSmile", "plasticLipsHeight", "plasticBrowsHeight", "plasticBrowsWidth",
    "plasticBrowsDistance", "plasticBrowsCurve", "unknown"};

// Indexed by two bits of the control byte, so exactly four entries are needed.
const QString kPrefixes[] = {QString(), QStringLiteral("autoImprove.portraits."),
                             QStringLiteral("autoImprove.oldPortraits."), QStringLiteral("x.")};

struct Reader {
    const uint8_t *p;
    size_t n;
    // A short read returns false and leaves both p and n as they were, so nothing past the input
    // is touched.
    bool take(void *out, size_t len)
    {
        if (n < len)
            return false;
        std::memcpy(out, p, len);
        p += len;
        n -= len;
        return true;
    }
};

// NaN never equals itself, so even a faithful round trip would compare unequal; callers skip the
// field comparison when this returns true.
bool hasNan(const QVector<GlamourPreset> &list)
{
    for (const GlamourPreset &g : list) {
        if (std::isnan(g.skinToneUICoord.x()) || std::isnan(g.skinToneUICoord.y())
            || std::isnan(g.skinToneUICoord.z()))
            return true;
    }
    return false;
}

// Input that ends inside a value drops that entry and returns the ones before it. A repeated key
// keeps its last value.
QVariantMap decodeMap(Reader r, const QString &prefix)
{
    QVariantMap map;
    uint8_t sel = 0, type = 0;
    while (r.take(&sel, 1) && r.take(&type, 1)) {
        QString key;
        if (sel == 0xff) {
            key = prefix + QStringLiteral("glamourPresets.size");
        } else {
            // The high four bits of sel give an index from -1 to 14. The field number joins the
            // upper five bits of type with the low four of sel, while the low three bits of type
            // choose the value type. For example, sel 0x23 and type 0x0a give index 1, field 16 +
            // 3 = 19 (skinToneColor.g) and a double.
            const int index = (sel >> 4) - 1; // -1 writes a malformed index
            key = prefix + QStringLiteral("glamourPresets[") + QString::number(index) + QStringLiteral("].")
                + QLatin1String(kFields[((type >> 3) * 16 + (sel & 0x0f)) % 42]);
        }
        QVariant v;
        switch (type & 7) {
        case 0: { qint32 x; if (!r.take(&x, 4)) return map; v = x; break; }
        case 1: { qint64 x; if (!r.take(&x, 8)) return map; v = x; break; }
        case 2: { double x; if (!r.take(&x, 8)) return map; v = x; break; }
        case 3: { float x; if (!r.take(&x, 4)) return map; v = x; break; }
        case 4: { uint8_t x; if (!r.take(&x, 1)) return map; v = bool(x & 1); break; }
        case 5: {
            uint8_t len;
            if (!r.take(&len, 1) || r.n < len)
                return map;
            v = QString::fromUtf8(reinterpret_cast<const char *>(r.p), len);
            r.p += len;
            r.n -= len;
            break;
        }
        // The key is still inserted, with an invalid value, which differs from leaving it out.
        case 6: v = QVariant(); break;
        default: v = QStringList{QStringLiteral("a")}; break;
        }
        map.insert(key, v);
    }
    return map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Bit 0 picks JSON or map, bits 1-2 the starting list size, bits 3-4 the prefix, bits 5-6 the
    // detected list size, and bit 7 whether that list is passed. So 0xca means map, one entry, the
    // second prefix and two detected entries.
    const uint8_t control = data[0];
    const QString &prefix = kPrefixes[(control >> 3) & 3];
    const int ownSize = (control >> 1) & 3;
    const int detectedSize = (control >> 5) & 3;
    Reader rest{data + 1, size - 1};

    QVector<GlamourPreset> list(ownSize);
    if (control & 1) {
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(reinterpret_cast<const char *>(rest.p), int(rest.n)));
        QJsonObject inner = doc.object();
        glamourPresetsFromJson(inner, list, prefix);
        // Reads the same object again, nested under a key, on top of the first result.
        glamourPresetsFromJson(QJsonObject{{prefix + QStringLiteral("glamourJson"), inner}}, list, prefix);

        // What was read writes back and reads again to the same values.
        QJsonObject written;
        glamourPresetsToJson(written, list, prefix);
        QVector<GlamourPreset> again;
        glamourPresetsFromJson(written, again, prefix);
        // The size test comes first so that again[0] exists when it is compared.
        if (!hasNan(list) && (again.size() != 1 || !again[0].isEqual(list[0], true, true)))
            std::abort();
    } else {
        const QVector<GlamourPreset> detected(detectedSize);
        glamourPresetsFromMap(decodeMap(rest, prefix), list, prefix, (control & 0x80) ? &detected : nullptr);

        QVariantMap written;
        glamourPresetsToMap(written, list, prefix);
        QVector<GlamourPreset> again;
        glamourPresetsFromMap(written, again, prefix, &list);
        if (again.size() != list.size())
            std::abort();
        // NaN skips only the field comparison; the sizes must match regardless.
        for (int i = 0; i < list.size() && !hasNan(list); ++i) {
            if (!again[i].isEqual(list[i], true, false))
                std::abort();
        }
    }

    float x = 0.5f;
    // These four bytes also belong to the payload, and the blend factor may be any float, NaN and
    // infinities included.
    if (size >= 5)
        std::memcpy(&x, data + size - 4, 4);
    QVector<GlamourPreset> out(int(size % 4));
    // The list lengths vary independently: size 7 gives three output entries and one second-list
    // entry. value(0) yields a default preset when list is empty.
    blendGlamourPresets(list, QVector<GlamourPreset>(int(size % 3), list.value(0)), out, x);
    return 0;
}
