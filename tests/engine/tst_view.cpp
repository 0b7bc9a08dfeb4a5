/*
 * Drives the shared Engine with the CPU view attached and reads the outcome from the current
 * document: its scale, position, transforms, visible rectangles and view buffers. It covers
 * zooming, fitting, panning limits, painted buffers, the routing of input to canvas tools, colour
 * dabs and the check for crop or geometry changes. The engine, dpiFactor, the tool router and the
 * GPU preference are shared by the tests, so init and cleanup put most of that state back around
 * each data row. Tests open a document first, because the engine works on the current one, and set
 * flags and mode before the call whose layout they examine.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QSignalSpy>

#include <cmath>

#include "app/appconfig.h"
#include "cpuviewrig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "enginefixture.h"
#include "app/globals.h"
#include "tools/canvastool.h"
#include "tools/crop.h"
#include "tools/spotremoval.h"

namespace {

// Keeps the calls it receives, as words, in order.
class RecordingTool : public CanvasTool {
public:
    // Words in a list let one comparison check both which events arrived and in what order.
    QStringList calls;
    // Null until the first call. It is only compared with the opened document, not owned.
    Document *lastDocument = nullptr;

    void mousePressEvent(QMouseEvent *, Document *d) override { note("press", d); }
    void mouseMoveEvent(QMouseEvent *, Document *d) override { note("move", d); }
    void mouseReleaseEvent(QMouseEvent *, Document *d) override { note("release", d); }
    void keyPressEvent(QKeyEvent *, Document *d) override { note("key", d); }
    void drawUi(QWidget *, Document *d) override { note("draw", d); }

private:
    // Shared by the handlers so that the word and the document of a call are recorded together.
    void note(const char *call, Document *d)
    {
        calls << QString::fromLatin1(call);
        lastDocument = d;
    }
};

// A region tool that records, to show which key handler the filters get.
class RecordingRegionTool : public SpotRemoval {
public:
    // No document is kept here, which is why routing compares the document for the plain tool
    // only.
    QStringList calls;

    void mousePressEvent(QMouseEvent *, Document *) override { calls << "press"; }
    void mouseMoveEvent(QMouseEvent *, Document *) override { calls << "move"; }
    void mouseReleaseEvent(QMouseEvent *, Document *) override { calls << "release"; }
    // routing expects this word for spot removal, healing brush and adjustment brush, but not for
    // the graduated and radial modes. There its absence shows that the key press did not end in
    // this override.
    void keyPressEvent(QKeyEvent *, Document *) override { calls << "key"; }
    void drawUi(QWidget *, Document *) override { calls << "draw"; }
};

// Left half red, right half blue.
QImage twoColourImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The image starts blue and columns 0 to width / 2 - 1 turn red, so 400 pixels give red in 0
    // to 199. With an odd width the middle column stays blue.
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// Linear ramps in all three channels.
QImage rampImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // The row address is asked for each time because QImage pads rows to a multiple of four
        // bytes, so the next row need not start at 3 * width.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the ramp reach 255 exactly in the last column: with
            // width 640, x = 320 gives 127 and x = 639 gives 255. Width and height must be at
            // least 2, or the divisor is zero.
            line[3 * x] = uchar(x * 255 / (width - 1));
            line[3 * x + 1] = uchar(y * 255 / (height - 1));
            // The largest x + y is (width - 1) + (height - 1), hence the - 2, which keeps the
            // value within a byte.
            line[3 * x + 2] = uchar((x + y) * 255 / (width + height - 2));
        }
    }
    return image;
}

using EngineFixture::closeAllDocuments;

// A fresh current document showing `image` (as opened and as edited).
Document *openDocument(const QImage &image)
{
    Document *document = EngineFixture::openDocument();
    // QImage shares its pixels until one holder writes, so these assignments copy none. A test can
    // then repaint or replace mainImg while the picture in the Source slot stays as it was.
    document->images[DocumentImage::Source] = image;
    document->preset.mainImg = image;
    document->preset.originImg = image;
    return document;
}

// Plain photos, made once per size and shared: the large ones are slow to fill.
Document *openDocument(int width, int height)
{
    static QMap<QPair<int, int>, QImage> made;
    // For a new size operator[] inserts a null image, and the reference makes the fill below land
    // in the map. The documents share these pixels until one of them writes.
    QImage &image = made[qMakePair(width, height)];
    if (image.isNull())
        image = TestSupport::solidImage(width, height, Qt::darkCyan);
    return openDocument(image);
}

// Where the document's main view shows an image point, by the documented formula.
QPointF shownAt(const Document *d, const QPointF &p, const QSizeF &deviceView)
{
    // The size becomes floating point before it is halved, so an odd side keeps its .5. Example:
    // with a 4000 x 3000 photo at scale 1, viewPos (120, -70) and a 1000 x 1000 view, the image
    // point (2000, 1500) is shown at (380, 570).
    const QSizeF half = QSizeF(d->preset.mainImg.size()) / 2;
    return (p - QPointF(half.width(), half.height()) - d->viewPos) * d->viewScale
        + QPointF(deviceView.width() / 2, deviceView.height() / 2);
}

// The tolerance is absolute and applies to each axis, so it still leaves a margin around 0, where
// a relative comparison has none. A NaN coordinate makes the result false.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Unscoped, so the values convert to the int column of toolOwnsView_data without a cast.
enum ViewOp { View100, SetScale2, ZoomIn, ZoomOut, ZoomInShift, AddPos, SetPos };

// The arguments differ from the state toolOwnsView starts with, a 4000 x 3000 photo at scale 0.5,
// so an operation the engine obeys leaves a visible trace in scale or position. A value outside
// ViewOp does nothing.
void runOp(int op)
{
    Engine *e = Engine::instance();
    switch (op) {
    case View100: e->view100(); break;
    case SetScale2: e->setScale(2.0f); break;
    case ZoomIn: e->zoomIn(); break;
    case ZoomOut: e->zoomOut(); break;
    case ZoomInShift: e->zoomInShift(QPointF(50, 20)); break;
    case AddPos: e->addPos(QPointF(30, 10)); break;
    case SetPos: e->setPos(QPointF(-40, 25)); break;
    }
}

} // namespace

class TestView : public QObject {
    Q_OBJECT

    CpuViewRig *m_cpu = nullptr;

    // Takes widget pixels, not device pixels. With dpiFactor 2 a 500 x 500 widget is laid out as a
    // 1000 x 1000 view, which addPosUsesScreenFactor relies on.
    void setViewSize(int width, int height) { m_cpu->view->resize(width, height); }

private slots:
    void initTestCase()
    {
        // Switched off before the rig is made, since the buffer tests read what is prepared for
        // the CPU view. rebuildSkipped turns it on for a moment.
        AppConfig::instance().useGpu = false;
        m_cpu = new CpuViewRig;
    }

    // QTest calls this before each data row, not just once per test function, so rows do not
    // inherit scale flags, mode or view size from one another.
    void init()
    {
        dpiFactor = 1.0f;
        setViewSize(1000, 1000);
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::ColorCorrection);
        // -1 is also what the engine leaves here after a zoom: no fit factor is in force.
        engine->fitFactor = -1;
        // A failing QCOMPARE returns from the test at once, so a test's own lines that reset a
        // flag may not be reached. Clearing the flags here keeps one failure from spreading to the
        // next row.
        engine->panning = engine->opening = engine->splitView = engine->showOriginal = false;
    }

    void cleanup()
    {
        closeAllDocuments();
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::ColorCorrection);
        // routing registers tools that live on its stack and are gone by now, so the router must
        // not keep pointing at them. Null removes the override: routingTargetsOwnTools runs later
        // and expects the built-in tools to be found again.
        for (int mode = 0; mode < ToolMode::Count; ++mode)
            TestTools::router()->setCanvasTool(mode, nullptr);
        dpiFactor = 1.0f;
    }

    void cleanupTestCase()
    {
        delete m_cpu;
    }

    // --- Zoom ---

    void zoomSteps_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<bool>("in");
        QTest::addColumn<float>("expected");

        // One step multiplies or divides by 1.15, and the result is then held between 0.005 and
        // 32: 30 * 1.15 = 34.5 becomes 32, and 0.0055 / 1.15 = 0.00478 becomes 0.005.
        QTest::newRow("in, clamped at 32") << 30.0f << true << 32.0f;
        QTest::newRow("out, clamped at 0.005") << 0.0055f << false << 0.005f;
        QTest::newRow("in from 1:1") << 1.0f << true << 1.15f;
        QTest::newRow("out from 1:1") << 1.0f << false << 1.0f / 1.15f;
        // The scale does not move in this row, yet zoomSteps still expects the fit factor to be
        // dropped and one zoomChanged.
        QTest::newRow("in at the limit stays") << 32.0f << true << 32.0f;
    }
    void zoomSteps()
    {
        QFETCH(float, start);
        QFETCH(bool, in);
        QFETCH(float, expected);

        Document *d = openDocument(400, 300);
        Engine *engine = Engine::instance();
        engine->setScale(start);
        // Set after setScale, which drops the fit factor itself; in the other order the check for
        // -1 would pass without the zoom doing anything. The spy comes after it for the same
        // reason, as setScale also emits zoomChanged.
        engine->fitFactor = 0.99f;
        QSignalSpy zoomed(engine, &Engine::zoomChanged);
        if (in)
            engine->zoomIn();
        else
            engine->zoomOut();
        QCOMPARE(d->viewScale, expected);
        QCOMPARE(engine->fitFactor, -1.0f);
        QCOMPARE(zoomed.count(), 1);
    }

    // The pan step of a zoom uses the scale before clamping: 30 * 1.15 = 34.5, not 32.
    void zoomShiftUsesUnclampedScale()
    {
        Document *d = openDocument(400, 300);
        Engine *engine = Engine::instance();
        engine->setScale(30.0f);
        engine->zoomInShift(QPointF(100, 0));
        QCOMPARE(d->viewScale, 32.0f);
        // In numbers, 100 / 30 - 100 / 34.5 is about 0.435 image pixels; with the clamped 32 it
        // would be about 0.208. At these scales the 400 x 300 photo is far larger than the view,
        // so the panning limits do not alter the result.
        const double expected = 100.0 / 30.0f - 100.0 / (30.0f * 1.15f);
        QVERIFY2(std::abs(d->viewPos.x() - expected) < 1e-9, qPrintable(QString::number(d->viewPos.x())));
        QCOMPARE(d->viewPos.y(), 0.0);
    }

    // The photo stays larger than the view on both axes in each of these rows, even after zooming
    // out. A photo that fits would be centred, and the point could not stay under the cursor.
    void zoomKeepsPointUnderCursor_data()
    {
        QTest::addColumn<float>("dpi");
        QTest::addColumn<bool>("in");
        QTest::newRow("in, factor 1") << 1.0f << true;
        QTest::newRow("out, factor 1") << 1.0f << false;
        QTest::newRow("in, factor 2") << 2.0f << true;
        QTest::newRow("out, factor 1.5") << 1.5f << false;
    }
    void zoomKeepsPointUnderCursor()
    {
        QFETCH(float, dpi);
        QFETCH(bool, in);

        dpiFactor = dpi;
        setViewSize(500, 400);
        Document *d = openDocument(4000, 3000);
        Engine *engine = Engine::instance();
        engine->setScale(1.0f);
        const QPointF shift(120, -80); // widget pixels from the view centre
        // The cursor in device pixels. With factor 2 the view is 1000 x 800, its centre is (500,
        // 400), the shift becomes (240, -160) and the cursor is at (740, 240).
        const QPointF cursor = QPointF(500 * dpi / 2, 400 * dpi / 2) + shift * dpi;
        // Taken before the zoom, because the zoom replaces mainTransform. The same image point is
        // then mapped forward through the new transform.
        const QPointF imagePoint = d->mainTransform.inverted().map(cursor);
        if (in)
            engine->zoomInShift(shift);
        else
            engine->zoomOutShift(shift);
        // Without this check a zoom that did nothing would pass, since the point would trivially
        // stay where it was.
        QVERIFY(!qFuzzyCompare(d->viewScale, 1.0f));
        QVERIFY2(near(d->mainTransform.map(imagePoint), cursor, 1e-3),
                 qPrintable(QString("%1,%2").arg(d->mainTransform.map(imagePoint).x())
                                .arg(d->mainTransform.map(imagePoint).y())));
    }

    // --- Fit ---

    void fit_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("mul");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("expectedFactor");
        QTest::addColumn<float>("expectedScale");

        // The expected scales divide the view side by the photo side plus one, so a photo 1000
        // pixels wide in a 1000-pixel view gives 1000 / 1001 before the fit factor is applied.
        const float byWidth = 1000.0f / 1001.0f;
        QTest::newRow("wide photo fits by width")
            << 0 << 0.99f << QSize(1000, 500) << 0.99f << byWidth * 0.99f;
        // The smaller ratio decides: 1000 / 251 is about 3.98 for the width and 1000 / 501 about
        // 1.996 for the height, so the height sets the scale, about 1.976 after the factor 0.99.
        QTest::newRow("tall photo fits by height")
            << 0 << 0.99f << QSize(250, 500) << 0.99f << (1000.0f / 501.0f) * 0.99f;
        QTest::newRow("zero factor means 0.99")
            << 0 << 0.0f << QSize(1000, 500) << 0.99f << byWidth * 0.99f;
        QTest::newRow("negative factor means 0.99")
            << 11 << -3.0f << QSize(1000, 500) << 0.99f << byWidth * 0.99f;
        QTest::newRow("other factor kept")
            << 0 << 0.5f << QSize(1000, 500) << 0.5f << byWidth * 0.5f;
        // The mode's own factor replaces the one passed in, and the engine remembers it as
        // fitFactor. Crop ignores ordinary zooming, as toolOwnsView shows, but fitInView still has
        // to work in it.
        QTest::newRow("crop uses its tool factor")
            << 1 << 0.5f << QSize(1000, 500) << 0.95f << byWidth * 0.95f;
        QTest::newRow("geometry uses its tool factor")
            << 2 << 0.5f << QSize(1000, 500) << 0.95f << byWidth * 0.95f;
        // The passed factor is negative here, so the row also shows that the mode's factor comes
        // before the 0.99 fallback.
        QTest::newRow("background extraction uses its tool factor")
            << 20 << -3.0f << QSize(1000, 500) << 0.95f << byWidth * 0.95f;
    }
    void fit()
    {
        QFETCH(int, mode);
        QFETCH(float, mul);
        QFETCH(QSize, image);
        QFETCH(float, expectedFactor);
        QFETCH(float, expectedScale);

        Document *d = openDocument(image.width(), image.height());
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        // Written directly into the document, because setPos has no effect in the crop and
        // geometry modes and would leave nothing for the fit to centre.
        d->viewPos = QPointF(300, -200);
        engine->fitInView(mul);
        QCOMPARE(engine->fitFactor, expectedFactor);
        QCOMPARE(d->viewScale, expectedScale);
        // The fitted photo is centred whatever the position was.
        QCOMPARE(d->viewPos, QPointF(0, 0));
        const QRectF visible = d->mainVisibleRect;
        QVERIFY(near(visible.center(), QPointF(500, 500)));
    }

    // Fitting with nothing to fit must leave everything as it was: the scale stays at a fresh
    // document's 1 and the fit factor at the -1 set by init. The first half has a null photo, the
    // second a photo but no attached view.
    void fitWithoutViewOrImage()
    {
        Engine *engine = Engine::instance();
        Document *d = openDocument(QImage());
        engine->fitInView();
        QCOMPARE(d->viewScale, 1.0f);
        QCOMPARE(engine->fitFactor, -1.0f);

        d = openDocument(100, 100);
        m_cpu->detach();
        engine->fitInView();
        // Attached again before the comparisons, because a failing one returns at once and would
        // leave the later tests without a view.
        m_cpu->attach();
        QCOMPARE(d->viewScale, 1.0f);
        QCOMPARE(engine->fitFactor, -1.0f);
    }

    // The scale wanted is the smaller of view side over rectangle side, and a value near 1 becomes
    // exactly 1: 1040 / 1000 = 1.04 does. Positions of the large photo are measured from (1999,
    // 1499), so a rectangle centred on (2000, 1500) gives (1, 1).
    void fitRectInView_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<float>("startScale");
        QTest::addColumn<float>("expectedScale");
        QTest::addColumn<QPointF>("expectedPos");

        // View 1040 x 1040.
        QTest::newRow("1.04 snaps to 1:1")
            << QSize(4000, 3000) << QRectF(1500, 1000, 1000, 1000) << 0.2f << 1.0f << QPointF(1, 1);
        // 1040 / (1040 / 0.95) is 0.95, so snapping works from below too. The centre of the
        // rectangle is at about 1547.4 on both axes, which gives a position of about (-451.6,
        // 48.4).
        QTest::newRow("0.95 snaps to 1:1")
            << QSize(4000, 3000) << QRectF(1000, 1000, 1040 / 0.95, 1040 / 0.95) << 0.2f << 1.0f
            << QPointF(1000 + 520 / 0.95 - 1999, 1000 + 520 / 0.95 - 1499);
        // The width allows 1040 / 520 = 2 and the height 1040 / 260 = 4, so 2 is used. The centre
        // (2060, 1430) becomes the position (61, -69).
        QTest::newRow("smaller side limits")
            << QSize(4000, 3000) << QRectF(1800, 1300, 520, 260) << 0.2f << 2.0f
            << QPointF(2060 - 1999, 1430 - 1499);
        // The rectangle would give 1040 / 200 = 5.2, which is below the current 8, so 8 stays. The
        // photo is then 800 pixels wide, still smaller than the view, and therefore centred.
        QTest::newRow("whole photo fits: keep a larger current scale")
            << QSize(100, 100) << QRectF(-50, -50, 200, 200) << 8.0f << 8.0f << QPointF(0, 0);
        QTest::newRow("whole photo fits: smaller current scale is replaced")
            << QSize(100, 100) << QRectF(-50, -50, 200, 200) << 2.0f << 5.2f << QPointF(0, 0);
    }
    // The view is enlarged to 1040 x 1040 before the document is opened, as the ratios in the rows
    // are worked out for that size and not for the 1000 x 1000 of init.
    void fitRectInView()
    {
        QFETCH(QSize, image);
        QFETCH(QRectF, rect);
        QFETCH(float, startScale);
        QFETCH(float, expectedScale);
        QFETCH(QPointF, expectedPos);

        setViewSize(1040, 1040);
        Document *d = openDocument(image.width(), image.height());
        Engine *engine = Engine::instance();
        engine->setScale(startScale);
        engine->fitFactor = 0.99f;
        engine->fitRectInView(rect);
        QCOMPARE(engine->fitFactor, -1.0f);
        QCOMPARE(d->viewScale, expectedScale);
        QVERIFY2(near(d->viewPos, expectedPos, 1e-6),
                 qPrintable(QString("%1,%2").arg(d->viewPos.x()).arg(d->viewPos.y())));
    }

    // --- Modes where the tool owns the view ---

    void toolOwnsView_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("changes");

        const struct {
            const char *name;
            int op;
        } ops[] = {{"view100", View100}, {"setScale", SetScale2}, {"zoomIn", ZoomIn},
                   {"zoomOut", ZoomOut}, {"zoomInShift", ZoomInShift}, {"addPos", AddPos},
                   {"setPos", SetPos}};
        // The same operations run in the text mode as a control. They have to change the view
        // there, which shows that an unchanged view in crop or geometry comes from the mode and
        // not from an operation without effect.
        for (const auto &op : ops) {
            QTest::addRow("crop: %s", op.name) << int(ToolMode::Crop) << op.op << false;
            QTest::addRow("geometry: %s", op.name) << int(ToolMode::Geometry) << op.op << false;
            QTest::addRow("text: %s", op.name) << int(ToolMode::Label) << op.op << true;
        }
    }
    void toolOwnsView()
    {
        QFETCH(int, mode);
        QFETCH(int, op);
        QFETCH(bool, changes);

        Document *d = openDocument(4000, 3000);
        Engine *engine = Engine::instance();
        // The scale has to be set before the mode, because the crop and geometry modes ignore
        // setScale.
        engine->setScale(0.5f);
        engine->setMode(mode);
        engine->fitFactor = 0.7f;
        // Scale and position are read after the mode switch, so whatever the switch does to the
        // view is not taken for an effect of the operation. The spy is created late for the same
        // reason.
        const float scale = d->viewScale;
        const QPointF pos = d->viewPos;
        QSignalSpy zoomed(engine, &Engine::zoomChanged);
        runOp(op);
        const bool changed = d->viewScale != scale || d->viewPos != pos;
        QCOMPARE(changed, changes);
        // Panning is announced through zoomChanged as well, so one signal is expected for a pan
        // just as for a zoom. An ignored operation emits none.
        QCOMPARE(zoomed.count(), changes ? 1 : 0);
        // Panning keeps the fit factor; zooming drops it.
        const bool pans = op == AddPos || op == SetPos;
        // The -1 is expected only for a zoom that was carried out. An ignored zoom must leave 0.7
        // in place, just as a pan does.
        QCOMPARE(engine->fitFactor, changes && !pans ? -1.0f : 0.7f);
    }

    // --- Layout ---

    void layoutKeepsPhotoInView_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("expectedPos");
        QTest::addColumn<QRectF>("expectedVisible");

        // A photo smaller than the view has no room to pan, so the position goes back to 0 and the
        // margins are halved: (1000 - 400) / 2 = 300 and (1000 - 300) / 2 = 350.
        QTest::newRow("small photo centred")
            << QSize(400, 300) << 1.0f << QPointF(300, -200) << QPointF(0, 0)
            << QRectF(300, 350, 400, 300);
        QTest::newRow("small photo at half scale centred")
            << QSize(400, 300) << 0.5f << QPointF(-90, 40) << QPointF(0, 0)
            << QRectF(400, 425, 200, 150);
        // The limit is half the photo minus half the view, in image pixels: 2000 - 500 = 1500
        // across and 1500 - 500 = 1000 down. At the limit the photo's edge meets the view's edge,
        // so the visible part fills the view.
        QTest::newRow("large photo pulled to its right and bottom edges")
            << QSize(4000, 3000) << 1.0f << QPointF(5000, 5000) << QPointF(1500, 1000)
            << QRectF(0, 0, 1000, 1000);
        QTest::newRow("large photo pulled to its left and top edges")
            << QSize(4000, 3000) << 1.0f << QPointF(-5000, -5000) << QPointF(-1500, -1000)
            << QRectF(0, 0, 1000, 1000);
        QTest::newRow("large photo inside stays")
            << QSize(4000, 3000) << 1.0f << QPointF(120, -70) << QPointF(120, -70)
            << QRectF(0, 0, 1000, 1000);
        // The axes are limited independently. Across, the photo is wider than the view and 100
        // lies within 1500; down, 400 is less than 1000, so y becomes 0 and the top margin 300.
        QTest::newRow("wide photo: centred vertically, free horizontally")
            << QSize(4000, 400) << 1.0f << QPointF(100, 100) << QPointF(100, 0)
            << QRectF(0, 300, 1000, 400);
    }
    void layoutKeepsPhotoInView()
    {
        QFETCH(QSize, image);
        QFETCH(float, scale);
        QFETCH(QPointF, pos);
        QFETCH(QPointF, expectedPos);
        QFETCH(QRectF, expectedVisible);

        Document *d = openDocument(image.width(), image.height());
        Engine *engine = Engine::instance();
        // The panning limits depend on the scale, so the scale is in place before the position is
        // set.
        engine->setScale(scale);
        engine->setPos(pos);
        QVERIFY(near(d->viewPos, expectedPos));
        QCOMPARE(d->mainVisibleRect, expectedVisible);
        // This origin makes the photo start at the buffer's own corner when it is drawn through
        // mainTransform. In the half-scale row the visible part starts at (400, 425), so the
        // origin is (-800, -850), and -800 * 0.5 + 400 = 0.
        QCOMPARE(d->mainImageOrigin, -expectedVisible.topLeft() / scale);
        QCOMPARE(d->beforeViewPos, d->viewPos);
        // Two opposite corners fix the scale and the translation of the transform; the fractional
        // point shows that nothing is rounded to whole pixels on the way.
        for (const QPointF &p : {QPointF(0, 0), QPointF(image.width(), image.height()),
                                 QPointF(17.5, 3.25)})
            QVERIFY(near(d->mainTransform.map(p), shownAt(d, p, QSizeF(1000, 1000))));
        // The buffer the CPU view paints covers the visible part only.
        QCOMPARE(d->images[DocumentImage::MainView].size(), expectedVisible.size().toSize());
        QCOMPARE(d->images[DocumentImage::ToneView].size(), expectedVisible.size().toSize());
    }

    void addPosUsesScreenFactor()
    {
        dpiFactor = 2.0f;
        setViewSize(500, 500);
        Document *d = openDocument(4000, 3000);
        Engine *engine = Engine::instance();
        engine->setScale(1.0f);
        // The shift is given in widget pixels and multiplied by the factor: (30, -10) becomes (60,
        // -20). That is well within the 1500 and 1000 pixels of room at scale 1, so no limit
        // interferes.
        engine->addPos(QPointF(30, -10));
        QCOMPARE(d->viewPos, QPointF(60, -20));
        QCOMPARE(d->mainVisibleRect, QRectF(0, 0, 1000, 1000));
    }

    // --- CPU view buffers ---

    void mainBufferShowsPhoto_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1:1") << 1.0f;
        QTest::newRow("pre-scaled below 0.5") << 0.25f;
        QTest::newRow("transformed at 0.5") << 0.5f;
        QTest::newRow("enlarged") << 2.0f;
    }
    void mainBufferShowsPhoto()
    {
        QFETCH(float, scale);

        Document *d = openDocument(twoColourImage(400, 300));
        Engine *engine = Engine::instance();
        engine->setScale(scale);
        const QImage &buffer = d->images[DocumentImage::MainView];
        QCOMPARE(buffer.format(), QImage::Format_RGB888);
        // Even at scale 2 the photo is 800 x 600 and fits the 1000 x 1000 view, so the visible
        // part, and with it the buffer, is the whole scaled photo in each row.
        QCOMPARE(buffer.size(), QSize(qRound(400 * scale), qRound(300 * scale)));
        const int w = buffer.width();
        const int h = buffer.height();
        // The samples keep a little away from the colour boundary and the edges, where smoothing
        // mixes neighbours. At scale 0.25 the buffer is 100 wide with the boundary at 50, and the
        // samples next to it are at 47 and 52.
        QCOMPARE(buffer.pixelColor(2, h / 2), QColor(Qt::red));
        QCOMPARE(buffer.pixelColor(w / 2 - 3, 1), QColor(Qt::red));
        QCOMPARE(buffer.pixelColor(w / 2 + 2, h - 2), QColor(Qt::blue));
        QCOMPARE(buffer.pixelColor(w - 2, h / 2), QColor(Qt::blue));
        QVERIFY(d->images[DocumentImage::BeforeView].isNull());
    }

    // The view buffer is what a painter draws with the view's transform and smooth
    // transformation; below 0.5 it is the smoothly scaled photo placed by the translation.
    void mainBufferMatchesPainter_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("tolerance");

        QTest::newRow("0.5") << 0.5f << QPointF(0, 0) << 2;
        QTest::newRow("0.77, panned") << 0.77f << QPointF(31.3, -17.9) << 2;
        QTest::newRow("1:1, half-pixel pan") << 1.0f << QPointF(0.5, 0.25) << 2;
        QTest::newRow("1.3, panned") << 1.3f << QPointF(-101.2, 40.7) << 2;
        QTest::newRow("3.7, panned") << 3.7f << QPointF(77.7, 12.1) << 2;
        // Smoothing filters differ in their details: compared on smooth ramps.
        QTest::newRow("0.3, pre-scaled") << 0.3f << QPointF(0, 0) << 2;
        QTest::newRow("0.1, pre-scaled") << 0.1f << QPointF(0, 0) << 2;
    }
    void mainBufferMatchesPainter()
    {
        QFETCH(float, scale);
        QFETCH(QPointF, pos);
        QFETCH(int, tolerance);

        // A view smaller than the photo makes the buffer a cut of it at the larger scales, so the
        // comparison also depends on the panned position.
        setViewSize(400, 300);
        const QImage photo = scale >= 0.5f ? TestSupport::gradientImage(640, 480) : rampImage(640, 480);
        Document *d = openDocument(photo);
        Engine *engine = Engine::instance();
        engine->setScale(scale);
        engine->setPos(pos);
        const QImage &buffer = d->images[DocumentImage::MainView];

        QImage expected(buffer.size(), QImage::Format_RGB888);
        // Black is no part of the expected picture's edge by accident: QImage leaves new pixels
        // undefined, so without the fill any pixel the painter does not cover would hold random
        // data.
        expected.fill(Qt::black);
        QPainter painter(&expected);
        if (scale >= 0.5f) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setTransform(d->mainTransform);
            // mainTransform is meant for the whole view, while this image is only as large as the
            // visible part. Drawing at mainImageOrigin cancels the offset between the two.
            painter.drawImage(d->mainImageOrigin, photo);
        } else {
            // The target size is rounded to whole pixels: 640 x 480 becomes 192 x 144 at 0.3 and
            // 64 x 48 at 0.1.
            const QImage scaled = photo.scaled(qRound(640 * scale), qRound(480 * scale),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // The pixels are already scaled, so the painter gets the translation alone; using
            // mainTransform would scale them twice.
            painter.setTransform(QTransform::fromTranslate(d->mainTransform.dx(),
                                                           d->mainTransform.dy()));
            painter.drawImage(-d->mainVisibleRect.topLeft(), scaled);
        }
        // Painting has to be finished before the pixels of the image are compared.
        painter.end();
        const int difference = TestSupport::maxChannelDifference(buffer, expected);
        // A negative result counts as a failure too, so it cannot slip through as being below the
        // tolerance.
        QVERIFY2(difference >= 0 && difference <= tolerance, qPrintable(QString::number(difference)));
    }

    void mainBufferFollowsPhotoChange()
    {
        // Panning at one small scale reuses the pre-scaled copy; a changed photo must not.
        Document *d = openDocument(twoColourImage(400, 300));
        Engine *engine = Engine::instance();
        engine->setScale(0.25f);
        QCOMPARE(d->images[DocumentImage::MainView].pixelColor(2, 2), QColor(Qt::red));
        // Only the pixels change. Scale, position and photo size stay the same, so none of these
        // can tell the engine that its small copy is out of date.
        d->preset.mainImg.fill(Qt::green);
        engine->moved();
        QCOMPARE(d->images[DocumentImage::MainView].pixelColor(2, 2), QColor(Qt::green));
    }

    void mainBufferShowsPatchRegions()
    {
        // Image-replacing regions are drawn over a copy: the view shows them, the working
        // image stays as it is.
        Document *d = openDocument(twoColourImage(400, 300));
        Engine *engine = Engine::instance();
        RegionPreset patch;
        QPainterPath bound;
        bound.addRect(QRectF(0, 0, 40, 40));
        // The region covers 40 x 40 image pixels, which is 10 x 10 in the buffer at scale 0.25, so
        // the sampled pixel (2, 2) lies well inside it. No mask is set, and the patch is still
        // expected at full strength.
        patch.bound = bound;
        patch.heal = QImage(40, 40, QImage::Format_RGB888);
        patch.heal.fill(Qt::blue);
        d->preset.patchPreset.append(patch);
        engine->setScale(0.25f);
        QCOMPARE(d->images[DocumentImage::MainView].pixelColor(2, 2), QColor(Qt::blue));
        QCOMPARE(d->preset.mainImg.pixelColor(2, 2), QColor(Qt::red));

        // Emptying the list must bring the red photo back, so the picture with the patch may not
        // be reused once the patch is gone.
        d->preset.patchPreset.clear();
        engine->moved();
        QCOMPARE(d->images[DocumentImage::MainView].pixelColor(2, 2), QColor(Qt::red));
    }

    // Healed strokes are drawn over the last picture that showed the ones before them; whatever
    // the way there, the view shows what drawing all of them over a fresh copy shows.
    void mainBufferHealedStrokes()
    {
        Document *d = openDocument(TestSupport::gradientImage(400, 300));
        Engine *engine = Engine::instance();
        // Builds one healed region whose heal picture and mask have the size of its place in the
        // photo.
        const auto stroke = [](QRect place, QColor colour) {
            RegionPreset region;
            QPainterPath bound;
            bound.addRect(QRectF(place));
            region.bound = bound;
            region.heal = TestSupport::solidImage(place.width(), place.height(), colour);
            // A soft mask, so each stroke shows the ones under it.
            region.mask = QImage(place.size(), QImage::Format_Grayscale8);
            // The values run from 40 to 219, so no mask pixel is fully clear or fully solid; x =
            // 10, y = 20 gives 40 + 130 = 170. Where strokes overlap, the result therefore depends
            // on their order.
            for (int y = 0; y < place.height(); ++y)
                for (int x = 0; x < place.width(); ++x)
                    region.mask.scanLine(y)[x] = uchar(40 + (x * 7 + y * 3) % 180);
            return region;
        };
        RegionPreset painting = stroke(QRect(150, 40, 30, 30), Qt::yellow);
        painting.heal = QImage(); // still being healed: draws nothing
        // The rectangles overlap, and the unfinished stroke stands between finished ones, so
        // picking up where the last picture ended has to cope with an entry that draws nothing.
        const QVector<RegionPreset> strokes{stroke(QRect(10, 10, 120, 80), Qt::red),
                                            stroke(QRect(60, 40, 120, 80), Qt::green), painting,
                                            stroke(QRect(100, 20, 120, 80), Qt::blue)};
        // copy() detaches the result from the document's buffer, which the next call builds again.
        const auto shown = [&](const QVector<RegionPreset> &list) {
            d->preset.healingBrushPreset = list;
            engine->moved();
            return d->images[DocumentImage::MainView].copy();
        };
        // Nothing but a fresh copy: the last picture is dropped while no stroke is there.
        const auto fresh = [&](const QVector<RegionPreset> &list) {
            shown({});
            return shown(list);
        };
        engine->setScale(1.0f);
        const QImage photoOnly = shown({});

        // One stroke after the other, as they are healed.
        for (int n = 1; n <= strokes.size(); ++n)
            shown(strokes.mid(0, n));
        // This picture was reached step by step, from one stroke to the full list. It is compared
        // below with the one drawn in a single pass.
        const QImage all = shown(strokes);
        // The histogram's picture of the photo with its strokes is the view's, as applyPatch makes it.
        QImage patched = d->preset.mainImg.copy();
        // applyPatch draws into the image it is given, so it gets a copy and the working image
        // stays clear of strokes.
        engine->applyPatch(patched, d->preset);
        QCOMPARE(engine->patchedPicture(d->preset.mainImg, d->preset), patched);
        QCOMPARE(all, fresh(strokes));
        // Guards against a false pass: if strokes drew nothing at all, the comparisons between the
        // two ways would still agree.
        QVERIFY(all != photoOnly);
        // An undo back to fewer strokes, and a stroke healed anew in the middle of the list.
        const QVector<RegionPreset> first = strokes.mid(0, 1);
        QCOMPARE(shown(first), fresh(first));
        // Brings back the picture with the full list, so that the next list differs from the last
        // one shown in a single stroke in the middle.
        shown(strokes);
        QVector<RegionPreset> redone = strokes;
        // Place, size, mask and list length are those of the stroke it replaces; only the healed
        // pixels differ. Comparing counts or outlines would not reveal the change.
        redone[1] = stroke(QRect(60, 40, 120, 80), Qt::magenta);
        QCOMPARE(shown(redone), fresh(redone));
        // A changed photo is drawn from anew, and the working image never takes a stroke.
        d->preset.mainImg = TestSupport::solidImage(400, 300, Qt::white);
        QCOMPARE(shown(strokes), fresh(strokes));
        // The point (70, 50) lies under both the red and the green stroke, so a stroke written
        // into the working image would show here.
        QCOMPARE(d->preset.mainImg.pixelColor(70, 50), QColor(Qt::white));
    }

    // The differing widths tell which picture is laid out: 200 for the edited photo, 400 for the
    // one as opened. With the original shown, the main rectangle is expected to follow the opened
    // one.
    void beforeView_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("original");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("mainWidth");

        // The edited photo is a 200-pixel-wide cut of the 400-pixel-wide photo as opened.
        QTest::newRow("neither") << false << false << 1.0f << 200;
        QTest::newRow("split view") << true << false << 1.0f << 200;
        QTest::newRow("split view, pre-scaled") << true << false << 0.25f << 50;
        QTest::newRow("original shown") << false << true << 1.0f << 400;
    }
    void beforeView()
    {
        QFETCH(bool, split);
        QFETCH(bool, original);
        QFETCH(float, scale);
        QFETCH(int, mainWidth);

        Document *d = openDocument(twoColourImage(400, 300));
        // Only mainImg is replaced, so the Source slot still holds the red and blue picture that
        // the before view has to show.
        d->preset.mainImg = TestSupport::solidImage(200, 300, Qt::green);
        Engine *engine = Engine::instance();
        // The flags are set before setScale, because that call does the layout and fills the
        // buffers.
        engine->splitView = split;
        engine->showOriginal = original;
        engine->setScale(scale);

        QCOMPARE(d->mainVisibleRect.width(), double(mainWidth));
        const QImage &before = d->images[DocumentImage::BeforeView];
        // The before buffer exists only while something displays it; with both flags off it has to
        // stay null, and there is nothing further to check.
        QCOMPARE(before.isNull(), !(split || original));
        if (before.isNull())
            return;
        const QSize expected(qRound(400 * scale), qRound(300 * scale));
        QCOMPARE(d->beforeVisibleRect.size(), QSizeF(expected));
        QCOMPARE(before.size(), expected);
        QCOMPARE(before.pixelColor(1, 1), QColor(Qt::red));
        // Blue at the right edge shows that the before view holds the full width of the opened
        // picture and was not cut to the 200 pixels of the edited one.
        QCOMPARE(before.pixelColor(before.width() - 2, 1), QColor(Qt::blue));
        // The whole picture fits the view in these rows, so its corner is also the corner of the
        // visible rectangle.
        QCOMPARE(d->beforeTransform.map(QPointF(0, 0)), d->beforeVisibleRect.topLeft());
    }

    void layers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("toneOpacity");
        QTest::addColumn<int>("toneMode");
        QTest::addColumn<int>("raysAmount");
        QTest::addColumn<bool>("toneLaidOut");
        QTest::addColumn<bool>("raysLaidOut");

        QTest::newRow("texture toning and rays") << 0 << 50 << 1 << 40 << true << true;
        QTest::newRow("colour toning: texture not drawn") << 0 << 50 << 0 << 0 << false << false;
        QTest::newRow("toning off") << 0 << 0 << 1 << 0 << false << false;
        // The amount is the same 40 as in the first row; the mode alone makes the difference.
        QTest::newRow("rays drawn by their own tool") << 25 << 0 << 0 << 40 << false << false;
    }
    void layers()
    {
        QFETCH(int, mode);
        QFETCH(int, toneOpacity);
        QFETCH(int, toneMode);
        QFETCH(int, raysAmount);
        QFETCH(bool, toneLaidOut);
        QFETCH(bool, raysLaidOut);

        Document *d = openDocument(400, 300);
        // The layer pictures and the settings are in place before the mode and scale are set, so
        // the layout started by setScale finds them.
        d->images[DocumentImage::ToneTexture] = TestSupport::solidImage(400, 300, Qt::green);
        d->images[DocumentImage::Rays] = TestSupport::solidImage(400, 300, Qt::yellow);
        d->preset.tonePreset.opacity = toneOpacity;
        d->preset.tonePreset.mode = toneMode;
        d->preset.sunraysPreset.amount = raysAmount;
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        engine->setScale(1.0f);

        const QImage &tone = d->images[DocumentImage::ToneView];
        // The tone buffer has the size of the visible photo in each row, whether the texture is
        // drawn or not. The rays buffer may stay null, so its size is checked only when the layer
        // is laid out.
        QCOMPARE(tone.size(), QSize(400, 300));
        // Comparing the match itself with the flag means that a row with false demands only that
        // the texture is absent, not what the buffer holds instead.
        QCOMPARE(tone.pixelColor(200, 150) == QColor(Qt::green), toneLaidOut);
        const QImage &rays = d->images[DocumentImage::RaysView];
        // In its own mode the sun-rays tool computes the visible layer itself.
        QCOMPARE(!rays.isNull() && rays.pixelColor(200, 150) == QColor(Qt::yellow), raysLaidOut);
        if (raysLaidOut) {
            QCOMPARE(rays.size(), QSize(400, 300));
            QCOMPARE(rays.pixelColor(200, 150), QColor(Qt::yellow));
        }
    }

    void rebuildSkipped()
    {
        Document *d = openDocument(400, 300);
        Engine *engine = Engine::instance();
        QSignalSpy zoomed(engine, &Engine::zoomChanged);

        // While opening is set, setScale must leave the document alone: the scale stays 1 and no
        // buffer is made.
        engine->opening = true;
        engine->setScale(2.0f);
        engine->opening = false;
        QCOMPARE(d->viewScale, 1.0f);
        QVERIFY(d->images[DocumentImage::MainView].isNull());

        // The GPU preference without a working GPU view leaves the CPU view in charge.
        AppConfig::instance().useGpu = true;
        QVERIFY(!engine->usesGpu());
        engine->setScale(2.0f);
        AppConfig::instance().useGpu = false;
        QCOMPARE(d->viewScale, 2.0f);
        // The spy has not been cleared since the start, so a count of 1 also proves that the call
        // made while opening emitted nothing.
        QCOMPARE(zoomed.count(), 1);
        engine->setScale(1.0f);
        zoomed.clear();

        // From here on there is no current document, and d is not used again. The calls below have
        // to return without one, and the count at the end shows that they announce no change
        // either.
        closeAllDocuments();
        engine->updateView(2.0f, true);
        engine->zoomIn();
        engine->fitRectInView(QRectF(0, 0, 10, 10));
        engine->addPos(QPointF(1, 1));
        engine->paintColoring(QPoint(1, 1));
        QVERIFY(!engine->isCropOrGeometryChanged());
        QCOMPARE(zoomed.count(), 0);
    }

    // --- Input routing ---

    void routing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("regionTool");
        QTest::addColumn<bool>("panning");
        QTest::addColumn<bool>("document");
        QTest::addColumn<QStringList>("expected");

        // The words stand in the order in which routing sends its events, as the lists are
        // compared as a whole.
        const QStringList all{"press", "move", "release", "key", "draw"};
        const QStringList noKey{"press", "move", "release", "draw"};
        const QStringList overlayOnly{"draw"};
        QTest::newRow("text") << 11 << false << false << true << all;
        QTest::newRow("clipart") << 24 << false << false << true << all;
        QTest::newRow("red eyes") << 18 << false << false << true << all;
        QTest::newRow("background extraction") << 20 << false << false << true << all;
        QTest::newRow("spot removal") << 12 << true << false << true << all;
        QTest::newRow("healing brush") << 13 << true << false << true << all;
        QTest::newRow("adjustment brush") << 14 << true << false << true << all;
        QTest::newRow("graduated: key to the region base") << 15 << true << false << true << noKey;
        QTest::newRow("radial: key to the region base") << 16 << true << false << true << noKey;
        QTest::newRow("crop: no key") << 1 << false << false << true << noKey;
        QTest::newRow("portrait") << 17 << false << false << true << noKey;
        QTest::newRow("face reshaping") << 22 << false << false << true << noKey;
        QTest::newRow("sun rays") << 25 << false << false << true << noKey;
        QTest::newRow("patch") << 27 << false << false << true << noKey;
        QTest::newRow("manual colouring") << 29 << false << false << true << noKey;
        // The geometry tool gets no mouse or key events through the router, but its overlay is
        // still drawn.
        QTest::newRow("geometry: overlay only") << 2 << false << false << true << overlayOnly;
        QTest::newRow("effects: nothing") << 8 << false << false << true << QStringList();
        QTest::newRow("unassigned: nothing") << 19 << false << false << true << QStringList();
        // While panning, the mouse and the keys are kept from the tool in a mode that otherwise
        // passes on everything. The overlay still has to be drawn, or it would vanish during the
        // drag.
        QTest::newRow("panning: overlay still drawn") << 11 << false << true << true << overlayOnly;
        QTest::newRow("panning in a brush mode") << 12 << true << true << true << overlayOnly;
        QTest::newRow("no document") << 11 << false << false << false << QStringList();
    }
    void routing()
    {
        QFETCH(int, mode);
        QFETCH(bool, regionTool);
        QFETCH(bool, panning);
        QFETCH(bool, document);
        QFETCH(QStringList, expected);

        Document *d = openDocument(400, 300);
        if (!document)
            closeAllDocuments();
        Engine *engine = Engine::instance();
        RecordingTool plain;
        RecordingRegionTool region;
        // The two tools have different types, so one side is cast to the common base for the
        // conditional expression to have a type.
        CanvasTool *tool = regionTool ? static_cast<CanvasTool *>(&region) : &plain;
        // This override lasts beyond the test function; cleanup removes it before the router could
        // use the address of a tool that no longer exists.
        TestTools::router()->setCanvasTool(mode, tool);
        QCOMPARE(TestTools::router()->canvasTool(mode), tool);
        engine->setMode(mode);
        engine->panning = panning;

        // The buttons follow Qt's rules: a press names the button and lists it as held, a move
        // names none but still lists it, and a release names it with nothing held any more.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(12, 10), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        TestTools::router()->mousePressEvent(&press);
        TestTools::router()->mouseMoveEvent(&move);
        TestTools::router()->mouseReleaseEvent(&release);
        TestTools::router()->keyPressEvent(&key);
        QWidget overlay;
        TestTools::router()->drawOverlay(&overlay);
        // Reset before the comparison, because a mismatch leaves the function at once.
        engine->panning = false;

        QCOMPARE(regionTool ? region.calls : plain.calls, expected);
        // In the row without a document d has already been closed, but its expected list is empty,
        // so the pointer is not compared there.
        if (!regionTool && !expected.isEmpty())
            QCOMPARE(plain.lastDocument, d);
    }

    // Relies on cleanup having removed the overrides that routing set for the same modes.
    void routingTargetsOwnTools()
    {
        Engine *engine = Engine::instance();
        QCOMPARE(TestTools::router()->canvasTool(ToolMode::Crop), static_cast<CanvasTool *>(TestTools::tools()->cropTool()));
        QCOMPARE(TestTools::router()->canvasTool(ToolMode::HealingBrush),
                 static_cast<CanvasTool *>(TestTools::tools()->healingBrush()));
        QCOMPARE(TestTools::router()->canvasTool(ToolMode::Glamour), TestTools::router()->canvasTool(ToolMode::FacePlastic));
        QVERIFY(TestTools::router()->canvasTool(ToolMode::Effects) == nullptr);
        // Count is one past the last mode and -1 is below the first. Both must give null rather
        // than read outside the router's table.
        QVERIFY(TestTools::router()->canvasTool(ToolMode::Count) == nullptr);
        QVERIFY(TestTools::router()->canvasTool(-1) == nullptr);

        // Outside the routed modes nothing is reached.
        RecordingTool tool;
        TestTools::router()->setCanvasTool(ToolMode::Label, &tool);
        // A document is open, so the empty call list at the end comes from the mode and not from
        // the lack of a document.
        openDocument(100, 100);
        engine->setMode(ToolMode::Count);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        TestTools::router()->keyPressEvent(&key);
        QWidget overlay;
        TestTools::router()->drawOverlay(&overlay);
        QVERIFY(tool.calls.isEmpty());
    }

    void resizeEvent_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("colour correction ignores") << 0 << true << false;
        QTest::newRow("text ignores") << 11 << true << false;
        QTest::newRow("crop keeps it") << 1 << true << true;
        QTest::newRow("effects keep it") << 8 << true << true;
        QTest::newRow("LUTs keep it") << 23 << true << true;
        // Colour correction normally ignores the event; without a document the same mode leaves it
        // accepted.
        QTest::newRow("no document") << 0 << false << true;
    }
    void resizeEvent()
    {
        QFETCH(int, mode);
        QFETCH(bool, document);
        QFETCH(bool, accepted);

        openDocument(100, 100);
        if (!document)
            closeAllDocuments();
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        QResizeEvent event(QSize(10, 10), QSize(5, 5));
        // The event starts out accepted, so a false result can only come from the engine ignoring
        // it, and a true one means that it left the event alone.
        event.accept();
        engine->resizeEvent(&event);
        QCOMPARE(event.isAccepted(), accepted);
    }

    // --- Canvas services ---

    void paintColoring_data()
    {
        // The dab is centred on the point. (500, 500) is image pixel (10, 10), the 5 x 5 mask then
        // covers 8 to 12, and its bottom-right pixel falls on (12, 12).
        QTest::addColumn<QColor>("brush");
        QTest::addColumn<int>("maskValue");
        QTest::addColumn<QPoint>("point");   // device pixels of the view
        QTest::addColumn<QPoint>("painted"); // image pixel expected to change
        QTest::addColumn<QPoint>("untouched");

        // A 20 x 20 photo at 1:1 in a 1000 x 1000 view starts at (490, 490); the mask is 5 x 5
        // with its value only at its bottom-right pixel.
        QTest::newRow("red, full strength")
            << QColor(255, 0, 0) << 255 << QPoint(500, 500) << QPoint(12, 12) << QPoint(11, 11);
        // For (200, 100, 100) the HSV saturation is 0.5 and the HSL one about 0.476, so mixing
        // them up changes the tint. For pure red both are 1 and the difference would not show.
        QTest::newRow("muted colour uses HSV saturation")
            << QColor(200, 100, 100) << 255 << QPoint(500, 500) << QPoint(12, 12) << QPoint(13, 13);
        QTest::newRow("half strength")
            << QColor(0, 0, 255) << 128 << QPoint(495, 495) << QPoint(7, 7) << QPoint(6, 6);
        // The point is image pixel (0, 0), so the mask covers -2 to 2. The part outside is
        // dropped, and the rest must keep its place: mask pixel (4, 4) still lands on (2, 2).
        QTest::newRow("dab clipped at the corner")
            << QColor(0, 200, 0) << 255 << QPoint(490, 490) << QPoint(2, 2) << QPoint(1, 1);
    }
    void paintColoring()
    {
        QFETCH(QColor, brush);
        QFETCH(int, maskValue);
        QFETCH(QPoint, point);
        QFETCH(QPoint, painted);
        QFETCH(QPoint, untouched);

        const QColor grey(90, 110, 130);
        Document *d = openDocument(TestSupport::solidImage(20, 20, grey));
        d->preset.originImg = d->preset.mainImg.copy();
        QImage mask(5, 5, QImage::Format_Grayscale8);
        // QImage does not clear new pixels, and stray values would tint more than the one pixel
        // expected to change.
        mask.fill(0);
        // A value in one corner only, not in the middle, makes a shifted or mirrored dab visible.
        mask.setPixel(4, 4, qRgb(maskValue, maskValue, maskValue));
        d->preset.currentRegion.mask = mask;
        d->preset.currentRegion.tonePreset.color =
            rgb8{quint8(brush.red()), quint8(brush.green()), quint8(brush.blue())};
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::Coloring);
        engine->setScale(1.0f);
        // A deep copy, as the engine is about to paint into mainImg.
        const QImage before = d->preset.mainImg.copy();

        engine->paintColoring(point);

        const QImage &image = d->preset.mainImg;
        // The tint takes hue and saturation from the brush but lightness from the photo's own
        // pixel, so shading survives the colouring. The HSV saturation is passed on purpose in the
        // place where HSL expects its own.
        const QColor tint = QColor::fromHslF(brush.hslHueF(), brush.hsvSaturationF(),
                                             grey.lightnessF()).toRgb();
        const float a = maskValue / 255.0f;
        const QColor got = image.pixelColor(painted);
        // The cast cuts the fraction off instead of rounding. At half strength a is 128 / 255, and
        // red goes from 90 towards 0: 90 * 0.498 = 44.8 gives 44.
        QCOMPARE(got.red(), int(grey.red() * (1 - a) + tint.red() * a));
        QCOMPARE(got.green(), int(grey.green() * (1 - a) + tint.green() * a));
        QCOMPARE(got.blue(), int(grey.blue() * (1 - a) + tint.blue() * a));
        QCOMPARE(image.pixelColor(untouched), grey);
        // Only one pixel changed; the base and the view buffer follow.
        int changed = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                changed += image.pixel(x, y) != before.pixel(x, y);
        QCOMPARE(changed, 1);
        QCOMPARE(d->preset.originImg, image);
        // The whole photo is visible at 1:1, so buffer and image coordinates are the same and one
        // point serves for both.
        QCOMPARE(d->images[DocumentImage::MainView].pixelColor(painted), got);
        // The addresses are compared, so the view has to show the document's own buffer and not a
        // copy of it.
        QCOMPARE(m_cpu->view->currentImage(), &d->images[DocumentImage::MainView]);
    }

    void paintColoringWithoutMask()
    {
        Document *d = openDocument(20, 20);
        Engine *engine = Engine::instance();
        engine->setScale(1.0f);
        const QImage before = d->preset.mainImg.copy();
        // The point is the middle of the photo, so it does not miss. The region's mask is left as
        // a null image, and the call must then change no pixel.
        engine->paintColoring(QPoint(500, 500));
        QCOMPARE(d->preset.mainImg, before);
    }

    void cropOrGeometryChanged_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("expected");

        QTest::newRow("untouched") << 0 << false;
        // A crop rectangle equal to the photo's full size cuts nothing away and is therefore no
        // change.
        QTest::newRow("crop covering the whole photo") << 1 << false;
        QTest::newRow("smaller crop") << 2 << true;
        QTest::newRow("crop straightened") << 3 << true;
        QTest::newRow("rotated") << 4 << true;
        QTest::newRow("flipped horizontally") << 5 << true;
        QTest::newRow("flipped vertically") << 6 << true;
        QTest::newRow("lens distortion") << 7 << true;
        QTest::newRow("vertical perspective") << 8 << true;
        QTest::newRow("horizontal perspective") << 9 << true;
        QTest::newRow("aspect") << 10 << true;
    }
    void cropOrGeometryChanged()
    {
        QFETCH(int, change);
        QFETCH(bool, expected);

        Document *d = openDocument(400, 300);
        // The settings are written straight into the preset without telling the engine, so the
        // answer has to come from the preset's present values.
        Preset &p = d->preset;
        // Each case sets a single field, which shows that it is enough on its own. Some values are
        // negative, so testing for values above zero would not do. Change 0 falls through to
        // default and leaves the preset untouched.
        switch (change) {
        case 1: p.cropPreset.rect = QRectF(0, 0, 400, 300); break;
        // The right edge stays at 10 + 390 = 400 and only the left one moves, so a crop from one
        // side counts.
        case 2: p.cropPreset.rect = QRectF(10, 0, 390, 300); break;
        case 3: p.cropPreset.angle = 2.5f; break;
        case 4: p.geometryPreset.angle = -1.0f; break;
        case 5: p.geometryPreset.flipHorizontal = true; break;
        case 6: p.geometryPreset.flipVertical = true; break;
        case 7: p.geometryPreset.distortion = 5; break;
        case 8: p.geometryPreset.vertical = -3; break;
        case 9: p.geometryPreset.horizontal = 2; break;
        case 10: p.geometryPreset.aspect = 1; break;
        default: break;
        }
        QCOMPARE(Engine::instance()->isCropOrGeometryChanged(), expected);
    }
};

TESSARO_TEST_MAIN(TestView)
#include "tst_view.moc"
