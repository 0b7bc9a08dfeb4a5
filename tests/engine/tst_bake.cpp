/*
 * Runs the engine's baking, auto correction, auto improve and colorize operations on small
 * generated pictures and compares presets and images before and after. Most cases open a document
 * through the fixture, put marker values into its preset, call one operation on the engine
 * singleton and read the document back, along with any panel linked through EngineLinks. For auto
 * correction, RecordingSteps swaps the global step table and order, and the recorders report
 * through the shared stepCalls list. Documents are closed after each case, while global flags and
 * tables have to be put back by the case that changes them.
 */
#include "testsupport.h"
#include "toolrig.h"
#include "bakefixture.h"
#include "enginefixture.h"

#include <QSignalSpy>
#include <QVector>

#include "shell/enginelinks.h"
#include "algorithms/autocorrection.h"
#include "panels/faceplasticwidget.h"
#include "panels/sunrayswidget.h"
#include "presets/presetfile.h"
#include "tools/facepicker.h"
#include "app/tuning.h"

using namespace BakeFixture;
using EngineFixture::closeAllDocuments;
using EngineFixture::openDocument;

// The autoCorrectOrder table has columns of this type, and QTest::addColumn and QFETCH need it
// known to the meta type system.
Q_DECLARE_METATYPE(QVector<int>)

namespace {

// What the recording light steps saw, in call order.
struct StepCall {
    // The template argument of the recorder that ran, which is also its index in
    // AutoCorrection::lightSteps.
    int code;
    // Kept for comparing addresses; the preset may be gone by the time the record is read, so it
    // must not be dereferenced then.
    Preset *target;
    QSize size;
    QImage::Format format;
    // Pixel (0, 0) as the step received it, which tells from which picture the working copy was
    // made.
    QRgb corner;
};
// At namespace level because the table holds plain function pointers, which cannot carry a place
// to write to. The RecordingSteps constructor empties it; the destructor leaves it filled.
QVector<StepCall> stepCalls;

// One instance per code gives each table slot a function of its own with the same signature, so a
// call reveals which slot the engine used.
template <int Code>
void recordStep(QImage &image, Preset *target)
{
    // The record has to come before the fill below, otherwise corner would be magenta for every
    // call and say nothing about the incoming picture.
    stepCalls.append({Code, target, image.size(), image.format(), image.pixel(0, 0)});
    // As the real steps do, it works on the picture it was handed and writes its own values.
    image.fill(Qt::magenta);
    // The written values 10 to 14 differ from each other and from those of editedDocument, so a
    // field shows whether its step ran. Code 3 takes the default branch and writes two fields.
    switch (Code) {
    case 0: target->partExp[0].value = 10; break;
    case 1: target->exposure.value = 11; break;
    case 2: target->contrast.value = 12; break;
    default: target->temp.value = 13; target->tintPreset.value = 14; break;
    }
}

// Replaces the light steps by recorders and the step order by the given table for its lifetime.
class RecordingSteps {
public:
    // Changes global state, so an instance must live as long as the corrections it observes, and
    // two should not overlap: the second would save the recorders of the first as the originals.
    explicit RecordingSteps(const QVector<int> &order)
    {
        // The whole table is saved before its first entry is replaced; the destructor has no other
        // source for the real functions.
        std::copy(std::begin(AutoCorrection::lightSteps), std::end(AutoCorrection::lightSteps),
                  saved);
        AutoCorrection::lightSteps[0] = recordStep<0>;
        AutoCorrection::lightSteps[1] = recordStep<1>;
        AutoCorrection::lightSteps[2] = recordStep<2>;
        AutoCorrection::lightSteps[3] = recordStep<3>;
        // A table shorter than the step count is filled up with the default: with order {3},
        // position 0 gets code 3 and position 1 gets code 1.
        for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
            Tuning::autoCorrectOrder[k] = order.value(k, k);
        stepCalls.clear();
    }
    // Puts the saved functions back, but sets the order to 0, 1, 2, 3 and not to an earlier table,
    // so the identity order is taken as the state outside a case.
    ~RecordingSteps()
    {
        std::copy(std::begin(saved), std::end(saved), AutoCorrection::lightSteps);
        for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
            Tuning::autoCorrectOrder[k] = k;
    }
    // Static because the calls are kept outside the object; the result covers all corrections
    // since the latest instance was constructed.
    static QVector<int> codes()
    {
        QVector<int> out;
        for (const StepCall &c : stepCalls)
            out.append(c.code);
        return out;
    }

private:
    AutoCorrection::LightStep saved[AutoCorrection::LightStepCount];
};

// A document with a few parameters away from the initial state.
Document *editedDocument(int width = 48, int height = 32)
{
    // The values double as markers. An exposure still at 40 shows that a bake left colour
    // parameters alone, and a sunrays amount of 25 gives applySunrays something to bake. The
    // document belongs to the engine's list and is closed by cleanup.
    Document *doc = openDocument();
    loadImage(*doc, photo(width, height));
    doc->preset.exposure.value = 40;
    doc->preset.contrast.value = 30;
    doc->preset.saturation.value = -20;
    doc->preset.cropPreset.rect = QRectF(2, 3, 20, 10);
    doc->preset.sunraysPreset.amount = 25;
    return doc;
}

} // namespace

// Q_OBJECT in a .cpp file is why the generated .moc is included at the end. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row.
class TestBake : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each case and each data row, also when a failed check has returned
    // early, so the cases need not close what they opened.
    void cleanup()
    {
        closeAllDocuments();
    }

    // --- invertImage ---

    void invertImageCoversPadding()
    {
        // 3 RGB pixels are 9 bytes; scan lines are padded to 12.
        QImage image(3, 2, QImage::Format_RGB888);
        // Precondition of the case: 9 bytes rounded up to a multiple of 4 give 12, so bytes 9 to
        // 11 of each line are padding.
        QCOMPARE(image.bytesPerLine(), 12);
        // The largest value is 12 + 11 * 7 = 89, which fits a byte, so no value wraps and the
        // expected inverse is a plain subtraction.
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < 12; ++i)
                image.scanLine(y)[i] = uchar(y * 12 + i * 7);
        invertImage(image);
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < 12; ++i)
                QCOMPARE(int(image.constScanLine(y)[i]), 255 - (y * 12 + i * 7));

        // A null image has no scan lines; the call must return without creating any.
        QImage null;
        invertImage(null);
        QVERIFY(null.isNull());
    }

    void invertImageLeavesSharedCopiesAlone()
    {
        // Both objects share one pixel buffer after the copy, so the inversion has to detach
        // before it writes. The comparison uses a freshly generated photo, since the shared copy
        // is the very thing under suspicion.
        QImage image = photo(5, 4);
        const QImage shared = image;
        StateFile::invertImage(image); // the state file's name for the same function
        QCOMPARE(shared, photo(5, 4));
        invertImage(image);
        // Inverting twice gives the start again, 255 - (255 - v) = v, which also shows that both
        // names do the same to the pixels.
        QCOMPARE(image, shared);
    }

    // --- applySunrays ---

    void sunraysWithAmountZeroChangeNothing()
    {
        // The document starts with amount 25; setting it to 0 leaves a radius of 44 and a rays
        // picture behind, so a reset that ignored the amount would be visible in both.
        Document *doc = editedDocument();
        doc->preset.sunraysPreset.amount = 0;
        doc->preset.sunraysPreset.radius = 44;
        const QImage rays = photo(16, 16);
        doc->images[DocumentImage::Rays] = rays;
        SunraysWidget panel;
        panel.setTools(TestTools::tools());
        EngineLinks::sunrays(Engine::instance(), &panel);
        // Taken after all preparation and directly before the call, so that a difference can come
        // from applySunrays alone.
        const Preset before = doc->preset;

        Engine::instance()->applySunrays();

        QVERIFY(doc->preset.isEqual(before, true, true));
        QCOMPARE(doc->preset.sunraysPreset.radius, 44);
        QVERIFY(!doc->preset.rasterized);
        QCOMPARE(doc->images[DocumentImage::Rays], rays);
        Preset shown;
        panel.readPreset(shown);
        QCOMPARE(shown.sunraysPreset.radius, 0); // the form's start: nothing was shown
    }

    void sunraysBakeResetsTheirParameters()
    {
        // The initial radius 11 and the current 44 are both set, so the result tells a return to
        // the document's initial state from a plain clearing to 0.
        Document *doc = editedDocument();
        doc->initialPreset.sunraysPreset.radius = 11;
        doc->preset.sunraysPreset.radius = 44;
        doc->images[DocumentImage::Rays] = photo(16, 16);
        doc->preset.mainImg = photo(20, 10); // a cropped working image gives way to the photo
        SunraysWidget panel;
        panel.setTools(TestTools::tools());
        EngineLinks::sunrays(Engine::instance(), &panel);

        Engine::instance()->applySunrays();

        const Preset &p = doc->preset;
        QVERIFY(p.sunraysPreset.isEqual(doc->initialPreset.sunraysPreset, false));
        QCOMPARE(p.sunraysPreset.amount, 0);
        QVERIFY(doc->images[DocumentImage::Rays].isNull());
        QVERIFY(p.rasterized);
        // The 20 x 10 working image has been replaced: after the bake the working, cropped and
        // original pictures are the same full photo.
        QCOMPARE(p.mainImg, p.originImg);
        QCOMPARE(p.croppedFileImg, p.originImg);
        Preset shown;
        panel.readPreset(shown);
        // The panel was linked before the call, so reading 11 from its form shows that the reset
        // parameters were also sent to the panel.
        QCOMPARE(shown.sunraysPreset.radius, 11);
        // Nothing else was reset.
        QCOMPARE(p.exposure.value, 40);
    }

    // --- applyFacePlastic ---

    void facePlastic_data()
    {
        // A bake is expected when some face has a nonzero reshaping value. Retouching by itself
        // does not count, although in the last row it is baked along with the reshaping.
        QTest::addColumn<int>("faces");
        QTest::addColumn<int>("retouch");
        QTest::addColumn<int>("plastic");
        QTest::addColumn<bool>("baked");
        QTest::newRow("no faces") << 0 << 0 << 0 << false;
        QTest::newRow("retouch only") << 2 << 35 << 0 << false;
        QTest::newRow("reshaped") << 2 << 0 << -20 << true;
        QTest::newRow("reshaped and retouched") << 1 << 35 << 15 << true;
    }

    void facePlastic()
    {
        QFETCH(int, faces);
        QFETCH(int, retouch);
        QFETCH(int, plastic);
        QFETCH(bool, baked);
        Document *doc = editedDocument();
        // With two faces, the first has a chin value of 0 and the last -20, so a search that
        // stopped at the first face would find nothing to bake.
        for (int i = 0; i < faces; ++i) {
            GlamourPreset face;
            face.skinSmooth = retouch;
            if (i == faces - 1)
                face.plasticChin = plastic; // only the last face is reshaped
            doc->preset.glamourPresets.append(face);
        }
        doc->preset.mainImg = photo(20, 10);
        FacePlasticWidget panel;
        panel.setTools(TestTools::tools());
        QSlider *chin = panel.findChild<QSlider *>(QStringLiteral("chinSlider"));
        QVERIFY(chin);
        // 95 marks an untouched slider, as the bake sets it to 0. It is set before the link is
        // made, so moving the slider cannot reach the engine through that link.
        chin->setValue(95);
        EngineLinks::facePlastic(Engine::instance(), &panel);
        TestTools::tools()->facePicker()->setSelectedFace(0);
        const Preset before = doc->preset;

        Engine::instance()->applyFacePlastic();

        // Without a bake the selection and the panel must stay too, not just the preset: face 0
        // remains selected, even in the row with no faces.
        if (!baked) {
            QVERIFY(doc->preset.isEqual(before, true, true));
            QCOMPARE(doc->preset.glamourPresets.size(), faces);
            QCOMPARE(TestTools::tools()->facePicker()->selectedFace(), 0);
            QCOMPARE(chin->value(), 95);
            return;
        }
        // The whole list goes, not just the reshaped entry, because the photo now contains the
        // faces' edits and keeping them would apply them twice. The selection drops to -1 as there
        // is no face left to point to.
        QVERIFY(doc->preset.glamourPresets.isEmpty());
        QCOMPARE(doc->preset.mainImg, doc->preset.originImg);
        QCOMPARE(doc->preset.croppedFileImg, doc->preset.originImg);
        QCOMPARE(TestTools::tools()->facePicker()->selectedFace(), -1);
        QCOMPARE(chin->value(), 0);
    }

    // --- rasterize ---

    void rasterizeBakesTheRender()
    {
        // Declared first so that the renderer it provides exists for both the reference render and
        // rasterize, and can still be asked for its result at the end.
        RendererScope scope;
        Document *doc = editedDocument(40, 30);
        doc->initialPreset.temp.value = 5; // a base state of its own to return to
        doc->images[DocumentImage::ToneTexture] = photo(8, 8);
        doc->images[DocumentImage::ToneView] = photo(8, 8);
        // Rendered before rasterize, since the bake resets the parameters this picture depends on.
        // The check that it differs from the photo makes sure that the comparison below could
        // fail.
        const QImage expected = referenceRender(*doc);
        QVERIFY(!expected.isNull());
        QVERIFY(expected != doc->preset.originImg);

        QVERIFY(Engine::instance()->rasterize());

        const Preset &p = doc->preset;
        // The expected state is the document's initial one with two changes: the crop covers the
        // baked 40 x 30 picture and the preset is marked as rasterized.
        Preset wanted = doc->initialPreset;
        wanted.cropPreset.rect = QRectF(0, 0, 40, 30);
        wanted.rasterized = true;
        QVERIFY(p.isEqual(wanted, true, false, true));
        QCOMPARE(p.temp.value, 5);
        // All four working images must be the render; one left behind would bring back unbaked
        // pixels where it is used.
        QCOMPARE(p.originImg, expected);
        QCOMPARE(p.mainFileImg, expected);
        QCOMPARE(p.mainImg, expected);
        QCOMPARE(p.croppedFileImg, expected);
        QVERIFY(doc->images[DocumentImage::ToneTexture].isNull());
        QVERIFY(doc->images[DocumentImage::ToneView].isNull());
        // The finished picture has been taken out of the renderer, so a later caller does not find
        // an outdated result.
        QVERIFY(!scope.renderer.resultImage());
        // The photo as opened stays for Reset and the before view.
        QCOMPARE(doc->images[DocumentImage::Source], photo(40, 30));
    }

    // A failed full render must not reset the edit state or replace the photo.
    void rasterizeKeepsEverythingWhenTheRenderFails_data()
    {
        // The two rows fail at different points: one has no renderer to ask, the other has a
        // renderer that delivers an empty picture.
        QTest::addColumn<bool>("withRenderer");
        QTest::newRow("no CPU renderer") << false;
        QTest::newRow("nothing rendered") << true;
    }

    void rasterizeKeepsEverythingWhenTheRenderFails()
    {
        QFETCH(bool, withRenderer);
        // A pointer, because just one of the rows needs a renderer; declared outside the branch so
        // that it lives to the final check.
        std::unique_ptr<RendererScope> scope;
        if (withRenderer)
            scope.reset(new RendererScope);
        else
            AppConfig::instance().useGpu = false;
        Document *doc = editedDocument();
        if (withRenderer)
            doc->preset.mainImg = QImage(); // the render comes out empty
        doc->images[DocumentImage::ToneTexture] = photo(8, 8);
        const Preset before = doc->preset;
        // Has to exist before the call, as the failure is reported through a message as well as
        // the return value.
        TestSupport::MessageCatcher messages;

        QVERIFY(!Engine::instance()->rasterize());

        QVERIFY(doc->preset.isEqual(before, true, true));
        QCOMPARE(doc->preset.exposure.value, 40);
        QCOMPARE(doc->preset.originImg, photo(48, 32));
        QVERIFY(!doc->preset.rasterized);
        QVERIFY(!doc->images[DocumentImage::ToneTexture].isNull());
        QVERIFY(messages.contains("rasterize"));
        if (scope)
            QVERIFY(!scope->renderer.resultImage());
    }

    void rasterizeWithoutDocument()
    {
        closeAllDocuments();
        QVERIFY(!Engine::instance()->rasterize());
    }

    // --- rasterizeRegions ---

    void rasterizeRegionsEmptiesEveryRegionList()
    {
        // Each of the eight lists below gets one entry, so a list that the bake forgets is found
        // by its own check.
        RendererScope scope;
        Document *doc = editedDocument();
        Preset &p = doc->preset;
        p.spotRemovalPreset.append(RegionPreset());
        p.spotAdjustmentPreset.append(RegionPreset());
        p.graduatedPreset.append(RegionPreset());
        p.radialPreset.append(RegionPreset());
        p.healingBrushPreset.append(RegionPreset());
        p.patchPreset.append(RegionPreset());
        p.glamourPresets.append(GlamourPreset());
        p.redEyesPreset.regions.append(RedEyesRegion());
        TestTools::tools()->facePicker()->setSelectedFace(1);
        // The flag belongs to the engine and outlives the document. Clearing it first ties the
        // later true to this call, and it is cleared again at the end for the cases that follow.
        Engine::instance()->regionsBaked = false;

        Engine::instance()->rasterizeRegions();

        QVERIFY(p.spotRemovalPreset.isEmpty());
        QVERIFY(p.spotAdjustmentPreset.isEmpty());
        QVERIFY(p.graduatedPreset.isEmpty());
        QVERIFY(p.radialPreset.isEmpty());
        QVERIFY(p.healingBrushPreset.isEmpty());
        QVERIFY(p.patchPreset.isEmpty());
        QVERIFY(p.glamourPresets.isEmpty());
        QVERIFY(p.redEyesPreset.regions.isEmpty());
        QVERIFY(!Engine::instance()->hasRegionEdits());
        QCOMPARE(TestTools::tools()->facePicker()->selectedFace(), -1);
        QVERIFY(Engine::instance()->regionsBaked);
        QVERIFY(p.rasterized);
        // The baked picture is stored as source, original and cropped image alike, so they are
        // compared with each other.
        QCOMPARE(p.originImg, p.sourceImg);
        QCOMPARE(p.croppedFileImg, p.sourceImg);
        QCOMPARE(p.originImg.format(), QImage::Format_RGB888);
        // Colour parameters are not baked here.
        QCOMPARE(p.exposure.value, 40);
        Engine::instance()->regionsBaked = false;
    }

    // --- rasterizeTransform ---

    void rasterizeTransformTakesTheCroppedPhoto()
    {
        Document *doc = editedDocument();
        Preset &p = doc->preset;
        // Half of the work is expected to be in mainImg already: the engine takes this picture
        // over as the new photo instead of cutting the original again.
        const QImage cropped = photo(20, 10);
        p.mainImg = cropped;
        p.cropPreset.angle = 3.5f;
        // Distortion is changed in the current state and vertical in the initial one. After the
        // reset vertical reads 4, so the geometry came from the initial state and was not just
        // zeroed.
        p.geometryPreset.distortion = 12;
        doc->initialPreset.geometryPreset.vertical = 4;
        Engine::instance()->transformBaked = false;

        Engine::instance()->rasterizeTransform();

        QCOMPARE(p.originImg, cropped);
        QCOMPARE(p.croppedFileImg, cropped);
        // The edited rectangle was (2, 3, 20, 10), so the size stays and the corner moves to the
        // origin of the new, smaller photo.
        QCOMPARE(p.cropPreset.rect, QRectF(0, 0, 20, 10));
        QCOMPARE(p.cropPreset.angle, doc->initialPreset.cropPreset.angle);
        QVERIFY(p.geometryPreset.isEqual(doc->initialPreset.geometryPreset));
        QCOMPARE(p.geometryPreset.vertical, 4);
        QVERIFY(p.rasterized);
        QVERIFY(Engine::instance()->transformBaked);
        QCOMPARE(p.exposure.value, 40);
        Engine::instance()->transformBaked = false;
    }

    // --- autoCorrect ---

    void autoCorrectOrder_data()
    {
        // The codes pair with the flags as 0 tones, 1 exposure, 2 contrast and 3 white balance. A
        // step runs for each place in the order that holds its code, provided its flag is set; in
        // the row with 7 and -1, codes 1 and 3 are missing and so do not run.
        QTest::addColumn<QVector<int>>("order");
        QTest::addColumn<int>("flags"); // bits: 1 white balance, 2 contrast, 4 exposure, 8 tones
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("default order, all") << QVector<int>{0, 1, 2, 3} << 15 << QVector<int>{0, 1, 2, 3};
        QTest::newRow("reversed: white balance first") << QVector<int>{3, 2, 1, 0} << 15 << QVector<int>{3, 2, 1, 0};
        QTest::newRow("only white balance") << QVector<int>{3, 2, 1, 0} << 1 << QVector<int>{3};
        QTest::newRow("light without white balance") << QVector<int>{0, 1, 2, 3} << 14 << QVector<int>{0, 1, 2};
        QTest::newRow("a code twice runs twice") << QVector<int>{1, 1, 2, 3} << 15 << QVector<int>{1, 1, 2, 3};
        QTest::newRow("codes outside 0..3 run nothing") << QVector<int>{7, -1, 2, 0} << 15 << QVector<int>{2, 0};
        QTest::newRow("no flags") << QVector<int>{0, 1, 2, 3} << 0 << QVector<int>{};
    }

    void autoCorrectOrder()
    {
        QFETCH(QVector<int>, order);
        QFETCH(int, flags);
        QFETCH(QVector<int>, expected);
        Document *doc = editedDocument(64, 40);
        RecordingSteps steps(order);
        QSignalSpy shown(Engine::instance(), &Engine::setPreset);

        // The photo is 64 x 40. Fitting it into 24 x 12 with its aspect kept would give about 19 x
        // 12, so the exact size tells the two kinds of scaling apart.
        Engine::instance()->autoCorrect(flags & 1, flags & 2, flags & 4, flags & 8, false, nullptr,
                                        QSize(24, 12), nullptr);

        QCOMPARE(RecordingSteps::codes(), expected);
        for (const StepCall &call : stepCalls) {
            // The photo as opened, scaled to the size whatever its aspect.
            QCOMPARE(call.size, QSize(24, 12));
            QCOMPARE(call.format, QImage::Format_RGB888);
        }
        // What the steps that ran wrote is the document's; the rest stays as it was.
        const Preset &p = doc->preset;
        // The second value of each pair is what the document had before: 40 and 30 from
        // editedDocument, 0 for fields it does not set.
        QCOMPARE(p.partExp[0].value, expected.contains(0) ? 10 : 0);
        QCOMPARE(p.exposure.value, expected.contains(1) ? 11 : 40);
        QCOMPARE(p.contrast.value, expected.contains(2) ? 12 : 30);
        QCOMPARE(p.temp.value, expected.contains(3) ? 13 : 0);
        QCOMPARE(p.tintPreset.value, expected.contains(3) ? 14 : 0);
        QCOMPARE(p.saturation.value, -20);
        // Without a target the panels are shown the result, even when no step ran.
        QCOMPARE(shown.count(), 1);
    }

    // A correction measures the photo as it is now: a second one after the source changed does
    // not see the first one's picture, and no step's writing reaches the next correction.
    void autoCorrectSeesTheSourceAsItIs()
    {
        Document *doc = editedDocument(64, 40);
        // Just contrast is requested below, so each correction adds one record and the index in
        // stepCalls is the number of the correction.
        RecordingSteps steps({0, 1, 2, 3});
        QImage &source = doc->images[DocumentImage::Source];
        source.fill(QColor(10, 20, 30));
        Engine::instance()->autoCorrect(false, true, false, false, false, nullptr, QSize(24, 12), nullptr);
        // Repeats the call with the source unchanged. The recorder has filled its picture with
        // magenta meanwhile, so a working picture reused between corrections would give a magenta
        // corner here.
        Engine::instance()->autoCorrect(false, true, false, false, false, nullptr, QSize(24, 12), nullptr);
        source.fill(QColor(200, 100, 50));
        Engine::instance()->autoCorrect(false, true, false, false, false, nullptr, QSize(24, 12), nullptr);
        QCOMPARE(stepCalls.size(), 3);
        QCOMPARE(stepCalls[0].corner, qRgb(10, 20, 30));
        QCOMPARE(stepCalls[1].corner, qRgb(10, 20, 30));
        QCOMPARE(stepCalls[2].corner, qRgb(200, 100, 50));
    }

    void autoCorrectIntoAGivenTarget()
    {
        editedDocument();
        RecordingSteps steps({3, 2, 1, 0});
        QSignalSpy shown(Engine::instance(), &Engine::setPreset);
        Preset target;
        // Given as RGB32 on purpose: the steps must still receive RGB888, so the conversion is
        // done for a given image as well.
        const QImage source = photo(10, 7).convertToFormat(QImage::Format_RGB32);

        Engine::instance()->autoCorrect(true, false, true, false, true, &target, QSize(24, 12),
                                        &source);

        // White balance and exposure are requested; the reversed order {3, 2, 1, 0} reduced to
        // those two is 3, then 1.
        QCOMPARE(RecordingSteps::codes(), (QVector<int>{3, 1}));
        for (const StepCall &call : stepCalls) {
            QCOMPARE(call.target, &target);
            QCOMPARE(call.size, QSize(10, 7)); // a given image is not scaled
            QCOMPARE(call.format, QImage::Format_RGB888);
        }
        // The caller owns the target and takes the result from there, so the panels are not told.
        QCOMPARE(shown.count(), 0);
    }

    void autoCorrectWithoutDocument()
    {
        closeAllDocuments();
        RecordingSteps steps({0, 1, 2, 3});
        QSignalSpy shown(Engine::instance(), &Engine::setPreset);
        Engine::instance()->autoCorrect(true, true, true, true, true, nullptr, QSize(8, 8), nullptr);
        QVERIFY(stepCalls.isEmpty());
        QCOMPARE(shown.count(), 0);
        // The lock was released: a second run goes through.
        Preset target;
        editedDocument();
        Engine::instance()->autoCorrect(true, false, false, false, false, &target, QSize(8, 8), nullptr);
        QCOMPARE(RecordingSteps::codes(), QVector<int>{3});
    }

    // setPreset is emitted under the non-recursive lock: a receiver that starts another
    // correction must not hang the GUI thread.
    void autoCorrectFromItsOwnSignalIsSkipped()
    {
        editedDocument();
        RecordingSteps steps({0, 1, 2, 3});
        int nested = 0;
        // The direct connection runs the receiver inside the emit, while the outer correction
        // still holds the lock. A queued one would run after the release and test nothing.
        const QMetaObject::Connection c = connect(
            Engine::instance(), &Engine::setPreset, this, [&nested](Preset) {
                ++nested;
                Engine::instance()->autoCorrect(true, true, true, true, false, nullptr, QSize(8, 8),
                                                nullptr);
            },
            Qt::DirectConnection);
        TestSupport::MessageCatcher messages;

        Engine::instance()->autoCorrect(true, false, false, false, false, nullptr, QSize(8, 8), nullptr);
        // Disconnected before the checks, since a failed one returns while the receiver still
        // refers to the local counter. The last correction below must not start a nested one
        // either.
        disconnect(c);

        // A nested correction that went through would emit setPreset again and raise the count
        // above 1.
        QCOMPARE(nested, 1);
        QCOMPARE(RecordingSteps::codes(), QVector<int>{3});
        QVERIFY(messages.contains("autoCorrect"));
        // And the next correction runs normally.
        Engine::instance()->autoCorrect(false, true, false, false, false, nullptr, QSize(8, 8), nullptr);
        QCOMPARE(RecordingSteps::codes(), (QVector<int>{3, 2}));
    }

    // --- computeAutoImprove ---

    void autoImproveTouchesOnlyItsRecord()
    {
        Preset preset;
        preset.mainImg = photo(30, 20);
        preset.exposure.value = 33;
        preset.contrast.value = -12;
        preset.vibrance.value = 8;
        preset.autoImprove.hdrValue = 17;
        preset.autoImprove.exposureValue = 99;
        preset.autoImprove.curveValue.rgb = QPolygonF({{0, 0.1}, {0.5, 0.6}, {1, 1}});
        const Preset before = preset;
        QImage none;

        Engine::computeAutoImprove(preset, QSize(16, 16), none);

        // Putting the old record back into a copy cancels the permitted changes, so a remaining
        // difference lies in some other parameter.
        Preset outside = preset;
        outside.autoImprove = before.autoImprove;
        QVERIFY(outside.isEqual(before, true, true));
        // The analysed curves replace the old ones; the applied dynamic range stays.
        QVERIFY(!preset.autoImprove.curveValue.isEqual(before.autoImprove.curveValue));
        QCOMPARE(preset.autoImprove.hdrValue, 17);
        QVERIFY(none.isNull());
    }

    void autoImproveWithoutAnImageChangesNothing()
    {
        // Neither the preset nor the third argument has a picture to analyse, so the marker 99
        // must survive.
        Preset preset;
        preset.autoImprove.exposureValue = 99;
        QImage none;
        Engine::computeAutoImprove(preset, QSize(16, 16), none);
        QCOMPARE(preset.autoImprove.exposureValue, 99);
    }

    // --- colorize ---

    void colorize_data()
    {
        QTest::addColumn<bool>("useNew");
        QTest::addColumn<QString>("message");
        QTest::newRow("network model") << false << "old colorize";
        QTest::newRow("colorizer library") << true << "new colorize";
    }

    void colorize()
    {
        QFETCH(bool, useNew);
        QFETCH(QString, message);
        QImage image = photo(8, 8).convertToFormat(QImage::Format_Grayscale8);
        TestSupport::MessageCatcher messages;
        const QImage result = Engine::colorize(image, useNew);
        QVERIFY(messages.contains(message));
        // No colorizer is available: the failure is a null image, passed on as it is.
        QVERIFY(result.isNull());
        // The picture passed in is emptied even when colorizing fails, so a caller that still
        // needs it has to keep a copy.
        QVERIFY(image.isNull());
    }
};

TESSARO_TEST_MAIN(TestBake)
#include "tst_bake.moc"
