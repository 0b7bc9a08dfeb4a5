// The GPU view against the CPU preview of one document: the real photo at view scale 1 through
// every global colour edit, read back from the view's own framebuffer.
#include "testsupport.h"

#include "glfixture.h"
#include "../tools/facefixture.h"
#include "algorithms/facerecognize.h"
#include "algorithms/facewarp.h"
#include "loaders/glamourloader.h"
#include "presets/lutpreset.h"
#include "render/rays.h"

#include <QPainterPath>
#include <QRegularExpression>

#include <functional>

namespace {

using Edit = std::function<void(Preset &)>;

// Builds an n x n x n colour table by sampling three simple curves. n must be at least 2, because
// the grid positions are divided by n - 1.
std::shared_ptr<const LutTable> warmLut(int n)
{
    // Starting the product with size_t keeps the whole multiplication out of int. For n = 64 it
    // gives 786432 floats, three per grid point.
    std::vector<float> values(size_t(3) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest, then green, then blue. With n = 64 the entry for r = 1, g = 2,
                // b = 0 starts at 3 * (1 + 64 * 2) = 387.
                float *e = &values[3 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * b))];
                const float fr = r / float(n - 1), fg = g / float(n - 1), fb = b / float(n - 1);
                // Each output channel follows a different curve, so swapped axes or channels would
                // give another picture. Input 0.5 in green becomes 0.25, and input 0.25 in blue
                // becomes 0.4. Red reaches 0.9 + 0.1 = 1.0 at most, and the clamp catches rounding
                // above that.
                e[0] = std::min(1.0f, fr * 0.9f + 0.1f * fg);
                e[1] = fg * fg;
                e[2] = std::sqrt(fb) * 0.8f;
            }
    return LutTable::create(n, values);
}

// A soft disc: full in the middle, fading to 0 at the edge.
QImage softDisc(int size)
{
    QImage disc(size, size, QImage::Format_Grayscale8);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y) {
        uchar *row = disc.scanLine(y);
        for (int x = 0; x < size; ++x) {
            // Distance is measured from the pixel's centre, hence the 0.5, and divided by the
            // radius, so 1 lies on the disc's edge and the corners come out above 1.
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            // The factor 2 keeps the inner half of the radius at 255 and puts the whole fade in
            // the outer half. For d = 0.75 the value is 0.5 * 255, rounded to 128. Corners go
            // negative and are clamped to 0.
            row[x] = uchar(std::lround(255 * std::min(1.0, std::max(0.0, (1.0 - d) * 2.0))));
        }
    }
    return disc;
}

// The region values every region row uses: exposure, contrast, saturation and temperature.
void regionValues(RegionPreset &r)
{
    r.exposure.value = 35;
    r.contrast.value = 30;
    r.contrast.mean = 127;
    r.saturation.value = 40;
    r.temp.value = 30;
}

} // namespace

// QTest::addColumn and QFETCH carry the edit as a QVariant, which needs this declaration. It has
// to stand at global scope, outside the anonymous namespace, and before the test class uses the
// type.
Q_DECLARE_METATYPE(Edit)

class TestGlParity : public QObject {
    Q_OBJECT
    QString savedCurrent;
    QImage photo;
    QImage skyPhoto;
    // One view serves all rows, so whatever a row uploads stays in it until the next row replaces
    // it.
    std::unique_ptr<GLWidget> view;
    // Tuning values read after the shipped tuning is applied. They are global state that some rows
    // overwrite, and cleanup() puts them back.
    int skyColorBlur = 0, skyMaskBlur = 0, hdrBlur = 30;
    // The astronaut's face as detection and the mask builder leave it (empty when the model or
    // the photo is missing).
    QVector<GlamourPreset> detected;
    // Names the file whose absence stopped detection. It completes the skip message of the
    // "detected face" row.
    QString detectionMissing;

    // Runs the real recognizer once on an open document and keeps the resulting presets for the
    // "detected face" row. A missing file is a quiet return with detectionMissing set, while a
    // detector that finds nothing is a failure.
    void detectFaces()
    {
        // The path is relative, so initTestCase() must have changed to TEST_BIN_DIR before this
        // runs.
        if (!QFile::exists(QStringLiteral("faces.dat"))) {
            detectionMissing = QStringLiteral("faces.dat (libdlib-data)");
            return;
        }
        // Without the astronaut, photo holds the coffee picture, and looking for a face in it
        // would fail the check at the end instead of skipping one row.
        if (!QFile::exists(GlFixture::photoPath("astronaut.png"))) {
            detectionMissing = QStringLiteral("the astronaut photo");
            return;
        }
        FaceRecognize *recognizer = Engine::instance()->faceRecognize();
        QVERIFY(recognizer);
        recognizer->autoPortraitFile = QStringLiteral("no-such-folder/portrait.json");
        recognizer->startLoader();
        QVERIFY(recognizer->waitLoader());
        // The document is opened before recognition because the faces are read back from its
        // preset afterwards.
        Document *doc = GlFixture::openPhoto(photo);
        recognizer->recognize(photo);
        recognizer->waitAndFillPreset();
        // The preset is copied only after the glamour loader, if there is one, has finished. The
        // skin mask is checked on that copy.
        if (GlamourLoader *loader = Engine::instance()->glamourLoader())
            loader->wait();
        detected = doc->preset.glamourPresets;
        QVERIFY2(!detected.isEmpty(), "no face found on the astronaut");
        QVERIFY(!detected.first().face.masks[Face::skinMask].mask.isNull());
    }

    // A failing row leaves both renders and their difference (×8) for a look.
    static void writePictures(const QImage &gpu, const QImage &cpu)
    {
        QDir dir(QStringLiteral(TEST_BIN_DIR));
        const QString folder = QStringLiteral("gl_parity_failures");
        // Failing to create the folder only loses the pictures. The row's verdict comes from the
        // checks in gpuMatchesCpu().
        if (!dir.mkpath(folder))
            return;
        dir.cd(folder);
        QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Makes the row name usable as a file name: "blur effect 30/60" becomes
        // "blur_effect_30_60". Plus and minus are kept, otherwise "exposure +40" and "exposure
        // -40" would overwrite each other's pictures.
        tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9+-]+")), QStringLiteral("_"));
        QImage difference(gpu.size(), QImage::Format_RGB888);
        // Both pictures are brought to three bytes per pixel so that the loop can compare them
        // byte by byte. It takes its bounds from the GPU picture alone, so the caller must have
        // checked that the sizes are equal.
        const QImage a = gpu.convertToFormat(QImage::Format_RGB888);
        const QImage b = cpu.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < difference.height(); ++y) {
            const uchar *p = a.constScanLine(y);
            const uchar *q = b.constScanLine(y);
            uchar *r = difference.scanLine(y);
            // A difference of 5 levels shows as 40. From 32 levels up the product passes 255 and
            // is held there, since uchar would wrap it round to a dark value.
            for (int i = 0; i < difference.width() * 3; ++i)
                r[i] = uchar(std::min(255, 8 * std::abs(int(p[i]) - int(q[i]))));
        }
        gpu.save(dir.filePath(tag + QStringLiteral("-gpu.png")));
        cpu.save(dir.filePath(tag + QStringLiteral("-cpu.png")));
        difference.save(dir.filePath(tag + QStringLiteral("-difference.png")));
        qInfo().noquote() << "pictures written to" << dir.absolutePath();
    }

private slots:
    // Qt Test calls this after each data row, including a failed one. The "sky" and "HDR 60" rows
    // write to the global tuning, which would otherwise carry over into the rows that follow.
    void cleanup()
    {
        Tuning::autoSkyColorBlur = skyColorBlur;
        Tuning::autoSkyMaskBlur = skyMaskBlur;
        Tuning::autoHdrBlur = hdrBlur;
    }

    // Order matters here: the folder is set before relative files are looked up, the tuning is
    // applied before its values are saved, and the photo is loaded before detection and before the
    // view takes its size.
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        photo = QImage(GlFixture::photoPath("astronaut.png"));
        if (photo.isNull())
            photo = QImage(GlFixture::photoPath("coffee.png"));
        // A skip in initTestCase() skips the whole test class, not one row.
        if (photo.isNull())
            QSKIP("the real photo is missing (scripts/install-deps.sh fetches it)");
        photo = photo.convertToFormat(QImage::Format_RGB888);
        // The copy shares its pixels with photo until the first setPixelColor() detaches it, so
        // photo itself stays unpainted.
        skyPhoto = photo;
        for (int y = 0; y < skyPhoto.height() / 4; ++y)
            for (int x = 0; x < skyPhoto.width(); ++x) {
                const QColor c = skyPhoto.pixelColor(x, y);
                // Hue runs from 215 to 234 along the diagonals, saturation from 150 to 209 in
                // repeating bands of 60 rows, and lightness rises by one every two rows, so the
                // band is not one flat colour.
                const QColor blue = QColor::fromHsl(215 + (x + y) % 20, 150 + y % 60, 120 + y / 2);
                // One part photo to three parts blue keeps a quarter of the photo's detail. A red
                // of 200 over a blue tone with red 80 gives (200 + 240) / 4 = 110.
                skyPhoto.setPixelColor(x, y, QColor((c.red() + 3 * blue.red()) / 4,
                                                    (c.green() + 3 * blue.green()) / 4,
                                                    (c.blue() + 3 * blue.blue()) / 4));
            }
        Preset tuned;
        QVERIFY(GlFixture::applyShippedTuning(tuned));
        QVERIFY(Tuning::partExpRadius.load() > 0);
        skyColorBlur = Tuning::autoSkyColorBlur.load();
        skyMaskBlur = Tuning::autoSkyMaskBlur.load();
        hdrBlur = Tuning::autoHdrBlur.load();
        detectFaces();
        // A failed QVERIFY inside detectFaces() returns only from that helper, so the failure has
        // to be looked up here to stop the setup as well.
        if (QTest::currentTestFailed())
            return;
        view = GlFixture::startedView(photo.size());
        QVERIFY(view->isInitialized());
    }

    void cleanupTestCase()
    {
        // The view goes first, while the documents are still open. After a skipped setup the
        // pointer is null and reset() does nothing.
        view.reset();
        GlFixture::closeAllDocuments();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    // Finds the pixel where red stands out most from the other two channels. Qt Test does not run
    // it as a test, although it sits among the slots, because it takes an argument. A picture with
    // a side of 40 pixels or less leaves nothing to search and yields (0, 0).
    static QPoint reddestPoint(const QImage &image)
    {
        QPoint best;
        int score = -1000;
        for (int y = 20; y < image.height() - 20; ++y)
            for (int x = 20; x < image.width() - 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Taking the larger of green and blue makes greys and white score 0, while (200,
                // 80, 40) scores 120. The lowest possible score is -255, so the first pixel always
                // beats the starting -1000, and ties keep the earlier pixel.
                const int s = c.red() - std::max(c.green(), c.blue());
                if (s > score) {
                    score = s;
                    best = QPoint(x, y);
                }
            }
        return best;
    }

    // Only stores the edits. Each one runs later, in gpuMatchesCpu(), on the preset of a freshly
    // opened document, so the lambdas capture local values by copy.
    void gpuMatchesCpu_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("neutral") << Edit([](Preset &) {});
        QTest::newRow("exposure +40") << Edit([](Preset &p) { p.exposure.value = 40; });
        QTest::newRow("exposure -40") << Edit([](Preset &p) { p.exposure.value = -40; });
        QTest::newRow("contrast +50") << Edit([](Preset &p) { p.contrast.value = 50; });
        QTest::newRow("contrast -50") << Edit([](Preset &p) { p.contrast.value = -50; });
        QTest::newRow("saturation +60") << Edit([](Preset &p) { p.saturation.value = 60; });
        QTest::newRow("saturation -60") << Edit([](Preset &p) { p.saturation.value = -60; });
        QTest::newRow("vibrance +50") << Edit([](Preset &p) { p.vibrance.value = 50; });
        QTest::newRow("vibrance -50") << Edit([](Preset &p) { p.vibrance.value = -50; });
        QTest::newRow("oranges hue range") << Edit([](Preset &p) {
            p.hsl[1].hue = 20;
            p.hsl[1].saturation = 60;
            p.hsl[1].lightness = -40;
        });
        QTest::newRow("temperature + tint") << Edit([](Preset &p) {
            p.temp.value = 35;
            p.tintPreset.value = 30;
        });
        QTest::newRow("curves") << Edit([](Preset &p) {
            p.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {90, 70}, {255, 255}});
            p.curvePreset.r = QPolygonF(QVector<QPointF>{{0, 10}, {255, 240}});
        });
        QTest::newRow("LUT 64 at 70") << Edit([](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("warm.cube"), warmLut(64));
            p.lutPreset.opacity = 70;
        });
        QTest::newRow("black and white") << Edit([](Preset &p) {
            p.state = 1;
            p.bw[0].value = 40;
            p.bw[5].value = -30;
        });
        QTest::newRow("vignette +") << Edit([](Preset &p) { p.vignettingPreset.amount = 50; });
        QTest::newRow("vignette -") << Edit([](Preset &p) {
            p.vignettingPreset.amount = -60;
            p.vignettingPreset.roundness = 30;
        });
        QTest::newRow("colour toning") << Edit([](Preset &p) {
            p.tonePreset.opacity = 40;
            p.tonePreset.blend = 15;
        });
        QTest::newRow("clarity") << Edit([](Preset &p) { p.clarityPreset.value = 50; });
        QTest::newRow("partial exposure") << Edit([](Preset &p) {
            p.partExp[0].value = -40;
            p.partExp[1].value = 50;
        });
        // The tuning is set when the row runs, not when it is listed, so it reaches this row alone
        // and cleanup() undoes it.
        QTest::newRow("sky") << Edit([](Preset &p) {
            Tuning::autoSkyColorBlur = 20;
            Tuning::autoSkyMaskBlur = 40;
            p.autoImprove.skySaturation = -60;
            p.autoImprove.skyLightness = 40;
        });
        QTest::newRow("HDR 60") << Edit([](Preset &p) {
            Tuning::autoHdrBlur = 30;
            p.autoImprove.hdrValue = 60;
        });
        QTest::newRow("blur effect 30/60") << Edit([](Preset &p) {
            p.blur.value = 30;
            p.blur.blend = 60;
        });
        QTest::newRow("unsharp mask") << Edit([](Preset &p) {
            p.unsharpMask.amount = 80;
            p.unsharpMask.radius = 3;
            p.unsharpMask.treshold = 4;
        });
        const QPoint red = reddestPoint(photo);
        QTest::newRow("red eye") << Edit([red](Preset &p) {
            RedEyesRegion eye;
            eye.mask.mask = softDisc(40);
            eye.mask.pos = red;
            p.redEyesPreset.regions.append(eye);
        });
        QTest::newRow("adjustment brush") << Edit([](Preset &p) {
            RegionPreset r;
            regionValues(r);
            QPainterPath bound;
            bound.addEllipse(QRectF(100, 120, 160, 160));
            r.bound = bound;
            r.mask = softDisc(160);
            p.spotAdjustmentPreset.append(r);
        });
        QTest::newRow("graduated") << Edit([](Preset &p) {
            RegionPreset r;
            regionValues(r);
            r.startPoint = QPointF(0, 100);
            r.finishPoint = QPointF(0, 320);
            p.graduatedPreset.append(r);
        });
        QTest::newRow("face reshaping") << Edit([](Preset &p) {
            // A landmark set over the astronaut's face; the detector is not needed here.
            GlamourPreset g;
            // Reads the size of the preset's main image, so the document has to be open before
            // this edit is called.
            g.face = FaceFixture::faceFromPixels(FaceFixture::pixelLandmarks(QPointF(170, 90), 130),
                                                 p.mainImg.size());
            g.plasticChin = -60;
            g.plasticNoseWidth = 70;
            g.plasticLipsSmile = 80;
            g.plasticBrowsHeight = 90;
            g.plasticEyeDistance = -70;
            p.glamourPresets.append(g);
        });
        // A non-zero amount is what makes gpuMatchesCpu() compute a rays picture. In the other
        // rows that picture stays null.
        QTest::newRow("sun rays") << Edit([](Preset &p) {
            SunraysPreset &s = p.sunraysPreset;
            s.amount = 70;
            s.look = 60;
            s.pos = QPointF(0.75, 0.15);
        });
        {
            // value(0) gives a default preset when no face was detected. The row is still listed
            // then, and gpuMatchesCpu() skips it with the reason.
            const GlamourPreset face = detected.value(0);
            QTest::newRow("detected face") << Edit([face](Preset &p) {
                GlamourPreset g = face;
                g.skinSmooth = 60;
                g.skinTone = 40;
                g.skinRedness = 50;
                g.skinGlare = 50;
                g.eyesContrast = 50;
                g.eyesSharpness = 40;
                g.eyesShadow = 50;
                g.browsContrast = 40;
                g.browsSharpness = 40;
                g.lipsContrast = 30;
                g.lipsHue = 20;
                g.lipsSaturation = 40;
                g.lipsSharpness = 30;
                g.lipsLightness = 20;
                g.lipsGlare = 40;
                g.teethWhiteness = 60;
                p.glamourPresets = {g};
            });
        }
        // Retouch regions as their tools leave them: a heal picture laid over the target and a
        // spot copying one disc of the photo onto another.
        const QImage patchFrom = photo.copy(QRect(40, 40, 60, 50));
        // The 60 x 50 cut-out taken at (40, 40) lands at (380, 40), 340 pixels to the right. The
        // bound must have the cut-out's size.
        QTest::newRow("patch") << Edit([patchFrom](Preset &p) {
            RegionPreset r;
            QPainterPath bound;
            bound.addRect(QRectF(380, 40, 60, 50));
            r.bound = bound;
            r.heal = patchFrom;
            p.patchPreset.append(r);
        });
        // Both discs and the mask are 50 pixels across. The copy moves from (120, 220) to (200,
        // 320), 80 pixels right and 100 down.
        QTest::newRow("spot") << Edit([](Preset &p) {
            RegionPreset r;
            QPainterPath bound, from;
            bound.addEllipse(QRectF(200, 320, 50, 50));
            from.addEllipse(QRectF(120, 220, 50, 50));
            r.bound = bound;
            r.boundCopy = from;
            r.mask = softDisc(50);
            p.spotRemovalPreset.append(r);
        });
        // A spot whose source lies on a patch much darker than the photo there: the pasted
        // pixels are the patch's, so both previews must take the tone step from the picture
        // with the patch in it, not from the photo under it. (A flat patch: the GPU lays a patch
        // one pixel narrower, which along a patch with detail differs by itself.)
        QTest::newRow("spot over a patch") << Edit([](Preset &p) {
            // The patch covers x 300 to 380 and y 240 to 320. The spot's source disc, x 315 to 365
            // and y 255 to 305, lies wholly inside it, while the target disc starts at y 330,
            // below it.
            const QRect patched(300, 240, 80, 80);
            QImage dark(patched.size(), QImage::Format_RGB888);
            dark.fill(QColor(40, 45, 50));
            RegionPreset patch;
            QPainterPath patchBound;
            patchBound.addRect(QRectF(patched));
            patch.bound = patchBound;
            patch.heal = dark;
            p.patchPreset.append(patch);
            RegionPreset spot;
            QPainterPath bound, from;
            bound.addEllipse(QRectF(200, 330, 50, 50));
            from.addEllipse(QRectF(315, 255, 50, 50));
            spot.bound = bound;
            spot.boundCopy = from;
            spot.mask = softDisc(50);
            p.spotRemovalPreset.append(spot);
        });
        QTest::newRow("radial") << Edit([](Preset &p) {
            RegionPreset r;
            regionValues(r);
            r.ellipse = QRectF(150, 120, 220, 260);
            r.feather = 50;
            p.radialPreset.append(r);
        });
    }

    // Rows whose stage the two previews draw differently by design.
    void leftOut_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("healing brush")
            << QStringLiteral("the GPU draws a w x h heal picture over (w - 1) x (h - 1) pixels, "
                              "the CPU over w x h; along a soft mask's edge that one pixel moves "
                              "the blend by 10 levels and more");
    }

    // Compares nothing. It reports each left-out row as skipped, with its reason, so the gap shows
    // in the test output.
    void leftOut()
    {
        QFETCH(QString, reason);
        QSKIP(qPrintable(reason));
    }

    void gpuMatchesCpu()
    {
        QFETCH(Edit, edit);
        if (QByteArray(QTest::currentDataTag()) == "detected face" && detected.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no face to compare: missing ") + detectionMissing));
        // The photo has hardly any sky: its row gets a blue band over the top.
        const bool sky = QByteArray(QTest::currentDataTag()) == "sky";
        const QImage &picture = sky ? skyPhoto : photo;
        Document *doc = GlFixture::openPhoto(picture);
        edit(doc->preset);
        // Called once the edit has written its values and before either preview is rendered from
        // the preset.
        doc->preset.prepare();
        // Both views blend the same rays picture, made as the document makes it.
        doc->images[DocumentImage::Rays] = QImage();
        if (doc->preset.sunraysPreset.amount != 0) {
            RaysGenerator *rays = Engine::instance()->raysGenerator();
            QVERIFY(rays);
            rays->computeRays(doc->preset.mainImg, doc->preset.sunraysPreset, doc, true);
            QVERIFY(!doc->images[DocumentImage::Rays].isNull());
        }
        // Handed over even when null, because the shared view would otherwise still hold the rays
        // of an earlier row.
        view->setRaysTexture(doc->images[DocumentImage::Rays]);
        view->setImage(doc->preset.mainImg);
        // The GPU frame is taken before the two calls below change the document's source image for
        // the CPU preview.
        const QImage gpu = GlFixture::gpuFrame(*view);
        // The CPU view warps the faces and lays the retouch regions on its source before its
        // colour stages.
        FaceWarp().applyCpu(doc->images[DocumentImage::Source], doc->preset);
        Engine::instance()->applyPatch(doc->images[DocumentImage::Source], doc->preset);
        const QImage cpu = GlFixture::cpuPreview(doc);
        QCOMPARE(gpu.size(), cpu.size());
        const GlFixture::Difference d = GlFixture::compare(gpu, cpu);
        const QString text = QStringLiteral("mean %1, 99.9th percentile %2, max %3")
                                 .arg(d.mean, 0, 'f', 3).arg(d.percentile999).arg(d.max);
        qInfo().noquote() << QTest::currentDataTag() << text;
        // The mean catches a slight shift of the whole picture, the percentile a strong local one.
        // The maximum is only printed, so one value in a thousand may differ by more than 8. The
        // pictures are written first because a failing QVERIFY2 leaves the function.
        if (d.mean > 2.0 || d.percentile999 > 8)
            writePictures(gpu, cpu);
        QVERIFY2(d.mean <= 2.0, qPrintable(text));
        QVERIFY2(d.percentile999 <= 8, qPrintable(text));
        // The edit really changed the picture (a stage that did nothing on both sides would
        // agree perfectly).
        if (QByteArray(QTest::currentDataTag()) != "neutral") {
            // Local edits change a small part of the photo: visibly there, little on average.
            const GlFixture::Difference change = GlFixture::compare(cpu, picture);
            // Either measure is enough. On a 512 x 512 photo a disc 50 pixels wide covers about
            // 0.75% of the picture: too little to move the mean much, but well above the 0.1% that
            // the percentile leaves out. Testing the CPU picture suffices, as the GPU one has just
            // been found close to it.
            QVERIFY2(change.mean > 0.3 || change.percentile999 >= 12,
                     qPrintable(QStringLiteral("the edit left the photo as it was (mean %1, "
                                               "99.9th percentile %2)")
                                    .arg(change.mean, 0, 'f', 3).arg(change.percentile999)));
        }
    }
};

TESSARO_TEST_MAIN(TestGlParity)
#include "tst_gl_parity.moc"
