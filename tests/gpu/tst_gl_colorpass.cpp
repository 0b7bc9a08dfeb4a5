// The colour-correction pass on small pictures: the neutral state, the parameter block and the
// stages that must switch themselves off.
#include "testsupport.h"

#include "glfixture.h"
#include "presets/lutpreset.h"

#include <functional>

// The slots share one GLWidget and one gradient photo. A test hands render() an edit of a preset,
// gets the GPU frame back and compares it with the photo, a solid colour or the CPU picture, or
// reads what the frame left in view->cc. Since the view outlives a single test, cleanup() has to
// undo changes to the engine mode and the tone texture.
class TestGlColorPass : public QObject {
    Q_OBJECT
    QString savedCurrent;
    std::unique_ptr<GLWidget> view;
    QImage photo;

    // The edit reaches the document's preset before the view gets the picture and the frame is
    // drawn. A document handed back through `out` is not the caller's to delete: cleanup() closes
    // it.
    QImage render(const std::function<void(Preset &)> &edit, Document **out = nullptr)
    {
        Document *doc = GlFixture::openPhoto(photo);
        edit(doc->preset);
        view->setImage(photo);
        if (out)
            *out = doc;
        return GlFixture::gpuFrame(*view);
    }

    static std::shared_ptr<const LutTable> invertingLut(int n)
    {
        std::vector<float> values(size_t(3) * n * n * n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    // Red runs fastest, then green, then blue, three floats per entry. With n = 17
                    // the entry for r = 1, g = 2, b = 0 starts at 3 * (1 + 17 * 2) = 105. The n -
                    // 1 divisors below need n to be at least 2.
                    float *e = &values[3 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * b))];
                    e[0] = 1.0f - r / float(n - 1);
                    e[1] = 1.0f - g / float(n - 1);
                    e[2] = 1.0f - b / float(n - 1);
                }
        return LutTable::create(n, values);
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        photo = TestSupport::gradientImage(64, 48);
        view = GlFixture::startedView(photo.size());
        // A failure here makes Qt Test skip the test functions, so they may use the view without
        // checking it again.
        QVERIFY(view->isInitialized());
    }

    void cleanup()
    {
        // Runs after each test and each data row, also after a failed check, so a test may leave
        // the engine in mode 2 or a tone picture in the view.
        if (Engine::instance()->mode() != 0)
            Engine::instance()->setMode(0);
        view->setToneTexture(QImage());
        GlFixture::closeAllDocuments();
    }

    void cleanupTestCase()
    {
        view.reset();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void neutralStateKeepsEveryByte()
    {
        const QImage frame = render([](Preset &) {});
        // One level per channel is accepted as rounding; the opacities below must be exactly 0.
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
        QCOMPARE(view->cc.lutOpacity, 0.0f);
        QCOMPARE(view->cc.toneOpacity, 0.0f);
    }

    void contrastZeroIsTheIdentity_data()
    {
        QTest::addColumn<int>("pivot");
        QTest::newRow("40") << 40;
        QTest::newRow("127") << 127;
        QTest::newRow("230") << 230;
    }

    void contrastZeroIsTheIdentity()
    {
        QFETCH(int, pivot);
        render([pivot](Preset &p) { p.contrast.mean = pivot; });
        for (int k = 0; k < 256; ++k)
            QCOMPARE(view->cc.contrast[k], k / 255.0f);
        render([pivot](Preset &p) {
            p.contrast.mean = pivot;
            p.contrast.value = 100;
        });
        // Full contrast must still hold two points of the table in place: black and the pivot. For
        // the pivot 40, entry 40 stays at 40 / 255.
        QCOMPARE(view->cc.contrast[0], 0.0f);
        QCOMPARE(view->cc.contrast[pivot], pivot / 255.0f);
    }

    void pictureToningNeedsAPictureOutsideTheGeometryMode()
    {
        const auto toning = [](Preset &p) {
            p.tonePreset.mode = 1;
            p.tonePreset.opacity = 100;
            p.tonePreset.blend = 0; // source over: the picture itself
        };
        // No picture: no toning at all, not the tone colour.
        QVERIFY(TestSupport::maxChannelDifference(render(toning), photo) <= 1);
        // The picture is smaller than the photo but of one colour, so the result does not depend
        // on how it is scaled.
        view->setToneTexture(TestSupport::solidImage(8, 8, QColor(200, 30, 90)));
        const QImage toned = render(toning);
        QVERIFY(TestSupport::maxChannelDifference(toned, TestSupport::solidImage(64, 48, QColor(200, 30, 90))) <= 2);
        // The tone picture is still set, so the mode alone must bring the plain photo back. The
        // colour toning below also runs in mode 2; cleanup() returns to mode 0.
        Engine::instance()->setMode(2);
        QVERIFY(TestSupport::maxChannelDifference(render(toning), photo) <= 1);
        // Colour toning is not tied to the mode.
        const QImage coloured = render([](Preset &p) {
            p.tonePreset.mode = 0;
            p.tonePreset.opacity = 100;
            p.tonePreset.blend = 0;
            p.tonePreset.color = rgb8{10, 20, 30};
        });
        QVERIFY(TestSupport::maxChannelDifference(coloured, TestSupport::solidImage(64, 48, QColor(10, 20, 30))) <= 1);
    }

    void unknownBlendCodeLeavesTheColour_data()
    {
        QTest::addColumn<int>("blend");
        QTest::addColumn<bool>("changes");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("999") << 999 << false;
        QTest::newRow("multiply") << 13 << true;
        QTest::newRow("linear light") << 1000 << true;
    }

    void unknownBlendCodeLeavesTheColour()
    {
        QFETCH(int, blend);
        QFETCH(bool, changes);
        const QImage frame = render([blend](Preset &p) {
            p.tonePreset.opacity = 80;
            p.tonePreset.blend = blend;
        });
        // Comparing two bools checks both directions: an unknown code that changes the photo
        // fails, and so does a known code that has no visible effect.
        QCOMPARE(TestSupport::maxChannelDifference(frame, photo) > 1, changes);
    }

    void blackAndWhiteWithoutWeightsIsEqualGrey()
    {
        const QImage frame = render([](Preset &p) {
            p.state = 1;
            p.saturation.value = 80;   // no effect in black and white
            p.hsl[0].hue = 50;
        });
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                QVERIFY(c.red() == c.green() && c.green() == c.blue());
                const QColor s = photo.pixelColor(x, y);
                // The weights add up to 1, so white stays white. A pixel of (90, 30, 60) gives
                // 29.997 + 10.002 + 19.998 = 59.997, which rounds to 60.
                const int grey = qRound(0.3333 * s.red() + 0.3334 * s.green() + 0.3333 * s.blue());
                QVERIFY2(qAbs(c.red() - grey) <= 1, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
    }

    void lutIsSkippedWithoutOpacityOrTable()
    {
        QVERIFY(TestSupport::maxChannelDifference(render([](Preset &p) {
                    p.lutPreset.setTable(QStringLiteral("invert.cube"), invertingLut(17));
                    p.lutPreset.opacity = 0;
                }), photo) <= 1);
        QCOMPARE(view->cc.lutOpacity, 0.0f);
        // The opposite case: an opacity of 70, but no table set in this document's preset. The
        // parameter block must report 0 here too.
        QVERIFY(TestSupport::maxChannelDifference(render([](Preset &p) { p.lutPreset.opacity = 70; }), photo) <= 1);
        QCOMPARE(view->cc.lutOpacity, 0.0f);

        // A full LUT reads the edge texels for 0 and 1.
        QImage corners(2, 1, QImage::Format_RGB888);
        corners.setPixelColor(0, 0, Qt::black);
        corners.setPixelColor(1, 0, Qt::white);
        const QImage keep = photo;
        // render() works on the members photo and view, so both are exchanged for a two-pixel case
        // in which each pixel is one end of the range.
        photo = corners;
        std::unique_ptr<GLWidget> small = GlFixture::startedView(QSize(2, 1));
        std::swap(view, small);
        const QImage inverted = render([](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("invert.cube"), invertingLut(17));
            p.lutPreset.opacity = 100;
        });
        // Both members are put back before the checks: a failing QCOMPARE returns at once and
        // would leave the later tests with the 2 x 1 view and picture.
        std::swap(view, small);
        photo = keep;
        QCOMPARE(inverted.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(inverted.pixelColor(1, 0), QColor(Qt::black));
    }

    void lutTextureIsKeptForTheSameTable()
    {
        const std::shared_ptr<const LutTable> table = invertingLut(9);
        render([&table](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("a.cube"), table);
            p.lutPreset.opacity = 50;
        });
        const unsigned first = view->lutTexture;
        QVERIFY(first != 0);
        render([&table](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("a.cube"), table);
            p.lutPreset.opacity = 80;
        });
        QCOMPARE(view->lutTexture, first);
        render([](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("b.cube"), invertingLut(9));
            p.lutPreset.opacity = 80;
        });
        // The table pointer is compared, not the texture number, because OpenGL may hand out a
        // deleted texture's number again. The local `table` keeps the first table alive, so its
        // address cannot be reused.
        QVERIFY(view->lutTable.get() != table.get());
    }

    // Light equal to dark would divide by zero: the derived range (never 0) is the divisor, as on
    // the CPU.
    void colourBalanceWithoutRangeMatchesTheCpu()
    {
        Document *doc = nullptr;
        const QImage frame = render([](Preset &p) {
            // Red has light and dark both at 100, while green and blue keep the full 0 to 255.
            // updateRange() must follow the two assignments, as the range is derived from them.
            p.colorBalancePreset.light = rgb8{100, 255, 255};
            p.colorBalancePreset.dark = rgb8{100, 0, 0};
            p.colorBalancePreset.updateRange();
        }, &doc);
        QVERIFY(TestSupport::maxChannelDifference(frame, GlFixture::cpuPreview(doc)) <= 2);
    }

    // A reference colour without chromaticity skips the adaptation, as on the CPU.
    void whiteBalanceWithoutChromaticityIsSkipped()
    {
        const QImage frame = render([](Preset &p) {
            p.temp.value = 40;
            p.temp.r = p.temp.g = p.temp.b = 0;
        });
        QCOMPARE(view->cc.tempValue, 0);
        QVERIFY(TestSupport::maxChannelDifference(frame, photo) <= 1);
        render([](Preset &p) {
            // The same value of 40 with a reference colour worked out by updateColor() does reach
            // the parameter block, so the 0 above came from the black reference and not from the
            // value.
            p.temp.value = 40;
            p.temp.updateColor();
        });
        QCOMPARE(view->cc.tempValue, 40);
    }

    void clarityBlurFollowsTheTuning()
    {
        Document *doc = nullptr;
        render([](Preset &p) { p.clarityPreset.value = 60; }, &doc);
        QVERIFY(Tuning::partExpRadius.load() > 0);
        QVERIFY(view->clarityFbo);
        // A frame without clarity must also free the blur buffer that the frame before it created.
        render([](Preset &) {});
        QVERIFY(!view->clarityFbo);
    }
};

TESSARO_TEST_MAIN(TestGlColorPass)
#include "tst_gl_colorpass.moc"
