// The crop tool against the real engine: reset and restore, the turned working image, the re-fit
// after a rotation step, the cut with its edge snapping and layer shift, and the standalone cut.
#include "toolrig.h"
#include "cropfixture.h"

#include <QDoubleSpinBox>
#include <QPainter>
#include <QSignalSpy>

#include "render/cropcut.h"

namespace {

// Whether every pixel of `image` equals the photo's pixel at offset (dx, dy).
bool isBlockOf(const QImage &image, const QImage &photo, int dx, int dy)
{
    return image == photo.copy(dx, dy, image.width(), image.height());
}

} // namespace

class TestCrop : public QObject {
    Q_OBJECT

    CropStage stage;
    Crop *crop() const { return TestTools::tools()->cropTool(); }

private slots:
    void initTestCase() { stage.setUp(); }
    void cleanupTestCase() { stage.tearDown(); }
    void cleanup()
    {
        stage.closePhoto();
        crop()->workingRect = QRectF();
    }

    void resetGivesTheWholeStraightPhoto()
    {
        Document *doc = stage.openPhoto(4000, 3000);
        QVERIFY(doc);
        stage.panel->backupPreset();
        QVERIFY(stage.selectRatio(QStringLiteral("Photo")));
        doc->preset.cropPreset.rect = QRectF(10, 20, 300, 200);
        doc->preset.cropPreset.angle = 12;
        doc->preset.cropPreset.ratioIndex = 3;
        doc->preset.cropPreset.customWidth = 5;
        crop()->rotateImage(12, false, false);

        crop()->reset();
        const CropPreset &c = doc->preset.cropPreset;
        QCOMPARE(c.rect, QRectF(0, 0, 4000, 3000));
        QCOMPARE(c.angle, 0.0f);
        QCOMPARE(c.ratioIndex, 0);
        QCOMPARE(c.customWidth, 0);
        QCOMPARE(c.customHeight, 0);
        QCOMPARE(c.verticalProportion, false);
        QCOMPARE(doc->preset.mainImg, doc->preset.originImg);
        QCOMPARE(doc->preset.mainFileImg, doc->preset.originImg);
        QCOMPARE(crop()->workingRect, QRectF(0, 0, 4000, 3000));
        // The panel shows ratio entry 0.
        QCOMPARE(stage.panel->currentRatio(), QSize(-1, 0));
    }

    void turnedWorkingImage_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<QSize>("size");
        // Corners of the last pixel row and column are turned, not W and H.
        QTest::newRow("90") << 90.0f << QSize(199, 299);
        QTest::newRow("-90") << -90.0f << QSize(199, 299);
        QTest::newRow("0.5") << 0.5f << QSize(299, 201);
    }

    void turnedWorkingImage()
    {
        QFETCH(float, angle);
        QFETCH(QSize, size);
        Document *doc = stage.openPhoto(300, 200);
        QVERIFY(doc);
        crop()->rotateImage(angle, false, false);
        QCOMPARE(doc->preset.mainImg.size(), size);
        QCOMPARE(doc->preset.mainImg.format(), QImage::Format_RGB888);
        QCOMPARE(doc->preset.mainFileImg, doc->preset.mainImg);
        QCOMPARE(doc->preset.cropPreset.angle, angle);
        QVERIFY(doc->preset.mainImg != doc->preset.originImg);
    }

    void halfTurnMirrorsWithoutPainting()
    {
        Document *doc = stage.openPhoto(300, 200);
        QVERIFY(doc);
        crop()->rotateImage(180, false, false);
        QCOMPARE(doc->preset.mainImg, doc->preset.originImg.mirrored(true, true));
        crop()->rotateImage(0, false, false);
        QCOMPARE(doc->preset.mainImg.cacheKey(), doc->preset.originImg.cacheKey());
    }

    void applySnapsEdgesByViewScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("expected");
        // Tolerance 2 / s below scale 1, 2 * s above.
        QTest::newRow("0.5 left 3") << 0.5f << QRectF(3, 10, 200, 100) << QRectF(0, 10, 203, 100);
        QTest::newRow("0.5 left 5") << 0.5f << QRectF(5, 10, 200, 100) << QRectF(5, 10, 200, 100);
        QTest::newRow("0.5 right 3 short") << 0.5f << QRectF(100, 50, 297, 100)
                                           << QRectF(100, 50, 300, 100);
        QTest::newRow("0.5 top and bottom") << 0.5f << QRectF(50, 2, 100, 295)
                                            << QRectF(50, 0, 100, 300);
        QTest::newRow("2 left 3") << 2.0f << QRectF(3, 10, 200, 100) << QRectF(0, 10, 203, 100);
        QTest::newRow("2 left 5") << 2.0f << QRectF(5, 10, 200, 100) << QRectF(5, 10, 200, 100);
        QTest::newRow("4 left 7") << 4.0f << QRectF(7, 10, 200, 100) << QRectF(0, 10, 207, 100);
        QTest::newRow("4 left 9") << 4.0f << QRectF(9, 10, 200, 100) << QRectF(9, 10, 200, 100);
        QTest::newRow("1 left 1") << 1.0f << QRectF(1, 10, 200, 100) << QRectF(0, 10, 201, 100);
        QTest::newRow("1 left 3") << 1.0f << QRectF(3, 10, 200, 100) << QRectF(3, 10, 200, 100);
    }

    void applySnapsEdgesByViewScale()
    {
        QFETCH(float, scale);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, expected);
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        doc->viewScale = scale;
        doc->preset.cropPreset.rect = rect;
        crop()->crop();
        QCOMPARE(doc->preset.cropPreset.rect, expected);
        QCOMPARE(doc->preset.mainImg.size(), expected.size().toSize());
        QVERIFY(isBlockOf(doc->preset.mainImg, doc->preset.originImg, int(expected.x()),
                          int(expected.y())));
        QCOMPARE(doc->preset.mainFileImg, doc->preset.mainImg);
        QCOMPARE(doc->preset.croppedFileImg, doc->preset.mainImg);
    }

    void recropKeepsTheRectangle()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        doc->viewScale = 0.5f;
        doc->preset.cropPreset.rect = QRectF(1, 1, 398, 298);
        crop()->crop(true);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(1, 1, 398, 298));
        QCOMPARE(doc->preset.mainImg.size(), QSize(398, 298));
        QVERIFY(isBlockOf(doc->preset.mainImg, doc->preset.originImg, 1, 1));
    }

    // What the rectangle holds beyond the picture takes the preferences' background colour.
    void cutBeyondThePictureShowsTheBackground()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        const QColor saved = AppConfig::instance().background;
        AppConfig::instance().background = QColor(12, 200, 99);
        doc->preset.cropPreset.rect = QRectF(350, 250, 80, 70);
        crop()->crop(true);
        AppConfig::instance().background = saved;
        const QImage &cut = doc->preset.mainImg;
        QCOMPARE(cut.size(), QSize(80, 70));
        QCOMPARE(cut.pixelColor(10, 10), doc->preset.originImg.pixelColor(360, 260));
        QCOMPARE(cut.pixelColor(49, 49), doc->preset.originImg.pixelColor(399, 299));
        for (const QPoint p : {QPoint(50, 10), QPoint(10, 50), QPoint(79, 69)})
            QCOMPARE(cut.pixelColor(p), QColor(12, 200, 99));
    }

    void cutMatchesOnePainter_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("whole pixels") << QRectF(17, 9, 300, 200);
        QTest::newRow("fractions below a half") << QRectF(10.3, 5.2, 250.4, 180.3);
        QTest::newRow("fractions from a half") << QRectF(10.5, 5.7, 250.5, 180.6);
        QTest::newRow("over the top left corner") << QRectF(-20.6, -30.4, 200.2, 250.7);
        QTest::newRow("past the bottom right corner") << QRectF(330.5, 240.5, 120.4, 110.6);
        QTest::newRow("taller than the picture") << QRectF(40.5, -60.5, 120, 420);
    }

    // The cut gives the pixels one painter gives: the background, then the picture drawn at the
    // rectangle's corner.
    void cutMatchesOnePainter()
    {
        QFETCH(QRectF, rect);
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        const QImage source = doc->preset.mainImg;
        QImage expected(qRound(rect.width()), qRound(rect.height()), QImage::Format_RGB888);
        expected.fill(AppConfig::instance().background);
        {
            QPainter painter(&expected);
            painter.drawImage(QPointF(-rect.x(), -rect.y()), source);
        }
        doc->preset.cropPreset.rect = rect;
        crop()->crop(true);
        QCOMPARE(doc->preset.mainImg, expected);
    }

    // Every photo opens with a crop of the whole picture: the picture itself, shared, not a copy.
    void wholeRectangleKeepsThePhoto()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        doc->preset.cropPreset.rect = QRectF(0, 0, 400, 300);
        crop()->crop(true);
        QCOMPARE(doc->preset.mainImg.cacheKey(), doc->preset.originImg.cacheKey());
        QCOMPARE(doc->preset.mainFileImg.cacheKey(), doc->preset.originImg.cacheKey());
        QCOMPARE(doc->preset.croppedFileImg.cacheKey(), doc->preset.originImg.cacheKey());
        // One pixel less is a cut.
        doc->preset.cropPreset.rect = QRectF(0, 0, 399, 300);
        crop()->crop(true);
        QCOMPARE(doc->preset.mainImg.size(), QSize(399, 300));
        QVERIFY(isBlockOf(doc->preset.mainImg, doc->preset.originImg, 0, 0));
        QCOMPARE(doc->preset.croppedFileImg, doc->preset.mainImg);
    }

    void applyInCropModeShiftsTheLayers()
    {
        Document *doc = stage.openPhoto(800, 600);
        QVERIFY(doc);
        stage.enterCrop();
        LabelPreset label;
        label.pos = QPointF(500, 400);
        label.stickerPos = QPointF(300, 200);
        doc->preset.labelPresets.append(label);
        ClipartPreset clipart;
        clipart.pos = QPointF(150, 60);
        doc->preset.clipartPresets.append(clipart);
        doc->preset.cropPreset.rect = QRectF(100, 50, 400, 300);

        crop()->crop();
        QCOMPARE(doc->preset.labelPresets.at(0).pos, QPointF(400, 350));
        QCOMPARE(doc->preset.labelPresets.at(0).stickerPos, QPointF(200, 150));
        QCOMPARE(doc->preset.clipartPresets.at(0).pos, QPointF(50, 10));

        // Outside the crop mode (the engine's re-crop before rendering) nothing moves.
        Engine::instance()->setMode(ToolMode::Composition);
        crop()->crop(true);
        QCOMPARE(doc->preset.labelPresets.at(0).pos, QPointF(400, 350));
        QCOMPARE(doc->preset.clipartPresets.at(0).pos, QPointF(50, 10));
    }

    void unusableStoredRectangleLeavesThePictureUncut_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("rounds to nothing") << QRectF(10, 10, 0.3, 0.2);
        QTest::newRow("huge") << QRectF(0, 0, 1e12, 1e12);
        QTest::newRow("not a number") << QRectF(0, 0, qQNaN(), 50);
    }

    void unusableStoredRectangleLeavesThePictureUncut()
    {
        QFETCH(QRectF, rect);
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enterCrop();
        LabelPreset label;
        label.pos = QPointF(40, 30);
        doc->preset.labelPresets.append(label);
        doc->preset.cropPreset.rect = rect;
        TestSupport::MessageCatcher log;
        crop()->crop(true);
        QVERIFY(log.contains(QStringLiteral("unusable crop rectangle")));
        QCOMPARE(doc->preset.mainImg.size(), QSize(400, 300));
        QCOMPARE(doc->preset.labelPresets.at(0).pos, QPointF(40, 30));
    }

    void rotationStepsShrinkAndRegrowTheWholePhoto()
    {
        Document *doc = stage.openPhoto(800, 600);
        QVERIFY(doc);
        stage.enterCrop();
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 800, 600));

        crop()->rotateAndUpdate(10);
        const QRectF turned = doc->preset.cropPreset.rect;
        // Shrunk in steps of 4 pixels in width, keeping the proportion, until it fits.
        QVERIFY(turned.width() < 800);
        QCOMPARE(std::fmod(800 - turned.width(), 4.0), 0.0);
        QVERIFY(qAbs(turned.height() / turned.width() - 0.75) < 1e-9);
        QVERIFY(crop()->insideRotatedImage(doc, turned));
        // About the centre of the turned picture.
        const QPointF centre = QRectF(doc->preset.mainImg.rect()).center();
        QVERIFY(QLineF(turned.center(), centre).length() < 2);

        crop()->rotateAndUpdate(0);
        const QRectF back = doc->preset.cropPreset.rect;
        QVERIFY2(back.width() <= 800 && back.width() >= 796, qPrintable(QString::number(back.width())));
        QVERIFY(crop()->insideRotatedImage(doc, back));
        QCOMPARE(doc->preset.mainImg, doc->preset.originImg);
    }

    void restoreRebuildsTheStoredCrop()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        doc->preset.cropPreset.rect = QRectF(20, 30, 200, 150);
        doc->preset.cropPreset.angle = 5;
        stage.enterCrop();
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(20, 30, 200, 150));
        QCOMPARE(crop()->workingRect, QRectF(20, 30, 200, 150));
        QVERIFY(doc->preset.mainImg.width() > 400);
        QCOMPARE(stage.panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), 5.0);
    }

    void restoreWithoutWidthResets()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        doc->preset.cropPreset.rect = QRectF(10, 10, 0, 50);
        doc->preset.cropPreset.angle = 5;
        stage.enterCrop();
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 400, 300));
        QCOMPARE(doc->preset.cropPreset.angle, 0.0f);
        QCOMPARE(doc->preset.mainImg, doc->preset.originImg);
    }

    void containmentInTheTurnedPhoto()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        crop()->rotateImage(0, false, false);
        QVERIFY(crop()->insideRotatedImage(doc, QRectF(0, 0, 400, 300)));
        QVERIFY(crop()->insideRotatedImage(doc, QRectF(100, 100, 50, 50)));
        QVERIFY(!crop()->insideRotatedImage(doc, QRectF(3, 0, 400, 300)));
        QVERIFY(!crop()->insideRotatedImage(doc, QRectF(-5, 100, 50, 50)));

        crop()->rotateImage(20, false, false);
        const QRectF whole(doc->preset.mainImg.rect());
        QVERIFY(!crop()->insideRotatedImage(doc, whole));
        const QPointF c = whole.center();
        QVERIFY(crop()->insideRotatedImage(doc, QRectF(c.x() - 50, c.y() - 50, 100, 100)));
        // The corner of the bounding box is not picture.
        QVERIFY(!crop()->insideRotatedImage(doc, QRectF(0, 0, 20, 20)));
    }

    void standaloneCut()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        QImage from = doc->preset.originImg;
        QImage to(200, 100, QImage::Format_RGB888);
        to.fill(Qt::black);
        CropPreset preset;
        preset.rect = QRectF(100, 50, 200, 100);
        CropCut::cutOne(from, to, preset);
        QVERIFY(isBlockOf(to, from, 100, 50));
    }

    void panelSignalsReachTheTool()
    {
        Document *doc = stage.openPhoto(400, 300);
        QVERIFY(doc);
        stage.enterCrop();
        auto *spin = stage.panel->findChild<QDoubleSpinBox *>("rotateSpinBox");
        spin->setValue(7.5);
        QCOMPARE(doc->preset.cropPreset.angle, 7.5f);
        QVERIFY(doc->preset.mainImg.width() > 400);
        emit stage.panel->reset();
        QCOMPARE(doc->preset.cropPreset.angle, 0.0f);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 400, 300));
    }

    void nothingWithoutADocument()
    {
        stage.closePhoto();
        crop()->reset();
        crop()->restore();
        crop()->rotate();
        crop()->rotateAndUpdate(10);
        crop()->crop();
        crop()->crop(true);
        QVERIFY(!Engine::instance()->currentDocument());
    }
};

TESSARO_TEST_MAIN(TestCrop)
#include "tst_crop.moc"
