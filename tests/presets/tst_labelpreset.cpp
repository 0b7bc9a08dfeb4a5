/*
 * Checks a label record in three areas: its default values, the copying of its style fields to a
 * font and to and from JSON, and its equality test. The data-driven tests can hold a case as a
 * function that edits a record. In the reading test that function turns a default record into the
 * expected result; in the equality test it alters a copy of the styled record. Results are mostly
 * judged with isEqual, backed by single-field checks where isEqual is tolerant. Each test builds
 * its own records, so their order does not matter.
 */
#include <QJsonDocument>
#include <functional>

#include "presets/labelpreset.h"
#include "testsupport.h"

using Change = std::function<void(LabelPreset &)>;
// Test data columns store their values in QVariant, so this function type has to be registered
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Change)

namespace {

// Text that is not a valid JSON object yields an empty object rather than an error, so a typing
// slip in a row looks the same as a style without a font.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A record with every field away from its default.
LabelPreset styled()
{
    // right, italic, underline and strikeout keep their default false here, which lets the "flag"
    // row of isEqual_data turn strikeout on as a real change.
    LabelPreset p;
    p.text = QStringLiteral("Hello");
    p.color = {10, 20, 30};
    p.font = QStringLiteral("DejaVu Sans");
    p.left = false;
    p.center = true;
    p.bold = true;
    p.opacity = 70;
    p.size = 40.5f;
    p.angle = 12;
    p.pos = QPointF(100, 50);
    p.outline = 3;
    p.outlineColor = {200, 100, 0};
    p.shadowOpacity = 60;
    p.shadowSoftness = 12;
    p.shadowColor = {1, 2, 3};
    // 45.25 has an exact binary form, so the round trip can compare it as float and as double
    // without rounding.
    p.shadowAngle = 45.25f;
    p.shadowShift = 7;
    p.styleFile = QStringLiteral("gold.json");
    p.sticker = QStringLiteral("stickers/star.png");
    p.stickerOpacity = 80;
    p.stickerAngle = 5;
    p.stickerPos = QPointF(3, 4);
    p.stickerSize = QSizeF(64, 32);
    return p;
}

} // namespace

// Qt Test runs the private slots as tests, except that one named X_data fills the rows for X,
// which then runs once per row; renaming one without the other breaks the pair. The class is
// declared in a .cpp, so its moc output has to be included at the end.
class TestLabelPreset : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void applyFontStyle_data();
    void applyFontStyle();
    void styleRoundTrip();
    void styleReading_data();
    void styleReading();
    void isEqual_data();
    void isEqual();
};

void TestLabelPreset::defaults()
{
    const LabelPreset p;
    QCOMPARE(p.text, QStringLiteral("Text"));
    // The extra parentheses keep the commas inside the braces from splitting the macro argument.
    QVERIFY(p.color == (rgb8{255, 255, 255}));
    QCOMPARE(p.font, QStringLiteral("Arial"));
    QVERIFY(p.left && !p.right && !p.center && !p.bold && !p.italic && !p.underline && !p.strikeout);
    QCOMPARE(p.opacity, 100);
    QCOMPARE(p.size, 28.f);
    QCOMPARE(p.angle, 0.f);
    QCOMPARE(p.pos, QPointF(0, 0));
    QCOMPARE(p.outline, 0);
    QVERIFY(p.outlineColor == (rgb8{0, 0, 0}));
    QCOMPARE(p.shadowOpacity, 0);
    QCOMPARE(p.shadowSoftness, 30);
    QVERIFY(p.shadowColor == (rgb8{0, 0, 0}));
    QCOMPARE(p.shadowAngle, 135.f);
    QCOMPARE(p.shadowShift, 10);
    QVERIFY(p.styleFile.isEmpty() && p.sticker.isEmpty());
    QCOMPARE(p.stickerOpacity, 100);
    QCOMPARE(p.stickerAngle, 0.f);
    QCOMPARE(p.stickerPos, QPointF(0, 0));
    QCOMPARE(p.stickerSize, QSizeF(0, 0));
}

void TestLabelPreset::applyFontStyle_data()
{
    QTest::addColumn<bool>("flags");
    QTest::newRow("default record") << false;
    QTest::newRow("all styles") << true;
}

void TestLabelPreset::applyFontStyle()
{
    QFETCH(bool, flags);
    LabelPreset p;
    p.bold = p.italic = p.underline = p.strikeout = flags;
    // Start from the opposite so every property has to be written.
    QFont font(QStringLiteral("DejaVu Sans"), 17);
    // 50 and 75 are normal and bold on the Qt 5 weight scale. With flags true the font starts at
    // 50 and must end at 75; with false it goes the other way, so clearing a style is tested as
    // well as setting it.
    font.setWeight(flags ? 50 : 75);
    font.setStyle(flags ? QFont::StyleNormal : QFont::StyleItalic);
    font.setUnderline(!flags);
    font.setStrikeOut(!flags);

    p.applyFontStyle(font);
    QCOMPARE(font.weight(), flags ? 75 : 50);
    QCOMPARE(font.style(), flags ? QFont::StyleItalic : QFont::StyleNormal);
    QCOMPARE(font.underline(), flags);
    QCOMPARE(font.strikeOut(), flags);
    // The record's own font and size, Arial and 28 by default, must not reach the font.
    QCOMPARE(font.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(font.pointSize(), 17);
}

void TestLabelPreset::styleRoundTrip()
{
    const LabelPreset source = styled();
    // The key already present must survive, since effectToJson adds to the object it is given.
    QJsonObject json{{QStringLiteral("name"), QStringLiteral("Gold")}};
    LabelPreset::effectToJson(json, source);
    // QJsonObject returns its keys sorted, so this list has to stay alphabetical. It holds 15
    // style keys and the name set above; text, position and sticker fields must not appear.
    const QStringList keys{"color.b", "color.g", "color.r", "font", "name", "outline", "outlineColor.b",
                           "outlineColor.g", "outlineColor.r", "shadowAngle", "shadowColor.b", "shadowColor.g",
                           "shadowColor.r", "shadowOpacity", "shadowShift", "shadowSoftness"};
    QCOMPARE(json.keys(), keys);
    QCOMPARE(json.value("color.g").toInt(), 20);
    QCOMPARE(json.value("shadowAngle").toDouble(), 45.25);

    // Applying a style changes only the style fields.
    LabelPreset target;
    // Going through text instead of handing the object over makes the numbers pass through real
    // JSON formatting and parsing.
    LabelPreset::jsonToEffect(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object(), target);
    LabelPreset expected;
    expected.color = source.color;
    expected.font = source.font;
    expected.outline = source.outline;
    expected.outlineColor = source.outlineColor;
    expected.shadowOpacity = source.shadowOpacity;
    expected.shadowSoftness = source.shadowSoftness;
    expected.shadowColor = source.shadowColor;
    expected.shadowAngle = source.shadowAngle;
    expected.shadowShift = source.shadowShift;
    QVERIFY(target.isEqual(expected));
    // isEqual lets angles differ by about 0.1, so the angle needs this closer comparison.
    QCOMPARE(target.shadowAngle, 45.25f);
}

void TestLabelPreset::styleReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Change>("expect");

    const Change unchanged = [](LabelPreset &) {};
    // The font key decides whether a style is applied at all: without it the colour and outline
    // given here are ignored.
    QTest::newRow("no font: nothing changes") << QByteArray(R"({"color.r":0,"outline":5})") << unchanged;
    // A missing number does not keep the record's value: softness drops from 30 to 0 and the
    // shadow angle from 135 to 0.
    QTest::newRow("only font: the rest reads as 0")
        << QByteArray(R"({"font":"Liberation Serif"})") << Change([](LabelPreset &p) {
               p.font = QStringLiteral("Liberation Serif");
               p.color = {0, 0, 0};
               p.outline = 0;
               p.outlineColor = {0, 0, 0};
               p.shadowOpacity = 0;
               p.shadowSoftness = 0;
               p.shadowColor = {0, 0, 0};
               p.shadowAngle = 0;
               p.shadowShift = 0;
           });
    // Channels wrap modulo 256: 300 becomes 300 - 256 = 44, -1 becomes 255 and 256 becomes 0.
    // Softness 30 and angle 135 repeat the defaults, so the expected record need not set them.
    QTest::newRow("colour keeps the low byte")
        << QByteArray(R"({"font":"A","color.r":300,"color.g":-1,"color.b":255,"shadowColor.g":256,)"
                      R"("shadowSoftness":30,"shadowAngle":135})")
        << Change([](LabelPreset &p) {
               p.font = QStringLiteral("A");
               p.color = {44, 255, 255};
               p.outlineColor = {0, 0, 0};
               p.shadowColor = {0, 0, 0};
               p.outline = 0;
               p.shadowOpacity = 0;
               p.shadowShift = 0;
           });
    // The font key is present, so the style is applied even though 12 is not a string and reads as
    // empty. Numbers are not converted either: "40" and true give 0, and so does 2.5, because
    // toInt accepts only whole values.
    QTest::newRow("wrong types read as 0 or empty")
        << QByteArray(R"({"font":12,"outline":2.5,"shadowOpacity":"40","shadowAngle":"90","shadowShift":true,)"
                      R"("shadowSoftness":30,"color.r":255,"color.g":255,"color.b":255})")
        << Change([](LabelPreset &p) {
               p.font = QString();
               p.outline = 0;
               p.outlineColor = {0, 0, 0};
               p.shadowOpacity = 0;
               p.shadowColor = {0, 0, 0};
               p.shadowAngle = 0;
               p.shadowShift = 0;
           });
}

void TestLabelPreset::styleReading()
{
    QFETCH(QByteArray, json);
    QFETCH(Change, expect);

    LabelPreset read;
    LabelPreset::jsonToEffect(parse(json.constData()), read);
    LabelPreset expected;
    expect(expected);
    QVERIFY(read.isEqual(expected));
    // The single checks show which field is off and hold the angle closer than isEqual does.
    QCOMPARE(read.font, expected.font);
    QVERIFY(read.color == expected.color);
    QVERIFY(read.shadowColor == expected.shadowColor);
    QCOMPARE(read.shadowAngle, expected.shadowAngle);
    QCOMPARE(read.shadowSoftness, expected.shadowSoftness);
}

void TestLabelPreset::isEqual_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("equal");

    QTest::newRow("copy") << Change([](LabelPreset &) {}) << true;
    // The limit for angles lies between 0.1 and 0.2. Size has no such slack, as 0.01 already
    // counts as a difference.
    QTest::newRow("angle 0.1") << Change([](LabelPreset &p) { p.angle += 0.1f; }) << true;
    QTest::newRow("angle 0.2") << Change([](LabelPreset &p) { p.angle += 0.2f; }) << false;
    QTest::newRow("size 0.01") << Change([](LabelPreset &p) { p.size += 0.01f; }) << false;
    // styleFile takes no part in the comparison.
    QTest::newRow("styleFile") << Change([](LabelPreset &p) { p.styleFile = QStringLiteral("other"); }) << true;
    QTest::newRow("text") << Change([](LabelPreset &p) { p.text += QLatin1Char(' '); }) << false;
    QTest::newRow("colour channel") << Change([](LabelPreset &p) { p.color.b = 31; }) << false;
    QTest::newRow("font") << Change([](LabelPreset &p) { p.font = QStringLiteral("dejavu sans"); }) << false;
    QTest::newRow("flag") << Change([](LabelPreset &p) { p.strikeout = true; }) << false;
    // Near 100 neighbouring doubles are about 1.4e-14 apart, so adding 1e-13 does change the value
    // and the row tests the tolerance, not rounding.
    QTest::newRow("pos 1e-13") << Change([](LabelPreset &p) { p.pos.rx() += 1e-13; }) << true;
    QTest::newRow("pos 1e-11") << Change([](LabelPreset &p) { p.pos.ry() += 1e-11; }) << false;
    QTest::newRow("outline colour") << Change([](LabelPreset &p) { p.outlineColor.r = 0; }) << false;
    QTest::newRow("shadow angle 0.1") << Change([](LabelPreset &p) { p.shadowAngle -= 0.1f; }) << true;
    QTest::newRow("shadow angle 0.2") << Change([](LabelPreset &p) { p.shadowAngle -= 0.2f; }) << false;
    QTest::newRow("shadow shift") << Change([](LabelPreset &p) { p.shadowShift = 8; }) << false;
    QTest::newRow("sticker") << Change([](LabelPreset &p) { p.sticker.clear(); }) << false;
    QTest::newRow("sticker opacity") << Change([](LabelPreset &p) { p.stickerOpacity = 81; }) << false;
    QTest::newRow("sticker angle 0.1") << Change([](LabelPreset &p) { p.stickerAngle += 0.1f; }) << true;
    QTest::newRow("sticker pos 1e-11") << Change([](LabelPreset &p) { p.stickerPos.rx() += 1e-11; }) << false;
    // Absolute per coordinate: 1e-11 on a size of 64 is a difference.
    QTest::newRow("sticker size 1e-11") << Change([](LabelPreset &p) { p.stickerSize.rwidth() += 1e-11; }) << false;
    QTest::newRow("sticker size 1e-13") << Change([](LabelPreset &p) { p.stickerSize.rheight() += 1e-13; }) << true;
}

void TestLabelPreset::isEqual()
{
    QFETCH(Change, change);
    QFETCH(bool, equal);

    const LabelPreset base = styled();
    LabelPreset other = base;
    change(other);
    // Asking both ways round catches a comparison that is not symmetric.
    QCOMPARE(base.isEqual(other), equal);
    QCOMPARE(other.isEqual(base), equal);
}

TESSARO_TEST_MAIN(TestLabelPreset)
#include "tst_labelpreset.moc"
