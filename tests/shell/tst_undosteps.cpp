// Undo steps as the user makes them in the real main window: each autocorrection tick and each
// slider drag, and each applied face tool, is taken back by one Ctrl+Z of its own.
#include "portraitfixture.h"

#include "../gui/guitest.h"

#include "gui/clickablelabel.h"
#include "panels/colorcorrectioncomponent.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/glamourwidget.h"

#include "ui_glamourwidget.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QTabWidget>

namespace {

void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// The panel's "Reset all" link (the forms spell its name two ways).
ClickableLabel *resetLink(QWidget *panel)
{
    for (const char *name : {"resetButton", "resetBatton"})
        if (auto *link = panel->findChild<ClickableLabel *>(QLatin1String(name)))
            return link;
    qFatal("no Reset all link");
    return nullptr;
}

} // namespace

// Skips the test without the portrait photo or the face model; else opens the portrait through the
// window's own command, its one face found.
#define OPEN_ASTRONAUT()                                                                            \
    do {                                                                                            \
        if (!QFile::exists(PortraitStage::astronautPath()))                                         \
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");                            \
        if (!QFile::exists(QStringLiteral("faces.dat")))                                            \
            QSKIP("faces.dat missing: install libdlib-data");                                       \
        QVERIFY(PortraitStage::openWithFaces(window.get(),                                          \
                                             save(QStringLiteral("astronaut.png"), PortraitStage::astronaut()), 1)); \
    } while (false)

class TestUndoSteps : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Ui::MainWindow *form() const { return window->form(); }
    Document *doc() const { return engine()->currentDocument(); }

    void settle() { PortraitStage::settle(); }

    // Ctrl+Z on the window, as the user presses it.
    void undo()
    {
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        settle();
    }

    QString save(const QString &name, const QImage &image) { return PortraitStage::save(folder, name, image); }

    // Clicks the portrait preset tile of that name in the open portrait tool.
    void clickPortraitPreset(const QString &name)
    {
        QListWidget *list = window->glamourWidget->form()->listWidget;
        const QList<QListWidgetItem *> tiles = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(tiles.size(), 1);
        list->scrollToItem(tiles.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(tiles.first()).center());
        settle();
    }

private slots:
    void initTestCase() { QVERIFY(PortraitStage::prepare(savedCurrent)); }
    void cleanupTestCase() { PortraitStage::finish(savedCurrent); }
    // The window filters the application's events as at start-up: that is where input pauses
    // become undo steps.
    void init() { QVERIFY(PortraitStage::show(window, true)); }
    void cleanup() { PortraitStage::tearDown(window); }

    void autocorrectionTicksAndHueAreThreeSteps()
    {
        window->openImageAction(save(QStringLiteral("photo.png"), TestSupport::gradientImage(400, 300)));
        QVERIFY(doc());
        settle();
        ColorCorrectionWidget *panel = window->colorCorrectionWidget;
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(panel));
        auto *color = GuiTest::child<QCheckBox>(panel, "colorCheckBox");
        auto *light = GuiTest::child<QCheckBox>(panel, "lightCheckBox");

        tick(color);
        settle();
        QVERIFY(doc()->preset.autoImproveCb.value);
        tick(light);
        settle();
        QCOMPARE(doc()->preset.autoImprove.value, 1);

        QTabBar *tabs = GuiTest::child<QTabWidget>(panel, "tabWidget")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
        settle();
        QCOMPARE(panel->currentPage(), panel->huePage());
        QSlider *hue = panel->huePage()->sliders.first();
        const int hueBefore = hue->value();
        MainWindowStage::dragSlider(hue, 0.9);
        settle();
        QVERIFY(hue->value() != hueBefore);

        undo();
        QCOMPARE(hue->value(), hueBefore);
        QVERIFY(doc()->preset.autoImproveCb.value);
        QCOMPARE(doc()->preset.autoImprove.value, 1);
        QVERIFY(color->isChecked());
        QVERIFY(light->isChecked());

        undo();
        QCOMPARE(doc()->preset.autoImprove.value, 0);
        QVERIFY(!light->isChecked());
        QVERIFY(doc()->preset.autoImproveCb.value);
        QVERIFY(color->isChecked());

        undo();
        QVERIFY(!doc()->preset.autoImproveCb.value);
        QVERIFY(!color->isChecked());
        QCOMPARE(doc()->historyPos, 0);
    }

    // A portrait preset picked in the open tool is one step at once: Undo lights, one Ctrl+Z takes
    // it back (and leaves the tool, as Cancel does), one Ctrl+Y brings it again.
    void portraitPresetIsOneStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Bright eyes") << "Bright eyes";
        QTest::newRow("Soft glow") << "Soft glow";
    }
    void portraitPresetIsOneStep()
    {
        QFETCH(QString, name);
        OPEN_ASTRONAUT();
        const GlamourPreset untouched = doc()->preset.glamourPresets.first();
        const int opened = doc()->historyPos;

        form()->actionGlamour->trigger();
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::Glamour));
        clickPortraitPreset(name);
        const GlamourPreset portrait = doc()->preset.glamourPresets.first();
        QVERIFY(!portrait.isEqual(untouched, false, false));
        QVERIFY(form()->actionUndo->isEnabled());
        QCOMPARE(doc()->historyPos, opened + 1);

        undo();
        QCOMPARE(doc()->historyPos, opened);
        QVERIFY(doc()->preset.glamourPresets.first().isEqual(untouched, false, false));
        QVERIFY(engine()->mode() != int(ToolMode::Glamour));
        QVERIFY(form()->actionRedo->isEnabled());

        QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
        settle();
        QCOMPARE(doc()->historyPos, opened + 1);
        QVERIFY(doc()->preset.glamourPresets.first().isEqual(portrait, false, false));
    }

    // "Reset all" in an open tool is one step each way: Ctrl+Z brings back what it cleared with
    // the tool still open, Ctrl+Y clears it again.
    void resetAllIsOneStep_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("slider"); // none: a portrait preset is picked
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("faces");
        QTest::newRow("portrait, Bright eyes") << "actionGlamour" << "" << 0.0 << true;
        QTest::newRow("face reshaping") << "actionFace_plastic" << "faceSlider" << 0.9 << true;
        QTest::newRow("vignetting") << "actionVignetting" << "amountSlider" << 0.1 << false;
        QTest::newRow("film grain") << "actionFilm_grain" << "strengthSlider" << 0.9 << false;
        QTest::newRow("crop and rotate") << "actionCrop_and_rotate" << "rotateSlider" << 0.65 << false;
        QTest::newRow("geometry") << "actionDistortion_correction" << "vSlider" << 0.9 << false;
        QTest::newRow("sunrays") << "actionSunrays" << "lookSlider" << 0.9 << false;
        QTest::newRow("toning") << "actionTone_mapping" << "toneOpacitySlider" << 0.9 << false;
    }
    void resetAllIsOneStep()
    {
        QFETCH(QString, action);
        QFETCH(QString, slider);
        QFETCH(double, to);
        QFETCH(bool, faces);
        if (faces) {
            OPEN_ASTRONAUT();
        } else {
            window->openImageAction(save(QStringLiteral("photo.png"), TestSupport::gradientImage(400, 300)));
            QVERIFY(doc());
            settle();
        }

        auto *open = window->findChild<QAction *>(action);
        QVERIFY(open);
        open->trigger();
        settle();
        const int mode = engine()->mode();
        QWidget *panel = window->controlLayout->currentWidget();
        if (slider.isEmpty()) {
            QCOMPARE(panel, static_cast<QWidget *>(window->glamourWidget));
            clickPortraitPreset(QStringLiteral("Bright eyes"));
        } else {
            auto *control = GuiTest::child<QSlider>(panel, qPrintable(slider));
            QTRY_VERIFY_WITH_TIMEOUT(control->isVisible(), 10000);
            MainWindowStage::dragSlider(control, to);
            settle();
        }
        const int changed = doc()->historyPos;
        const Preset edited = doc()->preset;
        QVERIFY(!edited.isEqual(doc()->history.first()));

        QTest::mouseClick(resetLink(panel), Qt::LeftButton);
        settle();
        const Preset cleared = doc()->preset;
        QVERIFY(!cleared.isEqual(edited));
        QCOMPARE(doc()->historyPos, changed + 1);

        undo();
        QCOMPARE(doc()->historyPos, changed);
        QVERIFY(doc()->preset.isEqual(edited));
        QCOMPARE(engine()->mode(), mode);
        QVERIFY(form()->actionUndo->isEnabled());
        QVERIFY(form()->actionRedo->isEnabled());

        QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
        settle();
        QCOMPARE(doc()->historyPos, changed + 1);
        QVERIFY(doc()->preset.isEqual(cleared));
        QCOMPARE(engine()->mode(), mode);

        // Left as the user leaves it: the stage's tear-down closes the photo without leaving the
        // tool, and the geometry tool's kept picture would reach the next photo's render.
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "completeButton"), Qt::LeftButton);
        settle();
        QVERIFY(engine()->mode() != mode);
    }

    void portraitPresetAndReshapingAreTwoSteps()
    {
        OPEN_ASTRONAUT();
        QCOMPARE(doc()->preset.glamourPresets.size(), 1);
        const GlamourPreset untouched = doc()->preset.glamourPresets.first();

        // A portrait preset picked from the list, then the portrait tool left for face reshaping.
        form()->actionGlamour->trigger();
        QCOMPARE(engine()->mode(), int(ToolMode::Glamour));
        QListWidget *list = window->glamourWidget->form()->listWidget;
        QVERIFY(list->count() > 0);
        QListWidgetItem *item = list->item(list->count() - 1);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        settle();
        const GlamourPreset portrait = doc()->preset.glamourPresets.first();
        QVERIFY(!portrait.isEqual(untouched, false, false));

        form()->actionFace_plastic->trigger();
        QCOMPARE(engine()->mode(), int(ToolMode::FacePlastic));
        auto *face = GuiTest::child<QSlider>(window->facePlasticWidget, "faceSlider");
        QTRY_VERIFY_WITH_TIMEOUT(face->isVisible(), 10000);
        MainWindowStage::dragSlider(face, 0.95);
        settle();
        QVERIFY(doc()->preset.glamourPresets.first().plasticFace != 0);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->facePlasticWidget, "completeButton"), Qt::LeftButton);
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));

        undo();
        QCOMPARE(doc()->preset.glamourPresets.first().plasticFace, 0);
        QVERIFY(doc()->preset.glamourPresets.first().isEqual(portrait, false, false));

        // Back to the photo as opened, with its face as found: the opening step was recorded
        // before the search ended, and the undo takes back the portrait preset only.
        undo();
        QCOMPARE(doc()->historyPos, 0);
        const QVector<GlamourPreset> &opened = doc()->preset.glamourPresets;
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().isEqual(untouched, false, false));
    }
};

TESSARO_TEST_MAIN(TestUndoSteps)
#include "tst_undosteps.moc"
