/*
 * Checks the glamour loader in two parts. The static helpers for listing files and computing crops
 * are called directly with small inputs and compared with results worked out by hand. The whole
 * run is then driven on one drawn face: the test sets folder, faces and source image, starts the
 * thread, waits for it and reads the loader's presets. Those results are plain members, so they
 * may be read only after wait() has returned true.
 */
#include "testsupport.h"

#include "../tools/facefixture.h"
#include "algorithms/facemasks.h"
#include "engine/engine.h"
#include "loaders/glamourloader.h"

namespace {

// A failed QVERIFY returns from this helper only; the calling case is marked as failed but goes
// on. The data reaches the disk when file is destroyed at the end. The folder must already exist.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Sets nothing but the rectangle, in fractions of the photo's size, which is enough for
// groupCrop().
GlamourPreset faceAt(const QRectF &rect)
{
    GlamourPreset g;
    g.face.rect = rect;
    return g;
}

} // namespace

class TestGlamourLoader : public QObject {
    Q_OBJECT
private slots:
    void numericOrder()
    {
        QTemporaryDir dir;
        // As text "10.json" would come before "2.json", so the expected order holds only if names
        // compare as numbers. The text file must be left out.
        for (const char *name : {"10.json", "2.json", "1.json", "notes.txt"})
            writeFile(dir.filePath(QLatin1String(name)), "{}");
        const QStringList files = GlamourLoader::presetFiles(dir.path());
        QStringList names;
        for (const QString &f : files)
            names << QFileInfo(f).fileName();
        QCOMPARE(names, QStringList({"1.json", "2.json", "10.json"}));
    }

    void faceCrop_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QRect>("crop");
        // A 20 × 20 px face on 200 × 100: pad 0.02, W2 0.14, H2 0.24; 0.14 × 2 > 0.24, so the crop
        // is 0.14 × 0.28 of the photo, 28 × 28 px around the centre (0.45, 0.4).
        QTest::newRow("wide photo, square in pixels") << QRectF(0.4, 0.3, 0.1, 0.2) << QSize(200, 100)
                                                    << QRect(76, 26, 28, 28);
        // High photo: H2 = 0.28 ≥ W2 × 0.5, so the crop is 0.28 × 0.28 of the photo.
        QTest::newRow("high photo, photo's aspect") << QRectF(0.4, 0.4, 0.2, 0.2) << QSize(100, 200)
                                                    << QRect(36, 72, 28, 56);
    }
    void faceCrop()
    {
        QFETCH(QRectF, rect);
        QFETCH(QSize, photo);
        QFETCH(QRect, crop);
        const QRect got = GlamourLoader::faceCrop(rect, photo);
        // One pixel of slack on each side allows for rounding when fractions become pixels. In the
        // second row the crop starts at 0.5 - 0.14 = 0.36, which is column 36 of 100 and row 72 of
        // 200.
        QVERIFY2(qAbs(got.x() - crop.x()) <= 1 && qAbs(got.y() - crop.y()) <= 1 &&
                     qAbs(got.width() - crop.width()) <= 1 && qAbs(got.height() - crop.height()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    void leftEdgeFaceStartsAtColumnZero()
    {
        const QSize photo(400, 400);
        // The padded crop would begin at 0.1 - 0.14 = -0.04, or column -16. Cutting off what lies
        // outside the photo leaves about 96 of the 112 columns.
        const QRect crop = GlamourLoader::faceCrop(QRectF(0.0, 0.4, 0.2, 0.2), photo);
        QCOMPARE(crop.left(), 0);
        // Padded it would be 0.28 of 400 = 112 wide.
        QVERIFY(crop.width() < 112);
        QVERIFY(crop.width() > 0);
    }

    void groupCropExtendsTheUnion()
    {
        const QSize photo(1000, 1000);
        const QVector<GlamourPreset> faces{faceAt(QRectF(0.3, 0.3, 0.1, 0.1)), faceAt(QRectF(0.5, 0.32, 0.1, 0.1))};
        // union 0.3..0.6 × 0.3..0.42; k = 0.15: left 0.225, right 0.675, top 0.15, bottom 0.645.
        QCOMPARE(GlamourLoader::groupCrop(faces, photo), QRect(225, 150, 450, 495));
    }

    void emptyClipLeavesNoImage()
    {
        // A face entirely outside the photo clips to nothing.
        QVERIFY(GlamourLoader::faceCrop(QRectF(1.5, 1.5, 0.1, 0.1), QSize(100, 100)).isEmpty());
    }

    void runSkipsBadFilesAndStops()
    {
        QTemporaryDir dir;
        // Files 1 and 4 are usable, with and without glamour values. File 2 has no name and file 3
        // is not JSON; both are logged and skipped, so two presets remain.
        writeFile(dir.filePath("1.json"), R"({"name": "One", "glamourJson": {"skinSmooth": 40}})");
        writeFile(dir.filePath("2.json"), R"({"glamourJson": {}})");
        writeFile(dir.filePath("3.json"), "not json");
        writeFile(dir.filePath("4.json"), R"({"name": "Four"})");
        const QSize size(400, 400);
        const QPolygonF pixels = FaceFixture::pixelLandmarks();
        GlamourPreset face;
        face.face = FaceFixture::faceFromPixels(pixels, size);
        const QImage photo = FaceFixture::facePhoto(size, pixels);
        // The masks have to be made before face is put into loader.faces below, as the list takes
        // a copy.
        FaceMasks::createMasks(face.face, photo);

        GlamourLoader loader;
        loader.folder = dir.path();
        loader.faces = {face};
        loader.sourceImage = photo;
        TestSupport::MessageCatcher log;
        loader.start();
        // The time limit turns a hanging thread into a failed check instead of a test that does
        // not end.
        QVERIFY(loader.wait(60000));
        QCOMPARE(loader.presets.size(), 2);
        QCOMPARE(loader.presets.at(0).name, QStringLiteral("One"));
        QCOMPARE(loader.presets.at(1).name, QStringLiteral("Four"));
        QCOMPARE(loader.presets.at(0).preset.glamourPresets.size(), 1);
        QCOMPARE(loader.presets.at(0).preset.glamourPresets.first().skinSmooth, 40);
        QCOMPARE(loader.presets.at(0).images.size(), 1);
        QVERIFY(!loader.presets.at(0).preview.isNull());
        QVERIFY(log.contains(QStringLiteral("Json: missed name:")));
        QVERIFY(log.contains(QStringLiteral("Json is empty:")));

        // The stop flag ends the run after the preset being built.
        loader.stop = true;
        // The flag is already up when the run starts, yet one preset arrives: starting does not
        // clear it, and it takes effect only after a preset is built. A count of 1 rather than 3
        // also shows that each run replaces the earlier presets.
        loader.start();
        QVERIFY(loader.wait(60000));
        QCOMPARE(loader.presets.size(), 1);

        // No faces, no presets.
        loader.stop = false;
        // The caller has to lower the flag itself before this run. The two usable files are still
        // in the folder, so the empty result comes from the missing faces alone.
        loader.faces.clear();
        loader.start();
        QVERIFY(loader.wait(60000));
        QVERIFY(loader.presets.isEmpty());
    }
};

TESSARO_TEST_MAIN(TestGlamourLoader)
#include "tst_glamourloader.moc"
