/*
 * Exercises the Basic panel together with the document, the renderer, the history and the settings
 * popup. A slider move goes out as valueChanged, the compute it starts reads the panel into the
 * document's preset, and the view is redrawn; setPreset() goes the other way and stays silent. The
 * automatic improvement keeps the user's old values beside the analysed ones and blends them by a
 * strength, while the light correction uses the same saved values. Each test opens its own photo,
 * but the harness and its panels are shared, so tests that change a panel's lasting state put it
 * back.
 */
#include "testsupport.h"
#include "panelfixture.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "algorithms/autocorrection.h"
#include "gui/frameoutline.h"

using Field = std::function<int(const Preset &)>;
// Lets addColumn<Field>() and QFETCH carry the std::function inside a QVariant.
Q_DECLARE_METATYPE(Field)

class TestBasicCorrection : public QObject {
    Q_OBJECT
    PanelHarness h;

    QSlider *slider(const char *name) const { return h.slider(name); }
    // Refers into the open document, so a reference taken from it shows later changes too. It must
    // not be used once the photo is closed.
    Preset &preset() { return h.document()->preset; }

    // The automatic improvement at full strength, from its hidden button.
    void runAutoImprove()
    {
        // Needs a strength of 0: with any other strength the button starts no analysis and only
        // closes the block.
        h.control<QPushButton>("autoButton")->click();
        h.settle();
    }

private slots:
    void initTestCase() { h.setUp(); }
    void cleanupTestCase() { h.tearDown(); }
    void init()
    {
        // lightCorrection() changes a tuning value and leaves it changed, so the next test depends
        // on this call.
        Tuning::restoreInitialValues();
        QVERIFY(h.openPhoto());
    }
    void cleanup() { h.closePhoto(); }

    // --- Values shown and read ---

    void sliderDrag_data()
    {
        QTest::addColumn<QString>("sliderName");
        QTest::addColumn<QString>("report");
        QTest::addColumn<Field>("field");
        // Ties together a slider's object name, the name used in the release report and a getter
        // for the preset field, so that one test body serves all the rows. The slider's name also
        // becomes the name of the row.
        const auto row = [](const char *slider, const char *report, Field field) {
            QTest::newRow(slider) << QString(slider) << QString(report) << field;
        };
        row("saturationSlider", "Basic_Saturation", [](const Preset &p) { return p.saturation.value; });
        row("vibranceSlider", "Basic_Vibrance", [](const Preset &p) { return p.vibrance.value; });
        row("claritySlider", "Basic_Clarity", [](const Preset &p) { return p.clarityPreset.value; });
        row("tempSlider", "Basic_Temp", [](const Preset &p) { return p.temp.value; });
        row("tintSlider", "Basic_Tint", [](const Preset &p) { return p.tintPreset.value; });
        row("exposureSlider", "Basic_Exposure", [](const Preset &p) { return p.exposure.value; });
        row("contrastSlider", "Basic_Contrast", [](const Preset &p) { return p.contrast.value; });
        // The four tonal ranges share one array in a fixed order: 0 highlights, 1 shadows, 2
        // whites, 3 blacks.
        row("highlightsSlider", "Basic_Highlights", [](const Preset &p) { return p.partExp[0].value; });
        row("shadowsSlider", "Basic_Shadows", [](const Preset &p) { return p.partExp[1].value; });
        row("whitesSlider", "Basic_Whites", [](const Preset &p) { return p.partExp[2].value; });
        row("blacksSlider", "Basic_Blacks", [](const Preset &p) { return p.partExp[3].value; });
    }
    // Dragging a slider shows the value in its spin box, writes it into the document's state at
    // the compute it starts, redraws the view and reports the release with the value.
    void sliderDrag()
    {
        QFETCH(QString, sliderName);
        QFETCH(QString, report);
        QFETCH(Field, field);
        QSlider *s = slider(qPrintable(sliderName));
        // The spin box's name follows from the slider's: "tempSlider" gives "tempSpinBox".
        QSpinBox *spin = h.spinBox(qPrintable(QString(sliderName).replace("Slider", "SpinBox")));
        // Takes a deep copy, because the comparison below needs the old pixels after the renderer
        // has drawn new ones.
        const QImage before = h.renderer->frontImage()->copy();
        const int renders = h.renderer->renderCount();
        const int history = h.document()->history.size();
        QSignalSpy changed(h.basic, &BasicCorrectionWidget::valueChanged);

        PanelHarness::drag(s, 0.85);
        h.settle();

        // Guards the checks that follow: with the handle still at 0, slider, spin box and field
        // would agree without anything having been written.
        QVERIFY2(s->value() > 40, qPrintable(QString::number(s->value())));
        QCOMPARE(spin->value(), s->value());
        QVERIFY(changed.count() >= 1);
        QCOMPARE(field(preset()), s->value());
        QVERIFY(h.renderer->renderCount() > renders);
        QVERIFY(*h.renderer->frontImage() != before);
        QCOMPARE(h.reports.last(), (QStringList{report, QString::number(s->value())}));
        // The release made one undo step.
        QCOMPARE(h.document()->history.size(), history + 1);
    }

    void exposureBrightensTheView()
    {
        const double before = h.viewBrightness();
        // A black or empty view would make the comparison below meaningless.
        QVERIFY(before > 0);
        PanelHarness::drag(slider("exposureSlider"), 0.9);
        h.settle();
        QVERIFY2(h.viewBrightness() > before + 5,
                 qPrintable(QString("%1 -> %2").arg(before).arg(h.viewBrightness())));
    }

    void readPresetLeavesTheStrength()
    {
        // The panel is shown a strength of 60 and the target holds 7. After the read the target
        // must still have 7 but take the exposure of 12, since the strength is not among the
        // values that readPreset() hands over.
        Preset shown;
        shown.autoImprove.value = 60;
        shown.exposure.value = 12;
        h.basic->setPreset(shown);
        Preset target;
        target.autoImprove.value = 7;
        h.basic->readPreset(target);
        QCOMPARE(target.autoImprove.value, 7);
        QCOMPARE(target.exposure.value, 12);
        // The derived tables follow the values read.
        QVERIFY(target.temp.r != 0 || target.temp.g != 0 || target.temp.b != 0);
    }

    void setPresetIsSilent()
    {
        // Each slider gets a number of its own, the tonal ranges 61 to 64, so that two crossed
        // controls cannot go unnoticed. The copy leaves the document alone, which the check of its
        // strength further down relies on.
        Preset shown = preset();
        shown.autoImprove.value = 40;
        shown.exposure.value = 12;
        shown.contrast.value = -5;
        shown.vibrance.value = 9;
        shown.saturation.value = 21;
        shown.clarityPreset.value = 31;
        shown.temp.value = -41;
        shown.tintPreset.value = 51;
        for (int i = 0; i < 4; ++i)
            shown.partExp[i].value = 61 + i;
        shown.autoImprove.vibrance = true;
        QSignalSpy changed(h.basic, &BasicCorrectionWidget::valueChanged);
        const int renders = h.renderer->renderCount();

        h.basic->setPreset(shown);
        h.settle();

        QCOMPARE(changed.count(), 0);
        // An unchanged render count after settle() shows that no redraw was waiting in the event
        // loop either.
        QCOMPARE(h.renderer->renderCount(), renders);
        QCOMPARE(slider("autoSlider")->value(), 40);
        // The strength handler did not run: the document's state is untouched.
        QCOMPARE(preset().autoImprove.value, 0);
        QVERIFY(!UsageTracker::instance()->isAutoStrengthChanged());
        const QVector<QPair<const char *, int>> expected = {
            {"exposure", 12}, {"contrast", -5}, {"vibrance", 9}, {"saturation", 21},
            {"clarity", 31},  {"temp", -41},    {"tint", 51},    {"highlights", 61},
            {"shadows", 62},  {"whites", 63},   {"blacks", 64}};
        // Builds both control names from one stem, so "temp" checks tempSlider and tempSpinBox
        // against -41.
        for (const auto &e : expected) {
            QCOMPARE(slider(qPrintable(QString(e.first) + "Slider"))->value(), e.second);
            QCOMPARE(h.spinBox(qPrintable(QString(e.first) + "SpinBox"))->value(), e.second);
        }
        // The flag set in the preset arrives at the popup's box, so the panel's setPreset()
        // reaches the popup as well.
        QVERIFY(h.box("vibranceCheckBox")->isChecked());
    }

    void doubleClickRestoresTheDefault()
    {
        Preset defaults;
        // The default of 15 differs from the 0 on show, so a slider at 15 can only have taken it
        // from the default.
        defaults.exposure.value = 15;
        h.basic->setDefault(defaults);
        QSlider *exposure = slider("exposureSlider");
        QCOMPARE(exposure->value(), 0);
        QTest::mouseDClick(exposure, Qt::LeftButton, Qt::NoModifier,
                           PanelHarness::handleCentre(exposure));
        QCOMPARE(exposure->value(), 15);
        // The panel serves later tests too, so the plain defaults are put back.
        Preset plain;
        h.basic->setDefault(plain);
    }

    void saturationRowsFollowTheMode()
    {
        h.basic->setSaturationEnabled(false);
        for (const char *name : {"saturationSlider", "vibranceSlider", "saturationSpinBox",
                                 "vibranceLabel"})
            QVERIFY(!h.control(name)->isEnabled());
        QVERIFY(slider("claritySlider")->isEnabled());
        // Enabled again both to test the way back and to leave the shared panel usable.
        h.basic->setSaturationEnabled(true);
        QVERIFY(slider("vibranceSlider")->isEnabled());
    }

    // --- Automatic improvement ---

    void autoButtonRunsTheImprovement()
    {
        // The value is written to the document and then shown, so both agree on 5 when the
        // improvement saves it as exposureOld.
        preset().exposure.value = 5;
        h.basic->setPreset(preset());
        const double before = h.viewBrightness();
        const int history = h.document()->history.size();

        runAutoImprove();

        const AutoImprovePreset &a = preset().autoImprove;
        QCOMPARE(a.value, 100);
        QCOMPARE(slider("autoSlider")->value(), 100);
        QCOMPARE(a.exposureOld, 5);
        // The analysis of the document's photo at 768 × 768.
        Preset analysed = h.document()->preset;
        // Repeats the analysis on a copy, at the same size as the button uses, so the expected
        // numbers never touch the document.
        Engine::computeAutoImprove(&analysed, QSize(768, 768), nullptr);
        QCOMPARE(a.exposureValue, analysed.autoImprove.exposureValue);
        QCOMPARE(a.contrastValue, analysed.autoImprove.contrastValue);
        QVERIFY(a.curveValue.isEqual(analysed.autoImprove.curveValue));
        // Full strength: the analysed values are applied and shown.
        QCOMPARE(preset().exposure.value, a.exposureValue);
        QCOMPARE(slider("exposureSlider")->value(), a.exposureValue);
        QCOMPARE(slider("contrastSlider")->value(), a.contrastValue);
        // The blended curve has been through single precision and the analysed one has not, so the
        // two are compared with a tolerance. The curves panel holds the document's own curve, for
        // which isEqual() will do.
        QVERIFY(sameCurves(preset().curvePreset, a.curveValue));
        QVERIFY(h.curves->currentCurves().isEqual(preset().curvePreset));
        QVERIFY(UsageTracker::instance()->isAutoUsed());
        QCOMPARE(h.document()->history.size(), history + 1);
        // Only a difference is asked for, since an improvement may darken a photo as well as
        // brighten it.
        QVERIFY(h.viewBrightness() != before);
        QVERIFY(!h.control("autoSlider")->isVisible());
    }

    void autoButtonWithAStrengthOnlyCloses()
    {
        preset().autoImprove.value = 30;
        // Serves as a marker: a new analysis would overwrite the 77, so finding it afterwards
        // shows that none ran.
        preset().autoImprove.exposureValue = 77;
        const int history = h.document()->history.size();
        // The button is shown first so that the click can be seen to hide it.
        h.control("autoButton")->show();
        h.control<QPushButton>("autoButton")->click();
        QCOMPARE(preset().autoImprove.exposureValue, 77);
        QCOMPARE(preset().autoImprove.value, 30);
        QVERIFY(!h.control("autoButton")->isVisible());
        QCOMPARE(h.document()->history.size(), history + 1);
    }

    void movingExposureEndsTheImprovement()
    {
        runAutoImprove();
        QCOMPARE(preset().autoImprove.value, 100);
        QSlider *exposure = slider("exposureSlider");
        PanelHarness::drag(exposure, 0.2);
        h.settle();
        QCOMPARE(preset().autoImprove.value, 0);
        QCOMPARE(slider("autoSlider")->value(), 0);
        // The dragged value also replaces the saved one, so that no later step can bring back the
        // exposure from before the drag.
        QCOMPARE(preset().autoImprove.exposureOld, exposure->value());
        QCOMPARE(preset().exposure.value, exposure->value());
        QVERIFY(UsageTracker::instance()->isAutoResultApplied());
    }

    void strengthBlendsTheResults()
    {
        preset().vibrance.value = 4;
        h.basic->setPreset(preset());
        runAutoImprove();
        // A reference into the document: the writes below change the ends of the blend, and the
        // checks after settle() read the new result.
        AutoImprovePreset &a = preset().autoImprove;
        QCOMPARE(a.vibranceOld, 4);
        // Known ends make the blend predictable: at 50 % the exposure is 10 + (30 - 10) / 2 = 20.
        // Vibrance would come to 4 + (50 - 4) / 2 = 27 if its part were on, so the 4 expected
        // below shows that it was left out.
        a.exposureOld = 10;
        a.exposureValue = 30;
        a.vibranceValue = 50;
        // The popup's boxes decide which parts follow: vibrance off.
        Preset flags = preset();
        flags.autoImprove.vibrance = false;
        // The flags go in through the popup because its boxes are what counts when the strength
        // changes. Its setPreset() leaves the document alone; the flag is off there only after the
        // compute.
        h.popup->setPreset(flags);
        QSignalSpy changed(h.basic, &BasicCorrectionWidget::valueChanged);

        slider("autoSlider")->setValue(50);
        h.settle();

        QCOMPARE(a.value, 50);
        QCOMPARE(preset().exposure.value, 20);
        QCOMPARE(h.spinBox("exposureSpinBox")->value(), 20);
        QVERIFY(!a.vibrance);
        QCOMPARE(preset().vibrance.value, 4);
        QVERIFY(changed.count() >= 1);
        QVERIFY(UsageTracker::instance()->isAutoStrengthChanged());
        // The exposure slider was set without ending the improvement.
        QCOMPARE(a.exposureOld, 10);
    }

    void closeButtonRestoresTheOldValues()
    {
        preset().exposure.value = 7;
        h.basic->setPreset(preset());
        runAutoImprove();
        // The improvement must have moved the exposure away from 7, unless the analysis itself
        // arrived at 7, in which case there is nothing to see.
        QVERIFY(preset().exposure.value != 7 || preset().autoImprove.exposureValue == 7);
        h.control<QToolButton>("closeAutoButton")->click();
        h.settle();
        QCOMPARE(preset().autoImprove.value, 0);
        QCOMPARE(slider("exposureSlider")->value(), 7);
        QCOMPARE(preset().exposure.value, 7);
    }

    void hideAutoControls()
    {
        // Everything that should disappear is shown first, and the separator that should appear is
        // hidden, so each check afterwards observes a real change.
        for (const char *name : {"autoLabel", "autoSettingsButton", "autoSlider",
                                 "closeAutoButton", "autoButton"})
            h.control(name)->show();
        h.control("line_2")->hide();
        h.control<QToolButton>("autoSettingsButton")->click();
        QVERIFY(h.popup->isVisible());

        h.basic->hideAutoControls(true);

        for (const char *name : {"autoLabel", "autoSettingsButton", "autoSlider",
                                 "closeAutoButton", "autoButton"})
            QVERIFY2(!h.control(name)->isVisible(), name);
        QVERIFY(h.control("line_2")->isVisible());
        QVERIFY(!h.popup->isVisible());
        QCOMPARE(h.basic->findChild<QGridLayout *>("lineLayout")->contentsMargins(),
                 QMargins(0, 9, 0, 9));
        QCOMPARE(h.basic->findChild<QGridLayout *>("autoButtonLayout")->contentsMargins(),
                 QMargins(0, 0, 0, 0));
    }

    // Undo and redo close the automatic block.
    void historyRestoreHidesTheAutoBlock()
    {
        // The drag is what creates the undo step; without it undo() would have nothing to restore.
        PanelHarness::drag(slider("tintSlider"), 0.8);
        h.settle();
        h.control("autoSlider")->show();
        h.engine()->undo();
        // There is no settle() in between: the block has to be hidden by the time undo() returns.
        QVERIFY(!h.control("autoSlider")->isVisible());
        QCOMPARE(slider("tintSlider")->value(), 0);
    }

    void settingsButtonPlacesThePopup()
    {
        QToolButton *settings = h.control<QToolButton>("autoSettingsButton");
        settings->click();
        QVERIFY(h.popup->isVisible());
        QCOMPARE(h.popup->parentWidget(), h.window);
        // The popup opens 37 pixels below the label's top left corner. The point is mapped to the
        // window because the popup is the window's child.
        QCOMPARE(h.popup->pos(), h.control("autoLabel")->mapTo(h.window, QPoint(0, 37)));
        QVERIFY(UsageTracker::instance()->isAutoSettingsOpened());
        settings->click();
        QVERIFY(!h.popup->isVisible());
        // Hiding the tab hides the popup.
        settings->click();
        h.colorCorrection->hide();
        QVERIFY(!h.popup->isVisible());
        // The tab belongs to the shared harness, so it is shown again for the tests that follow.
        h.colorCorrection->show();
    }

    // --- The light autocorrection ---

    void lightCorrection()
    {
        // Three sliders are moved off 0 so that the values saved and later restored can be told
        // from defaults. Tint is left alone and must be saved all the same.
        PanelHarness::drag(slider("exposureSlider"), 0.7);
        PanelHarness::drag(slider("whitesSlider"), 0.3);
        PanelHarness::drag(slider("tempSlider"), 0.6);
        h.settle();
        const int exposure = slider("exposureSlider")->value();
        const int whites = slider("whitesSlider")->value();
        const int temp = slider("tempSlider")->value();
        const int tint = slider("tintSlider")->value();

        // What the three steps find on the document's working image.
        Preset expected = preset();
        h.engine()->autoCorrect(false, true, true, true, false, &expected, QSize(768, 768), nullptr);
        const double before = h.viewBrightness();

        // Through the Basic tab's "Light" box, as the user does.
        QCheckBox *light = h.colorCorrection->findChild<QCheckBox *>("lightCheckBox");
        light->click();
        h.settle();

        const AutoImprovePreset &a = preset().autoImprove;
        // The strength of 1 marks the correction as active and is no blend of 1 %: the checks
        // below expect the found values in full.
        QCOMPARE(a.value, 1);
        QCOMPARE(a.exposureOld, exposure);
        QCOMPARE(a.partExpOld[2], whites);
        QCOMPARE(a.tempOld, temp);
        QCOMPARE(a.tintOld, tint);
        QCOMPARE(preset().exposure.value, expected.exposure.value);
        QCOMPARE(preset().contrast.value, expected.contrast.value);
        QCOMPARE(partValues(preset()), partValues(expected));
        // Every panel shows the result; white balance was not part of it.
        QCOMPARE(slider("exposureSlider")->value(), expected.exposure.value);
        QCOMPARE(slider("contrastSlider")->value(), expected.contrast.value);
        QCOMPARE(slider("whitesSlider")->value(), expected.partExp[2].value);
        QCOMPARE(slider("tempSlider")->value(), temp);
        QVERIFY(h.viewBrightness() != before);

        // Cleared: the saved sliders come back, nothing is analysed again.
        Tuning::exposureShift = 200;
        light->click();
        h.settle();
        QCOMPARE(preset().autoImprove.value, 0);
        QCOMPARE(slider("exposureSlider")->value(), exposure);
        QCOMPARE(slider("whitesSlider")->value(), whites);
        QCOMPARE(slider("tempSlider")->value(), temp);
        QCOMPARE(preset().exposure.value, exposure);
        QCOMPARE(preset().partExp[2].value, whites);
    }

    // --- Search ---

    void highlightScrollsToTheRow()
    {
        // A window this low cannot hold all the rows, so the area gets a scroll range; the check
        // below confirms that it did.
        h.window->resize(760, 260);
        h.settle();
        QScrollArea *area = h.colorCorrection->findChild<QScrollArea *>("scrollArea");
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        h.basic->highlightBlacks();
        QWidget *label = h.control("label_19");
        // The row is brought to the top of the area where possible. A label further down than the
        // scroll bar can go leaves the bar at its maximum.
        QCOMPARE(area->verticalScrollBar()->value(),
                 qMin(label->y(), area->verticalScrollBar()->maximum()));
        QVERIFY(FrameOutline::shared() && FrameOutline::shared()->isVisible());
        // The outline is a shared object, so it is taken away here and does not stay over the
        // panel in later tests.
        FrameOutline::hideOutline();
        QCOMPARE(h.basic->exposureLabelPos(), h.control("label_3")->pos());
        h.window->resize(760, 520);
    }

    void withoutADocumentNothingHappens()
    {
        h.closePhoto();
        // With no document the slider moves, the button and both direct calls must all pass
        // without effect. The strength staying at 40 shows that neither the button nor resetAuto()
        // changed it.
        QSignalSpy changed(h.basic, &BasicCorrectionWidget::valueChanged);
        slider("exposureSlider")->setValue(30);
        slider("autoSlider")->setValue(40);
        h.control<QPushButton>("autoButton")->click();
        h.basic->setLightCorrection(true);
        h.basic->resetAuto();
        QCOMPARE(slider("autoSlider")->value(), 40);
        // Only the plain value signal of the strength slider went out.
        QCOMPARE(changed.count(), 1);
        // The sliders belong to the shared panel and would carry 40 and 30 into the next test.
        // This comes after the signal count, because these moves may send signals of their own.
        slider("autoSlider")->setValue(0);
        slider("exposureSlider")->setValue(0);
    }

private:
    // The same points to single precision: the blend stores the curves as floats.
    static bool sameCurves(const CurvePreset &a, const CurvePreset &b)
    {
        // Pointers to members let one loop compare the four channels.
        const QPolygonF CurvePreset::*channels[] = {&CurvePreset::rgb, &CurvePreset::r,
                                                    &CurvePreset::g, &CurvePreset::b};
        for (auto channel : channels) {
            const QPolygonF &x = a.*channel, &y = b.*channel;
            // Has to come first, as the loop below indexes both polygons by the length of x.
            if (x.size() != y.size())
                return false;
            for (int i = 0; i < x.size(); ++i)
                if (qAbs(x[i].x() - y[i].x()) > 1e-6 || qAbs(x[i].y() - y[i].y()) > 1e-6)
                    return false;
        }
        return true;
    }

    // Gathers the four tonal ranges in array order, so that one QCOMPARE covers them and names the
    // index of the first that differs.
    static QVector<int> partValues(const Preset &p)
    {
        return {p.partExp[0].value, p.partExp[1].value, p.partExp[2].value, p.partExp[3].value};
    }
};

TESSARO_TEST_MAIN(TestBasicCorrection)
#include "tst_basiccorrection.moc"
