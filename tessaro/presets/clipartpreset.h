#pragma once
// One clipart layer: a picture placed over the photo with position, size, angle, opacity and an
// optional drop shadow. The edit state keeps a list of them, the last one on top.

#include <QMetaType>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QVector>

class ClipartPreset {
public:
    // Picture file (catalogue file, user file or pasted image); also the picture cache's key.
    QString image;
    // Centre of the layer in pixels of the edited image.
    QPointF pos;
    // Layer size in image pixels; (0, 0) until taken from the picture.
    QSizeF size{0, 0};
    // Rotation in degrees about the centre, clockwise on screen.
    float angle = 0.f;
    // Opacity of picture and shadow, percent.
    int opacity = 100;
    // Shadow opacity in percent (0: no shadow), blur radius and direction (0 up, clockwise) in
    // picture pixels and degrees; the shadow is offset by twice `shadowShift`.
    int shadowOpacity = 0;
    int shadowSoftness = 30;
    float shadowAngle = 135.f;
    int shadowShift = 10;

    // Most layers a state file may hold; a larger or negative count reads as an empty list.
    static constexpr int MaxLayers = 10000;

    // Paths and sizes within 1e-12, angles within 0.15, ints exactly; with `verbose` the first
    // differing field is logged.
    bool isEqual(const ClipartPreset &other, bool verbose) const;

    // Document state map: "clipartPreset.size" holds the count, "clipartPreset[i]" + suffix each
    // field of layer i. Reading does nothing without "clipartPreset.size"; otherwise it resizes
    // the list and overwrites every field, an absent key reading as the empty value of its type.
    static void toVariantMap(QVariantMap &map, const QVector<ClipartPreset> &layers);
    static void fromVariantMap(const QVariantMap &map, QVector<ClipartPreset> &layers);
};

Q_DECLARE_METATYPE(ClipartPreset)
