/*
 * Checks how an auto-improve record blends analysed values into the preset it belongs to, and how
 * it is compared, filled and stored. The blending cases set members of p.autoImprove, call
 * applyTo(p) and then read the target as well as the record, because applyTo writes to both. The
 * old values kept in the record are the starting point of a blend and what comes back at strength
 * 0 or with a switch off. The codec cases send the record built by analysed() through JSON or a
 * variant map and compare the copy with compareStored. The smaller colour-correction record gets
 * its own checks for defaults, equality and JSON.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include "presets/autoimprovepreset.h"
#include "presets/preset.h"
#include "testsupport.h"

namespace {

// Malformed text or a top-level array gives an empty object instead of an error, so a typo in a
// test literal shows up as missing keys.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// In a call such as poly({{0, 0}, {1, 1}}) the outer braces are the list and each inner pair is
// one point.
QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// What the analysis produces: four master points, two per colour channel.
CurvePreset analysedCurves()
{
    // The members g and b are left as the constructor makes them, so only the master and red
    // curves can move a target.
    CurvePreset c;
    c.rgb = poly({{0, 0.1}, {0.25, 0.35}, {0.75, 0.85}, {1, 1}});
    c.r = poly({{0, 0.2}, {1, 0.8}});
    return c;
}

// Only eyesContrast is set; the tests use this one number to tell faces apart and to follow a
// blend.
GlamourPreset face(int eyesContrast)
{
    GlamourPreset g;
    g.eyesContrast = eyesContrast;
    return g;
}

// A record with every value away from its default.
AutoImprovePreset analysed()
{
    AutoImprovePreset a;
    a.value = 70;
    a.portrait = true;
    a.portraits = {face(40), face(-20)};
    a.oldPortraits = {face(2), face(4)};
    a.hdr = false;
    // The twelve plain numbers that compareStored checks all differ here and four are negative
    // (-4, -9, -6, -60), so swapped keys or a lost sign cannot go unnoticed.
    a.hdrValue = 7;
    a.hdrRef = 12;
    a.curve = false;
    a.curveValue = analysedCurves();
    // This curve has three points on g, while curveValue differs from the identity on rgb and r,
    // so a codec that mixed up the two would be noticed.
    a.curveOld.g = poly({{0, 0}, {0.5, 0.6}, {1, 1}});
    a.exposure = false;
    a.exposureValue = 31;
    a.exposureOld = -4;
    a.contrast = false;
    a.contrastValue = 15;
    a.contrastOld = 3;
    a.vibrance = true;
    a.vibranceValue = 22;
    a.vibranceOld = -9;
    a.sky = true;
    a.skySaturation = 5;
    a.skyLightness = -6;
    a.skySaturationRef = 50;
    a.skyLightnessRef = -60;
    return a;
}

// Members the codecs carry (the curves and faces are checked through their own equality).
void compareStored(const AutoImprovePreset &a, const AutoImprovePreset &b)
{
    // isEqual looks at the strength and the switches alone, as equality() shows, so the numbers
    // and curves need the separate checks below.
    QVERIFY(a.isEqual(b));
    // Both arrays must name the same members in the same order, and the loop bound of 12 has to
    // grow with them.
    const int ia[] = {a.hdrValue, a.hdrRef, a.exposureValue, a.exposureOld, a.contrastValue, a.contrastOld,
                      a.vibranceValue, a.vibranceOld, a.skySaturation, a.skyLightness, a.skySaturationRef,
                      a.skyLightnessRef};
    const int ib[] = {b.hdrValue, b.hdrRef, b.exposureValue, b.exposureOld, b.contrastValue, b.contrastOld,
                      b.vibranceValue, b.vibranceOld, b.skySaturation, b.skyLightness, b.skySaturationRef,
                      b.skyLightnessRef};
    // A QCOMPARE that fails returns from this helper only; the test function that called it
    // carries on with its next line.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(ia[i], ib[i]);
    QVERIFY(a.curveValue.isEqual(b.curveValue));
    QVERIFY(a.curveOld.isEqual(b.curveOld));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name without the suffix, which then runs once per row.
class TestAutoImprovePreset : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const AutoImprovePreset a;
        QCOMPARE(a.value, 0);
        // Four switches start on and three off, so a default record differs from one whose missing
        // keys were all read as false. The last check in variantMapRoundTrip relies on that.
        QVERIFY(!a.portrait && a.hdr && a.curve && a.exposure && a.contrast && !a.vibrance && !a.sky);
        QVERIFY(a.portraits.isEmpty() && a.oldPortraits.isEmpty());
        QCOMPARE(a.curveValue.rgb, poly({{0, 0}, {1, 1}}));
        QCOMPARE(a.curveOld.b, poly({{0, 0}, {1, 1}}));
        QCOMPARE(a.partExpOld[3], 0);
        QCOMPARE(a.tempOld, 0);
        QCOMPARE(a.tintOld, 0);

        const AutoImproveCbPreset cb;
        QVERIFY(!cb.value);
        // The inner parentheses are needed because the preprocessor would otherwise take the
        // commas of the braced colour as separators between macro arguments.
        QVERIFY(cb.lightOld == (rgb8{255, 255, 255}));
        QVERIFY(cb.darkOld == (rgb8{0, 0, 0}));
        QVERIFY(cb.rgbOld.isEmpty() && cb.bOld.isEmpty());
    }

    void blendedValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("oldValue");
        QTest::addColumn<int>("newValue");
        QTest::addColumn<int>("expected");
        // Half way from 10 to 31 is 20.5, kept as 20. In the next row half of -31 is -15.5, kept
        // as -15 and not -16.
        QTest::newRow("half, truncated") << 50 << true << 10 << 31 << 20;
        QTest::newRow("half, negative truncates toward zero") << 50 << true << 0 << -31 << -15;
        QTest::newRow("full strength") << 100 << true << 10 << 31 << 31;
        QTest::newRow("strength 0 restores") << 0 << true << 10 << 31 << 10;
        // Strength 80 would move the value, so the old 10 can only come from the switch being off.
        QTest::newRow("switched off restores") << 80 << false << 10 << 31 << 10;
        QTest::newRow("30 percent") << 30 << true << 0 << 10 << 3;
        // Unclamped the blend would be 2000000000 * 20000000 = 4e16, far beyond int. Converting
        // such a floating-point number to int is undefined in C++, hence the expected clamp to the
        // largest int.
        QTest::newRow("absurd strength saturates") << 2000000000 << true << 0 << 2000000000
                                                   << std::numeric_limits<int>::max();
    }

    void blendedValues()
    {
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(int, oldValue);
        QFETCH(int, newValue);
        QFETCH(int, expected);
        Preset p;
        // The record is a member of the very preset it is applied to. Taking a reference matters:
        // a copy would not show what applyTo writes back into the record.
        AutoImprovePreset &a = p.autoImprove;
        a.value = value;
        // The three adjustments share one row because the same blend is expected of them.
        a.exposure = a.contrast = a.vibrance = enabled;
        a.exposureOld = a.contrastOld = a.vibranceOld = oldValue;
        a.exposureValue = a.contrastValue = a.vibranceValue = newValue;
        a.applyTo(p);
        QCOMPARE(p.exposure.value, expected);
        QCOMPARE(p.contrast.value, expected);
        QCOMPARE(p.vibrance.value, expected);
    }

    void appliedMembers_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("switches");
        QTest::addColumn<int>("hdrValue");
        QTest::addColumn<int>("skySaturation");
        QTest::addColumn<int>("skyLightness");
        // The results are the reference values scaled by the strength, with no old value involved:
        // 30 percent of 10, 50 and -60 gives 3, 15 and -18. Off or at strength 0 they become 0.
        QTest::newRow("30 percent") << 30 << true << 3 << 15 << -18;
        QTest::newRow("full") << 100 << true << 10 << 50 << -60;
        QTest::newRow("switches off") << 100 << false << 0 << 0 << 0;
        QTest::newRow("strength 0") << 0 << true << 0 << 0 << 0;
    }

    void appliedMembers()
    {
        QFETCH(int, value);
        QFETCH(bool, switches);
        QFETCH(int, hdrValue);
        QFETCH(int, skySaturation);
        QFETCH(int, skyLightness);
        Preset p;
        AutoImprovePreset &a = p.autoImprove;
        a.value = value;
        a.hdr = a.sky = switches;
        a.hdrRef = 10;
        a.skySaturationRef = 50;
        a.skyLightnessRef = -60;
        // No row expects 99, so a pass shows that applyTo writes these three members even when the
        // switches are off.
        a.hdrValue = a.skySaturation = a.skyLightness = 99;
        a.applyTo(p);
        QCOMPARE(a.hdrValue, hdrValue);
        QCOMPARE(a.skySaturation, skySaturation);
        QCOMPARE(a.skyLightness, skyLightness);
    }

    void strengthZeroRestoresOldState()
    {
        Preset p;
        // Faces and curve start out different from the stored old state, so they match afterwards
        // only if applyTo overwrote them.
        p.glamourPresets = {face(1), face(1)};
        p.curvePreset.rgb = poly({{0, 0}, {0.5, 0.7}, {1, 1}});
        AutoImprovePreset &a = p.autoImprove;
        // This assignment replaces the record inside p, and a goes on referring to it.
        a = analysed();
        a.value = 0;
        // With all switches on, strength 0 alone has to bring the old state back.
        a.portrait = a.hdr = a.curve = a.exposure = a.contrast = a.vibrance = a.sky = true;
        a.applyTo(p);
        // The comparison uses curveOld as it stands after the call, since applyTo may reset
        // channels of curveOld itself when point counts do not match.
        QVERIFY(p.curvePreset.isEqual(a.curveOld));
        QCOMPARE(p.glamourPresets.size(), 2);
        QCOMPARE(p.glamourPresets[0].eyesContrast, 2);
        QCOMPARE(p.glamourPresets[1].eyesContrast, 4);
        QCOMPARE(p.exposure.value, -4);
        QCOMPARE(p.contrast.value, 3);
        QCOMPARE(p.vibrance.value, -9);
        QCOMPARE(a.hdrValue, 0);
        QCOMPARE(a.skySaturation, 0);
        QCOMPARE(a.skyLightness, 0);
    }

    void curvesResetMismatchedChannels()
    {
        Preset p;
        AutoImprovePreset &a = p.autoImprove;
        a.value = 50;
        // The curve switch is not set here because it is on by default.
        a.curveValue = analysedCurves();
        // A hand-edited master curve of five points and a curveOld still at the two-point identity.
        p.curvePreset.rgb = poly({{0, 0}, {0.2, 0.3}, {0.4, 0.5}, {0.6, 0.6}, {1, 1}});
        p.curvePreset.g = poly({{0, 0}, {0.5, 0.9}, {1, 1}});
        a.applyTo(p);

        // Both sides now hold the four-point identity, blended with the analysed master curve.
        QCOMPARE(a.curveOld.rgb, poly({{0, 0}, {0.25, 0.25}, {0.75, 0.75}, {1, 1}}));
        QCOMPARE(p.curvePreset.rgb.size(), 4);
        // The master point moves half way from 0 to 0.1, the third from 0.75 to 0.85, and red from
        // 0 to 0.2. The f suffix sets the expectation at float precision: 0.05f is about 7e-10
        // away from the double 0.05.
        QCOMPARE(p.curvePreset.rgb[0], QPointF(0, 0.05f));
        QCOMPARE(p.curvePreset.rgb[2], QPointF(0.75, 0.8f));
        QCOMPARE(p.curvePreset.r[0], QPointF(0, 0.1f));
        // The three-point green channel became the identity pair.
        QCOMPARE(p.curvePreset.g, poly({{0, 0}, {1, 1}}));

        // With the curve switch off the target takes curveOld as it is.
        a.curve = false;
        // Blue was the identity on both sides until now, so without this edit a missed copy of
        // that channel would not show.
        a.curveOld.b = poly({{0, 0.3}, {1, 0.9}});
        a.applyTo(p);
        QVERIFY(p.curvePreset.isEqual(a.curveOld));
    }

    void curvesNeverAnalysedStayInBounds()
    {
        // Strength set but curveValue still the identity pair: channels keep differing counts and
        // the blend only pairs the points all sides have.
        Preset p;
        AutoImprovePreset &a = p.autoImprove;
        a.value = 40;
        p.curvePreset.rgb = poly({{0, 0}, {0.3, 0.4}, {0.6, 0.7}, {0.8, 0.85}, {1, 1}});
        a.applyTo(p);
        // The target's five points do not match the two of curveValue, so it falls back to the
        // four-point identity, while curveOld already has two and stays. Points 2 and 3 have no
        // partner to blend with, which leaves the last at (1, 1).
        QCOMPARE(p.curvePreset.rgb.size(), 4);
        QCOMPARE(a.curveOld.rgb.size(), 2);
        QCOMPARE(p.curvePreset.rgb[0], QPointF(0, 0));
        QCOMPARE(p.curvePreset.rgb[3], QPointF(1, 1));
        QCOMPARE(p.curvePreset.r.size(), 2);
    }

    void portraits()
    {
        Preset p;
        p.glamourPresets = {face(10), face(20)};
        AutoImprovePreset &a = p.autoImprove;
        a.value = 50;
        a.portrait = true;
        // With oldPortraits left empty, the first applyTo has to take the faces from the target
        // before it overwrites them.
        a.portraits = {face(30), face(-25)};
        a.applyTo(p);
        // oldPortraits started from the target's list.
        QCOMPARE(a.oldPortraits.size(), 2);
        QCOMPARE(a.oldPortraits[1].eyesContrast, 20);
        // Half way from 10 to 30 is 20; half way from 20 to -25 is -2.5, truncated to -2.
        QCOMPARE(p.glamourPresets[0].eyesContrast, 20);
        QCOMPARE(p.glamourPresets[1].eyesContrast, -2);

        // A target with fewer faces than both lists is blended only as far as it reaches.
        p.glamourPresets = {face(0)};
        a.applyTo(p);
        QCOMPARE(p.glamourPresets.size(), 1);
        // The face was set to 0, yet the result is 20 again: the blend starts from the stored 10
        // and not from the target's current value, so repeated calls do not add up.
        QCOMPARE(p.glamourPresets[0].eyesContrast, 20);

        a.portrait = false;
        a.applyTo(p);
        // Switching off brings back the whole stored list, so the face missing from the shortened
        // target returns with its old 20.
        QCOMPARE(p.glamourPresets.size(), 2);
        QCOMPARE(p.glamourPresets[1].eyesContrast, 20);
    }

    void saveCurrent()
    {
        Preset source;
        source.glamourPresets = {face(8)};
        source.curvePreset.r = poly({{0, 0.1}, {1, 0.9}});
        source.exposure.value = 11;
        source.contrast.value = -12;
        source.vibrance.value = 13;
        AutoImprovePreset a;
        // This call fills the old values that applyTo later blends from or restores, so it belongs
        // before the target is changed.
        a.saveCurrent(source);
        QCOMPARE(a.oldPortraits.size(), 1);
        QCOMPARE(a.oldPortraits[0].eyesContrast, 8);
        QVERIFY(a.curveOld.isEqual(source.curvePreset));
        QCOMPARE(a.exposureOld, 11);
        QCOMPARE(a.contrastOld, -12);
        QCOMPARE(a.vibranceOld, 13);
    }

    void equality()
    {
        const AutoImprovePreset a = analysed();
        AutoImprovePreset b = a;
        // None of these edits may affect equality: analysed results, stored old values and face
        // lists are left out of it.
        b.exposureValue = 0;
        b.curveOld = CurvePreset();
        b.hdrValue = 0;
        b.portraits.clear();
        b.partExpOld[1] = 5;
        b.tempOld = 3;
        QVERIFY(a.isEqual(b));
        // Pointers to members let the loop flip one switch at a time; a new switch is covered only
        // once it is added to this list.
        bool AutoImprovePreset::*switches[] = {&AutoImprovePreset::portrait, &AutoImprovePreset::hdr,
                                               &AutoImprovePreset::curve, &AutoImprovePreset::exposure,
                                               &AutoImprovePreset::contrast, &AutoImprovePreset::vibrance,
                                               &AutoImprovePreset::sky};
        for (auto s : switches) {
            // A fresh copy per round keeps the earlier flips out, so exactly one switch differs.
            AutoImprovePreset c = a;
            c.*s = !(c.*s);
            QVERIFY(!a.isEqual(c));
        }
        AutoImprovePreset d = a;
        d.value = 71;
        QVERIFY(!a.isEqual(d));

        AutoImproveCbPreset x, y;
        // The colour-correction record follows the same rule: stored colours and curves do not
        // count, only value does.
        y.lightOld = {1, 2, 3};
        y.rOld = poly({{0, 0}});
        QVERIFY(x.isEqual(y));
        y.value = true;
        QVERIFY(!x.isEqual(y));
    }

    void jsonRoundTrip()
    {
        const AutoImprovePreset a = analysed();
        QJsonObject json;
        AutoImprovePreset::effectToJson(json, a);
        // Keys are flat: the prefix "autoImprove.", then the member, and for curves and faces
        // their own key after that.
        QCOMPARE(json.value(QStringLiteral("autoImprove.exposureOld")), QJsonValue(-4));
        QCOMPARE(json.value(QStringLiteral("autoImprove.hdr")), QJsonValue(false));
        QVERIFY(json.value(QStringLiteral("autoImprove.curveValue.curvePreset.rgb.x")).isArray());
        QVERIFY(json.value(QStringLiteral("autoImprove.portraits.glamourJson")).isObject());
        // These old values are not written, so they do not survive a round trip, and compareStored
        // leaves them out.
        QVERIFY(!json.contains(QStringLiteral("autoImprove.partExpOld")));
        QVERIFY(!json.contains(QStringLiteral("autoImprove.tempOld")));

        AutoImprovePreset b;
        AutoImprovePreset::jsonToEffect(json, b);
        compareStored(a, b);
        // Effect JSON keeps only the first face's values, laid over every face.
        QCOMPARE(b.portraits.size(), 1);
        QCOMPARE(b.portraits[0].eyesContrast, 40);
    }

    void jsonReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("changed");
        // The hdr key decides whether the record is read at all. Without it the other keys are
        // ignored, and strength and exposure keep what they had.
        QTest::newRow("value without hdr") << QByteArray(R"({"autoImprove.value": 50, "autoImprove.exposure": false})") << false;
        QTest::newRow("only hdr") << QByteArray(R"({"autoImprove.hdr": true})") << true;
        // QJsonValue::toInt gives its default of 0 for a number that is not whole, so 12.5 does
        // not become 12.
        QTest::newRow("fraction reads 0") << QByteArray(R"({"autoImprove.hdr": true, "autoImprove.value": 12.5})") << true;
    }

    void jsonReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, changed);
        // Starting from non-default values makes a skipped key and a key read as 0 look different.
        AutoImprovePreset a = analysed();
        AutoImprovePreset::jsonToEffect(parse(text.constData()), a);
        if (!changed) {
            compareStored(a, analysed());
            return;
        }
        // Every plain key is read; a missing one gives 0 or false. Curves and faces without their
        // keys stay.
        QCOMPARE(a.value, 0);
        QCOMPARE(a.hdr, true);
        QCOMPARE(a.vibrance, false);
        QCOMPARE(a.sky, false);
        QCOMPARE(a.skyLightnessRef, 0);
        QCOMPARE(a.exposureOld, 0);
        QVERIFY(a.curveValue.isEqual(analysedCurves()));
        QCOMPARE(a.portraits.size(), 2);
    }

    void variantMapRoundTrip()
    {
        const AutoImprovePreset a = analysed();
        QVariantMap map;
        AutoImprovePreset::toVariantMap(map, a);
        // The stored type is checked as well as the value, since toInt() on a QVariant would also
        // accept a string or a double.
        QCOMPARE(map.value(QStringLiteral("autoImprove.exposureOld")).userType(), int(QMetaType::Int));
        QCOMPARE(map.value(QStringLiteral("autoImprove.sky")).userType(), int(QMetaType::Bool));
        QCOMPARE(map.value(QStringLiteral("autoImprove.curveValue.curvePreset.rgb.size")).toInt(), 4);
        // Unlike Effect JSON, the map keeps a count and indexed entries, so both faces are stored
        // with their own values.
        QCOMPARE(map.value(QStringLiteral("autoImprove.oldPortraits.glamourPresets.size")).toInt(), 2);
        QVERIFY(map.contains(QStringLiteral("autoImprove.oldPortraits.glamourPresets[1].plasticChin")));

        AutoImprovePreset b;
        AutoImprovePreset::fromVariantMap(map, b);
        compareStored(a, b);

        QVariantMap unguarded = map;
        // As with JSON, losing the hdr key makes the reader leave the record alone, although the
        // other keys are still in the map.
        unguarded.remove(QStringLiteral("autoImprove.hdr"));
        AutoImprovePreset c;
        AutoImprovePreset::fromVariantMap(unguarded, c);
        compareStored(c, AutoImprovePreset());
    }

    void colourCorrectionJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // In the first three rows before is the opposite of after, so they pass only if the reader
        // really writes. The last row starts at true to show that an absent key changes nothing.
        QTest::newRow("true") << QByteArray(R"({"autoImproveCbPreset": true})") << false << true;
        QTest::newRow("false") << QByteArray(R"({"autoImproveCbPreset": false})") << true << false;
        QTest::newRow("number 1 is not a bool") << QByteArray(R"({"autoImproveCbPreset": 1})") << true << false;
        QTest::newRow("absent") << QByteArray(R"({"autoImprove.hdr": true})") << true << true;
    }

    void colourCorrectionJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, before);
        QFETCH(bool, after);
        AutoImproveCbPreset cb;
        cb.value = before;
        AutoImproveCbPreset::jsonToEffect(parse(text.constData()), cb);
        QCOMPARE(cb.value, after);

        QJsonObject json;
        AutoImproveCbPreset::effectToJson(json, cb);
        // Comparing the whole object also shows that the stored colours and curves of this record
        // are not written.
        QCOMPARE(json, QJsonObject({{QStringLiteral("autoImproveCbPreset"), after}}));
    }
};

// The moc include that follows has to come after the class: Q_OBJECT is used in a .cpp file, so
// its generated code must be compiled here, where the class is known.
TESSARO_TEST_MAIN(TestAutoImprovePreset)
#include "tst_autoimprovepreset.moc"
