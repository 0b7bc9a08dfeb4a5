// The GPU view widget: image tiles, input forwarding, the before view, the captions and the
// setters before start-up.
#include "testsupport.h"

#include "glfixture.h"

#include <QMouseEvent>
#include <QPainter>

// Drives started GPU views from outside and checks what they keep and draw. Images go in through
// the setters, and the tests then read back the stored sizes, rectangles and tiles. Mouse events
// are sent straight to the widget and judged by whether it accepted them. Captions are painted
// into a plain QImage, so the pixel checks do not depend on the OpenGL frame. Main and before
// views come from the same fixture, told apart by its second argument.
class TestGlWidget : public QObject {
    Q_OBJECT
    QString savedCurrent;

    // What paintEvent draws over the OpenGL frame, here over the background alone.
    static QImage shown(GLWidget &view, const QColor &background)
    {
        // A format without alpha keeps the background opaque, so translucent captions blend with
        // it as they would over a frame.
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        view.paintOverFrame(painter);
        return image;
    }

    // Compares channel by channel; the default tolerance of 2 absorbs rounding from blending.
    static bool sameColour(const QColor &a, const QColor &b, int tolerance = 2)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
            && qAbs(a.blue() - b.blue()) <= tolerance;
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }

    void cleanup()
    {
        // Documents and the engine's `opening` flag outlast a single test, so both are reset here,
        // after failures too.
        GlFixture::closeAllDocuments();
        Engine::instance()->opening = false;
    }

    void cleanupTestCase()
    {
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void tileRects_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tile");
        QTest::addColumn<QVector<QRect>>("rects");
        const int T = 16384;
        // The second point is the exclusive end of the tile, although this QRect constructor takes
        // an inclusive corner. The width() of the first rectangle is therefore T + 1, and the real
        // tile width is the difference of the two x values.
        QTest::newRow("two across") << QSize(2 * T, 1) << T
                                    << QVector<QRect>{QRect(QPoint(0, 0), QPoint(T, 1)),
                                                      QRect(QPoint(T, 0), QPoint(2 * T, 1))};
        QTest::newRow("one pixel") << QSize(1, 1) << T << QVector<QRect>{QRect(QPoint(0, 0), QPoint(1, 1))};
        // Tiles run down a column before moving right, and the last ones are cut to the image: 5 x
        // 3 with tile 2 gives columns 0-2, 2-4, 4-5 and rows 0-2, 2-3, six tiles in all.
        QTest::newRow("column by column") << QSize(5, 3) << 2
                                          << QVector<QRect>{QRect(QPoint(0, 0), QPoint(2, 2)),
                                                            QRect(QPoint(0, 2), QPoint(2, 3)),
                                                            QRect(QPoint(2, 0), QPoint(4, 2)),
                                                            QRect(QPoint(2, 2), QPoint(4, 3)),
                                                            QRect(QPoint(4, 0), QPoint(5, 2)),
                                                            QRect(QPoint(4, 2), QPoint(5, 3))};
    }

    void tileRects()
    {
        QFETCH(QSize, size);
        QFETCH(int, tile);
        QFETCH(QVector<QRect>, rects);
        QCOMPARE(GLWidget::tileRects(size, tile), rects);
    }

    void imagesAreUploadedAsTiles()
    {
        std::unique_ptr<GLWidget> view = GlFixture::startedView(QSize(64, 64));
        QVERIFY(view->isInitialized());
        const int T = view->maxTexSize;
        // Twice the texture limit forces a split, while a height of one pixel keeps the image
        // small.
        QImage wide(2 * T, 1, QImage::Format_RGB888);
        wide.fill(Qt::red);
        view->setImage(wide);
        QCOMPARE(view->resultSize, QSize(2 * T, 1));
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(view->resultRects, (QVector<QRect>{QRect(QPoint(0, 0), QPoint(T, 1)),
                                                    QRect(QPoint(T, 0), QPoint(2 * T, 1))}));
        QCOMPARE(view->resultTiles.size(), size_t(2));
        // glIsTexture() asks the current context, so the view's own must be made current first.
        view->makeCurrent();
        for (const Texture &t : view->resultTiles) {
            QVERIFY(view->functions->glIsTexture(t.texId()));
            QCOMPARE(t.width(), T);
        }
        const unsigned oldTile = view->resultTiles[0].texId();
        // Released again, so that the next setImage() can't lean on a context left current by the
        // test.
        view->doneCurrent();

        view->setImage(TestSupport::solidImage(1, 1, Qt::green));
        // A smaller image replaces the whole tile list; no rectangle of the wide one may remain.
        QCOMPARE(view->resultRects, QVector<QRect>{QRect(QPoint(0, 0), QPoint(1, 1))});
        QCOMPARE(view->resultTiles.size(), size_t(1));
        view->makeCurrent();
        // The old tiles were deleted, not leaked.
        if (view->resultTiles[0].texId() != oldTile)
            QVERIFY(!view->functions->glIsTexture(oldTile));
        view->doneCurrent();

        // The source image has a size and tiles of its own, separate from the result's.
        view->setSourceImage(TestSupport::solidImage(3, 2, Qt::blue));
        QCOMPARE(view->sourceSize, QSize(3, 2));
        QCOMPARE(view->sourceRects.size(), 1);
    }

    void settersBeforeStartUpDoNothing()
    {
        GLWidget view; // never shown: never initialised
        view.setImage(TestSupport::solidImage(4, 4, Qt::red));
        view.setSourceImage(TestSupport::solidImage(4, 4, Qt::red));
        view.recompute();
        view.showSource();
        // A default QSize is -1 x -1, so this shows that the sizes were never assigned.
        QCOMPARE(view.resultSize, QSize(-1, -1));
        QCOMPARE(view.sourceSize, QSize(-1, -1));
        QVERIFY(!view.needRecompute);
        QVERIFY(!view.sourceShown);
        // The texture setters still record whether their image was null.
        view.setToneTexture(TestSupport::solidImage(4, 4, Qt::red));
        QVERIFY(!view.noToneTexture);
        view.setRaysTexture(QImage());
        QVERIFY(view.noRaysTexture);
    }

    void nullToneTextureKeepsTheOldObject()
    {
        std::unique_ptr<GLWidget> view = GlFixture::startedView(QSize(32, 32));
        view->setToneTexture(TestSupport::solidImage(8, 4, Qt::red));
        QVERIFY(!view->noToneTexture);
        // Slot 0 holds the tone texture and slot 7, checked at the end, the rays texture.
        const unsigned id = view->textures[0].texId();
        QVERIFY(id != 0);
        QCOMPARE(view->textures[0].width(), 8);
        // A null image only raises the flag; the OpenGL object and its name stay for the next
        // upload.
        view->setToneTexture(QImage());
        QVERIFY(view->noToneTexture);
        QCOMPARE(view->textures[0].texId(), id);
        view->setRaysTexture(TestSupport::solidImage(5, 5, Qt::yellow));
        QVERIFY(!view->noRaysTexture);
        QVERIFY(view->textures[7].texId() != 0);
    }

    void beforeViewTakesOnlyDoubleClicks()
    {
        std::unique_ptr<GLWidget> before = GlFixture::startedView(QSize(64, 64), true);
        QVERIFY(before->isInitialized());
        GlFixture::openPhoto(TestSupport::gradientImage(16, 16));

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(before.get(), &press);
        // A new event starts out accepted, so false means that the view really ignored it.
        QVERIFY(!press.isAccepted());
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(before.get(), &twice);
        QVERIFY(twice.isAccepted());

        // The before view holds no edited image and never shows the source on demand.
        before->setImage(TestSupport::solidImage(4, 4, Qt::red));
        // Still the default size, so the setter returned without storing anything, although this
        // view is initialised.
        QCOMPARE(before->resultSize, QSize(-1, -1));
        QVERIFY(before->resultTiles.empty());
        before->showSource();
        QVERIFY(!before->sourceShown);

        // The main view ignores presses while the source shows.
        std::unique_ptr<GLWidget> main = GlFixture::startedView(QSize(64, 64));
        main->showSource();
        QVERIFY(main->sourceShown);
        QMouseEvent again(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(main.get(), &again);
        QVERIFY(!again.isAccepted());
        // Leaving the source view clears the state that made the press above go unheeded.
        main->showResult();
        QVERIFY(!main->sourceShown);
    }

    void splitViewCaptions()
    {
        const QColor background(60, 120, 180);
        const QSize size(300, 200);
        const int W = size.width();
        std::unique_ptr<GLWidget> main = GlFixture::startedView(size);
        std::unique_ptr<GLWidget> before = GlFixture::startedView(size, true);
        // The captions sit by the widget's edges: wait until both have their size.
        QTRY_COMPARE_WITH_TIMEOUT(main->size(), size, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(before->size(), size, 10000);
        main->setBackgroundColor(background);
        before->setBackgroundColor(background);
        main->setShowAfter(true);
        before->setShowBefore(true);

        // The caption box (17, 19, 21) at alpha 150 over the background, its text white.
        const QImage shownBefore = shown(*before, background);
        const QImage shownMain = shown(*main, background);
        // The probes bracket the "before" caption at the right edge. With W = 300, the points
        // (212, 11) and (289, 34) lie in the box, while x = 209 and y = 37 are already outside it.
        QVERIFY(!sameColour(shownBefore.pixelColor(W - 88, 11), background));
        QVERIFY(!sameColour(shownBefore.pixelColor(W - 11, 34), background));
        QVERIFY(sameColour(shownBefore.pixelColor(W - 91, 11), background));
        QVERIFY(sameColour(shownBefore.pixelColor(W - 88, 37), background));
        QVERIFY(sameColour(shownBefore.pixelColor(20, 20), background));
        // The main view mirrors this on the left: x from 11 to 88 is covered, 91 is free, and
        // nothing is drawn near the right edge.
        QVERIFY(!sameColour(shownMain.pixelColor(11, 11), background));
        QVERIFY(!sameColour(shownMain.pixelColor(88, 34), background));
        QVERIFY(sameColour(shownMain.pixelColor(91, 11), background));
        QVERIFY(sameColour(shownMain.pixelColor(W - 50, 20), background));
        const QColor box = shownMain.pixelColor(12, 12);
        // Blending by hand: 17 * 150 / 255 is 10 and 60 * 105 / 255 is about 24.7, so red should
        // be near 35, give or take 3.
        const int expected = qRound(17 * 150 / 255.0 + background.red() * 105 / 255.0);
        QVERIFY2(qAbs(box.red() - expected) <= 3, qPrintable(QString::number(box.red())));

        // Tool marks follow on the main view only, and not while the source shows.
        QImage scratch(8, 8, QImage::Format_RGB32);
        // Only the return value matters here, so a tiny image will do: it tells the caller whether
        // to draw the tool marks.
        QPainter painter(&scratch);
        QVERIFY(!before->paintOverFrame(painter));
        QVERIFY(main->paintOverFrame(painter));
        main->showSource();
        QVERIFY(!main->paintOverFrame(painter));
        painter.end();

        // While the source shows, no "After".
        QVERIFY(sameColour(shown(*main, background).pixelColor(12, 12), background));
        // Returning to the result brings the caption back without another setShowAfter(true), so
        // showing the source hides it but does not clear the setting.
        main->showResult();
        QVERIFY(!sameColour(shown(*main, background).pixelColor(12, 12), background));
        main->setShowAfter(false);
        QVERIFY(sameColour(shown(*main, background).pixelColor(12, 12), background));
    }
};

TESSARO_TEST_MAIN(TestGlWidget)
#include "tst_gl_widget.moc"
