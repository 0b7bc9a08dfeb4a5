/*
 * Sends mouse events to a CurveView and checks the curve points, the selected index and the
 * signals that result. Each test gets a new 304 by 304 view from init and loses it in cleanup, so
 * no test depends on another. Positions are mostly written in curve units from 0 to 1 and turned
 * into pixels by pixel(), while results are read back through rgb() or the view's own getters. A
 * few tests use literal pixels, which hold only for that size.
 */
#include "testsupport.h"

#include <QSignalSpy>

#include "../gui/guitest.h"
#include "panels/curveview.h"

namespace {

// Turns curve units into widget pixels, with y flipped because widget rows grow downwards: at 304
// by 304, (0.5, 0.75) gives (152, 76). Values outside 0 to 1 are let through, so a drag can aim
// beyond the widget.
QPoint pixel(const QWidget *w, double x, double y)
{
    return QPoint(int(std::lround(w->width() * x)), int(std::lround(w->height() - w->height() * y)));
}

} // namespace

class TestCurveView : public QObject {
    Q_OBJECT
    CurveView *view = nullptr;

    // Asks the view again on each call, so a check made after an event sees the points as they are
    // then.
    QPolygonF rgb() const { return view->curvePreset().rgb; }

private slots:
    void init()
    {
        view = new CurveView;
        view->resize(304, 304);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanup()
    {
        delete view;
        view = nullptr;
    }

    void startsWithIdentityChannels()
    {
        QCOMPARE(view->sizeHint(), QSize(304, 304));
        QVERIFY(view->curvePreset().isEqual(CurvePreset()));
        QCOMPARE(rgb(), QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
    }

    void pressInsertsAndDrags()
    {
        QSignalSpy changed(view, &CurveView::valueChanged);
        QSignalSpy manual(view, &CurveView::manualValueChanged);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.5, 0.5));
        QCOMPARE(rgb().size(), 3);
        QCOMPARE(view->selectedPoint(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(manual.count(), 1);
        GuiTest::sendDrag(view, pixel(view, 0.5, 0.75));
        QVERIFY(qAbs(rgb()[1].y() - 0.75) < 0.01);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.5, 0.75));
        QCOMPARE(view->selectedPoint(), -1);
        QCOMPARE(rgb().size(), 3);
        // The press alone emitted manualValueChanged; the drag and the release add none.
        // valueChanged comes once from the press and at least twice more by the end of the
        // release.
        QCOMPARE(manual.count(), 1);
        QVERIFY(changed.count() >= 3);
    }

    void pressNearAnEndAddsNothing()
    {
        QSignalSpy changed(view, &CurveView::valueChanged);
        QSignalSpy manual(view, &CurveView::manualValueChanged);
        // (0.02, 0.5): within 0.025 in x of the first point, outside its hit circle.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(6, 152));
        QCOMPARE(rgb().size(), 2);
        // No point is added, yet the press still emits both signals once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(manual.count(), 1);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(6, 152));
    }

    void doubleClickOnEmptySpaceLeavesTheCurve()
    {
        const QPoint at = pixel(view, 0.4, 0.8);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
        // A single press on an empty spot inserts a point, but after a double click only the two
        // identity points may be there.
        QCOMPARE(rgb(), QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
    }

    void endPointsAreNeverRemoved()
    {
        // The corner (0, 0) maps to pixel (0, 304), level with the widget's lower edge, while its
        // handle is clamped to (3, 301).
        for (const QPoint &at : {pixel(view, 0, 0), pixel(view, 1, 1)}) {
            QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);
            QCOMPARE(rgb().size(), 2);
        }
        // An inner point goes with a right click.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.5, 0.5));
        QCOMPARE(rgb().size(), 3);
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, pixel(view, 0.5, 0.5));
        QCOMPARE(rgb().size(), 2);
    }

    void dragStopsBeforeTheNeighbour()
    {
        CurvePreset curves;
        curves.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}});
        view->setCurvePreset(curves);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.6, 0.6));
        QCOMPARE(view->selectedPoint(), 2);
        // x aims at 0.1, past the neighbour at 0.3, so the point stops 0.025 after it, at 0.325. y
        // aims at 1.4 and is cut to 1. The points thus stay in order of x during a drag.
        GuiTest::sendDrag(view, pixel(view, 0.1, 1.4));
        QVERIFY(qAbs(rgb()[2].x() - 0.325) < 1e-9);
        QCOMPARE(rgb()[2].y(), 1.0);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.1, 1.4));

        // The first point: right up to 0.025 before the second, left down to 0.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0, 0));
        QCOMPARE(view->selectedPoint(), 0);
        GuiTest::sendDrag(view, pixel(view, 0.9, 0));
        QVERIFY(qAbs(rgb()[0].x() - 0.275) < 1e-9);
        GuiTest::sendDrag(view, QPoint(-30, 304));
        QCOMPARE(rgb()[0].x(), 0.0);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(-30, 304));
    }

    void handlesAreClampedIntoTheView()
    {
        // Unclamped, the handle of (0, 0) would sit at (0, 304). It is moved 3 pixels inwards on
        // both axes, and (1, 1) likewise goes from (304, 0) to (301, 3).
        QCOMPARE(view->channelHandles(0).first(), QPointF(3, 301));
        QCOMPARE(view->channelHandles(0).last(), QPointF(301, 3));
        const QPolygonF &line = view->channelPolyline(0);
        QCOMPARE(line.size(), 258);
        QCOMPARE(line.first().x(), 3.0);
    }

    void shortChannelsBecomeIdentity()
    {
        CurvePreset curves;
        // A channel with no point or a single one comes back as identity. One with two points is
        // kept even if they lie out of range: (-0.2, 0.1) becomes (0, 0.1) and (1.5, 2) becomes
        // (1, 1).
        curves.r.clear();
        curves.g = QPolygonF(QVector<QPointF>{{0.5, 0.5}});
        curves.b = QPolygonF(QVector<QPointF>{{-0.2, 0.1}, {1.5, 2}});
        view->setCurvePreset(curves);
        const CurvePreset shown = view->curvePreset();
        QCOMPARE(shown.r, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
        QCOMPARE(shown.g, QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}}));
        // Out-of-range points are clamped at the update.
        QCOMPARE(shown.b, QPolygonF(QVector<QPointF>{{0, 0.1}, {1, 1}}));
    }

    void resizeKeepsTheViewNoWiderThanHigh()
    {
        // The maximum width follows the new height, 250, and not the requested width of 300.
        view->resize(300, 250);
        QCOMPARE(view->maximumWidth(), 250);
    }

    void selectionStaysInsideTheChannel()
    {
        // A drag whose channel is replaced by a shorter one in mid-drag.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.5, 0.5));
        // The press inserted this point and holds it as selected. The default preset set next has
        // only the two ends, so during the drag the index must stay below 2; -1, no selection,
        // would pass as well.
        QCOMPARE(view->selectedPoint(), 1);
        CurvePreset curves;
        view->setCurvePreset(curves);
        GuiTest::sendDrag(view, pixel(view, 0.7, 0.2));
        QCOMPARE(rgb().size(), 2);
        QVERIFY(view->selectedPoint() < rgb().size());
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pixel(view, 0.7, 0.2));
    }

    void showAllChannelsOnlyChangesTheDrawing()
    {
        CurvePreset curves;
        // Gives r a shape of its own, so that drawing all channels can differ from the plain
        // picture.
        curves.r = QPolygonF(QVector<QPointF>{{0, 0.2}, {1, 0.8}});
        view->setCurvePreset(curves);
        const QImage plain = view->grab().toImage();
        view->setShowAllChannels(true);
        QVERIFY(view->showsAllChannels());
        const QImage all = view->grab().toImage();
        QVERIFY(plain != all);
        QVERIFY(view->curvePreset().isEqual(curves));
    }
};

TESSARO_TEST_MAIN(TestCurveView)
#include "tst_curveview.moc"
