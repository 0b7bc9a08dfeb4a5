#pragma once
// One text or sticker layer of a photo. A subset of its fields (colours, font, outline, shadow)
// doubles as a text style, stored as flat JSON keys in the text-style files.

#include <QCoreApplication>
#include <QFont>
#include <QJsonObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "presets/rgb8.h"

class LabelPreset
{
    Q_DECLARE_TR_FUNCTIONS(LabelPreset)

public:
    LabelPreset();

    // Compares every field but styleFile; stops at the first difference.
    bool isEqual(const LabelPreset &other) const;

    // Writes the text-style keys into json; other keys are left alone.
    static void effectToJson(QJsonObject &json, const LabelPreset &preset);
    // Reads a text style: nothing changes unless json holds "font"; then every style field is
    // read, an absent or non-integer key giving 0.
    static void jsonToEffect(const QJsonObject &json, LabelPreset &preset);

    // Weight, italic, underline and strike-out; family and size are the caller's.
    void applyFontStyle(QFont &font) const;

    QString text;
    rgb8 color{255, 255, 255};
    QString font = QStringLiteral("Arial");
    bool left = true;
    bool right = false;
    bool center = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int opacity = 100;
    float size = 28;
    float angle = 0;
    QPointF pos{0, 0};
    int outline = 0;
    rgb8 outlineColor{0, 0, 0};
    int shadowOpacity = 0;
    int shadowSoftness = 30;
    rgb8 shadowColor{0, 0, 0};
    float shadowAngle = 135;
    int shadowShift = 10;
    QString styleFile;
    QString sticker;
    int stickerOpacity = 100;
    float stickerAngle = 0;
    QPointF stickerPos{0, 0};
    QSizeF stickerSize{0, 0};
};
