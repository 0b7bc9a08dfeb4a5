/*
 * Checks that DenoisePreset compares by strength, while its JSON and variant-map functions neither
 * write nor read that value.
 */
#include "testsupport.h"

#include "presets/denoisepreset.h"

class TestDenoisePreset : public QObject {
    Q_OBJECT
private slots:
    void equalityAndCodecs()
    {
        // Only equality matters; effects and the state file never carry the strength.
        DenoisePreset a;
        QCOMPARE(a.strength, 0);
        DenoisePreset b;
        b.strength = 35;
        QVERIFY(!a.isEqual(b));
        QVERIFY(b.isEqual(b));

        // Both containers start empty, so a single key written by one of the three writers fails
        // the checks.
        QJsonObject json;
        QVariantMap map;
        DenoisePreset::toJson(json, b);
        DenoisePreset::effectToJson(json, b);
        DenoisePreset::toVariantMap(map, b);
        QVERIFY(json.isEmpty());
        QVERIFY(map.isEmpty());

        const QJsonObject full{{"denoisePreset", 80}, {"strength", 80}, {"denoisePreset.value", 80}};
        const QVariantMap fullMap{{"denoisePreset", 80}, {"denoisePreset.value", 80}, {"denoiseUsed", true}};
        // b goes in with 35 and the input offers 80 under several keys, so a reader that took one
        // would change it.
        DenoisePreset::fromJson(full, b);
        DenoisePreset::jsonToEffect(full, b);
        DenoisePreset::fromVariantMap(fullMap, b);
        QCOMPARE(b.strength, 35);
    }
};

TESSARO_TEST_MAIN(TestDenoisePreset)
#include "tst_denoisepreset.moc"
