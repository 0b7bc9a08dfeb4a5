#pragma once
// A curve preset file ("curvePresets/*.json"): one JSON object with a required "name" and the
// eight curve keys of the tone-curve model. Other keys are ignored.

#include <QByteArray>
#include <QString>

#include "presets/curvepreset.h"

namespace CurvePresetFile {

enum class Result { Ok, NotJson, NoName };

// Reads the file's content. On Ok `name` holds the display name and `curves` the identity curves
// replaced by whatever the file holds; on NotJson `error` holds the parser's message.
Result parse(const QByteArray &content, QString &name, CurvePreset &curves, QString &error);

// The content the panel writes: "name" and the eight curve keys, as indented JSON.
QByteArray write(const QString &name, const CurvePreset &curves);

} // namespace CurvePresetFile
