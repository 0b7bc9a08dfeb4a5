#pragma once
// Strength of the noise reduction, baked into the working image by the tool. Effects and the
// document state file never carry it (the edit state's denoiseUsed flag records that it was
// applied), so its codecs write and read nothing.

#include <QJsonObject>
#include <QVariantMap>

class DenoisePreset {
public:
    int strength = 0; // 0..100

    bool isEqual(const DenoisePreset &other) const;

    static void toJson(QJsonObject &json, const DenoisePreset &p);
    static void fromJson(const QJsonObject &json, DenoisePreset &p);
    static void toVariantMap(QVariantMap &map, const DenoisePreset &p);
    static void fromVariantMap(const QVariantMap &map, DenoisePreset &p);

    // The names the effect codec uses for every record.
    static void effectToJson(QJsonObject &json, const DenoisePreset &p) { toJson(json, p); }
    static void jsonToEffect(const QJsonObject &json, DenoisePreset &p) { fromJson(json, p); }
};
