#pragma once
// The per-face portrait record: retouch values, skin-tone choice and reshaping values of one
// detected face, with the face itself. The edit state holds one per face, in detection order.
//
// The free functions below store lists of records (the effect JSON keeps only the first face's
// retouch and skin-tone values; the state file keeps every value of every face but no face data)
// and blend two lists.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QVector3D>
#include <QVector>

#include "presets/rgb8.h"
#include "presets/face.h"

struct GlamourPreset {
    // Retouch values (the portrait panel's sliders; the record does not clamp).
    int eyesContrast = 0;
    int eyesSharpness = 0;
    int eyesShadow = 0;
    int browsContrast = 0;
    int browsSharpness = 0;
    int lipsContrast = 0;
    int lipsHue = 0;
    int lipsSaturation = 0;
    int lipsSharpness = 0;
    int lipsLightness = 0;
    int lipsGlare = 0;
    int teethWhiteness = 0;
    int skinSmooth = 0;
    int wrinkles = 0;
    int skinTone = 0;
    int skinRedness = 0;
    int skinGlare = 0;
    int skinLighting = 0;

    rgb8 skinToneColor;          // the skin colour chosen by hand
    bool skinToneAuto = true;    // use the face's measured skin colour instead of skinToneColor
    // Where the skin-tone picker shows the chosen colour; -1 means no position. Compared exactly.
    QVector3D skinToneUICoord{-1.f, -1.f, -1.f};

    Face face;

    // Reshaping values (the face reshaping panel's sliders).
    int plasticFace = 0;
    int plasticChin = 0;
    int plasticChinHeight = 0;
    int plasticEye = 0;
    int plasticEyeAngle = 0;
    int plasticEyeDistance = 0;
    int plasticNoseWidth = 0;
    int plasticNoseHeight = 0;
    int plasticLipsSize = 0;
    int plasticLipsWidth = 0;
    int plasticLipsSmile = 0;
    int plasticLipsHeight = 0;
    int plasticBrowsWidth = 0;
    int plasticBrowsHeight = 0;
    int plasticBrowsDistance = 0;
    int plasticBrowsCurve = 0;

    // True when all 16 reshaping values are equal.
    bool plasticEquals(const GlamourPreset &other) const;
    // Compares the retouch values; with compareSkinTone also the skin-tone colour, picker position
    // (exactly: NaN never equals) and flag; unless ignorePlastic also the reshaping values. The
    // face is never compared.
    bool isEqual(const GlamourPreset &other, bool compareSkinTone, bool ignorePlastic) const;
    // Sets every reshaping value to 0.
    void resetPlastic();
};

// Writes the first record's retouch and skin-tone values under prefix + "glamourJson"; an empty
// list writes nothing.
void glamourPresetsToJson(QJsonObject &json, const QVector<GlamourPreset> &list, const QString &prefix);
// Lays the object under prefix + "glamourJson", if any, over every record of the list (an empty
// list first gets one default record). Members missing from the object read as 0 / false.
void glamourPresetsFromJson(const QJsonObject &json, QVector<GlamourPreset> &list, const QString &prefix);

// Writes prefix + "glamourPresets.size" and every value of every record under
// prefix + "glamourPresets[i].<field>".
void glamourPresetsToMap(QVariantMap &map, const QVector<GlamourPreset> &list, const QString &prefix);
// Where the readers below find the faces detected in the open photo: the engine sets it, so these
// codecs need nothing above them. Returns null when no photo is open; unset means the same.
using DetectedFacesSource = const QVector<GlamourPreset> *(*)();
void setDetectedFacesSource(DetectedFacesSource source);

// Reads the key/value form back onto the faces detection found in the open photo: when the map
// holds prefix + "glamourPresets.size", the list becomes a copy of the open document's face list
// and takes the stored values only when the stored count matches it.
void glamourPresetsFromMap(const QVariantMap &map, QVector<GlamourPreset> &list, const QString &prefix);
// The same with the detected face list given: null stands for "no photo open" (the list keeps
// its own records).
void glamourPresetsFromMap(const QVariantMap &map, QVector<GlamourPreset> &list, const QString &prefix,
                           const QVector<GlamourPreset> *detectedFaces);

// out[i] = (1 - x) * from[i] + x * to[i], truncated toward zero, for every retouch and reshaping
// value, for i below the smallest of the three sizes. Other members of out are left alone and
// out is never resized.
void blendGlamourPresets(const QVector<GlamourPreset> &from, const QVector<GlamourPreset> &to,
                         QVector<GlamourPreset> &out, float x);
