// The patch canvas tool, the patch mode's render steps and the patch panel, on a document made
// in memory.
#include "algorithms/patchtool/patchtool.h"
#include "testsupport.h"
#include "toolrig.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/toolmode.h"
#include "gui/clickablelabel.h"
#include "panels/patchwidget.h"
#include "tools/patch.h"

namespace {

// Imitates how Qt fills real events: a move names no changed button but reports the held one,
// while a release names its button and reports none held.
QMouseEvent mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, pos, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
}

// A textured photo: every pixel differs from its neighbours.
QImage photo()
{
    // Within 80 x 60 red reaches 79 x 3 = 237 and green 59 x 4 = 236, so neither wraps. Each
    // column has its own red and each row its own green, and a copied pixel therefore reveals
    // where it came from.
    QImage image(80, 60, QImage::Format_RGB888);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            image.setPixel(x, y, qRgb((x * 3) % 256, (y * 4) % 256, (x * y) % 200 + 30));
    return image;
}

// Paints the tool's overlay over a grey background, as the main view does.
class OverlayHost : public QWidget {
public:
    // Both pointers are borrowed and must be set before the widget is painted, because
    // paintEvent() uses the tool unchecked.
    Patch *tool = nullptr;
    Document *document = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        {
            // The inner block ends this painter before drawUi() receives the widget, as a widget
            // takes one active painter at a time.
            QPainter painter(this);
            painter.fillRect(rect(), QColor(60, 60, 60));
        }
        tool->drawUi(this, document);
    }
};

// Grabs the host, which paints it without showing it on screen, and looks for a pixel that differs
// from the grey fill. The conversion to RGB32 makes the alpha opaque, so pixels compare directly
// with qRgb().
bool overlayDrawn(Patch *tool, Document *document)
{
    OverlayHost host;
    host.tool = tool;
    host.document = document;
    host.resize(80, 60);
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != qRgb(60, 60, 60))
                return true;
    return false;
}

} // namespace

// Events go straight to the tool's handlers, with no view in between. Releasing a drag only leaves
// the finished selection in the document's working region; the next render() turns it into a
// committed patch. A test that expects a patch must therefore render after the release.
class TestPatch : public QObject {
    Q_OBJECT
    Document *doc = nullptr;
    QVector<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }
    Patch *tool() const { return TestTools::tools()->patch(); }
    // Looked up through `doc` on each call, because init() opens another document for each test.
    RegionPreset &work() { return doc->preset.currentRegion; }

    void press(QPointF p) { auto e = mouse(QEvent::MouseButtonPress, p); tool()->mousePressEvent(&e, doc); }
    void move(QPointF p) { auto e = mouse(QEvent::MouseMove, p); tool()->mouseMoveEvent(&e, doc); }
    void release(QPointF p) { auto e = mouse(QEvent::MouseButtonRelease, p); tool()->mouseReleaseEvent(&e, doc); }
    // One render of the document in the patch mode, as the view rebuild does it.
    QImage render()
    {
        // Works on a copy, so the photo stays unpatched and each render lays the committed patches
        // over it afresh.
        QImage image = doc->preset.mainImg.copy();
        engine()->applyPatch(image, doc->preset);
        return image;
    }
    // A list with one point is a plain click: press and release at the same spot. The list must
    // not be empty, since its first and last points are read.
    void lasso(const QVector<QPointF> &points)
    {
        press(points.first());
        for (int i = 1; i < points.size(); ++i)
            move(points[i]);
        release(points.last());
        render();
    }
    // Encloses (20, 20), the point where patchOnce() starts its drag.
    void squareLasso() { lasso({{10, 10}, {30, 10}, {30, 30}, {10, 30}}); }
    // Lasso, drag by `by`, release and the render that commits.
    void patchOnce(QPointF by)
    {
        // The drag goes halfway first and renders in between, as a view would during a real drag.
        // With (40, 20) the copy ends at 50 to 70 by 30 to 50, still inside the photo.
        squareLasso();
        press({20, 20});
        move(QPointF(20, 20) + by / 2);
        render();
        move(QPointF(20, 20) + by);
        render();
        release(QPointF(20, 20) + by);
        render();
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        // The sink captures `this`, so cleanupTestCase() removes it before the test object goes
        // away.
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
    }
    void init()
    {
        doc = EngineFixture::openDocument();
        doc->preset.mainImg = photo();
        // With an identity transform the event positions are image pixels.
        doc->mainTransform = QTransform();
        engine()->setMode(ToolMode::Patch);
        // The tool outlives the document, so a region or a pressed state from the previous test
        // has to be cleared here.
        tool()->resetRegion();
        tool()->pressed = false;
        reports.clear();
    }
    void cleanupTestCase()
    {
        UsageTracker::setSink(nullptr);
        EngineFixture::closeAllDocuments();
    }

    // As the tests show, state 0 is idle, 1 draws a new lasso and 2 drags the selection. A press
    // at x = -5 lies outside the photo and must leave the tool idle.
    void pressOutsideStartsNothing()
    {
        press({-5, 20});
        QCOMPARE(tool()->state, 0);
        QVERIFY(work().path.isEmpty());
        release({-5, 20});
        QCOMPARE(tool()->state, 0);
        QVERIFY(!tool()->pressed);
    }

    void lassoDragReleaseCommitsOnePatch()
    {
        squareLasso();
        QCOMPARE(tool()->state, 0);
        QVERIFY(!work().path.isEmpty());
        QVERIFY(overlayDrawn(tool(), doc));
        // The selection exists but has not been dragged, so this render still shows the unpatched
        // photo.
        const QImage before = render();

        press({20, 20});
        QCOMPARE(tool()->state, 2);
        move({60, 40});
        QVERIFY(!work().pathCopy.isEmpty());
        // The drag preview shows the pixels under the moved copy inside the selection.
        const QImage preview = render();
        // The drag from (20, 20) to (60, 40) is an offset of (40, 20), so the pixel at (15, 15)
        // must show what was at (55, 35).
        QCOMPARE(preview.pixel(15, 15), before.pixel(55, 35));
        release({60, 40});
        QVERIFY(work().path.isEmpty());
        QVERIFY(work().pathCopy.isEmpty());
        // Copied now because the render below commits the patch and empties the working region.
        const QRectF bound = work().bound.boundingRect();

        const QImage patched = render();
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        const RegionPreset &patch = doc->preset.patchPreset.first();
        const QRect heal = PatchTool::healRect(patch.bound);
        // Position and size are rounded separately, so the expected rectangle is built in the same
        // way and not from rounded corners.
        QCOMPARE(heal, QRect(qRound(bound.x()), qRound(bound.y()), qRound(bound.width()), qRound(bound.height())));
        QCOMPARE(patch.heal, patched.copy(heal));
        // Without this check, a patch that stored the original pixels would also pass.
        QVERIFY(patch.heal != before.copy(heal));
        QVERIFY(work().bound.isEmpty() && work().boundCopy.isEmpty() && work().path.isEmpty());
        QVERIFY(!overlayDrawn(tool(), doc));
        // Later renders draw the committed patch and commit nothing more.
        QCOMPARE(render().copy(heal), patch.heal);
        QCOMPARE(doc->preset.patchPreset.size(), 1);
    }

    // A press inside the selection followed by a release at the same spot discards it, and the
    // next render has nothing to commit.
    void unmovedPressInsideDropsTheSelection()
    {
        squareLasso();
        press({20, 20});
        release({20, 20});
        QVERIFY(work().path.isEmpty());
        QVERIFY(work().boundCopy.isEmpty());
        render();
        QVERIFY(doc->preset.patchPreset.isEmpty());
        QVERIFY(!overlayDrawn(tool(), doc));
    }

    void aClickMakesNoSelection()
    {
        lasso({{40, 40}});
        render();
        press({40, 40});
        // The second press starts a new lasso; had the click left a selection, it would be 2, a
        // drag.
        QCOMPARE(tool()->state, 1);
        release({40, 40});
        render();
        QVERIFY(doc->preset.patchPreset.isEmpty());
    }

    void lassoPointsClampToTheImage()
    {
        press({10, 10});
        move({200, -50});
        move({-30, 90});
        const QPainterPath &path = work().path;
        // Element 0 is the press. The photo covers 0 to 79 by 0 to 59, so (200, -50) becomes (79,
        // 0) and (-30, 90) becomes (0, 59).
        QCOMPARE(path.elementAt(1).x, 79.0);
        QCOMPARE(path.elementAt(1).y, 0.0);
        QCOMPARE(path.elementAt(2).x, 0.0);
        QCOMPARE(path.elementAt(2).y, 59.0);
        release({-30, 90});
    }

    // A new lasso discards the waiting selection; committed patches stay.
    void aNewLassoKeepsCommittedPatches()
    {
        patchOnce({40, 20});
        squareLasso();
        press({50, 50});
        // (50, 50) lies outside the waiting square, so the press begins a new path that holds just
        // its starting point.
        QCOMPARE(tool()->state, 1);
        QCOMPARE(work().path.elementCount(), 1);
        release({50, 50});
        QCOMPARE(doc->preset.patchPreset.size(), 1);
    }

    // The rows fit a tutorial that shows while the count is below 3. Opening the panel adds one: 1
    // becomes 2 and it stays visible, 2 becomes 3 and it disappears, and 5 is hidden from the
    // start.
    void tutorialCounter_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("shownAtStart");
        QTest::addColumn<bool>("shownAfterOpening");
        QTest::newRow("second opening") << 1 << true << true;
        QTest::newRow("third opening") << 2 << true << false;
        QTest::newRow("later") << 5 << false << false;
    }
    void tutorialCounter()
    {
        QFETCH(int, stored);
        QFETCH(bool, shownAtStart);
        QFETCH(bool, shownAfterOpening);
        // Stored before the panel is built, because the label's visibility is checked before
        // activate() is called.
        QSettings().setValue(QStringLiteral("PatchTutorCount"), stored);
        PatchWidget panel;
        panel.setTools(TestTools::tools());
        QCOMPARE(!panel.tutorialLabel()->isHidden(), shownAtStart);
        QCOMPARE(panel.tutorial() != nullptr, shownAtStart);
        panel.activate(doc->preset.patchPreset);
        QCOMPARE(QSettings().value(QStringLiteral("PatchTutorCount")).toInt(), stored + 1);
        QCOMPARE(!panel.tutorialLabel()->isHidden(), shownAfterOpening);
    }

    void shippedTutorialHasTwoFrames()
    {
        QMovie movie(QStringLiteral(TEST_BIN_DIR "/tutorials/patch.gif"));
        QVERIFY(movie.isValid());
        QCOMPARE(movie.frameCount(), 2);
        QVERIFY(movie.jumpToFrame(0));
        // Held by value, so the first frame survives the jump to the second.
        const QImage first = movie.currentImage();
        QVERIFY(movie.jumpToFrame(1));
        QVERIFY(!first.isNull());
        QVERIFY(movie.currentImage() != first);
    }

    // The panel compares the number of patches with the number at activate(). One patch whose
    // pixels were replaced still counts as unchanged; going from one to two is reported as
    // applied.
    void applyReportsByPatchCount()
    {
        patchOnce({40, 20});
        PatchWidget panel;
        panel.setTools(TestTools::tools());
        panel.activate(doc->preset.patchPreset);
        // The same number of patches, even redone, counts as unchanged.
        doc->preset.patchPreset.first().heal = QImage();
        QSignalSpy done(&panel, &PatchWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(&panel, "completeButton"), Qt::LeftButton);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Patch", "No_Changed"}));
        QCOMPARE(done.size(), 1);

        // Activating again makes the present single patch the new starting point.
        panel.activate(doc->preset.patchPreset);
        patchOnce({40, 20});
        QTest::mouseClick(GuiTest::child<QPushButton>(&panel, "completeButton"), Qt::LeftButton);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Patch", "Apply"}));
        QCOMPARE(doc->preset.patchPreset.size(), 2);
    }

    void cancelRestoresTheOpeningList()
    {
        patchOnce({40, 20});
        PatchWidget panel;
        panel.setTools(TestTools::tools());
        panel.activate(doc->preset.patchPreset);
        // A separate copy of the list, so its patch can still be compared after the document's own
        // list has grown to four and been restored.
        const QVector<RegionPreset> opening = doc->preset.patchPreset;
        for (int i = 0; i < 3; ++i)
            patchOnce({40, 20});
        QCOMPARE(doc->preset.patchPreset.size(), 4);
        QSignalSpy done(&panel, &PatchWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(&panel, "cancelButton"), Qt::LeftButton);
        QCOMPARE(doc->preset.patchPreset.size(), 1);
        QCOMPARE(doc->preset.patchPreset.first().heal, opening.first().heal);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Patch", "Cancel"}));
        QCOMPARE(done.size(), 2);
    }

    // Reset clears the committed patches and the waiting lasso, yet cancel still brings back the
    // one patch present at activate(). The restored list therefore cannot come from the document,
    // which is empty by then.
    void resetAllThenCancel()
    {
        patchOnce({40, 20});
        PatchWidget panel;
        panel.setTools(TestTools::tools());
        panel.activate(doc->preset.patchPreset);
        patchOnce({40, 20});
        // Leaves an uncommitted selection, so the reset has a path to clear besides the two
        // patches.
        squareLasso();
        QSignalSpy resets(&panel, &PatchWidget::resetSignal);
        QTest::mouseClick(GuiTest::child<ClickableLabel>(&panel, "resetBatton"), Qt::LeftButton);
        QVERIFY(doc->preset.patchPreset.isEmpty());
        QVERIFY(work().path.isEmpty());
        QCOMPARE(resets.size(), 1);
        QTest::mouseClick(GuiTest::child<QPushButton>(&panel, "cancelButton"), Qt::LeftButton);
        QCOMPARE(doc->preset.patchPreset.size(), 1);
    }
};

TESSARO_TEST_MAIN(TestPatch)
#include "tst_patch.moc"
