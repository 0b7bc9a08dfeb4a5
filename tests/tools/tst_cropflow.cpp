// The crop and geometry tools end to end on the real CPU view with their real panels, the test
// doing what the main window does when a tool opens and closes (backup, mode, fit, apply).
#include "toolrig.h"
#include "cropfixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "panels/compositionwidget.h"
#include "panels/enterproportiondialog.h"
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

    // Replaces a number box's text as the user types it, ending with Enter.
    static void typeInto(QAbstractSpinBox *box, const QString &text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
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

    // A proportion chosen after the photo was turned (a tile, the portrait switch, a typed custom
    // size) is fitted inside the turned photo, as a turn fits the frame: the cut has no empty
    // corners.
    void proportionAfterATurnStaysInsideThePhoto_data()
    {
        QTest::addColumn<QString>("angle");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<QSize>("custom");
        QTest::addColumn<double>("proportion");
        QTest::newRow("10, Square") << "10" << "Square" << false << QSize() << 1.0;
        QTest::newRow("45, Square") << "45" << "Square" << false << QSize() << 1.0;
        QTest::newRow("3.5, Square") << "3.5" << "Square" << false << QSize() << 1.0;
        QTest::newRow("10, Photo, then vertical") << "10" << "Photo" << true << QSize() << 2.0 / 3.0;
        QTest::newRow("-25, Photo, then vertical") << "-25" << "Photo" << true << QSize() << 2.0 / 3.0;
        QTest::newRow("-7.5, custom 16 x 9") << "-7.5" << "Custom proportions" << false << QSize(16, 9) << 16.0 / 9.0;
        QTest::newRow("90, custom 16 x 9") << "90" << "Custom proportions" << false << QSize(16, 9) << 16.0 / 9.0;
        QTest::newRow("20, custom 1 x 3") << "20" << "Custom proportions" << false << QSize(1, 3) << 1.0 / 3.0;
    }
    void proportionAfterATurnStaysInsideThePhoto()
    {
        QFETCH(QString, angle);
        QFETCH(QString, tile);
        QFETCH(bool, vertical);
        QFETCH(QSize, custom);
        QFETCH(double, proportion);
        Document *doc = stage.openPhoto(1200, 800);
        QVERIFY(doc);
        stage.panel->setVerticalChecked(false);
        stage.panel->resetRatio();
        stage.enterCrop();
        stage.paint();

        typeInto(stage.panel->findChild<QDoubleSpinBox *>("rotateSpinBox"), angle);
        QCOMPARE(doc->preset.cropPreset.angle, angle.toFloat());
        stage.paint();

        clickTile(tile);
        if (custom.isValid()) {
            EnterProportionDialog *dialog = stage.panel->proportionDialog();
            QTRY_VERIFY(dialog->isVisible());
            typeInto(dialog->findChild<QSpinBox *>("wSpinBox"), QString::number(custom.width()));
            typeInto(dialog->findChild<QSpinBox *>("hSpinBox"), QString::number(custom.height()));
            QTest::mouseClick(dialog->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        }
        if (vertical) {
            auto *box = stage.panel->findChild<QCheckBox *>("verticalCheckBox");
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        stage.paint();
        stage.paint();

        const QRectF rect = doc->preset.cropPreset.rect;
        QVERIFY2(crop()->insideRotatedImage(doc, rect), qPrintable(QStringLiteral("%1,%2 %3 x %4")
                 .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
        QVERIFY(qAbs(rect.width() / rect.height() - proportion) < 0.01);
        // Fitted, not shrunk away: at least a fifth of the photo's shorter side.
        QVERIFY(qMin(rect.width(), rect.height()) > 160);

        // Apply: the cut is photo throughout, without the background the turn leaves around it
        // (the gradient photo holds no pixel of that colour; the cut's outer pixel may blend).
        connect(stage.panel, &CropWidget::completeButtonClicked, crop(), qOverload<>(&Crop::crop));
        QTest::mouseClick(stage.panel->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        disconnect(stage.panel, &CropWidget::completeButtonClicked, crop(), nullptr);
        const QImage cut = doc->preset.mainImg.convertToFormat(QImage::Format_RGB888);
        const QColor background = AppConfig::instance().background;
        int empty = 0;
        for (int y = 1; y + 1 < cut.height(); ++y) {
            const uchar *line = cut.constScanLine(y);
            for (int x = 1; x + 1 < cut.width(); ++x)
                empty += line[3 * x] == background.red() && line[3 * x + 1] == background.green()
                    && line[3 * x + 2] == background.blue();
        }
        QCOMPARE(empty, 0);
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
