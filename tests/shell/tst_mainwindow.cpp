/*
 * Builds the complete MainWindow and checks its starting state, its menus and dialogs, its GPU
 * fallback and how it closes. Tests that only look at the window keep it on the stack; those that
 * open a photo or the about box use MainWindowStage and have to call tearDown(). Much of the state
 * is shared by the whole process: the Engine instance, AppConfig, QSettings, the application's
 * style and mainWindowInstance. A test that changes such state can affect the ones after it, which
 * is why useGpu is set back to true.
 */
#include "testsupport.h"

#include "app/appconfig.h"
#include "app/buildinfo.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "program/startup.h"
#include "shell/mainwindow.h"
#include "shell/preferenceswidget.h"
#include "shell/splash.h"
#include "shell/viewcontrolpanel.h"

#include "ui_mainwindow.h"

#include "mainwindowfixture.h"
#include "modalanswer.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

// The main window as start-up builds it, driven offscreen; it runs in the executable's folder.
class TestMainWindow : public QObject {
    Q_OBJECT
private:
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        // The windows built here read their files relative to the working folder, so it is set
        // once before the first of them.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    // The window is not handed the splash, yet it must move the splash's bar while it is being
    // built. Splash, spy and catcher therefore all have to exist before the window.
    void constructionReportsProgress()
    {
        Splash splash;
        auto *bar = splash.findChild<QProgressBar *>(QStringLiteral("splashProgressBar"));
        QSignalSpy progress(bar, &QProgressBar::valueChanged);
        TestSupport::MessageCatcher catcher;
        {
            // Lives in its own block so that its destructor has run when the global pointer is
            // checked below.
            MainWindow window;
            QCOMPARE(mainWindowInstance, &window);
            QList<int> values;
            // Each recorded call holds the arguments of one valueChanged, and the first is the new
            // value. The bar emits it on real changes only, so a repeated value leaves no entry.
            for (const QList<QVariant> &call : progress)
                values << call.first().toInt();
            // The exact sequence is compared, so adding, dropping or moving a progress step in the
            // constructor means changing this list.
            QCOMPARE(values, (QList<int>{5, 10, 15, 20, 30, 31, 32, 33, 34, 35, 40, 50, 60, 65, 70, 80, 85, 90, 93, 95, 97, 100}));
            QVERIFY(catcher.contains(QStringLiteral("version: ") + BuildInfo::version()));
            QCOMPARE(window.windowTitle(), QStringLiteral("Tessaro"));
            QVERIFY(window.acceptDrops());
        }
        // The destructor has to clear the global pointer, or later code would use a dead window.
        QCOMPARE(mainWindowInstance, nullptr);
    }

    void startsWithoutAPhoto()
    {
        MainWindow window;
        Ui::MainWindow *ui = window.form();
        // Checked with isHidden(), which tells whether a widget itself was hidden. This window is
        // not shown, so isVisible() would be false for every widget in it.
        const QList<QWidget *> hiddenWidgets{ui->verticalViewScrollBar, ui->horizontalViewScrollBar,
                                             ui->toolHeader, ui->previewWidget, ui->pluginWidget};
        for (QWidget *hidden : hiddenWidgets)
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
        // An action's visibility does not depend on the window being shown, so isVisible() is
        // meaningful here. The failure message adds the text because a menu's own action may carry
        // no object name.
        for (QAction *hidden : {ui->actionPreferencese, ui->actionSamples, ui->actionBeginTutorial,
                                ui->menuLearning_Articles->menuAction(), ui->menuEffects->menuAction(),
                                ui->menuLanguage->menuAction(), ui->actionLinear_gradient,
                                ui->actionRadial_gradient, ui->actionRed_eyes_correction,
                                ui->actionForeground_extraction,
                                ui->actionInsert_Picture, ui->actionTone_mapping, ui->actionFilm_grain,
                                ui->actionSunrays})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName() + hidden->text()));
        // The portrait and reshaping tools are offered, though only with a photo.
        QVERIFY(ui->actionGlamour->isVisible());
        QVERIFY(ui->actionFace_plastic->isVisible());
        QVERIFY(!ui->menuTools->isEnabled());
        QVERIFY(!ui->menuRetouch->isEnabled());
        QVERIFY(!ui->menuEffects->isEnabled());
        QVERIFY(!ui->modePanel->findChild<QPushButton *>(QStringLiteral("improvementsButton"))->isEnabled());
        QVERIFY(!ui->viewControlPanel->findChild<QPushButton *>(QStringLiteral("fileButton"))->isChecked());
        for (QAction *off : {ui->actionSave, ui->actionUndo, ui->actionRedo, ui->actionPrint,
                             ui->actionReturn_to_original, ui->actionZoom_in, ui->actionFit_in_view})
            QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
        // Goes through every checkable action that does not open a submenu. A new one that starts
        // checked fails here until it is added to the condition.
        for (QAction *action : window.findChildren<QAction *>())
            if (action->isCheckable() && !action->menu())
                // The (hidden) language menu checks the interface language, English for "ru".
                QCOMPARE(action->isChecked(), action == ui->actionOptimum || action == ui->actionEnglish);
        QCOMPARE(ui->actionExit->shortcut(), QKeySequence(Qt::ALT + Qt::Key_F4));
        // The view bar's history buttons are off themselves, not only through the disabled bar.
        for (const char *name : {"undoButton", "redoButton", "resetButton"}) {
            // isEnabledTo() asks whether the button would be enabled if the bar were, which leaves
            // out the bar's own disabled state.
            auto *button = ui->viewControlPanel->findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(!button->isEnabledTo(ui->viewControlPanel), name);
        }
    }

    // A photo with history, then the photo goes (the guided tour ends): nothing to undo, redo or
    // reset is offered any more, even when the bar is enabled again.
    void historyButtonsGoWithThePhoto()
    {
        std::unique_ptr<MainWindow> window;
        QVERIFY(MainWindowStage::show(window, QSize(1000, 700)));
        Ui::MainWindow *ui = window->form();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(TestSupport::gradientImage(80, 60).save(path));
        window->openImageAction(path);
        Engine *engine = Engine::instance();
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        // The preset is edited only after the renderer has finished with the opening render.
        engine->waitRenderer();
        // The changed value is recorded as a new history step, which gives undo something to go
        // back to.
        doc->preset.saturation.value = 30;
        engine->addToHistory();
        auto *undo = ui->viewControlPanel->findChild<QPushButton *>(QStringLiteral("undoButton"));
        QVERIFY(undo->isEnabled());
        QVERIFY(ui->actionUndo->isEnabled());

        // Ends with no current document, as the next check confirms.
        window->tutorialFinished();
        QVERIFY(!engine->currentDocument());
        // A button inside a disabled bar always reports itself disabled. With the bar enabled, the
        // checks below see the buttons' own state.
        ui->viewControlPanel->setEnabled(true);
        for (const char *name : {"undoButton", "redoButton", "resetButton"})
            QVERIFY2(!ui->viewControlPanel->findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
        for (QAction *action : {ui->actionUndo, ui->actionRedo, ui->actionReturn_to_original})
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        MainWindowStage::tearDown(window);
    }

    // The about box, opened from the Help menu, names the version the program logs: the build's.
    void aboutBoxShowsTheLoggedVersion()
    {
        // Installed first, since the version is logged while the window is being built.
        TestSupport::MessageCatcher catcher;
        std::unique_ptr<MainWindow> window;
        QVERIFY(MainWindowStage::show(window, QSize(1000, 700)));
        const QStringList logged = catcher.messages().filter(QStringLiteral("version: "));
        // Exactly one line may name the version; a second window or a repeated message would break
        // this.
        QCOMPARE(logged.size(), 1);
        // Takes what follows the marker, so any prefix the message has is dropped.
        const QString version = logged.first().section(QStringLiteral("version: "), 1).trimmed();
        QCOMPARE(version, BuildInfo::version());
        QString shown;
        // Set up before the action is triggered. The callback copies the label's text and closes
        // the box; if the label is not found, the text stays empty and the comparison below fails.
        ModalAnswer<QDialog> answer([&](QDialog *about) {
            if (auto *label = about->findChild<QLabel *>(QStringLiteral("versionLabel")))
                shown = label->text();
            about->reject();
        });
        window->form()->actionAboute->trigger();
        // Shows that the box really appeared, and not merely that the trigger returned.
        QVERIFY(answer.done);
        MainWindowStage::tearDown(window);
        QCOMPARE(shown, QStringLiteral("Version: ") + QString::number(BuildInfo::versionMajor()) + '.'
                     + QString::number(BuildInfo::versionMinor()));
        // "Version: " is nine characters long, so mid(9) leaves the number. With major 3 and minor
        // 1 the label reads "Version: 3.1", and a logged version of "3.1.0" starts with "3.1".
        QVERIFY(version.startsWith(shown.mid(9)));
    }

    void noGpuView()
    {
        // Starts from true, so that finding it false further down proves the window switched it
        // off itself.
        AppConfig::instance().useGpu = true;
        MainWindow window;
        Ui::MainWindow *ui = window.form();
        QVERIFY(!window.gpuAvailable);
        QVERIFY(!ui->actionUse_GPU->isVisible());
        QVERIFY(!ui->actionUse_GPU->isEnabled());
        QCheckBox *box = window.preferences()->gpuCheckBox();
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
        QVERIFY(!AppConfig::instance().useGpu);
        // The GPU view is taken out of the window altogether. A widget without a parent would open
        // as a window of its own if shown, hence the second check once the main window is up.
        QCOMPARE(ui->openGLWidget->parent(), nullptr);
        QVERIFY(ui->openGLWidget->isHidden());
        QVERIFY(!ui->openGLWidget->isEnabled());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!ui->openGLWidget->isVisible());
        // The setting is shared by the whole process, so later tests get it back as this one first
        // set it.
        AppConfig::instance().useGpu = true;
    }

    // Goes through the menus with real clicks, one level at a time, instead of triggering the
    // action directly.
    void colorizeQualityFromTheViewMenu()
    {
        MainWindow window;
        Ui::MainWindow *ui = window.form();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(ui->actionOptimum->isChecked());

        QMenuBar *bar = ui->menubar;
        // actionGeometry() is in the coordinates of the bar or menu that holds the action, so each
        // click is sent to that same widget.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(ui->menuView->menuAction()).center());
        // The popup has to be open before the geometry of its entries can be used for the next
        // click.
        QTRY_VERIFY_WITH_TIMEOUT(ui->menuView->isVisible(), 20000);
        QMenu *view = ui->menuView;
        QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(ui->menuColorizeQuality->menuAction()).center());
        QTRY_VERIFY_WITH_TIMEOUT(ui->menuColorizeQuality->isVisible(), 20000);
        QMenu *quality = ui->menuColorizeQuality;
        QTest::mouseClick(quality, Qt::LeftButton, {}, quality->actionGeometry(ui->actionNormal).center());
        QVERIFY(ui->actionNormal->isChecked());
        // The quality choices exclude one another: picking one must clear the default.
        QVERIFY(!ui->actionOptimum->isChecked());
        // Choosing an entry in the submenu closes the parent menu as well.
        QTRY_VERIFY_WITH_TIMEOUT(!ui->menuView->isVisible(), 20000);
    }

    void preferencesUseGpuThenCancel()
    {
        MainWindow window;
        Ui::MainWindow *ui = window.form();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PreferencesWidget *preferences = window.preferences();
        // The action is hidden in the menu, as startsWithoutAPhoto() checks, but triggering it
        // still opens the dialog.
        ui->actionPreferencese->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(preferences));
        QCheckBox *box = preferences->gpuCheckBox();
        // No GPU view here: the box is off and disabled, a click changes nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!box->isChecked());
        QTest::mouseClick(preferences->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!preferences->isVisible());
        QVERIFY(!box->isChecked());
        QVERIFY(!AppConfig::instance().useGpu);
        // Building the window turned the setting off; it is turned on again for the tests that
        // follow.
        AppConfig::instance().useGpu = true;
    }

    void altF4Closes()
    {
        // The rating poll is over: closing asks nothing.
        QSettings().setValue(QStringLiteral("SocialPollCount"), 2);
        MainWindow window;
        window.show();
        window.activateWindow();
        // A shortcut is delivered to the active window, so being merely visible would not be
        // enough for the key press.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    }

    // As start-up builds it: under the dark sheet, the menu bar drawn through the button proxy.
    // The process must also end cleanly afterwards, when the application deletes its style.
    void underTheDarkSheet()
    {
        // Has to come before the window so that the window is built under the style. It changes
        // the whole application, so tests run after this one are styled too.
        Startup::applyStyle();
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.form()->actionPreferencese->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(window.preferences()));
            // grab() paints the window and its visible children into a picture, so the style's
            // drawing code runs even without a real screen.
            QVERIFY(!window.grab().isNull());
            window.preferences()->close();
        }
        // A second window hands the proxy the base it already has.
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // The sheet belongs to the application and must outlast both windows.
        QVERIFY(!qApp->styleSheet().isEmpty());
    }

    void engineModeSignalsReachTheWindow()
    {
        MainWindow window;
        // Every mode signal is connected directly: an emit with no tool built must be harmless.
        Engine *engine = Engine::instance();
        // With direct connections the window's slots run inside the emit, so a slot that relies on
        // a tool not yet built would fail right here.
        emit engine->toolRequested(ToolMode::Crop);
        emit engine->toolRequested(ToolMode::Coloring);
        // The same signal also carries requests that are not tool modes, so the receiving slot has
        // to tell them apart.
        emit engine->toolRequested(ToolRequest::ResizeAndSave);
        emit engine->checkHistoryButtons();
        // A default preset on the stack is enough, since the connected slots are done with it when
        // the emit returns.
        Preset preset;
        emit engine->readPreset(preset);
        // With no tool open there is nothing to refuse closing, so the call must report success.
        QVERIFY(window.closeCurrMode(true));
    }
};

TESSARO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
