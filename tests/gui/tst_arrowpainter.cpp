/*
 * Checks the arrow painter in two ways: as numbers, by comparing the points geometry() returns
 * with worked-out positions, and as pixels, by painting on a transparent image and reading single
 * pixels back. The positions probed in the pixel tests follow from the points pinned in the
 * numeric ones. Tests that depend on the scale factor set it through a FactorScope before building
 * the arrow, and the painter is ended before the image is read.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QPainter>

#include "app/globals.h"
#include "gui/arrowpainter.h"

namespace {

using GuiTest::FactorScope;

// The tolerance absorbs the two-decimal rounding of the expected points: a corner at 20 - 5 * cos
// 30 = 15.6699 is listed as 15.67.
bool near(QPointF a, QPointF b, double tol = 0.01)
{
    return std::abs(a.x() - b.x()) < tol && std::abs(a.y() - b.y()) < tol;
}

// A new QImage has uninitialised pixels, so the fill is what makes alpha 0 mean that nothing was
// painted there.
QImage canvas()
{
    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestArrowPainter : public QObject {
    Q_OBJECT
private slots:
    void geometry_data()
    {
        QTest::addColumn<float>("factor");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("t");
        QTest::addColumn<QPointF>("e");
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");

        // With inset 10 and head size 5 the shaft starts at 10 and the tip is at 30 - 10 = 20.
        // Point e is half a head further back at 17.5, and the corners are 5 * cos 30 = 4.33 back
        // and 5 * sin 30 = 2.5 to each side.
        QTest::newRow("horizontal") << 1.0f << QPointF(30, 0) << QPointF(10, 0) << QPointF(20, 0)
                                    << QPointF(17.5, 0) << QPointF(15.67, -2.5) << QPointF(15.67, 2.5);
        // The inset doubles but the head of a short arrow then points back toward `from`.
        QTest::newRow("factor 2 turns back") << 2.0f << QPointF(30, 0) << QPointF(20, 0) << QPointF(10, 0)
                                             << QPointF(5, 0) << QPointF(18.66, 5) << QPointF(18.66, -5);
        // The horizontal case turned by 90 degrees, which also fixes the side p1 is on: above the
        // line there becomes right of it here.
        QTest::newRow("vertical") << 1.0f << QPointF(0, 40) << QPointF(0, 10) << QPointF(0, 30)
                                  << QPointF(0, 27.5) << QPointF(2.5, 25.67) << QPointF(-2.5, 25.67);
    }

    void geometry()
    {
        QFETCH(float, factor);
        QFETCH(QPointF, to);
        FactorScope scope(factor);
        const ArrowPainter::Geometry g = ArrowPainter(true).geometry(QPointF(0, 0), to);
        QFETCH(QPointF, a);
        QFETCH(QPointF, t);
        QFETCH(QPointF, e);
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QVERIFY2(near(g.a, a), qPrintable(QString("A %1,%2").arg(g.a.x()).arg(g.a.y())));
        QVERIFY2(near(g.t, t), qPrintable(QString("T %1,%2").arg(g.t.x()).arg(g.t.y())));
        QVERIFY2(near(g.e, e), qPrintable(QString("E %1,%2").arg(g.e.x()).arg(g.e.y())));
        QVERIFY2(near(g.p1, p1), qPrintable(QString("P1 %1,%2").arg(g.p1.x()).arg(g.p1.y())));
        QVERIFY2(near(g.p2, p2), qPrintable(QString("P2 %1,%2").arg(g.p2.x()).arg(g.p2.y())));
    }

    void shortArrowDrawsNothing_data()
    {
        QTest::addColumn<float>("factor");
        QTest::addColumn<qreal>("length");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("29 px") << 1.0f << qreal(29) << false;
        QTest::newRow("30 px") << 1.0f << qreal(30) << true;
        // The minimum length is not scaled.
        QTest::newRow("30 px at factor 2") << 2.0f << qreal(30) << true;
        QTest::newRow("zero length") << 1.0f << qreal(0) << false;
    }

    void shortArrowDrawsNothing()
    {
        QFETCH(float, factor);
        QFETCH(qreal, length);
        QFETCH(bool, drawn);
        FactorScope scope(factor);
        QImage image = canvas();
        // The copy shares its pixels with the image until the painter starts on it; then the image
        // detaches and the copy stays blank.
        const QImage blank = image;
        QPainter painter(&image);
        ArrowPainter(true).draw(&painter, QPointF(5, 40), QPointF(5 + length, 40));
        painter.end();
        QCOMPARE(image != blank, drawn);
    }

    void shaftHasLightCoreAndDarkOutline()
    {
        FactorScope scope(1.0f);
        QImage image = canvas();
        QPainter painter(&image);
        // Half-pixel centre line: the 1 px inner line fills row 20 exactly, the 2 px outline
        // half-covers the rows beside it.
        ArrowPainter(true).draw(&painter, QPointF(0, 20.5), QPointF(60, 20.5));
        painter.end();
        QCOMPARE(image.pixelColor(20, 20), QColor(255, 255, 255, 255));
        // Half coverage gives an alpha near 128, but pixelColor returns the colour without the
        // alpha multiplied in, so red still reads 100.
        const QColor side = image.pixelColor(20, 19);
        QVERIFY2(side.alpha() > 100 && side.alpha() < 160, qPrintable(QString::number(side.alpha())));
        QCOMPARE(side.red(), 100);
        QCOMPARE(image.pixelColor(20, 21).red(), 100);
        QCOMPARE(image.pixelColor(20, 17).alpha(), 0);
        // Nothing before the inset start.
        QCOMPARE(image.pixelColor(5, 20).alpha(), 0);
        // Head: white inside near the tip's base, nothing beyond the tip.
        QCOMPARE(image.pixelColor(47, 20), QColor(255, 255, 255, 255));
        // The tip is at 60 - 10 = 50, so x 47 lies in the head and x 53 is past the tip and its
        // outline.
        QCOMPARE(image.pixelColor(53, 20).alpha(), 0);
    }

    void accessorsAndHeadSize()
    {
        ArrowPainter arrow(false);
        QCOMPARE(arrow.length(), 10.0f);
        QCOMPARE(arrow.width(), 1.0f);
        QCOMPARE(arrow.headSize(), 5.0f);
        arrow.setLength(4);
        arrow.setWidth(3);
        arrow.setHeadSize(9);
        QCOMPARE(arrow.length(), 4.0f);
        QCOMPARE(arrow.width(), 3.0f);
        QCOMPARE(arrow.headSize(), 9.0f);
    }

    // The picker's pointer: a head-only arrow over a distance shorter than the inset has its tip
    // at `from` and opens away from `to`.
    void headOnlyPointer_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // The tip is at x 50 and a head of size 9 reaches 9 * cos 30 = 7.8 px back, to about 42.
        // So x 45 is inside it, while 53 is on the other side of the tip.
        QTest::newRow("left of bar") << QPointF(50, 40) << QPointF(49, 40) << QPoint(45, 40) << QPoint(53, 40);
        QTest::newRow("right of bar") << QPointF(30, 40) << QPointF(31, 40) << QPoint(35, 40) << QPoint(27, 40);
    }

    void headOnlyPointer()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        ArrowPainter arrow(false);
        arrow.setHeadSize(9);
        const ArrowPainter::Geometry g = arrow.geometry(from, to);
        QCOMPARE(g.t, from);
        QImage image = canvas();
        QPainter painter(&image);
        arrow.drawHead(&painter, from, to);
        painter.end();
        QCOMPARE(image.pixelColor(inside), QColor(255, 255, 255, 255));
        QCOMPARE(image.pixelColor(outside).alpha(), 0);
    }

    // A head whose tip and shaft start coincide still gets finite corners.
    void degenerateHeadIsFinite()
    {
        // An inset of 10 at both ends of a 20 px line puts start and tip on the same point, which
        // leaves no direction between them to normalise.
        const ArrowPainter::Geometry g = ArrowPainter(false).geometry(QPointF(0, 0), QPointF(20, 0));
        QCOMPARE(g.t, g.a);
        QVERIFY(std::isfinite(g.p1.x()) && std::isfinite(g.p1.y()));
        QVERIFY(std::isfinite(g.p2.x()) && std::isfinite(g.p2.y()));
    }
};

TESSARO_TEST_MAIN(TestArrowPainter)
#include "tst_arrowpainter.moc"
