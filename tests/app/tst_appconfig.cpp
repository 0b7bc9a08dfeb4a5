/*
 * Checks how the application's preferences travel between an AppConfig object and QSettings:
 * defaults from an empty store, loading from a given ini file, and saving followed by a load into
 * a second object. Three boolean switches are stored under the "Preferences" group, while style
 * and background keep their defaults across a save and load. Two of the tests use the
 * application-wide store and clear it first, so neither depends on what ran before; the
 * data-driven one writes to a temporary file instead.
 */
#include "testsupport.h"

#include "app/appconfig.h"

#include <QSettings>

class TestAppConfig : public QObject {
    Q_OBJECT
private slots:
    void freshStoreGivesDefaults()
    {
        QSettings().clear();
        AppConfig &config = AppConfig::instance();
        QCOMPARE(&config, &AppConfig::instance());
        config.load();
        QCOMPARE(config.useGpu, true);
        QCOMPARE(config.spotRemovalMarkers, true);
        QCOMPARE(config.healingBrushMarkers, false);
        QCOMPARE(config.style, QStringLiteral("Dark old"));
        QCOMPARE(config.background, QColor(27, 29, 31));
        QCOMPARE(config.background.alpha(), 255);
    }

    // The three bool columns are the values expected after loading. A switch missing from the
    // stored map must come out at its default: true, true, false.
    void loadReplacesOnlyStoredKeys_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("useGpu");
        QTest::addColumn<bool>("spotRemovalMarkers");
        QTest::addColumn<bool>("healingBrushMarkers");

        QTest::newRow("empty") << QVariantMap() << true << true << false;
        QTest::newRow("only useGpu off")
            << QVariantMap{{"useGpu", false}} << false << true << false;
        QTest::newRow("all flipped")
            << QVariantMap{{"useGpu", false}, {"spotRemovalMarkers", false}, {"healingBrushMarkers", true}}
            << false << false << true;
        // Values of another type go through QVariant's bool conversion.
        QTest::newRow("strings and numbers")
            << QVariantMap{{"useGpu", "false"}, {"spotRemovalMarkers", 0}, {"healingBrushMarkers", "true"}}
            << false << false << true;
        QTest::newRow("keys outside the group are ignored")
            << QVariantMap{{"../useGpu", false}} << true << true << false;
    }
    void loadReplacesOnlyStoredKeys()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, useGpu);
        QFETCH(bool, spotRemovalMarkers);
        QFETCH(bool, healingBrushMarkers);

        QTemporaryDir dir;
        QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // The "../" prefix is this test's own marker, not a QSettings path: "../useGpu" loses
            // three characters and is written as a top-level "useGpu". Its false must not reach
            // the config, which stays true.
            if (it.key().startsWith("../"))
                settings.setValue(it.key().mid(3), it.value());
            else
                settings.setValue("Preferences/" + it.key(), it.value());
        }
        settings.sync();
        QSettings reread(dir.filePath("prefs.ini"), QSettings::IniFormat);

        // A new object for each row, so no value loaded by an earlier row can pass for a default.
        AppConfig config;
        config.load(reread);
        QCOMPARE(config.useGpu, useGpu);
        QCOMPARE(config.spotRemovalMarkers, spotRemovalMarkers);
        QCOMPARE(config.healingBrushMarkers, healingBrushMarkers);
        QCOMPARE(config.style, QStringLiteral("Dark old"));
    }

    void saveWritesTheThreeSwitchesOnly()
    {
        QSettings().clear();
        AppConfig config;
        // Each switch gets the opposite of its default, so a save or load that did nothing would
        // fail the checks below.
        config.useGpu = false;
        config.spotRemovalMarkers = false;
        config.healingBrushMarkers = true;
        // Style and background also leave their defaults; if either were saved, it would show up
        // as an extra key or in the reloaded object.
        config.style = QStringLiteral("Fusion");
        config.background = Qt::red;
        config.save();

        QSettings settings;
        QCOMPARE(settings.childGroups(), QStringList{"Preferences"});
        QCOMPARE(settings.childKeys(), QStringList());
        settings.beginGroup("Preferences");
        QStringList keys = settings.childKeys();
        // Sorted so that the comparison does not depend on the order in which the backend lists
        // keys.
        keys.sort();
        QCOMPARE(keys, (QStringList{"healingBrushMarkers", "spotRemovalMarkers", "useGpu"}));
        settings.endGroup();

        AppConfig back;
        back.load();
        QCOMPARE(back.useGpu, false);
        QCOMPARE(back.spotRemovalMarkers, false);
        QCOMPARE(back.healingBrushMarkers, true);
        QCOMPARE(back.style, QStringLiteral("Dark old"));
        QCOMPARE(back.background, QColor(27, 29, 31));
    }
};

TESSARO_TEST_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
