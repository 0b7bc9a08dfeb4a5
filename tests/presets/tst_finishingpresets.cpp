/*
 * Checks the settings records of the finishing effects: their defaults, the JSON they write, how
 * they read partial or odd JSON, which differences count as a change, and the values they derive
 * for rendering. Records runs all seven types over one shared JSON object, so a row that feeds a
 * single effect also shows that the other six are left alone. edited() supplies a start away from
 * the defaults, which tells a kept value from a reset one. Derived values (range, the render
 * numbers, the seed, the frame edges) stay out of both the JSON and isEqual().
 */
#include "testsupport.h"

#include <QJsonDocument>
#include <QtConcurrent>

#include "app/logcolors.h"
#include "presets/finishingpresets.h"

namespace {

QJsonObject parse(const QByteArray &text)
{
    // Text that is not valid JSON turns into an empty object without complaint, so a typo in a
    // table row would behave like the "empty object" row.
    return QJsonDocument::fromJson(text).object();
}

// All seven records, so one table row can check any of them.
struct Records {
    BlurPreset blur;
    UnsharpMaskPreset unsharpMask;
    VignettingPreset vignetting;
    TonePreset tone;
    TintPreset tint;
    ColorBalancePreset colorBalance;
    GrainPreset grain;

    void write(QJsonObject &json) const
    {
        BlurPreset::effectToJson(json, blur);
        UnsharpMaskPreset::effectToJson(json, unsharpMask);
        VignettingPreset::effectToJson(json, vignetting);
        TonePreset::effectToJson(json, tone);
        TintPreset::effectToJson(json, tint);
        ColorBalancePreset::effectToJson(json, colorBalance);
        GrainPreset::effectToJson(json, grain);
    }
    void read(const QJsonObject &json)
    {
        BlurPreset::jsonToEffect(json, blur);
        UnsharpMaskPreset::jsonToEffect(json, unsharpMask);
        VignettingPreset::jsonToEffect(json, vignetting);
        TonePreset::jsonToEffect(json, tone);
        TintPreset::jsonToEffect(json, tint);
        ColorBalancePreset::jsonToEffect(json, colorBalance);
        GrainPreset::jsonToEffect(json, grain);
    }
    // Only as strict as the records' own isEqual(): small float differences, derived values and an
    // image name in tone mode 0 pass. Tests that care about those compare the members directly.
    bool isEqual(const Records &o) const
    {
        return blur.isEqual(o.blur) && unsharpMask.isEqual(o.unsharpMask) && vignetting.isEqual(o.vignetting)
            && tone.isEqual(o.tone) && tint.isEqual(o.tint) && colorBalance.isEqual(o.colorBalance)
            && grain.isEqual(o.grain);
    }
};

// A record set whose every stored member differs from the defaults.
Records edited()
{
    Records r;
    r.blur.value = 240;
    r.blur.blend = 60;
    r.unsharpMask.amount = 310.5f;
    r.unsharpMask.radius = 2.5f;
    r.unsharpMask.treshold = 9;
    r.vignetting.amount = -35;
    r.vignetting.midpoint = 20;
    r.vignetting.roundness = -40;
    r.vignetting.feather = 80;
    r.vignetting.highlights = 15;
    r.tone.opacity = 45;
    r.tone.color = rgb8{10, 20, 30};
    // Mode 1 brings the image name into TonePreset::isEqual(), which ignores it while both modes
    // are 0.
    r.tone.mode = 1;
    r.tone.imgName = QStringLiteral("paper 3");
    r.tone.blend = 1000;
    r.tint.value = -22;
    r.colorBalance.light = rgb8{200, 210, 220};
    r.colorBalance.dark = rgb8{5, 6, 7};
    r.grain.value = 70;
    r.grain.dark = 1;
    r.grain.gray = 2;
    r.grain.light = 3;
    r.grain.size = 4;
    return r;
}

} // namespace

class TestFinishingPresets : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const Records r;
        QCOMPARE(r.blur.blend, 100);
        QCOMPARE(r.unsharpMask.radius, 1.3f);
        QCOMPARE(r.unsharpMask.treshold, 3);
        QCOMPARE(r.vignetting.midpoint, 50);
        QCOMPARE(r.vignetting.feather, 50);
        QVERIFY(r.tone.color == (rgb8{247, 223, 136}));
        QCOMPARE(r.tone.blend, 15);
        QVERIFY(r.colorBalance.light == (rgb8{255, 255, 255}));
        QVERIFY(r.colorBalance.range == (rgb8{255, 255, 255}));
        QCOMPARE(r.grain.dark, 25);
        QCOMPARE(r.grain.gray, 35);
        QCOMPARE(r.grain.light, 10);
        QCOMPARE(r.grain.size, 20);
    }

    void writtenForm()
    {
        QJsonObject json;
        json.insert(QStringLiteral("name"), QStringLiteral("kept"));
        Records().write(json);
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        // QJsonObject keeps its keys sorted, so the text is fixed and pins the stored format:
        // nested objects for blur, tone, unsharpMask and vignetting, flat dotted keys for colour
        // balance and grain, a bare number for tint. The radius 1.3f reads 1.2999999523162842 once
        // widened to double.
        QCOMPARE(text,
                 QByteArray(R"({"blur":{"blend":100,"value":0},)"
                            R"("colorBalancePreset.dark.b":0,"colorBalancePreset.dark.g":0,"colorBalancePreset.dark.r":0,)"
                            R"("colorBalancePreset.light.b":255,"colorBalancePreset.light.g":255,"colorBalancePreset.light.r":255,)"
                            R"("grainPreset.dark":25,"grainPreset.gray":35,"grainPreset.light":10,"grainPreset.size":20,"grainPreset.value":0,)"
                            R"("name":"kept","tint":0,)"
                            R"("tone":{"b":136,"blend":15,"g":223,"imgName":"","mode":0,"opacity":0,"r":247},)"
                            R"("unsharpMask":{"amount":0,"radius":1.2999999523162842,"treshold":3},)"
                            R"("vignetting":{"amount":0,"feather":50,"highlights":0,"midpoint":50,"roundness":0}})"));
    }

    void roundTrip()
    {
        const Records source = edited();
        QJsonObject json;
        source.write(json);
        // Through text, as effect files travel.
        const QJsonObject reread = parse(QJsonDocument(json).toJson());
        Records target;
        // If the defaults already equalled the source, the read below would prove nothing.
        QVERIFY(!target.isEqual(source));
        target.read(reread);
        QVERIFY(target.isEqual(source));
        QCOMPARE(target.unsharpMask.amount, 310.5f);
        QCOMPARE(target.tone.imgName, QStringLiteral("paper 3"));
        // The reader leaves derived data alone.
        QVERIFY(target.colorBalance.range == (rgb8{255, 255, 255}));
    }

    // Readers: what each malformed or partial part does to the records (starting from edited()).
    void readers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Names the expected outcome. readers() matches it by text, so a new kind of outcome needs
        // a branch there.
        QTest::addColumn<QString>("check");
        QTest::newRow("empty object") << QByteArray("{}") << QString() << "unchanged";
        // blend is missing, so value 5 is dropped too: an incomplete object changes nothing and
        // logs one warning.
        QTest::newRow("blur only value")
            << QByteArray(R"({"blur": {"value": 5}})") << "Loading from json: blur element wrong format" << "unchanged";
        QTest::newRow("blur not an object")
            << QByteArray(R"({"blur": 5})") << "Loading from json: blur element wrong format" << "unchanged";
        QTest::newRow("unsharpMask lacks radius")
            << QByteArray(R"({"unsharpMask": {"amount": 1, "treshold": 2}})")
            << "Loading from json: unsharpMask element wrong format" << "unchanged";
        QTest::newRow("vignetting lacks highlights")
            << QByteArray(R"({"vignetting": {"amount": 1, "feather": 2, "midpoint": 3, "roundness": 4}})")
            << "Loading from json: vignetting element wrong format" << "unchanged";
        QTest::newRow("tone lacks b")
            << QByteArray(R"({"tone": {"blend": 0, "opacity": 1, "r": 2, "g": 3}})")
            << "Loading from json: tone element wrong format" << "unchanged";
        // mode and imgName are optional, but when absent they become 0 and empty and do not keep
        // the old 1 and "paper 3". Colours keep their low byte: 300 - 256 = 44, and -1 becomes
        // 255.
        QTest::newRow("tone without mode and imgName")
            << QByteArray(R"({"tone": {"blend": 13, "opacity": 40, "r": 300, "g": -1, "b": 7}})") << QString()
            << "tone colour mode";
        QTest::newRow("tone imgName not a string")
            << QByteArray(R"({"tone": {"blend": 13, "opacity": 40, "r": 300, "g": -1, "b": 7, "mode": 0, "imgName": 4}})")
            << QString() << "tone colour mode";
        // QJsonValue::toInt() gives 0 for a number with a fraction, so 3.7 is neither cut to 3 nor
        // rounded to 4.
        QTest::newRow("unsharpMask fractional treshold")
            << QByteArray(R"({"unsharpMask": {"amount": 50, "radius": 2.5, "treshold": 3.7}})") << QString()
            << "unsharp 50 2.5 0";
        // The key is present, which is enough for the object to be accepted. The string then
        // converts to 0, while radius and treshold are still taken.
        QTest::newRow("unsharpMask amount not a number")
            << QByteArray(R"({"unsharpMask": {"amount": "50", "radius": 2.5, "treshold": 4}})") << QString()
            << "unsharp 0 2.5 4";
        QTest::newRow("tint fraction") << QByteArray(R"({"tint": 2.5})") << QString() << "tint 0";
        // Grain is read only if grainPreset.value is there. Once it is, a missing key becomes 0,
        // not its default of 25, 35, 10 or 20, as the next row shows.
        QTest::newRow("grain keys without guard")
            << QByteArray(R"({"grainPreset.dark": 90, "grainPreset.size": 90})") << QString() << "unchanged";
        QTest::newRow("grain guard only")
            << QByteArray(R"({"grainPreset.value": 12})") << QString() << "grain 12 0 0 0 0";
        QTest::newRow("colour balance keys without guard")
            << QByteArray(R"({"colorBalancePreset.light.r": 1, "colorBalancePreset.dark.g": 1})") << QString()
            << "unchanged";
        // 257 keeps its low byte, 1; 128.5 has a fraction and gives 0; 250 passes unchanged; the
        // channels left out become 0.
        QTest::newRow("colour balance guard, low bytes")
            << QByteArray(R"({"colorBalancePreset.dark.r": 257, "colorBalancePreset.light.g": 128.5,
                              "colorBalancePreset.light.b": 250})")
            << QString() << "balance 1 0 0 / 0 0 250";
    }
    void readers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QFETCH(QString, check);

        Records r = edited();
        TestSupport::MessageCatcher catcher;
        r.read(parse(json));
        // The warning has to be the only message, so the six other readers must stay quiet about
        // their absent keys.
        if (message.isEmpty())
            QVERIFY(catcher.messages().isEmpty());
        else
            QCOMPARE(catcher.messages(), QStringList({LogColor::Warning + message}));

        // Starts from the same values as r, so each branch below states only what its row changes.
        Records expected = edited();
        if (check == "tone colour mode") {
            expected.tone.blend = 13;
            expected.tone.opacity = 40;
            expected.tone.color = rgb8{44, 255, 7};
            expected.tone.mode = 0;
            expected.tone.imgName.clear();
            QCOMPARE(r.tone.imgName, QString());
        } else if (check.startsWith("unsharp")) {
            const QStringList v = check.split(' ');
            expected.unsharpMask.amount = v[1].toFloat();
            expected.unsharpMask.radius = v[2].toFloat();
            expected.unsharpMask.treshold = v[3].toInt();
            QCOMPARE(r.unsharpMask.treshold, expected.unsharpMask.treshold);
        } else if (check == "tint 0") {
            expected.tint.value = 0;
        } else if (check == "grain 12 0 0 0 0") {
            expected.grain = GrainPreset();
            expected.grain.value = 12;
            expected.grain.dark = expected.grain.gray = expected.grain.light = expected.grain.size = 0;
        } else if (check.startsWith("balance")) {
            expected.colorBalance.dark = rgb8{1, 0, 0};
            expected.colorBalance.light = rgb8{0, 0, 250};
        } else {
            // A misspelled check lands here and fails instead of passing as unchanged.
            QCOMPARE(check, QStringLiteral("unchanged"));
        }
        QVERIFY(r.isEqual(expected));
        // Both tone rows end in mode 0, where isEqual() skips the image name, so it is compared
        // directly.
        QCOMPARE(r.tone.imgName, expected.tone.imgName);
        QCOMPARE(r.tone.mode, expected.tone.mode);
        QVERIFY(r.colorBalance.light == expected.colorBalance.light);
        QVERIFY(r.colorBalance.dark == expected.colorBalance.dark);
    }

    void equality()
    {
        UnsharpMaskPreset u1, u2;
        u1.amount = 10.0f;
        u2.amount = 10.1f;
        // amount tolerates a difference of 0.1 but not 0.2. The same goes for radius: from the
        // default 1.3, 1.4 still counts as equal and 1.5 does not. treshold is compared exactly.
        QVERIFY(u1.isEqual(u2));
        u2.amount = 10.2f;
        QVERIFY(!u1.isEqual(u2));
        u2 = u1;
        u2.radius = 1.4f;
        QVERIFY(u1.isEqual(u2));
        u2.radius = 1.5f;
        QVERIFY(!u1.isEqual(u2));
        u2 = u1;
        u2.treshold = 4;
        QVERIFY(!u1.isEqual(u2));

        TonePreset t1, t2;
        t2.imgName = QStringLiteral("linen");
        // In mode 0 a different image name is no change; with both records in mode 1 it is.
        QVERIFY(t1.isEqual(t2));
        t1.mode = t2.mode = 1;
        QVERIFY(!t1.isEqual(t2));
        t2.imgName.clear();
        QVERIFY(t1.isEqual(t2));
        t2.color.g = 0;
        QVERIFY(!t1.isEqual(t2));

        VignettingPreset v1, v2;
        // Neither these three members nor the edges computed by setFrame() count as a change;
        // highlights does.
        v2.h = 0.6f;
        v2.s = 0.4f;
        v2.threshold = 0.4f;
        v2.setFrame(QRectF(0, 0, 10, 10), QTransform(), QSize(10, 10));
        QVERIFY(v1.isEqual(v2));
        v2.highlights = 1;
        QVERIFY(!v1.isEqual(v2));

        ColorBalancePreset c1, c2;
        c2.range = rgb8{1, 1, 1};
        QVERIFY(c1.isEqual(c2));
        c2.dark.b = 1;
        QVERIFY(!c1.isEqual(c2));

        GrainPreset g1, g2;
        g2.prepare(1.0f, 100, 100);
        QVERIFY(g1.isEqual(g2));
        g2.size = 21;
        QVERIFY(!g1.isEqual(g2));
    }

    void updateRange_data()
    {
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("range");
        QTest::newRow("defaults") << QColor(255, 255, 255) << QColor(0, 0, 0) << QColor(255, 255, 255);
        // Red gives 200 - 100 = 100. Green gives 0, which is raised to 1. Blue gives 50 - 60 =
        // -10, which wraps in a byte to 246.
        QTest::newRow("equal and inverted levels")
            << QColor(200, 100, 50) << QColor(100, 100, 60) << QColor(100, 1, 246);
        QTest::newRow("light one above dark") << QColor(128, 0, 255) << QColor(127, 0, 254) << QColor(1, 1, 1);
    }
    void updateRange()
    {
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QFETCH(QColor, range);
        ColorBalancePreset p;
        p.light = rgb8{uchar(light.red()), uchar(light.green()), uchar(light.blue())};
        p.dark = rgb8{uchar(dark.red()), uchar(dark.green()), uchar(dark.blue())};
        p.updateRange();
        QCOMPARE(QColor(p.range.r, p.range.g, p.range.b), range);
    }

    void grainPrepare_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<double>("weakening");
        // At a scale of 0.25 the strength is multiplied by about 3.8 * 0.25 = 0.95, so 80 / 800 *
        // 0.6 = 0.06 falls to 0.057. At 0.5 the same product would be 1.9, but the strength stays
        // at 0.06.
        QTest::newRow("quarter preview is weakened") << 0.25f << 3.8000000238418579 * 0.25;
        QTest::newRow("half preview is not") << 0.5f << 1.0;
        QTest::newRow("full size") << 1.0f << 1.0;
    }
    void grainPrepare()
    {
        QFETCH(float, scale);
        QFETCH(double, weakening);
        GrainPreset g;
        g.value = 80;
        g.prepare(scale, 3000, 2000);
        QCOMPARE(g.renderValue, float(80 / 800.0 * double(0.6f) * weakening));
        QCOMPARE(g.renderDark, 0.25f);
        QCOMPARE(g.renderGray, 0.35f);
        QCOMPARE(g.renderLight, 0.1f);
        // Size 20 gives f = 3.8, and 220 / (3.8 * 0.34) is about 170.3. The scale has no part in
        // this, so all three rows expect the same renderSize.
        const double f = 20 * double(0.14f) + 1;
        QCOMPARE(g.renderSize, float(220.0 / (f * (680.0 / 2000)) / (5000.0 / 5000)));
        QVERIFY(g.seed >= 0.0f && g.seed <= 1.0f);
    }

    // The seed depends on the size alone, also when loaders prepare in parallel threads.
    void grainSeedIsPerSize()
    {
        GrainPreset a, b;
        a.prepare(1.0f, 100, 100);
        b.value = 50;
        b.prepare(0.1f, 640, 480);
        QCOMPARE(a.seed, b.seed);
        b.size = 21;
        b.prepare(0.1f, 640, 480);
        QVERIFY(a.seed != b.seed);

        QVector<int> sizes;
        for (int i = 0; i < 64; ++i)
            sizes.append(i % 4);
        // The explicit std::function states the result type that QtConcurrent needs from a
        // functor; a bare lambda does not name one.
        const std::function<float(const int &)> seedOf = [](const int &size) {
            GrainPreset g;
            g.size = size;
            g.prepare(1.0f, 200, 100);
            return g.seed;
        };
        const QVector<float> seeds = QtConcurrent::blockingMapped(sizes, seedOf);
        // Results come back in input order and the sizes repeat 0 to 3, so seeds[i % 4] belongs to
        // the same size. Random state shared between the threads would break the match.
        for (int i = 0; i < sizes.size(); ++i)
            QCOMPARE(seeds[i], seeds[i % 4]);
    }

    void setFrame_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QVector<float>>("edges"); // top, bottom, left, right
        QTest::newRow("whole image, identity")
            << QRectF(0, 0, 400, 200) << QTransform() << QSize(400, 200) << QVector<float>({-1, 1, -1, 1});
        // The view maps an image point p to 2 * (p - (100, 50)), so the frame shows x from 100 to
        // 300 and y from 50 to 150. With the image spanning -1 to 1, x = 100 becomes -0.5 and x =
        // 300 becomes 0.5.
        QTest::newRow("zoomed view shows the middle")
            << QRectF(0, 0, 400, 200) << QTransform::fromScale(2, 2).translate(-100, -50) << QSize(400, 200)
            << QVector<float>({-0.5f, 0.5f, -0.5f, 0.5f});
        // x turns into 400 - x, so the frame's left edge shows image x = 400, which is 1. left may
        // therefore exceed right; the edges are not sorted.
        QTest::newRow("mirrored view keeps the order")
            << QRectF(0, 0, 400, 200) << QTransform(-1, 0, 0, 1, 400, 0) << QSize(400, 200)
            << QVector<float>({-1, 1, 1, -1});
    }
    void setFrame()
    {
        QFETCH(QRectF, frame);
        QFETCH(QTransform, transform);
        QFETCH(QSize, size);
        QFETCH(QVector<float>, edges);
        VignettingPreset v;
        v.setFrame(frame, transform, size);
        QCOMPARE(v.top, edges[0]);
        QCOMPARE(v.bottom, edges[1]);
        QCOMPARE(v.left, edges[2]);
        QCOMPARE(v.right, edges[3]);
        QCOMPARE(v.imageAspect, 2.0f);
    }
};

// The .moc include has to follow the class: a Q_OBJECT class declared in a .cpp file needs its
// generated code compiled in the same file.
TESSARO_TEST_MAIN(TestFinishingPresets)
#include "tst_finishingpresets.moc"
