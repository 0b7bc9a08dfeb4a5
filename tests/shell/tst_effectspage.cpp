// The effects and LUT catalogues through the main window: the shipped catalogues' previews
// arrive, a click on a tile applies the look, the floating slider weakens it, Cancel and Apply.

#include <QComboBox>
#include <QStackedLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include "testsupport.h"
#include "documents.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "gui/effectsslider.h"
#include "panels/compositionwidget.h"
#include "panels/effectsmenuwidget.h"
#include "panels/effectswidget.h"
#include "panels/grainwidget.h"
#include "panels/lutwidget.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "shell/viewcontrolpanel.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "ui_mainwindow.h"
#include "ui_effectsmenuwidget.h"
#include "ui_modepanel.h"

// Walks through the effect and LUT catalogues by clicking tiles and buttons, and checks the
// document's preset, the engine's mode and the page shown in the control layout. One window serves
// the whole run, and the tests depend on their order: the first opens the photo, the second needs
// that document to be open still, and the third opens one itself if there is none. Catalogue
// entries and sliders appear with a delay, so they are polled with a timeout, while the effect of
// a click on the preset is checked directly.
class TestEffectsPage : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Ui::MainWindow *form() const { return window->form(); }
    Ui::ModePanel *bar() const { return form()->modePanel->form(); }

    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        TestSupport::gradientImage(600, 400).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        // Opening through the engine bypasses the window's own open action, so the page and the
        // panels the tests click on are made ready by hand.
        window->viewLayout->setCurrentWidget(window->cpuView);
        form()->modePanel->setGroupButtonsEnabled(true);
        form()->viewControlPanel->setEnabled(true);
        form()->controlWidget->setEnabled(true);
        QCoreApplication::processEvents();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    static void clickRow(QListWidget *list, int row)
    {
        QListWidgetItem *item = list->item(row);
        // QVERIFY returns from this helper alone: a missing row marks the test as failed, but the
        // calling test goes on with its next line.
        QVERIFY(item);
        // A row outside the visible part would have a rectangle outside the viewport, and the
        // click would miss it.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }

private slots:
    void initTestCase()
    {
        // Qt has to know custom types before they can travel through queued signals, so they are
        // registered before the window and its connections exist.
        registerPresetMetaTypes();
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // Cleared before the window is built, so that it does not start from settings stored by an
        // earlier run.
        QSettings().clear();
        AppConfig::instance().useGpu = false;
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        window->showNormal();
        window->resize(1400, 900);
        window->activateWindow();
        // Waits for activation and not merely for exposure, so the window has the focus before the
        // first input.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanupTestCase()
    {
        Engine *engine = Engine::instance();
        // Background work and rendering finish before the documents and the window they may use
        // are taken away.
        engine->waitAllProcess(false);
        engine->waitRenderer();
        engine->setMode(ToolMode::ColorCorrection);
        closeAllDocuments();
        window.reset();
        QDir::setCurrent(savedCurrent);
    }

    void effectsCatalogue()
    {
        Document *doc = openPhoto();
        QVERIFY(doc);
        // A copy by value from before the tool opens; Cancel is measured against it at the end.
        const Preset entry = doc->preset;
        EffectsWidget *panel = window->effectsWidget;
        QTest::mouseClick(bar()->effectsButton, Qt::LeftButton);
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(panel));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::Effects));

        // Every shipped effect arrives.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda is called anew at each poll, so the count starts from zero every
                // time. An entry counts as arrived once its name is no longer null, and 13 is the
                // total over all categories.
                int arrived = 0;
                // qAsConst keeps the range loop from detaching, and so copying, the shared
                // container.
                for (const QVector<EffectEntry> &entries : qAsConst(panel->catalogue))
                    for (const EffectEntry &e : entries)
                        arrived += e.displayName.isNull() ? 0 : 1;
                return arrived == 13;
            }(),
            30000);

        // Choosing the category by its text avoids relying on its position in the box.
        panel->categoryBox()->setCurrentText(QStringLiteral("Vintage"));
        QListWidget *list = panel->listWidget();
        QCOMPARE(list->count(), 3);
        // "Film grain": grain and vignetting.
        clickRow(list, 1);
        // These are the values at full strength, and the reference for the halved ones below.
        QCOMPARE(doc->preset.grainPreset.value, 45);
        QCOMPARE(doc->preset.vignettingPreset.amount, -40);
        QCOMPARE(doc->preset.contrast.value, 10);

        EffectsSlider *slider = panel->strengthSlider();
        // The slider floats in with an animation, so the test waits until it is both visible and
        // at rest.
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && !slider->isAnimating(), 10000);
        slider->setValue(50);
        // Emitted by hand so that the connected handler runs whether or not setValue() announces
        // the change itself.
        emit slider->valueChanged(50);
        // At strength 50 the values are halved: 45 gives 22.5, stored as 22, while -40 becomes -20
        // and 10 becomes 5.
        QCOMPARE(doc->preset.grainPreset.value, 22);
        QCOMPARE(doc->preset.vignettingPreset.amount, -20);
        QCOMPARE(doc->preset.contrast.value, 5);

        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // Cancel has to undo both the tile and the slider change, so the entire preset is compared
        // and not just the three values above.
        QVERIFY(doc->preset.isEqual(entry));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::ColorCorrection));
    }

    void lutCatalogue()
    {
        Engine *engine = Engine::instance();
        // This is the photo opened by effectsCatalogue(), back in its entry state after that
        // test's Cancel.
        Document *doc = engine->currentDocument();
        QVERIFY(doc);
        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        auto *tools = window->findChild<CompositionWidget *>();
        QVERIFY(tools);
        auto *lutButton = tools->findChild<QPushButton *>(QStringLiteral("lutButton"));
        QVERIFY(lutButton);
        QTest::mouseClick(lutButton, Qt::LeftButton);
        LutWidget *panel = window->lutWidget;
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(panel));
        QListWidget *list = panel->previewList();
        // The tiles are there before their names, so the number of rows says nothing yet about
        // whether a tile can be recognised.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 6, 10000);
        engine->waitLutLoader(false);
        // -1 means not found yet, since 0 is a valid row. The search below clicks through all rows
        // and does not stop at a match.
        int warm = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The names arrive with the previews: click until the tile is named.
                for (int row = 0; row < list->count(); ++row) {
                    clickRow(list, row);
                    if (panel->currentName() == QLatin1String("Warm"))
                        warm = row;
                }
                return warm >= 0;
            }(),
            20000);
        // The search ends with the last row selected, so the wanted tile is clicked once more
        // before its effect is checked.
        clickRow(list, warm);
        // The preset stores the resource name with folder and extension, whereas the panel shows
        // the short name "Warm".
        QCOMPARE(doc->preset.lutPreset.name(), QStringLiteral("lut/Warm.cube.bin"));
        QCOMPARE(panel->opacitySlider()->value(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(panel->opacitySlider()->isVisible(), 10000);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("completeButton")), Qt::LeftButton);
        // Apply goes back to the composition page from which the tool was opened, and the chosen
        // LUT stays in the preset.
        QCOMPARE(engine->mode(), int(ToolMode::Composition));
        QVERIFY(doc->preset.lutPreset.isSet());
    }

    // The Effects page, shown again when film grain, toning or sun rays are done, has one visible
    // button, "Effects": it opens the catalogue, as the mode bar's Effects button does.
    void effectsPageButtonOpensTheCatalogue()
    {
        Engine *engine = Engine::instance();
        // A photo is opened only if none is left from the tests before, so this test can also run
        // alone.
        QVERIFY(engine->currentDocument() || openPhoto());
        window->openTool(ToolMode::Grain);
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->grainWidget));
        // Finishing the grain tool is what leads to the effects page; the test does not open that
        // page directly.
        QTest::mouseClick(window->grainWidget->findChild<QPushButton *>(QStringLiteral("completeButton")),
                          Qt::LeftButton);
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->effectsMenuWidget));
        QCOMPARE(engine->mode(), int(ToolMode::EffectsMenu));

        QPushButton *button = window->effectsMenuWidget->form()->effectsButton;
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->effectsWidget));
        QCOMPARE(engine->mode(), int(ToolMode::Effects));
        // The mode bar must follow, although the click went to the page's button and not to its
        // own.
        QVERIFY(bar()->effectsButton->isChecked());
        QTest::mouseClick(window->effectsWidget->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        // Cancel leads to colour correction, not back to the effects page the catalogue was opened
        // from.
        QCOMPARE(engine->mode(), int(ToolMode::ColorCorrection));
    }
};

TESSARO_TEST_MAIN(TestEffectsPage)
#include "tst_effectspage.moc"
