/*
 * Tests the red eyes tool together with its settings panel, on generated images saved to a
 * temporary folder and opened through the shared engine. A test opens a document, gives the tool a
 * view, sends presses straight to the tool and then reads the regions and size back from the
 * document's preset. The panel is driven through its child widgets and its own methods, and usage
 * reports are caught in a list. Engine and tool are shared by the tests, so each test gets a new
 * panel and the cleanup closes the documents and takes the view away from the tool again.
 */
#include "testsupport.h"
#include "documents.h"
#include "toolrig.h"
#include "facefixture.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "algorithms/facerecognize.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "gui/clickablelabel.h"
#include "panels/redeyeswidget.h"
#include "cpuviewrig.h"
#include "tools/redeyestool.h"

namespace {

// A face whose first eye opens `opening` pixels between landmarks 37 and 41.
GlamourPreset faceAt(QPointF origin, double width, int opening, QSize image)
{
    // Landmark 37 is rounded to a whole row first, so that the gap to landmark 41 is the whole
    // number `opening` and not a value blurred by a fractional start. The slider sizes expected in
    // zoomToEyes depend on that exact gap.
    QPolygonF pixels = FaceFixture::pixelLandmarks(origin, width);
    pixels[37].ry() = std::round(pixels[37].y());
    pixels[41].ry() = pixels[37].y() + opening;
    GlamourPreset preset;
    preset.face = FaceFixture::faceFromPixels(pixels, image);
    return preset;
}

} // namespace

class TestRedEyes : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    // Lives for the whole run, while `panel` is made anew for each test. The tool gets this rig's
    // view only in tests that press, since a press without a view is expected to do nothing.
    CpuViewRig *cpu = nullptr;
    RedEyesWidget *panel = nullptr;
    // One entry per usage report, filled by the sink set in initTestCase and emptied before each
    // test, so `last()` belongs to the running test.
    QVector<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }
    RedEyesTool *tool() const { return TestTools::tools()->redEyesTool(); }
    QSlider *slider() const { return panel->findChild<QSlider *>(QStringLiteral("sizeSlider")); }

    Document *open(QSize size)
    {
        // The same file name serves every call, so a later test overwrites the earlier image. Null
        // means that saving or opening failed, and callers must check for it before they use the
        // document.
        const QString path = dir.filePath(QStringLiteral("eyes.png"));
        if (!TestSupport::gradientImage(size.width(), size.height()).save(path))
            return nullptr;
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        if (FaceRecognize *faces = engine()->faceRecognize())
            faces->setFilled(true);
        Document *doc = engine()->currentDocument();
        engine()->setMode(ToolMode::RedEyes);
        // Set after the open and the mode change, so that it replaces whatever view they left.
        // With an identity transform and scale 1 a press position is also an image pixel: a press
        // at (50, 50) hits pixel (50, 50).
        doc->mainTransform = QTransform();
        doc->viewScale = 1.0f;
        return doc;
    }

    void press(QPointF at)
    {
        // The event goes to the tool directly, not through a widget, so no focus or visible window
        // is needed. There is no release: a region is expected to be there as soon as the button
        // goes down.
        QMouseEvent event(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tool()->mousePressEvent(&event, engine()->currentDocument());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        cpu = new CpuViewRig;
        cpu->view->resize(400, 300);
        // The sink captures this object and stores the texts in `reports`, where the cancel and
        // apply tests look them up.
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
    }
    void cleanupTestCase()
    {
        delete cpu;
    }
    void init()
    {
        panel = new RedEyesWidget;
        reports.clear();
    }
    void cleanup()
    {
        // Wait for the renderer before the documents go, so that no drawing is still under way on
        // one that is being closed. The view is reset because the tool outlives the test, and
        // everyClickAddsARegion starts from a tool without one.
        engine()->waitRenderer();
        closeAllDocuments();
        tool()->view = nullptr;
        // Deleting the panel also ends its signal connections, among them the one in the cancel
        // test whose lambda holds a document pointer.
        delete panel;
    }

    void newPanelShowsFifteen()
    {
        QCOMPARE(slider()->value(), 15);
        QCOMPARE(slider()->minimum(), 1);
        QCOMPARE(panel->findChild<QSpinBox *>(QStringLiteral("sizeSpinBox"))->value(), 15);
    }

    void maskShape_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("15") << 15;
        QTest::newRow("40") << 40;
    }
    void maskShape()
    {
        QFETCH(int, size);
        const QImage mask = tool()->makeMask(size);
        QCOMPARE(mask.size(), QSize(2 * size, 2 * size));
        QCOMPARE(mask.format(), QImage::Format_Grayscale8);
        // Grayscale8 stores one byte per pixel, so x indexes the scan line directly.
        const auto at = [&](int x, int y) { return int(mask.constScanLine(y)[x]); };
        QCOMPARE(at(size, size), 255);
        // Full strength out to 0.85 x size, nothing at the radius and in the corners.
        const int inner = int(0.85 * size) - 1;
        // For size 15, 0.85 x 15 = 12.75 is cut to 12 and less one gives 11, so the sample lies at
        // (26, 15). For size 40 it is 33 and the sample lies at (73, 40). The step back of one
        // pixel keeps it clear of the start of the falloff.
        QVERIFY2(at(size + inner, size) >= 250, qPrintable(QString::number(at(size + inner, size))));
        QVERIFY(at(size, size - inner) >= 250);
        for (const QPoint &corner : {QPoint(0, 0), QPoint(2 * size - 1, 0), QPoint(0, 2 * size - 1)})
            QCOMPARE(at(corner.x(), corner.y()), 0);
        // The last column is still just inside the circle, so a faint rest is allowed there,
        // unlike in the corners.
        QVERIFY(at(2 * size - 1, size) < 64);
        // Falling off outwards.
        for (int x = size; x < 2 * size - 1; ++x)
            QVERIFY(at(x + 1, size) <= at(x, size));
    }

    void everyClickAddsARegion()
    {
        Document *doc = open(QSize(320, 240));
        QVERIFY(doc);
        doc->preset.redEyesPreset.size = 15;
        // Before the first drawing nothing happens.
        press(QPointF(40, 30));
        QVERIFY(doc->preset.redEyesPreset.regions.isEmpty());
        tool()->view = cpu->view;
        // The position is rounded to whole pixels, (40.4, 30.6) to (40, 31). The next press hits
        // that same pixel and must still add a second region, so duplicates are kept.
        press(QPointF(40.4, 30.6));
        press(QPointF(40, 31));
        // A reference into the document, not a copy, so the third press below shows up in it as
        // well.
        const QVector<RedEyesRegion> &regions = doc->preset.redEyesPreset.regions;
        QCOMPARE(regions.size(), 2);
        QCOMPARE(regions[0].mask.pos, QPointF(40, 31));
        // The mask is twice the size on each side: 2 x 15 = 30, and 2 x 5 = 10 for the third
        // region.
        QCOMPARE(regions[0].mask.mask.size(), QSize(30, 30));
        QCOMPARE(regions[0].mask.mask.format(), QImage::Format_Grayscale8);
        // A later size leaves existing masks alone.
        doc->preset.redEyesPreset.size = 5;
        press(QPointF(100, 100));
        QCOMPARE(regions[0].mask.mask.size(), QSize(30, 30));
        QCOMPARE(regions[2].mask.mask.size(), QSize(10, 10));
    }

    void zoomToEyes_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<int>("opening");
        QTest::addColumn<int>("size");
        // Without a face the slider must stay at the 33 that the test sets beforehand.
        QTest::newRow("no face") << 0 << 0 << 33;
        // The size is half the eye opening, 10 / 2 = 5. An opening of 1 would give less than the
        // slider's minimum and ends at 1. With two faces the second opens 20 pixels, which would
        // give 10, so a result of 5 shows that the first face decides.
        QTest::newRow("opening 10 -> 5") << 1 << 10 << 5;
        QTest::newRow("opening 1 -> clamped to 1") << 1 << 1 << 1;
        QTest::newRow("two faces") << 2 << 10 << 5;
    }
    void zoomToEyes()
    {
        QFETCH(int, faces);
        QFETCH(int, opening);
        QFETCH(int, size);
        const QSize image(1024, 512);
        Document *doc = open(image);
        QVERIFY(doc);
        engine()->fitInView(1.0f);
        slider()->setValue(33);
        // Taken after the fit and before the zoom, these are the values that must survive when
        // there is no face.
        const float scale = doc->viewScale;
        const QPointF pos = doc->viewPos;
        if (faces > 0)
            doc->preset.glamourPresets.append(faceAt(QPointF(100, 100), 200, opening, image));
        if (faces > 1)
            doc->preset.glamourPresets.append(faceAt(QPointF(600, 260), 300, 20, image));
        // Activation comes before the zoom because the panel is expected to hold the scale from
        // before it.
        panel->activate();
        QCOMPARE(panel->scaleBeforeZoom, scale);
        panel->zoomToEyes();
        QCOMPARE(slider()->value(), size);
        QCOMPARE(panel->scaleAfterZoom, doc->viewScale);
        if (faces == 0) {
            QCOMPARE(doc->viewScale, scale);
            QCOMPARE(doc->viewPos, pos);
            return;
        }
        // The rectangle around every eye of every face, the margin from face 0 alone.
        const Face &first = doc->preset.glamourPresets.at(0).face;
        double left = first.eye1.at(0).x(), right = left, top = first.eye1.at(0).y(), bottom = top;
        for (const GlamourPreset &g : doc->preset.glamourPresets) {
            for (const QPointF &p : g.face.eye1 + g.face.eye2) {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
        }
        QRectF eyes(QPointF(left, top), QPointF(right, bottom));
        // The margin is a fraction of the image and is added to x and y alike. On this 1024 x 512
        // image, eyes 0.1 apart give 0.03, which is about 31 pixels sideways but only about 15 up
        // and down.
        const double m = std::abs(first.eye1.at(0).x() - first.eye2.at(0).x()) * 0.3;
        eyes.adjust(-m, -m, m, m);
        const QRectF pixels(eyes.x() * image.width(), eyes.y() * image.height(),
                            eyes.width() * image.width(), eyes.height() * image.height());
        // Every eye of every face is on screen, at the scale that fits the rectangle.
        for (const GlamourPreset &g : doc->preset.glamourPresets) {
            for (const QPointF &p : g.face.eye1 + g.face.eye2) {
                const QPointF shown = doc->mainTransform.map(QPointF(p.x() * image.width(), p.y() * image.height()));
                QVERIFY2(shown.x() >= 0 && shown.x() <= 400 && shown.y() >= 0 && shown.y() <= 300,
                         qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
            }
        }
        // The tighter side decides: a rectangle of 800 x 300 pixels in the 400 x 300 view gives
        // min(0.5, 1) = 0.5. A scale of exactly 1 is accepted too, whatever the rectangle asks
        // for.
        const float expected = float(std::min(400.0 / pixels.width(), 300.0 / pixels.height()));
        QVERIFY2(std::abs(doc->viewScale - expected) < 0.02f * expected || doc->viewScale == 1.0f,
                 qPrintable(QStringLiteral("%1 vs %2").arg(doc->viewScale).arg(expected)));
    }

    void cancelRestoresWhatTheToolOpenedWith_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("regions placed") << true;
        QTest::newRow("nothing changed") << false;
    }
    void cancelRestoresWhatTheToolOpenedWith()
    {
        QFETCH(bool, changed);
        Document *doc = open(QSize(320, 240));
        QVERIFY(doc);
        // Carries each slider change into the document, so the later change to 40 is really in the
        // preset and Cancel has something to undo.
        connect(panel, &RedEyesWidget::valueChanged, engine(), [this, doc] { panel->readPreset(doc->preset); });
        // Set before activate, so 20 is part of the state that Cancel has to bring back.
        slider()->setValue(20);
        panel->activate();
        QCOMPARE(doc->preset.redEyesPreset.size, 20);
        tool()->view = cpu->view;
        if (changed) {
            press(QPointF(50, 50));
            press(QPointF(60, 50));
            slider()->setValue(40);
        }
        QSignalSpy complete(panel, &RedEyesWidget::completeButtonClicked);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(complete.count(), 1);
        QVERIFY(doc->preset.redEyesPreset.regions.isEmpty());
        QCOMPARE(doc->preset.redEyesPreset.size, 20);
        QCOMPARE(slider()->value(), 20);
        // Only the first two texts of the report are compared; anything after them is left open.
        // Cancelling without a change is reported under its own word.
        QCOMPARE(reports.last().mid(0, 2),
                 QStringList({"RedEyes", changed ? "Cancel" : "No_Changed"}));
    }

    void applyReports()
    {
        Document *doc = open(QSize(320, 240));
        QVERIFY(doc);
        panel->activate();
        QSignalSpy complete(panel, &RedEyesWidget::completeButtonClicked);
        tool()->view = cpu->view;
        press(QPointF(50, 50));
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("completeButton")), Qt::LeftButton);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(reports.last().mid(0, 2), QStringList({"RedEyes", "Apply"}));
        QCOMPARE(doc->preset.redEyesPreset.regions.size(), 1);
    }

    void resetAllKeepsTheSliderSize()
    {
        Document *doc = open(QSize(320, 240));
        QVERIFY(doc);
        slider()->setValue(27);
        panel->activate();
        tool()->view = cpu->view;
        press(QPointF(50, 50));
        press(QPointF(50, 50));
        // Created after the presses, so the count of 1 covers the reset alone.
        QSignalSpy changed(panel, &RedEyesWidget::valueChanged);
        // findChild matches the object name letter for letter and returns null otherwise, so the
        // spelling here must stay the same as the widget's.
        auto *reset = panel->findChild<ClickableLabel *>(QStringLiteral("resetBatton"));
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(doc->preset.redEyesPreset.regions.isEmpty());
        QCOMPARE(doc->preset.redEyesPreset.size, 27);
        QCOMPARE(changed.count(), 1);
    }

    void sizeSteps()
    {
        QSignalSpy changed(panel, &RedEyesWidget::valueChanged);
        panel->changeSize(1);
        QCOMPARE(slider()->value(), 16);
        // At 100 a further step must leave the value where it is, so changeSize stops at the upper
        // end of the slider.
        slider()->setValue(100);
        panel->changeSize(1);
        QCOMPARE(slider()->value(), 100);
        Preset p;
        panel->readPreset(p);
        QCOMPARE(p.redEyesPreset.size, 100);
        RedEyesPreset shown;
        shown.size = 7;
        // The steps above may have emitted the signal. Clearing the spy leaves setPreset alone
        // under test: it must move the slider to 7 without reporting that as a change by the user.
        changed.clear();
        panel->setPreset(shown);
        QCOMPARE(slider()->value(), 7);
        QCOMPARE(changed.count(), 0);
    }
};

TESSARO_TEST_MAIN(TestRedEyes)
#include "tst_redeyes.moc"
