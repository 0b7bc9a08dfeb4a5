// The retouch group through the real main window: the hub page, the adjustment brush and the
// graduated filter driven on the view with the mouse, Cancel and "Reset all".

#include "testsupport.h"
#include "toolrig.h"
#include "mainwindowfixture.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedLayout>

#include <memory>

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/commandlinkbutton.h"
#include "gui/toolheader.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/retouchwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "tools/graduated.h"
#include "tools/spotremoval.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"

// Drives the retouch hub and its tools through a real main window, sending mouse events to the CPU
// view and then checking the shown page, the engine's mode and the regions in the document's
// preset. A tool test opens a photo first, since that enables the buttons and fits the picture,
// then goes to the hub and from there into the tool. Strokes are given in image coordinates and
// mapped to the view with the document's mainTransform, so they depend on the fit being done. The
// window is renewed for each test, while the photo folder and the usage-report sink last for the
// whole run.
class TestRetouchTools : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The working folder found at the start, which cleanupTestCase() puts back.
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    // What the usage tracker's sink received, one string list per report. init() empties it, so a
    // test sees reports of its own window; the tests compare the first two strings of a report.
    QList<QStringList> reports;

    Ui::MainWindow *form() const { return window->form(); }
    QWidget *page() const { return window->controlLayout->currentWidget(); }

    // Opens a patterned photo of the given size and returns its document, fitted in the view and
    // rendered, or null when the engine does not open it. The size is part of the file name, so a
    // second test asking for 640 x 480 finds the file of the first and skips drawing it.
    Document *openPhoto(int width, int height)
    {
        const QString path = folder.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path)) {
            QImage image = TestSupport::gradientImage(width, height);
            // Lays grey squares of 8 x 8 pixels over the gradient like a chessboard. Pixel (8, 0)
            // gives 1 + 0 = 1 and turns grey; pixel (8, 8) gives 1 + 1 = 2 and keeps the gradient.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if ((x / 8 + y / 8) % 2)
                        image.setPixel(x, y, qRgb(90, 90, 90));
            image.save(path);
        }
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        // The CPU view must be the visible page of the view stack, because view() sends the mouse
        // events there and viewPixel() grabs its picture.
        window->viewLayout->setCurrentWidget(window->cpuView);
        // The photo goes straight to the engine here, not through a command of the window, so the
        // helper enables the tool buttons and the control panel itself. Clicks on disabled buttons
        // would do nothing.
        form()->modePanel->setGroupButtonsEnabled(true);
        form()->controlWidget->setEnabled(true);
        // Pending show and layout events are handled before the fit, so that the fit works with
        // the view's settled size. The wait for the renderer comes last, as the fit can ask for a
        // new picture.
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    QWidget *view() const { return window->cpuView; }

    // Sends one move of a drag. No button changes during a move, so the event's own button is
    // NoButton, while the held buttons name the left one; without that the move would look like
    // plain hovering.
    void move(QPoint at)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view()->mapToGlobal(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }

    // Presses at `from`, moves in ten steps and releases at `to`. The offset is multiplied before
    // it is divided, so rounding does not add up: for an offset of 33 the first step is 3.3,
    // rounded to 3, and the tenth is 330 / 10 = 33, exactly the end point.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 10; ++i)
            move(from + (to - from) * i / 10);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Colour of the view at a point in widget coordinates, which must lie inside the view. The
    // renderer is waited for first, as the grab would otherwise show the picture from before the
    // last change.
    QRgb viewPixel(QPoint at) const
    {
        Engine::instance()->waitRenderer();
        return view()->grab().toImage().pixel(at);
    }

    // Finds a control of a tool panel by object name, at any depth. The result is null when the
    // name or the type does not match, and callers use it unchecked, so both must agree with the
    // panel's form.
    template <typename T>
    T *panelChild(QWidget *panel, const char *name) const
    {
        return panel->findChild<T *>(QLatin1String(name));
    }

    // Until the tool's overlay has been drawn on the view once, which the CPU view does once it
    // has a rendered picture.
    bool overlayDrawn(SpotRemoval *tool)
    {
        // repaint() paints at once, where update() would only queue a paint, so the next line
        // already sees its effect. Callers poll this through QTRY_VERIFY, which handles events
        // between attempts and lets the rendered picture arrive.
        view()->repaint();
        return tool->viewWidget() == view();
    }

    // Needs openPhoto() before it, which enables the mode buttons. A failed comparison leaves this
    // helper alone: the calling test is marked as failed but runs on.
    void openRetouchHub()
    {
        QTest::mouseClick(form()->modePanel->form()->retouchButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
    }

private slots:
    void initTestCase()
    {
        // Set before the first window is built, so that every window of the run sees the same
        // scale of 1.
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // The sink captures `this` and outlives each single window, so cleanupTestCase() has to
        // take it out before the test object goes away.
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }

    void cleanupTestCase()
    {
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }

    // Runs before each test function and each data row. The settings are emptied before the window
    // is shown, so that nothing stored by the window of an earlier test shapes this one.
    void init()
    {
        reports.clear();
        QSettings().clear();
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
    }

    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    void hubRows()
    {
        auto *grid = window->retouchWidget->findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
        QVERIFY(grid);
        QStringList shown;
        // Goes down the first column of the hub's grid and notes what a user would see in each
        // row. Rows without an item are passed over, and a nested layout counts as the separator
        // when it holds the widget named "line".
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem *item = grid->itemAtPosition(row, 0);
            if (!item)
                continue;
            // isHidden() tells whether a widget was itself hidden. isVisible() would not do here,
            // because the hub is not opened in this test and its buttons would all count as not
            // visible.
            if (item->widget() && !item->widget()->isHidden())
                shown << item->widget()->objectName();
            else if (item->layout() && item->layout()->indexOf(window->retouchWidget->findChild<QWidget *>("line")) >= 0)
                shown << QStringLiteral("separator");
        }
        // The form's rows, plus the two portrait tools the window offers because it can open them.
        QCOMPARE(shown, (QStringList{"glamourButton", "facePlasticButton", "healingBrushButton",
                                     "spotRemovalButton", "patchButton", "separator", "coloringButton",
                                     "adjustmentBrushButton"}));

        // The hidden buttons keep their title, icon and description.
        const QList<QStringList> hidden{{"redEyesButton", "Red eyes corrector", "Red-eye reduction"},
                                        {"graduatedFilterButton", "Graduated filter", "Improvement of landscape photos"},
                                        {"radialFilterButton", "Radial filter", "Creating an accent on the object"}};
        for (const QStringList &b : hidden) {
            auto *button = window->retouchWidget->findChild<CommandLinkButton *>(b.at(0));
            QVERIFY(button && button->isHidden());
            QCOMPARE(button->text(), b.at(1));
            QCOMPARE(button->descriptionText(), b.at(2));
            QVERIFY(!button->icon().isNull());
        }
    }

    void hubTakesTheHistogramsPlace()
    {
        QVERIFY(openPhoto(200, 150));
        QVERIFY(!form()->histogramContainer->isHidden());
        openRetouchHub();
        QVERIFY(form()->histogramContainer->isHidden());
        ToolHeader *header = form()->toolHeader;
        QVERIFY(header && header->isVisible());
        QCOMPARE(header->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("RETOUCH"));
        // The page is changed directly in the layout, without Apply, Cancel or a mode button, so
        // the histogram and the tool header have to follow the layout's current page.
        window->controlLayout->setCurrentWidget(window->colorCorrectionWidget);
        QVERIFY(!form()->histogramContainer->isHidden());
        QVERIFY(header->isHidden());
    }

    // Each button emits its own signal and no other.
    void hubButtonsEmitTheirOwnSignal()
    {
        // A hub outside any window: no main window is connected to its signals, so a click opens
        // no tool and the spies see just what the hub emits.
        RetouchWidget standalone;
        RetouchWidget *hub = &standalone;
        // Pairs each button's object name with the signal it must emit. The radial filter's button
        // goes with radialBrushButtonClicked, so the names do not match word for word.
        const QList<QPair<const char *, void (RetouchWidget::*)()>> buttons{
            {"spotRemovalButton", &RetouchWidget::spotRemovalButtonClicked},
            {"adjustmentBrushButton", &RetouchWidget::adjustmentBrushButtonClicked},
            {"graduatedFilterButton", &RetouchWidget::graduatedFilterButtonClicked},
            {"healingBrushButton", &RetouchWidget::healingBrushButtonClicked},
            {"radialFilterButton", &RetouchWidget::radialBrushButtonClicked},
            {"glamourButton", &RetouchWidget::glamourButtonClicked},
            {"redEyesButton", &RetouchWidget::redEyesButtonClicked},
            {"facePlasticButton", &RetouchWidget::facePlasticButtonClicked},
            {"patchButton", &RetouchWidget::patchButtonClicked},
            {"coloringButton", &RetouchWidget::coloringButtonClicked}};
        // Each round clicks one button with ten new spies attached, so counts start at zero. In
        // round i spy i must read 1 and the other nine 0, which makes 100 comparisons in all.
        for (int i = 0; i < buttons.size(); ++i) {
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            for (const auto &b : buttons)
                spies.push_back(std::make_unique<QSignalSpy>(hub, b.second));
            hub->findChild<QPushButton *>(QLatin1String(buttons.at(i).first))->click();
            for (int j = 0; j < buttons.size(); ++j)
                QCOMPARE(spies.at(size_t(j))->count(), i == j ? 1 : 0);
        }
    }

    // Scrolling moves the buttons' rectangle by the scrolled distance, size unchanged.
    void mappedRectFollowsTheScroll()
    {
        RetouchWidget hub;
        // The height of 160 is too small for the buttons, which gives the scroll bar a range. The
        // check for a maximum above 40 matters, because setValue(40) would otherwise be cut to the
        // maximum and the distance compared below would be wrong.
        hub.resize(326, 160);
        hub.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hub));
        auto *bar = hub.findChild<QScrollArea *>(QStringLiteral("scrollArea"))->verticalScrollBar();
        QVERIFY(bar->maximum() > 40);
        const QRect top = hub.mappedChildrenRect();
        bar->setValue(40);
        QCoreApplication::processEvents();
        const QRect scrolled = hub.mappedChildrenRect();
        QCOMPARE(scrolled.size(), top.size());
        QCOMPARE(scrolled.topLeft(), top.topLeft() - QPoint(0, 40));
    }

    void adjustmentBrushStrokeTakesTheExposure()
    {
        Document *doc = openPhoto(640, 480);
        QVERIFY(doc);
        openRetouchHub();
        QTest::mouseClick(window->retouchWidget->findChild<QPushButton *>("adjustmentBrushButton"), Qt::LeftButton);
        AdjustmentBrushWidget *panel = window->adjustmentBrushWidget;
        QCOMPARE(page(), static_cast<QWidget *>(panel));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::AdjustmentBrush));
        // Parks the pointer near the view's corner, away from the stroke and from the pixel
        // sampled below.
        QCursor::setPos(view()->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(overlayDrawn(TestTools::tools()->adjustmentBrush()), 10000);

        const QPoint from = doc->mainTransform.map(QPointF(200, 240)).toPoint();
        const QPoint to = doc->mainTransform.map(QPointF(440, 240)).toPoint();
        // Taken before the stroke, 4 view pixels beside its start, so the later reading at the
        // same point shows the effect of the exposure.
        const QRgb before = viewPixel(from + QPoint(4, 0));
        drag(from, to);
        QCOMPARE(doc->preset.spotAdjustmentPreset.size(), 1);

        // The slider acts on the region just painted: its value of 80 must arrive in the first
        // stored region, not merely in the panel.
        panelChild<QSlider>(panel, "exposureSlider")->setValue(80);
        QCOMPARE(doc->preset.spotAdjustmentPreset.at(0).exposure.value, 80);
        // The new picture is rendered in the background, so the pixel is polled. It must become
        // lighter by more than 10 of the 255 grey levels, which keeps small rendering differences
        // from passing as an exposure change.
        QTRY_VERIFY_WITH_TIMEOUT(qGray(viewPixel(from + QPoint(4, 0))) > qGray(before) + 10, 10000);

        QTest::mouseClick(panelChild<QPushButton>(panel, "applyButton"), Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::Retouch));
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"AdjustmentBrush", "Apply"}));
    }

    // A stroke that comes before the view ever drew the tool's overlay (its first frame still
    // pending) makes its region all the same.
    void strokeBeforeTheFirstOverlay_data()
    {
        // The first column is the object name of the hub's button, the second the mode the engine
        // must report once the tool is open. Each row runs with a window of its own.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::newRow("healing brush") << "healingBrushButton" << int(ToolMode::HealingBrush);
        QTest::newRow("adjustment brush") << "adjustmentBrushButton" << int(ToolMode::AdjustmentBrush);
        QTest::newRow("graduated filter") << "graduatedFilterButton" << int(ToolMode::GraduatedFilter);
    }

    void strokeBeforeTheFirstOverlay()
    {
        QFETCH(QString, button);
        QFETCH(int, mode);
        Document *doc = openPhoto(640, 480);
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        openRetouchHub();
        auto *hubButton = window->retouchWidget->findChild<QPushButton *>(button);
        QVERIFY(hubButton);
        // The graduated filter's row is hidden in the hub; its button still opens it.
        if (hubButton->isVisible())
            QTest::mouseClick(hubButton, Qt::LeftButton);
        else
            hubButton->click();
        QCOMPARE(engine->mode(), mode);
        // The three tools of the data rows are all reached through the SpotRemoval type; the cast
        // gives null for a tool of another kind.
        auto *tool = qobject_cast<SpotRemoval *>(TestTools::router()->canvasTool(mode));
        QVERIFY(tool);
        QVERIFY(tool->regions(doc)->isEmpty());
        // Puts the tool back to the state before its first overlay, even if a paint has already
        // given it the view. The drag must follow directly, since handling events in between could
        // let a paint set the view again.
        tool->setViewWidget(nullptr);

        drag(doc->mainTransform.map(QPointF(200, 200)).toPoint(),
             doc->mainTransform.map(QPointF(260, 260)).toPoint());
        QCOMPARE(tool->regions(doc)->size(), 1);
        // The stroke itself has to give the tool its view, because no overlay did so beforehand.
        QCOMPARE(tool->viewWidget(), view());
        if (mode == ToolMode::HealingBrush)
            QVERIFY(!tool->regions(doc)->first().heal.isNull());
        // The mouse works in whole view pixels, so the end point cannot be hit exactly. The
        // tolerance is 2 view pixels expressed in image pixels: at a viewScale of 0.5 it is 2 /
        // 0.5 = 4.
        if (mode == ToolMode::GraduatedFilter)
            QVERIFY(QLineF(tool->regions(doc)->first().finishPoint, QPointF(260, 260)).length() < 2 / doc->viewScale);
    }

    void graduatedFilterByDrag()
    {
        Document *doc = openPhoto(640, 480);
        QVERIFY(doc);
        openRetouchHub();
        // The signal is emitted directly because the hub keeps this button's row hidden, so there
        // is nothing to click with the mouse.
        emit window->retouchWidget->graduatedFilterButtonClicked();
        AdjustmentBrushWidget *panel = window->graduatedFilterWidget;
        QCOMPARE(page(), static_cast<QWidget *>(panel));
        QTRY_VERIFY_WITH_TIMEOUT(overlayDrawn(TestTools::tools()->graduated()), 10000);

        const QPoint from = doc->mainTransform.map(QPointF(320, 100)).toPoint();
        const QPoint to = doc->mainTransform.map(QPointF(320, 300)).toPoint();
        // One side of the filter takes the adjustment fully.
        const QPoint above = doc->mainTransform.map(QPointF(324, 40)).toPoint();
        // Both sample points lie outside the span of the drag, which runs from y = 100 to y = 300:
        // one at y = 40, the other at y = 420. They are 4 image pixels to the side of the dragged
        // line at x = 320.
        const QPoint below = doc->mainTransform.map(QPointF(324, 420)).toPoint();
        const int before[2] = {qGray(viewPixel(above)), qGray(viewPixel(below))};
        drag(from, to);
        QCOMPARE(doc->preset.graduatedPreset.size(), 1);
        const RegionPreset &filter = doc->preset.graduatedPreset.at(0);
        QVERIFY(QLineF(filter.startPoint, QPointF(320, 100)).length() < 2 / doc->viewScale);
        QVERIFY(QLineF(filter.finishPoint, QPointF(320, 300)).length() < 2 / doc->viewScale);

        panelChild<QSlider>(panel, "exposureSlider")->setValue(80);
        // Read again through the document instead of through `filter`, as a change to the list may
        // move its elements and leave the earlier reference dangling.
        QCOMPARE(doc->preset.graduatedPreset.at(0).exposure.value, 80);
        // One lighter side is enough. The test does not lay down which side of the filter takes
        // the exposure.
        QTRY_VERIFY_WITH_TIMEOUT(qGray(viewPixel(above)) > before[0] + 10 || qGray(viewPixel(below)) > before[1] + 10,
                                 10000);
        QTest::mouseClick(panelChild<QPushButton>(panel, "applyButton"), Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
    }

    void cancelRightAfterOpeningChangesNothing()
    {
        Document *doc = openPhoto(400, 300);
        QVERIFY(doc);
        // A region built by hand instead of painted: its strokes and mask are brought up to date
        // before it is appended, so the document holds a complete region and isEqual() has a full
        // copy to compare with.
        RegionPreset kept;
        kept.path = QPainterPath(QPointF(50, 50));
        kept.path.lineTo(80, 60);
        kept.updateStrokes();
        kept.renderMask();
        doc->preset.spotAdjustmentPreset.append(kept);
        // The region is a step of its own, as if painted earlier: the window's input pauses (the
        // clicks below) must find nothing new to record, however late their timer fires.
        Engine::instance()->addToHistory();
        // Taken after addToHistory(), so the region's own step is already counted. Cancel must
        // leave the number of steps and the position in them as they are here.
        const QVector<Preset> history = doc->history;
        const int position = doc->historyPos;
        openRetouchHub();
        emit window->retouchWidget->adjustmentBrushButtonClicked();
        // Emptied after the tool has opened, so that the first report found below is the one made
        // by Cancel.
        reports.clear();
        QTest::mouseClick(panelChild<QPushButton>(window->adjustmentBrushWidget, "cancelButton"), Qt::LeftButton);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.first().mid(0, 2), (QStringList{"AdjustmentBrush", "No_Changed"}));
        QCOMPARE(doc->preset.spotAdjustmentPreset.size(), 1);
        QVERIFY(doc->preset.spotAdjustmentPreset.at(0).isEqual(kept));
        QCOMPARE(doc->history.size(), history.size());
        QCOMPARE(doc->historyPos, position);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
    }

    // Spot removal through the real window: a click makes one region with a source; "Reset all"
    // clears only spots; Apply returns to the hub with the region kept.
    void spotRemovalClickResetAndApply()
    {
        Document *doc = openPhoto(640, 480);
        QVERIFY(doc);
        // A brush region beside the spots. It belongs to another list of the preset and must still
        // be there after the spots are reset.
        RegionPreset brushed;
        brushed.path = QPainterPath(QPointF(50, 50));
        brushed.path.lineTo(80, 60);
        brushed.updateStrokes();
        brushed.renderMask();
        doc->preset.spotAdjustmentPreset.append(brushed);
        openRetouchHub();
        QTest::mouseClick(window->retouchWidget->findChild<QPushButton *>("spotRemovalButton"), Qt::LeftButton);
        QWidget *panel = window->spotRemovalWidget;
        QCOMPARE(page(), panel);
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::SpotRemoval));
        QCursor::setPos(view()->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(overlayDrawn(TestTools::tools()->spotRemoval()), 10000);

        const QPoint spot = doc->mainTransform.map(QPointF(400, 300)).toPoint();
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, spot);
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 1);

        // The object name has to be spelt as in the form, since findChild() looks for exactly this
        // string. The label gets press and release as two events, which together make the click.
        QTest::mousePress(panelChild<ClickableLabel>(panel, "resetBatton"), Qt::LeftButton);
        QTest::mouseRelease(panelChild<ClickableLabel>(panel, "resetBatton"), Qt::LeftButton);
        QVERIFY(doc->preset.spotRemovalPreset.isEmpty());
        QCOMPARE(doc->preset.spotAdjustmentPreset.size(), 1);

        // The same place is clicked again after the reset. One region in the list shows that the
        // click made a new one and that no trace of the first was left to select.
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, spot);
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 1);
        QTest::mouseClick(panelChild<QPushButton>(panel, "applyButton"), Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 1);
    }

    // "Reset all" clears the open tool's regions only and keeps the brush.
    void resetAllClearsOnlyThisTool()
    {
        Document *doc = openPhoto(400, 300);
        QVERIFY(doc);
        RegionPreset filter;
        filter.startPoint = QPointF(10, 10);
        filter.finishPoint = QPointF(10, 100);
        doc->preset.graduatedPreset.append(filter);
        openRetouchHub();
        emit window->retouchWidget->adjustmentBrushButtonClicked();
        AdjustmentBrushWidget *panel = window->adjustmentBrushWidget;
        // Set before the stroke to a size the test can recognise. After "Reset all" it must still
        // stand both in the panel and in the document's currentRegion, which holds the brush for
        // the next stroke.
        panelChild<QDoubleSpinBox>(panel, "sizeSpinBox")->setValue(25.0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayDrawn(TestTools::tools()->adjustmentBrush()), 10000);
        drag(doc->mainTransform.map(QPointF(100, 100)).toPoint(), doc->mainTransform.map(QPointF(200, 150)).toPoint());
        QCOMPARE(doc->preset.spotAdjustmentPreset.size(), 1);
        QTest::mousePress(panelChild<ClickableLabel>(panel, "resetBatton"), Qt::LeftButton);
        QTest::mouseRelease(panelChild<ClickableLabel>(panel, "resetBatton"), Qt::LeftButton);
        QVERIFY(doc->preset.spotAdjustmentPreset.isEmpty());
        QCOMPARE(doc->preset.graduatedPreset.size(), 1);
        QCOMPARE(panelChild<QDoubleSpinBox>(panel, "sizeSpinBox")->value(), 25.0);
        QCOMPARE(doc->preset.currentRegion.brushPreset.size, 25.0f);
    }
};

// Supplies the program's main(). The moc file is included after it because the Q_OBJECT class is
// declared in this source file and not in a header.
TESSARO_TEST_MAIN(TestRetouchTools)
#include "tst_retouchtools.moc"
