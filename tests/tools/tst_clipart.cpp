// Clipart layers: the picture cache and sizes, how a layer is drawn (pre-scaling, shadow), and
// the clipart tool's mouse handling on the real CPU view through the engine.
#include "testsupport.h"
#include "toolrig.h"
#include "decorfixture.h"
#include "paintrecorder.h"

#include <QPainter>
#include <QSignalSpy>

#include <cmath>

#include "presets/preset.h"
#include "render/clipartpainter.h"
#include "tools/clipart.h"

class TestClipart : public QObject {
    Q_OBJECT
    DecorStage stage;

    Clipart *tool() { return TestTools::tools()->clipart(); }

    // One 200 x 100 clipart in the middle of a 1600 x 1200 photo shown at `scale`.
    Document *photoWithClipart(float scale = 0.5f)
    {
        Document *doc = stage.openPhoto(1600, 1200);
        if (!doc)
            return nullptr;
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::Clipart);
        engine->setScale(scale);
        ClipartPreset layer;
        layer.image = stage.picture(QStringLiteral("c.png"), 20, 10);
        layer.pos = QPointF(800, 600);
        layer.size = QSizeF(200, 100);
        doc->preset.clipartPresets = {layer};
        // The overlay paint tells the tool which view shows the photo.
        stage.view->repaint();
        return doc;
    }

    QPoint onFrame(Document *doc, const QPointF &framePoint)
    {
        const ClipartPreset &layer = doc->preset.clipartPresets[0];
        const QPointF turned = QTransform().rotate(layer.angle).map(framePoint);
        return ((tool()->layerCentre(layer, doc) + turned) / dpiFactor).toPoint();
    }

private slots:
    void initTestCase() { stage.setUp(); }
    void cleanupTestCase() { stage.tearDown(); }
    void cleanup()
    {
        tool()->resetSelection();
        tool()->mousePressed = false;
        stage.closePhoto();
    }

    // --- Pictures and drawing ---

    void newLayersTakeTheirSizeFromThePicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("given");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("landscape") << QSize(500, 250) << QSizeF(0, 0) << QSizeF(700, 350);
        QTest::newRow("portrait") << QSize(250, 500) << QSizeF(0, 0) << QSizeF(350, 700);
        QTest::newRow("square") << QSize(300, 300) << QSizeF(0, 0) << QSizeF(700, 700);
        QTest::newRow("sized already") << QSize(300, 300) << QSizeF(12, 34) << QSizeF(12, 34);
    }

    void newLayersTakeTheirSizeFromThePicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, given);
        QFETCH(QSizeF, size);
        ClipartPreset layer;
        layer.image = stage.picture(QStringLiteral("p.png"), picture.width(), picture.height());
        layer.size = given;
        QVector<ClipartPreset> list{layer};
        ClipartPainter clipart;
        clipart.updateCliparts(QSize(4000, 3000), list);
        QCOMPARE(list[0].size, size);
    }

    void largePicturesArePreScaledSmallOnesPainterScaled_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QSize>("drawnImage");
        QTest::addColumn<qreal>("painterScale");
        QTest::newRow("shown at 400 x 200") << 0.2 << QSize(400, 200) << 1.0;
        QTest::newRow("shown at 4000 x 2000") << 2.0 << QSize(2000, 1000) << 2.0;
    }

    void largePicturesArePreScaledSmallOnesPainterScaled()
    {
        QFETCH(qreal, scale);
        QFETCH(QSize, drawnImage);
        QFETCH(qreal, painterScale);
        ClipartPreset layer;
        layer.size = QSizeF(2000, 1000);
        layer.pos = QPointF(1000, 500);
        PaintRecorder device(QSize(4000, 2000));
        QPainter painter(&device);
        const QPointF centre(1000 * scale, 500 * scale);
        ClipartPainter::paintLayer(painter, TestSupport::solidImage(2000, 1000, Qt::red), layer,
                            float(scale), centre);
        painter.end();
        QCOMPARE(device.drawn.size(), 1);
        const PaintRecorder::Drawn &d = device.drawn.first();
        QCOMPARE(d.image, drawnImage);
        QCOMPARE(d.transform.m11(), painterScale);
        QCOMPARE(d.transform.m22(), painterScale);
        const QPointF mapped = d.transform.map(d.target.center());
        QVERIFY(std::abs(mapped.x() - centre.x()) < 3 && std::abs(mapped.y() - centre.y()) < 3);
    }

    void drawingEndsAndRebeginsThePainterOnlyWithLayers()
    {
        ClipartPreset layer;
        layer.image = stage.picture(QStringLiteral("small.png"), 10, 10);
        layer.pos = QPointF(20, 20);
        layer.size = QSizeF(10, 10);
        QImage image(40, 40, QImage::Format_RGB888);
        QPainter painter(&image);
        painter.translate(5, 5);
        ClipartPainter clipart;
        clipart.draw(&painter, {}, QTransform(), QSize(40, 40), QPointF(), QRectF(), false);
        QCOMPARE(painter.transform(), QTransform::fromTranslate(5, 5));
        clipart.draw(&painter, {layer}, QTransform(), QSize(40, 40), QPointF(), QRectF(), false);
        QVERIFY(painter.isActive());
        QVERIFY(painter.transform().isIdentity());
    }

    void shadowLiesTwiceTheShiftAlongItsAngleAndTurnsWithThePicture_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<QPoint>("shadowPixel");
        QTest::addColumn<QPoint>("clearPixel");
        // A 40 x 40 picture at (100, 100); shift 10 at 135 degrees lies 20 px away, (14.1, 14.1).
        QTest::newRow("upright") << 0.0f << QPoint(130, 130) << QPoint(70, 130);
        QTest::newRow("quarter turn") << 90.0f << QPoint(70, 130) << QPoint(130, 130);
    }

    void shadowLiesTwiceTheShiftAlongItsAngleAndTurnsWithThePicture()
    {
        QFETCH(float, angle);
        QFETCH(QPoint, shadowPixel);
        QFETCH(QPoint, clearPixel);
        ClipartPreset layer;
        layer.image = stage.picture(QStringLiteral("sq.png"), 40, 40, Qt::white);
        layer.size = QSizeF(40, 40);
        layer.pos = QPointF(100, 100);
        layer.angle = angle;
        layer.shadowOpacity = 100;
        layer.shadowSoftness = 0;
        layer.shadowShift = 10;
        layer.shadowAngle = 135;
        QImage image(200, 200, QImage::Format_RGB888);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        ClipartPainter clipart;
        clipart.draw(&painter, {layer}, QTransform(), QSize(200, 200), QPointF(), QRectF(), false);
        painter.end();
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::white));
        QCOMPARE(image.pixelColor(shadowPixel), QColor(Qt::black));
        QCOMPARE(image.pixelColor(clearPixel), QColor(128, 128, 128));
    }

    void twoDrawsReadEachFileOnce()
    {
        const QString path = stage.picture(QStringLiteral("once.png"), 30, 30, Qt::blue);
        ClipartPreset layer;
        layer.image = path;
        layer.pos = QPointF(50, 50);
        QVector<ClipartPreset> list{layer};
        ClipartPainter clipart;
        QImage image(100, 100, QImage::Format_RGB888);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            clipart.draw(&painter, list, QTransform(), QSize(100, 100), QPointF(), QRectF(), false);
        }
        QVERIFY(QFile::remove(path));
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            clipart.draw(&painter, list, QTransform(), QSize(100, 100), QPointF(), QRectF(), false);
        }
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::blue));
        // A list without the path lets the picture go.
        QVector<ClipartPreset> none;
        clipart.updateCliparts(QSize(100, 100), none);
        QVERIFY(clipart.cachedPictures().isEmpty());
    }

    // A layer whose file went missing (a state restored after the file was deleted) keeps its
    // size; every repaint updates the cache, but the file is looked for and reported only once.
    void missingPictureIsReportedOnce()
    {
        const QString path = stage.picture(QStringLiteral("gone.png"), 30, 30, Qt::blue);
        QVERIFY(QFile::remove(path));
        ClipartPreset layer;
        layer.image = path;
        layer.pos = QPointF(50, 50);
        layer.size = QSizeF(40, 40);
        QVector<ClipartPreset> list{layer};
        ClipartPainter clipart;
        TestSupport::MessageCatcher catcher;
        QImage image(100, 100, QImage::Format_RGB888);
        for (int repaint = 0; repaint < 3; ++repaint) {
            image.fill(Qt::black);
            QPainter painter(&image);
            clipart.draw(&painter, list, QTransform(), QSize(100, 100), QPointF(), QRectF(), false);
        }
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::black));
        QCOMPARE(catcher.messages().filter(QStringLiteral("not found")).size(), 1);
        QVERIFY(clipart.cachedPictures().contains(path));
        QVERIFY(clipart.cachedPictures().value(path).isNull());
        QCOMPARE(list.first().size, QSizeF(40, 40));

        // Once no layer uses the path, a new layer with it looks again and finds the new file.
        QVector<ClipartPreset> none;
        clipart.updateCliparts(QSize(100, 100), none);
        QVERIFY(!stage.picture(QStringLiteral("gone.png"), 30, 30, Qt::blue).isEmpty());
        clipart.updateCliparts(QSize(100, 100), list);
        QCOMPARE(clipart.cachedPictures().value(path).size(), QSize(30, 30));
    }

    // --- Tool ---

    void dragsScaleStretchMoveAndTurn_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<QPointF>("from");   // frame point pressed
        QTest::addColumn<QPointF>("to");     // frame point released
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<float>("endAngle");
        // At scale 0.5 the 200 x 100 frame is 100 x 50 device pixels.
        QTest::newRow("corner 1.5x") << 0.0f << QPointF(50, 25) << QPointF(75, 37.5) << QSizeF(300, 150) << 0.0f;
        QTest::newRow("corner onto centre") << 0.0f << QPointF(50, 25) << QPointF(0, 0) << QSizeF(1, 1) << 0.0f;
        QTest::newRow("edge past centre") << 0.0f << QPointF(50, 0) << QPointF(-25, 0) << QSizeF(100, 100) << 0.0f;
        QTest::newRow("edge of a turned layer") << 90.0f << QPointF(50, 0) << QPointF(100, 0) << QSizeF(400, 100) << 90.0f;
        QTest::newRow("capped by the photo") << 0.0f << QPointF(50, 25) << QPointF(500, 250) << QSizeF(1600, 1000) << 0.0f;
        QTest::newRow("turn 170 by 30") << 170.0f << QPointF(0, -52) << QPointF(26, -45) << QSizeF(200, 100) << -160.0f;
    }

    void dragsScaleStretchMoveAndTurn()
    {
        QFETCH(float, angle);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QSizeF, size);
        QFETCH(float, endAngle);
        Document *doc = photoWithClipart(0.5f);
        QVERIFY(doc);
        doc->preset.clipartPresets[0].angle = angle;
        tool()->setCurrSelection(0, doc->preset.clipartPresets);
        const QPoint a = onFrame(doc, from);
        stage.press(a);
        QVERIFY(TestTools::router()->isDragging());
        const QPoint b = onFrame(doc, to);
        stage.move(b);
        stage.release(b);
        const ClipartPreset &layer = doc->preset.clipartPresets[0];
        QVERIFY2(std::abs(layer.size.width() - size.width()) <= size.width() * 0.03 + 1
                     && std::abs(layer.size.height() - size.height()) <= size.height() * 0.03 + 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(layer.size.width()).arg(layer.size.height())));
        QVERIFY2(std::abs(layer.angle - endAngle) < 2, qPrintable(QString::number(layer.angle)));
        QCOMPARE(layer.pos, QPointF(800, 600));
    }

    void moveAtDoubleZoomGoesHalfTheMouseDistance()
    {
        Document *doc = photoWithClipart(2.0f);
        QVERIFY(doc);
        tool()->setCurrSelection(0, doc->preset.clipartPresets);
        const QPoint c = onFrame(doc, QPointF(10, 10));
        stage.drag(c, c + QPoint(100, -40));
        QCOMPARE(doc->preset.clipartPresets[0].pos, QPointF(850, 580));
    }

    void pressOnTheCentreHandleNeverStoresAnInfiniteSize()
    {
        Document *doc = photoWithClipart(0.5f);
        QVERIFY(doc);
        Clipart *clipart = tool();
        clipart->setCurrSelection(0, doc->preset.clipartPresets);
        clipart->handle = TransformFrame::Right;
        clipart->mousePressed = true;
        clipart->startSize = QSizeF(200, 100);
        clipart->startPos = QPointF(800, 600);
        clipart->pressPos = clipart->layerCentre(doc->preset.clipartPresets[0], doc).toPoint();
        stage.move(onFrame(doc, QPointF(30, 0)));
        QCOMPARE(doc->preset.clipartPresets[0].size, QSizeF(200, 100));
    }

    void rotateHandleOfAnUnselectedLayerDoesNotSelectIt()
    {
        Document *doc = photoWithClipart(0.5f);
        QVERIFY(doc);
        QSignalSpy enable(tool(), &Clipart::checkUiEnable);
        const QPoint handle = onFrame(doc, QPointF(0, -52));
        stage.press(handle);
        stage.release(handle);
        QCOMPARE(tool()->selection(), -1);
        QCOMPARE(enable.count(), 1);
        stage.press(onFrame(doc, QPointF(0, 0)));
        stage.release(onFrame(doc, QPointF(0, 0)));
        QCOMPARE(tool()->selection(), 0);
    }

    void deleteRemovesTheSelectedLayer()
    {
        Document *doc = photoWithClipart(0.5f);
        QVERIFY(doc);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        TestTools::router()->keyPressEvent(&del);
        QCOMPARE(doc->preset.clipartPresets.size(), 1);
        tool()->setCurrSelection(0, doc->preset.clipartPresets);
        TestTools::router()->keyPressEvent(&del);
        QVERIFY(doc->preset.clipartPresets.isEmpty());
        QCOMPARE(tool()->selection(), -1);
    }
};

TESSARO_TEST_MAIN(TestClipart)
#include "tst_clipart.moc"
