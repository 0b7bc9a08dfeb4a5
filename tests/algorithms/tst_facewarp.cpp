// The reshaping mesh of one face (points, triangles, the moves of each value) and the CPU warp
// (untouched outside the ring, flat triangles, faces in order, clamping at the border).
#include "testsupport.h"

#include "../tools/facefixture.h"

#include "algorithms/facewarp.h"
#include "app/tuning.h"
#include "presets/preset.h"

#include <QSet>

#include <algorithm>

#include <cmath>

namespace {

using Value = int GlamourPreset::*;

// Width and height differ, so mixing up the two when scaling fractions to pixels changes the
// result.
const QSize ImageSize(400, 440);

// Takes the landmarks in pixels of an image of the given size and stores them as fractions of it.
// The reshaping values keep their defaults, so a test sets just those it is about.
GlamourPreset faceRecord(QPointF origin = QPointF(100, 170), double width = 200, QSize size = ImageSize)
{
    GlamourPreset g;
    g.face = FaceFixture::faceFromPixels(FaceFixture::pixelLandmarks(origin, width), size);
    return g;
}

// The loops run to the counts in Tuning, so both tables need at least that many entries; raising a
// count without extending its table would read past the end.
void seedDefaultFactors()
{
    const float face[] = {0.1f, 0.1f, 0.1f, 0.2f, 0.13f, 0.04f, 0.02f};
    const float eye[] = {0.2f, 0.25f, 0.25f, 0.25f, 0.1f, 0.1f};
    for (int i = 0; i < Tuning::FacePlasticCount; ++i)
        Tuning::facePlasticK[i] = face[i];
    for (int i = 0; i < Tuning::EyePlasticCount; ++i)
        Tuning::eyePlasticK[i] = eye[i];
}

void clearFactors()
{
    for (auto &k : Tuning::facePlasticK)
        k = 0.0f;
    for (auto &k : Tuning::eyePlasticK)
        k = 0.0f;
}

// The order matters: buildMesh sets source and destination of every point to the same place, and
// applyMoves then shifts the destinations.
FaceWarp movedMesh(const GlamourPreset &g)
{
    FaceWarp warp;
    warp.buildMesh(g);
    warp.applyMoves(g);
    return warp;
}

// Compares without a tolerance, so even a rounding difference counts as a move. A point that a
// value should leave alone must keep its exact coordinates.
QSet<int> movedPoints(const FaceWarp &warp)
{
    QSet<int> moved;
    for (int i = 0; i < warp.vertices.size(); ++i) {
        const WarpVertex &v = warp.vertices.at(i);
        if (v.x != v.sx || v.y != v.sy)
            moved.insert(i);
    }
    return moved;
}

// Both ends are included: range(46, 57) holds 12 points. Sets are joined with + and reduced with -
// in the tables below.
QSet<int> range(int from, int to)
{
    QSet<int> s;
    for (int i = from; i <= to; ++i)
        s.insert(i);
    return s;
}

QPointF dest(const FaceWarp &w, int i) { return QPointF(w.vertices.at(i).x, w.vertices.at(i).y); }
QPointF source(const FaceWarp &w, int i) { return QPointF(w.vertices.at(i).sx, w.vertices.at(i).sy); }

// The tolerance holds for each axis separately. On mesh points, which are fractions of the image,
// 1e-6 is 0.0004 px over a width of 400; a tolerance of 0 asks for equal coordinates.
bool near(const QPointF &a, const QPointF &b, double eps = 1e-6)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

// A smooth, everywhere different picture.
QImage smoothImage(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // Red tells the column and green the row, so a sample taken from the wrong place shows
            // in its colour. Blue stays between 28 and 228, which means no pixel is black; tests
            // that start from a black destination rely on this to tell drawn pixels from untouched
            // ones.
            row[3 * x] = uchar((x * 255) / size.width());
            row[3 * x + 1] = uchar((y * 255) / size.height());
            row[3 * x + 2] = uchar(128 + 100 * std::sin(x / 23.0) * std::cos(y / 31.0));
        }
    }
    return image;
}

// Prepares the row tables of `warp` over `destination` and `source`.
void attach(FaceWarp &warp, QImage &destination, const QImage &source)
{
    // fillTriangle finds its images through these members, so they must be set before it is
    // called. The rows are raw pointers into both images: neither may be destroyed, resized or
    // reallocated while the warp still draws.
    warp.width = destination.width();
    warp.height = destination.height();
    warp.destinationRows.clear();
    warp.sourceRows.clear();
    for (int y = 0; y < warp.height; ++y) {
        warp.destinationRows.push_back(destination.scanLine(y));
        warp.sourceRows.push_back(source.constScanLine(y));
    }
}

// x and y are the place in the destination, sx and sy the place in the source it is drawn from.
// The tests that call fillTriangle directly give both in pixels, unlike the fractions that
// buildMesh stores.
WarpVertex corner(float x, float y, float sx, float sy)
{
    WarpVertex v;
    v.x = x;
    v.y = y;
    v.sx = sx;
    v.sy = sy;
    return v;
}

} // namespace

// Lets the test table carry a pointer to a member of GlamourPreset, through addColumn and QFETCH.
// The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Value)

class TestFaceWarp : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, which undoes the zeroed factors that
    // factorsAtZeroSilenceFaceAndEye leaves behind.
    void init() { seedDefaultFactors(); }
    void cleanupTestCase() { clearFactors(); }

    // --- Mesh ---

    void meshPointsAndTriangles()
    {
        const GlamourPreset g = faceRecord();
        FaceWarp warp;
        warp.buildMesh(g);
        // The points are 22 + 5 + 5 + 5 + 41 + 27 = 105: landmarks 0 to 21, five added brow
        // points, landmarks 22 to 26, five more added points, landmarks 27 to 67, and the ring
        // from 78 on.
        QCOMPARE(warp.vertices.size(), 105);
        QCOMPARE(int(warp.triangles.size()), 3 * 183);
        for (int index : warp.triangles)
            QVERIFY(index >= 0 && index < 105);
        const auto triangle = [&](int t) {
            return QVector<int>{warp.triangles[3 * t], warp.triangles[3 * t + 1], warp.triangles[3 * t + 2]};
        };
        // Sorting the corners lets two triangles compare equal whatever corner they start from or
        // direction they run in. Triangles 84 and 110 need this; 85 and 111 agree in order as
        // well.
        const auto corners = [&](int t) {
            QVector<int> v = triangle(t);
            std::sort(v.begin(), v.end());
            return v;
        };
        // The two triangles listed twice.
        QCOMPARE(corners(84), corners(110));
        QCOMPARE(corners(84), (QVector<int>{37, 38, 49}));
        QCOMPARE(triangle(85), triangle(111));
        QCOMPARE(triangle(110), (QVector<int>{49, 38, 37}));
        QCOMPARE(triangle(0), (QVector<int>{0, 78, 1}));
        QCOMPARE(triangle(53), (QVector<int>{104, 16, 94}));
        QCOMPARE(triangle(54), (QVector<int>{0, 17, 26}));
        QCOMPARE(triangle(182), (QVector<int>{65, 75, 66}));

        const QPolygonF &L = g.face.landmarks;
        // These samples pin the renumbering: landmark 21 keeps its index, landmark 22 moves up by
        // 5 to 27, and from landmark 27 on the shift is 10, so landmark 67 sits at 77.
        QVERIFY(near(source(warp, 21), L.at(21)));
        QVERIFY(near(source(warp, 27), L.at(22)));
        QVERIFY(near(source(warp, 37), L.at(27)));
        QVERIFY(near(source(warp, 77), L.at(67)));
        QVERIFY(near(source(warp, 22), 0.7 * L.at(21) + 0.3 * L.at(39)));
        QVERIFY(near(source(warp, 32), 0.82 * L.at(26) + 0.18 * L.at(45)));
        // A ring point is a landmark pushed away from the centre of the face rectangle to 1.5
        // times its distance: 60 px from the centre becomes 90 px.
        const QPointF c = g.face.rect.center();
        QVERIFY(near(source(warp, 78), c + 1.5 * (L.at(0) - c)));
        QVERIFY(near(source(warp, 104), c + 1.5 * (L.at(26) - c)));
        for (int i = 0; i < warp.vertices.size(); ++i)
            QVERIFY(near(dest(warp, i), source(warp, i), 0));
    }

    void allZeroKeepsEveryPoint()
    {
        const FaceWarp warp = movedMesh(faceRecord());
        QVERIFY(movedPoints(warp).isEmpty());
    }

    // Each value alone moves the points of the stages that read it, and nothing else.
    void oneValueMovesItsPoints_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QSet<int>>("points");
        // The jaw ends 0 and 16 and the chin tip 8 stay. No set in this table reaches 78 or above,
        // so the ring stays put and the warp blends into the picture around it.
        QTest::newRow("face") << &GlamourPreset::plasticFace << (range(1, 15) - QSet<int>{8});
        QTest::newRow("chin") << &GlamourPreset::plasticChin << QSet<int>{5, 6, 10, 11};
        QTest::newRow("chin height") << &GlamourPreset::plasticChinHeight << range(6, 10);
        // Mesh points 46 to 57 are landmarks 36 to 47, both eyes. The angle row below moves just
        // their corners, landmarks 36, 39, 42 and 45.
        QTest::newRow("eye") << &GlamourPreset::plasticEye << range(46, 57);
        QTest::newRow("eye angle") << &GlamourPreset::plasticEyeAngle << QSet<int>{46, 49, 52, 55};
        QTest::newRow("eye distance") << &GlamourPreset::plasticEyeDistance << range(46, 57);
        // Point 43, the middle of the nose base, does not move; it is the target the points beside
        // it are pulled to.
        QTest::newRow("nose width") << &GlamourPreset::plasticNoseWidth << QSet<int>{41, 42, 44, 45};
        QTest::newRow("nose height") << &GlamourPreset::plasticNoseHeight << range(39, 45);
        QTest::newRow("lips size") << &GlamourPreset::plasticLipsSize
                                   << QSet<int>{59, 60, 61, 62, 63, 65, 66, 67, 68, 69};
        QTest::newRow("lips width") << &GlamourPreset::plasticLipsWidth
                                    << (range(58, 60) + range(62, 66) + range(68, 71) + QSet<int>{73, 74, 75, 77});
        QTest::newRow("lips smile") << &GlamourPreset::plasticLipsSmile
                                    << QSet<int>{58, 59, 63, 64, 65, 69, 70, 74};
        QTest::newRow("lips height") << &GlamourPreset::plasticLipsHeight << range(58, 77);
        // Thickness moves the brow landmarks but not the added points 22 to 26 and 32 to 36, so
        // the gap between the two rows changes. Height and distance carry both rows along.
        QTest::newRow("brows thickness") << &GlamourPreset::plasticBrowsWidth << (range(17, 21) + range(27, 31));
        QTest::newRow("brows height") << &GlamourPreset::plasticBrowsHeight << range(17, 36);
        QTest::newRow("brows distance") << &GlamourPreset::plasticBrowsDistance << range(17, 36);
        // Points 17, 26, 31 and 32 stay in place. Point 32 is the added one built from landmark
        // 26, which itself sits at 31.
        QTest::newRow("brows curve") << &GlamourPreset::plasticBrowsCurve
                                     << (range(18, 25) + range(27, 30) + range(33, 36));
    }

    void oneValueMovesItsPoints()
    {
        QFETCH(Value, value);
        QFETCH(QSet<int>, points);
        // Both signs are tried because some values pull with a different strength in each
        // direction; the set of moved points has to be the same.
        for (int amount : {-60, 45}) {
            GlamourPreset g = faceRecord();
            g.*value = amount;
            QCOMPARE(movedPoints(movedMesh(g)), points);
        }
    }

    void factorsAtZeroSilenceFaceAndEye()
    {
        clearFactors();
        for (Value value : {&GlamourPreset::plasticFace, &GlamourPreset::plasticEye}) {
            GlamourPreset g = faceRecord();
            g.*value = 80;
            QVERIFY(movedPoints(movedMesh(g)).isEmpty());
        }
        // The chin does not depend on the cleared factors, so it still moves. This also shows that
        // the empty sets above do not come from a mesh that cannot move at all.
        GlamourPreset g = faceRecord();
        g.plasticChin = 80;
        QVERIFY(!movedPoints(movedMesh(g)).isEmpty());
    }

    void faceNarrowsByTheDefaultFactor()
    {
        GlamourPreset g = faceRecord();
        g.plasticFace = -100;
        const FaceWarp warp = movedMesh(g);
        // At -100 the jaw point goes a tenth of the way to point 41, beside the nose: 80 px away
        // becomes 72. At +100 the same share is added instead, giving 88.
        const QPointF expected = 0.9 * source(warp, 3) + 0.1 * source(warp, 41);
        QVERIFY(near(dest(warp, 3), expected, 1e-6));
        // Raising the value pushes the jaw outwards instead.
        g.plasticFace = 100;
        const FaceWarp wide = movedMesh(g);
        QVERIFY(near(dest(wide, 3), 1.1 * source(wide, 3) - 0.1 * source(wide, 41), 1e-6));
    }

    void noseWidthStrengthDependsOnDirection_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("t");
        // t is the share of the way from point 42 to point 43, and a negative one leads away from
        // it. With 10 px between them, -50 brings the point 0.75 px closer while +50 pushes it 2
        // px further out.
        QTest::newRow("-50 narrows") << -50 << 0.075;
        QTest::newRow("50 widens") << 50 << -0.2;
    }

    void noseWidthStrengthDependsOnDirection()
    {
        QFETCH(int, width);
        QFETCH(double, t);
        GlamourPreset g = faceRecord();
        g.plasticNoseWidth = width;
        const FaceWarp warp = movedMesh(g);
        const QPointF expected = (1 - t) * source(warp, 42) + t * source(warp, 43);
        QVERIFY2(near(dest(warp, 42), expected, 1e-6), qPrintable(QString::number(dest(warp, 42).x())));
    }

    void browsHeightUpAndDownDiffer()
    {
        // Point 18 moves towards ring point 97 by n·b: n is 0.5 lifting, 0.25 lowering.
        for (const auto &[value, t] : {std::pair<int, double>{100, 0.5 / 3}, {-100, -0.25 / 3}}) {
            GlamourPreset g = faceRecord();
            g.plasticBrowsHeight = value;
            const FaceWarp warp = movedMesh(g);
            // A positive share lifts the point towards the ring, a sixth of the way at 100. At
            // -100 the share is -1/12, so the point moves away from the ring by half as much.
            const QPointF expected = (1 - t) * source(warp, 18) + t * source(warp, 97);
            QVERIFY2(near(dest(warp, 18), expected, 1e-6), qPrintable(QString::number(value)));
        }
    }

    void browDistanceAimsAtTheOldInnerEnds()
    {
        GlamourPreset g = faceRecord();
        g.plasticBrowsDistance = -100;
        const FaceWarp warp = movedMesh(g);
        // The pull on the inner ends is 0.25 × 100 / 275 = 1/11 of the gap. Ends 55 px apart each
        // move 5 px, leaving 45. Had point 27 aimed at the moved 21, it would go just 50 / 11,
        // about 4.5 px, and the brows would shift unevenly.
        const double c = 100.0 / 275.0;
        const QPointF old21 = source(warp, 21), old27 = source(warp, 27);
        QVERIFY(near(dest(warp, 21), (1 - 0.25 * c) * old21 + 0.25 * c * old27, 1e-6));
        // Point 27 aims at where 21 was, not where it went.
        QVERIFY(near(dest(warp, 27), (1 - 0.25 * c) * old27 + 0.25 * c * old21, 1e-6));
        // Both inner ends move by the same amount towards each other, so this midpoint is the same
        // before and after their move.
        const QPointF mid = (old21 + old27) / 2;
        QVERIFY(near(dest(warp, 36), (1 - 0.5 * c) * source(warp, 36) + 0.5 * c * mid, 1e-6));
        // From there on each point follows its moved neighbour.
        QVERIFY(near(dest(warp, 20), (1 - 0.5 * c) * source(warp, 20) + 0.5 * c * dest(warp, 21), 1e-6));
    }

    void shortLandmarkSetsHaveNoMesh()
    {
        GlamourPreset g = faceRecord();
        // 40 landmarks are too few for a mesh. The nose value below is not zero, so it is the
        // missing landmarks, not a lack of reshaping, that make reshapes() false and keep the
        // image as it was.
        g.face.landmarks.resize(40);
        g.plasticNoseHeight = 50;
        FaceWarp warp;
        warp.buildMesh(g);
        QVERIFY(warp.vertices.isEmpty());
        QVERIFY(warp.triangles.empty());
        QVERIFY(!FaceWarp::reshapes(g));
        QImage image = smoothImage(ImageSize);
        // copy() gives the reference pixels of its own, so whatever the warp writes into the image
        // cannot reach it.
        const QImage before = image.copy();
        Preset p;
        p.glamourPresets = {g};
        warp.applyCpu(image, p);
        QCOMPARE(image, before);
    }

    // --- CPU warp ---

    void unchangedWithoutReshaping_data()
    {
        QTest::addColumn<int>("faces");
        QTest::newRow("no records") << 0;
        QTest::newRow("two records, all values 0") << 2;
    }

    void unchangedWithoutReshaping()
    {
        QFETCH(int, faces);
        Preset p;
        for (int i = 0; i < faces; ++i) {
            GlamourPreset g = faceRecord();
            g.skinSmooth = 40; // retouch values do not warp
            p.glamourPresets << g;
        }
        QImage image = smoothImage(ImageSize);
        const QImage before = image.copy();
        FaceWarp().applyCpu(image, p);
        QCOMPARE(image, before);
    }

    void onlyTheInsideOfTheRingChanges()
    {
        GlamourPreset g = faceRecord();
        g.plasticFace = -80;
        g.plasticNoseWidth = 60;
        g.plasticLipsSmile = 70;
        Preset p;
        p.glamourPresets = {g};
        QImage image = smoothImage(ImageSize);
        const QImage before = image.copy();
        FaceWarp().applyCpu(image, p);
        QVERIFY(image != before);

        // applyCpu ran on a temporary warp, so the mesh is built again here to learn where the
        // ring lies. Its sources are fractions and are scaled to pixels.
        FaceWarp mesh;
        mesh.buildMesh(g);
        QPolygonF ring;
        for (int k = 78; k <= 104; ++k)
            ring << QPointF(mesh.vertices.at(k).sx * ImageSize.width(), mesh.vertices.at(k).sy * ImageSize.height());
        // The box around the ring is widened by 2 px to allow for edge pixels. Pixels inside the
        // box but beyond the ring are not compared.
        const QRectF box = ring.boundingRect().adjusted(-2, -2, 2, 2);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (box.contains(QPointF(x, y)))
                    continue;
                ++outside;
                QCOMPARE(image.pixel(x, y), before.pixel(x, y));
            }
        // Without this the test would pass with nothing compared, if the box ever covered the
        // whole image.
        QVERIFY(outside > 0);
    }

    void secondFaceSamplesTheFirstsResult()
    {
        // Two overlapping faces: drawn together they equal the first drawn, then the second over
        // that result.
        GlamourPreset a = faceRecord(QPointF(60, 170), 200);
        a.plasticFace = -90;
        a.plasticEyeDistance = 70;
        GlamourPreset b = faceRecord(QPointF(140, 160), 200);
        b.plasticNoseHeight = 80;
        b.plasticLipsWidth = -90;
        Preset both, first, second;
        both.glamourPresets = {a, b};
        first.glamourPresets = {a};
        second.glamourPresets = {b};

        QImage together = smoothImage(ImageSize);
        FaceWarp().applyCpu(together, both);
        QImage stepwise = smoothImage(ImageSize);
        FaceWarp().applyCpu(stepwise, first);
        FaceWarp().applyCpu(stepwise, second);
        QCOMPARE(together, stepwise);
        // Drawing the faces in the opposite order must give another picture. This proves that the
        // overlap matters, without which the comparison above would hold for any order.
        QImage secondOnly = smoothImage(ImageSize);
        FaceWarp().applyCpu(secondOnly, second);
        FaceWarp().applyCpu(secondOnly, first);
        QVERIFY(together != secondOnly);
    }

    void flatTrianglesDrawNothing_data()
    {
        QTest::addColumn<float>("y0");
        QTest::addColumn<float>("y1");
        QTest::addColumn<float>("y2");
        QTest::newRow("equal y") << 20.0f << 20.0f << 20.0f;
        // The corners all lie between rows 20 and 21 and reach no whole row, so the triangle has
        // height before snapping but none after.
        QTest::newRow("one row once snapped") << 20.1f << 20.9f << 20.5f;
    }

    void flatTrianglesDrawNothing()
    {
        QFETCH(float, y0);
        QFETCH(float, y1);
        QFETCH(float, y2);
        const QImage source = smoothImage(QSize(64, 48));
        QImage destination(source.size(), QImage::Format_RGB888);
        // A QImage made from size and format has undefined pixels, so it is filled before anything
        // is compared.
        destination.fill(Qt::black);
        const QImage before = destination.copy();
        FaceWarp warp;
        attach(warp, destination, source);
        // The source corners span a real area, which leaves the flat destination as the one reason
        // to draw nothing.
        warp.fillTriangle(corner(5, y0, 30, 10), corner(40, y1, 35, 30), corner(20, y2, 2, 40));
        QCOMPARE(destination, before);
    }

    void identityTrianglesCopyExactly()
    {
        const QImage source = smoothImage(QSize(64, 48));
        QImage destination(source.size(), QImage::Format_RGB888);
        destination.fill(Qt::black);
        FaceWarp warp;
        attach(warp, destination, source);
        // Each corner has the same place in source and destination, off the pixel grid. Snapping
        // the destination to whole pixels must move the sampling place along with it, or the
        // copied bytes would differ.
        warp.fillTriangle(corner(4.3f, 3.6f, 4.3f, 3.6f), corner(50.8f, 10.2f, 50.8f, 10.2f),
                          corner(20.5f, 40.7f, 20.5f, 40.7f));
        int written = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // The source has no black pixel, so black means the triangle did not reach this
                // one.
                if (destination.pixel(x, y) == qRgb(0, 0, 0))
                    continue;
                ++written;
                QCOMPARE(destination.pixel(x, y), source.pixel(x, y));
            }
        // The triangle covers about 809 px, so 500 leaves room for edge pixels while still
        // catching one that is mostly missing.
        QVERIFY(written > 500);
    }

    // Samples beside the image read the border pixels.
    void bordersRepeat_data()
    {
        QTest::addColumn<float>("shift");
        QTest::addColumn<int>("borderColumn");
        QTest::addColumn<int>("firstColumn");
        QTest::addColumn<int>("lastColumn");
        // Shifted by -4, columns 0 to 3 sample x = -4 to -1 and must repeat column 0. Shifted by
        // 5, columns 59 to 62 sample 64 to 67 and must repeat column 63, the last one.
        QTest::newRow("left of the image") << -4.0f << 0 << 0 << 3;
        // The right end of a row is reached only when it falls on a whole pixel: column 63 is left
        // out where the long edge ends between pixels.
        QTest::newRow("right of the image") << 5.0f << 63 << 59 << 62;
    }

    void bordersRepeat()
    {
        QFETCH(float, shift);
        QFETCH(int, borderColumn);
        QFETCH(int, firstColumn);
        QFETCH(int, lastColumn);
        const QImage source = smoothImage(QSize(64, 48));
        QImage destination(source.size(), QImage::Format_RGB888);
        destination.fill(Qt::black);
        FaceWarp warp;
        attach(warp, destination, source);
        // A rectangle over the whole width, drawn from the source shifted sideways.
        const WarpVertex a = corner(0, 10, shift, 10), b = corner(63, 10, 63 + shift, 10);
        const WarpVertex c = corner(0, 30, shift, 30), d = corner(63, 30, 63 + shift, 30);
        // The two triangles share the diagonal from a to d and together cover rows 10 to 30. The
        // comparison keeps to rows 12 to 27, clear of the top and bottom edges.
        warp.fillTriangle(a, b, d);
        warp.fillTriangle(a, d, c);
        for (int y = 12; y < 28; ++y)
            for (int x = firstColumn; x <= lastColumn; ++x)
                QCOMPARE(destination.pixel(x, y), source.pixel(borderColumn, y));
    }

    void rowsBelowTheImageAreLeftOut()
    {
        // A triangle reaching 8 rows below the image, drawn from 10 rows higher up: the last row
        // keeps its own sample (green) instead of those of the rows beyond it (blue).
        QImage source(64, 48, QImage::Format_RGB888);
        source.fill(Qt::green);
        // A destination row reads the source 10 rows higher: row 47 reads the green row 37, while
        // rows 51 to 55, below the image, would read the blue rows 41 to 45. Clamping those rows
        // onto row 47 instead of skipping them would turn it blue.
        for (int y = 41; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                source.setPixel(x, y, qRgb(0, 0, 255));
        QImage destination(source.size(), QImage::Format_RGB888);
        destination.fill(Qt::black);
        FaceWarp warp;
        attach(warp, destination, source);
        warp.fillTriangle(corner(0, 30, 0, 20), corner(63, 30, 63, 20), corner(0, 55, 0, 45));
        warp.fillTriangle(corner(63, 30, 63, 20), corner(63, 55, 63, 45), corner(0, 55, 0, 45));
        for (int x = 0; x < 63; ++x)
            QCOMPARE(destination.pixel(x, 47), qRgb(0, 255, 0));
    }

    void facesAtTheBorderAreClamped()
    {
        // A face whose ring reaches past the top-left corner; the nose alone moves.
        const QSize size(300, 300);
        GlamourPreset g = faceRecord(QPointF(10, 40), 200, size);
        g.plasticNoseHeight = 90;
        FaceWarp mesh;
        mesh.buildMesh(g);
        // Confirms the setup: some ring points must lie left of or above the image, or the test
        // would not touch the border at all.
        QVERIFY(std::any_of(mesh.vertices.cbegin(), mesh.vertices.cend(),
                            [](const WarpVertex &v) { return v.sx < 0 || v.sy < 0; }));
        Preset p;
        p.glamourPresets = {g};
        QImage image = smoothImage(size);
        const QImage before = image.copy();
        FaceWarp().applyCpu(image, p);
        QVERIFY(image != before);
        // The jaw's triangles stay where they are: the corner far from the nose keeps its bytes.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x)
                QCOMPARE(image.pixel(x, y), before.pixel(x, y));
    }

    void otherFormatsAreWarpedAsRgb()
    {
        GlamourPreset g = faceRecord();
        g.plasticNoseWidth = -70;
        Preset p;
        p.glamourPresets = {g};
        QImage rgb = smoothImage(ImageSize);
        QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
        FaceWarp().applyCpu(rgb, p);
        FaceWarp().applyCpu(argb, p);
        // The image passed in is itself converted, so a caller that needs another format has to
        // convert it back. The picture is opaque, so no alpha is lost on the way.
        QCOMPARE(argb.format(), QImage::Format_RGB888);
        QCOMPARE(argb, rgb);
    }
};

TESSARO_TEST_MAIN(TestFaceWarp)
#include "tst_facewarp.moc"
