/*
 * Compares strengths exactly; the four codecs have empty bodies, so writing adds no key and
 * reading leaves the record as it was.
 */
#include "presets/denoisepreset.h"

bool DenoisePreset::isEqual(const DenoisePreset &other) const
{
    return strength == other.strength;
}

void DenoisePreset::toJson(QJsonObject &, const DenoisePreset &)
{
}

void DenoisePreset::fromJson(const QJsonObject &, DenoisePreset &)
{
}

void DenoisePreset::toVariantMap(QVariantMap &, const DenoisePreset &)
{
}

void DenoisePreset::fromVariantMap(const QVariantMap &, DenoisePreset &)
{
}
