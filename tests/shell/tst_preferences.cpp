/*
 * Checks the preferences dialog and the style registry against three pieces of process-wide state:
 * the AppConfig record, the QSettings store and the application's style sheet. Constructing a
 * PreferencesWidget loads the store into the record, and the tests then follow a change through
 * the check box, the record, the gpuChanged signal and back to the store on OK. Because that state
 * outlives each widget, tests that change it put back what later ones rely on.
 */
#include "testsupport.h"

#include "../gui/guitest.h"
#include "app/appconfig.h"
#include "shell/preferenceswidget.h"
#include "shell/styleregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>

// Qt Test runs the private slots in declaration order, so freshStore has to stay the first test.
class TestPreferences : public QObject {
    Q_OBJECT
private:
    // An invalid QVariant removes the key, which differs from storing false: the next load then
    // finds no saved choice at all.
    static void storeGpu(const QVariant &value)
    {
        QSettings settings;
        if (value.isValid())
            settings.setValue(QStringLiteral("Preferences/useGpu"), value);
        else
            settings.remove(QStringLiteral("Preferences/useGpu"));
    }

private slots:
    void initTestCase() { buildStyleRegistry(); }

    // Runs first, on the process's untouched record and an empty store.
    void freshStore()
    {
        QVERIFY(QSettings().allKeys().isEmpty());
        PreferencesWidget widget;
        const AppConfig &config = AppConfig::instance();
        QVERIFY(config.useGpu);
        QVERIFY(config.spotRemovalMarkers);
        QVERIFY(!config.healingBrushMarkers);
        QVERIFY(widget.gpuCheckBox()->isChecked());
        QCOMPARE(widget.size(), QSize(282, 94));
        QCOMPARE(widget.windowTitle(), QStringLiteral("Preferences"));
        QVERIFY(widget.windowFlags() & Qt::Window);
    }

    void storedGpuOffEmitsNothing()
    {
        // Store and record are set to opposite values, so the record can only read false below if
        // the constructor loaded the store.
        storeGpu(false);
        AppConfig::instance().useGpu = true;
        // The box starts unchecked: nothing toggles and nothing is emitted.
        PreferencesWidget widget;
        // The spy can attach only once the widget exists, so its count covers the explicit reload
        // below.
        QSignalSpy spy(&widget, &PreferencesWidget::gpuChanged);
        QVERIFY(!widget.gpuCheckBox()->isChecked());
        QVERIFY(!AppConfig::instance().useGpu);
        widget.loadPreferences();
        QCOMPARE(spy.count(), 0);
        storeGpu(QVariant());
        AppConfig::instance().useGpu = true;
    }

    void registryKeys()
    {
        buildStyleRegistry();
        const StyleRegistry &registry = styleRegistry();
        for (const char *key : {"Dark", "Fusion", "Windows"})
            QVERIFY2(registry.contains(QLatin1String(key)), key);
        // value() also returns an empty string for a missing key, so the empty Fusion sheet means
        // something only after the contains() checks above.
        QVERIFY(registry.value(QStringLiteral("Dark")).size() > 10000);
        QVERIFY(registry.value(QStringLiteral("Fusion")).isEmpty());
        for (const QString &key : QStyleFactory::keys())
            QVERIFY(registry.contains(key));
    }

    // The expected size is 9pt divided by the factor: 9 / 1.25 = 7.2 and 9 / 1.5 = 6.
    void tooltipSize_data()
    {
        QTest::addColumn<float>("factor");
        QTest::addColumn<QString>("size");
        QTest::newRow("100 %") << 1.0f << "9pt";
        QTest::newRow("125 %") << 1.25f << "7.2pt";
        QTest::newRow("150 %") << 1.5f << "6pt";
    }
    void tooltipSize()
    {
        QFETCH(float, factor);
        QFETCH(QString, size);
        GuiTest::FactorScope scope(factor);
        buildStyleRegistry();
        // The rule has to close the sheet, since among equally specific rules the last one wins.
        QVERIFY(styleRegistry().value(QStringLiteral("Dark"))
                    .endsWith(QStringLiteral("\nQToolTip {\nfont-size:") + size + QStringLiteral(";\n}\n")));
        QCOMPARE(tooltipFontRule(factor), QStringLiteral("\nQToolTip {\nfont-size:") + size + ";\n}\n");
    }

    void stylesListed()
    {
        // The registry was last built for tooltipSize's 1.5 row, so it is built anew here.
        buildStyleRegistry();
        PreferencesWidget widget;
        QComboBox *box = widget.styleComboBox();
        QCOMPARE(box->count(), styleRegistry().size());
        QCOMPARE(box->currentText(), QStringLiteral("Dark"));
        QVERIFY(!styleRegistry().contains(QString()));

        // A factory style applies with no sheet; "Dark" keeps the style and brings the sheet back.
        box->setCurrentText(QStringLiteral("Fusion"));
        QVERIFY(qApp->styleSheet().isEmpty());
        box->setCurrentText(QStringLiteral("Dark"));
        QCOMPARE(qApp->styleSheet(), styleRegistry().value(QStringLiteral("Dark")));
        // The sheet belongs to the application, not the widget, and would otherwise style the
        // windows of later tests.
        qApp->setStyleSheet(QString());
    }

    void cancelRestoresGpu()
    {
        storeGpu(true);
        PreferencesWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy spy(&widget, &PreferencesWidget::gpuChanged);
        QCheckBox *box = widget.gpuCheckBox();
        // A check box reacts only over its indicator and label, so the click goes near the left
        // edge rather than the centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!box->isChecked());
        QVERIFY(!AppConfig::instance().useGpu);
        QCOMPARE(spy.count(), 1);

        QTest::mouseClick(widget.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(box->isChecked());
        QVERIFY(AppConfig::instance().useGpu);
        // One emission for the click, a second for Cancel turning the box back on.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!widget.isVisible());
        QCOMPARE(QSettings().value(QStringLiteral("Preferences/useGpu")), QVariant(true));
    }

    void okSaves()
    {
        storeGpu(true);
        PreferencesWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.setGpuChecked(false);
        // Set directly in the record, not through the widget, to show that OK saves the record's
        // fields too.
        AppConfig::instance().healingBrushMarkers = true;
        QTest::mouseClick(widget.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(!widget.isVisible());
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Preferences/useGpu")), QVariant(false));
        QCOMPARE(settings.value(QStringLiteral("Preferences/healingBrushMarkers")), QVariant(true));
        QCOMPARE(settings.value(QStringLiteral("Preferences/spotRemovalMarkers")), QVariant(true));
        AppConfig::instance().healingBrushMarkers = false;
        PreferencesWidget::savePreferences();
        // Must follow savePreferences(), which writes the record's useGpu, still false here; the
        // reload then brings the record back to true.
        storeGpu(true);
        widget.loadPreferences();
    }

    void disabledGpuOptionStaysOff()
    {
        // With true in the store, Cancel's reload has a value that could switch the option back
        // on.
        storeGpu(true);
        PreferencesWidget widget;
        QSignalSpy spy(&widget, &PreferencesWidget::gpuChanged);
        widget.disableGpuOption();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!widget.gpuCheckBox()->isEnabled());
        QVERIFY(!AppConfig::instance().useGpu);

        widget.setGpuChecked(true);
        QVERIFY(!widget.gpuCheckBox()->isChecked());
        QCOMPARE(spy.count(), 1);
        // Cancel or the close button read the store again, but a disabled option stays off.
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::mouseClick(widget.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!widget.gpuCheckBox()->isChecked());
        QVERIFY(!AppConfig::instance().useGpu);
        AppConfig::instance().useGpu = true;
    }
};

TESSARO_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
