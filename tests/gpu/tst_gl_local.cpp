// The local-correction group and the retouch branch on small pictures: region masks and passes,
// masked sharpening and contrast, red eyes, the portrait steps with synthetic faces, and the
// healing, patch and spot regions drawn at image size.
#include "testsupport.h"

#include "glfixture.h"

#include <QOpenGLFramebufferObject>
#include <QPainterPath>

#include <functional>

namespace {

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The largest of the three channel differences, alpha left out: (10, 200, 30) against (100, 100,
// 100) gives 100.
int channelDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// A region covering `rect` with a full-strength mask.
RegionPreset rectRegion(const QRect &rect)
{
    // The mask has the size of the rectangle and `bound` says where it lies, so the two must be
    // made from the same rectangle. The adjustments keep their defaults for the caller to set.
    RegionPreset r;
    QPainterPath path;
    path.addRect(QRectF(rect));
    r.bound = path;
    r.mask = QImage(rect.size(), QImage::Format_Grayscale8);
    r.mask.fill(255);
    return r;
}

// A face whose every part mask covers `rect` of the image.
GlamourPreset syntheticFace(const QRect &rect)
{
    // A mask pixel (0, 0) belongs to the picture pixel `pos`. No landmarks are set, so such a face
    // serves the portrait steps but not the reshaping.
    GlamourPreset g;
    for (FaceMask &m : g.face.masks) {
        m.mask = QImage(rect.size(), QImage::Format_Grayscale8);
        m.mask.fill(255);
        m.pos = rect.topLeft();
    }
    return g;
}

// Max channel difference between two pictures inside (or outside) a rectangle.
int differenceIn(const QImage &a, const QImage &b, const QRect &rect, bool inside)
{
    // Stays 0 when no pixel qualifies, so a check for 0 says something only if the rectangle
    // leaves pixels to compare. `b` must be at least as large as `a`.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (rect.contains(x, y) == inside)
                worst = std::max(worst, channelDistance(a.pixelColor(x, y), b.pixelColor(x, y)));
    return worst;
}

} // namespace

// The tests go from the sizing and colour helpers of GLWidget, called without a frame, to whole
// frames and to single passes run by hand. The frames share one 64 x 48 view: render() opens a
// document, edits its preset and reads the frame back. Tests that call a pass themselves first let
// a frame set up the framebuffers and then make the context current.
class TestGlLocal : public QObject {
    Q_OBJECT
    QString savedCurrent;
    std::unique_ptr<GLWidget> view;
    QImage photo;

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
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        photo = TestSupport::gradientImage(64, 48);
        view = GlFixture::startedView(photo.size());
        QVERIFY(view->isInitialized());
        // These tuning values are global. They are fixed before the first test, since
        // portraitRadii() expects numbers that go with them and the portrait frames run with them.
        Tuning::skinBlurRadius = 17;
        Tuning::highPassRadius = 11;
        Tuning::skinBlurBlendMode = 0;
        Tuning::skinToneBlendMode = 0;
    }

    void cleanup() { GlFixture::closeAllDocuments(); }

    void cleanupTestCase()
    {
        view.reset();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    // --- Sizes and radii ---

    void maskReductions()
    {
        QSize size(1000, 800);
        // The size is changed in place. A distance of 100 brings it to a quarter per side, 20 to a
        // half.
        GLWidget::graduatedReduction(size, 100);
        QCOMPARE(size, QSize(250, 200));
        size = QSize(1000, 800);
        GLWidget::graduatedReduction(size, 20);
        QCOMPARE(size, QSize(500, 400));
        size = QSize(1000, 800);
        // Here the return value tells of the halving: 1 with the size halved for a feather of 30,
        // and 0 with the size untouched for 20.
        QCOMPARE(GLWidget::radialReduction(size, 400, 30), 1);
        QCOMPARE(size, QSize(500, 400));
        size = QSize(1000, 800);
        QCOMPARE(GLWidget::radialReduction(size, 400, 20), 0);
        QCOMPARE(size, QSize(1000, 800));
        // Odd sides halve rounding up.
        size = QSize(1001, 801);
        GLWidget::graduatedReduction(size, 20);
        QCOMPARE(size, QSize(501, 401));
    }

    void portraitRadii()
    {
        float base = 0, detail = 0;
        GLWidget::skinSmoothRadii(200, 0.5f, base, detail);
        // Scaling by 100 and rounding compares to two decimals. 200 * 0.5 is 100, and the expected
        // 1.70 and 1.10 are 17 and 11 thousandths of that, matching the radii set in
        // initTestCase().
        QCOMPARE(qRound(base * 100), 170);
        QCOMPARE(qRound(detail * 100), 110);
        QCOMPARE(qRound(GLWidget::eyeShadowRadius(60, 1.0f) * 100), 132);
    }

    void redEyeRangeIsWidened()
    {
        Preset p;
        p.hsl[0].position = 0;
        p.hsl[0].range = 15;
        p.hsl[0].smooth = 5;
        p.hsl[3].position = 120;
        p.hsl[3].range = 30;
        const GLWidget::HueRanges r = GLWidget::redEyeRanges(p);
        // Entry 3 shows the plain case, where a range of 30 spans 60 degrees. By that measure the
        // 15 of entry 0 would span 30, but it is widened to 44. The limits are fractions of a full
        // turn, hence the factor 360.
        QCOMPARE(qRound((r.hueMax[0] - r.hueMin[0]) * 360), 44);
        QCOMPARE(qRound((r.hueMax[3] - r.hueMin[3]) * 360), 60);
        QCOMPARE(r.partSaturation[0], -100.0f / 255.0f * 5.0f);
        QCOMPARE(r.lightness[0], -127.0f / 255.0f);
        QCOMPARE(r.partSaturation[3], 0.0f);
    }

    void retouchPairAndRectangles()
    {
        // Each side is limited on its own, so the proportions are not kept: 10000 x 3000 becomes
        // 8192 x 3000.
        QCOMPARE(GLWidget::retouchSize(QSize(10000, 3000), 8192), QSize(8192, 3000));
        QCOMPARE(GLWidget::retouchSize(QSize(17000, 8), 16384), QSize(16384, 8));
        // Position and size are rounded separately, halves upwards: 10.5 to 11, 3.4 to 3, 4.5 to 5
        // and 2.5 to 3. The right edge follows from the rounded numbers as 11 + 5 = 16, although
        // the exact edge lies at 15.
        QCOMPARE(GLWidget::regionRect(QRectF(10.5, 3.4, 4.5, 2.5)), QRect(11, 3, 5, 3));
    }

    void skinToneTargetRaisesSaturation()
    {
        GlamourPreset g;
        g.skinToneAuto = false;
        g.skinToneColor = rgb8{150, 120, 100};
        const rgb8 t = GLWidget::skinToneTarget(g);
        const QColor target(t.r, t.g, t.b);
        const QColor chosen(150, 120, 100);
        // The chosen colour has an HSL saturation of 50 / 250, or 51 on the scale to 255, so the
        // target must exceed 131. Its lightness of 125 may move by 2 at most.
        QVERIFY(target.hslSaturation() > chosen.hslSaturation() + 80);
        QVERIFY(std::abs(target.lightness() - chosen.lightness()) <= 2);
        g.skinToneAuto = true;
        g.face.skinColor = rgb8{90, 90, 200};
        const rgb8 fromFace = GLWidget::skinToneTarget(g);
        // With the automatic choice on, the bluish face colour must win over the brownish
        // skinToneColor, which is still set.
        QVERIFY(fromFace.b > fromFace.r);
    }

    // --- Which frames take the retouch branch ---

    void retouchBranchChoice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("retouch");
        QTest::newRow("adjustment brush") << 0 << false;
        QTest::newRow("graduated") << 1 << false;
        QTest::newRow("radial") << 2 << false;
        QTest::newRow("healing") << 3 << true;
        QTest::newRow("patch") << 4 << true;
        QTest::newRow("spot") << 5 << true;
        QTest::newRow("reshaped face") << 6 << true;
        QTest::newRow("reshaped face without landmarks") << 7 << false;
        QTest::newRow("portrait values only") << 8 << false;
    }

    void retouchBranchChoice()
    {
        QFETCH(int, kind);
        QFETCH(bool, retouch);
        // The view's own preset is filled directly and no frame is drawn, as hasRetouch() is the
        // sole subject. It is cleared before each row, so a row that failed leaves nothing behind.
        Preset &p = view->preset;
        p = Preset();
        const RegionPreset region = rectRegion(QRect(2, 2, 4, 4));
        switch (kind) {
        case 0: p.spotAdjustmentPreset.append(region); break;
        case 1: p.graduatedPreset.append(region); break;
        case 2: p.radialPreset.append(region); break;
        case 3: p.healingBrushPreset.append(region); break;
        case 4: p.patchPreset.append(region); break;
        case 5: p.spotRemovalPreset.append(region); break;
        // Kinds 6 to 8 are faces. Kind 8 sets a portrait value, 6 and 7 set a reshaping strength,
        // and just 6 gets landmarks too.
        default: {
            GlamourPreset g;
            if (kind == 8)
                g.skinSmooth = 50;
            else
                g.plasticNoseWidth = 20;
            // The points all coincide: the choice of branch asks for a complete set of landmarks,
            // not for a plausible face.
            if (kind == 6)
                g.face.landmarks = QPolygonF(QVector<QPointF>(Face::LandmarkCount, QPointF(0.5, 0.5)));
            p.glamourPresets.append(g);
        }
        }
        QCOMPARE(view->hasRetouch(), retouch);
        p = Preset();
    }

    // --- Region passes ---

    void regionOutsideItsMaskIsExact()
    {
        const QRect inside(16, 12, 24, 20);
        // The reference is a neutral frame and not the photo, because a frame may be one level off
        // the photo while the comparison outside the region demands 0.
        const QImage neutral = render(photo, [](Preset &) {});
        const QImage frame = render(photo, [&](Preset &p) {
            RegionPreset r = rectRegion(inside);
            r.saturation.value = 80;
            r.contrast.value = 40;
            r.contrast.mean = 127;
            r.exposure.value = 40;
            r.temp.value = 30;
            r.temp.updateColor();
            p.spotAdjustmentPreset.append(r);
        });
        // The region covers columns 16 to 39. Outside is checked beyond columns 15 to 40 and
        // inside within 17 to 38, which leaves the pixels next to the mask's edge out of both
        // checks.
        QCOMPARE(differenceIn(frame, neutral, inside.adjusted(-1, -1, 1, 1), false), 0);
        QVERIFY(differenceIn(frame, neutral, inside.adjusted(1, 1, -1, -1), true) > 10);
    }

    void neutralRegionKeepsItsInside()
    {
        const QRect inside(16, 12, 24, 20);
        const QImage frame = render(photo, [&](Preset &p) {
            RegionPreset r = rectRegion(inside);
            // Apart from the pivot the region keeps its defaults, so its pass has nothing to
            // change, although the mask has full strength.
            r.contrast.mean = 127;
            p.spotAdjustmentPreset.append(r);
        });
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
    }

    void regionSharpeningNeedsAmountAndRadius_data()
    {
        QTest::addColumn<float>("amount");
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("sharpened");
        QTest::newRow("both") << 100.0f << 2.0f << true;
        QTest::newRow("amount only") << 100.0f << 0.0f << false;
        QTest::newRow("radius only") << 0.0f << 2.0f << false;
    }

    void regionSharpeningNeedsAmountAndRadius()
    {
        QFETCH(float, amount);
        QFETCH(float, radius);
        QFETCH(bool, sharpened);
        QImage checker(64, 48, QImage::Format_RGB888);
        // Sharpening needs edges, and the greys 80 and 170 leave room below and above for the
        // overshoot to show without clipping.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                checker.setPixelColor(x, y, (x / 4 + y / 4) % 2 ? QColor(170, 170, 170) : QColor(80, 80, 80));
        const QImage frame = render(checker, [&](Preset &p) {
            RegionPreset r = rectRegion(QRect(0, 0, 64, 48));
            r.contrast.mean = 127;
            r.unsharpMask.amount = amount;
            r.unsharpMask.radius = radius;
            r.unsharpMask.treshold = 0;
            p.spotAdjustmentPreset.append(r);
        });
        const int d = TestSupport::maxChannelDifference(frame, checker);
        // The two limits lie apart on purpose: a weak effect of 2 to 10 levels fails whether or
        // not sharpening is expected.
        QVERIFY2(sharpened ? d > 10 : d <= 1, qPrintable(QString::number(d)));
    }

    void regionBlur_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("blurred");
        QTest::newRow("negative") << -100 << false;
        QTest::newRow("positive, blend 100") << 100 << true;
    }

    void regionBlur()
    {
        QFETCH(int, value);
        QFETCH(bool, blurred);
        QImage checker(64, 48, QImage::Format_RGB888);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                checker.setPixelColor(x, y, (x / 2 + y / 2) % 2 ? Qt::white : Qt::black);
        const QImage frame = render(checker, [&](Preset &p) {
            RegionPreset r = rectRegion(QRect(0, 0, 64, 48));
            r.contrast.mean = 127;
            // The rows give -2000 and 2000. A negative value must leave the picture alone even at
            // full blend, while the positive one has to smear the two-pixel squares by more than
            // 60 levels.
            r.blur.value = value * 20;
            r.blur.blend = 100;
            p.spotAdjustmentPreset.append(r);
        });
        const int d = TestSupport::maxChannelDifference(frame, checker);
        QVERIFY2(blurred ? d > 60 : d <= 1, qPrintable(QString::number(d)));
    }

    void graduatedAndRadialMasks()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(120, 120, 120));
        const QImage graduated = render(grey, [](Preset &p) {
            // No mask or bound is set here: the graduated and radial effects are placed by their
            // own points and ellipse.
            RegionPreset r;
            r.contrast.mean = 127;
            r.exposure.value = 60;
            // The samples at y = 2 and y = 45 lie beyond the two ends at 10 and 38, so the course
            // of the gradient between them is not checked.
            r.startPoint = QPointF(0, 10);
            r.finishPoint = QPointF(0, 38);
            p.graduatedPreset.append(r);
        });
        // Full effect above the start, none below the finish.
        QVERIFY2(at(graduated, 32, 2).red() > 130, qPrintable(describe(at(graduated, 32, 2))));
        QCOMPARE(at(graduated, 32, 45), QColor(120, 120, 120));
        const QImage radial = render(grey, [](Preset &p) {
            RegionPreset r;
            r.contrast.mean = 127;
            r.exposure.value = 60;
            // The ellipse spans 16 to 48 across and 12 to 36 down, so (32, 24) is its centre and
            // (1, 1) lies well outside. With a feather of 0 no soft edge reaches either sample.
            r.ellipse = QRectF(16, 12, 32, 24);
            r.feather = 0;
            r.invert = false;
            p.radialPreset.append(r);
        });
        QVERIFY2(at(radial, 32, 24).red() > 130, qPrintable(describe(at(radial, 32, 24))));
        QCOMPARE(at(radial, 1, 1), QColor(120, 120, 120));
    }

    // --- Masked sharpening and contrast ---

    QImage sharpContrast(const QImage &picture, const QRect &maskRect, int amount, int contrast)
    {
        Document *doc = GlFixture::openPhoto(picture);
        Q_UNUSED(doc)
        view->setImage(picture);
        // The neutral frame comes first, so that the pass run by hand finds framebuffers with the
        // picture in them. Painting may leave another context current or none, hence makeCurrent()
        // after it. The mask is then painted, uploaded and used, in that order.
        GlFixture::gpuFrame(*view);
        view->makeCurrent();
        view->allocateMaskImage();
        QImage part(maskRect.size(), QImage::Format_Grayscale8);
        part.fill(255);
        view->paintPartMask(part, maskRect.topLeft(), true);
        view->uploadMask(view->maskImage, 5);
        view->sharpContrastPass(amount, contrast, 127, 2.0f);
        return view->resultFbo->toImage().convertToFormat(QImage::Format_RGB888);
    }

    void sharpContrastThroughMask()
    {
        const QRect inside(16, 12, 24, 20);
        const QImage before = sharpContrast(photo, inside, 0, 0);
        // Amount 0 and contrast 0: the input itself.
        view->makeCurrent();
        // After the pass its input can still be read from targetFbo, while the result was taken
        // from resultFbo.
        const QImage input = view->targetFbo->toImage().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(TestSupport::maxChannelDifference(before, input), 0);
        const QImage plus = sharpContrast(photo, inside, 50, 60);
        QCOMPARE(differenceIn(plus, before, inside.adjusted(-1, -1, 1, 1), false), 0);
        QVERIFY(differenceIn(plus, photo, inside.adjusted(1, 1, -1, -1), true) > 3);
        // c and −c agree while the table does not clamp: levels 60..190 around the pivot 127.
        QImage mid = photo;
        // Maps 0 to 255 onto 60 to 190 in whole numbers: 128 becomes 60 + 16640 / 255 = 125.
        // Walking width * 3 bytes of a row relies on the picture having three bytes per pixel.
        for (int y = 0; y < mid.height(); ++y) {
            uchar *row = mid.scanLine(y);
            for (int i = 0; i < mid.width() * 3; ++i)
                row[i] = uchar(60 + row[i] * 130 / 255);
        }
        const QImage contrastUp = sharpContrast(mid, inside, 0, 100);
        const QImage contrastDown = sharpContrast(mid, inside, 0, -100);
        const int d = TestSupport::maxChannelDifference(contrastUp, contrastDown);
        QVERIFY2(d <= 1, qPrintable(QString::number(d)));
        // Two passes that did nothing would agree as well, so the contrast must also move the
        // inside by more than 3 levels.
        QVERIFY(differenceIn(contrastUp, mid, inside.adjusted(1, 1, -1, -1), true) > 3);
    }

    // --- Red eyes ---

    void redEyeDarkensRedInsideItsMask()
    {
        QImage picture = TestSupport::solidImage(64, 48, QColor(200, 30, 30));
        const QImage frame = render(picture, [](Preset &p) {
            // The picture's (200, 30, 30) has hue 0, the centre of this range. It starts with a
            // lightness of 115 and a saturation of 188, so both limits below call for a clear
            // change.
            p.hsl[0].position = 0;
            p.hsl[0].range = 20;
            p.hsl[0].smooth = 5;
            RedEyesRegion eye;
            eye.mask.mask = QImage(10, 10, QImage::Format_Grayscale8);
            eye.mask.mask.fill(255);
            eye.mask.pos = QPointF(20, 20);
            p.redEyesPreset.regions.append(eye);
        });
        const QColor inside = at(frame, 20, 20);
        QVERIFY2(inside.hslSaturation() < 60 && inside.lightness() < 100, qPrintable(describe(inside)));
        // Just as red, but outside the 10 x 10 mask: the colour alone must not trigger the
        // correction.
        QCOMPARE(at(frame, 40, 40), QColor(200, 30, 30));
    }

    // --- Portrait ---

    void negativeSkinToneTonesNothing()
    {
        const QImage frame = render(photo, [](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            g.skinTone = -60;
            p.glamourPresets.append(g);
        });
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
        const auto toned = [this](rgb8 light, rgb8 dark) {
            return render(photo, [&](Preset &p) {
                GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
                g.skinTone = 60;
                g.face.colorBalance.light = light;
                g.face.colorBalance.dark = dark;
                p.glamourPresets.append(g);
            });
        };
        const QImage full = toned(rgb8{255, 255, 255}, rgb8{0, 0, 0});
        // Shows that a positive skin tone does change this picture, which gives the unchanged
        // frame for -60 its meaning.
        QVERIFY(TestSupport::maxChannelDifference(full, photo) > 5);
        // Equal balance points have no levels to stretch: the channel skips that step (instead
        // of dividing by zero), which is what the full range does too.
        QVERIFY(TestSupport::maxChannelDifference(toned(rgb8{200, 90, 90}, rgb8{200, 90, 90}),
                                                  full) <= 1);
    }

    void rednessLeavesWhite()
    {
        QImage picture = TestSupport::solidImage(64, 48, Qt::white);
        for (int y = 0; y < 48; ++y)
            for (int x = 32; x < 64; ++x)
                picture.setPixelColor(x, y, QColor(200, 80, 60));
        const QImage frame = render(picture, [](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            // The mask covers both halves at the same strength, so the difference between white
            // and the reddish half can come from the colour alone.
            g.skinRedness = 100;
            p.glamourPresets.append(g);
        });
        QCOMPARE(at(frame, 10, 10), QColor(Qt::white));
        QVERIFY(channelDistance(at(frame, 50, 10), QColor(200, 80, 60)) > 10);
    }

    void irisContrastFadesWithTheMean_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("changes");
        // The effect has to be gone at 150 itself, not just above it. The picture has a single
        // colour, so its mean equals the level.
        QTest::newRow("dark") << 60 << true;
        QTest::newRow("between") << 110 << true;
        QTest::newRow("150") << 150 << false;
        QTest::newRow("bright") << 200 << false;
    }

    void irisContrastFadesWithTheMean()
    {
        QFETCH(int, level);
        QFETCH(bool, changes);
        const QImage picture = TestSupport::solidImage(64, 48, QColor(level, level, level));
        const QImage frame = render(picture, [level](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            g.eyesContrast = 100;
            // The eye areas' contrast step pivots on the picture's own level: it moves nothing.
            g.face.eyesMean = level;
            p.glamourPresets.append(g);
        });
        const int d = channelDistance(at(frame, 32, 24), QColor(level, level, level));
        if (changes)
            QVERIFY2(d > 2, qPrintable(QString::number(d)));
        else
            QVERIFY2(d <= 1, qPrintable(QString::number(d)));
    }

    void facesApplyInSequenceAndNeedTheirOval()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        const auto glare = [](GlamourPreset &g) {
            g.skinGlare = -100; // opacity 0.5 towards the skin colour
            g.face.skinColor = rgb8{200, 200, 200};
        };
        const QImage one = render(grey, [&](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            glare(g);
            p.glamourPresets.append(g);
        });
        const QImage two = render(grey, [&](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            glare(g);
            p.glamourPresets.append(g);
            p.glamourPresets.append(g);
        });
        // Each face moves the grey halfway to 200: 100 becomes 150, and the second face starts
        // from that and gives 175. Had both started from the original, the result would have
        // stayed at 150.
        QVERIFY2(std::abs(at(one, 32, 24).red() - 150) <= 1, qPrintable(describe(at(one, 32, 24))));
        QVERIFY2(std::abs(at(two, 32, 24).red() - 175) <= 1, qPrintable(describe(at(two, 32, 24))));
        const QImage ovalless = render(grey, [&](Preset &p) {
            GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
            glare(g);
            // The other part masks still cover the whole picture, so the missing skin mask alone
            // switches the glare off.
            g.face.masks[Face::skinMask].mask = QImage();
            p.glamourPresets.append(g);
        });
        QCOMPARE(at(ovalless, 32, 24), QColor(100, 100, 100));
    }

    void everyPortraitStepRunsOnASyntheticFace()
    {
        const QImage neutral = render(photo, [](Preset &) {});
        const QImage frame = render(photo, [](Preset &p) {
            // The masks cover columns 8 to 55 and rows 8 to 39. The check outside leaves a margin
            // of one pixel around them and demands equality with the neutral frame, so no step may
            // spill over, blurs included.
            GlamourPreset g = syntheticFace(QRect(8, 8, 48, 32));
            g.skinSmooth = 60;
            g.skinTone = 40;
            g.skinRedness = 40;
            g.skinGlare = 30;
            g.eyesContrast = 40;
            g.eyesSharpness = 40;
            g.eyesShadow = 50;
            g.browsContrast = 30;
            g.browsSharpness = 30;
            g.lipsHue = 20;
            g.lipsSaturation = 30;
            g.lipsLightness = 20;
            g.lipsSharpness = 30;
            g.lipsContrast = 30;
            g.lipsGlare = 50;
            g.teethWhiteness = 40;
            p.glamourPresets.append(g);
        });
        QCOMPARE(differenceIn(frame, neutral, QRect(7, 7, 50, 34), false), 0);
        QVERIFY(differenceIn(frame, neutral, QRect(10, 10, 44, 28), true) > 5);
    }

    void beforeViewSkipsTheGroup()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        Document *doc = GlFixture::openPhoto(grey);
        GlamourPreset g = syntheticFace(QRect(0, 0, 64, 48));
        g.skinGlare = -100;
        g.face.skinColor = rgb8{200, 200, 200};
        doc->preset.glamourPresets.append(g);
        // The initial preset gets the same face, so the untouched grey cannot be put down to a
        // preset without portrait work. Applied, the glare would give 150, as in
        // facesApplyInSequenceAndNeedTheirOval().
        doc->initialPreset = doc->preset;
        auto before = GlFixture::startedView(grey.size(), true);
        before->setSourceImage(grey);
        const QImage frame = GlFixture::gpuFrame(*before);
        QCOMPARE(at(frame, 32, 24), QColor(100, 100, 100));
    }

    // --- Retouch branch ---

    void patchReplacesItsRectangle()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        const QImage frame = render(grey, [](Preset &p) {
            RegionPreset r = rectRegion(QRect(10, 10, 12, 8));
            r.heal = TestSupport::solidImage(12, 8, QColor(10, 200, 30));
            p.patchPreset.append(r);
        });
        QVERIFY2(channelDistance(at(frame, 15, 13), QColor(10, 200, 30)) <= 2,
                 qPrintable(describe(at(frame, 15, 13))));
        // A 12 x 8 picture covers 11 x 7 pixels from the corner.
        QVERIFY(channelDistance(at(frame, 20, 16), QColor(10, 200, 30)) <= 2);
        // The covered pixels are columns 10 to 20 and rows 10 to 16, so this sample and the next
        // are the first ones past the right and lower edges.
        QCOMPARE(at(frame, 21, 13), QColor(100, 100, 100));
        QCOMPARE(at(frame, 15, 17), QColor(100, 100, 100));
        QCOMPARE(at(frame, 40, 30), QColor(100, 100, 100));
        QCOMPARE(at(frame, 1, 1), QColor(100, 100, 100));
        QVERIFY(view->retouchFbo);
        QCOMPARE(view->retouchFbo->size(), QSize(64, 48));
        // A frame without retouch work frees the pair.
        render(grey, [](Preset &) {});
        QVERIFY(!view->retouchFbo && !view->retouchSpareFbo);
    }

    void retouchDrawTruncatesTheOrigin()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        render(grey, [](Preset &p) {
            RegionPreset r = rectRegion(QRect(10, 10, 12, 8));
            r.heal = TestSupport::solidImage(12, 8, QColor(10, 200, 30));
            p.patchPreset.append(r);
        });
        view->makeCurrent();
        // The frame above has filled the retouch buffer with the patched picture. The view buffer
        // is cleared to black so that pixels the pass does not reach can be told from the grey.
        view->targetFbo->bind();
        view->glClearColor(0, 0, 0, 1);
        view->glClear(GL_COLOR_BUFFER_BIT);
        // The origin is set after the frame, which works out its own. Cutting off the fractions
        // gives 10 and -3, where rounding would give 11 and -4; rows 2 and 3 below tell these
        // apart.
        view->viewOrigin[0] = 10.7;
        view->viewOrigin[1] = -3.6;
        view->retouchToViewPass();
        const QImage shown = view->targetFbo->toImage().convertToFormat(QImage::Format_RGB888);
        // Translated by (−10, 3): the patch's corner (10, 10) lands on (0, 13).
        QVERIFY2(channelDistance(at(shown, 0, 13), QColor(10, 200, 30)) <= 2,
                 qPrintable(describe(at(shown, 0, 13))));
        QCOMPARE(at(shown, 0, 12), QColor(100, 100, 100));
        QCOMPARE(at(shown, 30, 2), QColor(0, 0, 0));
        QCOMPARE(at(shown, 30, 3), QColor(100, 100, 100));
    }

    void healingBlendsThroughItsMask()
    {
        const QImage grey = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        const QImage frame = render(grey, [](Preset &p) {
            RegionPreset r = rectRegion(QRect(10, 10, 20, 20));
            r.heal = TestSupport::solidImage(20, 20, QColor(200, 0, 0));
            // 128 / 255 is about 0.502, so red goes from 100 towards 200 and ends near 150, and
            // green goes towards 0 and ends near 50.
            r.mask.fill(128);
            p.healingBrushPreset.append(r);
        });
        const QColor c = at(frame, 18, 18);
        QVERIFY2(std::abs(c.red() - 150) <= 3 && std::abs(c.green() - 50) <= 3, qPrintable(describe(c)));
    }

    void spotCopiesItsSource()
    {
        QImage picture = TestSupport::solidImage(64, 48, QColor(100, 100, 100));
        for (int y = 30; y < 40; ++y)
            for (int x = 40; x < 50; ++x)
                picture.setPixelColor(x, y, QColor(0, 0, 220));
        const QImage frame = render(picture, [](Preset &p) {
            // No heal picture is set, so the blue has to come from the picture itself. The bound
            // is the destination and boundCopy the source of the same size: (13, 13) takes its
            // colour from (45, 35).
            RegionPreset r = rectRegion(QRect(8, 8, 10, 10));
            QPainterPath source;
            source.addRect(QRectF(40, 30, 10, 10));
            r.boundCopy = source;
            p.spotRemovalPreset.append(r);
        });
        QVERIFY2(channelDistance(at(frame, 13, 13), QColor(0, 0, 220)) <= 3,
                 qPrintable(describe(at(frame, 13, 13))));
        QCOMPARE(at(frame, 30, 20), QColor(100, 100, 100));
    }
};

TESSARO_TEST_MAIN(TestGlLocal)
#include "tst_gl_local.moc"
