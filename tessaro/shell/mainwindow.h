#pragma once
// The editor's one top-level window: its form, its menus, the mode bar and view bar, the tool
// panels and the views. The window is built by start-up while the splash screen is up; the code is
// split by concern over mainwindow*.cpp.

#include <QCursor>
#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "presets/preset.h"

namespace Ui {
class MainWindow;
}

class QActionGroup;
class QKeyEvent;
class QStackedLayout;

class AdjustmentBrushWidget;
class ClipartWidget;
class ColorCorrectionWidget;
class ColoringWidget;
class CompositionWidget;
class CpuRenderer;
class CpuBeforeView;
class ToolRouter;
class ToolSet;
class CpuView;
class CropWidget;
class CurveWidget;
class DebugWidget;
class DecorWidget;
class DenoiseWidget;
class DrawWidget;
class EffectsMenuWidget;
class EffectsWidget;
class FacePlasticWidget;
class FgExtractWidget;
class GeometryWidget;
class GLWidget;
class GlamourWidget;
class GrainWidget;
class LabelWidget;
class LutWidget;
class MediaWidgetArrow;
class PatchWidget;
class PopupWidget;
class PopupWidgetArrow;
class PluginWidget;
class PreferencesWidget;
class RawPresetWidget;
class RedEyesWidget;
class ResizeDialog;
class RetouchWidget;
class SearchWidget;
class SpotRemovalWidget;
class SpotRemoval;
class StartupWidget;
class SunraysWidget;
class ToneWidget;
class TutorialWidget;
class TutorialPanel;
class StartupTutorialWidget;
class VignettingWidget;

// Holds the edit state while the view bar's "View source" button is held.
extern Preset &normalViewSavedPreset;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow *form() const { return ui; }
    // The window's canvas tools and the router the views send their input through.
    ToolSet *tools() const { return toolSet; }
    ToolRouter *router() const { return toolRouter; }
    // Hands the router to the views, and the panels' magnifiers to the router.
    void routeViews();
    // The automatic portrait face detection chose shows in the basic tab and its popup.
    void showAutoPortrait();
    PreferencesWidget *preferences() const { return preferencesWidget; }
    // The extensions page, built hidden at start-up and loading in the background.
    PluginWidget *plugins() const { return pluginWidget; }

    // The area that holds the control stack and the histogram (the guided tour points at it).
    QWidget *rightSplitterAreaWidget() const;
    // True while the guided-tour panel exists and shows; hints and the search keep quiet then.
    bool isTutorialPanelVisible() const;
    // Return or Enter applies the open tool; other keys go to the canvas tool of the mode.
    void handleKeyPress(QKeyEvent *event, QObject *receiver);

    // Read by start-up when the first run ends.
    bool gpuAvailable = false;        // the GPU views were created
    bool gpuDisplayCorrect = true;    // not answered "Not correct" to the GPU question
    QString glRenderer;               // the OpenGL renderer text of the probe
    QString firstOpenedExtension;     // extension of the first photo opened in this run

    // The help-articles file this window read ("tutorials/links_<lang>.txt" or "tutorials/links.txt").
    static QString linksFilePath();
    // The failed open's box: the file named cannot be read.
    static void sayCantLoad(QWidget *parent, const QString &name);
    // Tells the user that an edit state was not stored: a note while the window shows, a box
    // while it closes.
    void sayStoreTrouble(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Leaves the open tool (applies it, or discards the background extraction); false when the
    // user chose to stay and the caller must stop.
    bool closeCurrMode(bool confirm = true);
    // Enables the text panel's delete-layer button only for a selected layer.
    void checkLabelButtons();
    void fillEffectsMenu(QStringList categories);
    void setHistogramVisible(bool visible);
    void checkResetButton();

    void openImageAction(QString path = QString(), bool fromTutor = false);
    // Opens a photo chosen in the folder strip unless it is the open one.
    void openImageFromPreviewPanel(QString path = QString());
    void saveImageAction(QString format = QString(), bool resize = false);
    // Stores the look of the current edit state as a user effect.
    void saveEffectAction();
    // The tip offering to open the folder of a saved file (or a folder after a batch).
    void showInExplorerPopup(QString path);
    void startTutorial(QString from);
    // The end of the guided tour: the sample closed, the start screen shown, the GPU choice back.
    void tutorialFinished();

    void readPreset(Preset &preset);
    void setPreset(Preset preset);
    void resetPreset();
    void reset();
    void rendererChanged();
    void checkHistoryButtons();
    void checkPasteAction();
    void copyAction();
    void print();
    void setAsWallpaper();
    void rotateImage(int degrees);
    void restoreRenderFactor();
    void setRenderFactor();
    void languageActionTriggered(const QString &code);
    void updateLanguageActions();
    void openWebPage(const QString &page);

    void normalViewButtonPressed();
    void normalViewButtonReleased();
    void splitViewButtonToggled(bool checked);
    void fileButtonPressed(bool checked);
    void fileLeftButtonPressed();
    void fileRightButtonPressed();

    // Opens a tool: a `ToolMode` or a `ToolRequest` page (the engine's toolRequested reaches it).
    void openTool(int mode);
    // The pages that are more than a hub's button.
    void modeColorCorrectionActivate();
    void modeCompositionActivate();
    void modeRetouchActivate();
    void modeEffectsMenuActivate();
    void modeCCBasicActivate();
    void modeCCColorActivate();
    void modeCCSharpnessActivate();
    void modeResizeAndSaveActivate();
    void modeClipartActivate();

private slots:
    void on_verticalViewScrollBar_valueChanged(int value);
    void on_horizontalViewScrollBar_valueChanged(int value);

public slots:
    // The view area: zoom, hints and window services (mainwindowview.cpp), window state and
    // renderer choice (mainwindowstate.cpp).
    void zoomChanged();
    void showNavigatePopup();
    void hideNavigatePopup();
    void showMiniViewPopup();
    void hideMiniViewPopup();
    void resetWindowTitle();
    void setPreviewVisible(bool visible);
    void checkGpuWindow();

public:
    // The address of a help-menu page ("tutorial", "samples", "website", "youtube", "support",
    // "feature"); empty for another name.
    static QString webPageAddress(const QString &page);
    // Enables the view bar's previous and next buttons as the folder strip allows.
    void updateFileButtons();
    // The open dialog's filter: every readable format, or the raster images only.
    QString openFileFilter(bool all) const;
    // Bake what a tool cannot show: region edits before crop and geometry, the crop and geometry
    // before the region tools, face reshaping before the adjustment brush and red eyes.
    bool bakeRegionEdits();
    bool bakeTransform();
    bool bakeFacePlastic();

    // The slow work of the restore and colorize commands, run off the GUI thread; when empty the
    // restoration library's thread and the engine's colorizer do it.
    std::function<QImage(QImage)> restoreJob;
    std::function<QImage(QImage)> colorizeJob;
    // The desktop's wallpaper call; true when the desktop took the picture.
    static bool setDesktopWallpaper(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // Lays a visible tour panel over the window again.
    void keepTutorialPanelOver();

private:
    // Construction steps, in the order the constructor runs them.
    void initWidgets();
    void initControlLayout();
    void initModeFunction();
    void initCompositionFunction();
    void initRetouchFunction();
    void initEffectsFunction();
    void initDecorFunction();
    bool initGLWidget();
    void initViewFunction();
    // The extensions page: built hidden, wired to the mode bar's badge and button, then started.
    void initPluginWidget();
    // The mode bar's plugin button: leaves the tool, clears the badge, runs the page modally.
    void openPluginWidget();
    void initMainMenu();
    // The mode bar's group pages; each first leaves the open tool.
    void openImprovementsGroup();
    void openCompositionGroup();
    void openRetouchGroup();
    void openDecorGroup();
    void openEffectsGroup();
    // The text tool's opening steps once the open tool has been left.
    void enterLabelTool();
    // The tool-entry handlers of the hub pages, the restore and colorize commands.
    void enterCrop();
    void enterGeometry();
    void enterDenoise();
    void enterFgExtract();
    void enterClipart();
    void enterClipartFromFile();
    void enterClipartFromCatalog();
    void enterSpotRemoval();
    void enterHealingBrush();
    void enterSpotTool(int mode, SpotRemovalWidget *panel, SpotRemoval *tool,
                       QVector<RegionPreset> Preset::*regions, bool markersShown);
    void enterAdjustmentBrush();
    void enterGraduatedFilter();
    void enterRadialFilter();
    void enterRedEyes();
    void enterGlamour();
    void enterFacePlastic();
    void enterPatch();
    void enterColoring();
    void enterSunrays();
    void colorizeCommand();
    void restoreCommand();
    // Starts face detection on a copy of the working image; its fill writes the document's faces.
    void recognizeFaces();
    // The open tool's usage tag ("Crop", "Curve", ...; empty for modes without a report), whether
    // it left the edit state unchanged (strict: mode and images compared too), and its detail.
    static QString toolTag(int mode);
    bool toolUnchanged(int mode, bool strict) const;
    QString toolDetail(int mode, bool unchanged) const;
    // Makes the open tool's panel emit its completion (noise reduction: not cancelled).
    void emitToolCompletion(int mode);
    // Completion and cancel handlers of the tool panels.
    void connectCompletions();
    void completeFgExtract(bool cancel);
    // The steps shared by the completion handlers.
    void arrowCursorOnActiveView(bool repaint = true);
    void resetNavigateHint();
    void hideTutorialTip();
    void gpuBack(bool wasOn);
    // The open and the close themselves, once no work set aside holds them back.
    void openImageNow(QString path, bool fromTutor);
    void saveImageNow(const QString &format, bool resize);
    void closeWindow(QCloseEvent *event);
    void finishTutorial();
    // A tool that works on the photo's pixels: leaves the GPU view (`gpuWasOn` records it),
    // pauses the histogram, runs `prepare` and bakes the edits; on failure all is put back.
    bool bakeForPixelTool(bool &gpuWasOn, const char *tool, const std::function<void()> &prepare);
    void updateHistogramAfterTool();
    // Back to the zoom a red-eye or portrait tool left, unless the user zoomed meanwhile.
    void restoreToolZoom(float scaleBefore, float scaleZoomed, bool wasFitted);
    // The view the user sees: the GPU view while the preference is on, else the CPU view.
    QWidget *activeView() const;
    void fillRecentMenu();
    void restoreWindowGeometry();
    void saveWindowGeometry();
    void setDefaultPresets();
    void connectEngine();
    // The panels' links, made once they all exist: to the engine's signals (shell/enginelinks.h),
    // to their siblings and to the window's parts (the search, the tour, the file strip).
    void linkPanelsToEngine();

    // Fills the help-articles submenu from the links file; true when the file opened.
    bool fillLearningArticles();
    // Splash progress while the window is built.
    static void progress(int value);

    Ui::MainWindow *ui;

    PreferencesWidget *preferencesWidget = nullptr;
    DebugWidget *debugWidget = nullptr;
    PluginWidget *pluginWidget = nullptr;
    // The notice chain starts on the first activation of the window, once per run.
    bool noticesStarted = false;
    ColorCorrectionWidget *colorCorrectionWidget = nullptr;
    CropWidget *cropWidget = nullptr;
    GeometryWidget *geometryWidget = nullptr;
    VignettingWidget *vignettingWidget = nullptr;
    ToneWidget *toneWidget = nullptr;
    GrainWidget *grainWidget = nullptr;
    CurveWidget *curveWidget = nullptr;
    LutWidget *lutWidget = nullptr;
    ClipartWidget *clipartWidget = nullptr;
    SunraysWidget *sunraysWidget = nullptr;
    SpotRemovalWidget *spotRemovalWidget = nullptr;
    SpotRemovalWidget *healingBrushWidget = nullptr;
    AdjustmentBrushWidget *adjustmentBrushWidget = nullptr;
    AdjustmentBrushWidget *graduatedFilterWidget = nullptr;
    AdjustmentBrushWidget *radialFilterWidget = nullptr;
    PatchWidget *patchWidget = nullptr;
    GlamourWidget *glamourWidget = nullptr;
    FacePlasticWidget *facePlasticWidget = nullptr;
    RedEyesWidget *redEyesWidget = nullptr;
    FgExtractWidget *fgExtractWidget = nullptr;
    DenoiseWidget *denoiseWidget = nullptr;
    EffectsWidget *effectsWidget = nullptr;
    EffectsMenuWidget *effectsMenuWidget = nullptr;
    DecorWidget *decorWidget = nullptr;
    LabelWidget *labelWidget = nullptr;
    CompositionWidget *compositionWidget = nullptr;
    RetouchWidget *retouchWidget = nullptr;
    ColoringWidget *coloringWidget = nullptr;
    RawPresetWidget *rawPresetWidget = nullptr;
    SearchWidget *searchWidget = nullptr;
    ResizeDialog *resizeDialog = nullptr;
    MediaWidgetArrow *mediaWidgetArrow = nullptr;
    // The guided-tour panel; none in this build.
    TutorialPanel *tutorialPanel = nullptr;
    StartupTutorialWidget *startupTutorialWidget = nullptr;
    PopupWidget *resizePopup = nullptr;
    // Says that an edit state could not be stored (shell/mainwindownotices.cpp).
    PopupWidget *storePopup = nullptr;
    PopupWidgetArrow *categoryPopup = nullptr;

    QStackedLayout *controlLayout = nullptr;
    QStackedLayout *viewLayout = nullptr;
    QStackedLayout *normalViewLayout = nullptr;
    CpuRenderer *cpuRenderer = nullptr;
    CpuView *cpuView = nullptr;
    CpuBeforeView *cpuRendererOrigin = nullptr;
    ToolSet *toolSet = nullptr;
    ToolRouter *toolRouter = nullptr;
    GLWidget *glWidget = nullptr;
    GLWidget *glWidgetOrigin = nullptr;

    QActionGroup *colorizeQualityGroup = nullptr;

    bool firstShowDone = false;
    // A close held back by work set aside: waiting, and running now.
    bool closeQueued = false;
    bool closeReleased = false;
    bool usedToolsNoticeShown = false;
    QTimer timer;
    QCursor cursor;
    QStringList recentFiles;

    // The view area (mainwindowview.cpp, mainwindowgl.cpp, mainwindowinput.cpp).
    bool checkOpenGL();
    // The normal size of a first start on a screen of that geometry.
    static QSize firstStartSize(const QRect &screen);
    // The panel the view's wheel resizes the brush of in the mode, through its own step.
    void changeBrushSize(int mode, int step);
    DrawWidget *originalView = nullptr;
    StartupWidget *startupWidget = nullptr;
    TutorialWidget *tutorialWidget = nullptr;
    PopupWidget *navigatePopup = nullptr;
    PopupWidget *miniViewPopup = nullptr;
    // Set by a scroll-bar move: the zoomChanged it causes leaves the bars where the user put them.
    bool userScrolled = false;
    // Input filter: a button is down anywhere; a drag on a view pans.
    bool mousePressed = false;
    ulong releaseStamp = 0;
    bool releaseStampValid = false;
    bool panning = false;
    QPointF lastPanPos;
    QCursor savedViewCursor;
    // The view-source button is held.
    bool sourceHeld = false;

    friend class TestViewArea;
    friend class TestToolPages;
    friend class TestEffectsPage;
    friend class TestGlProbe;
    friend class TestColorTools;
    friend class TestLooksGui;
    friend class TestColorizeGui;
    friend class TestSearchMainWindow;
    friend class TestOpenSave;
    friend class TestFileStrip;
    friend class TestRetouchTools;
    friend class TestRetouchFlows;
    friend class TestDecorWindow;
    friend class TestPortraitWindow;
    friend class TestFaceWindow;
    friend class TestFgExtractGui;
    friend class TestUndoSteps;
    friend class TestViewUnderDialogs;
    friend class TestTour;
    friend class MainWindowStage;
    friend class TestHistorySteps;
    friend class TestRequestsDuringWork;
};
