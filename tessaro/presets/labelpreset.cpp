/*
 * Compares text and sticker layers, moves their style part to and from flat JSON keys, and puts
 * their font switches on a QFont. Writing and reading a style use the same keys, with a colour
 * spread over three of them ending in .r, .g and .b. Text, size, position and sticker fields are
 * not part of a style, so loading one restyles a layer in place.
 */
#include "presets/labelpreset.h"

#include "presets/presetio.h"
#include "presets/presetcompare.h"

namespace {

// A text style is read whole: a key it lacks gives 0, so nothing of the previous style survives.
int intOrZero(const QJsonObject &json, const QString &key)
{
    int v = 0;
    PresetIO::readInt(json, key, v);
    return v;
}

// Style components are stored as whole numbers; only the low byte is a colour channel.
void readChannel(const QJsonObject &json, const QString &key, quint8 &channel)
{
    channel = quint8(intOrZero(json, key) & 0xff);
}

// Channels are read one by one, so a colour that lacks only its ".g" key keeps its red and blue
// and gets green 0.
void readColor(const QJsonObject &json, const QString &prefix, rgb8 &color)
{
    readChannel(json, prefix + QStringLiteral(".r"), color.r);
    readChannel(json, prefix + QStringLiteral(".g"), color.g);
    readChannel(json, prefix + QStringLiteral(".b"), color.b);
}

void writeColor(QJsonObject &json, const QString &prefix, const rgb8 &color)
{
    json.insert(prefix + QStringLiteral(".r"), int(color.r));
    json.insert(prefix + QStringLiteral(".g"), int(color.g));
    json.insert(prefix + QStringLiteral(".b"), int(color.b));
}

} // namespace

// The text is translated when the object is built, so it follows the translators installed at that
// moment and does not change with a later language switch.
LabelPreset::LabelPreset()
    : text(tr("Text"))
{
}

// Angles, positions and the sticker size go through the PresetCompare helpers, while the font size
// is a float compared exactly.
bool LabelPreset::isEqual(const LabelPreset &o) const
{
    return text == o.text
        && opacity == o.opacity
        && color == o.color
        && font == o.font
        && left == o.left && right == o.right && center == o.center
        && bold == o.bold && italic == o.italic && underline == o.underline && strikeout == o.strikeout
        && size == o.size
        && PresetCompare::floatEqual(angle, o.angle)
        && PresetCompare::pointEqual(pos, o.pos)
        && outline == o.outline
        && outlineColor == o.outlineColor
        && shadowOpacity == o.shadowOpacity
        && shadowSoftness == o.shadowSoftness
        && shadowColor == o.shadowColor
        && PresetCompare::floatEqual(shadowAngle, o.shadowAngle)
        && shadowShift == o.shadowShift
        && sticker == o.sticker
        && stickerOpacity == o.stickerOpacity
        && PresetCompare::floatEqual(stickerAngle, o.stickerAngle)
        && PresetCompare::pointEqual(stickerPos, o.stickerPos)
        && PresetCompare::sizeEqual(stickerSize, o.stickerSize);
}

void LabelPreset::effectToJson(QJsonObject &json, const LabelPreset &p)
{
    writeColor(json, QStringLiteral("color"), p.color);
    json.insert(QStringLiteral("font"), p.font);
    json.insert(QStringLiteral("outline"), p.outline);
    writeColor(json, QStringLiteral("outlineColor"), p.outlineColor);
    json.insert(QStringLiteral("shadowOpacity"), p.shadowOpacity);
    json.insert(QStringLiteral("shadowSoftness"), p.shadowSoftness);
    writeColor(json, QStringLiteral("shadowColor"), p.shadowColor);
    json.insert(QStringLiteral("shadowAngle"), double(p.shadowAngle));
    json.insert(QStringLiteral("shadowShift"), p.shadowShift);
}

void LabelPreset::jsonToEffect(const QJsonObject &json, LabelPreset &p)
{
    // effectToJson writes "font" each time, so the key marks an object as a style. Without this
    // test, an unrelated object would set the colours, outline and shadow to 0.
    if (!json.contains(QStringLiteral("font")))
        return;
    readColor(json, QStringLiteral("color"), p.color);
    PresetIO::readString(json, QStringLiteral("font"), p.font);
    p.outline = intOrZero(json, QStringLiteral("outline"));
    readColor(json, QStringLiteral("outlineColor"), p.outlineColor);
    p.shadowOpacity = intOrZero(json, QStringLiteral("shadowOpacity"));
    p.shadowSoftness = intOrZero(json, QStringLiteral("shadowSoftness"));
    readColor(json, QStringLiteral("shadowColor"), p.shadowColor);
    // Starts at 0 and not at the current angle, so a style without this key gives 0 and not the
    // constructor's 135.
    double shadowAngle = 0;
    PresetIO::readDouble(json, QStringLiteral("shadowAngle"), shadowAngle);
    p.shadowAngle = float(shadowAngle);
    p.shadowShift = intOrZero(json, QStringLiteral("shadowShift"));
}

void LabelPreset::applyFontStyle(QFont &f) const
{
    // Both outcomes are set explicitly, so a font that arrives bold or italic loses that when the
    // label has it switched off.
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    f.setUnderline(underline);
    f.setStrikeOut(strikeout);
}
