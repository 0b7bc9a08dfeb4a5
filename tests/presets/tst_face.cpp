/*
 * Checks the face record: its default values, how 68 landmark points are split into nine part
 * polygons, and what clearing and copying do to it. The landmark tests use one generator whose
 * points encode their own index, then reach the polygons by name through pointers to members. Each
 * slot builds its own Face, so the tests share only constant tables and do not depend on their
 * order.
 */
#include "testsupport.h"

#include "presets/face.h"

namespace {

// 68 distinct points: landmark i sits at (i / 100, 1 - i / 200).
QPolygonF numberedLandmarks(int count = Face::LandmarkCount)
{
    // Index 0 gives (0, 1) and index 67 gives (0.67, 0.665). As x grows with i, a polygon that
    // starts one landmark off cannot match.
    QPolygonF p;
    for (int i = 0; i < count; ++i)
        p << QPointF(i / 100.0, 1.0 - i / 200.0);
    return p;
}

QPolygonF Face::*polygonByName(const QString &name)
{
    // An unknown name yields a null member pointer, which must not be applied to a Face, so a name
    // used in kPolygonNames or in the partPolygons table needs an entry here.
    static const QHash<QString, QPolygonF Face::*> byName = {
        {"jaw", &Face::jaw},           {"brow1", &Face::brow1},         {"brow2", &Face::brow2},
        {"noseBridge", &Face::noseBridge}, {"noseBase", &Face::noseBase}, {"eye1", &Face::eye1},
        {"eye2", &Face::eye2},         {"outerLips", &Face::outerLips}, {"innerLips", &Face::innerLips},
    };
    return byName.value(name);
}

const char *const kPolygonNames[] = {"jaw",  "brow1", "brow2",     "noseBridge", "noseBase",
                                     "eye1", "eye2",  "outerLips", "innerLips"};

} // namespace

class TestFace : public QObject {
    Q_OBJECT
private slots:
    void defaultRecord()
    {
        const Face f;
        QCOMPARE(f.landmarks.size(), 0);
        QCOMPARE(f.rect, QRectF(0, 0, 0, 0));
        for (const char *name : kPolygonNames)
            QVERIFY2((f.*polygonByName(name)).isEmpty(), name);
        QCOMPARE(int(f.masks.size()), 15);
        for (const FaceMask &m : f.masks) {
            QVERIFY(m.mask.isNull());
            QCOMPARE(m.pos, QPointF(0, 0));
        }
        QVERIFY(f.wrinklesMask.isNull());
        QCOMPARE(QVector<int>({f.skinALimit, f.skinBLimit, f.eyesMean, f.browsMean, f.lipsMean}),
                 QVector<int>({255, 255, 127, 127, 127}));
        QVERIFY(f.colorBalance.light == (rgb8{255, 255, 255}));
        QVERIFY(f.colorBalance.dark == (rgb8{0, 0, 0}));
        QVERIFY(f.colorBalance.range == (rgb8{255, 255, 255}));
        // Slot numbers are the storage order the renderers rely on.
        QCOMPARE(int(Face::skinMask), 0);
        QCOMPARE(int(Face::lipsMask), 8);
        QCOMPARE(int(Face::teethMask), 14);
    }

    void partPolygons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // The runs touch without gap or overlap: each first is the previous first plus its count,
        // from 0 + 17 = 17 for brow1 up to 60 + 8 = 68, the whole landmark set.
        QTest::newRow("jaw") << "jaw" << 0 << 17;
        QTest::newRow("brow1") << "brow1" << 17 << 5;
        QTest::newRow("brow2") << "brow2" << 22 << 5;
        QTest::newRow("noseBridge") << "noseBridge" << 27 << 4;
        QTest::newRow("noseBase") << "noseBase" << 31 << 5;
        QTest::newRow("eye1") << "eye1" << 36 << 6;
        QTest::newRow("eye2") << "eye2" << 42 << 6;
        QTest::newRow("outerLips") << "outerLips" << 48 << 12;
        QTest::newRow("innerLips") << "innerLips" << 60 << 8;
    }

    void partPolygons()
    {
        QFETCH(QString, name);
        QFETCH(int, first);
        QFETCH(int, count);
        Face f;
        f.landmarks = numberedLandmarks();
        f.buildPartPolygons();
        f.buildPartPolygons(); // a second run refills, it does not append
        const QPolygonF &part = f.*polygonByName(name);
        QCOMPARE(part.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(part.at(i), f.landmarks.at(first + i));
    }

    void rectEnclosesLandmarks()
    {
        Face f;
        f.landmarks = numberedLandmarks();
        // Landmark 5 would sit at (0.05, 0.975). Moved out, it alone sets the left and bottom
        // edges, while landmark 67 still gives right = 0.67.
        f.landmarks[5] = QPointF(-0.1, 1.2); // outlier on the jaw
        f.buildPartPolygons();
        QCOMPARE(f.rect, f.landmarks.boundingRect());
        QCOMPARE(f.rect.left(), -0.1);
        QCOMPARE(f.rect.bottom(), 1.2);
        QCOMPARE(f.rect.right(), 0.67);
        // QRectF stores a width, not a right edge, so left + width may round to just under the
        // outermost point. The tiny margin absorbs that.
        for (const QPointF &p : qAsConst(f.landmarks))
            QVERIFY(f.rect.adjusted(-1e-12, -1e-12, 1e-12, 1e-12).contains(p));
    }

    void shortShapeFillsOnlyCompleteRuns()
    {
        Face f;
        // Points 0 to 19 complete the jaw (0 to 16) but hold only three of brow1's five (17 to
        // 21). An incomplete run stays empty instead of being filled partly.
        f.landmarks = numberedLandmarks(20);
        f.buildPartPolygons();
        QCOMPARE(f.jaw.size(), 17);
        QVERIFY(f.brow1.isEmpty());
        QVERIFY(f.innerLips.isEmpty());
    }

    void clearKeepsRectAndStatistics()
    {
        Face f;
        f.landmarks = numberedLandmarks();
        f.buildPartPolygons();
        const QRectF rect = f.rect;
        for (FaceMask &m : f.masks) {
            m.mask = QImage(4, 4, QImage::Format_Grayscale8);
            m.pos = QPointF(3, -2);
        }
        f.wrinklesMask = QImage(4, 4, QImage::Format_Grayscale8);
        // These values differ from the defaults (127 for lipsMean, 255 for skinALimit), so a reset
        // by clear() would show.
        f.skinColor = rgb8{10, 20, 30};
        f.lipsMean = 90;
        f.skinALimit = 40;

        f.clear();
        QVERIFY(f.landmarks.isEmpty());
        for (const char *name : kPolygonNames)
            QVERIFY2((f.*polygonByName(name)).isEmpty(), name);
        for (const FaceMask &m : f.masks) {
            QVERIFY(m.mask.isNull());
            QCOMPARE(m.pos, QPointF(0, 0));
        }
        QCOMPARE(f.rect, rect);
        QVERIFY(!f.wrinklesMask.isNull());
        QVERIFY(f.skinColor == (rgb8{10, 20, 30}));
        QCOMPARE(f.lipsMean, 90);
        QCOMPARE(f.skinALimit, 40);
    }

    void copiesAreIndependent()
    {
        Face a;
        a.masks[Face::lipsMask].mask = QImage(8, 8, QImage::Format_Grayscale8);
        // A new QImage has undefined pixels; the 0 expected from a at the end needs this fill.
        a.masks[Face::lipsMask].mask.fill(0);
        a.landmarks = numberedLandmarks();
        Face b = a;
        // QImage and QPolygonF share their data when copied. The write through b has to detach
        // first, or a would change as well.
        b.masks[Face::lipsMask].mask.setPixel(1, 1, qRgb(255, 255, 255));
        b.landmarks[0] = QPointF(9, 9);
        QCOMPARE(qGray(a.masks[Face::lipsMask].mask.pixel(1, 1)), 0);
        QCOMPARE(qGray(b.masks[Face::lipsMask].mask.pixel(1, 1)), 255);
        QCOMPARE(a.landmarks.at(0), QPointF(0, 1));
    }
};

TESSARO_TEST_MAIN(TestFace)
#include "tst_face.moc"
