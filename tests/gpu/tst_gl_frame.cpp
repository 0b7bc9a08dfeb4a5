// The frame pipeline of a GPU view: when a frame is rendered, redisplayed or left to the
// background, the view framebuffer size, the supersampling step and the clear colour.
#include "testsupport.h"

#include "glfixture.h"

#include <QOpenGLFramebufferObject>

#include "app/globals.h"

// Each test builds its own view and drives it through GlFixture::gpuFrame() or a plain
// grabFramebuffer(). It then reads the pixels together with the state the frame left behind, such
// as lastFrameFull, needRecompute, viewOrigin or frameClearColor. Documents and the engine's
// opening flag are shared, so cleanup() resets them.
class TestGlFrame : public QObject {
    Q_OBJECT
    QString savedCurrent;
    const QColor background{40, 50, 60};

    // The match is exact, without tolerance, and an image without pixels counts as a match.
    static bool allOf(const QImage &image, const QColor &colour)
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                if (rgb.pixelColor(x, y) != colour)
                    return false;
        return true;
    }

    std::unique_ptr<GLWidget> view(const QSize &size, bool before = false)
    {
        std::unique_ptr<GLWidget> v = GlFixture::startedView(size, before);
        v->setBackgroundColor(background);
        return v;
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }

    void cleanup()
    {
        GlFixture::closeAllDocuments();
        // openingShowsOnlyTheBackground() sets this flag; if its check fails it returns early, and
        // the flag would hide the picture in the tests that follow.
        Engine::instance()->opening = false;
    }

    void cleanupTestCase()
    {
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void photoFillsTheView()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        GlFixture::openPhoto(photo);
        v->setImage(photo);
        const QImage frame = GlFixture::gpuFrame(*v);
        QVERIFY(v->lastFrameFull);
        QVERIFY(!v->needRecompute);
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
    }

    void openingShowsOnlyTheBackground()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        GlFixture::openPhoto(photo);
        v->setImage(photo);
        Engine::instance()->opening = true;
        QVERIFY(allOf(GlFixture::gpuFrame(*v), background));
        // Nothing but the flag changes between the two frames, so the flag alone held the picture
        // back.
        Engine::instance()->opening = false;
        QVERIFY(!allOf(GlFixture::gpuFrame(*v), background));
    }

    void mainViewWithoutResultTilesShowsTheBackground()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        GlFixture::openPhoto(photo);
        // Just the source picture is set, not the result through setImage(). The main view must
        // not fall back to the source.
        v->setSourceImage(photo);
        QVERIFY(allOf(GlFixture::gpuFrame(*v), background));
        QVERIFY(!v->lastFrameFull);
    }

    void withoutADocumentOrSizeOnlyTheBackground()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        v->setImage(photo);
        // The view still holds the picture, but there is no document to draw it for. The frame
        // must nevertheless clear needRecompute, so that no request stays pending.
        GlFixture::closeAllDocuments();
        QVERIFY(allOf(GlFixture::gpuFrame(*v), background));
        QVERIFY(!v->needRecompute);
        // A wanted framebuffer of zero width.
        Document *doc = GlFixture::openPhoto(photo);
        // 64 * 0.001 is 0.064, less than one whole pixel.
        doc->viewScale = 0.001f;
        QVERIFY(allOf(GlFixture::gpuFrame(*v), background));
        QVERIFY(!v->needRecompute);
    }

    void supersamplingStep_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("1") << 1.0f << false;
        QTest::newRow("2") << 2.0f << false;
        QTest::newRow("0.5") << 0.5f << true;
    }

    void supersamplingStep()
    {
        QFETCH(float, scale);
        QFETCH(bool, reduced);
        const QImage photo = TestSupport::gradientImage(200, 100);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        Document *doc = GlFixture::openPhoto(photo);
        doc->viewScale = scale;
        v->setImage(photo);
        // prepareFrame() is called directly, without a paint event that would make the context
        // current.
        v->makeCurrent();
        v->prepareFrame(doc, false);
        v->doneCurrent();
        QCOMPARE(v->ssFactor, 0.3f);
        if (reduced) {
            // The divisors are the sides of the photo, not of the view: 0.6 / 200 = 0.003 across
            // and 0.6 / 100 = 0.006 down. The expected value is computed in float and then
            // widened, because a comparison of doubles is tight enough to notice float rounding.
            QCOMPARE(v->ssSize.x(), double(2 * v->ssFactor / 200.0f));
            QCOMPARE(v->ssSize.y(), double(2 * v->ssFactor / 100.0f));
        } else {
            QCOMPARE(v->ssSize, QPointF(0, 0));
        }
        QCOMPARE(v->ssKernel[0], 0.00134f);
        QCOMPARE(v->ssKernel[24], 0.07327f);
    }

    void clearColourFollowsTheGeometry()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        Document *doc = GlFixture::openPhoto(photo);
        v->setImage(photo);
        GlFixture::gpuFrame(*v);
        QCOMPARE(v->frameClearColor, QColor(Qt::white));
        doc->preset.geometryPreset.angle = 5.0f;
        doc->preset.geometryPreset.constrainCrop = true;
        GlFixture::gpuFrame(*v);
        QCOMPARE(v->frameClearColor, QColor(27, 29, 31));
        // The angle stays at 5, so the return to white depends on constrainCrop alone.
        doc->preset.geometryPreset.constrainCrop = false;
        GlFixture::gpuFrame(*v);
        QCOMPARE(v->frameClearColor, QColor(Qt::white));
    }

    void framebufferIsCappedByTheWidget()
    {
        QImage photo(5000, 20, QImage::Format_RGB888);
        photo.fill(Qt::gray);
        std::unique_ptr<GLWidget> v = view(QSize(800, 100));
        Document *doc = GlFixture::openPhoto(photo);
        doc->viewScale = 0.2f;
        v->setImage(photo);
        GlFixture::gpuFrame(*v);
        QVERIFY(v->resultFbo);
        // At scale 0.2 the photo would need 1000 x 4 pixels. The width is cut to the widget's 800,
        // times dpiFactor, while the height of 4 fits and stays.
        QCOMPARE(v->resultFbo->size(), QSize(int(800 * dpiFactor), 4));
    }

    void panWithoutRecomputeShowsTheLastFrame()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        Document *doc = GlFixture::openPhoto(photo);
        v->setImage(photo);
        const QImage first = GlFixture::gpuFrame(*v);
        // Moving the transform does not ask for a new frame by itself. The plain grab therefore
        // repeats the old pixels, and gpuFrame() is what picks up the shift. The origin is the
        // negated translation: 20 to the right gives -20.
        doc->mainTransform = QTransform::fromTranslate(20, 0);
        const QImage again = v->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        QVERIFY(!v->lastFrameFull);
        QCOMPARE(again, first);
        const QImage moved = GlFixture::gpuFrame(*v);
        QVERIFY(v->lastFrameFull);
        QVERIFY(moved != first);
        QCOMPARE(v->viewOrigin[0], -20.0);
    }

    void beforeViewDrawsTheOpenedPhoto()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> before = view(QSize(64, 48), true);
        Document *doc = GlFixture::openPhoto(photo);
        // The exposure goes into the edited preset. The before view must still match the photo,
        // and beforePreset must keep its 0.
        doc->preset.exposure.value = 60;
        doc->preset.prepare();
        before->setSourceImage(photo);
        // Every repaint of the before view is a full render.
        const QImage frame = before->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        QVERIFY(before->lastFrameFull);
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
        QCOMPARE(doc->beforePreset.exposure.value, 0);
    }

    void sourceShownDrawsTheUneditedPhoto()
    {
        const QImage photo = TestSupport::gradientImage(64, 48);
        std::unique_ptr<GLWidget> v = view(QSize(64, 48));
        Document *doc = GlFixture::openPhoto(photo);
        doc->preset.saturation.value = -100;
        v->setImage(photo);
        // Both pictures are needed: showSource() switches to this one and showResult() back to the
        // one from setImage(). The saturation of -100 sets them far enough apart to tell which is
        // shown.
        v->setSourceImage(photo);
        const QImage edited = GlFixture::gpuFrame(*v);
        QVERIFY(TestSupport::maxChannelDifference(edited, photo) > 20);
        v->showSource();
        QVERIFY(TestSupport::maxChannelDifference(GlFixture::gpuFrame(*v), photo) <= 1);
        v->showResult();
        QCOMPARE(GlFixture::gpuFrame(*v), edited);
    }
};

TESSARO_TEST_MAIN(TestGlFrame)
#include "tst_gl_frame.moc"
