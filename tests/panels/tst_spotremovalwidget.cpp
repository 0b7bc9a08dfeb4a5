// The spot removal and healing brush panel on its own: the size pair, the wheel and new-photo
// sizes, the double-click defaults, the brush it writes and Cancel's restoring.
#include "testsupport.h"
#include "toolrig.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include "app/usagetracker.h"
#include "presets/toolmode.h"
#include "panels/spotremovalwidget.h"
#include "tools/spotremoval.h"

namespace {

// Asks the style where the handle is drawn, in the slider's own coordinates. The option is filled
// by hand because QSlider's initStyleOption() is protected. The handle moves with the value, so
// the point must be worked out again after each change.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

class TestSpotRemovalWidget : public QObject {
    Q_OBJECT
    SpotRemovalWidget *panel = nullptr;
    // One entry per usage report, in order. The tests compare the first two texts of a report, the
    // tool and the action.
    QVector<QStringList> reports;

    QSlider *slider(const char *name) const { return GuiTest::child<QSlider>(panel, name); }
    QDoubleSpinBox *sizeSpin() const { return GuiTest::child<QDoubleSpinBox>(panel, "sizeSpinBox"); }

private slots:
    void initTestCase()
    {
        // The sink captures this object, so cleanupTestCase() has to remove it before the object
        // goes away.
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
    }
    void init()
    {
        // Each test gets its own panel, so values and connections from one don't reach the next;
        // cleanup() deletes it.
        panel = new SpotRemovalWidget;
        panel->setTools(TestTools::tools());
        panel->setDefaultPreset(Preset());
        panel->resize(302, 400);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Cleared last, so that anything reported while the panel was being set up doesn't count
        // in the test.
        reports.clear();
    }
    void cleanup()
    {
        delete panel;
        EngineFixture::closeAllDocuments();
    }
    void cleanupTestCase() { UsageTracker::setSink(nullptr); }

    void formValues()
    {
        QCOMPARE(panel->title(), QStringLiteral("Spot removal"));
        // The slider counts tenths of the size shown in the spin box: 100 stands for 10.0.
        QCOMPARE(slider("sizeSlider")->value(), 100);
        QCOMPARE(sizeSpin()->value(), 10.0);
        QCOMPARE(slider("featherSlider")->value(), 100);
        QCOMPARE(slider("opacitySlider")->minimum(), 1);
        QCOMPARE(slider("featherSlider")->minimum(), 0);
    }

    void sizePairAndBrush()
    {
        QSignalSpy changed(panel, &SpotRemovalWidget::valueChanged);
        slider("sizeSlider")->setValue(57);
        QCOMPARE(sizeSpin()->value(), 5.7);
        // Moving the slider also updates the spin box, yet the pair must signal only once.
        QCOMPARE(changed.size(), 1);
        sizeSpin()->setFocus();
        // The old text is selected so that the typed digits replace it and aren't inserted into
        // it.
        sizeSpin()->selectAll();
        QTest::keyClicks(sizeSpin(), QStringLiteral("12.3"));
        // The slider follows the typing itself: no Enter is pressed and focus doesn't leave the
        // box.
        QCOMPARE(slider("sizeSlider")->value(), 123);
        slider("featherSlider")->setValue(0);
        GuiTest::child<QSpinBox>(panel, "opacitySpinBox")->setValue(40);
        Preset preset;
        // The brush is written to the preset's current region. Feather 0 is legal and must arrive
        // as 0, whereas opacity has a minimum of 1.
        panel->readPreset(preset);
        QCOMPARE(preset.currentRegion.brushPreset.size, 12.3f);
        QCOMPARE(preset.currentRegion.brushPreset.feather, 0);
        QCOMPARE(preset.currentRegion.brushPreset.opacity, 40);
    }

    void wheelSteps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("size");
        // The delta is in whole size units and not slider steps, so 3 takes 10.0 to 13.0.
        QTest::newRow("up") << 10.0 << 3 << 13.0;
        QTest::newRow("down") << 10.0 << -3 << 7.0;
        // 1 - 3 would be -2 and is held at 0.1, one slider step. At the other end 149 + 3 = 152 is
        // held at 150.
        QTest::newRow("floor") << 1.0 << -3 << 0.1;
        QTest::newRow("ceiling") << 149.0 << 3 << 150.0;
    }
    void wheelSteps()
    {
        QFETCH(double, start);
        QFETCH(int, delta);
        QFETCH(double, size);
        sizeSpin()->setValue(start);
        // The spy is created after the start value is set, so only the change made by changeSize()
        // is counted.
        QSignalSpy changed(panel, &SpotRemovalWidget::valueChanged);
        panel->changeSize(delta);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(panel->brushSize(), size);
        // Rounded and not truncated, since a decimal size times ten may land just below the whole
        // number in floating point.
        QCOMPARE(slider("sizeSlider")->value(), int(std::lround(size * 10)));
    }

    // A new photo's brush: 20 view pixels, 20 ÷ the view scale truncated.
    void newPhotoSize_data()
    {
        QTest::addColumn<double>("viewScale");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<double>("size");
        QTest::newRow("scale 0.5") << 0.5 << 400 << 40.0;
        // 20 / 25 = 0.8 truncates to 0, which is then raised to the minimum of 0.1. In the next
        // row 20 / 0.05 is about 400 and is cut to 150.
        QTest::newRow("scale 25") << 25.0 << 1 << 0.1;
        QTest::newRow("scale 0.05") << 0.05 << 1500 << 150.0;
    }
    void newPhotoSize()
    {
        QFETCH(double, viewScale);
        QFETCH(int, sliderValue);
        QFETCH(double, size);
        QSignalSpy changed(panel, &SpotRemovalWidget::valueChanged);
        panel->setSize(int(20 / viewScale));
        QCOMPARE(slider("sizeSlider")->value(), sliderValue);
        QCOMPARE(sizeSpin()->value(), size);
        // Unlike changeSize(), setSize() is silent, so opening a photo doesn't look like a change
        // made by the user.
        QCOMPARE(changed.size(), 0);
    }

    void doubleClickDefaults()
    {
        // All three sliders are moved away from their defaults first, or the resets below would
        // prove nothing.
        slider("sizeSlider")->setValue(700);
        slider("featherSlider")->setValue(20);
        slider("opacitySlider")->setValue(20);
        for (const char *name : {"sizeSlider", "featherSlider", "opacitySlider"})
            QTest::mouseDClick(slider(name), Qt::LeftButton, Qt::NoModifier, handleCentre(slider(name)));
        // The double-click default for size is 30.0, which is not the 10.0 the panel opens with.
        QCOMPARE(panel->brushSize(), 30.0);
        QCOMPARE(slider("featherSlider")->value(), 100);
        QCOMPARE(slider("opacitySlider")->value(), 100);
    }

    // Neither a selected region nor a shown state changes the brush.
    void selectingARegionChangesNoControl()
    {
        RegionPreset region;
        // Values unlike the panel's own, so any that leaked into a control would show.
        region.brushPreset.size = 77;
        region.brushPreset.feather = 3;
        region.brushPreset.opacity = 9;
        // Both objects live in one thread, so the slot has run by the time emit returns. Deleting
        // the panel in cleanup() ends the connection.
        connect(TestTools::tools()->spotRemoval(), &SpotRemoval::setPreset, panel, &SpotRemovalWidget::setPreset);
        emit TestTools::tools()->spotRemoval()->setPreset(region);
        QCOMPARE(panel->brushSize(), 10.0);
        QCOMPARE(slider("featherSlider")->value(), 100);
        QCOMPARE(slider("opacitySlider")->value(), 100);
    }

    void cancelRightAfterOpening()
    {
        Document *doc = EngineFixture::openDocument();
        RegionPreset spot;
        spot.brushPreset.size = 12;
        doc->preset.spotRemovalPreset = {spot, spot};
        Engine::instance()->setMode(ToolMode::SpotRemoval);
        // The two spots are put in the history before the snapshot below, so Cancel can be checked
        // for adding or undoing a step.
        Engine::instance()->addToHistory();
        const QVector<Preset> history = doc->history;
        const int position = doc->historyPos;
        // Records the list that Cancel restores and isUnchanged() compares with, so it has to
        // follow the filling of the list.
        panel->saveRegions(doc->preset.spotRemovalPreset);
        QSignalSpy done(panel, &SpotRemovalWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "cancelButton"), Qt::LeftButton);
        // Cancelling with nothing altered is reported as "No_Changed" and not "Cancel", but the
        // panel still signals that it is done.
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"SpotRemoval", "No_Changed"}));
        QCOMPARE(done.size(), 1);
        QVERIFY(panel->isUnchanged(doc->preset.spotRemovalPreset));
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 2);
        QCOMPARE(doc->historyPos, position);
        QCOMPARE(doc->history.size(), history.size());
    }

    void cancelRestoresTheOpeningList()
    {
        Document *doc = EngineFixture::openDocument();
        Engine::instance()->setMode(ToolMode::HealingBrush);
        // The opening list is empty here, so the stroke appended afterwards is the whole
        // difference that Cancel has to remove.
        panel->saveRegions(doc->preset.healingBrushPreset);
        RegionPreset stroke;
        stroke.brushPreset.size = 5;
        doc->preset.healingBrushPreset.append(stroke);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "cancelButton"), Qt::LeftButton);
        // The same panel serves both tools; the name reported follows the engine's current mode.
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"HealingBrush", "Cancel"}));
        QVERIFY(doc->preset.healingBrushPreset.isEmpty());
    }

    void applyReportsTheTool()
    {
        Document *doc = EngineFixture::openDocument();
        Engine::instance()->setMode(ToolMode::SpotRemoval);
        panel->saveRegions(doc->preset.spotRemovalPreset);
        doc->preset.spotRemovalPreset.append(RegionPreset());
        QSignalSpy done(panel, &SpotRemovalWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "applyButton"), Qt::LeftButton);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"SpotRemoval", "Apply"}));
        QCOMPARE(done.size(), 1);
        // The region added after saveRegions() stays: Apply keeps the edited list where Cancel
        // would have put the saved one back.
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 1);
    }

    void withoutADocumentCancelDoesNothing()
    {
        // No document is opened in this test, so the click must end without a signal or a usage
        // report.
        QSignalSpy done(panel, &SpotRemovalWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "cancelButton"), Qt::LeftButton);
        QCOMPARE(done.size(), 0);
        QVERIFY(reports.isEmpty());
    }
};

TESSARO_TEST_MAIN(TestSpotRemovalWidget)
#include "tst_spotremovalwidget.moc"
