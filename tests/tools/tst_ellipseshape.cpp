// Disc-stamped selection shapes.
#include "testsupport.h"

#include <QMouseEvent>
#include <QPainter>

#include "tools/ellipseshape.h"

namespace {

QMouseEvent pressAt(QPointF pos)
{
    return QMouseEvent(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

} // namespace

class TestEllipseShape : public QObject {
    Q_OBJECT

private slots:
    void stampsJoinIntoOneShape()
    {
        EllipseShapeList list;
        QMouseEvent press = pressAt(QPointF(100, 100));
        // An empty spot: nothing selected, stamping starts.
        QCOMPARE(list.selectAt(&press), static_cast<EllipseShape *>(nullptr));
        QCOMPARE(list.current, -1);
        QVERIFY(list.active);

        list.paintAt(&press);
        QMouseEvent next = pressAt(QPointF(110, 100));
        list.paintAt(&next);
        QCOMPARE(list.shapes.size(), 1);
        QCOMPARE(list.current, 0);
        const EllipseShape &shape = list.shapes.first();
        // Both discs have the default size. (138, 100) is 28 from the second centre and (145, 100)
        // is 35 from it, so the default radius must lie between these two.
        for (const QPointF p : {QPointF(100, 100), QPointF(105, 100), QPointF(110, 100),
                                QPointF(105, 125), QPointF(138, 100)})
            QVERIFY(shape.contains(p));
        QVERIFY(!shape.contains(QPointF(145, 100)));
        QVERIFY(!shape.contains(QPointF(105, 140)));
    }

    void stampsUseTheRoundedPositionAndSize()
    {
        EllipseShapeList list;
        list.setSize(10);
        QMouseEvent press = pressAt(QPointF(50.4, 60.6));
        list.selectAt(&press);
        list.paintAt(&press);
        // The centre rounds to (50, 61) and the size is a radius, so the box starts at (50 - 10,
        // 61 - 10) and is 20 wide.
        QCOMPARE(list.shapes.first().path.boundingRect(), QRectF(40, 51, 20, 20));
    }

    void nothingWhileInactive()
    {
        EllipseShapeList list;
        QMouseEvent press = pressAt(QPointF(10, 10));
        // No selectAt came first, so the list is inactive and the stamp is dropped. Below, release
        // ends the stamping again, and selectAt alone adds no shape.
        list.paintAt(&press);
        QVERIFY(list.shapes.isEmpty());
        list.selectAt(&press);
        list.release();
        list.paintAt(&press);
        QVERIFY(list.shapes.isEmpty());
    }

    void lastCreatedWinsAndStaysCurrentWhileGrowing()
    {
        EllipseShapeList list;
        EllipseShape first;
        first.addDisc(QPointF(0, 0), 30);
        EllipseShape second;
        second.addDisc(QPointF(20, 0), 30);
        list.append(first);
        list.append(second);
        // (10, 0) is 10 from both centres, so the order decides; (-25, 0) is 25 from the first and
        // 45 from the second.
        QCOMPARE(list.shapeAt(QPointF(10, 0)), &list.shapes[1]);
        QCOMPARE(list.shapeAt(QPointF(-25, 0)), &list.shapes[0]);
        QCOMPARE(list.shapeAt(QPointF(200, 0)), static_cast<EllipseShape *>(nullptr));

        // The current shape is an index: appending more shapes keeps it.
        QMouseEvent press = pressAt(QPointF(-25, 0));
        QCOMPARE(list.selectAt(&press), &list.shapes[0]);
        for (int i = 0; i < 50; ++i)
            list.append(EllipseShape());
        // A pointer into the list may dangle once it reallocates; the index still finds shape 0.
        // The stamp grows that shape, so 2 + 50 entries remain.
        list.paintAt(&press);
        QCOMPARE(list.current, 0);
        QCOMPARE(list.shapes.size(), 52);
    }

    void maskFollowsThePathOnceSized()
    {
        EllipseShape shape;
        shape.addDisc(QPointF(10, 10), 5);
        QVERIFY(shape.mask.isNull());
        shape.mask = QImage(40, 40, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so this call has to clear the mask and redraw the
        // whole path: the new disc alone would leave (10, 10) and (20, 20) undefined.
        shape.addDisc(QPointF(30, 30), 5);
        QCOMPARE(shape.mask.pixelColor(10, 10), QColor(Qt::white));
        QCOMPARE(shape.mask.pixelColor(30, 30), QColor(Qt::white));
        QCOMPARE(shape.mask.pixelColor(20, 20), QColor(Qt::black));
    }

    void moveAndDraw()
    {
        EllipseShape shape;
        shape.addDisc(QPointF(50, 50), 10);
        shape.moveBy(QPointF(40, 50));
        // The argument is not added as an offset, which would give (90, 100): the centre moves by
        // (10, 0).
        QCOMPARE(shape.path.boundingRect().center(), QPointF(60, 50));

        QImage canvas(100, 100, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            // The block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            shape.draw(&painter);
            EllipseShapeList list;
            list.setSize(5);
            list.drawCursor(&painter, QPointF(20, 20));
        }
        // The moved disc has its left edge at 60 - 10 = 50, so one of these pixels must show the
        // outline; its centre stays unfilled.
        QVERIFY(qGray(canvas.pixel(50, 50)) > 50 || qGray(canvas.pixel(51, 50)) > 50
                || qGray(canvas.pixel(50, 52)) > 50 || qGray(canvas.pixel(50, 48)) > 50);
        QCOMPARE(qGray(canvas.pixel(60, 50)), 0);
    }
};

TESSARO_TEST_MAIN(TestEllipseShape)
#include "tst_ellipseshape.moc"
