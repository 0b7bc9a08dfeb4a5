// The view area: the view stacks and their hand-over to the engine, the scroll bars that follow
// the engine's zoom and position, the navigation hints, and the before and after views.
#include "shell/mainwindow.h"
#include "app/busywait.h"
#include "shell/enginelinks.h"
#include "tools/toolset.h"

#include "app/appconfig.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "panels/compositionwidget.h"
#include "panels/decorwidget.h"
#include "panels/effectsmenuwidget.h"
#include "panels/retouchwidget.h"
#include "panels/histogramwidget.h"
#include "gui/popupwidget.h"
#include "notices/startuptutorialwidget.h"
#include "notices/startupwidget.h"
#include "shell/tutorialpanel.h"
#include "algorithms/facerecognize.h"
#include "panels/autowidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/preview.h"
#include "shell/viewcontrolpanel.h"
#include "render/geometrycorrection.h"
#include "panels/clipartwidget.h"
#include "panels/cropwidget.h"
#include "panels/denoisewidget.h"
#include "panels/miniview.h"
#include "panels/sharpnesswidget.h"
#include "tools/crop.h"
#include "tools/geometry.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"

#include "ui_mainwindow.h"
#include "ui_viewcontrolpanel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStackedLayout>

#include <algorithm>
#include <functional>
#include <new>

namespace {

// The rectangle the scroll bars measure, in image pixels: the working image on the CPU path, the
// geometry correction's output on the GPU path (which applies it while drawing).
QRectF scrollImageRect(Engine *engine, Document *doc)
{
    const QRectF image(QPointF(0, 0), QSizeF(doc->preset.mainImg.size()));
    if (!engine->usesGpu())
        return image;
    // computeTransform takes the rectangle by reference, and its size is read back after the call.
    // The result is moved to start at (0, 0), and the transform itself is not needed here.
    QRectF rect = image;
    QTransform transform;
    GeometryCorrection::computeTransform(rect, doc->preset.geometryPreset, transform);
    return QRectF(QPointF(0, 0), rect.size());
}

} // namespace

// Builds the pages of the two view stacks, then hands the finished set of views to the engine, the
// tools and the panels. The order matters: setViews and routeViews copy or use the pointers, so
// the views must exist by then, and the panels used here must have been created before the call.
void MainWindow::initViewFunction()
{
    Engine *engine = Engine::instance();
    const QColor background = AppConfig::instance().background;

    // The GPU views are made elsewhere and may be absent; the CPU views below are added in either
    // case.
    if (glWidget) {
        viewLayout->addWidget(glWidget);
        normalViewLayout->addWidget(glWidgetOrigin);
    }

    cpuRenderer = new (std::nothrow) CpuRenderer(this);
    if (!cpuRenderer)
        qCritical() << "can't create cpuRenderer";
    cpuView = new (std::nothrow) CpuView(ui->viewWidget);
    if (!cpuView)
        qCritical() << "can't create cpuView";
    // The view draws through the renderer made just above, so the renderer has to come first.
    cpuView->setBackgroundColor(background);
    cpuView->setRenderer(cpuRenderer);
    viewLayout->addWidget(cpuView);

    cpuRendererOrigin = new (std::nothrow) CpuBeforeView(ui->normalViewWidget);
    if (!cpuRendererOrigin)
        qCritical() << "can't create cpuRendererOrigin";
    cpuRendererOrigin->setBackgroundColor(background);
    normalViewLayout->addWidget(cpuRendererOrigin);

    // The page that normalViewButtonPressed brings to the front on the CPU path while the source
    // is held in view.
    originalView = new (std::nothrow) DrawWidget(ui->viewWidget);
    if (!originalView)
        qCritical() << "can't create originalView";
    originalView->drawAsPixmap = true;
    originalView->setBackgroundColor(background);
    viewLayout->addWidget(originalView);

    startupWidget = new (std::nothrow) StartupWidget(ui->viewWidget);
    if (!startupWidget)
        qCritical() << "can't create startupWidget";
    viewLayout->addWidget(startupWidget);
    connect(startupWidget, &StartupWidget::openButtonClicked, this, [this] { openImageAction(QString()); });
    // Emits the menu action's own signal, so the button does whatever choosing the menu entry
    // does.
    connect(startupWidget, &StartupWidget::tutorialButtonClicked, ui->actionOnline_tutorial,
            [this] { emit ui->actionOnline_tutorial->triggered(false); });
    connect(startupWidget, &StartupWidget::recentButtonClicked, this, [this](QPoint pos) {
        // The list is read at each click, so files opened since the start count; with an empty
        // list no menu pops up.
        if (!QSettings().value(QStringLiteral("openRecent")).toStringList().isEmpty())
            ui->menuOpen_recent->popup(pos);
    });

    tutorialPanel = new (std::nothrow) TutorialPanel(this);
    if (!tutorialPanel)
        qCritical() << "can't create tutorialPanel";
    connect(startupWidget, &StartupWidget::beginTutorialButtonClicked, this,
            [this] { startTutorial(QStringLiteral("Late_Tutorial")); });
    connect(tutorialPanel, &TutorialPanel::beginButtonClicked, this, &MainWindow::tutorialFinished);
    // The one-time hints stay hidden while the tour runs.
    for (PopupWidget *hint : {navigatePopup, miniViewPopup, resizePopup, storePopup})
        if (hint)
            hint->setTutorialPanel(tutorialPanel);
    // A missing counter reads as 1 and so counts as the first run. On later runs the widget is not
    // created, which is why startupTutorialWidget is tested before use further down.
    if (QSettings().value(QStringLiteral("CountRuns"), 1).toInt() == 1) {
        startupTutorialWidget = new (std::nothrow) StartupTutorialWidget(ui->viewWidget);
        if (!startupTutorialWidget)
            qCritical() << "can't create startupTutorialWidget";
        viewLayout->addWidget(startupTutorialWidget);
        connect(startupTutorialWidget, &StartupTutorialWidget::beginButtonClicked, this,
                [this] { startTutorial(QStringLiteral("Startup_Tutorial")); });
        connect(startupTutorialWidget, &StartupTutorialWidget::skipButtonClicked, this,
                [this] { viewLayout->setCurrentWidget(startupWidget); });
    }

    // One bundle for all receivers, so the engine, the tools and the panels work with the same
    // views. The two GPU entries are null when there is no GPU view.
    EditViews views;
    views.gpu = glWidget;
    views.gpuBefore = glWidgetOrigin;
    views.cpu = cpuView;
    views.cpuBefore = cpuRendererOrigin;
    views.renderer = cpuRenderer;
    engine->setViews(views);
    toolSet->setViews(views);
    PanelLinks::views(views, cropWidget, coloringWidget);
    compositionWidget->setToolHeader(ui->toolHeader);
    retouchWidget->setToolHeader(ui->toolHeader);
    decorWidget->setToolHeader(ui->toolHeader);
    effectsMenuWidget->setToolHeader(ui->toolHeader);

    connect(engine, &Engine::zoomChanged, this, &MainWindow::zoomChanged);
    showAutoPortrait();
    routeViews();

    // A stacked layout shows the first page it was given, here a drawing view, so the opening page
    // has to be chosen explicitly once all pages are in.
    if (startupTutorialWidget)
        viewLayout->setCurrentWidget(startupTutorialWidget);
    else
        viewLayout->setCurrentWidget(startupWidget);
    update();
}

// Connects face recognition's automatic portrait to the basic correction panel. It is called once,
// from initViewFunction; a second call would connect the same lambdas again and run them twice.
void MainWindow::showAutoPortrait()
{
    FaceRecognize *faces = Engine::instance()->faceRecognize();
    BasicCorrectionWidget *basic = colorCorrectionWidget ? colorCorrectionWidget->basicCorrectionWidget() : nullptr;
    if (!faces || !basic)
        return;
    connect(faces, &FaceRecognize::autoPortraitChosen, this, [basic](Preset &preset) {
        // The popup is asked for when the signal arrives, not when the connection is made, so it
        // may come into being later.
        if (AutoWidget *popup = basic->autoWidget())
            popup->setPreset(preset);
    });
    // Before the engine shows the corrected state.
    connect(Engine::instance(), &Engine::autoPortraitApplied, this, [basic](const Preset &preset) {
        // The two values are set one by one, so the panel's other controls keep what they show.
        basic->setExposureValue(preset.exposure.value);
        basic->setVibranceValue(preset.vibrance.value);
    });
}

// Needs toolRouter and the views to exist. The GPU views are optional, and a panel missing now is
// captured as null, so its magnifier stays inactive even if the panel is created later.
void MainWindow::routeViews()
{
    // The views send their input to the current mode's tool.
    for (GLWidget *view : {glWidget, glWidgetOrigin})
        if (view)
            view->setRouter(toolRouter);
    if (cpuView)
        cpuView->setRouter(toolRouter);

    // The sharpness tab's and the noise reduction's magnifiers take the view's press and moves.
    const auto magnifier = [](std::function<MiniView *()> view) {
        // The handlers hold a copy of the view function, which therefore outlives this method. It
        // is called on each event, and a null result simply skips that event.
        ToolRouter::Magnifier m;
        m.mouse = [view](QMouseEvent *event, Document *doc, bool press) {
            if (MiniView *mini = view()) {
                if (press)
                    mini->mainMousePress(event, doc);
                else
                    mini->mainMouseMove(event, doc);
            }
        };
        m.drawFrame = [view](QWidget *widget, Document *doc) {
            if (MiniView *mini = view())
                mini->drawFrame(widget, doc);
        };
        return m;
    };
    SharpnessWidget *sharpness = colorCorrectionWidget ? colorCorrectionWidget->sharpnessWidget() : nullptr;
    const auto sharpnessView = [sharpness]() -> MiniView * { return sharpness ? sharpness->miniView() : nullptr; };
    const auto denoiseView = [panel = denoiseWidget]() -> MiniView * { return panel ? panel->miniView() : nullptr; };
    // Colour correction hands the view's input to both, the sharpness tab's first: each acts only
    // while it selects its region, so the one whose panel is hidden lets it pass.
    const ToolRouter::Magnifier sharp = magnifier(sharpnessView);
    const ToolRouter::Magnifier noise = magnifier(denoiseView);
    ToolRouter::Magnifier both;
    // Both magnifiers receive the same event in this order. Neither reports back whether it used
    // it, so the second is called regardless of what the first did.
    both.mouse = [sharp, noise](QMouseEvent *event, Document *doc, bool press) {
        sharp.mouse(event, doc, press);
        noise.mouse(event, doc, press);
    };
    both.drawFrame = [sharp, noise](QWidget *view, Document *doc) {
        sharp.drawFrame(view, doc);
        noise.drawFrame(view, doc);
    };
    // Noise reduction has a mode of its own with just its magnifier; the combined pair serves
    // colour correction.
    toolRouter->setMagnifier(ToolMode::ColorCorrection, both);
    toolRouter->setMagnifier(ToolMode::Denoise, noise);
    connect(toolRouter, &ToolRouter::clipartChosen, clipartWidget, &ClipartWidget::settingsMode);
}

// Brings both scroll bars in line with the engine's scale and position; the two valueChanged slots
// do the reverse.
void MainWindow::zoomChanged()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const int mode = engine->mode();
    // A range test on the mode numbers: it depends on the order of the ToolMode values, so a mode
    // inserted between these two would be included as well.
    if (mode >= ToolMode::SpotRemoval && mode <= ToolMode::RadialFilter)
        showNavigatePopup();
    // The bars keep following the edited photo while the source is shown.
    if (engine->showOriginal)
        return;

    // Single precision throughout, as the view geometry is kept: at s = 0.1 a step of 75 view
    // pixels is 750 image pixels, not 749.
    const QRectF image = scrollImageRect(engine, doc);
    const float s = doc->viewScale;
    const QRectF &view = doc->mainVisibleRect;
    const int step = int(75.0f / s);

    // A bar's range never goes below 0: rounding can leave a photo that fits a hair wider
    // than the view.
    const auto follow = [&](QScrollBar *bar, float start, float extent, float pos, float viewStart,
                            float viewExtent) {
        // Changing the range can clamp the value and emit valueChanged, and so can setValue.
        // Unblocked, either would run the slots below and push a position back into the engine.
        const bool blocked = bar->blockSignals(true);
        bar->setSingleStep(step);
        // Bars count in image pixels. For an image 4000 wide in a view of 1000 at s = 0.5, the
        // view covers 2000, so the maximum is 4000 - 2000 = 2000 and the page step 2000.
        bar->setMaximum(std::max(0, int(extent - viewExtent / s)));
        bar->setPageStep(int(viewExtent / s));
        // viewPos is measured from the image's centre. In the same example, position 0 with the
        // view starting at 0 gives 0 + 2000 + 0 - 0 - 1000 = 1000, the middle of the range. After
        // a scroll by the user the value is left alone, so rounding cannot shift the bar under the
        // hand.
        if (!userScrolled)
            bar->setValue(int(start + extent / 2 + pos - viewStart / s - (viewExtent / s) / 2));
        // Has to follow setMaximum: a maximum of 0 means the photo fits in this direction and the
        // bar goes away.
        bar->setVisible(bar->maximum() != 0);
        bar->blockSignals(blocked);
    };
    follow(ui->horizontalViewScrollBar, float(image.x()), float(image.width()), float(doc->viewPos.x()),
           float(view.x()), float(view.width()));
    follow(ui->verticalViewScrollBar, float(image.y()), float(image.height()), float(doc->viewPos.y()),
           float(view.y()), float(view.height()));
    // Cleared after both bars are done, since one flag covers the pair.
    userScrolled = false;
}

void MainWindow::on_horizontalViewScrollBar_valueChanged(int value)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const QRectF image = scrollImageRect(engine, doc);
    const float s = doc->viewScale;
    const QRectF &view = doc->mainVisibleRect;
    // Set before setPos, so that a zoomChanged coming from that call already finds it.
    userScrolled = true;
    // The formula in zoomChanged solved for the position. For an image 4000 wide in a view of 1000
    // at s = 0.5, value 1000 gives 1000 + 0 + 1000 - 2000 = 0, the centre, and value 2000 gives
    // 1000, the right edge.
    const float x = float(view.width()) / s / 2 + float(view.x()) / s + float(value)
        - float(image.x() + image.width() / 2);
    engine->setPos(QPointF(x, doc->viewPos.y()), true);
}

void MainWindow::on_verticalViewScrollBar_valueChanged(int value)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const QRectF image = scrollImageRect(engine, doc);
    const float s = doc->viewScale;
    const QRectF &view = doc->mainVisibleRect;
    userScrolled = true;
    // The same inversion for the height: an image 3000 high in a view of 600 at s = 0.5 gives 600
    // + 0 + 0 - 1500 = -900 for value 0, the top edge. The horizontal position is passed on
    // unchanged.
    const float y = float(view.height()) / s / 2 + float(view.y()) / s + float(value)
        - float(image.y() + image.height() / 2);
    engine->setPos(QPointF(doc->viewPos.x(), y), true);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Without a photo there is nothing to compute again for the new size, and the tutorial panel
    // is not moved from here either.
    if (Engine::instance()->currentDocument()) {
        Engine::instance()->compute();
        keepTutorialPanelOver();
    }
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    keepTutorialPanelOver();
}

// Lays the tutorial panel over the window again after a move or a resize; does nothing while the
// panel is hidden.
void MainWindow::keepTutorialPanelOver()
{
    if (!isTutorialPanelVisible())
        return;
    tutorialPanel->coverOwner();
    BusyWait::settle();
}

void MainWindow::showNavigatePopup()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !navigatePopup || navigatePopup->shownOnce)
        return;
    const QImage &image = doc->preset.mainImg;
    const int width = int(image.width() * doc->viewScale);
    const int height = int(image.height() * doc->viewScale);
    // The hint is about moving around in the photo, so one direction that overflows is enough:
    // 4000 x 3000 at scale 0.25 is 1000 x 750, which in a view of 1200 x 700 is too high and shows
    // the hint.
    if (width <= ui->viewWidget->width() && height <= ui->viewWidget->height())
        return;
    // Set here and not earlier, so a photo that fits does not use up the single showing.
    navigatePopup->shownOnce = true;
    navigatePopup->showHint();
}

void MainWindow::hideNavigatePopup()
{
    if (navigatePopup)
        navigatePopup->hideAfter(0);
}

// Shows the magnifier hint at most once per popup object, needs an open photo, and marks the hint
// as shown at once instead of waiting for it to close.
void MainWindow::showMiniViewPopup()
{
    if (!Engine::instance()->currentDocument() || !miniViewPopup || miniViewPopup->shownOnce)
        return;
    miniViewPopup->shownOnce = true;
    miniViewPopup->resize(miniViewPopup->width(), 90);
    miniViewPopup->setShowAgainVisible(false);
    miniViewPopup->showHint();
    miniViewPopup->markShown();
    miniViewPopup->hideAfter(7000);
}

void MainWindow::hideMiniViewPopup()
{
    if (!miniViewPopup)
        return;
    // Marked as shown even if the hint has not appeared yet.
    miniViewPopup->markShown();
    miniViewPopup->hideAfter(0);
}

void MainWindow::resetWindowTitle()
{
    setWindowTitle(tr("Tessaro"));
}

void MainWindow::updateFileButtons()
{
    const Preview *strip = ui->previewWidget;
    Ui::ViewControlPanel *bar = ui->viewControlPanel->form();
    bar->rightFileButton->setEnabled(strip->hasNextItem());
    bar->leftFileButton->setEnabled(strip->hasPreviousItem());
}

// --- Before and after ---

void MainWindow::normalViewButtonPressed()
{
    // Press and release form a pair: between them the document holds its initial state and the
    // edited one waits in normalViewSavedPreset. Code that reads doc->preset in that time gets the
    // unedited values.
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // A second press before the release would overwrite the held edit state.
    if (!doc || sourceHeld)
        return;
    sourceHeld = true;
    // Keeps the histogram from being computed for the source; the release turns it on again.
    ui->histogram->computeEnabled = false;

    doc->beforePreset = doc->initialPreset;
    // Saved before the next line overwrites it. This member is the one place the release takes the
    // edits back from.
    normalViewSavedPreset = doc->preset;
    doc->preset = doc->beforePreset;

    engine->showOriginal = true;
    engine->moved(false);
    // The GPU view shows the source in place, so the stack keeps its page and the CPU part below
    // is not reached.
    if (engine->usesGpu()) {
        glWidget->showSource(doc);
        engine->moved(true);
        return;
    }
    // The unedited view buffer covers the before layout's visible rectangle.
    const QPointF at = doc->beforeVisibleRect.topLeft();
    originalView->setImage(&doc->images[DocumentImage::BeforeView], QPoint(qRound(at.x()), qRound(at.y())),
                           true);
    viewLayout->setCurrentWidget(originalView);
}

// Undoes the press in the same order: first the edited state, then the engine flag, then the view.
// A release without a press returns early, as it would otherwise write an outdated saved state
// over the current edits.
void MainWindow::normalViewButtonReleased()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc || !sourceHeld)
        return;
    sourceHeld = false;
    doc->preset = normalViewSavedPreset;

    engine->showOriginal = false;
    engine->moved(false);
    if (engine->usesGpu()) {
        glWidget->showResult(doc);
        engine->moved(true);
    } else {
        viewLayout->setCurrentWidget(cpuView);
    }
    ui->histogram->computeEnabled = true;
}

// Opens or folds away the before side, refits the photo to the new width and sets the captions.
void MainWindow::splitViewButtonToggled(bool checked)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const bool gpu = engine->usesGpu() && glWidgetOrigin;
    bool loadSource = false;
    if (checked) {
        // A maximum width of 0 folds the before side away without hiding it; the huge value lifts
        // that limit.
        ui->normalViewWidget->setMaximumWidth(999999);
        ui->viewSpacer->changeSize(3, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (gpu) {
            normalViewLayout->setCurrentWidget(glWidgetOrigin);
            // Read before the layout settles, since being shown may initialise the view; the
            // source is loaded further down, once the split is in place.
            loadSource = !glWidgetOrigin->isInitialized();
        } else {
            normalViewLayout->setCurrentWidget(cpuRendererOrigin);
        }
    } else {
        ui->normalViewWidget->setMaximumWidth(0);
        ui->viewSpacer->changeSize(0, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // A spacer's new size takes effect when its layout is invalidated. The layout has to settle
    // before the engine fits the photo, or the fit would use the old widths.
    ui->leftSplitterAreaWidget->layout()->invalidate();
    BusyWait::settle();

    engine->splitView = checked;
    // A fitted photo is fitted again to the changed width; at a scale chosen otherwise, the scale
    // is kept and the view is just brought up to date.
    if (engine->fitFactor > 0)
        engine->fitInView(0.99f);
    else
        engine->moved(true);
    if (loadSource)
        glWidgetOrigin->setSourceImage(doc->images[DocumentImage::Source]);

    if (glWidget)
        glWidget->setShowAfter(checked);
    if (glWidgetOrigin)
        glWidgetOrigin->setShowBefore(checked);
    cpuView->setShowAfter(checked);
    cpuRendererOrigin->setBeforeCaptionVisible(checked);
}

