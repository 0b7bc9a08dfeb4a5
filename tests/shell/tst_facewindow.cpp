// Face reshaping through the main window on the offscreen platform: two faces found by the real
// detector on a photo of two astronauts, one of them picked on the CPU view and reshaped through
// the panel's real widgets, then applied or cancelled.
#include "testsupport.h"
#include "toolrig.h"
#include "mainwindowfixture.h"

#include "algorithms/facerecognize.h"
#include "algorithms/facewarp.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "app/tuning.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/faceplasticwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/facepicker.h"

#include "ui_faceplasticwidget.h"
#include "ui_mainwindow.h"

#include <QPainter>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>

#include <memory>

namespace {

// The macro has to expand to a string literal, because the path is put together by joining
// adjacent literals at compile time.
const char *const AstronautPath = TEST_PHOTO_DIR "/astronaut.png";

// Two unmirrored astronauts side by side: 1024 × 512, two faces.
QImage twoAstronauts()
{
    const QImage one = QImage(QString::fromLatin1(AstronautPath)).convertToFormat(QImage::Format_RGB888);
    // The new image starts with undefined pixels. The two drawings cover it completely, so it
    // needs no fill.
    QImage both(one.width() * 2, one.height(), QImage::Format_RGB888);
    QPainter painter(&both);
    painter.drawImage(0, 0, one);
    painter.drawImage(one.width(), 0, one);
    return both;
}

// The bounding box of the pixels that differ between two images of one size.
QRect changedBox(const QImage &a, const QImage &b)
{
    // With both images at three bytes per pixel, the comparison of three bytes below covers
    // exactly one pixel. The loops use the size of the first image, so the second must not be
    // smaller; callers compare the sizes first.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    // A null rectangle united with another gives the other, so the box starts at the first
    // difference and stays empty for equal images. Differences at (2, 3) and (5, 4) give a box at
    // (2, 3) that is 4 wide and 2 high.
    QRect box;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *pa = x.constScanLine(row);
        const uchar *pb = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col) {
            if (memcmp(pa + 3 * col, pb + 3 * col, 3) != 0)
                box |= QRect(col, row, 1, 1);
        }
    }
    return box;
}

} // namespace

// Reshapes one of two detected faces and follows the change from the panel's sliders into the face
// records and on to the CPU preview. openPair() opens the photo and waits until both faces are
// known; openToolOnFaceOne() relies on that, because it reads record 1 to find where to click.
// Face numbers are indexes into glamourPresets, so face 1 is the second record. init() gives each
// test cleared settings and a shown window, and the tests open their own photos.
class TestFaceWindow : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Ui::MainWindow *form() const { return window->form(); }
    Ui::facePlasticWidget *panel() const { return window->facePlasticWidget->form(); }
    CpuRenderer *view() const { return window->cpuRenderer; }
    // The renderer owns its front image and may replace it with a later render, so a deep copy is
    // handed out. Without a front image the result is a null QImage.
    QImage shown() const { return view()->frontImage() ? view()->frontImage()->copy() : QImage(); }

    void settle()
    {
        // Delivered events can start new rendering, so waiting and event handling alternate until
        // the renderer is idle. The limit of 100 rounds keeps a renderer that never comes to rest
        // from hanging the test. One more round follows in any case, to deliver what the last
        // render left queued.
        for (int i = 0; i < 100 && !view()->isIdle(); ++i) {
            engine()->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine()->waitRenderer();
        QCoreApplication::processEvents();
    }

    Document *openPair()
    {
        const QString path = folder.filePath(QStringLiteral("pair.png"));
        // The pair is composed and saved once per run; a failed save counts as a failed opening.
        if (!QFile::exists(path) && !twoAstronauts().save(path))
            return nullptr;
        // The window's own open action is used here, so the photo takes the usual path, including
        // the search for faces.
        window->openImageAction(path);
        Document *doc = engine()->currentDocument();
        if (!doc)
            return nullptr;
        FaceRecognize *recognizer = engine()->faceRecognize();
        // qWaitFor() keeps the event loop running while it waits, so results can be delivered in
        // the meantime. The detector gets up to 60 seconds.
        if (!QTest::qWaitFor([recognizer] { return recognizer->isFilled(); }, 60000))
            return nullptr;
        // The tests address records 0 and 1 directly, so anything but two faces ends the opening
        // here.
        if (doc->preset.glamourPresets.size() != 2)
            return nullptr;
        settle();
        return doc;
    }

    // Opens the tool from the Retouch menu and picks face 1 on the CPU view.
    bool openToolOnFaceOne(Document *doc)
    {
        form()->actionFace_plastic->trigger();
        QCoreApplication::processEvents();
        if (engine()->mode() != ToolMode::FacePlastic)
            return false;
        // With all faces ticked there is no single face to edit, so the box is cleared first. The
        // click aims at the indicator at the left edge, because the space beside the label does
        // not react.
        QTest::mouseClick(panel()->allFaceCheckBox, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, panel()->allFaceCheckBox->height() / 2));
        if (panel()->allFaceCheckBox->isChecked())
            return false;
        // The frame is used directly as a click position, so it has to be in the coordinates of
        // the view.
        const QRectF frame = FacePicker::faceFrame(doc->preset.glamourPresets.at(1), doc);
        QTest::mouseClick(window->cpuView, Qt::LeftButton, Qt::NoModifier, frame.center().toPoint());
        settle();
        return TestTools::tools()->facePicker()->selectedFace() == 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QString::fromLatin1(AstronautPath)),
                 "astronaut.png missing: run scripts/install-deps.sh (it takes it from python3-skimage)");
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // The landmark model sits beside the built program.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        QVERIFY2(QFile::exists(QStringLiteral("faces.dat")), "faces.dat missing: install libdlib-data");
        // Removed from the environment of this process only; the tests here need the real detector
        // to run.
        qunsetenv("TESSARO_NO_FACE_DETECTION");
    }

    void cleanupTestCase()
    {
        engine()->waitAllProcess(true);
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        // Cleared before the window is shown, so that nothing one test stored shapes the next.
        QSettings().clear();
        QVERIFY(MainWindowStage::show(window, QSize(1300, 900)));
    }

    void cleanup()
    {
        // A face search may still be running when a test ends, so background work finishes before
        // the window is taken down.
        engine()->waitAllProcess(true);
        MainWindowStage::tearDown(window);
    }

    // One photo opened straight after another whose faces are still being searched: the open
    // does not wait for that search, and the new photo never gets the old photo's faces.
    void nextPhotoNeverGetsTheLastOnesFaces()
    {
        const QImage pair = twoAstronauts();
        // The plain picture has the same size as the pair, so faces delivered to it by mistake
        // would not stand out by lying outside the image.
        const QImage plain = TestSupport::gradientImage(pair.width(), pair.height());
        FaceRecognize *recognizer = engine()->faceRecognize();
        // Fresh names every round: a photo met before would ask whether to continue its edit.
        auto photo = [this](const QImage &image, const QString &name) {
            const QString path = folder.filePath(name);
            // An empty path stands for a failed save; the loop checks for it before opening.
            return image.save(path) ? path : QString();
        };
        // Whether the first search is still running when the second photo opens depends on timing,
        // so the sequence is repeated.
        for (int round = 0; round < 3; ++round) {
            const QString withFaces = photo(pair, QStringLiteral("faces%1.png").arg(round));
            const QString without = photo(plain, QStringLiteral("plain%1.png").arg(round));
            QVERIFY(!withFaces.isEmpty() && !without.isEmpty());
            window->openImageAction(withFaces);
            // No events are processed between the two calls, which gives the first search little
            // chance to finish before it is overtaken.
            window->openImageAction(without);
            Document *doc = engine()->currentDocument();
            QVERIFY(doc);
            QCOMPARE(doc->path, without);
            // isFilled() alone would not tell whether the search given up for the first photo is
            // still running. Only when no abandoned search is left can no late result arrive.
            QTRY_VERIFY_WITH_TIMEOUT(recognizer->isFilled() && recognizer->abandonedCount() == 0, 60000);
            // Results still in the event queue are delivered now, so that a wrong one would show
            // in the checks below.
            QCoreApplication::processEvents();
            QCOMPARE(doc->preset.glamourPresets.size(), 0);
            // The starting preset is checked as well, since a portrait setting there would be
            // another trace of the old photo's faces.
            QCOMPARE(doc->initialPreset.autoImprove.portrait, false);
        }
        // Now the order is reversed: dropping the old search must not cost the new photo its own
        // two faces.
        const QString last = photo(pair, QStringLiteral("faces-last.png"));
        window->openImageAction(photo(plain, QStringLiteral("plain-last.png")));
        window->openImageAction(last);
        QTRY_VERIFY_WITH_TIMEOUT(recognizer->isFilled() && recognizer->abandonedCount() == 0, 60000);
        QCOMPARE(engine()->currentDocument()->path, last);
        QCOMPARE(engine()->currentDocument()->preset.glamourPresets.size(), 2);
        settle();
    }

    void reshapeOnePickedFace()
    {
        Document *doc = openPair();
        QVERIFY(doc);
        // The opening seeded the tuning factors the jaw moves use.
        QVERIFY(Tuning::facePlasticK[2].load() > 0);
        // This copy keeps the records as they were, because the vector detaches as soon as the
        // document changes its own.
        const QVector<GlamourPreset> faces = doc->preset.glamourPresets;
        const QImage before = shown();
        QVERIFY(!before.isNull());

        QVERIFY(openToolOnFaceOne(doc));
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->facePlasticWidget));
        QVERIFY(panel()->contentWidget->isVisible());

        // Face: only record 1 changes, and the preview only inside its ring.
        QSlider *face = panel()->faceSlider;
        // Ten page steps of 5 lead from 0 to -50. The keys go through the slider's own handling,
        // as a user's would.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(face, Qt::Key_PageDown);
        QCOMPARE(face->value(), -50);
        QCOMPARE(panel()->amountSpinBox_2->value(), -50);
        // The preset follows the slider with a delay, so the value is polled; the slider and the
        // spin box above agree at once.
        QTRY_COMPARE_WITH_TIMEOUT(doc->preset.glamourPresets.at(1).plasticFace, -50, 20000);
        QCOMPARE(doc->preset.glamourPresets.at(0).plasticFace, 0);
        QVERIFY(doc->preset.glamourPresets.at(0).plasticEquals(faces.at(0)));
        settle();
        const QImage after = shown();
        QCOMPARE(after.size(), before.size());
        const QRect changed = changedBox(before, after);
        QVERIFY(!changed.isEmpty());
        // The mesh is built again from the edited record, to work out independently where the warp
        // may change pixels.
        FaceWarp mesh;
        mesh.buildMesh(doc->preset.glamourPresets.at(1));
        QRectF ring;
        const QSizeF size = doc->preset.mainImg.size();
        // Vertices 78 to 104 form the ring around the face. Their coordinates are fractions of the
        // image size: sx = 0.75 in a picture 1024 wide gives 768. The tiny width and height
        // matter, because uniting with an empty rectangle could drop the point.
        for (int k = 78; k <= 104; ++k)
            ring |= QRectF(mesh.vertices.at(k).sx * size.width(), mesh.vertices.at(k).sy * size.height(), 0.01, 0.01);
        // From image to view: the transform scales and places the ring, and subtracting the
        // visible corner makes it relative to the preview. Two pixels on each side allow for
        // interpolation at the edge.
        const QRectF box =
            doc->mainTransform.mapRect(ring).translated(-doc->mainVisibleRect.topLeft()).adjusted(-2, -2, 2, 2);
        // The box must stay well below the full width; otherwise it could take in the other face
        // too, and the containment check would prove nothing.
        QVERIFY(box.width() < 0.6 * after.width());
        QVERIFY2(box.contains(QRectF(changed)),
                 qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside %5,%6 %7x%8")
                                .arg(changed.x()).arg(changed.y()).arg(changed.width()).arg(changed.height())
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));

        // Apply keeps the shape and returns to the retouch page with no face chosen.
        QTest::mouseClick(panel()->completeButton, Qt::LeftButton);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        // -1 stands for no face chosen.
        QCOMPARE(TestTools::tools()->facePicker()->selectedFace(), -1);
        QCOMPARE(doc->preset.glamourPresets.at(1).plasticFace, -50);
    }

    void cancelRestoresTheFaces()
    {
        Document *doc = openPair();
        QVERIFY(doc);
        const QVector<GlamourPreset> faces = doc->preset.glamourPresets;
        const QImage before = shown();
        QVERIFY(openToolOnFaceOne(doc));
        QTest::keyClick(panel()->noseWidthSlider, Qt::Key_PageUp);
        QTest::keyClick(panel()->lipsSmileSlider, Qt::Key_PageUp);
        // One page step gives 5. Polling the later of the two edits makes sure that there is a
        // change to undo before Cancel is clicked.
        QTRY_COMPARE_WITH_TIMEOUT(doc->preset.glamourPresets.at(1).plasticLipsSmile, 5, 20000);
        QTest::mouseClick(panel()->cancelButton, Qt::LeftButton);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        QCOMPARE(doc->preset.glamourPresets.size(), 2);
        // Both records are compared, not just the edited one, so a change that slipped into face 0
        // would be found as well.
        for (int i = 0; i < 2; ++i)
            QVERIFY(doc->preset.glamourPresets.at(i).plasticEquals(faces.at(i)));
        settle();
        // Restored records are not enough: the preview must have been rendered again and match the
        // first one in every channel of every pixel.
        QCOMPARE(TestSupport::maxChannelDifference(shown(), before), 0);
    }
};

TESSARO_TEST_MAIN(TestFaceWindow)
#include "tst_facewindow.moc"
