/*
 * Drives the extraction tool with synthetic mouse events and checks what they leave in the preset:
 * strokes and a segmented mask while currStep is 0, a painted mask at 1, a rectangle and an angle
 * at 2. The send helper delivers one event to the matching handler, and click and drag chain a
 * press, moves and a release. One harness serves all slots, and each test opens its own photo
 * through it. Strokes are checked in the pixels of the working copy, which can be smaller than the
 * photo, and the compressed copies are compared with their images once a stroke has ended.
 */
#include "testsupport.h"
#include "../algorithms/fgextractfixture.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace FgExtractFixture;

namespace {

// Builds one left-button event and calls the handler directly, without a widget or an event loop.
// With held false neither button field is set, as in a hover move.
void send(FgExtract *tool, Document *doc, QEvent::Type type, QPointF at, bool held = true)
{
    // The last button field is the state after the event, so a release names the left button as
    // the one that changed but reports none as still down.
    QMouseEvent event(type, at, held ? Qt::LeftButton : Qt::NoButton,
                      held && type != QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    switch (type) {
    case QEvent::MouseButtonPress: tool->mousePressEvent(&event, doc); break;
    case QEvent::MouseMove: tool->mouseMoveEvent(&event, doc); break;
    // Any type other than a press or a move ends up as a release.
    default: tool->mouseReleaseEvent(&event, doc); break;
    }
}

void click(FgExtract *tool, Document *doc, QPointF at)
{
    send(tool, doc, QEvent::MouseButtonPress, at);
    send(tool, doc, QEvent::MouseButtonRelease, at);
}

void drag(FgExtract *tool, Document *doc, const QVector<QPointF> &points)
{
    // The list must not be empty, because first() needs an element. Two points give a press, one
    // move and a release at the place of that move, so a stroke relies on the tool to join distant
    // positions.
    send(tool, doc, QEvent::MouseButtonPress, points.first());
    for (const QPointF &p : points.mid(1))
        send(tool, doc, QEvent::MouseMove, p);
    send(tool, doc, QEvent::MouseButtonRelease, points.last());
}

// A soft gradient mask: every pixel a different grey.
QImage gradientMask(QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = mask.scanLine(y);
        // The grey rises by nearly 255 across the width and by one per row, then wraps at 256. In
        // a 300 x 200 mask, (299, 199) gets 254 + 199 = 453, stored as 197. Both dark and light
        // pixels therefore lie under a brush.
        for (int x = 0; x < size.width(); ++x)
            row[x] = uchar((x * 255 / size.width() + y) % 256);
    }
    return mask;
}

} // namespace

class TestFgExtractTool : public QObject {
    Q_OBJECT
private:
    // Set up once in initTestCase and shared by all slots. Qt Test runs cleanup after each test
    // function, also after a failed one, so no photo stays open for the next.
    Harness h;

private slots:
    void initTestCase()
    {
        QVERIFY(h.dir.isValid());
        h.setUp();
    }
    void cleanupTestCase() { h.tearDown(); }
    void cleanup() { h.closePhoto(); }

    void initPreparesTheWorkingCopy()
    {
        Document *doc = h.open(twoRegions(2048, 1024));
        QVERIFY(doc);
        FgExtract *tool = h.tool();
        // The 2048 x 1024 photo is worked on at half size. The stroke image and the mask take the
        // size of this copy, not of the photo, so a photo position has to be multiplied by
        // workScale before it is used in them.
        QCOMPARE(tool->work.size(), QSize(1024, 512));
        QCOMPARE(tool->work.format(), QImage::Format_RGB888);
        QCOMPARE(tool->workScale, 0.5f);
        QCOMPARE(h.fg().lines.size(), QSize(1024, 512));
        QCOMPARE(h.fg().lines.format(), QImage::Format_ARGB32);
        // Before any stroke the whole picture counts as object, so each of the 1024 x 512 mask
        // pixels is 255.
        QCOMPARE(countValue(h.fg().mask, 255), 1024 * 512);
        QCOMPARE(h.fg().maskSmoothed, h.fg().mask);
        QCOMPARE(tool->photo, doc->preset.mainImg);
        QCOMPARE(h.fg().cLines, Rle::compress32(h.fg().lines));
    }

    // A click paints one dot of s1BrushSize x workScale, reruns the segmentation and records one
    // history entry.
    void clickPaintsOneDot()
    {
        Document *doc = h.open(twoRegions(2048, 1024));
        QVERIFY(doc);
        FgExtract *tool = h.tool();
        h.fg().s1BrushSize = 40;
        // The mask starts out at 255 everywhere. Clearing it first means the full count below can
        // only come from a segmentation that really ran.
        h.fg().mask.fill(0);
        const int entries = doc->history.size();
        click(tool, doc, QPointF(400, 300));
        const QImage &lines = h.fg().lines;
        // Diameter 20 in working pixels around (200, 150).
        QCOMPARE(lines.pixel(200, 150), qRgba(0, 255, 0, 255));
        // The radius is 10 working pixels, so 8 to the right is still covered while 12 to the
        // right or above is not.
        QCOMPARE(qAlpha(lines.pixel(200 + 8, 150)), 255);
        QCOMPARE(qAlpha(lines.pixel(200 + 12, 150)), 0);
        QCOMPARE(qAlpha(lines.pixel(200, 150 - 12)), 0);
        // Object strokes alone: the segmentation made everything object.
        QCOMPARE(countValue(h.fg().mask, 255), 1024 * 512);
        QCOMPARE(doc->history.size(), entries + 1);
        QVERIFY(h.engine()->historyEnabled);
        QCOMPARE(h.fg().cLines, Rle::compress32(lines));
    }

    void pressSuspendsTheHistory()
    {
        Document *doc = h.open(twoRegions(400, 200));
        QVERIFY(doc);
        // The press turns off a flag of the engine, not of the tool, and it stays off until the
        // release. A press without its release would leave the history off for other work too.
        send(h.tool(), doc, QEvent::MouseButtonPress, QPointF(50, 50));
        QVERIFY(!h.engine()->historyEnabled);
        send(h.tool(), doc, QEvent::MouseButtonRelease, QPointF(50, 50));
        QVERIFY(h.engine()->historyEnabled);
    }

    void noInputBeforeTheFirstDrawing()
    {
        Document *doc = h.open(twoRegions(400, 200));
        QVERIFY(doc);
        // A null view is the state before the tool has drawn for the first time. The click must
        // then leave both the strokes and their compressed copy as they were.
        h.tool()->view = nullptr;
        const QByteArray before = h.fg().cLines;
        click(h.tool(), doc, QPointF(50, 50));
        QVERIFY(FgExtractAlgo::allZero(h.fg().lines));
        QCOMPARE(h.fg().cLines, before);
    }

    void eraserClearsBothKinds()
    {
        Document *doc = h.open(twoRegions(400, 200));
        QVERIFY(doc);
        FgExtract *tool = h.tool();
        h.fg().s1BrushSize = 10;
        drag(tool, doc, {QPointF(100, 100), QPointF(140, 100)});
        h.fg().s1BrushType = 1;
        drag(tool, doc, {QPointF(300, 100), QPointF(340, 100)});
        QVERIFY(!FgExtractAlgo::allZero(h.fg().lines));
        h.fg().s1BrushType = 2;
        h.fg().s1BrushSize = 60;
        // The eraser starts 10 before the first stroke and ends 10 after the second, and at 60 it
        // is wider than both. It gets from x 90 to 350 in a single move, so the strokes vanish
        // completely only if the tool fills in the way between the two positions.
        drag(tool, doc, {QPointF(90, 100), QPointF(350, 100)});
        QVERIFY(FgExtractAlgo::allZero(h.fg().lines));
        // Nothing painted: the whole photo is the object again.
        QCOMPARE(countValue(h.fg().mask, 255), h.fg().mask.width() * h.fg().mask.height());
    }

    void maskBrushesOnlyAddOrRemove_data()
    {
        QTest::addColumn<int>("brush");
        QTest::newRow("object brush never darkens") << 0;
        QTest::newRow("background brush never lightens") << 1;
    }
    void maskBrushesOnlyAddOrRemove()
    {
        QFETCH(int, brush);
        Document *doc = h.open(twoRegions(300, 200));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.currStep = 1;
        fg.maskPainted = gradientMask(QSize(300, 200));
        // A deep copy, so that painting into the mask cannot change the reference.
        const QImage before = fg.maskPainted.copy();
        fg.s2BrushType = brush;
        fg.s2BrushSize = 40;
        fg.s2BrushSmooth = 30;
        drag(h.tool(), doc, {QPointF(100, 100), QPointF(160, 110)});
        int changed = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const int a = before.constScanLine(y)[x], b = fg.maskPainted.constScanLine(y)[x];
                // The soft rim is where this can go wrong: blending a weak object stroke over a
                // pixel that is already lighter must not pull it down, and the background brush
                // must not lift a darker one.
                if (brush == 0)
                    QVERIFY2(b >= a, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                else
                    QVERIFY2(b <= a, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                changed += a != b;
            }
        }
        // Without this a brush that paints nothing would pass the loop.
        QVERIFY(changed > 0);
        // (130, 105) is the middle of the stroke, about 30 from both ends and so beyond the brush
        // radius of 20. It reaches full strength only if the stroke is joined up.
        QCOMPARE(fg.maskPainted.constScanLine(105)[130], brush == 0 ? 255 : 0);
        QCOMPARE(fg.cMaskPainted, Rle::compress32(fg.maskPainted));
    }

    void cornerDragScalesAboutTheCentre()
    {
        Document *doc = h.open(twoRegions(400, 300));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.currStep = 2;
        fg.currRect = QRectF(100, 100, 100, 50);
        FgExtract *tool = h.tool();
        send(tool, doc, QEvent::MouseButtonPress, QPointF(200, 150));
        QCOMPARE(tool->hitHandle, int(TransformFrame::BottomRight));
        // Measured from the centre (150, 125), the pointer goes from (50, 25) to (72, 36). The
        // centre stays put, so the opposite corner has to move as well.
        send(tool, doc, QEvent::MouseMove, QPointF(222, 161));
        QVERIFY(fg.currRect.width() > 100);
        QCOMPARE(fg.currRect.center(), QPointF(150, 125));
        // Towards the centre until a side would be 5 or less: refused.
        const QRectF last = fg.currRect;
        send(tool, doc, QEvent::MouseMove, QPointF(152, 126));
        // A refused move leaves the last accepted rectangle whole; it is not clamped to a smallest
        // size.
        QCOMPARE(fg.currRect, last);
        send(tool, doc, QEvent::MouseButtonRelease, QPointF(152, 126));
    }

    void insideDragMoves()
    {
        Document *doc = h.open(twoRegions(400, 300));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.currStep = 2;
        fg.currRect = QRectF(100, 100, 100, 50);
        drag(h.tool(), doc, {QPointF(150, 125), QPointF(170, 115)});
        // The pointer moves by (20, -10), and so does the rectangle, with its size unchanged.
        QCOMPARE(fg.currRect, QRectF(120, 90, 100, 50));
    }

    void rotationStaysWithinHalfTurns()
    {
        Document *doc = h.open(twoRegions(400, 300));
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        fg.currStep = 2;
        fg.currRect = QRectF(150, 100, 100, 100);
        FgExtract *tool = h.tool();
        const QPointF c(200, 150);
        // Gives a point on a circle of radius 140 about the box centre. The box reaches about 71
        // from there at its corners, so the press falls well outside it and grabs the rotation;
        // the circle still fits into the 400 x 300 photo.
        const auto around = [&](double degrees) {
            const double a = degrees * M_PI / 180.0;
            return c + QPointF(140 * std::cos(a), 140 * std::sin(a));
        };
        send(tool, doc, QEvent::MouseButtonPress, around(0));
        QCOMPARE(tool->hitHandle, int(TransformFrame::Rotate));
        double total = 0;
        // 108 moves of 10 degrees make 1080. An angle that is merely summed up would leave the
        // range at step 19, with 190.
        for (int step = 1; step <= 3 * 36; ++step) {
            send(tool, doc, QEvent::MouseMove, around(step * 10));
            QVERIFY(fg.angle >= -180.0f && fg.angle <= 180.0f);
            total = step * 10;
        }
        send(tool, doc, QEvent::MouseButtonRelease, around(total));
        // Three whole turns bring it back near where it started.
        QVERIFY2(std::abs(fg.angle) < 2.0f || std::abs(std::abs(fg.angle) - 360.0f) < 2.0f,
                 qPrintable(QString::number(fg.angle)));
    }

    void cursorPictures_data()
    {
        // The step column holds currStep, which counts from 0, so the row named step 1 has 0. A
        // ring is 3 wider than the brush (40 gives 43), while a small brush of 8 gets a cross of
        // 13.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("side");
        QTest::newRow("step 1, 40: ring") << 0 << 40 << 43;
        QTest::newRow("step 1, 8: cross") << 0 << 8 << 13;
        QTest::newRow("step 2, 30: ring") << 1 << 30 << 33;
    }
    void cursorPictures()
    {
        QFETCH(int, step);
        QFETCH(int, size);
        QFETCH(int, side);
        Document *doc = h.open(twoRegions(400, 300));
        QVERIFY(doc);
        h.fg().currStep = step;
        // Both brush sizes are set, so the row needs no case for the step that reads its own one.
        h.fg().s1BrushSize = size;
        h.fg().s2BrushSize = size;
        h.tool()->updateCursor(doc);
        QCOMPARE(h.tool()->cursorImage.size(), QSize(side, side));
        QCOMPARE(h.view->cursor().pixmap().size(), QSize(side, side));
        // The sides are odd, so the integer half is the middle pixel: 43 / 2 = 21, with 21 pixels
        // on either side.
        QCOMPARE(h.view->cursor().hotSpot(), QPoint(side / 2, side / 2));
    }

    void keysChangeNothing()
    {
        Document *doc = h.open(twoRegions(200, 100));
        QVERIFY(doc);
        // Taken after the photo is open, so that only the key press can make a difference.
        const Preset before = doc->preset;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        h.tool()->keyPressEvent(&key, doc);
        QVERIFY(doc->preset.isEqual(before, true, true, false));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below it
// for the meta-object code to see the class.
TESSARO_TEST_MAIN(TestFgExtractTool)
#include "tst_fgextracttool.moc"
