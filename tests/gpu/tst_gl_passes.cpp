// The routines and whole-image passes beside the main colour pass: blend, sharpen, the unsharp
// step, sun rays, sky, HDR and the blur effect, on small pictures whose results are known.
#include "testsupport.h"

#include "glfixture.h"
#include "render/rays.h"

#include <QOpenGLFramebufferObject>

#include <functional>

namespace {

// A framebuffer of `size` filled with `colour` (the view's context must be current).
QOpenGLFramebufferObject *filledFbo(GLWidget &view, const QSize &size, const QColor &colour)
{
    // The caller owns the returned object, so the tests wrap it in a unique_ptr. Alpha is fixed at
    // 1 whatever `colour` holds, and the viewport stays at `size` after the call.
    auto *fbo = new QOpenGLFramebufferObject(size);
    fbo->bind();
    view.glViewport(0, 0, size.width(), size.height());
    view.glClearColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
    view.glClear(GL_COLOR_BUFFER_BIT);
    fbo->release();
    return fbo;
}

// Integer division picks the pixel just right of and below the middle for even sizes: a 64 × 48
// image is read at (32, 24).
QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The tolerance is inclusive and applies to red, green and blue separately; alpha is ignored.
// Conversions back from the GPU may round by a level, so callers pass 1 or 2.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// One view, and so one GL context, serves all the tests here, because starting it per test would
// repeat the whole set-up. What a test leaves in the view, in the static tunings or among the open
// documents would reach the next one, so cleanup() undoes it. Most tests go through render();
// those that call a routine directly must make the context current themselves.
class TestGlPasses : public QObject {
    Q_OBJECT
    QString savedCurrent;
    std::unique_ptr<GLWidget> view;
    QImage photo;

    // Opens the picture as a document, lets `edit` change its preset, then shows the picture and
    // reads back the drawn frame. The edit has to come before the frame is taken, otherwise the
    // default preset would be drawn. Documents opened here are closed in cleanup().
    QImage render(const QImage &picture, const std::function<void(Preset &)> &edit)
    {
        Document *doc = GlFixture::openPhoto(picture);
        edit(doc->preset);
        view->setImage(picture);
        return GlFixture::gpuFrame(*view);
    }

private slots:
    void initTestCase()
    {
        // Kept before the folder is changed, so that cleanupTestCase() can put it back.
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        photo = TestSupport::gradientImage(64, 48);
        view = GlFixture::startedView(photo.size());
        QVERIFY(view->isInitialized());
    }

    // Qt Test runs this after each test function and each data row. Removing the rays picture
    // matters to sunRaysNeedAmountAndPicture(), whose first check counts on none being loaded. The
    // tunings are static, so they would otherwise outlive the test that changed them.
    void cleanup()
    {
        view->setRaysTexture(QImage());
        Tuning::autoSkyColorBlur = 0;
        Tuning::autoSkyMaskBlur = 0;
        Tuning::autoHdrBlur = 30;
        GlFixture::closeAllDocuments();
    }

    void cleanupTestCase()
    {
        // The view is destroyed by hand here, before the renderer setting and the working folder
        // it ran with are changed back.
        view.reset();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void blendWeightPicksItsInput_data()
    {
        QTest::addColumn<float>("weight");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("1: first") << 1.0f << QColor(200, 40, 10);
        QTest::newRow("0: second") << 0.0f << QColor(20, 100, 240);
        // Per channel: (200 + 20) / 2 = 110, (40 + 100) / 2 = 70, (10 + 240) / 2 = 125.
        QTest::newRow("0.5: the mean") << 0.5f << QColor(110, 70, 125);
    }

    void blendWeightPicksItsInput()
    {
        QFETCH(float, weight);
        QFETCH(QColor, expected);
        // Framebuffer objects can only be created with a current context.
        view->makeCurrent();
        std::unique_ptr<QOpenGLFramebufferObject> first(
            filledFbo(*view, QSize(16, 12), QColor(200, 40, 10)));
        std::unique_ptr<QOpenGLFramebufferObject> second(
            filledFbo(*view, QSize(16, 12), QColor(20, 100, 240)));
        // The requested size differs from the 16 × 12 of the inputs, so the check below shows that
        // the result takes its size from the argument. Both inputs are flat, so scaling can't
        // alter the colours.
        QOpenGLFramebufferObject *mixed =
            view->blender.blend(first.get(), second.get(), weight, QSize(10, 8));
        QVERIFY(mixed);
        QCOMPARE(mixed->size(), QSize(10, 8));
        const QColor got = centre(mixed->toImage());
        QVERIFY2(near(got, expected, 1), qPrintable(describe(got)));
        // Released only after toImage() has read the result. The test doesn't delete `mixed`
        // itself, unlike the two inputs it created.
        view->blender.release();
    }

    // With both amounts at 0 the target must equal the source exactly, whatever the blurred input
    // holds. The second call, with amount 1, guards against a sharpener that merely copies.
    void sharpenAmountZeroCopies()
    {
        view->makeCurrent();
        const QImage picture = TestSupport::gradientImage(32, 24);
        std::unique_ptr<QOpenGLFramebufferObject> source(new QOpenGLFramebufferObject(32, 24));
        {
            QImage upright = picture.convertToFormat(QImage::Format_RGBA8888);
            Texture texture;
            // The texture needs its GL functions before createTexture() can upload anything.
            texture.setFunctions(view.get());
            QVERIFY(texture.createTexture(std::move(upright), GL_RGBA, GL_NEAREST, GL_NEAREST,
                                          GL_CLAMP_TO_EDGE));
            // Draws the gradient into `source` with the plain texture program. Texture and
            // framebuffer are both 32 × 24 and the filter is nearest, so each texel lands on one
            // pixel without mixing.
            bindDrawFrame(source.get(), view.get());
            // setUniformValue() writes to the bound program, so bind() comes first. Sampler `tex`
            // is set to 0 to match texture.bind(0) below.
            view->programs[GLWidget::Drawtex].bind();
            view->programs[GLWidget::Drawtex].setUniformValue("tex", 0);
            view->programs[GLWidget::Drawtex].setUniformValue("ssSize", QPointF(0, 0));
            texture.bind(0);
            drawQuad(32, 24, view.get());
        }
        // A flat mid grey takes the place of a real blur: it differs from most of the gradient, so
        // any use of it shows up in the result.
        std::unique_ptr<QOpenGLFramebufferObject> blurred(
            filledFbo(*view, QSize(32, 24), QColor(128, 128, 128)));
        std::unique_ptr<QOpenGLFramebufferObject> target(new QOpenGLFramebufferObject(32, 24));
        view->sharpener.sharpen(target.get(), source.get(), blurred.get(), 0.0f, 0.0f);
        // Both framebuffers are read back the same way, so a flip or a format conversion affects
        // both alike and the expected difference can be exactly 0.
        const QImage copied = target->toImage().convertToFormat(QImage::Format_RGB888);
        const QImage original = source->toImage().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(TestSupport::maxChannelDifference(copied, original), 0);
        // A real amount against a flat grey does change it.
        view->sharpener.sharpen(target.get(), source.get(), blurred.get(), 1.0f, 0.0f);
        QVERIFY(TestSupport::maxChannelDifference(
                    target->toImage().convertToFormat(QImage::Format_RGB888), original) > 10);
    }

    // The step has to be skipped when either number is missing. The last row has a positive
    // amount, 0.05, that still must leave the picture unchanged.
    void unsharpStepNeedsAmountAndRadius_data()
    {
        QTest::addColumn<float>("amount");
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("changes");
        QTest::newRow("both") << 80.0f << 3.0f << true;
        QTest::newRow("amount only") << 80.0f << 0.0f << false;
        QTest::newRow("radius only") << 0.0f << 3.0f << false;
        QTest::newRow("amount below the floor") << 0.05f << 3.0f << false;
    }

    void unsharpStepNeedsAmountAndRadius()
    {
        QFETCH(float, amount);
        QFETCH(float, radius);
        QFETCH(bool, changes);
        const QImage picture = TestSupport::gradientImage(64, 48);
        QImage edged = picture;
        // Turns every other 8 × 8 tile dark to get hard edges, since a smooth gradient gives an
        // unsharp mask little to work on. Pixel (8, 0) is in tile 1 + 0, odd, and becomes grey 30;
        // (8, 8) is in 1 + 1, even, and keeps the gradient.
        for (int y = 0; y < edged.height(); ++y)
            for (int x = 0; x < edged.width(); ++x)
                if ((x / 8 + y / 8) % 2)
                    edged.setPixelColor(x, y, QColor(30, 30, 30));
        const QImage frame = render(edged, [&](Preset &p) {
            p.unsharpMask.amount = amount;
            p.unsharpMask.radius = radius;
        });
        const int difference = TestSupport::maxChannelDifference(frame, edged);
        // A working step must move some channel by more than 10 levels; a skipped one may differ
        // by 1 through rounding.
        if (changes)
            QVERIFY2(difference > 10, qPrintable(QString::number(difference)));
        else
            QVERIFY2(difference <= 1, qPrintable(QString::number(difference)));
    }

    void sunRaysLookAloneOnABlackPicture_data()
    {
        QTest::addColumn<int>("look");
        QTest::newRow("look 0") << 0;
        QTest::newRow("look 30") << 30;
        QTest::newRow("look 80") << 80;
    }

    void sunRaysLookAloneOnABlackPicture()
    {
        QFETCH(int, look);
        // Black rays add no colour, which leaves the look curve as the only change. The layer is
        // flat, so stretching 16 × 16 over the picture doesn't matter.
        view->setRaysTexture(TestSupport::solidImage(16, 16, Qt::black));
        const QImage picture = TestSupport::gradientImage(64, 48);
        const QImage frame = render(picture, [look](Preset &p) {
            p.sunraysPreset.amount = 100;
            p.sunraysPreset.look = look;
        });
        // Look 0 gives l = 0 and r = p², the darkest curve of the three rows. Look 80 gives l =
        // 0.4 and r = 0.2 p² + 0.8 p, so p = 0.5 becomes 0.45 instead of 0.25. At look 100 the
        // curve would be the identity.
        const double l = look / 200.0;
        QImage expected = picture;
        for (int y = 0; y < expected.height(); ++y) {
            // Goes through the bytes of a row, three to a pixel, because the curve is the same for
            // each channel. Taking scanLine() per row keeps any padding at the row end out of it.
            uchar *row = expected.scanLine(y);
            for (int i = 0; i < expected.width() * 3; ++i) {
                const double p = row[i] / 255.0;
                const double r = (1 - 2 * l) * p * p + 2 * l * p;
                row[i] = uchar(std::lround(std::min(std::max(r, 0.0), 1.0) * 255));
            }
        }
        QVERIFY(TestSupport::maxChannelDifference(frame, expected) <= 1);
    }

    void sunRaysNeedAmountAndPicture()
    {
        const QImage picture = TestSupport::gradientImage(64, 48);
        // The look of 60 is kept in all three cases, so that only the picture and then the amount
        // decide whether the pass runs.
        const auto on = [](Preset &p) {
            p.sunraysPreset.amount = 100;
            p.sunraysPreset.look = 60;
        };
        // No picture loaded: no pass.
        QVERIFY(TestSupport::maxChannelDifference(render(picture, on), picture) <= 1);
        view->setRaysTexture(TestSupport::solidImage(16, 16, QColor(255, 128, 0)));
        QVERIFY(TestSupport::maxChannelDifference(render(picture, on), picture) > 20);
        // The rays picture is still loaded here; the zero amount alone must switch the pass off.
        QVERIFY(TestSupport::maxChannelDifference(render(picture, [](Preset &p) {
                    p.sunraysPreset.amount = 0;
                    p.sunraysPreset.look = 60;
                }), picture) <= 1);
    }

    void raysAndGlowAddTheirColours()
    {
        // Full rays and glow on black: c × (0.5 + 2 look) + 1.5 st, clamped.
        view->setRaysTexture(TestSupport::solidImage(16, 16, QColor(255, 255, 0)));
        // On black the look curve gives 0, so only the added colours are left, and an amount of 50
        // simply halves them.
        const QImage black = TestSupport::solidImage(64, 48, Qt::black);
        const QImage frame = render(black, [](Preset &p) {
            p.sunraysPreset.amount = 50;
            p.sunraysPreset.look = 0;
            p.sunraysPreset.raysTemp = 100;
            p.sunraysPreset.sunTemp = 100;
        });
        // c × 0.5 + 1.5 st = (2, 1.13, 0.125), half of it by the amount, then clamped.
        const QColor expected(255, qRound(0.5 * 1.13 * 255), qRound(0.5 * 0.125 * 255));
        // The expected colour works out as (255, 144, 16): red is 0.5 × 2 = 1, green 0.5 × 1.13 ×
        // 255 ≈ 144, blue 0.5 × 0.125 × 255 ≈ 16.
        QVERIFY2(near(centre(frame), expected, 1), qPrintable(describe(centre(frame))));
    }

    // A generated rays layer blends on the GPU as on the CPU.
    void sunRaysMatchTheCpuBlend()
    {
        const QImage picture = TestSupport::gradientImage(64, 48);
        // This document only receives the generated layer; the one that is drawn is opened by
        // render().
        Document layers;
        SunraysPreset rays;
        rays.amount = 70;
        rays.look = 40;
        rays.raysTemp = 50;
        rays.sunTemp = 60;
        rays.pos = QPointF(0.4, 0.3);
        RaysGenerator generator;
        generator.computeRays(picture, rays, &layers, true);
        QImage layer = layers.images[DocumentImage::Rays];
        QCOMPARE(layer.size(), picture.size());
        // The GPU gets the same layer that blendRays() uses below, so the comparison covers the
        // blend and not the generation of the rays.
        view->setRaysTexture(layer);
        const QImage frame = render(picture, [&rays](Preset &p) { p.sunraysPreset = rays; });
        QImage expected = picture;
        RaysGenerator::blendRays(expected, layer, rays);
        // Makes sure the rays change the picture visibly. Without this, two blends that both did
        // nothing would agree and pass.
        QVERIFY(TestSupport::maxChannelDifference(expected, picture) > 20);
        const int difference = TestSupport::maxChannelDifference(frame, expected);
        QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    }

    // The effect needs a positive value and a blend above 0. The first two rows each break one of
    // these conditions.
    void blurEffect_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("blend");
        QTest::addColumn<bool>("on");
        QTest::newRow("negative value") << -60 << 100 << false;
        QTest::newRow("blend 0") << 60 << 0 << false;
        QTest::newRow("blend 100") << 60 << 100 << true;
        QTest::newRow("blend 50") << 60 << 50 << true;
    }

    void blurEffect()
    {
        QFETCH(int, value);
        QFETCH(int, blend);
        QFETCH(bool, on);
        QImage checker(64, 48, QImage::Format_RGB888);
        // Squares of 4 pixels, black where the sum of the square indices is even. The centre (32,
        // 24) has 8 + 6 = 14 and is black.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                checker.setPixelColor(x, y, (x / 4 + y / 4) % 2 ? Qt::white : Qt::black);
        // A large value so the radius reaches several pixels on this small working image.
        const QImage frame = render(checker, [&](Preset &p) {
            p.blur.value = value * 20;
            p.blur.blend = blend;
        });
        // The effect's own framebuffer is expected to exist just when the effect is on, so it
        // tells whether the pass ran.
        QCOMPARE(view->blurEffectFbo != nullptr, on);
        const int difference = TestSupport::maxChannelDifference(frame, checker);
        if (!on) {
            QVERIFY(difference <= 1);
            return;
        }
        // The result pair keeps the unblurred picture; only the shown frame is blurred.
        const QImage kept = view->resultFbo->toImage().convertToFormat(QImage::Format_RGB888);
        QVERIFY(TestSupport::maxChannelDifference(kept, checker) <= 1);
        const QColor c = centre(frame);
        if (blend == 100) {
            // Equal areas of black and white average to about 128. The margin of 40 allows for a
            // blur that doesn't even out the squares completely.
            QVERIFY2(std::abs(c.red() - 128) < 40, qPrintable(describe(c)));
        } else {
            // Half the checker, half the blur: far from grey at a white or black square.
            const QColor original = centre(checker);
            // The centre square is black, so this is (0 + 128) / 2 = 64.
            const int expected = (original.red() + 128) / 2;
            QVERIFY2(std::abs(c.red() - expected) < 40, qPrintable(describe(c)));
        }
    }

    void skySaturationDownTurnsAMaskedBlueGrey()
    {
        // A blue with a hue of about 219 degrees. Being flat, it gives the same result wherever it
        // is sampled.
        const QImage sky = TestSupport::solidImage(64, 48, QColor(60, 110, 200));
        const QImage frame = render(sky, [](Preset &p) { p.autoImprove.skySaturation = -100; });
        const QColor c = centre(frame);
        // The mean of the channels serves as the reference: being within 1 of it on all three
        // shows the colour is neutral, and the next check shows it has the right level.
        const int grey = (c.red() + c.green() + c.blue()) / 3;
        QVERIFY2(near(c, QColor(grey, grey, grey), 1), qPrintable(describe(c)));
        // HSL lightness is kept: (200 + 60) / 2.
        QVERIFY2(std::abs(grey - 130) <= 1, qPrintable(describe(c)));
        // Remembered so that the end of the test can tell reuse from a new allocation after a
        // second frame of the same size.
        QOpenGLFramebufferObject *scratch = view->scratchFbo;
        QVERIFY(scratch);
        QCOMPARE(scratch->size(), QSize(64, 48));
        // A non-sky hue is out of the mask.
        const QImage red = TestSupport::solidImage(64, 48, QColor(200, 60, 50));
        QVERIFY(TestSupport::maxChannelDifference(
                    render(red, [](Preset &p) { p.autoImprove.skySaturation = -100; }), red) <= 1);
        // Same size: the mask framebuffer is reused.
        QCOMPARE(view->scratchFbo, scratch);
    }

    // Three cases: an untouched preset changes nothing, a lightness alone is enough to start the
    // pass, and without an open document the pass does nothing.
    void skyNeedsAValueAndADocument()
    {
        const QImage sky = TestSupport::solidImage(64, 48, QColor(60, 110, 200));
        QVERIFY(TestSupport::maxChannelDifference(render(sky, [](Preset &) {}), sky) <= 1);
        const QImage lighter = render(sky, [](Preset &p) { p.autoImprove.skyLightness = 60; });
        QVERIFY(centre(lighter).lightness() > centre(sky).lightness() + 10);
        Document *doc = GlFixture::openPhoto(sky);
        doc->preset.autoImprove.skySaturation = -100;
        view->setImage(sky);
        // The steps are run by hand instead of through render(), because the document has to
        // disappear between preparing the frame and the sky pass. So the context must be made
        // current here.
        view->makeCurrent();
        view->prepareFrame(doc, false);
        // Closed only after prepareFrame() has used `doc`, which must not be touched from here on.
        GlFixture::closeAllDocuments();
        QOpenGLFramebufferObject *before = view->resultFbo;
        view->skyPass();
        // The sky value was set, so only the missing document can hold the pass back; an unchanged
        // result framebuffer shows that it did.
        QCOMPARE(view->resultFbo, before);
    }

    void hdrTakesSaturationBackEvenWithoutShift()
    {
        const QImage red = TestSupport::solidImage(64, 48, QColor(200, 60, 50));
        const QImage frame = render(red, [](Preset &p) {
            // Curves of 256 zeros are present but shift nothing, which leaves the saturation cut
            // as the only effect.
            p.autoImprove.hdrValue = 100;
            p.exposure.up = QVector<float>(256, 0.0f);
            p.exposure.down = QVector<float>(256, 0.0f);
        });
        QColor expected = QColor(200, 60, 50).toHsl();
        // Hue and lightness stay and saturation drops from 0.6 to 0.36, so (200, 60, 50) becomes
        // about (170, 86, 80).
        expected.setHslF(expected.hslHueF(), expected.hslSaturationF() * 0.6,
                         expected.lightnessF());
        const QColor got = centre(frame);
        QVERIFY2(near(got, expected.toRgb(), 2),
                 qPrintable(describe(got) + " " + describe(expected.toRgb())));
    }

    void hdrLiftsDarkSurroundings()
    {
        const QImage dark = TestSupport::solidImage(64, 48, QColor(40, 40, 40));
        // Grey has no saturation to lose, so the cut tested above plays no part. On a flat picture
        // the surroundings have the pixel's own value.
        const QImage frame = render(dark, [](Preset &p) {
            p.autoImprove.hdrValue = 100;
            p.exposure.up = QVector<float>(256, 0.5f);
            p.exposure.down = QVector<float>(256, 0.5f);
        });
        // d = (0.5 − 40/255), de = 0.5 d: grey gains about 44 levels.
        const int expected = qRound(40 + 0.5 * (0.5 - 40 / 255.0) * 255);
        QVERIFY2(std::abs(centre(frame).red() - expected) <= 2, qPrintable(describe(centre(frame))));
    }

    void hdrNeedsBothCurves()
    {
        const QImage red = TestSupport::solidImage(64, 48, QColor(200, 60, 50));
        QVERIFY(TestSupport::maxChannelDifference(render(red, [](Preset &p) {
                    p.autoImprove.hdrValue = 100;
                    p.exposure.up = QVector<float>(256, 0.0f);
                    // An empty curve must switch off the whole pass, including the saturation cut.
                    // The red would show that cut clearly, since its 200 would fall to about 170.
                    p.exposure.down.clear();
                }), red) <= 1);
    }
};

// The moc file is included below because a Q_OBJECT class declared in a .cpp file needs its
// generated code in the same unit; Qt Test finds the private slots through it.
TESSARO_TEST_MAIN(TestGlPasses)
#include "tst_gl_passes.moc"
