// The crop and geometry tools end to end on the real CPU view with their real panels, the test
// doing what the main window does when a tool opens and closes (backup, mode, fit, apply).
#include "toolrig.h"
#include "cropfixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "panels/compositionwidget.h"
#include "panels/geometrywidget.h"
#include "render/geometrycorrection.h"

class TestCropFlow : public QObject {
    Q_OBJECT

    CropStage stage;
    Engine *engine() const { return Engine::instance(); }
    Crop *crop() const { return TestTools::tools()->cropTool(); }

    void clickTile(const QString &name)
    {
        auto *list = stage.panel->findChild<QListWidget *>("cropListWidget");
        for (const CropRatio &entry : stage.panel->ratios()) {
            if (entry.name == name && entry.item) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(entry.item).center());
                return;
            }
        }
        QFAIL("no such tile");
    }

private slots:
    void initTestCase()
    {
        stage.setUp();
        stage.panel->resize(380, 900);
        stage.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(stage.panel));
    }
    void cleanupTestCase() { stage.tearDown(); }
    void cleanup() { stage.closePhoto(); }

    void cropASquareTurnedAQuarter()
    {
        Document *doc = stage.openPhoto(1200, 800);
        QVERIFY(doc);
        // The hub's crop button: the main window opens the tool.
        CompositionWidget hub;
        bool opened = false;
        connect(&hub, &CompositionWidget::cropButtonClicked, [&] {
            crop()->gpuOnAtOpen = AppConfig::instance().useGpu;
            stage.enterCrop();
            opened = true;
        });
        hub.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hub));
        QTest::mouseClick(hub.findChild<QWidget *>("cropButton"), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(engine()->mode(), int(ToolMode::Crop));
        stage.paint();

        clickTile(QStringLiteral("Square"));
        QCOMPARE(stage.panel->currentRatio(), QSize(1, 1));
        stage.paint();
        QRectF view = crop()->viewCropRect(doc);
        QVERIFY(qAbs(view.width() - view.height()) < 1e-6);

        // Drag the bottom-right corner in by 100 device pixels.
        const QPoint corner = view.bottomRight().toPoint() - QPoint(1, 1);
        QTest::mousePress(stage.view, Qt::LeftButton, Qt::NoModifier, corner);
        QCOMPARE(crop()->activeHandle, int(Crop::BottomRight));
        stage.move(corner - QPoint(100, 100));
        QTest::mouseRelease(stage.view, Qt::LeftButton, Qt::NoModifier, corner - QPoint(100, 100));
        stage.paint();
        view = crop()->viewCropRect(doc);
        QVERIFY(qAbs(view.width() - view.height()) < 1e-6);

        QTest::mouseClick(stage.panel->findChild<QPushButton *>("rotateRightButton"), Qt::LeftButton);
        QCOMPARE(doc->preset.cropPreset.angle, 90.0f);
        stage.paint();
        const QRectF rect = doc->preset.cropPreset.rect;
        QVERIFY(crop()->insideRotatedImage(doc, rect));

        // Apply: the main window crops.
        connect(stage.panel, &CropWidget::completeButtonClicked, crop(), qOverload<>(&Crop::crop));
        QTest::mouseClick(stage.panel->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        disconnect(stage.panel, &CropWidget::completeButtonClicked, crop(), nullptr);
        const QRectF applied = doc->preset.cropPreset.rect;
        QCOMPARE(doc->preset.mainImg.size(), QSize(qRound(applied.width()), qRound(applied.height())));
        QVERIFY(qAbs(applied.width() - applied.height()) <= 1);
        QCOMPARE(doc->preset.croppedFileImg, doc->preset.mainImg);
    }

    void geometryCorrectsAtFullSizeWhenClosed()
    {
        Document *doc = stage.openPhoto(1200, 800);
        QVERIFY(doc);
        GeometryWidget panel;
        panel.setDefault(Preset());
        GeometryCorrection *geometry = engine()->geometryCorrection();
        // The main window's wiring: values reach the edit state, then the engine recomputes.
        connect(&panel, &GeometryWidget::valueChanged, [&] {
            panel.readPreset(doc->preset);
            engine()->compute();
        });
        connect(&panel, &GeometryWidget::completeButtonClicked, [&] {
            geometry->restoreSource(doc);
            engine()->setMode(ToolMode::Composition);
        });
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Opening on the CPU path: the working image is the photo, kept as the source.
        panel.backupPreset();
        doc->preset.mainImg = doc->preset.originImg;
        geometry->setSource(doc);
        engine()->setMode(ToolMode::Geometry);
        engine()->fitInView(0.99f);

        QSlider *v = panel.findChild<QSlider *>("vSlider");
        v->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(v, Qt::Key_Right);
        QCOMPARE(doc->preset.geometryPreset.vertical, 30);
        QVERIFY(doc->preset.mainImg.width() < 1200);

        QTest::mouseClick(panel.findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        QVERIFY(geometry->source.isNull());
        GeometryCorrection reference;
        QImage expected;
        reference.computeOne(doc->preset.originImg, expected, doc->preset.geometryPreset);
        QCOMPARE(doc->preset.mainImg, expected);
        QCOMPARE(doc->preset.mainFileImg, doc->preset.mainImg);
    }
};

TESSARO_TEST_MAIN(TestCropFlow)
#include "tst_cropflow.moc"
