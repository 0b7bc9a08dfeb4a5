// The adjustment brush panel on its own: the blend list, the two scaled pairs, wheel and view
// sizing, the tone-colour rule and screen picking.

#include "testsupport.h"
#include "toolrig.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

#include "engine/engine.h"
#include "gui/colorchooserwidget.h"
#include "gui/colordialog.h"
#include "panels/adjustmentbrushwidget.h"

// Qt Test calls init() and cleanup() around each test function and each row of its data, so a row
// starts with a new panel and cannot lean on values that an earlier row left behind.
class TestAdjustmentBrush : public QObject {
    Q_OBJECT
    AdjustmentBrushWidget *panel = nullptr;

    // Finds a control by type and object name. A missing control ends the whole run through
    // qFatal(), since QVERIFY expands to a bare return and cannot stand in a function that returns
    // a value. Callers may therefore use the pointer without a null check.
    template <typename T>
    T *child(const char *name) const
    {
        T *found = panel->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }

private slots:
    void init()
    {
        panel = new AdjustmentBrushWidget;
        panel->setTools(TestTools::tools());
        Preset defaults;
        panel->setDefaultPreset(defaults);
    }
    void cleanup()
    {
        delete panel;
        panel = nullptr;
    }

    void blendList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        const char *texts[] = {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten",
                               "Color dodge", "Color burn", "Hard light", "Soft light", "Difference", "Exclusion"};
        // These are the numbers of QPainter::CompositionMode. The first item is SourceOver, 0;
        // from the second on the number is the index plus 12, so "Overlay" at index 3 is 15.
        const int modes[] = {0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
        for (int i = 0; i < 12; ++i)
            QTest::newRow(texts[i]) << i << QString::fromLatin1(texts[i]) << modes[i];
    }

    // Each item writes its composition mode, and a region with that mode shows the item.
    void blendList()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, mode);
        auto *combo = child<QComboBox>("toneBlendComboBox");
        QCOMPARE(combo->count(), 12);
        QCOMPARE(combo->itemText(index), text);
        combo->setCurrentIndex(index);
        Preset preset;
        panel->readPreset(preset);
        QCOMPARE(preset.currentRegion.tonePreset.blend, mode);

        RegionPreset region;
        region.tonePreset.blend = mode;
        // Moves the combo off the tested item first. Otherwise the last comparison would pass even
        // if setRegion() left the combo alone.
        combo->setCurrentIndex(index == 0 ? 1 : 0);
        panel->setRegion(region);
        QCOMPARE(combo->currentIndex(), index);
    }

    // A blend outside the twelve shows no item; reading keeps the region's blend.
    void foreignBlendIsKept()
    {
        RegionPreset region;
        region.tonePreset.blend = 9; // CompositionMode_SourceAtop: not in the list
        QSignalSpy changes(panel, &AdjustmentBrushWidget::valueChanged);
        panel->setRegion(region);
        // Showing a region is silent: only a change made through the controls may announce itself,
        // and here the combo even loses its item without a signal.
        QVERIFY(changes.isEmpty());
        QCOMPARE(child<QComboBox>("toneBlendComboBox")->currentIndex(), -1);
        Preset preset;
        // The blend is put into the preset before the read. With index -1 there is no item to
        // translate, so readPreset() must leave the field as it finds it; a mode written anyway
        // would replace the 9.
        preset.currentRegion.tonePreset.blend = 9;
        panel->readPreset(preset);
        QCOMPARE(preset.currentRegion.tonePreset.blend, 9);
    }

    void scaledPairs()
    {
        auto *size = child<QSlider>("sizeSlider");
        auto *sizeSpin = child<QDoubleSpinBox>("sizeSpinBox");
        QSignalSpy changes(panel, &AdjustmentBrushWidget::valueChanged);
        // The slider counts tenths of the spin box's unit, because QSlider holds integers: 57
        // shows as 5.7, and 12.3 typed in the box puts the slider at 123. Both directions are
        // tried, as each control must update the other.
        size->setValue(57);
        QCOMPARE(sizeSpin->value(), 5.7);
        sizeSpin->setValue(12.3);
        QCOMPARE(size->value(), 123);
        QVERIFY(!changes.isEmpty());
        auto *radius = child<QSlider>("sharpRadiusSlider");
        auto *radiusSpin = child<QDoubleSpinBox>("sharpRadiusSpinBox");
        radius->setValue(27);
        QCOMPARE(radiusSpin->value(), 2.7);
        radiusSpin->setValue(4.4);
        QCOMPARE(radius->value(), 44);
        Preset preset;
        panel->readPreset(preset);
        // The expected numbers carry an f because QCOMPARE wants both sides of one type and the
        // preset's fields are floats.
        QCOMPARE(preset.currentRegion.brushPreset.size, 12.3f);
        QCOMPARE(preset.currentRegion.unsharpMask.radius, 4.4f);
    }

    void wheelSteps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        // One wheel step is worth 1.0 in the spin box: 10 + 3 gives 13. Results outside the range
        // are held at its ends, so 2 - 3 = -1 becomes 0.1 and 149 + 3 = 152 becomes 150.
        QTest::newRow("up") << 10.0 << 3 << 13.0;
        QTest::newRow("down") << 10.0 << -3 << 7.0;
        QTest::newRow("floor") << 2.0 << -3 << 0.1;
        QTest::newRow("ceiling") << 149.0 << 3 << 150.0;
    }

    void wheelSteps()
    {
        QFETCH(double, start);
        QFETCH(int, delta);
        QFETCH(double, expected);
        child<QDoubleSpinBox>("sizeSpinBox")->setValue(start);
        // The spy is created after the start value is set, so the count below covers changeSize()
        // alone.
        QSignalSpy changes(panel, &AdjustmentBrushWidget::valueChanged);
        panel->changeSize(delta);
        QCOMPARE(child<QDoubleSpinBox>("sizeSpinBox")->value(), expected);
        QCOMPARE(child<QSlider>("sizeSlider")->value(), qRound(expected * 10));
        // The spin box and the slider both move, yet listeners must hear of one change, not two.
        QCOMPARE(changes.count(), 1);
    }

    void setSizeFromTheView_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("slider");
        // The main window passes 20 / viewScale: 80 at a quarter.
        QTest::newRow("quarter scale") << 80 << 800;
        // 400 would need slider position 4000; the slider stops at 1500 and the spin box at 150.
        QTest::newRow("held in range") << 400 << 1500;
        QTest::newRow("one") << 1 << 10;
    }

    void setSizeFromTheView()
    {
        QFETCH(int, pixels);
        QFETCH(int, slider);
        QSignalSpy changes(panel, &AdjustmentBrushWidget::valueChanged);
        panel->setSize(pixels);
        QCOMPARE(child<QSlider>("sizeSlider")->value(), slider);
        QCOMPARE(child<QDoubleSpinBox>("sizeSpinBox")->value(), qMin(150.0, double(pixels)));
        // Unlike changeSize(), setSize() moves both controls without announcing a change.
        QVERIFY(changes.isEmpty());
    }

    void toneColourFromTheDialog_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("expected");
        QTest::newRow("amount 0 becomes 25") << 0 << 25;
        QTest::newRow("amount 10 stays") << 10 << 10;
    }

    void toneColourFromTheDialog()
    {
        QFETCH(int, amount);
        QFETCH(int, expected);
        auto *amountSlider = child<QSlider>("toneOpacitySlider");
        amountSlider->setValue(amount);
        QSignalSpy changes(panel, &AdjustmentBrushWidget::valueChanged);
        // Emits the chooser's signal directly, which stands in for a colour chosen in the dialog
        // without opening one.
        child<ColorChooserWidget>("toneColor")->colorChanged(rgb8{10, 200, 30});
        QCOMPARE(amountSlider->value(), expected);
        QVERIFY(!changes.isEmpty());
        Preset preset;
        panel->readPreset(preset);
        // The raised amount has to reach the preset as well as the slider, so both are checked
        // against the same number.
        QCOMPARE(preset.currentRegion.tonePreset.opacity, expected);
        QCOMPARE(preset.currentRegion.tonePreset.color.g, quint8(200));
    }

    void screenPicking_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("restored");
        QTest::newRow("escape restores") << int(Qt::Key_Escape) << true;
        QTest::newRow("return takes") << int(Qt::Key_Return) << false;
    }

    // Picking never touches the amount; Escape brings back the colour held before picking.
    void screenPicking()
    {
        QFETCH(int, key);
        QFETCH(bool, restored);
        panel->show();
        auto *color = child<ColorChooserWidget>("toneColor");
        // The colour and the amount are set before picking starts, since this is the state that
        // Escape has to return to.
        color->setColor(rgb8{1, 2, 3});
        child<QSlider>("toneOpacitySlider")->setValue(0);
        panel->pickScreenColor();
        QVERIFY(panel->isPicking());
        QVERIFY(Engine::instance()->pickingColor);
        color->setColor(rgb8{200, 100, 50}); // what the pointer passed over
        // sendEvent() delivers the key before it returns, so the checks that follow need no event
        // loop.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
        QVERIFY(!panel->isPicking());
        QVERIFY(!Engine::instance()->pickingColor);
        // The amount stays at 0 here, whereas the same 0 becomes 25 when a colour comes from the
        // chooser's colorChanged signal.
        QCOMPARE(child<QSlider>("toneOpacitySlider")->value(), 0);
        // Escape is recognised by the red channel alone, 1 against the 200 set while picking. For
        // Return no exact colour is demanded: it is enough that one channel differs from the old
        // 1, 2, 3.
        if (restored)
            QCOMPARE(color->color().r, quint8(1));
        else
            QVERIFY(color->color().r != 1 || color->color().g != 2 || color->color().b != 3);
    }

    void resetAllKeepsTheBrush()
    {
        // Each value is set away from what a reset might give, so a brush setting that was wrongly
        // reset would show. Exposure is the counterexample: it goes from 50 back to 0.
        child<QDoubleSpinBox>("sizeSpinBox")->setValue(25.0);
        child<QSlider>("featherSlider")->setValue(40);
        child<QSlider>("opacitySlider")->setValue(70);
        child<QSlider>("exposureSlider")->setValue(50);
        child<QRadioButton>("radioButtonIn")->setChecked(true);
        QSignalSpy resets(panel, &AdjustmentBrushWidget::reset);
        panel->innerReset();
        QCOMPARE(resets.count(), 1);
        Preset preset;
        panel->readPreset(preset);
        QCOMPARE(preset.currentRegion.brushPreset.size, 25.0f);
        QCOMPARE(preset.currentRegion.brushPreset.feather, 40);
        QCOMPARE(preset.currentRegion.brushPreset.opacity, 70);
        QCOMPARE(preset.currentRegion.exposure.value, 0);
        // The "In" button set above is what makes invert true, and it survives the reset together
        // with size, feather and opacity.
        QVERIFY(preset.currentRegion.invert);
        // The test never touches the blend, so 15, "Overlay" in the list, is the value the panel
        // itself holds after a reset.
        QCOMPARE(preset.currentRegion.tonePreset.blend, 15);
    }
};

TESSARO_TEST_MAIN(TestAdjustmentBrush)
#include "tst_adjustmentbrush.moc"
