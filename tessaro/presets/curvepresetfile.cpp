/*
 * Converts between a named curve preset and its JSON text, leaving the curve keys to CurvePreset's
 * own codec with an empty prefix.
 */
#include "presets/curvepresetfile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace CurvePresetFile {

Result parse(const QByteArray &content, QString &name, CurvePreset &curves, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(content, &parseError);
    if (json.isNull()) {
        error = parseError.errorString();
        return Result::NotJson;
    }
    const QJsonObject object = json.object();
    // Valid JSON that is not an object, such as an array, yields an empty object and ends here,
    // with the outputs untouched.
    if (!object.contains(QStringLiteral("name")))
        return Result::NoName;
    name = object.value(QStringLiteral("name")).toString();
    // Reset first because jsonToEffect changes nothing when the master x array is absent.
    curves = CurvePreset();
    curves.jsonToEffect(object, QString());
    return Result::Ok;
}

QByteArray write(const QString &name, const CurvePreset &curves)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    curves.effectToJson(object, QString());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace CurvePresetFile
