/*
 * Drives the colour correction panel inside a harness that holds the window, engine, renderer and
 * one open photo. Input goes in as mouse clicks, typed keys or direct slider values, and the
 * outcome is read from the paired control, the document's preset, the usage reports or the render
 * count. Where a change has to pass through the engine first, h.settle() stands between the action
 * and the check. The opposite direction, setPreset(), must fill the controls without emitting
 * valueChanged. The photo is opened afresh for each test but the widgets live on, so several tests
 * put the panel back into a plain state at their end.
 */
#include "testsupport.h"
#include "panelfixture.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "gui/frameoutline.h"
#include "panels/colorbalancewidget.h"
#include "panels/colorcorrectioncomponent.h"
#include "panels/sharpnesswidget.h"

namespace {

// In the order of the rows on the pages: index 3 is green in the sliders, the spin boxes and the
// preset's arrays alike. With a page's suffix it gives the slider's colour property, such as
// "greenHueSlider".
const char *const words[8] = {"red", "orange", "yellow", "green", "aqua", "blue", "purple", "magenta"};

// Drops the alpha byte, so that a pixel can be compared with the bitwise inverse of another.
// Inverting 0x102030 and masking gives 0xefdfcf.
QRgb pixelOf(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

} // namespace

// The harness is set up once for the whole run, and init() and cleanup() open and close the photo
// around each test.
class TestColorCorrection : public QObject {
    Q_OBJECT
    PanelHarness h;

    // Refers to the live preset of the open document, so edits through it reach the document. It
    // needs an open photo and must not be called after closePhoto().
    Preset &preset() { return h.document()->preset; }
    template <class T = QWidget>
    T *cc(const char *name) { return GuiTest::child<T>(h.colorCorrection, name); }
    QRadioButton *radio(const char *name) { return cc<QRadioButton>(name); }
    ColorBalanceWidget *balance() { return h.colorCorrection->colorBalanceWidget(); }
    SharpnessWidget *sharpness() { return h.colorCorrection->sharpnessWidget(); }
    QSlider *sharpSlider(const char *name) { return GuiTest::child<QSlider>(sharpness(), name); }

    // Clicks near the left edge, at the indicator, because a radio button stretched wider than its
    // text may ignore a click at its centre. It waits for the engine afterwards, so callers can
    // check the preset at once.
    void clickRadio(const char *name)
    {
        QRadioButton *button = radio(name);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
        h.settle();
    }
    // Does not wait for the engine; a test that goes on to use the page's layout or rendering
    // calls h.settle() itself.
    void clickTab(int index)
    {
        QTabBar *bar = cc<QTabWidget>("tabWidget")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }

private slots:
    void initTestCase() { h.setUp(); }
    void cleanupTestCase() { h.tearDown(); }
    // If the photo fails to open, the test function is not run, so the tests may use preset()
    // without checking for a document.
    void init()
    {
        Tuning::restoreInitialValues();
        h.colorCorrection->setCurrentTab(0);
        QVERIFY(h.openPhoto());
    }
    void cleanup() { h.closePhoto(); }

    // --- Colour-range pages ---

    void pagesHaveTheirRangesAndGrooves()
    {
        struct Page {
            ColorCorrectionComponent *page;
            int range;
            const char *suffix;
        } pages[] = {{h.colorCorrection->huePage(), 70, "HueSlider"},
                     {h.colorCorrection->saturationPage(), 100, "SaturationSlider"},
                     {h.colorCorrection->lightnessPage(), 100, "LightnessSlider"},
                     {h.colorCorrection->bwPage(), 100, "BwSlider"}};
        // The limits are symmetric around 0: -70 to 70 for hue and -100 to 100 on the other three
        // pages.
        for (const Page &p : pages) {
            QCOMPARE(p.page->sliders.size(), 8);
            for (int i = 0; i < 8; ++i) {
                QCOMPARE(p.page->sliders[i]->minimum(), -p.range);
                QCOMPARE(p.page->sliders[i]->maximum(), p.range);
                QCOMPARE(p.page->spinBoxes[i]->maximum(), p.range);
                QCOMPARE(p.page->sliders[i]->property("color").toString(),
                         QString(words[i]) + p.suffix);
            }
        }
        // Row 3 is the Greens row, whose label is label_1.
        ColorCorrectionComponent *hue = h.colorCorrection->huePage();
        // Finds the label through the layout, not by its name: take the grid row of spin box 3,
        // then the widget in column 0 of that row. Both spans go into one variable because neither
        // is used.
        auto *grid = qobject_cast<QGridLayout *>(hue->layout());
        int row = -1, column = -1, span = 0;
        grid->getItemPosition(grid->indexOf(hue->spinBoxes[3]), &row, &column, &span, &span);
        auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget());
        QCOMPARE(label->objectName(), QString("label_1"));
        QCOMPARE(label->text(), QString("Greens"));
    }

    // The page number indexes both the list of pages and the list of values read back, so the two
    // lists in the test must keep the same order. Row "weights 100" uses index 3, the
    // black-and-white page and bw[3].value.
    void typingMovesTheSlider_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("hue 35") << 0 << "35" << 35;
        QTest::newRow("saturation -100") << 1 << "-100" << -100;
        QTest::newRow("weights 100") << 3 << "100" << 100;
    }
    void typingMovesTheSlider()
    {
        QFETCH(int, page);
        QFETCH(QString, typed);
        QFETCH(int, value);
        ColorCorrectionComponent *pages[] = {h.colorCorrection->huePage(), h.colorCorrection->saturationPage(),
                                            h.colorCorrection->lightnessPage(), h.colorCorrection->bwPage()};
        QSpinBox *spin = pages[page]->spinBoxes[3];
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Enter);
        QCOMPARE(pages[page]->sliders[3]->value(), value);
        // Reads the controls straight into the preset, so the result does not depend on when the
        // engine next asks for it.
        h.colorCorrection->readPreset(preset());
        const int read[] = {preset().hsl[3].hue, preset().hsl[3].saturation,
                            preset().hsl[3].lightness, preset().bw[3].value};
        QCOMPARE(read[page], value);
    }

    // Values past the limit are clamped in both directions and the partner follows the clamped
    // value: 71 typed gives 70 on the slider, and -71 on the slider gives -70 in the box.
    // Saturation still takes -100, so the narrower limit belongs to the hue page.
    void hueStopsAtSeventy()
    {
        ColorCorrectionComponent *hue = h.colorCorrection->huePage();
        hue->spinBoxes[4]->setValue(71);
        QCOMPARE(hue->sliders[4]->value(), 70);
        hue->sliders[4]->setValue(-71);
        QCOMPARE(hue->spinBoxes[4]->value(), -70);
        h.colorCorrection->saturationPage()->sliders[4]->setValue(-100);
        QCOMPARE(h.colorCorrection->saturationPage()->spinBoxes[4]->value(), -100);
    }

    void colorsTabByMouse()
    {
        clickTab(1);
        QCOMPARE(h.reports.last().first(), QString("Tab_Color"));
        QTest::mouseClick(cc<QPushButton>("saturationButton"), Qt::LeftButton);
        QCOMPARE(h.colorCorrection->currentPage(), h.colorCorrection->saturationPage());
        // A slider of the page renders through the panel's valueChanged.
        const int renders = h.renderer->renderCount();
        // Dragging the handle to a tenth of the range lands near -100 + 0.1 * 200 = -80. The check
        // at -50 leaves room for the handle's width and rounding.
        PanelHarness::drag(h.colorCorrection->saturationPage()->sliders[0], 0.1);
        h.settle();
        QVERIFY(preset().hsl[0].saturation < -50);
        QVERIFY(h.renderer->renderCount() > renders);
    }

    void tabsReportTheirUse()
    {
        clickTab(2);
        QCOMPARE(h.reports.size(), 1);
        QCOMPARE(h.reports.last().first(), QString("Tab_Sharpness"));
        // Going back to the first tab sends no report, so the count stays at 1. The later switch
        // by setCurrentTab() shows that a change made from code is reported like a click.
        clickTab(0);
        QCOMPARE(h.reports.size(), 1);
        h.colorCorrection->setCurrentTab(1);
        QCOMPARE(h.reports.last().first(), QString("Tab_Color"));
    }

    // --- Colour mode ---

    void negativeInvertsOnceEachWay()
    {
        // A deep copy, so it keeps the old pixels even if the image is inverted in place.
        const QImage before = preset().mainImg.copy();
        // As a history step holds it; the working and file images share the photo's pixels.
        const QImage step = preset().originImg;
        // Equal cache keys mean that two images share one block of pixels. This is checked first,
        // as the later checks on sharing and on the untouched step would prove little without it.
        QCOMPARE(preset().croppedFileImg.cacheKey(), step.cacheKey());
        QSignalSpy changed(h.colorCorrection, &ColorCorrectionWidget::valueChanged);
        clickRadio("negativeRadioButton");
        QCOMPARE(preset().state, 2);
        QCOMPARE(changed.count(), 2); // two toggles
        QCOMPARE(h.reports.last().first(), QString("Mode_Negative"));
        QCOMPARE(pixelOf(preset().mainImg, 5, 7), ~pixelOf(before, 5, 7) & 0xffffff);
        QCOMPARE(pixelOf(preset().originImg, 5, 7), ~pixelOf(before, 5, 7) & 0xffffff);
        // One negative for the images that shared the photo, and the step's pixels as they were.
        QCOMPARE(preset().croppedFileImg.cacheKey(), preset().originImg.cacheKey());
        QCOMPARE(step, before);
        // A further read changes nothing.
        h.engine()->compute();
        // The preset is already in negative mode here, so a second pass that inverted again would
        // bring back the original pixels and fail the next check.
        h.settle();
        QCOMPARE(pixelOf(preset().mainImg, 5, 7), ~pixelOf(before, 5, 7) & 0xffffff);

        // Leaving negative for black and white has to undo the inversion, and the whole image is
        // compared, not just one pixel. The step from there to colour must not invert at all.
        clickRadio("bwRadioButton");
        QCOMPARE(preset().state, 1);
        QCOMPARE(preset().mainImg, before);

        clickRadio("colorRadioButton");
        QCOMPARE(preset().state, 0);
        QCOMPARE(preset().mainImg, before);
    }

    void blackAndWhiteShowsTheWeights()
    {
        // Picks a page other than the first, so that the return to colour mode shows the page was
        // remembered and not merely reset.
        QTest::mouseClick(cc<QPushButton>("lightnessButton"), Qt::LeftButton);
        clickRadio("bwRadioButton");
        QVERIFY(cc("hueButton")->isHidden());
        QVERIFY(cc("saturationButton")->isHidden());
        QVERIFY(cc("lightnessButton")->isHidden());
        QCOMPARE(h.colorCorrection->currentPage(), h.colorCorrection->bwPage());
        QVERIFY(!h.slider("saturationSlider")->isEnabled());
        QVERIFY(!h.slider("vibranceSlider")->isEnabled());

        clickRadio("colorRadioButton");
        QVERIFY(!cc("hueButton")->isHidden());
        QCOMPARE(h.colorCorrection->currentPage(), h.colorCorrection->lightnessPage());
        QVERIFY(h.slider("saturationSlider")->isEnabled());
        QTest::mouseClick(cc<QPushButton>("hueButton"), Qt::LeftButton);
        QCOMPARE(h.colorCorrection->currentPage(), h.colorCorrection->huePage());
    }

    void setPresetIsSilent()
    {
        // A copy, so the document's own preset stays as it was and can be checked for side effects
        // after the panel has been filled.
        Preset shown = preset();
        shown.hsl[2].hue = 40;
        shown.bw[5].value = -60;
        shown.state = 1;
        // This flag ticks the colour box and the strength below ticks the light box. Ticking them
        // from setPreset() must not start the correction that a user's click would.
        shown.autoImproveCb.value = true;
        shown.autoImprove.value = 60;
        shown.unsharpMask.amount = 120;
        shown.colorBalancePreset.light = rgb8{200, 210, 220};
        QSignalSpy changed(h.colorCorrection, &ColorCorrectionWidget::valueChanged);
        const CurvePreset curves = preset().curvePreset;

        h.colorCorrection->setPreset(shown);

        QCOMPARE(changed.count(), 0);
        QCOMPARE(h.colorCorrection->huePage()->sliders[2]->value(), 40);
        QCOMPARE(h.colorCorrection->huePage()->spinBoxes[2]->value(), 40);
        QCOMPARE(h.colorCorrection->bwPage()->sliders[5]->value(), -60);
        QVERIFY(radio("bwRadioButton")->isChecked());
        QCOMPARE(h.colorCorrection->currentPage(), h.colorCorrection->bwPage());
        QVERIFY(cc<QCheckBox>("colorCheckBox")->isChecked());
        QVERIFY(cc<QCheckBox>("lightCheckBox")->isChecked());
        QCOMPARE(sharpSlider("sharpAmountSlider")->value(), 120);
        QCOMPARE(GuiTest::child<QSlider>(balance(), "gLightSlider")->value(), 210);
        // No autocorrection ran.
        QVERIFY(preset().curvePreset.isEqual(curves));
        QCOMPARE(preset().autoImproveCb.value, false);
        // Puts the panel back to the document's state, since its widgets are used again by later
        // tests.
        h.colorCorrection->setPreset(preset());
    }

    void lightBoxAndTheStrength()
    {
        // The light box shows only whether there is a strength, not how much. A read must
        // therefore keep an existing 60 while the box is ticked, write 0 when it is unticked, and
        // write 1 when it is ticked over a stored 0.
        Preset shown = preset();
        shown.autoImprove.value = 60;
        h.colorCorrection->setPreset(shown);
        QVERIFY(cc<QCheckBox>("lightCheckBox")->isChecked());
        // The strength set in the Basic block survives a read.
        Preset read = shown;
        h.colorCorrection->readPreset(read);
        QCOMPARE(read.autoImprove.value, 60);
        QCOMPARE(read.autoImproveCb.value, false);

        // Unticked by the user: 0; ticked on a state without strength: 1.
        preset().autoImprove.value = 60;
        // The click unticks the box, because setPreset() above has left it ticked.
        cc<QCheckBox>("lightCheckBox")->click();
        h.settle();
        QCOMPARE(preset().autoImprove.value, 0);
        Preset fresh;
        fresh.autoImprove.value = 0;
        cc<QCheckBox>("lightCheckBox")->setChecked(true);
        h.colorCorrection->readPreset(fresh);
        QCOMPARE(fresh.autoImprove.value, 1);
        cc<QCheckBox>("lightCheckBox")->setChecked(false);
    }

    // --- Colour balance ---

    void balanceDefaultsAndRanges()
    {
        Preset read;
        // Deliberately not the default: readPreset() has to write 255 into the range as well, not
        // leave what it finds.
        read.colorBalancePreset.range = rgb8{1, 1, 1};
        balance()->readPreset(read);
        QCOMPARE(read.colorBalancePreset.light, (rgb8{255, 255, 255}));
        QCOMPARE(read.colorBalancePreset.dark, (rgb8{0, 0, 0}));
        QCOMPARE(read.colorBalancePreset.range, (rgb8{255, 255, 255}));
        QSlider *light = GuiTest::child<QSlider>(balance(), "rLightSlider");
        QSlider *dark = GuiTest::child<QSlider>(balance(), "bDarkSlider");
        // The two halves do not overlap: light runs from 128 to 255 and dark from 0 to 127. So 10
        // is raised to 128 and 200 is lowered to 127.
        light->setValue(10);
        dark->setValue(200);
        QCOMPARE(light->value(), 128);
        QCOMPARE(dark->value(), 127);
        QCOMPARE(GuiTest::child<QSpinBox>(balance(), "bDarkSpinBox")->value(), 127);
        QSignalSpy changed(balance(), &ColorBalanceWidget::valueChanged);
        // A default preset moves both sliders back to their ends, 255 and 0, which would emit
        // valueChanged if the signals were not held back.
        balance()->setPreset(Preset());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(light->value(), 255);
        QCOMPARE(dark->value(), 0);
    }

    // Each strip runs toward the cast its slider gives the photo: the colour under the far end of
    // the groove, against the one under the default end, leans the way the rendered photo moves.
    void balanceStripsLeadWhereThePhotoGoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channel");
        const char *names[] = {"rLightSlider", "gLightSlider", "bLightSlider",
                               "rDarkSlider",  "gDarkSlider",  "bDarkSlider"};
        // The names run red, green, blue twice, so i % 3 is the channel: gDarkSlider has i = 4 and
        // gives 1, green.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(names[i]) << QString(names[i]) << i % 3;
    }
    void balanceStripsLeadWhereThePhotoGoes()
    {
        QFETCH(QString, name);
        QFETCH(int, channel);
        clickTab(1);
        h.settle();
        QSlider *slider = GuiTest::child<QSlider>(balance(), name.toLatin1().constData());
        QVERIFY(slider->isVisible());
        // The default end differs by group: a light slider rests at its maximum and is pulled
        // down, a dark one rests at its minimum and is pushed up.
        const bool light = name.contains("Light");
        const int neutral = light ? slider->maximum() : slider->minimum();
        const int far = light ? slider->minimum() : slider->maximum();

        // How much a colour leans toward the channel, away from the other two.
        const auto lean = [channel](double r, double g, double b) {
            // The channel minus the mean of the other two, so plain brightness cancels out. For
            // red, (200, 100, 60) gives 200 - 80 = 120, and a grey gives 0.
            const double c[3] = {r, g, b};
            return c[channel] - (c[0] + c[1] + c[2] - c[channel]) / 2;
        };
        // Averages the whole rendered photo. The conversion gives three bytes a pixel in red,
        // green, blue order, and rows are fetched one by one because scan lines may be padded.
        const auto photoLean = [&] {
            const QImage rgb = h.renderer->frontImage()->convertToFormat(QImage::Format_RGB888);
            double sum[3] = {0, 0, 0};
            for (int y = 0; y < rgb.height(); ++y) {
                const uchar *row = rgb.constScanLine(y);
                for (int x = 0; x < rgb.width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[3 * x + c];
            }
            const double n = double(rgb.width()) * rgb.height();
            return lean(sum[0] / n, sum[1] / n, sum[2] / n);
        };
        // The groove under one end, the handle being at the other.
        const auto stripLean = [&](bool left) {
            // Samples a few pixels in from the edge, at mid height. The handle must stand at the
            // opposite end, or its colour would be measured instead of the groove's.
            const QImage shot = slider->grab().toImage();
            const QColor c = shot.pixelColor(left ? 6 : shot.width() - 7, shot.height() / 2);
            return lean(c.red(), c.green(), c.blue());
        };
        const bool farIsLeft = far == slider->minimum();

        // The far end of the groove is sampled with the slider at its default and the default end
        // with the slider at the far value, so the handle is out of the way both times. The photo
        // is measured in the same two positions.
        slider->setValue(neutral);
        h.settle();
        const double photoNeutral = photoLean();
        const double stripFar = stripLean(farIsLeft);
        slider->setValue(far);
        h.settle();
        const double photoFar = photoLean();
        const double stripNeutral = stripLean(!farIsLeft);
        slider->setValue(neutral);
        h.settle();

        // Both differences are taken as far minus default, so their signs can be compared.
        const double photoMove = photoFar - photoNeutral;
        const double stripMove = stripFar - stripNeutral;
        const QString figures = QString("photo %1, strip %2").arg(photoMove).arg(stripMove);
        // Without these minimum sizes, a photo and a strip that do not change at all would both
        // give 0 and pass the comparison of signs.
        QVERIFY2(qAbs(photoMove) > 5 && qAbs(stripMove) > 40, qPrintable(figures));
        QVERIFY2((photoMove > 0) == (stripMove > 0), qPrintable(figures));
    }

    void colorBoxRunsAndUndoesTheAutomaticCurves()
    {
        // The test relies on starting from default curves: they are what rgbOld must hold after
        // the first click and what the second click must bring back.
        QVERIFY(preset().curvePreset.isEqual(CurvePreset()));
        QCheckBox *box = cc<QCheckBox>("colorCheckBox");
        box->click();
        h.settle();
        QVERIFY(preset().autoImproveCb.value);
        QVERIFY(!preset().curvePreset.isEqual(CurvePreset()));
        // The curves panel has to follow as well, so that it shows the automatic curves now in the
        // preset.
        QVERIFY(h.curves->currentCurves().isEqual(preset().curvePreset));
        QVERIFY(CurvePreset().rgb == preset().autoImproveCb.rgbOld);

        box->click();
        h.settle();
        QVERIFY(!preset().autoImproveCb.value);
        QVERIFY(preset().curvePreset.isEqual(CurvePreset()));
        // The default curve is the straight line from (0, 0) to (1, 1), which is spelt out here so
        // the check does not rest on CurvePreset() alone.
        QCOMPARE(preset().curvePreset.rgb, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
    }

    void colorBoxWithoutAPhotoDoesNothing()
    {
        // From here on there is no document, so preset() must not be used. cleanup() closes the
        // photo once more, so closePhoto() has to cope with nothing being open.
        h.closePhoto();
        QSignalSpy changed(balance(), &ColorBalanceWidget::valueChanged);
        balance()->colorAutoCorrection(true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!h.document());
    }

    // --- Sharpness ---

    void radiusPair()
    {
        Preset shown = preset();
        shown.unsharpMask.radius = 1.3f;
        sharpness()->setPreset(shown);
        auto *radiusSpin = GuiTest::child<QDoubleSpinBox>(sharpness(), "sharpRadiusSpinBox");
        // The slider counts tenths: a radius of 1.3 stands at 13, a typed 0.7 moves it to 7, and
        // its end at 1000 reads back as 100.0.
        QCOMPARE(sharpSlider("sharpRadiusSlider")->value(), 13);
        QCOMPARE(radiusSpin->value(), 1.3);
        QCOMPARE(radiusSpin->maximum(), 100.0);

        radiusSpin->setFocus();
        radiusSpin->selectAll();
        QTest::keyClicks(radiusSpin, "0.7");
        QTest::keyClick(radiusSpin, Qt::Key_Enter);
        QCOMPARE(sharpSlider("sharpRadiusSlider")->value(), 7);
        Preset read;
        sharpness()->readPreset(read);
        QCOMPARE(read.unsharpMask.radius, 0.7f);

        sharpSlider("sharpRadiusSlider")->setValue(0);
        sharpness()->readPreset(read);
        QCOMPARE(read.unsharpMask.radius, 0.0f);
        sharpSlider("sharpRadiusSlider")->setValue(1000);
        sharpness()->readPreset(read);
        QCOMPARE(read.unsharpMask.radius, 100.0f);
        QCOMPARE(radiusSpin->value(), 100.0);
    }

    void amountIsTruncatedAndSetPresetSilent()
    {
        Preset shown = preset();
        // The fraction is cut off, not rounded: 250.9 shows as 250 and reads back as 250.0, so a
        // pass through the panel loses it.
        shown.unsharpMask.amount = 250.9f;
        shown.unsharpMask.treshold = 9;
        shown.blur.value = 33;
        shown.blur.blend = 40;
        QSignalSpy changed(sharpness(), &SharpnessWidget::valueChanged);
        sharpness()->setPreset(shown);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(sharpSlider("sharpAmountSlider")->value(), 250);
        QCOMPARE(GuiTest::child<QSpinBox>(sharpness(), "sharpAmountSpinBox")->value(), 250);
        QCOMPARE(GuiTest::child<QSpinBox>(sharpness(), "sharpTresholdSpinBox")->value(), 9);
        QCOMPARE(GuiTest::child<QSpinBox>(sharpness(), "blurAmountSpinBox")->value(), 33);
        QCOMPARE(GuiTest::child<QSpinBox>(sharpness(), "blurBlendSpinBox")->value(), 40);
        Preset read;
        sharpness()->readPreset(read);
        QCOMPARE(read.unsharpMask.amount, 250.0f);
        QCOMPARE(read.unsharpMask.treshold, 9);
        QCOMPARE(read.blur.value, 33);
        QCOMPARE(read.blur.blend, 40);
        // The blend is the one value here whose default is not 0 but 100, so resetting the panel
        // must move its slider up to the end.
        QCOMPARE(Preset().blur.blend, 100);
        sharpness()->setPreset(Preset());
        QCOMPARE(sharpSlider("blurBlendSlider")->value(), 100);
    }

    void sharpnessSliderByMouse()
    {
        clickTab(2);
        h.settle();
        // Taken after the tab switch has settled, so that a render caused by the switch is not
        // counted as one from the drag.
        const int renders = h.renderer->renderCount();
        PanelHarness::drag(sharpSlider("sharpAmountSlider"), 0.5);
        h.settle();
        QVERIFY(preset().unsharpMask.amount > 100);
        QVERIFY(h.renderer->renderCount() > renders);
        QCOMPARE(GuiTest::child<QSpinBox>(sharpness(), "sharpAmountSpinBox")->value(),
                 int(preset().unsharpMask.amount));
    }

    void searchHighlights()
    {
        // Makes the window too low for its pages, so that the scroll areas have somewhere to
        // scroll. With a maximum of 0 the position checks would pass without any scrolling.
        h.window->resize(760, 300);
        h.settle();
        h.colorCorrection->highlightAutoCorrection();
        QVERIFY(FrameOutline::shared() && FrameOutline::shared()->isVisible());
        QScrollBar *basicBar = cc<QScrollArea>("scrollArea")->verticalScrollBar();
        QVERIFY(basicBar->maximum() > 0);
        // The label should end up 30 pixels below the top edge, within the bar's limits. A label
        // at y = 200 asks for 170, one at y = 20 asks for -10 and gets 0.
        QCOMPARE(basicBar->value(), qBound(0, cc("correctionLabel")->y() - 30, basicBar->maximum()));
        // The outline is one shared object, so it is hidden before the next search; otherwise the
        // visibility check there could pass on the old highlight.
        FrameOutline::hideOutline();

        h.colorCorrection->setCurrentTab(2);
        h.settle();
        sharpness()->highlightBlur();
        QVERIFY(FrameOutline::shared()->isVisible());
        QScrollBar *sharpBar = cc<QScrollArea>("scrollArea_3")->verticalScrollBar();
        QVERIFY(sharpBar->maximum() > 0);
        QWidget *label = GuiTest::child<QWidget>(sharpness(), "label_8");
        QCOMPARE(sharpBar->value(), qBound(0, label->y() - 30, sharpBar->maximum()));
        FrameOutline::hideOutline();
        h.window->resize(760, 520);
    }

    void defaultsComeFromSetDefault()
    {
        h.colorCorrection->setCurrentTab(1);
        QTest::mouseClick(cc<QPushButton>("lightnessButton"), Qt::LeftButton);
        QSlider *slider = h.colorCorrection->lightnessPage()->sliders[6];
        // Moves the slider off 0 first, as a double-click on an unmoved slider would prove
        // nothing. The click point is worked out afterwards because the handle has moved.
        slider->setValue(50);
        QTest::mouseDClick(slider, Qt::LeftButton, Qt::NoModifier, PanelHarness::handleCentre(slider));
        QCOMPARE(slider->value(), 0);
    }
};

TESSARO_TEST_MAIN(TestColorCorrection)
#include "tst_colorcorrection.moc"
