/*
 * Checks the settings popup of the automatic improvement inside the full panel harness, where its
 * boxes decide which parts of the improvement act on the open photo. A click on a box goes from
 * the popup into the document's autoImprove flags, then into the blended values, and from there
 * into the sliders, the curves panel and the renderer. The harness and its popup live for the
 * whole run, while each test opens a photo of its own. Results that depend on a compute are read
 * after settle().
 */
#include "testsupport.h"
#include "panelfixture.h"

#include <QLabel>

// The popup outlasts each test, so cleanup() hides it; a popup left open would turn the next click
// on its settings button into a close.
class TestAutoWidget : public QObject {
    Q_OBJECT
    PanelHarness h;

    // Gives the live state of the open document, not a copy, so writes take effect at once. It may
    // be used only while a photo is open.
    Preset &preset() { return h.document()->preset; }

    // The improvement at the given strength, then the popup opened from its hidden button.
    void improveAndOpen(int strength)
    {
        // The button runs the improvement first, because the slider only blends results that an
        // analysis has already stored.
        h.control<QPushButton>("autoButton")->click();
        h.slider("autoSlider")->setValue(strength);
        h.settle();
        h.control<QToolButton>("autoSettingsButton")->click();
        // A failed QVERIFY here leaves only this helper; the calling test is marked as failed but
        // runs on.
        QVERIFY(h.popup->isVisible());
    }

    // A click on a box, as the user makes it.
    void click(QCheckBox *box)
    {
        // Aims 8 pixels from the left edge at half height, where the indicator sits. The default
        // target is the centre of the widget, which can fall outside the sensitive area when the
        // box is wider than its text.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { h.setUp(); }
    void cleanupTestCase() { h.tearDown(); }
    void init()
    {
        // The tuning values are global, so they are put back before each test.
        Tuning::restoreInitialValues();
        QVERIFY(h.openPhoto());
    }
    void cleanup()
    {
        h.popup->hide();
        h.closePhoto();
    }

    void form()
    {
        QCOMPARE(h.popup->size(), QSize(288, 266));
        // The flags must match exactly. With no window, popup or tool bit set this is a child
        // widget, which is why its pos() is measured within the main window.
        QCOMPARE(h.popup->windowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint));
        QCOMPARE(h.popup->parentWidget(), h.window);
        const QStringList texts = {"Exposure correction", "Optimize contrast", "Dynamic range",
                                   "Improve the sky", "Auto retouche faces", "Auto curves",
                                   "Auto vibrance"};
        const char *names[] = {"exposureCheckBox", "contrastCheckBox", "hdrCheckBox",
                               "skyCheckBox", "portraitCheckBox", "curvesCheckBox",
                               "vibranceCheckBox"};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(h.box(names[i])->text(), texts[i]);
        QCOMPARE(h.popupControl<QLabel>("autoLabel")->text(), QString("Settings"));
    }

    void curvesOffGivesTheUserCurvesBack()
    {
        // The user's own curve goes into both the document and the panel before the improvement
        // starts, so that it is the one saved as curveOld.
        preset().curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0.1}, {0.25, 0.3}, {0.75, 0.8}, {1, 1}});
        h.curves->setPreset(preset());
        improveAndOpen(50);
        QVERIFY(h.box("curvesCheckBox")->isChecked());
        // Makes sure the improvement really changed the curve; otherwise getting curveOld back
        // further down would prove nothing.
        QVERIFY(!preset().curvePreset.isEqual(preset().autoImprove.curveOld));
        const int renders = h.renderer->renderCount();

        click(h.box("curvesCheckBox"));
        h.settle();

        QVERIFY(!h.box("curvesCheckBox")->isChecked());
        QVERIFY(!preset().autoImprove.curve);
        QVERIFY(preset().curvePreset.isEqual(preset().autoImprove.curveOld));
        QCOMPARE(preset().curvePreset.rgb.at(1), QPointF(0.25, 0.3));
        QVERIFY(h.curves->currentCurves().isEqual(preset().autoImprove.curveOld));
        // Switching one part off leaves the strength at 50 for the others.
        QCOMPARE(preset().autoImprove.value, 50);
        QVERIFY(h.renderer->renderCount() > renders);
        QVERIFY(h.popup->isVisible());

        // Back on: the blend at 50 % again.
        click(h.box("curvesCheckBox"));
        h.settle();
        QVERIFY(!preset().curvePreset.isEqual(preset().autoImprove.curveOld));
        QVERIFY(h.curves->currentCurves().isEqual(preset().curvePreset));
    }

    void exposureOffShowsTheUserValue()
    {
        // The drag comes before the improvement, so its value is what gets saved as exposureOld.
        PanelHarness::drag(h.slider("exposureSlider"), 0.6);
        h.settle();
        const int mine = h.slider("exposureSlider")->value();
        improveAndOpen(100);
        QCOMPARE(h.slider("exposureSlider")->value(), preset().autoImprove.exposureValue);
        // A valueChanged signal here would mean the slider was moved as if by the user, and a
        // user's move of exposure ends the improvement.
        QSignalSpy basicChanged(h.basic, &BasicCorrectionWidget::valueChanged);

        click(h.box("exposureCheckBox"));
        h.settle();

        QCOMPARE(h.slider("exposureSlider")->value(), mine);
        QCOMPARE(h.spinBox("exposureSpinBox")->value(), mine);
        QCOMPARE(preset().exposure.value, mine);
        QCOMPARE(basicChanged.count(), 0);
        // Shown silently: the improvement goes on.
        QCOMPARE(preset().autoImprove.value, 100);
        QCOMPARE(preset().autoImprove.exposureOld, mine);
    }

    void vibranceAndPortraitRefreshTheirPanels()
    {
        improveAndOpen(100);
        // Plants known ends for the blend. The click turns vibrance on at full strength, so the
        // slider must show 40 and not the saved 3.
        preset().autoImprove.vibranceOld = 3;
        preset().autoImprove.vibranceValue = 40;
        const int loads = h.glamour->faceValuesLoaded;
        click(h.box("vibranceCheckBox"));
        QCOMPARE(h.slider("vibranceSlider")->value(), 40);
        click(h.box("portraitCheckBox"));
        QCOMPARE(h.glamour->faceValuesLoaded, loads + 1);
        click(h.box("skyCheckBox"));
        QVERIFY(preset().autoImprove.sky);
        click(h.box("hdrCheckBox"));
        QVERIFY(!preset().autoImprove.hdr);
        // Switching the dynamic range part off clears its value along with the flag.
        QCOMPARE(preset().autoImprove.hdrValue, 0);
    }

    void setPresetOnlyShowsTheFlags()
    {
        // Works on a copy, so the document's own flags can be compared afterwards: exposure must
        // still be on there and sky still off.
        Preset other = preset();
        other.autoImprove.exposure = false;
        other.autoImprove.curve = false;
        other.autoImprove.sky = true;
        other.autoImprove.portrait = true;
        QSignalSpy computes(h.engine(), &Engine::startCompute);

        h.popup->setPreset(other);
        h.settle();

        QVERIFY(!h.box("exposureCheckBox")->isChecked());
        QVERIFY(!h.box("curvesCheckBox")->isChecked());
        QVERIFY(h.box("skyCheckBox")->isChecked());
        QVERIFY(h.box("portraitCheckBox")->isChecked());
        QCOMPARE(computes.count(), 0);
        QVERIFY(preset().autoImprove.exposure);
        QVERIFY(!preset().autoImprove.sky);

        // Starts from a plain preset, so the flags read back come from the boxes and not from the
        // document.
        Preset read;
        h.popup->readPreset(read);
        QVERIFY(!read.autoImprove.exposure && read.autoImprove.sky && read.autoImprove.portrait);
        QVERIFY(!read.autoImprove.curve && read.autoImprove.contrast);
    }

    void togglesWithoutADocument()
    {
        h.closePhoto();
        QSignalSpy computes(h.engine(), &Engine::startCompute);
        // Setting the opposite of the present state makes sure that toggled() fires; setting the
        // same state again would send nothing.
        h.box("skyCheckBox")->setChecked(!h.box("skyCheckBox")->isChecked());
        QCOMPARE(computes.count(), 0);
    }

    void dragByTheTitleStrip()
    {
        h.control<QToolButton>("autoSettingsButton")->click();
        const QPoint start = h.popup->pos();
        QWidget *line = h.popupControl("line_2");

        // Below the separator: no drag.
        const QPoint low(h.popup->width() - 6, h.popup->height() - 6);
        // Confirms that the chosen corner point really lies below the separator before the test
        // relies on it.
        QVERIFY(low.y() > line->y());
        QTest::mousePress(h.popup, Qt::LeftButton, Qt::NoModifier, low);
        GuiTest::sendDrag(h.popup, low + QPoint(30, 15));
        QTest::mouseRelease(h.popup, Qt::LeftButton, Qt::NoModifier, low + QPoint(30, 15));
        QCOMPARE(h.popup->pos(), start);

        // On "Settings": the popup follows the pointer.
        const QPoint title = h.popupControl("autoLabel")->geometry().center();
        QTest::mousePress(h.popup, Qt::LeftButton, Qt::NoModifier, title);
        GuiTest::sendDrag(h.popup, title + QPoint(-40, 25));
        QCOMPARE(h.popup->pos(), start + QPoint(-40, 25));
        // The popup has moved with the pointer, so in its own coordinates the pointer is at the
        // title point again.
        QTest::mouseRelease(h.popup, Qt::LeftButton, Qt::NoModifier, title);
        // Released: moving no longer drags.
        const QPoint moved = h.popup->pos();
        GuiTest::sendDrag(h.popup, title + QPoint(10, 10), Qt::NoButton);
        QCOMPARE(h.popup->pos(), moved);
        QVERIFY(h.popup->isVisible());
    }

    void clickOutsideHides()
    {
        h.control<QToolButton>("autoSettingsButton")->click();
        QVERIFY(h.popup->isVisible());

        // A release on a box toggles it and keeps the popup.
        QCheckBox *sky = h.box("skyCheckBox");
        const bool was = sky->isChecked();
        click(sky);
        QCOMPARE(sky->isChecked(), !was);
        QVERIFY(h.popup->isVisible());

        // A release anywhere else: still shown while the event is handled, hidden on the next
        // turn of the loop; the click itself reaches its target.
        const QPoint outside = h.view->rect().center();
        QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, outside);
        QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, outside);
        QVERIFY(h.popup->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!h.popup->isVisible());

        // Dragging a Basic slider beside it closes it as well.
        h.control<QToolButton>("autoSettingsButton")->click();
        // Puts the popup into the bottom right corner of the window, out of the way of the slider
        // dragged next.
        h.popup->move(h.window->width() - h.popup->width(), h.window->height() - h.popup->height());
        QSlider *tint = h.slider("tintSlider");
        PanelHarness::drag(tint, 0.7);
        QCoreApplication::processEvents();
        QVERIFY(!h.popup->isVisible());
        // The press that closes the popup must still reach the slider and move it.
        QVERIFY(tint->value() > 20);
    }
};

TESSARO_TEST_MAIN(TestAutoWidget)
#include "tst_autowidget.moc"
