// The patch, spot-removal and noise-reduction tools used through the real main window: the
// group pages, the view's mouse and the panels' controls.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "gui/header.h"
#include "panels/compositionwidget.h"
#include "panels/denoisewidget.h"
#include "panels/miniview.h"
#include "panels/patchwidget.h"
#include "panels/retouchwidget.h"
#include "panels/spotremovalwidget.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "tools/denoise.h"
#include "tools/patch.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedLayout>

#include <memory>

namespace {

// Noise over a gradient, so both the denoise and a moved patch show.
QImage noisyPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 99;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar(std::clamp(40 + (x / 3) * 150 / width + int(seed >> 27) * 3 - 48, 0, 255));
        }
    }
    return image;
}

} // namespace

class TestRetouchFlows : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    QList<QStringList> reports;

    Ui::MainWindow *form() const { return window->form(); }
    Ui::ModePanel *bar() const { return form()->modePanel->form(); }
    QWidget *page() const { return window->controlLayout->currentWidget(); }
    Engine *engine() const { return Engine::instance(); }
    Document *doc() const { return engine()->currentDocument(); }

    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("noisy.png"));
        if (!QFile::exists(path))
            noisyPhoto(400, 300).save(path);
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        window->viewLayout->setCurrentWidget(window->cpuRenderer);
        form()->modePanel->setGroupButtonsEnabled(true);
        form()->controlWidget->setEnabled(true);
        QCoreApplication::processEvents();
        engine()->fitInView();
        engine()->waitRenderer();
        return doc();
    }

    // View position of an image point.
    QPoint viewPoint(QPointF imagePoint) const { return doc()->mainTransform.map(imagePoint).toPoint(); }
    void press(QPointF p) { QTest::mousePress(window->cpuRenderer, Qt::LeftButton, Qt::NoModifier, viewPoint(p)); }
    void drag(QPointF p) { GuiTest::sendDrag(window->cpuRenderer, viewPoint(p)); }
    void release(QPointF p) { QTest::mouseRelease(window->cpuRenderer, Qt::LeftButton, Qt::NoModifier, viewPoint(p)); }

    void openDenoise()
    {
        QTest::mouseClick(bar()->compositionButton, Qt::LeftButton);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->compositionWidget, "denoiseButton"), Qt::LeftButton);
    }
    // One keyboard step on the strength slider, then the settled full pass.
    void stepStrength()
    {
        auto *slider = GuiTest::child<QSlider>(window->denoiseWidget, "valueSlider");
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(!window->denoiseWidget->computeTimer.isActive(), 10000);
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }
    void cleanupTestCase()
    {
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        reports.clear();
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
        QVERIFY(openPhoto());
    }
    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    void patchThroughTheView()
    {
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->patchButtonClicked();
        QCOMPARE(page(), static_cast<QWidget *>(window->patchWidget));
        QCOMPARE(engine()->mode(), int(ToolMode::Patch));

        const QVector<QPointF> outline{{100, 100}, {160, 100}, {160, 150}, {100, 150}};
        press(outline.first());
        for (const QPointF &p : outline)
            drag(p);
        release(outline.last());
        QVERIFY(!doc()->preset.currentRegion.path.isEmpty());
        press({130, 125});
        drag({200, 140});
        drag({260, 160});
        release({260, 160});
        engine()->waitRenderer();
        QTRY_COMPARE_WITH_TIMEOUT(doc()->preset.patchPreset.size(), 1, 10000);
        const RegionPreset &patch = doc()->preset.patchPreset.first();
        QVERIFY(!patch.heal.isNull());
        QVERIFY(patch.heal != doc()->preset.mainImg.copy(Patch::healRect(patch.bound)));

        // Cancel signals twice; the window leaves the tool once, back on the retouch page.
        QSignalSpy done(window->patchWidget, &PatchWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->patchWidget, "cancelButton"), Qt::LeftButton);
        QCOMPARE(done.size(), 2);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));
        QVERIFY(doc()->preset.patchPreset.isEmpty());
    }

    // Each panel's "Hide markers" box writes its own preference at once.
    void markerBoxesWriteTheirOwnKeys()
    {
        QSettings settings;
        QTest::mouseClick(bar()->retouchButton, Qt::LeftButton);
        emit window->retouchWidget->spotRemovalButtonClicked();
        QCOMPARE(page(), static_cast<QWidget *>(window->spotRemovalWidget));
        auto *spotBox = GuiTest::child<QCheckBox>(window->spotRemovalWidget, "markersCheckBox");
        QCOMPARE(spotBox->isChecked(), !AppConfig::instance().spotRemovalMarkers);
        const bool healingBefore = AppConfig::instance().healingBrushMarkers;
        spotBox->setChecked(false);
        settings.remove(QStringLiteral("Preferences/spotRemovalMarkers"));
        QTest::mouseClick(spotBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, spotBox->height() / 2));
        QVERIFY(spotBox->isChecked());
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("Preferences/spotRemovalMarkers"), true).toBool(), false);
        QCOMPARE(AppConfig::instance().healingBrushMarkers, healingBefore);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->spotRemovalWidget, "applyButton"), Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->retouchWidget));

        emit window->retouchWidget->healingBrushButtonClicked();
        auto *healBox = GuiTest::child<QCheckBox>(window->healingBrushWidget, "markersCheckBox");
        healBox->setChecked(true);
        QTest::mouseClick(healBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, healBox->height() / 2));
        QVERIFY(!healBox->isChecked());
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("Preferences/healingBrushMarkers"), false).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Preferences/spotRemovalMarkers"), true).toBool(), false);
    }

    void denoiseAppliedBecomesTheBase()
    {
        openDenoise();
        QCOMPARE(page(), static_cast<QWidget *>(window->denoiseWidget));
        QCOMPARE(engine()->mode(), int(ToolMode::Denoise));
        // The view's press reaches the panel's one-to-one view: after its region button the press
        // picks the region.
        MiniView *mini = window->denoiseWidget->miniView();
        QTest::mouseClick(GuiTest::child<QPushButton>(window->denoiseWidget, "minizoomButton"), Qt::LeftButton);
        QVERIFY(mini->isSelecting());
        window->cpuRenderer->repaint();
        QTest::mouseMove(window->cpuRenderer, viewPoint({60, 60}));
        press({60, 60});
        release({60, 60});
        QVERIFY(!mini->isSelecting());
        const QImage before = doc()->preset.mainImg;
        stepStrength();
        QVERIFY(doc()->preset.mainImg != before);
        QTest::mouseClick(GuiTest::child<QPushButton>(window->denoiseWidget, "completeButton"), Qt::LeftButton);
        QVERIFY(doc()->preset.denoiseUsed);
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        const QImage denoised = doc()->preset.mainImg;
        QVERIFY(denoised != before);
        QCOMPARE(doc()->preset.originImg, denoised);
        QCOMPARE(doc()->preset.mainFileImg, denoised);
    }

    // The header's arrow keeps the denoise through later edits.
    void denoiseArrowSurvivesTheNextEdit()
    {
        openDenoise();
        const QImage before = doc()->preset.mainImg;
        stepStrength();
        const QImage denoised = doc()->preset.mainImg;
        QVERIFY(denoised != before);
        emit GuiTest::child<Header>(window->denoiseWidget, "header")->arrowButtonClicked();
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        QVERIFY(doc()->preset.denoiseUsed);
        doc()->preset.exposure.value = 20;
        engine()->precompute(true);
        engine()->waitRenderer();
        QCOMPARE(doc()->preset.mainImg, denoised);
    }
};

TESSARO_TEST_MAIN(TestRetouchFlows)
#include "tst_retouchflows.moc"
