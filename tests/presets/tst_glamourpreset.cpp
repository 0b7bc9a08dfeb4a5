/*
 * Tests how GlamourPreset records are compared, reset, stored as JSON or as a key/value map, and
 * blended. filled() makes records with known values from a seed, and values() with its two subsets
 * flattens a record through glamourPresetsToMap, so whole groups of fields can be compared by key.
 * Those helpers rely on the map writer, whose keys and types mapKeys checks directly. The JSON
 * form carries one record without its plastic fields, while the map carries the whole list. One
 * test sets the global source of detected faces and has to clear it again.
 */
#include "testsupport.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

#include "presets/glamourpreset.h"

namespace {

// Key names as the map writer spells them after the record index. A misspelt name would still read
// as 0 in defaultRecord, because a missing QVariant converts to 0.
const char *const kRetouchKeys[] = {
    "eyesContrast", "eyesSharpness", "eyesShadow", "browsContrast", "browsSharpness", "lipsContrast",
    "lipsGlare", "lipsHue", "lipsSaturation", "lipsSharpness", "lipsLightness", "teethWhiteness",
    "skinSmooth", "wrinkles", "skinTone", "skinRedness", "skinGlare", "skinLighting"};

// These names mark the line between the two field groups: plasticValues keeps them and
// retouchAndSkinTone removes them, so a new plastic field has to be added here.
const char *const kPlasticKeys[] = {
    "plasticFace", "plasticChin", "plasticChinHeight", "plasticEye", "plasticEyeAngle",
    "plasticEyeDistance", "plasticNoseWidth", "plasticNoseHeight", "plasticLipsSize",
    "plasticLipsWidth", "plasticLipsSmile", "plasticLipsHeight", "plasticBrowsHeight",
    "plasticBrowsWidth", "plasticBrowsDistance", "plasticBrowsCurve"};

// A record whose every value is distinct and derived from seed, with a recognisable face.
GlamourPreset filled(int seed)
{
    GlamourPreset g;
    // One counter runs through both loops. With seed 3, eyesContrast is 4 and skinLighting is 21,
    // then plasticFace is -22 and plasticBrowsCurve is -37.
    int v = seed;
    for (int *p : {&g.eyesContrast, &g.eyesSharpness, &g.eyesShadow, &g.browsContrast, &g.browsSharpness,
                   &g.lipsContrast, &g.lipsHue, &g.lipsSaturation, &g.lipsSharpness, &g.lipsLightness,
                   &g.lipsGlare, &g.teethWhiteness, &g.skinSmooth, &g.wrinkles, &g.skinTone,
                   &g.skinRedness, &g.skinGlare, &g.skinLighting})
        *p = ++v;
    // Plastic values are negated, so a value that slips from one group into the other shows by its
    // sign.
    for (int *p : {&g.plasticFace, &g.plasticChin, &g.plasticChinHeight, &g.plasticEye, &g.plasticEyeAngle,
                   &g.plasticEyeDistance, &g.plasticNoseWidth, &g.plasticNoseHeight, &g.plasticLipsSize,
                   &g.plasticLipsWidth, &g.plasticLipsSmile, &g.plasticLipsHeight, &g.plasticBrowsWidth,
                   &g.plasticBrowsHeight, &g.plasticBrowsDistance, &g.plasticBrowsCurve})
        *p = -(++v);
    g.skinToneColor = rgb8{quint8(seed + 1), quint8(seed + 2), quint8(seed + 3)};
    // The opposite of the default, so a reader or copy that skips this member is noticed.
    g.skinToneAuto = false;
    // Adding a small whole number to 0.25 is exact in float, which lets the JSON test expect
    // exactly 1.25 for seed 1.
    g.skinToneUICoord = QVector3D(0.25f + seed, 0.5f, 0.75f);
    // The x position carries the seed, so a test can tell whose face a record ended up with.
    g.face.rect = QRectF(seed, 0, 1, 1);
    return g;
}

// Every stored value of a record, by the key/value field names (face excluded).
QVariantMap values(const GlamourPreset &g)
{
    QVariantMap m;
    glamourPresetsToMap(m, {g}, QString());
    // The count belongs to the list, not to the record. Without it, what remains is one entry per
    // stored field.
    m.remove(QStringLiteral("glamourPresets.size"));
    return m;
}

QVariantMap retouchAndSkinTone(const GlamourPreset &g)
{
    // Starts from the full map and removes the plastic keys, so a field added to the map later is
    // compared here without further work.
    QVariantMap m = values(g);
    for (const char *k : kPlasticKeys)
        m.remove(QStringLiteral("glamourPresets[0].") + k);
    return m;
}

QVariantMap plasticValues(const GlamourPreset &g)
{
    QVariantMap m;
    for (const char *k : kPlasticKeys)
        m.insert(k, values(g).value(QStringLiteral("glamourPresets[0].") + k));
    return m;
}

} // namespace

class TestGlamourPreset : public QObject {
    Q_OBJECT
private slots:
    void defaultRecord()
    {
        const GlamourPreset g;
        // These defaults differ from what a reader stores for a missing key, which is false and 0,
        // so a default record and one read from empty data are not the same.
        QVERIFY(g.skinToneAuto);
        QVERIFY(g.skinToneColor == (rgb8{0, 0, 0}));
        QCOMPARE(g.skinToneUICoord.x(), -1.f);
        QCOMPARE(g.skinToneUICoord.y(), -1.f);
        QCOMPARE(g.skinToneUICoord.z(), -1.f);
        QCOMPARE(g.face.landmarks.size(), 0);
        const QVariantMap m = values(g);
        // 18 retouch values, 16 plastic values, 3 colour channels, the auto flag and 3 picker
        // coordinates make 41.
        QCOMPARE(m.size(), 41);
        for (const char *k : kRetouchKeys)
            QCOMPARE(m.value(QStringLiteral("glamourPresets[0].") + k).toInt(), 0);
        for (const char *k : kPlasticKeys)
            QCOMPARE(m.value(QStringLiteral("glamourPresets[0].") + k).toInt(), 0);
    }

    void comparison_data()
    {
        QTest::addColumn<QString>("change");
        // Expected results: plasticEquals, then isEqual with (compareSkinTone, ignorePlastic) =
        // (false,false), (true,false), (false,true), (true,true).
        QTest::addColumn<QVector<bool>>("expected");
        // The face takes part in no comparison, so records of different faces with the same
        // settings are equal.
        QTest::newRow("face only") << "face" << QVector<bool>{true, true, true, true, true};
        QTest::newRow("retouch value") << "lipsGlare" << QVector<bool>{true, false, false, false, false};
        // Only the third and fifth results turn false, the two calls that pass compareSkinTone as
        // true.
        QTest::newRow("skin tone colour") << "skinToneColor" << QVector<bool>{true, true, false, true, false};
        QTest::newRow("skin tone auto") << "skinToneAuto" << QVector<bool>{true, true, false, true, false};
        QTest::newRow("picker position") << "skinToneUICoord" << QVector<bool>{true, true, false, true, false};
        QTest::newRow("picker NaN") << "nan" << QVector<bool>{true, true, false, true, false};
        QTest::newRow("tiny picker move") << "tiny" << QVector<bool>{true, true, false, true, false};
        // A plastic change counts in plasticEquals and wherever ignorePlastic is false, so only
        // the last two results stay true.
        QTest::newRow("chin width") << "plasticChin" << QVector<bool>{false, false, false, true, true};
        QTest::newRow("brow curve") << "plasticBrowsCurve" << QVector<bool>{false, false, false, true, true};
    }

    void comparison()
    {
        QFETCH(QString, change);
        QFETCH(QVector<bool>, expected);
        GlamourPreset a = filled(3);
        // b starts as a full copy, so the one member changed below is the only possible cause of a
        // difference.
        GlamourPreset b = a;
        if (change == "face")
            b.face.landmarks << QPointF(0.5, 0.5);
        else if (change == "lipsGlare")
            b.lipsGlare += 1;
        else if (change == "skinToneColor")
            b.skinToneColor.g ^= 1;
        else if (change == "skinToneAuto")
            b.skinToneAuto = !b.skinToneAuto;
        else if (change == "skinToneUICoord")
            b.skinToneUICoord.setY(0.5f + 1e-3f);
        else if (change == "tiny") // QVector3D's own == would call these equal
            b.skinToneUICoord.setZ(std::nextafter(0.75f, 1.f));
        else if (change == "nan")
            a.skinToneUICoord.setX(std::numeric_limits<float>::quiet_NaN());
        else if (change == "plasticChin")
            b.plasticChin = 100;
        else if (change == "plasticBrowsCurve")
            b.plasticBrowsCurve = 0;
        // Has to come after the chain, because the NaN went into a once b was already copied. With
        // both holding it, only NaN being unequal to itself can separate them.
        if (change == "nan")
            b = a; // NaN makes a record unequal even to its own copy when the skin tone counts

        QCOMPARE(a.plasticEquals(b), expected[0]);
        QCOMPARE(a.isEqual(b, false, false), expected[1]);
        QCOMPARE(a.isEqual(b, true, false), expected[2]);
        QCOMPARE(a.isEqual(b, false, true), expected[3]);
        QCOMPARE(a.isEqual(b, true, true), expected[4]);
        QCOMPARE(b.isEqual(a, true, false), expected[2]);
    }

    void resetPlastic()
    {
        GlamourPreset g = filled(5);
        // Taken before the reset to show that retouch values, skin tone and face come through
        // unchanged.
        const GlamourPreset before = g;
        g.resetPlastic();
        QVERIFY(g.plasticEquals(GlamourPreset()));
        // Pins the value itself, since the check above would also pass if the reset and the
        // defaults shared a wrong number.
        QCOMPARE(g.plasticChin, 0);
        QCOMPARE(retouchAndSkinTone(g), retouchAndSkinTone(before));
        QCOMPARE(g.face.rect, before.face.rect);
    }

    void jsonWritesFirstRecordOnly()
    {
        QJsonObject json;
        glamourPresetsToJson(json, {}, QString());
        // An empty list must not even leave an empty object behind, because the reader treats a
        // present object as data.
        QVERIFY(json.isEmpty());

        glamourPresetsToJson(json, {filled(1), filled(20), filled(40)}, QStringLiteral("autoImprove.portraits."));
        QCOMPARE(json.keys(), QStringList{"autoImprove.portraits.glamourJson"});
        const QJsonObject o = json.value("autoImprove.portraits.glamourJson").toObject();
        // 18 retouch values plus 7 for the skin tone. The 16 plastic values are left out, as the
        // last check confirms for one of them.
        QCOMPARE(o.size(), 25);
        QCOMPARE(o.value("eyesContrast").toInt(), filled(1).eyesContrast);
        QCOMPARE(o.value("skinLighting").toInt(), filled(1).skinLighting);
        QCOMPARE(o.value("skinToneColor.b").toInt(), 4);
        QCOMPARE(o.value("skinToneAuto").toBool(), false);
        QCOMPARE(o.value("skinToneUICoord.x").toDouble(), 1.25);
        QVERIFY(!o.contains("plasticChin"));
    }

    void jsonReadAppliesToEveryFace()
    {
        QJsonObject json;
        glamourPresetsToJson(json, {filled(1)}, QString());
        QVector<GlamourPreset> list{filled(20), filled(40), filled(60)};
        const QVector<GlamourPreset> before = list;
        // The data was written without a prefix, so this key is not found and the list has to stay
        // as it was.
        glamourPresetsFromJson(json, list, QStringLiteral("autoImprove.portraits.")); // other prefix
        QCOMPARE(list.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(list[i].isEqual(before[i], true, false));

        glamourPresetsFromJson(json, list, QString());
        QCOMPARE(list.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The single stored record goes to all three faces, while each keeps its own plastic
            // values and rectangle.
            QCOMPARE(retouchAndSkinTone(list[i]), retouchAndSkinTone(filled(1)));
            QCOMPARE(plasticValues(list[i]), plasticValues(before[i]));
            QCOMPARE(list[i].face.rect, before[i].face.rect);
        }
    }

    void jsonReadIntoEmptyListAddsOneRecord()
    {
        QJsonObject json;
        glamourPresetsToJson(json, {filled(7)}, QStringLiteral("autoImprove.oldPortraits."));
        QVector<GlamourPreset> list;
        glamourPresetsFromJson(json, list, QStringLiteral("autoImprove.oldPortraits."));
        QCOMPARE(list.size(), 1);
        QCOMPARE(retouchAndSkinTone(list[0]), retouchAndSkinTone(filled(7)));
        // The added record has no earlier plastic values to keep, so they stay at the defaults.
        QVERIFY(list[0].plasticEquals(GlamourPreset()));
        QCOMPARE(list[0].face.landmarks.size(), 0);

        QVector<GlamourPreset> untouched;
        // A record is added only when the glamourJson key exists; unrelated members must not
        // create one.
        glamourPresetsFromJson(QJsonObject{{"other", 1}}, untouched, QString());
        QVERIFY(untouched.isEmpty());
    }

    void jsonMemberValues_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<int>("r");
        QTest::addColumn<bool>("autoTone");
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("eyesContrast");
        // A present object overwrites everything it covers, even members it lacks: eyesContrast
        // goes from 10 in filled(9) to 0.
        QTest::newRow("empty object: zeros, not defaults") << QJsonObject() << 0 << false << 0.f << 0;
        // 300 is 256 + 44, so the low 8 bits give 44. In the next row -1 has all bits set and
        // gives 255.
        QTest::newRow("colour low 8 bits") << QJsonObject{{"skinToneColor.r", 300}} << 44 << false << 0.f << 0;
        QTest::newRow("negative colour") << QJsonObject{{"skinToneColor.r", -1}} << 255 << false << 0.f << 0;
        // QJsonValue::toInt returns its default for a number with a fraction, so 12.5 becomes 0
        // and not 12.
        QTest::newRow("non-integer reads 0") << QJsonObject{{"eyesContrast", 12.5}} << 0 << false << 0.f << 0;
        QTest::newRow("string reads 0") << QJsonObject{{"eyesContrast", "12"}} << 0 << false << 0.f << 0;
        QTest::newRow("values") << QJsonObject{{"eyesContrast", 40}, {"skinToneAuto", true},
                                               {"skinToneUICoord.x", 0.3}}
                                << 0 << true << 0.3f << 40;
        QTest::newRow("auto as number reads false") << QJsonObject{{"skinToneAuto", 1}} << 0 << false << 0.f << 0;
    }

    void jsonMemberValues()
    {
        QFETCH(QJsonObject, object);
        QFETCH(int, r);
        QFETCH(bool, autoTone);
        QFETCH(float, x);
        QFETCH(int, eyesContrast);
        // Starts from non-zero values, so an expected 0 proves that the reader wrote it.
        QVector<GlamourPreset> list{filled(9)};
        glamourPresetsFromJson(QJsonObject{{"glamourJson", object}}, list, QString());
        QCOMPARE(int(list[0].skinToneColor.r), r);
        QCOMPARE(list[0].skinToneAuto, autoTone);
        QCOMPARE(list[0].skinToneUICoord.x(), x);
        QCOMPARE(list[0].eyesContrast, eyesContrast);
        QCOMPARE(list[0].plasticChin, filled(9).plasticChin);
    }

    void mapKeys()
    {
        QVariantMap map;
        glamourPresetsToMap(map, {filled(1), filled(2)}, QString());
        QCOMPARE(map.value("glamourPresets.size").toInt(), 2);
        // One size key for the list and 41 keys for each of the two records, 83 in all.
        QCOMPARE(map.size(), 1 + 2 * 41);
        QCOMPARE(map.value("glamourPresets[1].plasticChin").toInt(), filled(2).plasticChin);
        // userType shows the type held in the map, which toInt or toFloat would hide by
        // converting.
        QCOMPARE(map.value("glamourPresets[0].skinToneUICoord.y").userType(), int(QMetaType::Float));
        QCOMPARE(map.value("glamourPresets[0].skinToneAuto").userType(), int(QMetaType::Bool));
        QCOMPARE(map.value("glamourPresets[0].skinToneColor.g").userType(), int(QMetaType::Int));

        // Thirteen records reach index 12, the case where padded and plain index formats could be
        // confused.
        QVector<GlamourPreset> thirteen(13);
        thirteen[12].plasticChin = -42;
        QVariantMap old;
        glamourPresetsToMap(old, thirteen, QStringLiteral("autoImprove.oldPortraits."));
        QCOMPARE(old.value("autoImprove.oldPortraits.glamourPresets.size").toInt(), 13);
        QVERIFY(old.contains("autoImprove.oldPortraits.glamourPresets[12].plasticChin"));
        QCOMPARE(old.value("autoImprove.oldPortraits.glamourPresets[12].plasticChin").toInt(), -42);
        QVERIFY(!old.contains("autoImprove.oldPortraits.glamourPresets[012].plasticChin"));
    }

    void mapRestoresOntoDetectedFaces_data()
    {
        QTest::addColumn<int>("detected"); // -1: no photo open
        QTest::addColumn<int>("ownRecords");
        QTest::addColumn<bool>("restored");
        // The map always holds two records, so values are restored only when the list being filled
        // also has two.
        QTest::newRow("same count") << 2 << 0 << true;
        QTest::newRow("one face found") << 1 << 2 << false;
        QTest::newRow("three faces found") << 3 << 2 << false;
        QTest::newRow("no face found") << 0 << 2 << false;
        // With no photo open, the size of the caller's own list decides instead of the number of
        // detected faces.
        QTest::newRow("no photo, matching list") << -1 << 2 << true;
        QTest::newRow("no photo, other list") << -1 << 1 << false;
    }

    void mapRestoresOntoDetectedFaces()
    {
        QFETCH(int, detected);
        QFETCH(int, ownRecords);
        QFETCH(bool, restored);
        const QVector<GlamourPreset> stored{filled(10), filled(50)};
        QVariantMap map;
        glamourPresetsToMap(map, stored, QStringLiteral("autoImprove.portraits."));

        QVector<GlamourPreset> found;
        for (int i = 0; i < detected; ++i) {
            GlamourPreset g;
            // Positions from 100 upward cannot be mistaken for the stored faces at 10 and 50.
            g.face.rect = QRectF(100 + i, 0, 1, 1);
            found << g;
        }
        QVector<GlamourPreset> list(ownRecords);
        // Detected faces replace the caller's list even when the counts differ. With one face
        // found and two own records, the list ends with one default record and nothing restored.
        const QVector<GlamourPreset> expectedBase = detected >= 0 ? found : list;
        // A null pointer means no photo, whereas a pointer to an empty list means a photo without
        // faces, which empties the list.
        glamourPresetsFromMap(map, list, QStringLiteral("autoImprove.portraits."),
                              detected >= 0 ? &found : nullptr);

        QCOMPARE(list.size(), expectedBase.size());
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].face.rect, expectedBase[i].face.rect); // faces are never restored
            QCOMPARE(values(list[i]), values(restored ? stored[i] : expectedBase[i]));
        }
    }

    void mapReadEdgeCases_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("r");
        QTest::addColumn<bool>("logged");
        // Without the size key the record keys are ignored, and this is not reported as an error.
        QTest::newRow("no size key") << QVariantMap{{"glamourPresets[0].skinToneColor.r", 9}} << false << 0 << false;
        // The count fits the one-record list, so the record is read and each absent key overwrites
        // its field with 0 or false.
        QTest::newRow("missing keys read as 0")
            << QVariantMap{{"glamourPresets.size", 1}} << true << 0 << false;
        QTest::newRow("colour low 8 bits")
            << QVariantMap{{"glamourPresets.size", 1}, {"glamourPresets[0].skinToneColor.r", 300}} << true << 44
            << false;
        QTest::newRow("negative count")
            << QVariantMap{{"glamourPresets.size", -1}, {"glamourPresets[0].skinToneColor.r", 9}} << false << 0
            << true;
        // 2^40 does not fit in an int, and its low 32 bits are 0, so the range has to be checked
        // before narrowing. The bad count is logged and the list kept.
        QTest::newRow("huge count")
            << QVariantMap{{"glamourPresets.size", qint64(1) << 40}, {"glamourPresets[0].skinToneColor.r", 9}}
            << false << 0 << true;
    }

    void mapReadEdgeCases()
    {
        QFETCH(QVariantMap, map);
        QFETCH(bool, changed);
        QFETCH(int, r);
        QFETCH(bool, logged);
        const GlamourPreset original = filled(30);
        QVector<GlamourPreset> list{original};
        // Set up before the read so that its warning is caught; the last check also demands
        // silence for the valid rows.
        TestSupport::MessageCatcher catcher;
        glamourPresetsFromMap(map, list, QString(), nullptr);
        QCOMPARE(list.size(), 1);
        if (!changed) {
            QCOMPARE(values(list[0]), values(original));
        } else {
            QCOMPARE(int(list[0].skinToneColor.r), r);
            QCOMPARE(list[0].skinToneAuto, false);
            QCOMPARE(list[0].skinToneUICoord.x(), 0.f);
            QCOMPARE(list[0].plasticChin, 0);
            QCOMPARE(list[0].eyesContrast, 0);
        }
        QCOMPARE(catcher.contains("glamourPresets.size"), logged);
    }

    void mapReadWithoutDocument()
    {
        // No photo is open in a test process: the list keeps its own records.
        QVariantMap map;
        glamourPresetsToMap(map, {filled(4)}, QString());
        QVector<GlamourPreset> list{GlamourPreset()};
        glamourPresetsFromMap(map, list, QString());
        QCOMPARE(values(list[0]), values(filled(4)));
    }

    // The reader finds the open photo's faces through the source the engine sets; with one set,
    // stored values land on those faces (the face data stays the detected one).
    void mapReadOntoTheSourcesFaces()
    {
        // Static, so the lambda can use it without a capture and the address it returns outlives
        // this call. A static keeps its contents, hence the separate assignment.
        static QVector<GlamourPreset> detected;
        detected = {GlamourPreset(), GlamourPreset()};
        detected[1].face.rect = QRect(5, 6, 7, 8);
        setDetectedFacesSource([]() -> const QVector<GlamourPreset> * { return &detected; });
        QVariantMap map;
        glamourPresetsToMap(map, {filled(4), filled(9)}, QString());
        QVector<GlamourPreset> list{GlamourPreset()};
        glamourPresetsFromMap(map, list, QString());
        // Cleared before the checks, because a failing QCOMPARE returns at once and would leave
        // the source set for the tests that follow.
        setDetectedFacesSource(nullptr);
        // The list came in with one record and takes its length from the two detected faces.
        QCOMPARE(list.size(), 2);
        QCOMPARE(values(list[1]), values(filled(9)));
        QCOMPARE(list[1].face.rect, QRect(5, 6, 7, 8));
    }

    void blendValues_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("expected");
        QTest::newRow("x 0 copies from") << 0.f << 37 << -80 << 37;
        QTest::newRow("x 1 copies to") << 1.f << 37 << -80 << -80;
        // The exact result is 12.5. The fraction is dropped toward 0, so the next row gives -12
        // and not -13.
        QTest::newRow("half of 25 truncates") << 0.5f << 0 << 25 << 12;
        QTest::newRow("half of -25 truncates toward 0") << 0.5f << 0 << -25 << -12;
        QTest::newRow("quarter") << 0.25f << 100 << 0 << 75;
        // In float, int max rounds up to 2147483648, which no longer fits an int, so the result
        // has to be clamped before conversion.
        QTest::newRow("int max saturates") << 0.5f << std::numeric_limits<int>::max()
                                           << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
        // Converting NaN to int is undefined in C++, so this weight needs its own result, 0.
        QTest::newRow("NaN weight") << std::numeric_limits<float>::quiet_NaN() << 5 << 6 << 0;
    }

    void blendValues()
    {
        QFETCH(float, x);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, expected);
        GlamourPreset a, b;
        // One retouch field and one plastic field get the same inputs, to show that both groups
        // are blended alike.
        a.lipsHue = a.plasticBrowsCurve = from;
        b.lipsHue = b.plasticBrowsCurve = to;
        QVector<GlamourPreset> out{filled(2)};
        blendGlamourPresets({a}, {b}, out, x);
        QCOMPARE(out[0].lipsHue, expected);
        QCOMPARE(out[0].plasticBrowsCurve, expected);
        // Both inputs hold 0 here, so this proves that the 3 from filled(2) was overwritten.
        QCOMPARE(out[0].eyesContrast, 0);
        // Skin tone and face of the out record are left alone.
        QVERIFY(out[0].skinToneColor == filled(2).skinToneColor);
        QCOMPARE(out[0].skinToneAuto, false);
        QCOMPARE(out[0].face.rect, filled(2).face.rect);
    }

    void blendSizes_data()
    {
        QTest::addColumn<int>("fromSize");
        QTest::addColumn<int>("toSize");
        QTest::addColumn<int>("outSize");
        QTest::addColumn<int>("written");
        // The number of records written is the smallest of the three sizes, here 2.
        QTest::newRow("3 and 2 into 3") << 3 << 2 << 3 << 2;
        QTest::newRow("2 and 3 into 3") << 2 << 3 << 3 << 2;
        QTest::newRow("out shorter than both") << 3 << 3 << 1 << 1;
        QTest::newRow("empty out") << 2 << 2 << 0 << 0;
        QTest::newRow("empty from") << 0 << 2 << 2 << 0;
    }

    void blendSizes()
    {
        QFETCH(int, fromSize);
        QFETCH(int, toSize);
        QFETCH(int, outSize);
        QFETCH(int, written);
        const QVector<GlamourPreset> from(fromSize, filled(10));
        // Both inputs are the same, so a half blend gives the input back: plasticFace is -14.5 +
        // -14.5 = -29, against -109 in an untouched filled(90).
        const QVector<GlamourPreset> to(toSize, filled(10));
        QVector<GlamourPreset> out(outSize, filled(90));
        blendGlamourPresets(from, to, out, 0.5f);
        // Blending never resizes the output; records beyond the written ones keep their old
        // values.
        QCOMPARE(out.size(), outSize);
        for (int i = 0; i < outSize; ++i)
            QCOMPARE(plasticValues(out[i]), plasticValues(i < written ? filled(10) : filled(90)));
    }
};

TESSARO_TEST_MAIN(TestGlamourPreset)
#include "tst_glamourpreset.moc"
