// The colour-correction panel, the curves tool and the histogram inside the real main window,
// driven by mouse on the offscreen platform with the engine and the CPU renderer.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "panels/colorcorrectioncomponent.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/curveview.h"
#include "panels/curvewidget.h"
#include "panels/denoisewidget.h"
#include "panels/glamourwidget.h"
#include "panels/miniview.h"
#include "panels/sharpnesswidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"

#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedLayout>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

// Drives the real main window with synthetic mouse and slider input and then checks three outputs:
// the current document's preset, the image the engine holds and the usage reports. Before a test
// function runs, init() shows the window and opens the gradient photo; cleanup() tears the window
// down afterwards. The inputs are followed by settle() before results are read, because rendering
// goes on beside the test. The report sink is installed once for the whole run and feeds a list
// shared by the tests, which init() empties.
class TestColorTools : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The working directory belongs to the whole process, so it is kept here while the run uses
    // TEST_BIN_DIR and is put back at the end.
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    // Filled by the sink lambda. It is emptied before a test starts, so a contains() check cannot
    // be satisfied by a report from an earlier test.
    QList<QStringList> reports;

    Ui::MainWindow *form() const { return window->form(); }
    ColorCorrectionWidget *panel() const { return window->colorCorrectionWidget; }
    Engine *engine() const { return Engine::instance(); }
    // A reference into the live document, not a copy: a check made through it sees the state after
    // the latest edit. A document must be open, since the pointer is dereferenced directly.
    Preset &preset() const { return engine()->currentDocument()->preset; }
    template <class T = QWidget>
    T *child(QWidget *parent, const char *name) const
    {
        // Searches all descendants, not just direct children. The result is null unless both the
        // object name and T match, so the names used in the tests have to agree with those in the
        // forms.
        return parent->findChild<T *>(QLatin1String(name));
    }

    void settle() { MainWindowStage::settle(window->cpuRenderer); }

    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        // The folder lives as long as the test object, so the picture is written for the first
        // test and reused by the later ones.
        if (!QFile::exists(path))
            TestSupport::gradientImage(400, 300).save(path);
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        // The photo is opened through the engine rather than through a window action, so the view
        // page and the control panel are switched on by hand.
        window->viewLayout->setCurrentWidget(window->cpuView);
        form()->controlWidget->setEnabled(true);
        // Qt signals are public, so the test can emit this one itself to hand the loaded preset to
        // the connected panels.
        emit engine()->setPreset(engine()->currentDocument()->preset);
        engine()->fitInView();
        engine()->precompute(true);
        settle();
        return engine()->currentDocument();
    }

    void clickTab(int index)
    {
        // tabRect() is in the tab bar's own coordinates, so the click goes to the bar and not to
        // the tab widget. The page then changes through the same mouse handling a user would
        // trigger.
        QTabBar *bar = child<QTabWidget>(panel(), "tabWidget")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        settle();
    }


private slots:
    void initTestCase()
    {
        // Set before init() shows a window for the first time, so the tests all run with the same
        // factor.
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // The lambda captures this object, so the sink must not stay installed longer than the
        // object lives.
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }
    void cleanupTestCase()
    {
        // Replaces the lambda that captured this object before the object is destroyed.
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        reports.clear();
        // A failed check in init() makes Qt Test skip the test function, so the test bodies can
        // rely on a shown window and an open document.
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800)));
        QVERIFY(openPhoto());
    }
    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    void colorsTabAndModesByMouse()
    {
        clickTab(1);
        // The whole list is compared: the name followed by eight empty fields. A report with
        // another number of fields would not match.
        QVERIFY(reports.contains(QStringList{"Tab_Color", "", "", "", "", "", "", "", ""}));
        // A deep copy keeps the pixels from before the mode change as a reference for both
        // comparisons below.
        const QImage before = preset().mainImg.copy();
        auto *negative = child<QRadioButton>(panel(), "negativeRadioButton");
        // A radio button reacts to clicks on its indicator or label, not on the empty space beside
        // them. Eight pixels from the left edge at half height lands on the indicator however wide
        // the layout makes the button.
        QTest::mouseClick(negative, Qt::LeftButton, Qt::NoModifier, QPoint(8, negative->height() / 2));
        settle();
        QCOMPARE(preset().state, 2);
        // Inverting the bits of a channel gives 255 minus its value, and the mask leaves alpha out
        // of the comparison. A pixel 0x102030 must become 0xefdfcf.
        QCOMPARE(preset().mainImg.pixel(10, 10) & 0xffffff, ~before.pixel(10, 10) & 0xffffff);

        auto *bw = child<QRadioButton>(panel(), "bwRadioButton");
        QTest::mouseClick(bw, Qt::LeftButton, Qt::NoModifier, QPoint(8, bw->height() / 2));
        settle();
        QCOMPARE(preset().state, 1);
        // Leaving the negative mode brings the first pixels back exactly. Black and white changes
        // the state and the page but leaves mainImg as it was before either click.
        QCOMPARE(preset().mainImg, before);
        QCOMPARE(panel()->currentPage(), panel()->bwPage());

        // A weight slider of the page renders.
        const int renders = window->cpuRenderer->renderCount();
        MainWindowStage::dragSlider(panel()->bwPage()->sliders[0], 0.9);
        settle();
        QVERIFY(preset().bw[0].value > 50);
        // Compared with the count taken before the drag, so any number of renders caused by the
        // drag will do.
        QVERIFY(window->cpuRenderer->renderCount() > renders);
    }

    void sharpnessSliderAndMiniView()
    {
        // The mode is entered through the window's slot instead of a tab click; the index check
        // shows that it still brings the matching tab forward.
        window->modeCCSharpnessActivate();
        settle();
        QCOMPARE(child<QTabWidget>(panel(), "tabWidget")->currentIndex(), 2);
        SharpnessWidget *sharpness = panel()->sharpnessWidget();
        MainWindowStage::dragSlider(child<QSlider>(sharpness, "sharpAmountSlider"), 0.5);
        settle();
        QVERIFY(preset().unsharpMask.amount > 100);

        MiniView *mini = sharpness->miniView();
        QVERIFY(mini->isVisible());
        // The magnifier must have computed something before a region is picked by hand.
        QVERIFY(mini->computations > 0);
        // This only arms the selection. The region itself is chosen by the next click on the view,
        // which also ends the selecting state.
        QTest::mouseClick(child<QPushButton>(sharpness, "minizoomButton"), Qt::LeftButton);
        QVERIFY(mini->isSelecting());
        // The view's overlay hands the magnifier its view, then a click picks the region.
        CpuView *view = window->cpuView;
        // repaint() paints at once, whereas update() would leave it to the event loop, so the
        // overlay has run before the mouse event that follows.
        view->repaint();
        QTest::mouseMove(view, QPoint(40, 40));
        view->repaint();
        // Read after the move and the second repaint, so a difference found later comes from the
        // click and not from the overlay.
        const QPoint before = mini->regionCenter();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2 - 120,
                                                                       view->height() / 2 - 100));
        settle();
        QVERIFY(!mini->isSelecting());
        QVERIFY(mini->regionCenter() != before);
    }

    // Colour correction routes the view's press and overlay to the noise reduction's magnifier as
    // well as to the sharpness tab's: each picks a region only while it selects one.
    void colourCorrectionReachesBothMagnifiers()
    {
        window->modeCCSharpnessActivate();
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::ColorCorrection));
        MiniView *sharp = panel()->sharpnessWidget()->miniView();
        MiniView *noise = window->denoiseWidget->miniView();
        QVERIFY(!noise->isVisible());
        // The noise reduction panel is not visible in this mode, so its slot is called directly
        // instead of clicking a hidden button.
        noise->minizoomButtonClicked();
        QVERIFY(noise->isSelecting());
        QVERIFY(!sharp->isSelecting());

        CpuView *view = window->cpuView;
        view->repaint();
        // Both centres are read after the repaint, so nothing the overlay does to them is mistaken
        // for an effect of the click.
        const QPoint sharpBefore = sharp->regionCenter();
        const QPoint noiseBefore = noise->regionCenter();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->width() / 2 - 120, view->height() / 2 - 100));
        settle();
        QVERIFY(!noise->isSelecting());
        QVERIFY(noise->regionCenter() != noiseBefore);
        // The sharpness magnifier was not selecting: its region stays.
        QCOMPARE(sharp->regionCenter(), sharpBefore);
    }

    void curvesToolApplyAndCancel()
    {
        form()->actionCurves->trigger();
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::Curve));
        CurveWidget *curves = window->curveWidget;
        // QCOMPARE needs both sides to have the same type, hence the cast to the base class that
        // currentWidget() returns.
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(curves));
        CurveView *view = curves->curveView();
        QVERIFY(view->isVisible());

        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->width() / 2, view->height() / 4));
        settle();
        // The curve goes from two points to three with the click. Cancel has to bring it back to
        // two, while Apply further down has to keep three.
        QCOMPARE(preset().curvePreset.rgb.size(), 3);
        child<QPushButton>(curves, "cancelButton")->click();
        settle();
        QCOMPARE(preset().curvePreset.rgb.size(), 2);
        QVERIFY(reports.contains(QStringList{"Curve", "Cancel", "", "", "", "", "", "", ""}));
        QVERIFY(window->controlLayout->currentWidget() != static_cast<QWidget *>(curves));

        form()->actionCurves->trigger();
        settle();
        // The view pointer from the first opening is used again, so the window has to keep the
        // same curve view between two uses of the tool.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->width() / 3, view->height() / 3));
        settle();
        child<QPushButton>(curves, "completeButton")->click();
        settle();
        QCOMPARE(preset().curvePreset.rgb.size(), 3);
        QVERIFY(reports.contains(QStringList{"Curve", "Apply", "", "", "", "", "", "", ""}));
        // Shown again on other panels' broadcasts, the curves stay.
        engine()->compute();
        settle();
        QCOMPARE(preset().curvePreset.rgb.size(), 3);
    }

    void portraitToolOpensAndCancels()
    {
        QVERIFY(form()->actionGlamour->isVisible());
        form()->actionGlamour->trigger();
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::Glamour));
        GlamourWidget *portrait = window->glamourWidget;
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(portrait));
        // Below two faces every face is processed.
        QVERIFY(child<QCheckBox>(portrait, "allFaceCheckBox")->isChecked());
        child<QPushButton>(portrait, "cancelButton")->click();
        settle();
        // Cancelling with nothing edited is reported as "No_Changed", unlike the curves test,
        // where Cancel follows an added point and is reported as "Cancel".
        QVERIFY(reports.contains(QStringList{"Glamour", "No_Changed", "", "", "", "", "", "", ""}));
        QVERIFY(window->controlLayout->currentWidget() != static_cast<QWidget *>(portrait));
    }

    void histogramShowsAPicture()
    {
        HistogramWidget *histogram = form()->histogram;
        engine()->updateHistogram();
        // The picture arrives some time after the request, so it is polled. The pointer may still
        // be null at first and is tested before it is used.
        QTRY_VERIFY_WITH_TIMEOUT(histogram->shownImage() && !histogram->shownImage()->isNull(), 10000);
        // The histogram works from the photo at its full 400 × 300 size, not from a copy scaled to
        // the view.
        QCOMPARE(histogram->sourceImage.size(), QSize(400, 300));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc file has to be included
// here, after the definition.
TESSARO_TEST_MAIN(TestColorTools)
#include "tst_colortools.moc"
