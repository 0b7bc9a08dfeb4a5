/*
 * Checks how adjustment regions compare, how they travel through JSON, and how a brush path
 * becomes an outline and then a mask. Geometry is written as fractions of the image size and
 * multiplied by the size given on reading, so several tests write with one size and read with
 * another. For masks the order matters: updateStrokes() builds the outline from the path and brush
 * size, and renderMask() takes the mask's size and origin from that outline. Most reading tests
 * start from filled lists, to show which members the JSON overwrites and which survive.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "presets/regionpreset.h"
#include "testsupport.h"

using RegionChange = std::function<void(RegionPreset &)>;
// Lets a test table carry a std::function as a column. It has to stand at global scope, ahead of
// the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(RegionChange)

namespace {

QJsonObject parse(const char *text)
{
    // Text that doesn't parse gives an empty object here, which then reads like JSON without the
    // wanted key.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath p(from);
    p.lineTo(to);
    return p;
}

// A region away from the defaults in every compared member.
RegionPreset sample()
{
    RegionPreset r;
    r.brushPreset.size = 12;
    r.hue.value = 5;
    r.exposure.value = -20;
    r.partExp[2].value = 7;
    r.saturation.value = 15;
    r.temp.value = 30;
    r.unsharpMask.amount = 2;
    r.tintPreset.value = -3;
    r.blur.value = 4;
    r.contrast.value = 9;
    r.tonePreset.opacity = 40;
    r.startPoint = QPointF(10.5, 20.25);
    r.finishPoint = QPointF(100, 200);
    r.ellipse = QRectF(50, 60, 300, 200);
    r.rotate = 33;
    r.path = line({5, 5}, {40, 30});
    // Has to come after the brush size and the path are set, since the outline is built from both.
    // Without it bound would be empty, and the "bound" row of regionEquality_data would change
    // nothing.
    r.updateStrokes();
    return r;
}

} // namespace

class TestRegionPreset : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const RegionPreset r;
        QCOMPARE(r.brushPreset.size, 30.0f);
        QCOMPARE(r.brushPreset.feather, 100);
        QCOMPARE(r.brushPreset.opacity, 100);
        QCOMPARE(r.feather, 50);
        QCOMPARE(r.invert, true);
        QCOMPARE(r.unsharpMask.radius, 1.3f);
        QCOMPARE(r.tonePreset.blend, 15);
        QVERIFY(r.path.isEmpty() && r.bound.isEmpty() && r.mask.isNull() && r.heal.isNull());
        QCOMPARE(r.ellipse, QRectF(0, 0, 0, 0));
    }

    void brushEquality_data()
    {
        QTest::addColumn<float>("size");
        QTest::addColumn<int>("feather");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << 30.0f << 100 << 100 << true;
        // 30.15f is stored as about 30.1499996, so its distance from 30 stays just under 0.15.
        QTest::newRow("size within 0.15") << 30.15f << 100 << 100 << true;
        QTest::newRow("size beyond 0.15") << 30.2f << 100 << 100 << false;
        QTest::newRow("feather") << 30.0f << 99 << 100 << false;
        QTest::newRow("opacity") << 30.0f << 100 << 0 << false;
    }

    void brushEquality()
    {
        QFETCH(float, size);
        QFETCH(int, feather);
        QFETCH(int, opacity);
        QFETCH(bool, equal);
        BrushPreset a;
        BrushPreset b;
        b.size = size;
        b.feather = feather;
        b.opacity = opacity;
        QCOMPARE(a.isEqual(b), equal);
        QCOMPARE(b.isEqual(a), equal);
    }

    void regionEquality_data()
    {
        // Each row holds a change that regionEquality applies to a copy of sample(), so a row
        // names the one thing that differs.
        QTest::addColumn<RegionChange>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("copy") << RegionChange([](RegionPreset &) {}) << true;
        // The mask and heal images take no part in the comparison, so regions with and without a
        // rendered mask can be equal.
        QTest::newRow("mask and heal only") << RegionChange([](RegionPreset &r) {
            r.mask = QImage(4, 4, QImage::Format_Grayscale8);
            r.mask.fill(200);
            r.heal = QImage(2, 2, QImage::Format_RGB888);
        }) << true;
        QTest::newRow("start point 1e-13") << RegionChange([](RegionPreset &r) { r.startPoint.rx() += 1e-13; }) << true;
        // The x value is 10.5, where one part in 1e12 would be 1.05e-11 and would accept this
        // shift. The row therefore demands a stricter limit for points.
        QTest::newRow("start point 1e-11") << RegionChange([](RegionPreset &r) { r.startPoint.rx() += 1e-11; }) << false;
        QTest::newRow("finish point 1e-11") << RegionChange([](RegionPreset &r) { r.finishPoint.ry() -= 1e-11; }) << false;
        QTest::newRow("ellipse relative 1e-13") << RegionChange([](RegionPreset &r) { r.ellipse.moveLeft(50 + 1e-13); }) << true;
        // One part in 1e12 of 300 is 3e-10, so a width change of 1e-9 is too large, while the
        // shift of 1e-13 in the row above is well within the limit for 50.
        QTest::newRow("ellipse relative 1e-9") << RegionChange([](RegionPreset &r) { r.ellipse.setWidth(300 + 1e-9); }) << false;
        QTest::newRow("rotate within 0.15") << RegionChange([](RegionPreset &r) { r.rotate += 0.1f; }) << true;
        QTest::newRow("rotate beyond 0.15") << RegionChange([](RegionPreset &r) { r.rotate += 0.2f; }) << false;
        QTest::newRow("brush size") << RegionChange([](RegionPreset &r) { r.brushPreset.size = 13; }) << false;
        QTest::newRow("partExp 3") << RegionChange([](RegionPreset &r) { r.partExp[3].value = 1; }) << false;
        // For partExp, temp and contrast the value decides. The helper numbers beside it, such as
        // level, r and mean, are ignored, whereas the colour of tonePreset does count.
        QTest::newRow("partExp tuning only") << RegionChange([](RegionPreset &r) { r.partExp[1].level = 9; }) << true;
        QTest::newRow("temp colour only") << RegionChange([](RegionPreset &r) { r.temp.r = 9; }) << true;
        QTest::newRow("contrast mean only") << RegionChange([](RegionPreset &r) { r.contrast.mean = 3; }) << true;
        QTest::newRow("tone") << RegionChange([](RegionPreset &r) { r.tonePreset.color.g = 1; }) << false;
        QTest::newRow("tint") << RegionChange([](RegionPreset &r) { r.tintPreset.value = 0; }) << false;
        // Only the path grows here. The outline isn't rebuilt, so the path has to be compared in
        // its own right.
        QTest::newRow("path") << RegionChange([](RegionPreset &r) { r.path.lineTo(50, 50); }) << false;
        QTest::newRow("pathCopy") << RegionChange([](RegionPreset &r) { r.pathCopy = line({1, 1}, {2, 2}); }) << false;
        QTest::newRow("bound") << RegionChange([](RegionPreset &r) { r.bound = QPainterPath(); }) << false;
        QTest::newRow("feather") << RegionChange([](RegionPreset &r) { r.feather = 51; }) << false;
        QTest::newRow("invert") << RegionChange([](RegionPreset &r) { r.invert = false; }) << false;
    }

    void regionEquality()
    {
        QFETCH(RegionChange, change);
        QFETCH(bool, equal);
        const RegionPreset a = sample();
        // The copy shares its data with a until change() writes to it, and a itself stays as
        // sample() made it.
        RegionPreset b = a;
        change(b);
        QCOMPARE(a.isEqual(b), equal);
        QCOMPARE(b.isEqual(a), equal);
    }

    void jsonFractions()
    {
        RegionPreset r;
        // These values give fractions a float holds exactly: 250 / 1000 and 125 / 500 are both
        // 0.25, 750 / 1000 and 375 / 500 both 0.75.
        r.startPoint = QPointF(250, 125);
        r.finishPoint = QPointF(750, 375);
        r.ellipse = QRectF(100, 100, 500, 250);
        QJsonObject json;
        RegionPreset::effectToJson(json, {r}, QStringLiteral("graduated"), QSize(1000, 500));
        const QJsonObject o = json.value(QStringLiteral("graduated")).toArray().at(0).toObject();
        QCOMPARE(o.value(QStringLiteral("sx")).toDouble(), 0.25);
        QCOMPARE(o.value(QStringLiteral("sy")).toDouble(), 0.25);
        QCOMPARE(o.value(QStringLiteral("fx")).toDouble(), 0.75);
        QCOMPARE(o.value(QStringLiteral("fy")).toDouble(), 0.75);
        QCOMPARE(o.value(QStringLiteral("ew")).toDouble(), 0.5);
        // With -1 as the fallback, a missing key can't pass for a real number.
        QCOMPARE(o.value(QStringLiteral("feather")).toInt(-1), 50);
        QCOMPARE(o.value(QStringLiteral("invert")), QJsonValue(true));
        // The region's own adjustments travel inside the element.
        QVERIFY(o.contains(QStringLiteral("exposure")) && o.contains(QStringLiteral("tone")));

        QVector<RegionPreset> back;
        // Reading with twice the size doubles the geometry: 0.25 * 2000 = 500 and 0.25 * 1000 =
        // 250. Feather isn't a fraction of the image and stays at 50.
        RegionPreset::jsonToEffect(json, back, QStringLiteral("graduated"), QSize(2000, 1000));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].startPoint, QPointF(500, 250));
        QCOMPARE(back[0].finishPoint, QPointF(1500, 750));
        QCOMPARE(back[0].ellipse, QRectF(200, 200, 1000, 500));
        QCOMPARE(back[0].feather, 50);
        QCOMPARE(back[0].invert, true);

        // A fraction a float cannot hold exactly is written as the nearest float, and reading it
        // back on the same size gives the pixel again.
        r.startPoint = QPointF(0, 100);
        QJsonObject json2;
        RegionPreset::effectToJson(json2, {r}, QStringLiteral("graduated"), QSize(1000, 500));
        const QJsonObject o2 = json2.value(QStringLiteral("graduated")).toArray().at(0).toObject();
        QCOMPARE(o2.value(QStringLiteral("sy")).toDouble(), 0.20000000298023224);
        RegionPreset::jsonToEffect(json2, back, QStringLiteral("graduated"), QSize(1000, 500));
        // 0.2 as a float times 500 is about 100.0000015 in double precision, which this comparison
        // would reject. The result has to be rounded to float, where it becomes exactly 100.
        QCOMPARE(back[0].startPoint.y(), 100.0);

        // No image: fractions are 0, never inf or NaN.
        QJsonObject json3;
        // QSize() is -1 by -1, not 0 by 0, so a test for zero alone would let 100 / -1 = -100
        // through.
        RegionPreset::effectToJson(json3, {r}, QStringLiteral("radial"), QSize());
        QCOMPARE(json3.value(QStringLiteral("radial")).toArray().at(0).toObject().value(QStringLiteral("sy")).toDouble(), 0.0);
    }

    void jsonReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("wrongFormat");
        // An absent key leaves all three regions alone, while a key that is present but holds no
        // array, or an empty one, clears the list.
        QTest::newRow("key absent leaves list") << QByteArray(R"({"graduated": []})") << 3 << false;
        QTest::newRow("not an array empties") << QByteArray(R"({"radial": {"sx": 1}})") << 0 << false;
        QTest::newRow("empty array empties") << QByteArray(R"({"radial": []})") << 0 << false;
        QTest::newRow("missing fy") << QByteArray(R"({"radial": [{"sx":0.1,"sy":0.1,"fx":0.5,"contrast":12}]})") << 1 << true;
        // The broken middle element keeps its place in the list, so the elements after it don't
        // move up.
        QTest::newRow("second element broken")
            << QByteArray(R"({"radial": [{"sx":0.1,"sy":0.1,"fx":0.5,"fy":0.5},{"ex":0.2},{"sx":0,"sy":0,"fx":0,"fy":0}]})")
            << 3 << true;
        QTest::newRow("no invert, no feather") << QByteArray(R"({"radial": [{"sx":0.1,"sy":0.2,"fx":0.3,"fy":0.4}]})") << 1 << false;
        // A number in place of an object still counts as one element and is reported like an
        // element without geometry.
        QTest::newRow("element not an object") << QByteArray(R"({"radial": [7]})") << 1 << true;
    }

    void jsonReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QFETCH(bool, wrongFormat);
        QVector<RegionPreset> list(3, sample());
        // Marks the first region, so the check below can tell that it was updated in place and
        // that surplus regions were dropped from the end.
        list[0].brushPreset.size = 77;
        // Has to exist before the call, or the messages sent during reading would be missed.
        TestSupport::MessageCatcher catcher;
        RegionPreset::jsonToEffect(parse(text.constData()), list, QStringLiteral("radial"), QSize(1000, 500));
        QCOMPARE(list.size(), count);
        QCOMPARE(catcher.contains(QStringLiteral("Loading from json: radial element wrong format")), wrongFormat);
        // The message opens with a terminal colour sequence. Testing the first message also means
        // that nothing else may be reported before it.
        if (wrongFormat)
            QVERIFY(catcher.messages().first().startsWith(QStringLiteral("\033[38;5;208m")));
        if (count == 0)
            return;
        // Members the JSON never carries survive on kept regions.
        QCOMPARE(list[0].brushPreset.size, 77.0f);
        QVERIFY(!list[0].path.isEmpty());
        // currentDataTag() returns a char pointer; comparing it with a QByteArray compares the
        // text and not the addresses.
        if (QTest::currentDataTag() == QByteArray("missing fy")) {
            // The sub-presets were read; the geometry and flags kept their values.
            QCOMPARE(list[0].contrast.value, 12);
            // sx and sy were present and would have given (100, 50), but one missing coordinate
            // keeps all of the geometry from being applied.
            QCOMPARE(list[0].startPoint, QPointF(10.5, 20.25));
            QCOMPARE(list[0].rotate, 33.0f);
        }
        if (QTest::currentDataTag() == QByteArray("no invert, no feather")) {
            // In a well-formed element, absent keys overwrite: sample() had invert true, feather
            // 50 and rotate 33, and they become false, 0 and 0, not the defaults of a new region.
            QCOMPARE(list[0].invert, false);
            QCOMPARE(list[0].feather, 0);
            QCOMPARE(list[0].rotate, 0.0f);
            QCOMPARE(list[0].ellipse, QRectF(0, 0, 0, 0));
            // The fractions scale by width and height separately: 0.1 * 1000 = 100 and 0.2 * 500 =
            // 100, then 0.3 * 1000 = 300 and 0.4 * 500 = 200.
            QCOMPARE(list[0].startPoint, QPointF(100, 100));
            QCOMPARE(list[0].finishPoint, QPointF(300, 200));
        }
    }

    void addedRegionKeepsDefaultsOnWrongFormat()
    {
        // The list starts empty, so the region is a new one. With fy missing its feather and
        // invert stay at 50 and true, though the saturation beside them is read.
        QVector<RegionPreset> list;
        TestSupport::MessageCatcher catcher;
        RegionPreset::jsonToEffect(parse(R"({"radial": [{"sx":0.1,"sy":0.1,"fx":0.5,"saturation":-40}]})"), list,
                                   QStringLiteral("radial"), QSize(100, 100));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].saturation.value, -40);
        QCOMPARE(list[0].feather, 50);
        QCOMPARE(list[0].invert, true);
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: radial element wrong format")));
    }

    void jsonLongerAndShorter()
    {
        QVector<RegionPreset> list(5, sample());
        RegionPreset::jsonToEffect(parse(R"({"graduated": [{"sx":0,"sy":0,"fx":1,"fy":1},{"sx":0,"sy":0,"fx":1,"fy":1}]})"),
                                   list, QStringLiteral("graduated"), QSize(10, 10));
        QCOMPARE(list.size(), 2);
        // The brush size isn't in the JSON, so 12 from sample() shows that the second region was
        // reused and not created afresh.
        QCOMPARE(list[1].brushPreset.size, 12.0f);
        QCOMPARE(list[1].finishPoint, QPointF(10, 10));

        // An absurd number of elements is damage: the list reads as empty, with a message.
        QJsonArray many;
        // The <= makes one element more than MaxRegions, the smallest count that has to be
        // refused. The list still holds two regions from above, so the size of 0 below shows it
        // was cleared.
        for (int i = 0; i <= RegionPreset::MaxRegions; ++i)
            many.append(QJsonObject());
        QJsonObject json;
        json.insert(QStringLiteral("graduated"), many);
        TestSupport::MessageCatcher catcher;
        RegionPreset::jsonToEffect(json, list, QStringLiteral("graduated"), QSize(10, 10));
        QCOMPARE(list.size(), 0);
        QVERIFY(catcher.contains(QStringLiteral("bad count")));
    }

    void strokesAndMask()
    {
        RegionPreset r;
        r.brushPreset.size = 5;
        r.path = line({10, 10}, {50, 10});
        r.updateStrokes();
        const QRectF b = r.bound.boundingRect();
        // The brush size acts as a radius: a line from x 10 to 50 at y 10 with size 5 gives an
        // outline from 5 to 55 across and 5 to 15 down. The margin of 0.5 allows for the curved
        // ends.
        QVERIFY(qAbs(b.left() - 5) < 0.5 && qAbs(b.right() - 55) < 0.5);
        QVERIFY(qAbs(b.top() - 5) < 0.5 && qAbs(b.bottom() - 15) < 0.5);
        // pathCopy is empty, so no outline is built for it.
        QVERIFY(r.boundCopy.isEmpty());

        r.renderMask();
        QCOMPARE(r.mask.format(), QImage::Format_Grayscale8);
        QCOMPARE(r.mask.size(), QSize(qRound(b.width()), qRound(b.height())));
        // Pixel (0, 0) is the outline's corner: the stroke lies along the middle row.
        const int mid = qRound(10 - b.top());
        // With the outline's corner at (5, 5), the point (30, 10) on the line lands on mask pixel
        // (25, 5). Pixel (0, 0) lies outside the round end of the stroke and stays black.
        QCOMPARE(qGray(r.mask.pixel(qRound(30 - b.left()), mid)), 255);
        QCOMPARE(qGray(r.mask.pixel(0, 0)), 0);

        // An empty pathCopy keeps its outline; an empty path keeps outline and mask.
        const QPainterPath oldCopy = line({0, 0}, {1, 1});
        r.boundCopy = oldCopy;
        r.updateStrokes();
        QCOMPARE(r.boundCopy, oldCopy);
        // This copy shares its pixels with r.mask, so any write to the mask would give it a new
        // buffer. The address check below therefore catches even a redraw with the same result.
        const QImage oldMask = r.mask;
        const QPainterPath oldBound = r.bound;
        r.path = QPainterPath();
        r.updateStrokes();
        r.renderMask();
        QCOMPARE(r.bound, oldBound);
        QVERIFY(r.mask.constBits() == oldMask.constBits());
    }

    void maskSizeRounds()
    {
        RegionPreset r;
        r.path = line({3, 3}, {30, 10});
        // The outline is set by hand to get fractional sides. 60.4 becomes 60 and 20.6 becomes 21,
        // so neither cutting off nor rounding up would pass.
        r.bound.addRect(QRectF(0, 0, 60.4, 20.6));
        r.renderMask();
        QCOMPARE(r.mask.size(), QSize(60, 21));
        QCOMPARE(r.mask.format(), QImage::Format_Grayscale8);

        // Half opacity stamps half grey; overlapping stamps lighten, never add up.
        r.brushPreset.opacity = 50;
        r.path = line({10, 10}, {40, 10});
        // The path runs back over itself, so the stamps overlap heavily. Half of 255 is 127 after
        // truncation; adding two stamps would give 254. The outline still starts at (0, 0), so
        // path and mask coordinates are the same here.
        r.path.lineTo(10, 10);
        r.renderMask();
        QCOMPARE(qGray(r.mask.pixel(20, 10)), 127);

        // An outline without area (never built) gives no mask rather than a painter on nothing.
        RegionPreset unbuilt;
        unbuilt.path = line({1, 1}, {5, 5});
        TestSupport::MessageCatcher catcher;
        // Qt prints a warning when a painter is started on a null image, so the empty message list
        // shows that no painting was tried.
        unbuilt.renderMask();
        QVERIFY(unbuilt.mask.isNull());
        QVERIFY(catcher.messages().isEmpty());
    }
};

TESSARO_TEST_MAIN(TestRegionPreset)
#include "tst_regionpreset.moc"
