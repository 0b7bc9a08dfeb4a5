/*
 * Tests how Preset writes its effect part to JSON and lays such an effect over another preset. Two
 * fixtures carry most of the tests: look() sets the parts an effect carries, and photo() sets the
 * parts that belong to one picture and must survive. The usual path is effectToJson on a source,
 * sometimes a pass through JSON text, then jsonToEffect on a target, each with an image size that
 * region coordinates are scaled by. Later tests feed hand-written JSON to check missing keys,
 * malformed parts and file names.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "presets/preset.h"
#include "testsupport.h"

namespace {

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Gives the region its own exposure and tone opacity, so a round trip also covers the presets
// nested inside a region.
RegionPreset graduated(QPointF from, QPointF to)
{
    RegionPreset r;
    r.startPoint = from;
    r.finishPoint = to;
    r.exposure.value = -30;
    r.tonePreset.opacity = 20;
    return r;
}

// A look: every part the effect JSON carries away from its default.
Preset look()
{
    Preset p;
    // Array entries are set at scattered indices, so a value read back into the wrong slot makes
    // the presets differ.
    p.hsl[1].hue = 5;
    p.hsl[6].lightness = -8;
    p.bw[4].value = 30;
    p.contrast.value = 14;
    p.partExp[3].value = -6;
    p.saturation.value = 9;
    p.vibrance.value = -11;
    p.blur.value = 3;
    p.unsharpMask.amount = 1.5f;
    p.vignettingPreset.amount = -40;
    p.tonePreset.opacity = 25;
    p.tonePreset.color = {10, 20, 30};
    // These points lie at one quarter and three quarters of a 1000 x 500 picture, the size used by
    // the round-trip test.
    p.graduatedPreset = {graduated({250, 125}, {750, 375})};
    RegionPreset radial;
    radial.ellipse = QRectF(100, 50, 400, 200);
    radial.rotate = 15;
    radial.invert = false;
    radial.feather = 70;
    p.radialPreset = {radial};
    p.autoImprove.vibrance = true;
    p.autoImprove.hdrRef = 12;
    p.autoImproveCb.value = true;
    p.colorBalancePreset.light = {250, 240, 230};
    p.grainPreset.value = 20;
    p.curvePreset.r = QPolygonF(QVector<QPointF>{{0, 0.25}, {1, 0.75}});
    p.clarityPreset.value = 17;
    GlamourPreset face;
    face.skinSmooth = 40;
    p.glamourPresets = {face};
    p.lutPreset.opacity = 60;
    // Differs from the default 0, so tests can tell a state taken from the effect from one left
    // alone.
    p.state = 2;
    return p;
}

// A photo's own state: everything an effect must never change.
Preset photo()
{
    // Values are moved off their defaults because an effect that reset a part would otherwise go
    // unnoticed. The lists get one entry each for the same reason.
    Preset p;
    p.mode = 12;
    p.exposure.value = 33;
    p.temp.value = -20;
    p.tintPreset.value = 7;
    p.cropPreset.rect = QRectF(10, 10, 300, 200);
    p.geometryPreset.horizontal = 4;
    RegionPreset spot;
    spot.startPoint = QPointF(3, 3);
    p.spotRemovalPreset = {spot};
    p.spotAdjustmentPreset = {spot};
    p.healingBrushPreset = {spot};
    p.patchPreset = {spot};
    p.labelPresets = {LabelPreset()};
    p.clipartPresets = {ClipartPreset()};
    p.redEyesPreset.regions = {RedEyesRegion()};
    p.fgExtractPreset.s3Blur = 44;
    p.sunraysPreset.amount = 50;
    p.denoiseUsed = p.fgExtractUsed = p.rasterized = p.croped = true;
    p.currentRegion.feather = 3;
    p.inpaintParams.radius = 5;
    p.gpuSharpness = 12;
    p.mainImg = TestSupport::gradientImage(8, 8);
    return p;
}

// Compares with a freshly built photo(), so both must change together. The lists are compared by
// length only. A failed check leaves this function but not the calling slot, which runs on
// although the test is marked as failed.
void verifyPhotoUntouched(const Preset &p)
{
    const Preset ref = photo();
    QCOMPARE(p.mode, ref.mode);
    QCOMPARE(p.exposure.value, 33);
    QCOMPARE(p.temp.value, -20);
    QCOMPARE(p.tintPreset.value, 7);
    QVERIFY(p.cropPreset.isEqual(ref.cropPreset));
    QVERIFY(p.geometryPreset.isEqual(ref.geometryPreset));
    QCOMPARE(p.spotRemovalPreset.size(), 1);
    QCOMPARE(p.spotAdjustmentPreset.size(), 1);
    QCOMPARE(p.healingBrushPreset.size(), 1);
    QCOMPARE(p.patchPreset.size(), 1);
    QCOMPARE(p.labelPresets.size(), 1);
    QCOMPARE(p.clipartPresets.size(), 1);
    QVERIFY(p.redEyesPreset.isEqual(ref.redEyesPreset));
    QCOMPARE(p.fgExtractPreset.s3Blur, 44);
    QCOMPARE(p.sunraysPreset.amount, 50);
    QVERIFY(p.denoiseUsed && p.fgExtractUsed && p.rasterized && p.croped);
    QCOMPARE(p.currentRegion.feather, 3);
    QCOMPARE(p.inpaintParams.radius, 5);
    QCOMPARE(p.gpuSharpness, 12);
    QCOMPARE(p.mainImg, ref.mainImg);
}

} // namespace

class TestEffectJson : public QObject
{
    Q_OBJECT

private slots:
    void writerKeys()
    {
        // The state of 7 is planted to be overwritten. photo() does not set a state, so the writer
        // must replace it with the default 0, while the foreign name key stays.
        QJsonObject json{{QStringLiteral("name"), QStringLiteral("Warm")}, {QStringLiteral("state"), 7}};
        Preset p = photo();
        p.effectToJson(json, QSize(100, 100));
        // Foreign keys stay, keys of the same name are replaced.
        QCOMPARE(json.value(QStringLiteral("name")).toString(), QStringLiteral("Warm"));
        QCOMPARE(json.value(QStringLiteral("state")), QJsonValue(0));
        const char *required[] = {"hsl", "bw", "contrast", "partExp", "saturation", "vibrance", "blur",
                                  "unsharpMask", "vignetting", "tone", "graduated", "radial", "autoImprove.hdr",
                                  "autoImprove.curveOld.curvePreset.b.y", "autoImproveCbPreset",
                                  "colorBalancePreset.dark.r", "grainPreset.value", "curvePreset.rgb.x",
                                  "curvePreset.b.y", "clarity.value", "lutPreset.name", "lutPreset.opacity"};
        for (const char *k : required)
            QVERIFY2(json.contains(QLatin1String(k)), k);
        // No faces: no portrait object.
        QVERIFY(!json.contains(QStringLiteral("glamourJson")));
        // Photo settings must not leak into an effect. Four plain names are compared whole and the
        // groups by prefix, which also catches dotted keys below them.
        for (const QString &k : json.keys()) {
            QVERIFY2(k != QLatin1String("exposure") && k != QLatin1String("temp") && k != QLatin1String("tint")
                         && k != QLatin1String("mode"),
                     qPrintable(k));
            for (const char *prefix : {"crop", "geometry", "label", "clipart", "spot", "healing", "patch",
                                       "redEyes", "RedEyes", "fgExtract", "sunrays", "denoise"})
                QVERIFY2(!k.startsWith(QLatin1String(prefix)), qPrintable(k));
        }

        // With one face in the list the writer adds the portrait object that was absent before.
        p.glamourPresets = {GlamourPreset()};
        p.effectToJson(json, QSize(100, 100));
        QVERIFY(json.value(QStringLiteral("glamourJson")).isObject());
    }

    void roundTrip()
    {
        const Preset source = look();
        QJsonObject json;
        // Writing and reading use the same size, so the region coordinates must come back as they
        // were.
        source.effectToJson(json, QSize(1000, 500));
        // Through text, as an effect file.
        const QJsonObject file = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();

        Preset target;
        target.jsonToEffect(file, QSize(1000, 500));
        TestSupport::MessageCatcher catcher;
        QVERIFY(target.isEqual(source, true, true, true));
        QCOMPARE(target.graduatedPreset[0].finishPoint, QPointF(750, 375));
        QCOMPARE(target.radialPreset[0].ellipse, QRectF(100, 50, 400, 200));
        QCOMPARE(target.radialPreset[0].feather, 70);
        QCOMPARE(target.glamourPresets[0].skinSmooth, 40);
        QCOMPARE(target.lutPreset.opacity, 60);
    }

    void layingALookKeepsThePhoto()
    {
        QJsonObject json;
        look().effectToJson(json, QSize(400, 300));
        Preset p = photo();
        // The photo has two faces and the look only one, so the loader has to spread the look's
        // single set of values without changing the number of faces.
        p.glamourPresets = {GlamourPreset(), GlamourPreset()};
        p.jsonToEffect(json, QSize(400, 300));
        verifyPhotoUntouched(p);
        QCOMPARE(p.state, 2);
        QCOMPARE(p.contrast.value, 14);
        QCOMPARE(p.graduatedPreset.size(), 1);
        // Every face takes the first face's portrait values.
        QCOMPARE(p.glamourPresets.size(), 2);
        // The second face is the one to check, as it has no counterpart in the effect.
        QCOMPARE(p.glamourPresets[1].skinSmooth, 40);
    }

    void partialObjects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("empty") << QByteArray("{}") << 0;
        QTest::newRow("state only") << QByteArray(R"({"state": 1})") << 1;
        // Here -1 is not an expected state but a mark for this row: the key is present without a
        // whole number in it.
        QTest::newRow("state not whole") << QByteArray(R"({"state": 1.5})") << -1;
        QTest::newRow("unknown keys") << QByteArray(R"({"name": "x", "exposure": 80, "temp": 9, "tint": 3})") << 0;
    }

    void partialObjects()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, state);
        // Starts from a full look with photo settings on top, so a key missing from the JSON that
        // reset its part would show in the comparison below.
        const Preset before = [] {
            Preset p = look();
            Preset ph = photo();
            p.mode = ph.mode;
            p.exposure = ph.exposure;
            p.temp = ph.temp;
            p.tintPreset = ph.tintPreset;
            p.mainImg = ph.mainImg;
            return p;
        }();
        Preset p = before;
        TestSupport::MessageCatcher catcher;
        p.jsonToEffect(parse(text.constData()), QSize(640, 480));
        QVERIFY(catcher.messages().isEmpty());
        // Three cases: a state that is not whole becomes 0, an absent one keeps the earlier 2, and
        // otherwise the row's value is taken, such as 1.
        QCOMPARE(p.state, state == -1 ? 0 : (state == 0 ? before.state : state));
        // Puts the state back, as it has been checked already, so that the comparison concerns
        // only the other parts.
        p.state = before.state;
        QVERIFY(p.isEqual(before, true, true));
        // The unknown-keys row offers 80, 9 and 3 for these three settings, and none of them may
        // be taken over.
        QCOMPARE(p.exposure.value, 33);
        QCOMPARE(p.temp.value, -20);
        QCOMPARE(p.tintPreset.value, 7);
        QVERIFY(p.lutPreset.isEqual(before.lutPreset));
    }

    void regionsScaleWithThePhoto()
    {
        // The target picture is half as wide and half as high, so positions and lengths are
        // halved: x 400 becomes 200, and the ellipse's width 800 becomes 400. The exposure of -30
        // is not a coordinate and stays.
        Preset source;
        source.graduatedPreset = {graduated({400, 300}, {1600, 900})};
        RegionPreset radial;
        radial.ellipse = QRectF(200, 100, 800, 600);
        source.radialPreset = {radial};
        QJsonObject json;
        source.effectToJson(json, QSize(2000, 1000));

        Preset target;
        target.jsonToEffect(json, QSize(1000, 500));
        QCOMPARE(target.graduatedPreset[0].startPoint, QPointF(200, 150));
        QCOMPARE(target.graduatedPreset[0].finishPoint, QPointF(800, 450));
        QCOMPARE(target.radialPreset[0].ellipse, QRectF(100, 50, 400, 300));
        QCOMPARE(target.graduatedPreset[0].exposure.value, -30);
    }

    void malformedPartsAreSkipped()
    {
        // Set beforehand to show that a partExp array of the wrong length leaves the old values in
        // place.
        Preset p;
        p.partExp[0].value = 8;
        TestSupport::MessageCatcher catcher;
        // Three parts are malformed and two are good. Each bad part logs its own message, and
        // saturation and state are still applied.
        p.jsonToEffect(parse(R"({"partExp": [1, 2, 3], "saturation": 5, "graduated": [{"sx": 0.5}],
                                 "blur": {"value": 3}, "state": 1})"),
                       QSize(100, 100));
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: partExp array wrong size")));
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: graduated element wrong format")));
        QVERIFY(catcher.contains(QStringLiteral("Loading from json: blur element wrong format")));
        QCOMPARE(p.partExp[0].value, 8);
        QCOMPARE(p.saturation.value, 5);
        // The incomplete element is reported, yet the list still holds one region for it.
        QCOMPARE(p.graduatedPreset.size(), 1);
        QCOMPARE(p.blur.value, 0);
        QCOMPARE(p.state, 1);
    }

    void namedFilesStayInTheirFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        // A relative name is taken as lying below Textures, and the folder is put in front unless
        // it is already there, as in the next row.
        QTest::newRow("catalogue relative") << "Vintage/3.jpg" << "Textures/Vintage/3.jpg" << false;
        QTest::newRow("already under the folder") << "Textures/Vintage/3.jpg" << "Textures/Vintage/3.jpg" << false;
        QTest::newRow("absolute") << "/home/user/paper.jpg" << "/home/user/paper.jpg" << false;
        // The .. steps lead out of the folder, so the name is emptied and a message is logged.
        QTest::newRow("climbing out") << "../../.ssh/id_rsa" << "" << true;
    }

    void namedFilesStayInTheirFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        QJsonObject tone{{QStringLiteral("blend"), 15}, {QStringLiteral("opacity"), 40}, {QStringLiteral("r"), 1},
                         {QStringLiteral("g"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("mode"), 1},
                         {QStringLiteral("imgName"), name}};
        Preset p;
        TestSupport::MessageCatcher catcher;
        p.jsonToEffect(QJsonObject{{QStringLiteral("tone"), tone}}, QSize(10, 10));
        QCOMPARE(p.tonePreset.imgName, expected);
        // Refusing the name does not reject the rest of the tone object, so its opacity is still
        // read.
        QCOMPARE(p.tonePreset.opacity, 40);
        QCOMPARE(catcher.contains(QStringLiteral("outside the Textures folder")), refused);

        // The state's own texture is kept as it is when the effect names the same one.
        Preset own;
        // By the rule for relative names this would become Textures/custom/own.jpg. It stays as it
        // is because it equals the name the preset already holds.
        own.tonePreset.imgName = QStringLiteral("custom/own.jpg");
        tone.insert(QStringLiteral("imgName"), own.tonePreset.imgName);
        own.jsonToEffect(QJsonObject{{QStringLiteral("tone"), tone}}, QSize(10, 10));
        QCOMPARE(own.tonePreset.imgName, QStringLiteral("custom/own.jpg"));
    }

    void lutNamesAreOnlyRead_data()
    {
        QTest::addColumn<QString>("name");
        // This device exists but never reaches an end, so a reader that waited for the end of the
        // file would not return.
        QTest::newRow("device") << "/dev/zero";
        QTest::newRow("climbing out") << "../../../etc/passwd";
        QTest::newRow("missing") << "lut/none.cube";
    }

    void lutNamesAreOnlyRead()
    {
        QFETCH(QString, name);
        Preset p;
        // A table with 2 steps per axis has 2 * 2 * 2 = 8 colours of 3 values each, hence the 24
        // floats.
        p.lutPreset.setTable(QStringLiteral("lut/grey.cube"), LutTable::create(2, std::vector<float>(24, 0.5f)));
        TestSupport::MessageCatcher catcher;
        p.jsonToEffect(QJsonObject{{QStringLiteral("lutPreset.name"), name}, {QStringLiteral("lutPreset.opacity"), 30}},
                       QSize(10, 10));
        // A table that cannot be read leaves the one in place, under its own name.
        QCOMPARE(p.lutPreset.name(), QStringLiteral("lut/grey.cube"));
        QCOMPARE(p.lutPreset.size(), 2);
        // The rows fail for different reasons, so only the presence of a message is required, not
        // its text.
        QVERIFY(!catcher.messages().isEmpty());
    }
};

TESSARO_TEST_MAIN(TestEffectJson)
#include "tst_effectjson.moc"
