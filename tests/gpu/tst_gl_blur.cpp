// The framebuffer blur: the halving pyramid, small radii, narrow sources, the darkening of the
// halving steps, and the quad routine.
#include "testsupport.h"

#include "glfixture.h"

#include <QOpenGLFramebufferObject>

// All tests share one view and its GL context, and with them the blur objects and shader programs
// the view holds. levelList() therefore describes the latest blur() call on that instance,
// possibly from an earlier test, so each test calls blur() before looking at it.
class TestGlBlur : public QObject {
    Q_OBJECT
    std::unique_ptr<GLWidget> view;

    // Needs the view's context current. The caller owns the buffer and must free it before
    // cleanup() gives the context up, which a local unique_ptr does.
    QOpenGLFramebufferObject *filled(const QSize &size, const QColor &colour)
    {
        auto *fbo = new QOpenGLFramebufferObject(size);
        fbo->bind();
        view->functions->glViewport(0, 0, size.width(), size.height());
        view->functions->glClearColor(float(colour.redF()), float(colour.greenF()),
                                      float(colour.blueF()), 1.0f);
        view->functions->glClear(GL_COLOR_BUFFER_BIT);
        fbo->release();
        return fbo;
    }

    static QSize sizeOf(const QOpenGLFramebufferObject *fbo) { return fbo->size(); }

private slots:
    void initTestCase()
    {
        view = GlFixture::startedView(QSize(32, 32));
        QVERIFY(view->isInitialized());
    }

    // Runs before each test function and each data row, so test bodies can make GL calls straight
    // away.
    void init() { view->makeCurrent(); }
    void cleanup() { view->doneCurrent(); }

    void cleanupTestCase()
    {
        view.reset();
        // The switch is static and outlives the view; startedView() had turned it on.
        GLWidget::setSoftwareRendererAllowed(false);
    }

    void largeRadiusHalvesFirst()
    {
        std::unique_ptr<QOpenGLFramebufferObject> source(filled(QSize(1000, 800), Qt::gray));
        QOpenGLFramebufferObject *result = view->blurGeneral.blur(source.get(), 20.0f);
        QVERIFY(result);
        const auto &levels = view->blurGeneral.levelList();
        // One entry per halving, the last being as large as the result. The count fits a radius
        // that shrinks with the picture: 20, 10, 5.
        QCOMPARE(levels.size(), 2);
        QCOMPARE(sizeOf(levels[0]), QSize(500, 400));
        QCOMPARE(sizeOf(levels[1]), QSize(250, 200));
        QCOMPARE(sizeOf(result), QSize(250, 200));
        QCOMPARE(source->size(), QSize(1000, 800));
    }

    // None of these radii may halve the picture: the list then holds a single level of the
    // source's size. Radius 0 must also give an exact copy.
    void smallRadiusKeepsTheSize_data()
    {
        QTest::addColumn<float>("radius");
        QTest::newRow("8") << 8.0f;
        QTest::newRow("3") << 3.0f;
        QTest::newRow("0") << 0.0f;
    }

    void smallRadiusKeepsTheSize()
    {
        QFETCH(float, radius);
        // Black up to column 31, white from column 32. All rows are alike, so the upside-down
        // landing of an image tile does not affect the checks.
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(Qt::black);
        for (int y = 0; y < 48; ++y)
            for (int x = 32; x < 64; ++x)
                picture.setPixelColor(x, y, Qt::white);
        std::unique_ptr<QOpenGLFramebufferObject> source(new QOpenGLFramebufferObject(picture.size()));
        Texture tile;
        tile.setFunctions(view->functions);
        QVERIFY(tile.createTexture(QImage(picture), GL_RGB, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
        bindDrawFrame(source.get(), view->functions);
        view->programs[GLWidget::Drawtex].bind();
        view->programs[GLWidget::Drawtex].setUniformValue("tex", 0);
        view->programs[GLWidget::Drawtex].setUniformValue("ssSize", QPointF(0, 0));
        tile.bind(0);
        drawQuad(64, 48, view->functions);
        // Taken before the blur, to show afterwards that the source was only read.
        const QImage before = source->toImage();

        QOpenGLFramebufferObject *result = view->blurGeneral.blur(source.get(), radius);
        QVERIFY(result && result != source.get());
        QCOMPARE(view->blurGeneral.levelList().size(), 1);
        QCOMPARE(result->size(), source->size());
        QCOMPARE(source->toImage(), before);
        const QImage blurred = result->toImage();
        if (radius == 0.0f) {
            QCOMPARE(blurred.convertToFormat(QImage::Format_RGB888),
                     before.convertToFormat(QImage::Format_RGB888));
        } else {
            // The edge is softened, far pixels stay.
            QVERIFY(qGray(blurred.pixel(31, 20)) > 10);
            QVERIFY(qGray(blurred.pixel(32, 20)) < 245);
            // Column 2 is 30 pixels from the edge, out of reach of radius 8. It also lies near the
            // left border, where sampling that wrapped round could bring in white from column 63.
            QCOMPARE(qGray(blurred.pixel(2, 20)), 0);
        }
    }

    // Three halvings take 256 to 128, 64 and 32. White must lose at least one level but no more
    // than seven on the way, so a result of exactly 255 fails too.
    void halvingDarkensSlightly()
    {
        std::unique_ptr<QOpenGLFramebufferObject> source(filled(QSize(256, 256), Qt::white));
        QOpenGLFramebufferObject *result = view->blurGeneral.blur(source.get(), 64.0f);
        QCOMPARE(view->blurGeneral.levelList().size(), 3);
        QCOMPARE(result->size(), QSize(32, 32));
        const QColor c = result->toImage().pixelColor(16, 16);
        QVERIFY2(c.red() < 255 && c.red() >= 248, qPrintable(QString::number(c.red())));
    }

    // One narrow side is enough to stop the halving, however large the radius: a width of 4 keeps
    // the full height of 300 as well.
    void narrowSourceIsNeverHalved()
    {
        std::unique_ptr<QOpenGLFramebufferObject> source(filled(QSize(4, 300), Qt::gray));
        QOpenGLFramebufferObject *result = view->blurGeneral.blur(source.get(), 200.0f);
        QCOMPARE(view->blurGeneral.levelList().size(), 1);
        QCOMPARE(result->size(), QSize(4, 300));
        std::unique_ptr<QOpenGLFramebufferObject> wide(filled(QSize(300, 9), Qt::gray));
        result = view->blurGeneral.blur(wide.get(), 200.0f);
        // 9 → 4: halved once, then no more.
        QCOMPARE(result->size(), QSize(150, 4));
    }

    void secondCallReplacesTheFirst()
    {
        std::unique_ptr<QOpenGLFramebufferObject> source(filled(QSize(64, 64), Qt::gray));
        QOpenGLFramebufferObject *first = view->blurClarity.blur(source.get(), 3.0f);
        const GLuint firstTexture = first->texture();
        QVERIFY(view->functions->glIsTexture(firstTexture));
        // The first result's pointer is not used after this call. Its texture name proves nothing
        // any more either, since GL may hand a freed name out again.
        view->blurClarity.blur(source.get(), 3.0f);
        QCOMPARE(view->blurClarity.levelList().size(), 1);
        // Other instances keep their own result.
        QOpenGLFramebufferObject *other = view->blurGeneral.blur(source.get(), 3.0f);
        QVERIFY(other != view->blurClarity.levelList().first());
    }

    void quadLandsUpright()
    {
        QImage picture(2, 2, QImage::Format_RGB888);
        picture.setPixelColor(0, 0, Qt::red);
        picture.setPixelColor(1, 0, Qt::green);
        picture.setPixelColor(0, 1, Qt::blue);
        picture.setPixelColor(1, 1, Qt::white);
        std::unique_ptr<QOpenGLFramebufferObject> first(new QOpenGLFramebufferObject(2, 2));
        std::unique_ptr<QOpenGLFramebufferObject> second(new QOpenGLFramebufferObject(2, 2));
        Texture tile;
        tile.setFunctions(view->functions);
        QVERIFY(tile.createTexture(QImage(picture), GL_RGB, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
        QOpenGLShaderProgram &drawtex = view->programs[GLWidget::Drawtex];
        // An image tile lands upside down through drawQuad (its first row is texture row 0);
        // a framebuffer copy of that lands upright again.
        bindDrawFrame(first.get(), view->functions);
        drawtex.bind();
        drawtex.setUniformValue("tex", 0);
        drawtex.setUniformValue("ssSize", QPointF(0, 0));
        tile.bind(0);
        drawQuad(2, 2, view->functions);
        bindDrawFrame(second.get(), view->functions);
        // The uniforms set for the first pass stay with the program, so only the texture on unit 0
        // changes.
        drawtex.bind();
        bindLinear(view->functions, 0, first->texture());
        drawQuad(2, 2, view->functions);
        const QImage a = first->toImage();
        const QImage b = second->toImage();
        // The picture has red, green above blue, white. Flipped once it reads blue, white above
        // red, green, which is what both images must show: the copy from framebuffer to
        // framebuffer keeps the first one's orientation and adds no flip. Pixel (1, 1) is thus
        // green, where the picture has white.
        QCOMPARE(a.pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(b.pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(b.pixelColor(1, 1), QColor(Qt::green));
    }
};

TESSARO_TEST_MAIN(TestGlBlur)
#include "tst_gl_blur.moc"
