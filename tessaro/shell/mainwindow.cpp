// The main window: construction order, the engine's connections and the first show.
#include "shell/mainwindow.h"
#include "shell/enginelinks.h"

#include "algorithms/facerecognize.h"
#include "app/buildinfo.h"
#include "app/busywait.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "loaders/tonetexturesloader.h"
#include "engine/mainwindowlinks.h"
#include "gpu/cpuview.h"
#include "gpu/glwidget.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"
#include "gui/gesturehook.h"
#include "gui/loadingdialog.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/lutwidget.h"
#include "panels/sunrayswidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/clipartwidget.h"
#include "panels/coloringwidget.h"
#include "panels/compositionwidget.h"
#include "panels/decorwidget.h"
#include "panels/effectsmenuwidget.h"
#include "panels/retouchwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/denoisewidget.h"
#include "panels/fgextractwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "shell/modepanel.h"
#include "shell/preferenceswidget.h"
#include "shell/searchwidget.h"
#include "shell/tutorialpanel.h"
#include "shell/splash.h"
#include "shell/viewcontrolpanel.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMenuBar>

Preset &normalViewSavedPreset = normalViewBackup();

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    mainWindowInstance = this;
    // A close asked while the busy box is up is carried out after it, not dropped.
    BusyWait::holdBlockedCloses();
    // The engine's clipboard picture opens through the open command.
    mainWindowLinks().openImageAction = [this](const QString &path, bool fromTutor) {
        openImageAction(path, fromTutor);
    };
    mainWindowLinks().openFileFilter = [this](QWidget *, bool all) { return openFileFilter(all); };
    mainWindowLinks().showInExplorerPopup = [this](const QString &path) { showInExplorerPopup(path); };
    mainWindowLinks().waitWithCancel = [this](QThread *worker) {
        LoadingDialog dialog;
        dialog.setObjectName(QStringLiteral("rawOpenDialog"));
        dialog.setText(tr("Please wait ... Processing is in progress."));
        dialog.setCancelVisible(true);
        dialog.adjustSize();
        const QPoint centre = geometry().center();
        dialog.move(centre.x() - dialog.width() / 2, centre.y() - dialog.height() / 2);
        dialog.watchThread(worker);
        return dialog.exec() == QDialog::Rejected;
    };
    ui = new Ui::MainWindow;
    ui->setupUi(this);

    progress(5);
    ui->verticalViewScrollBar->hide();
    ui->horizontalViewScrollBar->hide();
    ui->actionPreferencese->setVisible(false);
    ui->menuTools->setEnabled(false);
    ui->menuRetouch->setEnabled(false);
    ui->menuEffects->setEnabled(false);
    ui->toolHeader->hide();
    ui->previewWidget->hide();
    ui->viewControlPanel->setFileButtonChecked(ui->previewWidget->isVisible());
    ui->pluginWidget->hide();
    ui->actionSamples->setVisible(false);
    ui->menuLearning_Articles->menuAction()->setVisible(false);
    ui->menuEffects->menuAction()->setVisible(false);
    ui->actionBeginTutorial->setVisible(false);
    ui->modePanel->setGroupButtonsEnabled(false);
    for (QAction *action : {ui->actionLinear_gradient, ui->actionRadial_gradient,
                            ui->actionRed_eyes_correction,
                            ui->actionForeground_extraction, ui->actionInsert_Picture,
                            ui->actionTone_mapping, ui->actionFilm_grain, ui->actionSunrays})
        action->setVisible(false);

    progress(10);
    ui->menuLanguage->menuAction()->setVisible(false);
    setWindowTitle(tr("Tessaro"));
    setAcceptDrops(true);
    qDebug().noquote() << QStringLiteral("version:") << BuildInfo::version();

    progress(15);
    restoreWindowGeometry();
    progress(20);
    // A slider let go or a colour choice cancelled is one undo step.
    GestureHook::set([](int delayMs) { Engine::instance()->gestureEnded(delayMs); });
    // Ctrl+Z and Ctrl+Y in the panels' number boxes step through the photo's history.
    GestureHook::claimHistoryKeys(this);
    // Before the panels: they are handed their tools as they are made.
    toolSet = new ToolSet(Engine::instance(), this);
    toolRouter = new ToolRouter(Engine::instance(), toolSet, this);
    initWidgets();
    progress(30);
    initControlLayout();
    progress(35);
    initModeFunction();
    progress(40);
    initCompositionFunction();
    progress(50);
    initRetouchFunction();
    progress(60);
    initEffectsFunction();
    progress(65);
    initDecorFunction();

    progress(70);
    gpuAvailable = initGLWidget();
    if (!gpuAvailable) {
        preferencesWidget->disableGpuOption();
        ui->actionUse_GPU->setEnabled(false);
        ui->actionUse_GPU->setVisible(false);
        // The form's GL placeholder must never create a context here.
        ui->openGLWidget->setParent(nullptr);
        ui->openGLWidget->setEnabled(false);
        ui->openGLWidget->hide();
    }
    initViewFunction();
    linkPanelsToEngine();

    progress(80);
    initMainMenu();
    progress(85);
    fillRecentMenu();

    Engine *engine = Engine::instance();
    progress(90);
    engine->startLabelPresetLoader();
    engine->startStickersLoader();
    engine->prepareClipartsLoader();
    if (engine->clipartsLoader())
        engine->clipartsLoader()->start();
    progress(93);
    progress(95);
    engine->startupDoneHook();

    progress(97);
    setDefaultPresets();
    connectEngine();

    progress(100);
    restoreRenderFactor();
}

MainWindow::~MainWindow()
{
    Engine *engine = Engine::instance();
    // The engine must not reach the views after they are gone; the loaders and a face search
    // ending later would fill panels that are gone with the window.
    if (engine->dropViews(toolSet->views())) {
        engine->waitAllProcess(true);
        if (FaceRecognize *faces = engine->faceRecognize())
            faces->cancel();
    }
    // The search's value entries must not reach the panels that go with the window.
    searchLinks().panels = SearchLinks::Panels();
    // The panels hide as the window deletes them, after its own parts are gone.
    PanelLinks::endHistogramLinks(this);
    // Detached from the tree when there is no GPU view, so nothing else deletes it.
    if (!ui->openGLWidget->parent())
        delete ui->openGLWidget;
    delete ui;
    if (mainWindowInstance == this) {
        mainWindowInstance = nullptr;
        resetMainWindowLinks();
    }
}

void MainWindow::progress(int value)
{
    if (Splash *splash = Splash::current())
        splash->setProgress(value);
}

void MainWindow::connectEngine()
{
    Engine *engine = Engine::instance();
    // The emitter reads the state the panels wrote as soon as the emit returns.
    connect(engine, &Engine::readPreset, this, &MainWindow::readPreset, Qt::DirectConnection);
    connect(engine, &Engine::setPreset, this, &MainWindow::setPreset, Qt::DirectConnection);
    connect(preferencesWidget, &PreferencesWidget::gpuChanged, this, &MainWindow::rendererChanged);

    ViewControlPanel *bar = ui->viewControlPanel;
    connect(bar, &ViewControlPanel::reset, this, &MainWindow::reset);
    connect(bar, &ViewControlPanel::normalViewButtonPressed, this, &MainWindow::normalViewButtonPressed);
    connect(bar, &ViewControlPanel::normalViewButtonReleased, this, &MainWindow::normalViewButtonReleased);
    connect(bar, &ViewControlPanel::splitViewButtonToggled, this, &MainWindow::splitViewButtonToggled);
    connect(bar, &ViewControlPanel::fileButtonPressed, this, &MainWindow::fileButtonPressed);
    connect(bar, &ViewControlPanel::fileLeftButtonPressed, this, &MainWindow::fileLeftButtonPressed);
    connect(bar, &ViewControlPanel::fileRightButtonPressed, this, &MainWindow::fileRightButtonPressed);

    connect(engine, &Engine::toolRequested, this, &MainWindow::openTool, Qt::DirectConnection);
    connect(engine, &Engine::checkHistoryButtons, this, &MainWindow::checkHistoryButtons,
            Qt::DirectConnection);
    // Told at once: at the close the window ends right after the store.
    connect(engine, &Engine::storeTrouble, this,
            [this](const QString &fileName, bool kept, Engine::StoreProblem problem, const QString &folder) {
                QString why;
                switch (problem) {
                case Engine::StoreProblem::Busy:
                    why = tr("another Tessaro window is using the store of edits");
                    break;
                case Engine::StoreProblem::NoSpace:
                    why = tr("there is no space left on the disk");
                    break;
                case Engine::StoreProblem::CantWrite:
                    why = tr("the folder %1 cannot be written").arg(folder);
                    break;
                }
                sayStoreTrouble(kept ? tr("Your edits to %1 could not be stored now: %2. They are kept aside "
                                          "and will be offered when you open the photo again.")
                                           .arg(fileName, why)
                                     : tr("Your edits to %1 could not be kept: %2.").arg(fileName, why));
            },
            Qt::DirectConnection);
}

void MainWindow::linkPanelsToEngine()
{
    Engine *engine = Engine::instance();
    EngineLinks::tone(engine, toneWidget);
    EngineLinks::fgExtract(engine, fgExtractWidget);
    EngineLinks::label(engine, labelWidget);
    EngineLinks::clipart(engine, clipartWidget);
    EngineLinks::rawPresets(engine, rawPresetWidget);
    EngineLinks::glamour(engine, glamourWidget);
    EngineLinks::effects(engine, effectsWidget);
    EngineLinks::lut(engine, lutWidget);
    EngineLinks::crop(engine, cropWidget);
    EngineLinks::geometry(engine, geometryWidget);
    EngineLinks::facePlastic(engine, facePlasticWidget);
    EngineLinks::sunrays(engine, sunraysWidget);
    EngineLinks::coloring(engine, coloringWidget);
    EngineLinks::basicCorrection(engine, colorCorrectionWidget->basicCorrectionWidget());
    EngineLinks::histogram(engine, ui->histogram);
    EngineLinks::strip(engine, ui->previewWidget);
    EngineLinks::tuning(engine, debugWidget);

    PanelLinks::corrections(colorCorrectionWidget, curveWidget, glamourWidget);
    for (QWidget *panel : std::initializer_list<QWidget *>{compositionWidget, retouchWidget, decorWidget,
                                                           effectsMenuWidget, coloringWidget, labelWidget,
                                                           effectsWidget})
        PanelLinks::hidesHistogram(panel, [this](bool visible) { setHistogramVisible(visible); });
    // The floating strength bars stay above the preview strip while it shows.
    effectsWidget->setPreviewStrip(ui->previewWidget);
    lutWidget->setPreviewStrip(ui->previewWidget);
    if (tutorialPanel) {
        TutorialPanel::Parts parts;
        parts.modes = ui->modePanel;
        parts.viewBar = ui->viewControlPanel;
        parts.search = searchWidget;
        parts.composition = compositionWidget;
        parts.retouch = retouchWidget;
        parts.basic = colorCorrectionWidget->basicCorrectionWidget();
        parts.histogram = ui->histogram;
        tutorialPanel->setParts(parts);
    }

    SearchLinks::Panels &search = searchLinks().panels;
    search.basicCorrection = colorCorrectionWidget->basicCorrectionWidget();
    search.colorCorrection = colorCorrectionWidget;
    search.crop = cropWidget;
    search.curve = curveWidget;
    search.denoise = denoiseWidget;
    search.effects = effectsWidget;
    search.facePlastic = facePlasticWidget;
    search.geometry = geometryWidget;
    search.glamour = glamourWidget;
    search.grain = grainWidget;
    search.label = labelWidget;
    search.sharpness = colorCorrectionWidget->sharpnessWidget();
    search.tone = toneWidget;
    search.vignetting = vignettingWidget;
}

// Every tool panel learns the default edit state (its controls' double-click values).
void MainWindow::setDefaultPresets()
{
    Preset defaults;
    colorCorrectionWidget->setDefault(defaults);
    cropWidget->setDefault(defaults);
    geometryWidget->setDefault(defaults);
    vignettingWidget->setDefault(defaults);
    toneWidget->setDefault(defaults);
    lutWidget->setDefault(defaults);
    sunraysWidget->setDefault(defaults);
    clipartWidget->setDefault(defaults);
    grainWidget->setDefault(defaults);
    curveWidget->setDefault(defaults);
    fgExtractWidget->setDefaultPreset(defaults);
    denoiseWidget->setDefault(defaults);
    spotRemovalWidget->setDefaultPreset(defaults);
    patchWidget->setDefaultPreset();
    healingBrushWidget->setDefaultPreset(defaults);
    adjustmentBrushWidget->setDefaultPreset(defaults);
    graduatedFilterWidget->setDefaultPreset(defaults);
    radialFilterWidget->setDefaultPreset(defaults);
    glamourWidget->setDefaultValues();
    facePlasticWidget->setDefaultValues();
    redEyesWidget->setDefaultPreset(defaults);
    labelWidget->setDefault(defaults);
    // The look panels' forms start at their controls' minimums (and the toning colour lifts
    // the opacity): they show a new edit state until a photo's state replaces it, so a render
    // before that reads no grain of size 1 and no toning at 40.
    vignettingWidget->setPreset(defaults);
    grainWidget->setPreset(defaults);
    toneWidget->setPreset(defaults);
    sunraysWidget->setPreset(defaults);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (firstShowDone)
        return;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && QFileInfo(arguments.at(1)).isFile()) {
        const QString path = arguments.at(1);
        QTimer::singleShot(100, this, [this, path] { openImageAction(path); });
    }
    firstShowDone = true;
    ui->menubar->adjustSize();
    if (searchWidget) {
        searchWidget->move(ui->menubar->sizeHint().width(), 4);
        // The bar clips the field it carries: it grows to hold all of it, or the tab bar below
        // cut off the bottom of the field's text.
        const int below = searchWidget->geometry().bottom() + 1;
        if (ui->menubar->height() < below)
            ui->menubar->setMinimumHeight(below);
    }
}
