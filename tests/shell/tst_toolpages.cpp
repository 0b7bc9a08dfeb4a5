// The main window's tool pages on the offscreen platform: the panels in the control stack, the
// mode bar and view bar, switching between group pages and tools, applying and cancelling tools,
// undo and reset, driven through the real window, the engine and the CPU renderer.
#include "testsupport.h"
#include "documents.h"
#include "toolrig.h"

#include <QDir>

#include "app/appconfig.h"
#include "app/buildinfo.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/helplink.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "gui/newsticker.h"
#include "panels/histogramwidget.h"
#include "panels/lutwidget.h"
#include "gui/popupwidget.h"
#include "gui/popupwidgetarrow.h"
#include "gui/toolheader.h"
#include "notices/pluginwidget.h"
#include "app/siteaddress.h"
#include "notices/startupwidget.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/clipartwidget.h"
#include "panels/coloringwidget.h"
#include "panels/cropwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/patchwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/compositionwidget.h"
#include "panels/curvewidget.h"
#include "panels/decorwidget.h"
#include "panels/denoisewidget.h"
#include "panels/effectsmenuwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "gui/colordialog.h"
#include "ui_labelwidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/mediawidgetarrow.h"
#include "shell/modepanel.h"
#include "shell/searchwidget.h"
#include "shell/splash.h"
#include "shell/viewcontrolpanel.h"
#include "panels/sunrayswidget.h"
#include "tools/canvastool.h"
#include "tools/clipart.h"
#include "tools/label.h"

#include "ui_decorwidget.h"
#include "ui_mainwindow.h"
#include "ui_modepanel.h"
#include "ui_viewcontrolpanel.h"

#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Answers the next modal dialogs by clicking the named button.
class DialogAnswerer : public QObject {
public:
    // Create the answerer before the call that opens the dialog and keep both in one scope. A
    // modal dialog blocks its caller but runs an event loop of its own, and in that loop this
    // timer gets its turn every 20 ms. Leaving the scope ends the answering.
    explicit DialogAnswerer(const QString &button) : button(button)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // A dialog already answered may still be the active one at the next tick, and must not
            // be clicked twice. A second dialog is another widget and gets its own click. The
            // QPointer turns null when the old dialog is deleted, so a new one at the same address
            // is not taken for it.
            if (!modal || modal == last)
                return;
            auto *target = modal->findChild<QPushButton *>(this->button);
            // The dialog is not marked as answered here, so a button that appears later is still
            // found by a following tick. If the named button never shows up, nothing closes the
            // dialog.
            if (!target || !target->isVisible())
                return;
            last = modal;
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                texts << label->text();
            // The texts are taken before the click, because the click may close and delete the
            // dialog together with its labels.
            shown << texts.join(QLatin1Char('|'));
            QTest::mouseClick(target, Qt::LeftButton);
        });
        timer.start(20);
    }
    // One entry for each dialog answered, its label texts joined with a bar. The size therefore
    // tells how many questions were asked, and the text tells which.
    QStringList shown;

private:
    QString button;
    QTimer timer;
    QPointer<QWidget> last;
};

// Something was done in the extraction, so leaving it asks first.
void markExtractionWork()
{
    // A non-empty rectangle in the extraction preset is enough to count as work; its size does not
    // matter here. Without an open photo nothing is marked, and the question would then not come.
    if (Document *doc = Engine::instance()->currentDocument())
        doc->preset.fgExtractPreset.rect = QRect(0, 0, 4, 4);
}

// Records the keys the engine routes to the canvas tool of a mode.
class KeyRecorder : public CanvasTool {
public:
    // Only the key code is kept, in order of arrival. The router holds a plain pointer to the
    // recorder, so it has to be taken out of the router before it goes out of scope.
    void keyPressEvent(QKeyEvent *event, Document *) override { keys << event->key(); }
    QList<int> keys;
};

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, given as a string in initTestCase. It therefore has
    // to stay a slot called open that takes a QUrl; a changed name would be noticed only at run
    // time.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// A case builds its window with makeWindow, usually opens a generated photo with openPhoto, and
// then acts through clicks, key events or the panels' own signals. The results are read from the
// engine's mode, the current page, the document's preset and the collected reports. The window
// lives for one case, but the engine, the configuration, the settings and the canvas tools outlive
// it, so whatever a case changes there must be put back by the case itself, by init or by cleanup.
class TestToolPages : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The working folder is a property of the whole process, so the one found at the start is kept
    // and put back at the end.
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    // One entry for each usage report, as its list of fields and in the order sent. Cases clear it
    // before the step they care about when earlier steps may have reported too.
    QList<QStringList> reports;
    UrlCatcher urls;

    Ui::MainWindow *form() const { return window->form(); }
    Ui::ModePanel *bar() const { return form()->modePanel->form(); }
    Ui::ViewControlPanel *viewBar() const { return form()->viewControlPanel->form(); }
    // The panel on top of the control stack. It is separate from the engine's mode: a case can
    // change one without the other, which is why many cases compare both.
    QWidget *page() const { return window->controlLayout->currentWidget(); }

    // Puts a new window in the place of the old one. With show set to false nothing is ever on
    // screen, so isVisible() is false for every child and such cases have to ask isHidden() or
    // isEnabled() instead. With show set, null comes back if the window does not become active in
    // time, as focus and typed keys depend on that.
    MainWindow *makeWindow(bool show = true)
    {
        window = std::make_unique<MainWindow>();
        // Set before the window is shown, so that the window already counts its notices as started
        // by the time it appears.
        window->noticesStarted = true;
        // A filter on the application sees events bound for any widget. That is how a key sent to
        // the view can reach the window's own key handling. Whoever drops the window takes the
        // filter off first.
        qApp->installEventFilter(window.get());
        if (show) {
            window->showNormal();
            window->resize(1200, 800);
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window.get()))
                return nullptr;
        }
        return window.get();
    }

    // Opens a generated gradient picture and brings the window to the state its own open command
    // would leave. It needs a window from makeWindow. The file name carries the size, such as
    // p400x300.png, so a picture is written once and found again by later cases. Null means that
    // the engine refused the file.
    Document *openPhoto(int width = 400, int height = 300)
    {
        const QString path = folder.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path))
            TestSupport::gradientImage(width, height).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        // The engine is called directly here, so the window has not switched from its start page
        // to the view; this does it by hand.
        window->viewLayout->setCurrentWidget(window->cpuView);
        // The open command shows the opening state in every panel before the first render.
        window->resetPreset();
        // What the open command enables.
        form()->modePanel->setGroupButtonsEnabled(true);
        // These two are separate from the group buttons above. A disabled widget disables its
        // children too, and clicks on the view bar or on the panels would have no effect.
        form()->viewControlPanel->setEnabled(true);
        form()->controlWidget->setEnabled(true);
        // Pending layout work has to be done before fitInView, which needs the final size of the
        // view. Waiting for the renderer afterwards keeps a case from changing the preset while
        // the first render is still reading it.
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    // Brings the shared engine back to its starting state. The renderer is waited for first, so
    // that no render is still using the document when it goes. The mode leaves whatever tool was
    // open, and the flags are reset because a case such as returnToOriginal sets them directly on
    // the engine, where they would last into the next case.
    void closePhoto()
    {
        Engine *engine = Engine::instance();
        engine->waitRenderer();
        engine->setMode(ToolMode::ColorCorrection);
        engine->regionsBaked = false;
        engine->transformBaked = false;
        engine->historyEnabled = true;
        closeAllDocuments();
    }

    // Tool reports always have nine fields here: tag, action, detail and six empty ones. Lists are
    // equal only at the same length, so the empty fields must be there. For an untouched curve the
    // result is Curve, No_Changed and seven empty strings.
    QStringList toolReport(const QString &tag, const QString &action, const QString &detail = QString()) const
    {
        return {tag, action, detail, QString(), QString(), QString(), QString(), QString(), QString()};
    }

    // sendEvent delivers the key before it returns and asks for no keyboard focus, so a case can
    // compare the mode on the next line. The event still passes through the application's filters,
    // which the window needs.
    void pressKey(QWidget *to, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }

private slots:
    void initTestCase()
    {
        // With the factor fixed at 1, the pixel numbers in the cases, such as the 38 of a narrow
        // button, hold on a screen of any density.
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // The sink keeps a pointer to this object, so cleanupTestCase replaces it with an empty
        // one before the object goes.
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
        // Only https addresses are caught; another scheme would still go to the desktop. The
        // handler is not owned by QDesktopServices, so it is unset before the catcher is
        // destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        // Some cases store a site address, a dismissed hint or a changed renderer choice. Clearing
        // the settings and setting the configuration before each case keeps these from leaking
        // into the next one, even when a case stopped half way at a failed check.
        reports.clear();
        urls.urls.clear();
        QSettings().clear();
        AppConfig::instance().useGpu = true;
    }

    void cleanup()
    {
        // Runs after a failed case too, possibly before a window was made, hence the check. The
        // order matters: the filter goes first so that the window sees no more events, then the
        // photo is closed while the view it was shown in still exists, and the window goes last.
        if (window)
            qApp->removeEventFilter(window.get());
        closePhoto();
        window.reset();
    }

    // ---------------------------------------------------------------------------------------
    // Construction.

    void everyPanelInTheStack()
    {
        // The splash screen has to exist before the window, since the window's construction
        // reports its progress to the current one. The spy is set up in between to catch each
        // step.
        Splash splash;
        auto *progressBar = splash.findChild<QProgressBar *>(QStringLiteral("splashProgressBar"));
        QSignalSpy progress(progressBar, &QProgressBar::valueChanged);
        makeWindow(false);
        QList<int> values;
        for (const QList<QVariant> &call : progress)
            values << call.first().toInt();
        // The steps need not follow each other directly, they only have to occur.
        for (int step : {31, 32, 33, 34})
            QVERIFY(values.contains(step));
        // indexOf gives -1 for a value that never came, so the second half also demands that 35
        // was reached. The four panel steps thus lie between 30 and 35.
        QVERIFY(values.indexOf(31) > values.indexOf(30) && values.indexOf(34) < values.indexOf(35));

        MainWindow *w = window.get();
        // The expected stacking order, compared index by index below. A new panel has to be
        // entered here at the position where the window adds it, or the count and all later
        // indexes differ.
        const QList<QWidget *> order{
            w->colorCorrectionWidget, w->compositionWidget, w->cropWidget, w->geometryWidget,
            w->vignettingWidget, w->grainWidget, w->curveWidget, w->coloringWidget, w->fgExtractWidget,
            w->denoiseWidget, w->lutWidget, w->sunraysWidget, w->clipartWidget, w->retouchWidget,
            w->spotRemovalWidget, w->patchWidget, w->healingBrushWidget, w->adjustmentBrushWidget,
            w->graduatedFilterWidget, w->radialFilterWidget, w->glamourWidget, w->facePlasticWidget,
            w->redEyesWidget, w->effectsMenuWidget, w->decorWidget, w->effectsWidget, w->toneWidget,
            w->labelWidget};
        QCOMPARE(w->controlLayout->count(), order.size());
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(w->controlLayout->widget(i), order.at(i));
        QCOMPARE(page(), static_cast<QWidget *>(w->colorCorrectionWidget));

        QCOMPARE(w->healingBrushWidget->title(), QStringLiteral("Healing brush"));
        QCOMPARE(w->spotRemovalWidget->title(), QStringLiteral("Spot removal"));
        // The three region panels: title, tabs and which control groups show.
        const auto hidden = [](QWidget *panel, const char *name) {
            // isHidden() tells whether the control itself was hidden. isVisible() would be no use,
            // as this window is never shown. The lookup result is used without a check, so
            // renaming a control in the form makes this line fail hard rather than report.
            return panel->findChild<QWidget *>(QLatin1String(name))->isHidden();
        };
        const auto title = [](QWidget *panel) { return panel->findChild<QLabel *>("headerLabel")->text(); };
        const auto tabs = [](QWidget *panel) { return panel->findChild<QTabWidget *>("AdjustmentTabWidget")->count(); };
        QCOMPARE(title(w->adjustmentBrushWidget), QStringLiteral("Adjustment brush"));
        // The three panels use the same object names, so one set of lambdas serves them all. The
        // brush has a size and three tabs; the two filters have two tabs and no size, and of these
        // the radial one offers the choice with radioButtonOut while the graduated one hides it.
        QVERIFY(hidden(w->adjustmentBrushWidget, "contrastSlider"));
        QVERIFY(!hidden(w->adjustmentBrushWidget, "sizeSlider") && tabs(w->adjustmentBrushWidget) == 3);
        QCOMPARE(title(w->graduatedFilterWidget), QStringLiteral("Graduated filter"));
        QVERIFY(hidden(w->graduatedFilterWidget, "sizeSlider") && tabs(w->graduatedFilterWidget) == 2);
        QVERIFY(hidden(w->graduatedFilterWidget, "radioButtonOut"));
        QCOMPARE(title(w->radialFilterWidget), QStringLiteral("Radial filter"));
        QVERIFY(!hidden(w->radialFilterWidget, "radioButtonOut") && hidden(w->radialFilterWidget, "sizeSlider"));
        QCOMPARE(tabs(w->radialFilterWidget), 2);

        for (QWidget *hidden : std::initializer_list<QWidget *>{
                 w->navigatePopup, w->miniViewPopup, w->resizePopup, w->categoryPopup, w->mediaWidgetArrow,
                 w->tutorialWidget, w->pluginWidget})
            QVERIFY2(hidden->isHidden(), hidden->metaObject()->className());
        QVERIFY(!w->searchWidget->isEnabled());
        QVERIFY(!w->isTutorialPanelVisible());
        // The catalogue panel works with the window's popup and not with one of its own, so hiding
        // it from the window also affects the panel.
        QCOMPARE(w->effectsWidget->categoryPopup, static_cast<QWidget *>(w->categoryPopup));

    }

    // ---------------------------------------------------------------------------------------
    // View bar.

    void zoomFollowsTheEngine_data()
    {
        // The scale is a factor, the box shows percent and the slider has a range of its own that
        // is not linear: a scale 200 times smaller moves it only from 10000 to 7672.
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("slider");
        QTest::addColumn<double>("box");
        QTest::newRow("100 %") << 1.0 << 10000 << 100.0;
        // The box shows whole percents (the form's 0 decimals): 0.5 % reads 1 %.
        QTest::newRow("0.5 %") << 0.005 << 7672 << 1.0;
    }

    void zoomFollowsTheEngine()
    {
        QFETCH(double, scale);
        QFETCH(int, slider);
        QFETCH(double, box);
        makeWindow(false);
        ViewControlPanel *panel = form()->viewControlPanel;
        // No photo: no scale to show, the box is blank.
        viewBar()->zoomSpinBox->setValue(321);
        // The 321 set just before makes sure that the blank comes from this call and is not simply
        // the opening state.
        panel->zoomChanged();
        QCOMPARE(viewBar()->zoomSpinBox->text().trimmed(), QString());

        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        // The scale is written straight into the document, so the engine announces nothing and the
        // panel changes only through the explicit call below.
        engine->currentDocument()->viewScale = float(scale);
        QSignalSpy zooms(engine, &Engine::zoomChanged);
        panel->zoomChanged();
        QCOMPARE(viewBar()->zoomSlider->value(), slider);
        QCOMPARE(viewBar()->zoomSpinBox->value(), box);
        // Updating the slider and the box must not feed back into the engine. In the 0.5 % row the
        // box shows 1, and an echo of that would change the scale from 0.005 to 0.01.
        QCOMPARE(zooms.count(), 0);
    }

    // The window is shown because the box needs keyboard focus. Selecting everything first lets
    // the typed digits replace the old number instead of joining it. The box holds percent and the
    // document a factor, so 250 becomes 2.5.
    void typingAZoom()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        QDoubleSpinBox *box = viewBar()->zoomSpinBox;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("250"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(doc->viewScale, 2.5f);
        QCOMPARE(box->value(), 250.0);
    }

    void narrowBarShowsIcons()
    {
        makeWindow(false);
        ViewControlPanel *panel = form()->viewControlPanel;
        const int hint = panel->sizeHint().width();
        // The event is sent by hand and the panel keeps its real size, so the panel has to decide
        // by the size in the event. At exactly its size hint it counts as narrow.
        QResizeEvent narrow(QSize(hint, 40), panel->size());
        QApplication::sendEvent(panel, &narrow);
        for (QPushButton *button : {viewBar()->undoButton, viewBar()->redoButton, viewBar()->resetButton}) {
            QCOMPARE(button->minimumWidth(), 38);
            QCOMPARE(button->maximumWidth(), 38);
        }
        for (QPushButton *button : {viewBar()->undoButton, viewBar()->redoButton, viewBar()->fitInViewButton,
                                    viewBar()->resetButton})
            QVERIFY(button->text().isEmpty());
        // Forty pixels above the hint the texts return, and so do the wider limits, which differ
        // from button to button. This shows that the narrow state is fully undone and not just
        // given its texts back.
        QResizeEvent wide(QSize(hint + 40, 40), panel->size());
        QApplication::sendEvent(panel, &wide);
        QCOMPARE(viewBar()->undoButton->text(), QStringLiteral("Undo"));
        QCOMPARE(viewBar()->redoButton->text(), QStringLiteral("Redo"));
        // The fit button's form has only the tool tip "Fit" and an icon: its text stays empty.
        QVERIFY(viewBar()->fitInViewButton->text().isEmpty());
        QCOMPARE(viewBar()->fitInViewButton->toolTip(), QStringLiteral("Fit"));
        QCOMPARE(viewBar()->resetButton->text(), QStringLiteral("Reset"));
        QCOMPARE(viewBar()->resetButton->maximumWidth(), 100);
        QCOMPARE(viewBar()->undoButton->maximumWidth(), 110);
    }

    void stripButtonAndSetters()
    {
        makeWindow(false);
        ViewControlPanel *panel = form()->viewControlPanel;
        QSignalSpy strip(panel, &ViewControlPanel::fileButtonPressed);
        QSignalSpy split(panel, &ViewControlPanel::splitViewButtonToggled);
        viewBar()->fileButton->setEnabled(true);
        viewBar()->fileButton->toggle();
        // The tip names what the next click would do: hide the strip while it is open, show it
        // while it is closed.
        QCOMPARE(viewBar()->fileButton->toolTip(), QStringLiteral("Hide panel with photo"));
        viewBar()->fileButton->toggle();
        QCOMPARE(viewBar()->fileButton->toolTip(), QStringLiteral("Show other photos from the folder"));
        QCOMPARE(strip.count(), 2);
        // After two toggles the button is off again, so the setters really change both buttons.
        // The counts must still stay at 2 and 0: the setters only mirror the window's state, while
        // a signal would be taken as a user's wish to open or close something.
        panel->setFileButtonChecked(true);
        panel->setSplitViewChecked(true);
        QVERIFY(viewBar()->fileButton->isChecked() && viewBar()->splitViewButton->isChecked());
        QCOMPARE(strip.count(), 2);
        QCOMPARE(split.count(), 0);
        panel->setFitScale(0.25f);
        QCOMPARE(panel->fitScaleValue(), 0.25f);
    }

    void viewBarReportsAndSignals()
    {
        makeWindow();
        QVERIFY(openPhoto());
        ViewControlPanel *panel = form()->viewControlPanel;
        const QStringList none;
        QTest::mouseClick(viewBar()->zoomInButton, Qt::LeftButton);
        QTest::mouseClick(viewBar()->fitInViewButton, Qt::LeftButton);
        QTest::mouseClick(viewBar()->view100Button, Qt::LeftButton);
        // View commands report two fields, unlike the nine of the tools. value() gives an empty
        // list for a report that never came, so a missing one fails the comparison instead of
        // running past the end.
        QCOMPARE(reports.value(0), (QStringList{QStringLiteral("ZoomIn"), QString()}));
        QCOMPARE(reports.value(1), (QStringList{QStringLiteral("FitInView"), QString()}));
        QCOMPARE(reports.value(2), (QStringList{QStringLiteral("View100"), QString()}));
        // The 100 % button was clicked last, so its scale is the one that remains.
        QCOMPARE(Engine::instance()->currentDocument()->viewScale, 1.0f);
        reports.clear();
        viewBar()->splitViewButton->setEnabled(true);
        viewBar()->splitViewButton->toggle();
        viewBar()->splitViewButton->toggle();
        // Two toggles give one report, so one of the two directions stays silent. Comparing the
        // whole list also shows that nothing else was reported.
        QCOMPARE(reports, (QList<QStringList>{{QStringLiteral("SplitView"), QString()}}));
        reports.clear();
        QSignalSpy previous(panel, &ViewControlPanel::fileLeftButtonPressed);
        viewBar()->leftFileButton->setEnabled(true);
        QTest::mouseClick(viewBar()->leftFileButton, Qt::LeftButton);
        QCOMPARE(previous.count(), 1);
        // Moving between photos uses the long form with nine fields, even though it is a view bar
        // button.
        QCOMPARE(reports.value(0), (QStringList{QStringLiteral("Navigation"), QStringLiteral("Previous"), QString(),
                                                QString(), QString(), QString(), QString(), QString(), QString()}));
    }

    // The path and the query are checked apart. Only the tutorial link carries campaign
    // parameters; an empty query means that the address has none.
    void helpPagesOpenThroughTheBrowser_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::newRow("tutorial") << "actionOnline_tutorial" << "/tutorial.php" << "utm_source=help&utm_medium=tutorial";
        QTest::newRow("examples") << "actionSamples" << "/photo-editing-examples.php" << "";
        QTest::newRow("video") << "actionYouTube_tutorials" << "/add-youtube.php" << "";
        QTest::newRow("feature") << "actionSuggest_a_new_feature" << "/add-new-feature.php" << "";
    }

    void helpPagesOpenThroughTheBrowser()
    {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QString, query);
        // Without this setting the product site is the build's placeholder, and no page would be
        // opened at all.
        QSettings().setValue(QStringLiteral("NoticeSites/Product"), QStringLiteral("https://www.tessaro-photo.net"));
        makeWindow(false);
        window->findChild<QAction *>(action)->trigger();
        QCOMPARE(urls.urls.size(), 1);
        QCOMPARE(urls.urls.first().scheme(), QStringLiteral("https"));
        QCOMPARE(urls.urls.first().host(), QStringLiteral("www.tessaro-photo.net"));
        QCOMPARE(urls.urls.first().path(), path);
        QCOMPARE(urls.urls.first().query(), query);
        // The build's placeholder site is never opened.
        QSettings().remove(QStringLiteral("NoticeSites/Product"));
        // The window is the same as before and only the setting is gone, yet the count stays at 1.
        // The address is therefore looked up at each click and not kept from when the window was
        // built.
        window->findChild<QAction *>(action)->trigger();
        QCOMPARE(urls.urls.size(), 1);
    }

    // A build that carries only the placeholder site does not offer its pages; a real site does.
    void helpPagesOfAPlaceholderSiteAreNotOffered()
    {
        const char *const pages[] = {"actionOnline_tutorial", "actionWebsite", "actionYouTube_tutorials",
                                     "actionSupport", "actionSuggest_a_new_feature"};
        makeWindow(false);
        // The checks below rest on the build having a placeholder for this site. If a build
        // carries a real address, this line fails first and names the cause.
        QVERIFY(isPlaceholderAddress(QUrl(Sites::address(Sites::Site::Product))));
        for (const char *name : pages)
            QVERIFY2(!window->findChild<QAction *>(name)->isVisible(), name);
        qApp->removeEventFilter(window.get());
        // Whether the menu entries are offered is settled while the window is built, so the site
        // is set between two windows. The old window goes before the new one is made, with its
        // filter taken off first.
        window.reset();
        QSettings().setValue(QStringLiteral("NoticeSites/Product"), QStringLiteral("https://www.tessaro-photo.net"));
        makeWindow(false);
        for (const char *name : pages)
            QVERIFY2(window->findChild<QAction *>(name)->isVisible(), name);
        // A real site alone does not bring the examples entry into the menu.
        QVERIFY(!form()->actionSamples->isVisible());
    }

    // The start screen's tutorial button is not shown while the tutorial page is a placeholder;
    // with a real site a click opens that page.
    void startScreenTutorialButtonFollowsTheSite()
    {
        // The placeholder round comes first because the settings are empty at the start of a case.
        // The second round stores the real site and then builds a new window.
        for (const bool real : {false, true}) {
            if (real)
                QSettings().setValue(QStringLiteral("NoticeSites/Product"), QStringLiteral("https://www.tessaro-photo.net"));
            if (window)
                qApp->removeEventFilter(window.get());
            window.reset();
            QVERIFY(makeWindow());
            // Only the current page of the view stack is visible, so the start page is put in
            // front before its button is asked about.
            window->viewLayout->setCurrentWidget(window->startupWidget);
            QVERIFY(window->startupWidget->isVisible());
            auto *button = window->startupWidget->findChild<QPushButton *>(QStringLiteral("sTutorialButton"));
            QVERIFY(button);
            QCOMPARE(button->isVisible(), real);
            if (!real)
                continue;
            QTest::mouseClick(button, Qt::LeftButton);
            // The first round leaves the loop body before any click, so exactly one address is
            // expected.
            QCOMPARE(urls.urls.size(), 1);
            QCOMPARE(urls.urls.first().host(), QStringLiteral("www.tessaro-photo.net"));
            QCOMPARE(urls.urls.first().path(), QStringLiteral("/tutorial.php"));
        }
    }

    // The colouring tip only points to its video: while that page is a placeholder the tip is not
    // shown; with a real site it is, with its button.
    void colouringTipFollowsTheSite()
    {
        // Selects the CPU renderer for this case; init sets the value back for the next one.
        AppConfig::instance().useGpu = false;
        for (const bool real : {false, true}) {
            if (real)
                QSettings().setValue(QStringLiteral("NoticeSites/Product"), QStringLiteral("https://www.tessaro-photo.net"));
            if (window)
                qApp->removeEventFilter(window.get());
            // The first round leaves a photo open in the colouring tool. It is closed before its
            // window goes, in the same order as in cleanup.
            closePhoto();
            window.reset();
            QVERIFY(makeWindow());
            QVERIFY(openPhoto());
            window->openTool(int(ToolMode::Coloring));
            // The tool opens in both rounds; only the tip depends on the site.
            QCOMPARE(Engine::instance()->mode(), int(ToolMode::Coloring));
            QCOMPARE(window->tutorialWidget->isVisible(), real);
            if (!real)
                continue;
            QVERIFY(window->tutorialWidget->text().endsWith(QStringLiteral("Watch the video.")));
            auto *video = window->tutorialWidget->findChild<QPushButton *>(QStringLiteral("videoButton"));
            QVERIFY(video && video->isVisible());
            QTest::mouseClick(video, Qt::LeftButton);
            QCOMPARE(urls.urls.size(), 1);
            QCOMPARE(urls.urls.first().path(), QStringLiteral("/kolorizaciya-foto.php"));
        }
    }

    // ---------------------------------------------------------------------------------------
    // Bakes.

    // The commands that bake the edits into the photo keep the window turning while the full
    // render runs: a timer due at once fires before the bake has replaced the edit state.
    void bakesKeepTheWindowTurning_data()
    {
        // Holds a tool mode to open, or -1 for turning the photo, which is a command of the window
        // and has no mode.
        QTest::addColumn<int>("command");
        QTest::newRow("denoise") << int(ToolMode::Denoise);
        QTest::newRow("colouring") << int(ToolMode::Coloring);
        QTest::newRow("background extraction") << int(ToolMode::FgExtract);
        QTest::newRow("turn") << -1;
    }
    void bakesKeepTheWindowTurning()
    {
        QFETCH(int, command);
        AppConfig::instance().useGpu = false;
        QSettings().setValue(QStringLiteral("MediaInfoDialog/Foreground Extraction"), true);
        QVERIFY(makeWindow(true));
        Document *doc = openPhoto();
        QVERIFY(doc);
        // Gives the bake an edit to take in, so that the state before and after it differ.
        doc->preset.exposure.value = 30;
        bool fired = false;
        bool bakedWhenFired = true;
        // A timer of 0 ms fires as soon as an event loop gets its turn. Nothing between here and
        // the command runs one, so it can fire only from inside the command. bakedWhenFired starts
        // as true, so a timer that never ran cannot look like a success.
        QTimer::singleShot(0, [&] {
            fired = true;
            bakedWhenFired = Engine::instance()->currentDocument()->preset.rasterized;
        });
        if (command < 0)
            window->rotateImage(90);
        else
            window->openTool(command);
        // The document is asked for again instead of using doc, so the check does not depend on
        // the old pointer lasting through the bake.
        QVERIFY(Engine::instance()->currentDocument()->preset.rasterized);
        QVERIFY(fired);
        QVERIFY(!bakedWhenFired);
    }

    // ---------------------------------------------------------------------------------------
    // Mode bar.

    void refusedCloseKeepsTheGroup()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        // Set on the engine and not through the window, so the mode bar still has Composition
        // checked. That is the button the refusal has to fall back to.
        engine->setMode(ToolMode::FgExtract);
        markExtractionWork();
        QSignalSpy retouch(form()->modePanel, &ModePanel::retouchButtonClicked);
        {
            DialogAnswerer keep(QStringLiteral("noButton"));
            QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
            QCOMPARE(keep.shown.size(), 1);
        }
        // The click checks the Retouch button at first; the refusal has to undo that and must not
        // tell the window that the group was chosen. Otherwise the bar would show one group while
        // the extraction is still open.
        QCOMPARE(retouch.count(), 0);
        QVERIFY(bar()->compositionButton->isChecked());
        QVERIFY(!bar()->retouchButton->isChecked());
        QCOMPARE(engine->mode(), int(ToolMode::FgExtract));
        // Takes the marked work away again, so that clean-up finds no extraction to ask about.
        engine->currentDocument()->preset.fgExtractPreset.rect = QRect();
    }

    void checkedGroupAsksAgain()
    {
        makeWindow();
        QVERIFY(openPhoto());
        QSignalSpy improvements(form()->modePanel, &ModePanel::improvementsButtonClicked);
        // The engine enters the curve tool while the bar still shows the improvements group. A
        // click on a button that is already checked changes no state, yet it must close the tool
        // and return to the group's page.
        Engine::instance()->setMode(ToolMode::Curve);
        QTest::mouseClick(bar()->improvementsButton, Qt::LeftButton);
        QCOMPARE(reports.count(toolReport(QStringLiteral("Curve"), QStringLiteral("No_Changed"))), 1);
        QTest::mouseClick(bar()->improvementsButton, Qt::LeftButton);
        // The second click finds nothing to close but counts as well: the signal follows the click
        // and not a change of the check mark.
        QCOMPARE(improvements.count(), 2);
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::ColorCorrection));
    }

    void groupButtonsAndBadge()
    {
        makeWindow(false);
        ModePanel *panel = form()->modePanel;
        // Switched on first, so that the off state checked below comes from the second call and
        // not from the way the window starts.
        panel->setGroupButtonsEnabled(true);
        panel->setGroupButtonsEnabled(false);
        QVERIFY(!bar()->saveButton->isEnabled());
        QVERIFY(!bar()->printButton->isEnabled());
        QVERIFY(!bar()->improvementsButton->isEnabled());
        // Batch processing does not belong to the buttons that wait for an open photo.
        QVERIFY(bar()->batchProcessingBtn->isEnabled());
        // The request for the badge is made, and the sticker still has to stay hidden.
        panel->onShowNewPlugin();
        QVERIFY(panel->pluginSticker()->isHidden());
        QVERIFY(bar()->improvementsButton->styleSheet().contains(
            QStringLiteral(":/styles/dark/resources/styles/dark/leftGroupButtonNormal.png")));
        QVERIFY(bar()->decorButton->styleSheet().contains(QStringLiteral("rightGroupButtonNoActive.png")));
    }

    void recheckFollowsTheModeTable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        // Mode numbers with the button that must be checked afterwards. The number is also the
        // name of the row, so a failure names the mode at once.
        const std::pair<int, const char *> rows[] = {
            {0, "improvementsButton"}, {1, "compositionButton"}, {9, "compositionButton"},
            {24, "compositionButton"}, {3, "effectsButton"},      {8, "effectsButton"},
            {25, "effectsButton"},     {11, "decorButton"},       {28, "decorButton"},
            {7, "retouchButton"},      {29, "retouchButton"},     {19, "retouchButton"},
            {26, "retouchButton"}};
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QString::number(row.first))) << row.first << QString::fromLatin1(row.second);
    }

    // 19 and 26 check nothing: the button checked before (Retouch here) stays.
    void recheckFollowsTheModeTable()
    {
        QFETCH(int, mode);
        QFETCH(QString, button);
        makeWindow(false);
        ModePanel *panel = form()->modePanel;
        bar()->retouchButton->setChecked(true);
        Engine::instance()->setMode(mode);
        QSignalSpy any(panel, &ModePanel::improvementsButtonClicked);
        // The check mark follows the engine's mode without the improvements signal. If it were
        // sent, the window would take the update for a click and leave the tool that is just being
        // shown.
        panel->syncCheckedButton();
        QVERIFY(panel->findChild<QPushButton *>(button)->isChecked());
        QCOMPARE(any.count(), 0);
    }

    // ---------------------------------------------------------------------------------------
    // Text page and media hint.

    void decorPageSwapsHistogramAndHeader()
    {
        makeWindow();
        DecorWidget *decor = window->decorWidget;
        form()->controlWidget->setEnabled(true);
        // Only the current page is changed, so the swap has to hang on the page itself and not on
        // a mode or a button. The second round shows that coming back works as often as wanted.
        for (int round = 0; round < 2; ++round) {
            window->controlLayout->setCurrentWidget(decor);
            QVERIFY(form()->histogramContainer->isHidden());
            QVERIFY(form()->toolHeader->isVisible());
            QCOMPARE(form()->toolHeader->caption(), QStringLiteral("TEXT AND FRAMES"));
            window->controlLayout->setCurrentWidget(window->colorCorrectionWidget);
            QVERIFY(!form()->histogramContainer->isHidden());
            QVERIFY(form()->toolHeader->isHidden());
        }
        QSignalSpy frame(decor, &DecorWidget::frameButtonClicked);
        const int mode = Engine::instance()->mode();
        window->controlLayout->setCurrentWidget(decor);
        // The button only asks for frames by its signal. The page and the mode stay as they were,
        // which leaves the decision to whoever receives it.
        QTest::mouseClick(decor->form()->frameButton, Qt::LeftButton);
        QCOMPARE(frame.count(), 1);
        QCOMPARE(Engine::instance()->mode(), mode);
        QCOMPARE(page(), static_cast<QWidget *>(decor));
    }

    void mediaHint()
    {
        {
            // On the build's placeholder site the video link is not offered.
            MediaWidgetArrow placeholder;
            // This hint is built on its own, before a site is stored and before there is a window,
            // so it sees the build's own address.
            QVERIFY(placeholder.form()->label_3->isHidden());
        }
        // A real site: the build's placeholder pages are never opened.
        QSettings().setValue(QStringLiteral("NoticeSites/Product"), QStringLiteral("https://www.tessaro-photo.net"));
        makeWindow();
        MediaWidgetArrow *hint = window->mediaWidgetArrow;
        // The animation shows a black-and-white print, then the colorizer's result.
        QMovie *movie = hint->animation();
        // A hidden hint plays nothing: the hint lives all session long.
        QVERIFY(hint->isHidden());
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(movie->isValid());
        QVERIFY(movie->frameCount() > 2);
        QVERIFY(movie->jumpToFrame(0));
        QCOMPARE(movie->frameRect().size(), QSize(267, 152));
        // Gives the mean saturation of a frame on Qt's scale of 0 to 255. Grey pixels count as 0,
        // so a black-and-white print stays close to 0 even if compression left a little colour.
        // The movie does not run, and the frames are stepped through by hand.
        const auto saturation = [movie](int frame) {
            movie->jumpToFrame(frame);
            const QImage image = movie->currentImage().convertToFormat(QImage::Format_RGB32);
            double sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += QColor(image.pixel(x, y)).hsvSaturation();
            return sum / (image.width() * image.height());
        };
        QVERIFY(saturation(0) < 10);
        // Which frame shows the most colour is left open; it is enough that one after the first is
        // clearly coloured.
        double most = 0;
        for (int frame = 1; frame < movie->frameCount(); ++frame)
            most = std::max(most, saturation(frame));
        QVERIFY(most > 60);

        auto *target = new QPushButton(QStringLiteral("Colorize"), form()->controlWidget);
        target->setGeometry(300, 200, 120, 42);
        target->show();
        hint->showNear(target);
        QVERIFY(hint->isVisible());
        QCOMPARE(movie->state(), QMovie::Running);
        const QPoint at = window->mapFromGlobal(target->mapToGlobal(QPoint()));
        // The hint stands left of the button with a gap of 20, and its top lies 22 above the
        // button's middle. For a button at y 200 that is 42 high, this gives 200 + 21 - 22 = 199.
        // Both positions are in the window's coordinates.
        QCOMPARE(hint->pos(), QPoint(at.x() - hint->width() - 20, at.y() + 42 / 2 - 22));

        // Drawn with the program's style sheet, the bubble's arrow points at the button's middle:
        // its tip is the rightmost column of the orange outline.
        QFile style(QStringLiteral(":/styles/dark/resources/styles/dark/dark.css"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        // The style sheet is put on for the picture only and taken off again, so the checks
        // further down run on the hint as the window made it.
        hint->setStyleSheet(QString::fromUtf8(style.readAll()));
        const QImage shot = hint->grab().toImage().convertToFormat(QImage::Format_RGB32);
        hint->setStyleSheet(QString());
        QPoint tip(-1, -1);
        // Goes through the columns from the right and stops at the first one with an orange pixel,
        // meaning strong red that is well above blue. The mean of the matching rows is the height
        // of the tip: rows 21, 22 and 23 give 22. Without any orange the tip stays at -1 and the
        // next check fails.
        for (int x = shot.width() - 1; x >= 0 && tip.x() < 0; --x) {
            int rows = 0, sum = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c(shot.pixel(x, y));
                if (c.red() > 180 && c.red() - c.blue() > 100) {
                    sum += y;
                    ++rows;
                }
            }
            if (rows)
                tip = QPoint(x, sum / rows);
        }
        QVERIFY(tip.x() > hint->width() - 10);
        const QPoint tipInWindow = window->mapFromGlobal(hint->mapToGlobal(tip));
        QVERIFY2(std::abs(tipInWindow.y() - (at.y() + 42 / 2)) <= 3,
                 qPrintable(QStringLiteral("the arrow points at y %1, the button's middle is at %2")
                                .arg(tipInWindow.y())
                                .arg(at.y() + 21)));
        // The limit of 30 comes from the gap of 20 between the hint and the button and the 10
        // pixels that the tip may lie inside the hint's right edge.
        QVERIFY(tipInWindow.x() < at.x() && tipInWindow.x() > at.x() - 30);

        // Moving the target moves the hint.
        target->move(320, 260);
        const QPoint moved = window->mapFromGlobal(target->mapToGlobal(QPoint()));
        // showNear is not called again, so the hint has to notice the move of its target by
        // itself.
        QCOMPARE(hint->pos(), QPoint(moved.x() - hint->width() - 20, moved.y() + 21 - 22));

        // The clicks of QTest do not move the mouse pointer. It is placed by hand before each one,
        // so that code asking for the pointer's position gets the same answer as the event.
        QCursor::setPos(hint->form()->label_3->mapToGlobal(QPoint(5, 5)));
        QTest::mouseClick(hint->form()->label_3, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // The address may arrive some time after the click, so this waits for it instead of
        // comparing at once.
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 20000);
        const QString address = urls.urls.first().toString();
        QVERIFY(address.startsWith(QStringLiteral("https://")));
        QVERIFY(address.endsWith(Engine::instance()->utmCampaign() + QStringLiteral("#video")));
        QVERIFY(hint->isVisible());
        // Opening the video is not a dismissal: the hint stays, and the key that keeps it away is
        // not written.
        QVERIFY(!QSettings().contains(QStringLiteral("MediaWidgetArrow")));

        // A press inside does nothing; a press outside hides it for good.
        QCursor::setPos(hint->mapToGlobal(QPoint(50, 100)));
        // Pressed and released on the picture, inside the bubble, to show that not every press
        // dismisses it.
        QTest::mousePress(hint->form()->media, Qt::LeftButton);
        QTest::mouseRelease(hint->form()->media, Qt::LeftButton);
        QVERIFY(hint->isVisible());
        QCursor::setPos(form()->histogram->mapToGlobal(QPoint(3, 3)));
        QTest::mouseClick(form()->histogram, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QVERIFY(hint->isHidden());
        QCOMPARE(movie->state(), QMovie::NotRunning);
        // Dismissing does three things together: it hides the hint, stops the animation and stores
        // the key that remembers it.
        QCOMPARE(QSettings().value(QStringLiteral("MediaWidgetArrow")).toBool(), true);

        // Forgets the dismissal just stored, so that the hint can be shown a second time for the
        // next check.
        QSettings().clear();
        hint->showNear(target);
        QCursor::setPos(hint->form()->label_2->mapToGlobal(QPoint(5, 5)));
        QTest::mouseClick(hint->form()->label_2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(hint->isHidden());
        // The bubble's own label_2 dismisses the hint in the same lasting way as a press outside.
        QVERIFY(QSettings().contains(QStringLiteral("MediaWidgetArrow")));

        // The target going away leaves the hint with nothing to follow.
        delete target;
        // There is nothing to compare here. The call has to return without touching the deleted
        // button, so the hint must have noticed that its target is gone.
        hint->placeLeftOf();
    }

    // ---------------------------------------------------------------------------------------
    // Switching.

    void modeSlotLeavesTheOpenTool()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->openTool(ToolMode::Curve);
        QCOMPARE(engine->mode(), int(ToolMode::Curve));
        QCOMPARE(page(), static_cast<QWidget *>(window->curveWidget));
        // Opening the curve tool may have sent reports of its own, and first() below must be the
        // one for leaving it.
        reports.clear();
        window->openTool(ToolMode::Vignetting);
        // An untouched tool reports that nothing was changed, and it does so before the next one
        // opens. The new tool belongs to the Composition group, so that button gets checked, and
        // the preferences stay closed while a tool is open.
        QCOMPARE(reports.first(), toolReport(QStringLiteral("Curve"), QStringLiteral("No_Changed")));
        QCOMPARE(engine->mode(), int(ToolMode::Vignetting));
        QCOMPARE(page(), static_cast<QWidget *>(window->vignettingWidget));
        QVERIFY(bar()->compositionButton->isChecked());
        QVERIFY(!form()->actionPreferencese->isEnabled());
    }

    // The engine's tool requests reach the window's one mode table: each tool opens on its page.
    void toolRequestsOpenTheirTool()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        const std::pair<int, QWidget *> tools[] = {
            {ToolMode::Crop, window->cropWidget},         {ToolMode::Geometry, window->geometryWidget},
            {ToolMode::Vignetting, window->vignettingWidget}, {ToolMode::Curve, window->curveWidget},
            {ToolMode::Lut, window->lutWidget},           {ToolMode::Tone, window->toneWidget},
            {ToolMode::Grain, window->grainWidget},       {ToolMode::Sunrays, window->sunraysWidget},
            {ToolMode::Label, window->labelWidget},
        };
        // The requests follow each other without any closing in between, so each one also shows
        // that the tool before it is left properly.
        for (const auto &tool : tools) {
            emit engine->toolRequested(tool.first);
            QCOMPARE(engine->mode(), tool.first);
            QCOMPARE(page(), tool.second);
        }
        // A request that is not a tool mode: it asks for a part of the colour correction page, and
        // the engine ends in that page's mode.
        emit engine->toolRequested(ToolRequest::SharpnessTab);
        QCOMPARE(engine->mode(), int(ToolMode::ColorCorrection));
    }

    // Each tool goes back to the page it belongs to and not to the page that was open before it.
    // Only the catalogue of effects ends in colour correction.
    void completionsReturnToTheirHub_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("after");
        QTest::newRow("grain") << int(ToolMode::Grain) << int(ToolMode::EffectsMenu);
        QTest::newRow("toning") << int(ToolMode::Tone) << int(ToolMode::EffectsMenu);
        QTest::newRow("sun rays") << int(ToolMode::Sunrays) << int(ToolMode::EffectsMenu);
        QTest::newRow("catalogue") << int(ToolMode::Effects) << int(ToolMode::ColorCorrection);
        QTest::newRow("text") << int(ToolMode::Label) << int(ToolMode::Decor);
        QTest::newRow("curves") << int(ToolMode::Curve) << int(ToolMode::Composition);
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval) << int(ToolMode::Retouch);
    }

    void completionsReturnToTheirHub()
    {
        QFETCH(int, mode);
        QFETCH(int, after);
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        // Only the engine's mode is set here, not the page. The right page at the end is therefore
        // the work of the completion handler.
        engine->setMode(mode);
        // A mode without a case here sends nothing, and the engine would simply stay in it. A new
        // row in the table needs its line here.
        switch (mode) {
        case ToolMode::Grain: emit window->grainWidget->completeButtonClicked(); break;
        case ToolMode::Tone: emit window->toneWidget->completeButtonClicked(); break;
        case ToolMode::Sunrays: emit window->sunraysWidget->completeButtonClicked(); break;
        case ToolMode::Effects: emit window->effectsWidget->completeButtonClicked(); break;
        case ToolMode::Label: emit window->labelWidget->completeButtonClicked(); break;
        case ToolMode::Curve: emit window->curveWidget->completeButtonClicked(); break;
        case ToolMode::SpotRemoval: emit window->spotRemovalWidget->completeButtonClicked(); break;
        }
        QCOMPARE(engine->mode(), after);
        // Holds the pages for the modes the table names as results. value() gives null for any
        // other mode, which fails the comparison.
        const QMap<int, QWidget *> pages{{ToolMode::EffectsMenu, window->effectsMenuWidget},
                                         {ToolMode::ColorCorrection, window->colorCorrectionWidget},
                                         {ToolMode::Decor, window->decorWidget},
                                         {ToolMode::Composition, window->compositionWidget},
                                         {ToolMode::Retouch, window->retouchWidget}};
        QCOMPARE(page(), pages.value(after));
    }

    void groupsOpenTheirPages()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->openTool(ToolMode::Effects);
        QCOMPARE(engine->mode(), int(ToolMode::Effects));
        QCOMPARE(page(), static_cast<QWidget *>(window->effectsWidget));
        QVERIFY(window->categoryPopup->isVisible());
        // Asking for the effects group while the catalogue is already open has to leave both the
        // catalogue and its popup alone.
        window->modeEffectsMenuActivate();
        QCOMPARE(engine->mode(), int(ToolMode::Effects));
        QVERIFY(window->categoryPopup->isVisible());
        window->openTool(ToolMode::Label);
        QCOMPARE(engine->mode(), int(ToolMode::Label));
        QCOMPARE(page(), static_cast<QWidget *>(window->labelWidget));
        // The popup belongs to the window and not to the page, so changing the page does not hide
        // it by itself; leaving the catalogue has to do that.
        QVERIFY(window->categoryPopup->isHidden());
        QVERIFY(bar()->decorButton->isChecked());
        window->openTool(ToolMode::Grain);
        QCOMPARE(engine->mode(), int(ToolMode::Grain));
        QCOMPARE(page(), static_cast<QWidget *>(window->grainWidget));
        QVERIFY(bar()->effectsButton->isChecked());
        window->modeCCSharpnessActivate();
        QCOMPARE(engine->mode(), int(ToolMode::ColorCorrection));
        QCOMPARE(page(), static_cast<QWidget *>(window->colorCorrectionWidget));
        QVERIFY(bar()->improvementsButton->isChecked());
        // The untouched grain tool is closed on the way to colour correction, and its leaving is
        // reported exactly once.
        QCOMPARE(reports.count(toolReport(QStringLiteral("Grain"), QStringLiteral("No_Changed"))), 1);
    }

    void portraitSlotOpensThePortraitPage()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->openTool(ToolMode::Curve);
        // Sent while the curve tool is open, so the request has to close that tool, change the
        // group to Retouch and bring up the page.
        emit engine->toolRequested(ToolMode::Glamour);
        QCOMPARE(engine->mode(), int(ToolMode::Glamour));
        QCOMPARE(page(), static_cast<QWidget *>(window->glamourWidget));
        QVERIFY(bar()->retouchButton->isChecked());
    }

    void reshapingSlotOpensItsPage()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->openTool(ToolMode::Curve);
        // The same way in as for the portrait page: a request from the engine over an open tool,
        // which also moves the check mark to Retouch.
        emit engine->toolRequested(ToolMode::FacePlastic);
        QCOMPARE(engine->mode(), int(ToolMode::FacePlastic));
        QCOMPARE(page(), static_cast<QWidget *>(window->facePlasticWidget));
        QVERIFY(bar()->retouchButton->isChecked());
    }

    // Leaving red eyes zooms back out unless the user changed the zoom meanwhile.
    void redEyesGiveTheZoomBack()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        RedEyesWidget *eyes = window->redEyesWidget;
        engine->setMode(ToolMode::RedEyes);
        engine->setScale(2.0f);
        // The fields are filled by hand as if the tool itself had zoomed from 0.5 to the present
        // scale. Because the scale after the zoom equals the one in the document, nobody has
        // zoomed since, and leaving may go back to 0.5.
        eyes->scaleBeforeZoom = 0.5f;
        eyes->scaleAfterZoom = engine->currentDocument()->viewScale;
        eyes->scrollBarsHidden = true;
        QVERIFY(window->closeCurrMode(true));
        QCOMPARE(engine->mode(), int(ToolMode::Retouch));
        QCOMPARE(engine->currentDocument()->viewScale, 0.5f);
        QVERIFY(form()->horizontalViewScrollBar->isHidden());

        engine->setMode(ToolMode::RedEyes);
        engine->setScale(2.0f);
        // Now the remembered scale of 3 differs from the document's 2, as after a zoom by the
        // user, and the view has to stay at 2. This time the tool is left by its completion
        // signal, so both ways out follow the same rule.
        eyes->scaleAfterZoom = 3.0f;
        emit eyes->completeButtonClicked();
        QCOMPARE(engine->currentDocument()->viewScale, 2.0f);
    }

    void markerBoxesSetThePreferences()
    {
        makeWindow(false);
        emit window->spotRemovalWidget->markersChanged(true);
        // The signal and the preference have opposite senses: true from the panel stores false.
        // The healing brush works the same way but has a preference of its own.
        QVERIFY(!AppConfig::instance().spotRemovalMarkers);
        emit window->healingBrushWidget->markersChanged(false);
        QVERIFY(AppConfig::instance().healingBrushMarkers);
        emit window->spotRemovalWidget->markersChanged(false);
        QVERIFY(AppConfig::instance().spotRemovalMarkers);
    }

    // Applying a crop of the whole image is no crop.
    void cropCompletionMarksCropping_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("cropped");
        // The rectangle equals the size of the default photo, 400 by 300. A change of that default
        // in openPhoto has to be followed here.
        QTest::newRow("whole") << QRectF(0, 0, 400, 300) << false;
        QTest::newRow("part") << QRectF(20, 10, 200, 150) << true;
    }

    void cropCompletionMarksCropping()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, cropped);
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::Crop);
        // setMode does not choose the page, so the crop panel is put in front by hand before its
        // completion signal is sent.
        window->controlLayout->setCurrentWidget(window->cropWidget);
        doc->preset.cropPreset.rect = rect;
        emit window->cropWidget->completeButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QCOMPARE(page(), static_cast<QWidget *>(window->compositionWidget));
        QCOMPARE(engine->currentDocument()->preset.croped, cropped);
    }

    void languageAndLabelButtons()
    {
        makeWindow(false);
        // Checks a wrong language by hand, which the update has to take back. The expected entry
        // is fixed, so the case depends on a build whose language is English.
        form()->actionFrancais->setChecked(true);
        window->updateLanguageActions();
        QCOMPARE(uiLanguage(), BuildInfo::uiLanguage());
        QVERIFY(form()->actionEnglish->isChecked());
        QVERIFY(!form()->actionFrancais->isChecked());

        Document *doc = openPhoto();
        QVERIFY(doc);
        // A text exists but none is selected, and the enabled button has to be switched off again.
        // With the first text selected it comes back on, so the selection decides and not the
        // number of texts.
        doc->preset.labelPresets.append(LabelPreset());
        window->labelWidget->setDeleteButtonEnabled(true);
        window->checkLabelButtons();
        QVERIFY(!window->labelWidget->form()->deleteButton->isEnabled());
        TestTools::tools()->label()->selectedIndex = 0;
        window->checkLabelButtons();
        QVERIFY(window->labelWidget->form()->deleteButton->isEnabled());
        // The text tool is shared by all cases, and a selection left behind would point at a text
        // the next photo does not have.
        TestTools::tools()->label()->resetSelection();
    }

    // ---------------------------------------------------------------------------------------
    // Closing and Return.

    void closingWithoutAPhoto()
    {
        makeWindow();
        window->tutorialWidget->show();
        // With no photo there is no tool to leave. The call still returns true, since nothing
        // stands in the way, but it does not hide the tip and sends no report.
        QVERIFY(window->closeCurrMode(true));
        QVERIFY(window->tutorialWidget->isVisible());
        QVERIFY(reports.isEmpty());
    }

    void changedToolReportsApply()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        window->openTool(ToolMode::Vignetting);
        // Changed after the tool was opened, so the preset differs from the state at the start,
        // and the report says Apply instead of No_Changed.
        doc->preset.vignettingPreset.amount = 40;
        window->tutorialWidget->show();
        QVERIFY(window->closeCurrMode(true));
        QCOMPARE(reports.last(), toolReport(QStringLiteral("Vignetting"), QStringLiteral("Apply")));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::Composition));
        QVERIFY(window->tutorialWidget->isHidden());

        window->openTool(ToolMode::Lut);
        // The panel remembers that the table came from a file, and this becomes the third field of
        // the report. The opacity is changed as well, since only a change is reported as applied.
        window->lutWidget->fromFile = true;
        doc->preset.lutPreset.opacity = 55;
        QVERIFY(window->closeCurrMode(true));
        QCOMPARE(reports.last(), toolReport(QStringLiteral("Lut"), QStringLiteral("Apply"), QStringLiteral("From_File")));
    }

    void denoiseAtZeroCancels()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        window->controlLayout->setCurrentWidget(window->denoiseWidget);
        // The engine's mode is set directly in this case, so the backup that the panel returns to
        // on cancelling is taken by hand, before anything changes.
        window->denoiseWidget->backupPreset();
        engine->setMode(ToolMode::Denoise);
        QSignalSpy completions(window->denoiseWidget, &DenoiseWidget::completeButtonClicked);
        QVERIFY(window->closeCurrMode(true));
        QCOMPARE(completions.size(), 1);
        // The signal's argument tells whether the tool was cancelled. A strength of 0 has no
        // effect on the photo, so leaving counts as cancelling and denoiseUsed stays off.
        QCOMPARE(completions.at(0).at(0).toBool(), true);
        QVERIFY(!engine->currentDocument()->preset.denoiseUsed);
        QCOMPARE(engine->mode(), int(ToolMode::Composition));

        engine->setMode(ToolMode::Denoise);
        // With a strength of 30 the same way out applies the tool: the argument is false, the
        // photo is marked as denoised and the report says Apply.
        engine->currentDocument()->preset.denoisePreset.strength = 30;
        QVERIFY(window->closeCurrMode(true));
        QCOMPARE(completions.size(), 2);
        QCOMPARE(completions.at(1).at(0).toBool(), false);
        QVERIFY(engine->currentDocument()->preset.denoiseUsed);
        QCOMPARE(reports.last(), toolReport(QStringLiteral("Denoise"), QStringLiteral("Apply")));
    }

    void refusedExtractionChangesNothing()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::FgExtract);
        window->controlLayout->setCurrentWidget(window->fgExtractWidget);
        markExtractionWork();
        window->tutorialWidget->show();
        {
            DialogAnswerer keep(QStringLiteral("noButton"));
            // False means that the user chose to stay. Callers have to stop there, and the mode,
            // the page and the tip must all be as before.
            QVERIFY(!window->closeCurrMode(true));
            QCOMPARE(keep.shown.size(), 1);
        }
        QCOMPARE(engine->mode(), int(ToolMode::FgExtract));
        QCOMPARE(page(), static_cast<QWidget *>(window->fgExtractWidget));
        QVERIFY(window->tutorialWidget->isVisible());
        // Without asking (a reset) the extraction is discarded.
        QVERIFY(window->closeCurrMode(false));
        // The argument false skips the question. The work marked above is still there, but it is
        // thrown away and not baked in, so the extraction does not count as used.
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QVERIFY(!engine->currentDocument()->preset.fgExtractUsed);
    }

    // Rows with the same mode twice are those where Return must do nothing: the group pages, the
    // catalogue and the text tool. The others close to the page their tool belongs to.
    void returnKey_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("after");
        QTest::newRow("curves") << int(ToolMode::Curve) << int(ToolMode::Composition);
        QTest::newRow("grain") << int(ToolMode::Grain) << int(ToolMode::EffectsMenu);
        QTest::newRow("colour correction") << int(ToolMode::ColorCorrection) << int(ToolMode::ColorCorrection);
        QTest::newRow("catalogue") << int(ToolMode::Effects) << int(ToolMode::Effects);
        QTest::newRow("text") << int(ToolMode::Label) << int(ToolMode::Label);
        QTest::newRow("tools hub") << int(ToolMode::Composition) << int(ToolMode::Composition);
        QTest::newRow("effects hub") << int(ToolMode::EffectsMenu) << int(ToolMode::EffectsMenu);
    }

    void returnKey()
    {
        QFETCH(int, mode);
        QFETCH(int, after);
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        // In a spin box or a plain-text edit Return stays there.
        QDoubleSpinBox spin;
        QPlainTextEdit text;
        // The handler is called directly with the widget as the receiver, so neither widget has to
        // be shown or focused. Both need the key themselves, to take over a number or to start a
        // new line.
        for (QObject *receiver : {static_cast<QObject *>(&spin), static_cast<QObject *>(&text)}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            window->handleKeyPress(&key, receiver);
            QCOMPARE(engine->mode(), mode);
        }
        pressKey(window->cpuView, Qt::Key_Return);
        QCOMPARE(engine->mode(), after);
        // Closing the tool with Return is reported once, no matter how many places see the key on
        // its way.
        if (mode != after)
            QCOMPARE(reports.size(), 1);
    }

    // Leaving clipart drops the selection; Return applies it and keeps the selection.
    void clipartSelectionResetOnCloseOnly()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->enterClipartFromCatalog();
        QCOMPARE(engine->mode(), int(ToolMode::Clipart));
        QCOMPARE(page(), static_cast<QWidget *>(window->clipartWidget));
        // Only the index is set; there is no clipart in the photo. It serves as a mark to see
        // which way of leaving resets it.
        TestTools::tools()->clipart()->currSelection = 2;
        pressKey(window->cpuView, Qt::Key_Return);
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QCOMPARE(TestTools::tools()->clipart()->currSelection, 2);

        window->enterClipartFromCatalog();
        QVERIFY(window->closeCurrMode(true));
        // -1 stands for no selection.
        QCOMPARE(TestTools::tools()->clipart()->currSelection, -1);
        QCOMPARE(reports.last(), toolReport(QStringLiteral("Clipart"), QStringLiteral("No_Changed")));
    }

    // A picture from a file that was not chosen leaves mode and page as they were.
    void clipartFromFileCancelled()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        window->modeCompositionActivate();
        // The chooser is replaced so that no file dialog opens. An empty name is what a cancelled
        // dialog gives back, so the panel has to be asked before mode and page are changed.
        window->clipartWidget->chooseFile = [](const QString &, const QString &) { return QString(); };
        window->enterClipartFromFile();
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QCOMPARE(page(), static_cast<QWidget *>(window->compositionWidget));
        const QString picture = QDir::temp().filePath(QStringLiteral("tessaro_clipart_pick.png"));
        QVERIFY(TestSupport::gradientImage(8, 8).save(picture));
        // The picture is captured by value, so the function stays valid even if the panel calls it
        // after this case has left the scope.
        window->clipartWidget->chooseFile = [picture](const QString &, const QString &) { return picture; };
        window->enterClipartFromFile();
        QCOMPARE(engine->mode(), int(ToolMode::Clipart));
        QCOMPARE(page(), static_cast<QWidget *>(window->clipartWidget));
    }

    void returnInExtractionAdvances()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::FgExtract);
        // Object and background strokes, so the first step has nothing to ask.
        QImage &lines = engine->currentDocument()->preset.fgExtractPreset.lines;
        lines = QImage(40, 30, QImage::Format_ARGB32);
        // A new QImage has undefined content, so it is cleared before the two strokes are drawn:
        // pure green marks the object and pure red the background.
        lines.fill(Qt::transparent);
        lines.setPixelColor(5, 5, QColor(0, 255, 0));
        lines.setPixelColor(30, 20, QColor(255, 0, 0));
        pressKey(window->cpuView, Qt::Key_Enter);
        // In the extraction the key moves to the next step instead of closing the tool, so the
        // mode stays. Key_Enter is sent here and Key_Return in the other cases, as both have to
        // work.
        QCOMPARE(window->fgExtractWidget->step(), 1);
        QCOMPARE(engine->mode(), int(ToolMode::FgExtract));
    }

    void otherKeysReachTheTool()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        KeyRecorder recorder;
        // Put in place of the real text tool before the mode is set, so the router finds the
        // recorder when the key arrives.
        TestTools::router()->setCanvasTool(ToolMode::Label, &recorder);
        engine->setMode(ToolMode::Label);
        pressKey(window->cpuView, Qt::Key_Delete);
        // Taken out before the comparison, not after it. QCOMPARE returns at once on failure, and
        // the router would be left with a pointer to a recorder that no longer exists.
        TestTools::router()->setCanvasTool(ToolMode::Label, nullptr);
        QCOMPARE(recorder.keys, QList<int>{Qt::Key_Delete});
    }

    void cancelRestoresTheBackup_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("after");
        QTest::newRow("LUT") << 0 << int(ToolMode::Composition);
        QTest::newRow("toning") << 1 << int(ToolMode::EffectsMenu);
        QTest::newRow("effects") << 2 << int(ToolMode::ColorCorrection);
    }

    void cancelRestoresTheBackup()
    {
        QFETCH(int, tool);
        QFETCH(int, after);
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        // A copy and not a reference, so the changes made below do not reach it.
        const Preset opening = doc->preset;
        engine->setMode(tool == 0 ? ToolMode::Lut : tool == 1 ? ToolMode::Tone : ToolMode::Effects);
        // All three panels get the backup, though only the one chosen by the row is used. Normally
        // a panel takes it when it is opened, which this case skips.
        window->lutWidget->backup = opening;
        window->toneWidget->backup = opening;
        window->effectsWidget->backup = opening;
        engine->addToHistory();
        // One value belongs to the tool and one does not. Cancelling has to bring back the whole
        // edit state and not only the tool's own part.
        doc->preset.contrast.value = 33;
        doc->preset.lutPreset.opacity = 70;
        const int entries = doc->history.size();
        if (tool == 0)
            emit window->lutWidget->cancel();
        else if (tool == 1)
            emit window->toneWidget->cancel();
        else
            emit window->effectsWidget->cancel();
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.contrast.value, opening.contrast.value);
        QCOMPARE(doc->preset.lutPreset.opacity, opening.lutPreset.opacity);
        QCOMPARE(engine->mode(), after);
        // Cancelling must not leave a history entry of its own. The effects row is left out of
        // this comparison.
        if (tool != 2)
            QCOMPARE(doc->history.size(), entries);
        // History must be running again after the cancel, or later edits could not be undone.
        QVERIFY(engine->historyEnabled);
    }

    // ---------------------------------------------------------------------------------------
    // Edit-state sync.

    void returnToOriginal_data()
    {
        // The whole image and an empty rectangle both mean that nothing is cropped. A baked part
        // enables the command by itself, since the photo is then changed even though the preset
        // looks untouched.
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<bool>("regions");
        QTest::addColumn<bool>("transform");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("whole image") << QRectF(0, 0, 400, 300) << false << false << false;
        QTest::newRow("0 x 0") << QRectF(0, 0, 0, 0) << false << false << false;
        QTest::newRow("cropped") << QRectF(10, 10, 200, 100) << false << false << true;
        QTest::newRow("regions baked") << QRectF(0, 0, 0, 0) << true << false << true;
        QTest::newRow("transform baked") << QRectF(0, 0, 400, 300) << false << true << true;
    }

    void returnToOriginal()
    {
        QFETCH(QRectF, crop);
        QFETCH(bool, regions);
        QFETCH(bool, transform);
        QFETCH(bool, enabled);
        makeWindow(false);
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        // These flags belong to the shared engine and not to the photo; closePhoto sets them back
        // after the case.
        engine->regionsBaked = regions;
        engine->transformBaked = transform;
        doc->preset.cropPreset.rect = crop;
        window->checkResetButton();
        QCOMPARE(form()->actionReturn_to_original->isEnabled(), enabled);
        QCOMPARE(viewBar()->resetButton->isEnabled(), enabled);
        // The crop part is put back after the comparison.
        QCOMPARE(doc->preset.cropPreset.rect, crop);
    }

    void historyButtons()
    {
        makeWindow(false);
        Document *doc = openPhoto();
        QVERIFY(doc);
        // Three equal states are enough, as only the position counts. At 0 there is nothing before
        // it and only redo is possible; at 2, the last of three, only undo is. The menu entries
        // and the buttons of the view bar must agree.
        doc->history = QVector<Preset>(3, doc->preset);
        doc->historyPos = 0;
        window->checkHistoryButtons();
        QVERIFY(!form()->actionUndo->isEnabled() && !viewBar()->undoButton->isEnabled());
        QVERIFY(form()->actionRedo->isEnabled() && viewBar()->redoButton->isEnabled());
        doc->historyPos = 2;
        window->checkHistoryButtons();
        QVERIFY(form()->actionUndo->isEnabled() && viewBar()->undoButton->isEnabled());
        QVERIFY(!form()->actionRedo->isEnabled() && !viewBar()->redoButton->isEnabled());
    }

    void resetAsksFirst()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        window->openTool(ToolMode::Curve);
        doc->preset.contrast.value = 25;
        {
            DialogAnswerer no(QStringLiteral("noButton"));
            window->reset();
            QVERIFY(no.shown.join(QString()).contains(QStringLiteral("Reset all changes?")));
        }
        // After a no, both the edit and the open tool are left alone, so the question has to come
        // before the tool is closed.
        QCOMPARE(doc->preset.contrast.value, 25);
        QCOMPARE(engine->mode(), int(ToolMode::Curve));
        {
            DialogAnswerer yes(QStringLiteral("yesButton"));
            window->reset();
        }
        // The document is fetched again after the reset, so that the comparison does not rest on
        // the earlier pointer. A yes also closes the curve tool, and with nothing left to undo the
        // command switches itself off.
        doc = engine->currentDocument();
        QCOMPARE(doc->preset.contrast.value, doc->initialPreset.contrast.value);
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QVERIFY(!form()->actionReturn_to_original->isEnabled());
    }

    // A reset discards the background extraction without its question.
    void resetLeavesTheExtractionWithoutAsking()
    {
        makeWindow();
        QVERIFY(openPhoto());
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::FgExtract);
        markExtractionWork();
        {
            DialogAnswerer yes(QStringLiteral("yesButton"));
            window->reset();
            // Only the reset's own question.
            QCOMPARE(yes.shown.size(), 1);
        }
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
    }

    void resetInTheCatalogueUpdatesItsBackups()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::Effects);
        doc->preset.contrast.value = 40;
        window->effectsWidget->backup = doc->preset;
        // The catalogue keeps two copies of the edit state: the one that cancelling returns to and
        // the one that the strength is worked out from. If a reset left them alone, the contrast
        // of 40 would come back with the next cancel or move of the strength.
        window->effectsWidget->strengthBase = doc->preset;
        DialogAnswerer yes(QStringLiteral("yesButton"));
        window->reset();
        doc = engine->currentDocument();
        QCOMPARE(window->effectsWidget->backup.contrast.value, doc->initialPreset.contrast.value);
        QCOMPARE(window->effectsWidget->strengthBase.contrast.value, doc->initialPreset.contrast.value);
    }

    void readPresetRefreshesTheBeforeView()
    {
        makeWindow(false);
        Document *doc = openPhoto();
        QVERIFY(doc);
        doc->beforePreset.contrast.value = 77;
        Preset preset = doc->preset;
        // The preset is passed as a variable of its own because the call writes to it: afterwards
        // it carries the engine's current mode. The strange contrast of 77 in the before view has
        // to give way to the photo's opening state.
        window->readPreset(preset);
        QVERIFY(doc->beforePreset.isEqual(doc->initialPreset));
        QCOMPARE(preset.mode, Engine::instance()->mode());
    }

    // ---------------------------------------------------------------------------------------
    // The window driven by the user.

    void userDrivesTheWindow()
    {
        makeWindow();
        Document *doc = openPhoto();
        QVERIFY(doc);
        Engine *engine = Engine::instance();

        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->compositionWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Retouch));
        // The text and effects groups do not stop at a page of buttons when clicked: they go
        // straight to the text tool and to the catalogue.
        QTest::mouseClick(bar()->decorButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->labelWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Label));
        QTest::mouseClick(bar()->effectsButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->effectsWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Effects));
        QTest::mouseClick(bar()->improvementsButton, Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->colorCorrectionWidget));
        QCOMPARE(engine->mode(), int(ToolMode::ColorCorrection));

        // A tool opened from the Tools page, applied with Return on the view.
        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        emit window->compositionWidget->curveButtonClicked();
        QCOMPARE(page(), static_cast<QWidget *>(window->curveWidget));
        // keyClick goes to the named widget, but the view is given the focus as well, as it would
        // have after a user's click.
        window->cpuView->setFocus();
        QTest::keyClick(window->cpuView, Qt::Key_Return);
        QCOMPARE(page(), static_cast<QWidget *>(window->compositionWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QCOMPARE(reports.count(toolReport(QStringLiteral("Curve"), QStringLiteral("No_Changed"))), 1);

        // Typing into the zoom box zooms.
        QDoubleSpinBox *box = viewBar()->zoomSpinBox;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("50"));
        // No Return is sent this time, so the box has to act while it is being typed into.
        QCOMPARE(engine->currentDocument()->viewScale, 0.5f);

        // A change, then Ctrl+Z undoes it.
        doc = engine->currentDocument();
        // Records the present state first, so the second call adds exactly one entry, the one with
        // the contrast of 12.
        engine->addToHistory();
        const int before = doc->historyPos;
        doc->preset.contrast.value = 12;
        engine->addToHistory();
        QCOMPARE(doc->historyPos, before + 1);
        window->checkHistoryButtons();
        QVERIFY(form()->actionUndo->isEnabled());
        // The zoom box still has the focus from the typing above, and a text field takes Ctrl+Z
        // for its own undo. Moving the focus to the view leaves the shortcut to the window.
        window->cpuView->setFocus();
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        // The undo may be carried out later than the key press, so the position is waited for. The
        // contrast then reads 0 again, its value before the change.
        QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->historyPos, before, 20000);
        QCOMPARE(engine->currentDocument()->preset.contrast.value, 0);
    }
};

TESSARO_TEST_MAIN(TestToolPages)
#include "tst_toolpages.moc"
