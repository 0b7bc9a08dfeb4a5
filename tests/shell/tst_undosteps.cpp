// Undo steps as the user makes them in the real main window: each autocorrection tick and each
// slider drag, and each applied face tool, is taken back by one Ctrl+Z of its own.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "../gui/guitest.h"

#include "algorithms/facerecognize.h"
#include "app/globals.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "panels/colorcorrectioncomponent.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/glamourwidget.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"

#include "ui_glamourwidget.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

const char *const AstronautPath = TEST_PHOTO_DIR "/astronaut.png";

void dragSlider(QSlider *slider, double fraction)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QPoint from =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    const QPoint to(int(fraction * (slider->width() - 1)), from.y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
}

void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

} // namespace

class TestUndoSteps : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Ui::MainWindow *form() const { return window->form(); }
    Document *doc() const { return engine()->currentDocument(); }

    void settle()
    {
        CpuRenderer *view = window->cpuRenderer;
        for (int i = 0; i < 100 && !view->isIdle(); ++i) {
            engine()->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine()->waitRenderer();
        QCoreApplication::processEvents();
    }

    // Ctrl+Z on the window, as the user presses it.
    void undo()
    {
        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        settle();
    }

    QString save(const QString &name, const QImage &image)
    {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path) && !image.save(path))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        qunsetenv("TESSARO_NO_FACE_DETECTION");
    }
    void cleanupTestCase()
    {
        engine()->waitAllProcess(true);
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        QSettings().clear();
        // The window filters the application's events as at start-up: that is where input pauses
        // become undo steps.
        QVERIFY(MainWindowStage::show(window, QSize(1300, 900), true));
    }
    void cleanup()
    {
        engine()->waitAllProcess(true);
        MainWindowStage::tearDown(window);
    }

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
        dragSlider(hue, 0.9);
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

    void portraitPresetAndReshapingAreTwoSteps()
    {
        if (!QFile::exists(QString::fromLatin1(AstronautPath)))
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        if (!QFile::exists(QStringLiteral("faces.dat")))
            QSKIP("faces.dat missing: install libdlib-data");
        const QImage astronaut = QImage(QString::fromLatin1(AstronautPath)).convertToFormat(QImage::Format_RGB888);
        window->openImageAction(save(QStringLiteral("astronaut.png"), astronaut));
        QVERIFY(doc());
        FaceRecognize *faces = engine()->faceRecognize();
        QVERIFY(QTest::qWaitFor([faces] { return faces->isFilled(); }, 60000));
        QCOMPARE(doc()->preset.glamourPresets.size(), 1);
        settle();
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
        dragSlider(face, 0.95);
        settle();
        QVERIFY(doc()->preset.glamourPresets.first().plasticFace != 0);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->facePlasticWidget, "completeButton"), Qt::LeftButton);
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));

        undo();
        QCOMPARE(doc()->preset.glamourPresets.first().plasticFace, 0);
        QVERIFY(doc()->preset.glamourPresets.first().isEqual(portrait, false, false));

        // Back to the photo as opened: its history entry was taken before the faces were found.
        undo();
        QCOMPARE(doc()->historyPos, 0);
        const QVector<GlamourPreset> &opened = doc()->preset.glamourPresets;
        QVERIFY(opened.isEmpty() || opened.first().isEqual(untouched, false, false));
    }
};

TESSARO_TEST_MAIN(TestUndoSteps)
#include "tst_undosteps.moc"
