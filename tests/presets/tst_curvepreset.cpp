/*
 * Runs the tone-curve functions and CurvePreset through Qt Test: table building, sampling, spline
 * fitting, comparison, storage in JSON and variant maps, and blending. A slot whose name ends in
 * _data fills a table of rows, and Qt Test then calls the slot of the same name without the suffix
 * once per row, which fetches the columns by name. Column names and types must therefore agree
 * between the two. Curves are written inline with poly, and table checks go through lutOf, which
 * fixes the length at 256. Each test builds its own presets, so the slots share no state and may
 * run in any order.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

#include "presets/curvepreset.h"
#include "testsupport.h"

using Lut = std::vector<unsigned char>;

namespace {

QPolygonF poly(std::initializer_list<QPointF> points)
{
    QPolygonF p;
    for (const QPointF &pt : points)
        p << pt;
    return p;
}

// Builds the table at the full length of 256, where entry i stands for x = i / 255 and the values
// run from 0 to 255.
Lut lutOf(const QPolygonF &points)
{
    Lut lut;
    curveToLut(points, lut, 256);
    return lut;
}

// Bad JSON text gives a null document, whose object() is empty. A typing slip in a fixture
// therefore shows up as an object without keys, not as a parse error.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// NaN makes every ordered comparison false, while infinity can pass an ordering test, so the two
// reach different checks on a point.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The class carries Q_OBJECT inside a source file, so the generated .moc has to be included after
// it. Without that include the meta-object code is missing and Qt Test cannot find the slots.
class TestCurvePreset : public QObject
{
    Q_OBJECT

private slots:
    void lutEntries_data();
    void lutEntries();
    void lutIdentityAndLine();
    void lutClampsOvershoot();
    void lutSurvivesBadPoints_data();
    void lutSurvivesBadPoints();
    void samples();
    void spline();
    void channelsEqual_data();
    void channelsEqual();
    void presetEquality();
    void jsonRoundTrip();
    void jsonReading_data();
    void jsonReading();
    void mapRoundTrip();
    void mapReading_data();
    void mapReading();
    void blend_data();
    void blend();
};

// Selected entries of the 256-entry table.
void TestCurvePreset::lutEntries_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<QList<int>>("expected");

    // Entry i is 255 * (0.2 + 0.6 * i / 255) = 51 + 0.6 i. Entry 128 comes to 127.8 and is cut to
    // 127, not rounded to 128.
    QTest::newRow("straight line") << poly({{0, 0.2}, {1, 0.8}}) << QList<int>{0, 128, 255}
                                   << QList<int>{51, 127, 204};
    // 51 <= 255 * 0.2: entries up to 51 are held at the first point's 0.1 * 255 = 25.5.
    QTest::newRow("flat start") << poly({{0.2, 0.1}, {1, 1}}) << QList<int>{0, 1, 30, 51, 52, 255}
                                << QList<int>{25, 25, 25, 25, 26, 255};
    // The slope is 0.8, so entry 127 is 101.6, cut to 101. Entry 128 already lies past x = 0.5
    // (128 / 255 = 0.502), and from there on the last point's 0.4 * 255 = 102 is held.
    QTest::newRow("flat end") << poly({{0, 0}, {0.5, 0.4}}) << QList<int>{127, 128, 200, 255}
                              << QList<int>{101, 102, 102, 102};
    // Out-of-range end points: the end entries stay within the table's range.
    QTest::newRow("end points beyond range") << poly({{0, -0.5}, {1, 2}}) << QList<int>{0, 255}
                                             << QList<int>{0, 255};
}

void TestCurvePreset::lutEntries()
{
    QFETCH(QPolygonF, points);
    QFETCH(QList<int>, indices);
    QFETCH(QList<int>, expected);
    const Lut lut = lutOf(points);
    // The size is checked before any entry is read, because operator[] of a vector does no range
    // check. A failed QCOMPARE returns from the slot, so the loop is not reached with a short
    // table.
    QCOMPARE(int(lut.size()), 256);
    for (int k = 0; k < indices.size(); ++k)
        QCOMPARE(int(lut[size_t(indices[k])]), expected[k]);
}

void TestCurvePreset::lutIdentityAndLine()
{
    // The default curve must map each entry to itself. As fractions are dropped, a result even
    // slightly below i would come out as i - 1 and fail here.
    const Lut identity = lutOf(CurvePreset().rgb);
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(identity[size_t(i)]), i);

    // Every entry of a straight line is the line's value, fraction dropped: 51 + 0.6 i.
    const Lut line = lutOf(poly({{0, 0.2}, {1, 0.8}}));
    // Integer division gives the floor of 51 + 0.6 i without any floating-point error. At i = 5
    // the line is exactly 54, so a table value computed a hair too low would show as 53.
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(line[size_t(i)]), (255 + 3 * i) / 5);

    // The same vector goes through both calls below, so the function has to set its size each
    // time: first to 16 entries, then from 16 down to none.
    Lut other;
    curveToLut(CurvePreset().rgb, other, 16);
    QCOMPARE(int(other.size()), 16);
    QCOMPARE(int(other[15]), 15);
    curveToLut(CurvePreset().rgb, other, 0);
    QVERIFY(other.empty());
}

void TestCurvePreset::lutClampsOvershoot()
{
    // A natural spline through these points rises above 1 past the middle point.
    const QPolygonF points = poly({{0, 0}, {0.4, 0.98}, {1, 1}});
    // The sampled curve is not clamped, so it shows where the spline really peaks. The table alone
    // could not tell an overshoot from a curve that just touches the top.
    QPolygonF samples;
    sampleCurve(points, samples, 256);
    int peak = 0;
    for (int i = 1; i < samples.size(); ++i) {
        if (samples[i].y() > samples[peak].y())
            peak = i;
    }
    // Guards the fixture itself: if the points were changed so that the curve stayed at or below
    // 1, the checks below would pass without testing the clamp.
    QVERIFY2(samples[peak].y() > 1.0, "fixture must overshoot");

    const Lut lut = lutOf(points);
    // Turns the peak's x into the table entry at or just left of it. An unclamped 1.1 there would
    // be 280, which wraps to 24 in an unsigned char, so the expected 255 proves the clamp.
    const int peakEntry = int(samples[peak].x() * 255);
    QCOMPARE(int(lut[size_t(peakEntry)]), 255);
    // No wrap-around: from the first entry that reaches the top to the end, all stay at 255.
    int first255 = 0;
    // The loop needs no bound, because the check above has already found one entry equal to 255.
    while (lut[size_t(first255)] != 255)
        ++first255;
    for (int i = first255; i < 256; ++i)
        QCOMPARE(int(lut[size_t(i)]), 255);
}

// Files may hold repeated or reversed x and non-finite numbers: the table stays defined and
// matches the curve through the usable points.
void TestCurvePreset::lutSurvivesBadPoints_data()
{
    // The sameAs column holds the curve that is left once the unusable points are dropped. Both
    // curves must give the same table.
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<QPolygonF>("sameAs");

    // Of two points with the same x the first is kept, so (0.5, 0.9) has no effect.
    QTest::newRow("repeated x") << poly({{0, 0}, {0.5, 0.5}, {0.5, 0.9}, {1, 1}})
                                << poly({{0, 0}, {0.5, 0.5}, {1, 1}});
    // A point is usable only if its x is greater than that of the last point kept. Here 0.3 comes
    // after 0.7 and is dropped, and 1 is accepted again.
    QTest::newRow("reversed x") << poly({{0, 0}, {0.7, 0.4}, {0.3, 0.9}, {1, 1}})
                                << poly({{0, 0}, {0.7, 0.4}, {1, 1}});
    QTest::newRow("NaN point") << poly({{0, 0}, {kNaN, 0.5}, {1, 1}}) << poly({{0, 0}, {1, 1}});
    QTest::newRow("infinite y") << poly({{0, 0}, {0.5, kInf}, {1, 1}}) << poly({{0, 0}, {1, 1}});
    // Only the first point survives, which leaves a constant curve at 0.3.
    QTest::newRow("all x equal") << poly({{0.5, 0.3}, {0.5, 0.9}, {0.5, 0.1}}) << poly({{0.5, 0.3}});
    // 1e-60 is greater than 0 as a double but becomes 0 as a float. The first interval would then
    // have no width to divide by, so the second point counts as repeated.
    QTest::newRow("width below float") << poly({{0, 0}, {1e-60, 1}, {1, 1}}) << poly({{0, 0}, {1, 1}});
    // With no usable point left, the table falls back to the default identity curve.
    QTest::newRow("nothing usable") << poly({{kNaN, 0}, {kInf, 1}}) << CurvePreset().rgb;
}

void TestCurvePreset::lutSurvivesBadPoints()
{
    QFETCH(QPolygonF, points);
    QFETCH(QPolygonF, sameAs);
    Lut expected = lutOf(sameAs);
    // For a single point the expected table is written out by hand, so that this row does not
    // merely compare curveToLut with itself. With y = 0.3, 255 * 0.3 = 76.5 gives 76 in all 256
    // entries.
    if (sameAs.size() == 1)
        expected.assign(256, (unsigned char)(int(255 * sameAs[0].y())));
    QCOMPARE(lutOf(points), expected);

    QPolygonF samples;
    // The sampler gets the same bad points and must still deliver the full number of samples, even
    // when none of the points is usable.
    sampleCurve(points, samples, 256);
    QCOMPARE(samples.size(), 256);
}

void TestCurvePreset::samples()
{
    QPolygonF samples;
    sampleCurve(CurvePreset().rgb, samples, 256);
    QCOMPARE(samples.size(), 256);
    QCOMPARE(samples[0], QPointF(0, 0));
    QCOMPARE(samples[255], QPointF(1, 1));
    // Inner samples advance by the curve's width over the sample count, and the last one is put on
    // the end point. Sample 254 is at 254 / 256 = 0.9921875, and sample 255 goes straight to 1.
    for (int i = 1; i <= 254; ++i) {
        QCOMPARE(samples[i].x(), i / 256.0);
        QCOMPARE(samples[i].y(), i / 256.0);
    }

    // Samples span only the control points and are not clamped.
    const QPolygonF points = poly({{0.2, 0.5}, {0.5, 1.0}, {0.8, 0.9}});
    sampleCurve(points, samples, 100);
    QCOMPARE(samples.first(), points.first());
    QCOMPARE(samples.last(), points.last());
    // One sample above 1 is enough, since only a part of the curve past the middle point rises
    // that high.
    bool above = false;
    for (const QPointF &s : samples) {
        QVERIFY(s.x() >= 0.2 && s.x() <= 0.8);
        above = above || s.y() > 1.0;
    }
    QVERIFY(above);
}

void TestCurvePreset::spline()
{
    // Starts with seven stale segments to show that curveSpline sets the size itself: one segment
    // for each interval between neighbouring points.
    std::vector<SplineSegment> segments(7);
    curveSpline(poly({{0, 0.2}, {1, 0.8}}), segments);
    QCOMPARE(int(segments.size()), 1);
    // A segment is a + b h + c h^2 + d h^3, with h measured from its left point. For a straight
    // line a is the start value 0.2, b the slope 0.6, and the higher terms vanish.
    QCOMPARE(segments[0].a, 0.2f);
    QCOMPARE(segments[0].c, 0.f);
    QCOMPARE(segments[0].d, 0.f);
    QVERIFY(std::abs(segments[0].b - 0.6f) < 1e-6f);

    // Natural: the segments meet with equal value, slope and curvature; zero curvature at the ends.
    const QPolygonF points = poly({{0, 0}, {0.3, 0.6}, {0.6, 0.5}, {1, 1}});
    curveSpline(points, segments);
    QCOMPARE(int(segments.size()), 3);
    // c is half the second derivative at the segment's left point, so zero here means no curvature
    // at the start of the curve.
    QCOMPARE(segments[0].c, 0.f);
    for (int k = 0; k < 3; ++k) {
        const SplineSegment &s = segments[size_t(k)];
        const double h = points[k + 1].x() - points[k].x();
        // Evaluates the segment at its right end. The first one has h = 0.3 and must arrive at
        // 0.6, the y of the second point.
        const double end = s.a + s.b * h + s.c * h * h + s.d * h * h * h;
        QVERIFY(std::abs(end - points[k + 1].y()) < 1e-5);
        if (k < 2) {
            const SplineSegment &n = segments[size_t(k) + 1];
            // The derivative b + 2 c h + 3 d h^2 at the right end must equal the next segment's b,
            // which is its slope at h = 0.
            QVERIFY(std::abs(s.b + 2 * s.c * h + 3 * s.d * h * h - n.b) < 1e-4);
            // Half the second derivative at the right end is c + 3 d h, which is compared with the
            // next segment's c.
            QVERIFY(std::abs(s.c + 3 * s.d * h - n.c) < 1e-4);
        } else {
            // The last segment has no neighbour to meet, so its curvature at the right end is
            // compared with zero instead.
            QVERIFY(std::abs(s.c + 3 * s.d * h) < 1e-4);
        }
    }

    // One point spans no interval, so the three segments left from the call above must be removed.
    curveSpline(poly({{0.5, 0.5}}), segments);
    QVERIFY(segments.empty());
}

void TestCurvePreset::channelsEqual_data()
{
    QTest::addColumn<QPolygonF>("a");
    QTest::addColumn<QPolygonF>("b");
    QTest::addColumn<bool>("equal");

    const QPolygonF identity = poly({{0, 0}, {1, 1}});
    // A channel with fewer than two points counts as the identity pair (0,0), (1,1), whichever
    // side it is on. The rows down to the one-point case cover this.
    QTest::newRow("empty, identity pair") << QPolygonF() << identity << true;
    QTest::newRow("identity pair, empty") << identity << QPolygonF() << true;
    QTest::newRow("empty, empty") << QPolygonF() << QPolygonF() << true;
    QTest::newRow("one point, empty") << poly({{0.3, 0.7}}) << QPolygonF() << true;
    QTest::newRow("empty, three-point identity") << QPolygonF() << poly({{0, 0}, {0.5, 0.5}, {1, 1}}) << false;
    QTest::newRow("empty, other pair") << QPolygonF() << poly({{0, 0.1}, {1, 1}}) << false;
    // This row and the next enclose the tolerance per coordinate: a difference of 1e-13 is
    // accepted and one of 2e-12 is not.
    QTest::newRow("1e-13 off") << identity << poly({{1e-13, 0}, {1, 1}}) << true;
    QTest::newRow("2e-12 off") << identity << poly({{2e-12, 0}, {1, 1}}) << false;
    // The tolerance applies in the same way when the identity pair has been put in for an empty
    // channel.
    QTest::newRow("2e-12 off, via empty") << QPolygonF() << poly({{0, 0}, {1, 1 + 2e-12}}) << false;
    // Absolute, not relative: 5e-12 on a coordinate of 10 is a difference.
    QTest::newRow("absolute tolerance") << poly({{0, 0}, {10, 1}}) << poly({{0, 0}, {10 + 5e-12, 1}}) << false;
    QTest::newRow("different counts") << identity << poly({{0, 0}, {0.5, 0.5}, {1, 1}}) << false;
    // The difference of two NaN values is NaN, which is within no tolerance, so even two identical
    // lists count as different.
    QTest::newRow("NaN never equal") << poly({{0, kNaN}, {1, 1}}) << poly({{0, kNaN}, {1, 1}}) << false;
}

void TestCurvePreset::channelsEqual()
{
    QFETCH(QPolygonF, a);
    QFETCH(QPolygonF, b);
    QFETCH(bool, equal);
    // The leading :: is needed. Inside this class the plain name finds the test slot, which takes
    // no arguments, and hides the free function.
    QCOMPARE(::channelsEqual(a, b), equal);
}

void TestCurvePreset::presetEquality()
{
    const CurvePreset base;
    for (const QPolygonF &channel : {base.rgb, base.r, base.g, base.b})
        QCOMPARE(channel, poly({{0, 0}, {1, 1}}));

    // An emptied channel and a one-point channel both count as the identity, so this preset equals
    // the default although its stored points differ.
    CurvePreset emptied;
    emptied.r.clear();
    emptied.b = poly({{0.5, 0.5}});
    QVERIFY(base.isEqual(emptied));

    // Changes one channel at a time through a member pointer, so an isEqual that skipped a channel
    // fails on that turn. Both directions are checked because the comparison should be symmetric.
    for (QPolygonF CurvePreset::*channel : {&CurvePreset::rgb, &CurvePreset::r, &CurvePreset::g, &CurvePreset::b}) {
        CurvePreset changed;
        (changed.*channel)[1].setY(0.9);
        QVERIFY(!base.isEqual(changed));
        QVERIFY(!changed.isEqual(base));
    }
}

void TestCurvePreset::jsonRoundTrip()
{
    // The red channel is left empty on purpose. The target below starts with two points there, so
    // reading must replace them with an empty list instead of keeping the default.
    CurvePreset source;
    source.rgb = poly({{0, 0.1}, {0.25, 0.3}, {1, 0.95}});
    source.r.clear();
    source.g = poly({{0, 0}, {0.5, 0.75}, {0.8, 0.8}, {1, 1}});
    source.b = poly({{0, 1}, {1, 0}});

    // Runs once with bare keys and once with a prefix, as used for a curve nested in another
    // record. The prefix comes before the whole key.
    for (const QString &prefix : {QString(), QStringLiteral("autoImprove.curveValue.")}) {
        QJsonObject json;
        json.insert(QStringLiteral("name"), QStringLiteral("kept"));
        source.effectToJson(json, prefix);
        QStringList expectedKeys{QStringLiteral("name")};
        for (const char *ch : {"rgb", "r", "g", "b"})
            for (const char *axis : {".x", ".y"})
                expectedKeys << prefix + "curvePreset." + ch + axis;
        // QJsonObject returns its keys sorted, so the expected list has to be sorted too. Together
        // they are the foreign name key plus four channels with two axes, 9 keys.
        expectedKeys.sort();
        QCOMPARE(json.keys(), expectedKeys);
        QCOMPARE(json.value(prefix + "curvePreset.rgb.y").toArray(), QJsonArray({0.1, 0.3, 0.95}));

        // Through text, as an effect file would carry it.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        CurvePreset target;
        target.jsonToEffect(reread, prefix);
        QCOMPARE(target.rgb, source.rgb);
        QCOMPARE(target.r, QPolygonF());
        QCOMPARE(target.g, source.g);
        QCOMPARE(target.b, source.b);
    }
}

void TestCurvePreset::jsonReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QPolygonF>("rgb");
    QTest::addColumn<QPolygonF>("r");
    QTest::addColumn<QString>("message");

    const QPolygonF identity = CurvePreset().rgb;
    // The master channel's x key decides whether anything is read. Without it the red arrays are
    // ignored too, and no message is logged.
    QTest::newRow("no master key: unchanged")
        << QByteArray(R"({"curvePreset.r.x":[0,1],"curvePreset.r.y":[1,0]})") << identity << identity << QString();
    QTest::newRow("only master: colour channels empty")
        << QByteArray(R"({"curvePreset.rgb.x":[0,0.5,1],"curvePreset.rgb.y":[0,0.7,1]})")
        << poly({{0, 0}, {0.5, 0.7}, {1, 1}}) << QPolygonF() << QString();
    // The x array sets the number of points, and a missing y reads as 0, so the third point
    // becomes (1, 0).
    QTest::newRow("short y array")
        << QByteArray(R"({"curvePreset.rgb.x":[0,0.5,1],"curvePreset.rgb.y":[0.2,0.6]})")
        << poly({{0, 0.2}, {0.5, 0.6}, {1, 0}}) << QPolygonF() << QString();
    // Elements that are not numbers read as 0: "a", null and true all do. The fourth y has no x to
    // go with it and is dropped.
    QTest::newRow("non-numeric elements")
        << QByteArray(R"({"curvePreset.rgb.x":[0,"a",1],"curvePreset.rgb.y":[null,0.5,true,7]})")
        << poly({{0, 0}, {0, 0.5}, {1, 0}}) << QPolygonF() << QString();
    // A master key of the wrong type empties the master channel and logs a message, but red is
    // still read.
    QTest::newRow("master present but not an array")
        << QByteArray(R"({"curvePreset.rgb.x":5,"curvePreset.r.x":[0,1],"curvePreset.r.y":[0.1,0.9]})")
        << QPolygonF() << poly({{0, 0.1}, {1, 0.9}}) << QStringLiteral("Loading from json: curvePreset.rgb.x");
    // Builds an x array of 5000 zeros and no y array, so each point that is kept is (0, 0). That
    // equals the default points of a polygon created with MaxPoints entries, while the message
    // reports the full 5000.
    QByteArray oversize = R"({"curvePreset.rgb.x":[0)";
    for (int i = 1; i < 5000; ++i)
        oversize += ",0";
    oversize += "]}";
    QTest::newRow("oversize array is capped") << oversize << QPolygonF(CurvePreset::MaxPoints) << QPolygonF()
                                              << QStringLiteral("bad count of curvePreset.rgb: 5000");
    // An empty array still counts as present, so the default points are replaced by empty channels
    // without a message.
    QTest::newRow("empty master array")
        << QByteArray(R"({"curvePreset.rgb.x":[]})") << QPolygonF() << QPolygonF() << QString();
}

void TestCurvePreset::jsonReading()
{
    QFETCH(QByteArray, json);
    QFETCH(QPolygonF, rgb);
    QFETCH(QPolygonF, r);
    QFETCH(QString, message);

    // Has to exist before the load, since the messages to be checked are logged during it.
    TestSupport::MessageCatcher catcher;
    CurvePreset preset;
    preset.jsonToEffect(parse(json.constData()));
    QCOMPARE(preset.rgb, rgb);
    QCOMPARE(preset.r, r);
    // A row without a message demands silence, so an unexpected warning fails the test as well.
    if (!message.isEmpty())
        QVERIFY2(catcher.contains(message), qPrintable(catcher.messages().join('\n')));
    else
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
}

void TestCurvePreset::mapRoundTrip()
{
    CurvePreset source;
    source.rgb = poly({{0, 0.1}, {0.25, 0.3}, {1, 0.95}});
    source.g.clear();
    const QString prefix = QStringLiteral("autoImprove.curveOld.");

    QVariantMap map;
    source.toVariantMap(map, prefix);
    QCOMPARE(map.value(prefix + "curvePreset.rgb.size"), QVariant(3));
    QCOMPARE(map.value(prefix + "curvePreset.rgb[2]"), QVariant(QPointF(1, 0.95)));
    QCOMPARE(map.value(prefix + "curvePreset.g.size"), QVariant(0));
    // Four size entries plus one entry per point: 3 for rgb, 2 for r, none for g and 2 for b, 11
    // in all.
    QCOMPARE(map.size(), 4 + 3 + 2 + 0 + 2);

    // Through the state file's stream format.
    QByteArray bytes;
    {
        // The writer ends with this block, before the bytes are read. Both streams must set the
        // same version, because the encoding of a QVariantMap depends on it.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(7);
        out << map;
    }
    QVariantMap reread;
    QDataStream in(bytes);
    in.setVersion(7);
    in >> reread;

    CurvePreset target;
    target.b = poly({{0, 0.5}});
    target.fromVariantMap(reread, prefix);
    QVERIFY(target.isEqual(source));
    QCOMPARE(target.rgb, source.rgb);
    // isEqual takes an empty channel for the identity, so only this direct comparison shows that g
    // came back empty.
    QCOMPARE(target.g, QPolygonF());

    // Another prefix is not this record's.
    CurvePreset untouched;
    // Without the prefix the master size key is not found, so the preset keeps its defaults.
    untouched.fromVariantMap(reread);
    QCOMPARE(untouched.rgb, CurvePreset().rgb);
}

void TestCurvePreset::mapReading_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QPolygonF>("rgb");
    QTest::addColumn<QPolygonF>("r");
    QTest::addColumn<bool>("logged");

    const QPolygonF identity = CurvePreset().rgb;
    QVariantMap noMaster{{"curvePreset.r.size", 1}, {"curvePreset.r[0]", QPointF(0.5, 0.5)}};
    QTest::newRow("no master size: unchanged") << noMaster << identity << identity << false;

    // A channel's size entry decides how many of its points are read. Without one, red ends up
    // empty although r[0] is stored.
    QVariantMap missingSize{{"curvePreset.rgb.size", 2}, {"curvePreset.rgb[0]", QPointF(0, 0.1)},
                            {"curvePreset.rgb[1]", QPointF(1, 0.9)}, {"curvePreset.r[0]", QPointF(0.5, 0.5)}};
    QTest::newRow("channel without size is empty")
        << missingSize << poly({{0, 0.1}, {1, 0.9}}) << QPolygonF() << false;

    // Five points are announced, but index 2 is absent. Reading keeps indices 0 and 1, logs a
    // message and does not go on to the stored index 3.
    QVariantMap gap{{"curvePreset.rgb.size", 5}, {"curvePreset.rgb[0]", QPointF(0, 0)},
                    {"curvePreset.rgb[1]", QPointF(0.5, 0.6)}, {"curvePreset.rgb[3]", QPointF(1, 1)}};
    QTest::newRow("stops at the first missing point") << gap << poly({{0, 0}, {0.5, 0.6}}) << QPolygonF() << true;

    // A negative count gives an empty channel and a message, and red is still read afterwards.
    QVariantMap negative{{"curvePreset.rgb.size", -3}, {"curvePreset.r.size", 1}, {"curvePreset.r[0]", QPointF(0.2, 0.3)}};
    QTest::newRow("negative count") << negative << QPolygonF() << poly({{0.2, 0.3}}) << true;

    // The count is the largest 32-bit int. Reserving room for it would take about 32 GB at 16
    // bytes a point, so the list may grow only with the points actually found.
    QVariantMap huge{{"curvePreset.rgb.size", 2147483647}, {"curvePreset.rgb[0]", QPointF(0, 0)},
                     {"curvePreset.rgb[1]", QPointF(1, 1)}};
    QTest::newRow("huge count keeps the stored points") << huge << poly({{0, 0}, {1, 1}}) << QPolygonF() << true;

    // The key exists, so the point counts as stored. A text that does not convert to a point gives
    // (0, 0), without a message.
    QVariantMap wrongType{{"curvePreset.rgb.size", 1}, {"curvePreset.rgb[0]", QStringLiteral("text")}};
    QTest::newRow("point of another type") << wrongType << poly({{0, 0}}) << QPolygonF() << false;
}

void TestCurvePreset::mapReading()
{
    QFETCH(QVariantMap, map);
    QFETCH(QPolygonF, rgb);
    QFETCH(QPolygonF, r);
    QFETCH(bool, logged);

    TestSupport::MessageCatcher catcher;
    CurvePreset preset;
    preset.fromVariantMap(map);
    QCOMPARE(preset.rgb, rgb);
    QCOMPARE(preset.r, r);
    QCOMPARE(catcher.contains(QStringLiteral("curvePreset")), logged);
}

void TestCurvePreset::blend_data()
{
    QTest::addColumn<QPolygonF>("a");
    QTest::addColumn<QPolygonF>("b");
    QTest::addColumn<QPolygonF>("out");
    QTest::addColumn<float>("t");
    QTest::addColumn<QPolygonF>("expected");

    const QPolygonF a = poly({{0, 0.25}, {0.5, 0.5}, {1, 1}});
    const QPolygonF b = poly({{0, 0.75}, {0.5, 0.25}, {1, 0.5}});
    // The output is sized to three points beforehand, because blend writes into existing points
    // and never adds one.
    QTest::newRow("t = 0 gives a") << a << b << QPolygonF(3) << 0.f << a;
    QTest::newRow("t = 1 gives b") << a << b << QPolygonF(3) << 1.f << b;
    QTest::newRow("half way") << a << b << QPolygonF(3) << 0.5f << poly({{0, 0.5}, {0.5, 0.375}, {1, 0.75}});
    // The output keeps its own size; only points that all three hold are written.
    QTest::newRow("short output") << a << b << poly({{9, 9}}) << 1.f << poly({{0, 0.75}});
    // Only index 0 exists in both inputs, so the second and third output points keep their old
    // values.
    QTest::newRow("short b") << a << poly({{0, 0.75}}) << poly({{9, 9}, {8, 8}, {7, 7}}) << 1.f
                             << poly({{0, 0.75}, {8, 8}, {7, 7}});
    QTest::newRow("empty a") << QPolygonF() << b << poly({{9, 9}}) << 0.5f << poly({{9, 9}});
}

void TestCurvePreset::blend()
{
    QFETCH(QPolygonF, a);
    QFETCH(QPolygonF, b);
    QFETCH(QPolygonF, out);
    QFETCH(float, t);
    QFETCH(QPolygonF, expected);

    // The curves go into g, while the other channels keep their defaults. Blending identity with
    // identity must leave rgb as it was, which is checked further down.
    CurvePreset ca, cb, cout;
    ca.g = a;
    cb.g = b;
    cout.g = out;
    CurvePreset::blend(ca, cb, cout, t);
    QCOMPARE(cout.g.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(std::abs(cout.g[i].x() - expected[i].x()) < 1e-6);
        QVERIFY(std::abs(cout.g[i].y() - expected[i].y()) < 1e-6);
    }
    QCOMPARE(cout.rgb, CurvePreset().rgb);

    // Blending into one of the inputs reads each point before it is overwritten.
    CurvePreset::blend(ca, cb, ca, t);
    // Compares with the fetched a, since ca.g has been overwritten. The size condition makes sure
    // that both inputs have a first point. In the half-way row this is 0.5 * 0.25 + 0.5 * 0.75 =
    // 0.5.
    if (a.size() <= b.size() && a.size() > 0) {
        QVERIFY(std::abs(ca.g[0].y() - ((1 - t) * float(a[0].y()) + t * float(b[0].y()))) < 1e-6);
    }
}

TESSARO_TEST_MAIN(TestCurvePreset)
#include "tst_curvepreset.moc"
