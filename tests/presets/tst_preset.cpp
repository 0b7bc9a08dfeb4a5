/*
 * Tests the Preset edit state in memory: default values, cheap copies, comparison through
 * isEqual(), the tables prepare() derives, and passing effects between threads. busy() builds one
 * state with something in its lists and images; the copy and comparison tests start from it, and
 * the counts in the expected log texts depend on what it holds. differences_data() pairs a change
 * with the exact log text, and differences() applies the change to a copy and checks both the
 * answer and the message.
 */
#include <QSequentialIterable>
#include <QThread>
#include <functional>

#include "presets/preset.h"
#include "testsupport.h"

using PresetChange = std::function<void(Preset &)>;
// A test data column needs a type that QMetaType knows. The macro specialises a template, so it
// has to stand at global scope, ahead of the anonymous namespace and of the first use as a column.
Q_DECLARE_METATYPE(PresetChange)

namespace {

// The straight line from (0, 0) to (1, 1) maps a level to itself; defaults() expects it in all
// four curve channels.
QPolygonF identity()
{
    return QPolygonF(QVector<QPointF>{{0, 0}, {1, 1}});
}

QPainterPath stroke()
{
    QPainterPath p(QPointF(1, 1));
    p.lineTo(20, 5);
    return p;
}

// A state with something in every list and image.
Preset busy()
{
    Preset p;
    p.state = 1;
    p.mode = 4;
    p.hsl[2].hue = 10;
    p.contrast.value = 12;
    p.curvePreset.g = QPolygonF(QVector<QPointF>{{0, 0.1}, {1, 0.9}});
    // The path is set before updateStrokes() and renderMask(), which derive their data from the
    // region. The row "radial mask only" later removes the mask made here.
    RegionPreset r;
    r.path = stroke();
    r.updateStrokes();
    r.renderMask();
    p.spotRemovalPreset = {r};
    // Two regions here, one in each of the other region lists: the row "adjustment element 1"
    // needs a second element, while the traces "size: 1 2" and "size: 1 0" need lists of exactly
    // one.
    p.spotAdjustmentPreset = {r, r};
    p.graduatedPreset = {r};
    p.radialPreset = {r};
    p.healingBrushPreset = {r};
    p.patchPreset = {r};
    p.labelPresets = {LabelPreset()};
    p.clipartPresets = {ClipartPreset()};
    p.glamourPresets = {GlamourPreset()};
    p.redEyesPreset.regions = {RedEyesRegion()};
    // A cube of side 2 has 2 x 2 x 2 = 8 entries with three channels each, hence 24 floats. 0.5 in
    // all of them turns a colour into mid grey.
    std::vector<float> values(3 * 8, 0.5f);
    p.lutPreset.setTable(QStringLiteral("lut/grey.cube"), LutTable::create(2, values));
    const QImage img = TestSupport::gradientImage(16, 8);
    // All six fields share one pixel buffer. A write through one of them, such as fill() in the
    // row "colouring image", detaches that field and leaves the other five as they were.
    p.croppedFileImg = p.mainFileImg = p.originImg = p.sourceImg = p.coloringImg = p.mainImg = img;
    return p;
}

// Gives metaTypes() signals to emit from a worker thread. For a queued connection Qt copies the
// arguments into an event, which needs types its meta-type system knows.
class Sender : public QObject {
    Q_OBJECT
signals:
    void effect(Effect e);
    void effects(EffectList list);
    void clipart(ClipartPreset c);
};

} // namespace

// Each slot builds its own states, so the tests do not depend on their order;
// normalViewBackupIsOneObject(), which writes to a shared object, resets it at the end.
class TestPreset : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const Preset p;
        for (const QPolygonF *ch : {&p.curvePreset.rgb, &p.curvePreset.r, &p.curvePreset.g, &p.curvePreset.b})
            QCOMPARE(*ch, identity());
        for (const QVector<RegionPreset> *l : {&p.spotRemovalPreset, &p.spotAdjustmentPreset, &p.graduatedPreset,
                                               &p.radialPreset, &p.healingBrushPreset, &p.patchPreset})
            QVERIFY(l->isEmpty());
        QVERIFY(p.labelPresets.isEmpty() && p.glamourPresets.isEmpty() && p.clipartPresets.isEmpty());
        QCOMPARE(p.gpuSharpness, 30);
        QCOMPARE(p.histogramChannel, 0);
        QCOMPARE(p.state, 0);
        QVERIFY(!p.rasterized && !p.croped && !p.denoiseUsed && !p.fgExtractUsed);
        QCOMPARE(p.redEyesPreset.size, 15);
        QCOMPARE(p.lutPreset.opacity, 100);
        QCOMPARE(p.lutPreset.size(), 0);
        QVERIFY(p.geometryPreset.constrainCrop);
        QCOMPARE(p.sunraysPreset.glowAmount, 70);
        QVERIFY(p.mainImg.isNull() && p.originImg.isNull());
        // The extra parentheses keep the commas inside rgb8{...} from being read as separate macro
        // arguments.
        QVERIFY(p.autoImproveCb.lightOld == (rgb8{255, 255, 255}));

        const InpaintParams ip;
        QCOMPARE(ip.patchSize, 12);
        QCOMPARE(ip.lookupSize, 16);
        QCOMPARE(ip.lookupFactor, 1.9f);
        QCOMPARE(ip.lookupIncrement, 1);
        QCOMPARE(ip.blendSize, 12);
        // QCOMPARE is fuzzy for floats with a tolerance that scales with the values, so against 0
        // it accepts nothing but zero.
        QCOMPARE(ip.blendThreshold, 0.0f);
        QCOMPARE(ip.blendDecay, 0.05f);
        QCOMPARE(ip.blendScales, 10);
        QCOMPARE(ip.isBlendOuter, 1);
        QCOMPARE(ip.radius, 99999);

        const Effect e;
        QVERIFY(e.preview.isNull() && e.images.isEmpty() && e.name.isEmpty() && !e.captionElided);
        // Mode and images are compared as well, so an Effect starts with a preset equal to a fresh
        // one under both switches.
        QVERIFY(e.preset.isEqual(Preset(), true, true));
    }

    void copiesShareData()
    {
        const Preset source = busy();
        Preset copy = source;
        // Addresses are taken with constBits(), since bits() on the non-const copy would detach it
        // and end the sharing under test.
        QVERIFY(copy.mainImg.constBits() == source.mainImg.constBits());
        QVERIFY(copy.originImg.constBits() == source.originImg.constBits());
        QVERIFY(copy.spotAdjustmentPreset.isSharedWith(source.spotAdjustmentPreset));
        QVERIFY(copy.labelPresets.isSharedWith(source.labelPresets));
        QVERIFY(copy.glamourPresets.isSharedWith(source.glamourPresets));
        QVERIFY(copy.lutPreset.sharedTable().get() == source.lutPreset.sharedTable().get());
        QVERIFY(copy.lutPreset.table() != nullptr);

        // Writing to the copy detaches it; destroying it leaves the source whole.
        copy.spotAdjustmentPreset[0].brushPreset.size = 99;
        // Writing through the non-const [] gave the copy its own vector. The source keeps 30, the
        // default brush size, as busy() sets no other.
        QCOMPARE(source.spotAdjustmentPreset[0].brushPreset.size, 30.0f);
        {
            // fill() detaches scratch.mainImg and the end of the block destroys the whole copy.
            // The source is checked after the block so that both effects are covered.
            Preset scratch = source;
            scratch.mainImg.fill(Qt::red);
        }
        QCOMPARE(source.mainImg, TestSupport::gradientImage(16, 8));

        Preset self = busy();
        // Assigning through the reference is a self-assignment. An operator that released its own
        // data before copying would lose the lists, the images or the LUT here.
        const Preset &alias = self;
        self = alias;
        QVERIFY(self.isEqual(busy(), true, true));
        QVERIFY(self.lutPreset.isSet());
    }

    void copyEqualsSourceInEveryMode_data()
    {
        QTest::addColumn<bool>("compareMode");
        QTest::addColumn<bool>("compareImages");
        QTest::addColumn<bool>("verbose");
        // The three bits of flags are the three switches: 5 is binary 101, so compareMode and
        // verbose are on and compareImages is off. Eight rows cover all combinations.
        for (int flags = 0; flags < 8; ++flags)
            QTest::addRow("flags %d", flags) << bool(flags & 1) << bool(flags & 2) << bool(flags & 4);
    }

    void copyEqualsSourceInEveryMode()
    {
        QFETCH(bool, compareMode);
        QFETCH(bool, compareImages);
        QFETCH(bool, verbose);
        const Preset a = busy();
        const Preset b = a;
        // Created right before isEqual(), so it holds the messages of that call. Equal states log
        // a start and an end line when verbose, and nothing otherwise.
        TestSupport::MessageCatcher catcher;
        QVERIFY(a.isEqual(b, compareMode, compareImages, verbose));
        if (verbose) {
            QCOMPARE(catcher.messages().size(), 2);
            QVERIFY(catcher.messages()[0].startsWith(QStringLiteral("\033[38;5;14m ------ start compare ------")));
            QVERIFY(catcher.messages()[1].startsWith(QStringLiteral("\033[38;5;11m end compare ")));
        } else {
            QVERIFY(catcher.messages().isEmpty());
        }
    }

    void differences_data()
    {
        QTest::addColumn<PresetChange>("change");
        QTest::addColumn<QString>("trace"); // the logged difference; empty when still equal

        // The leading space is part of the expected text. The numbers are the value in a, then in
        // b: busy() has state 1 and the change sets 2.
        QTest::newRow("state") << PresetChange([](Preset &p) { p.state = 2; }) << " state 1 2";
        QTest::newRow("autoImprove switch") << PresetChange([](Preset &p) { p.autoImprove.sky = true; }) << " autoImprove";
        // The analysed value does not count as a difference, nor does contrast.mean further down;
        // the empty trace says that the states must still be equal.
        QTest::newRow("autoImprove analysed value") << PresetChange([](Preset &p) { p.autoImprove.exposureValue = 9; }) << "";
        QTest::newRow("autoImproveCb") << PresetChange([](Preset &p) { p.autoImproveCb.value = true; }) << " autoImproveCb";
        QTest::newRow("grain") << PresetChange([](Preset &p) { p.grainPreset.size = 3; }) << " grainPreset";
        QTest::newRow("curves") << PresetChange([](Preset &p) { p.curvePreset.g[0].ry() = 0.2; }) << " curvePreset";
        QTest::newRow("colour balance") << PresetChange([](Preset &p) { p.colorBalancePreset.dark.r = 4; }) << " colorBalancePreset";
        QTest::newRow("hsl 5") << PresetChange([](Preset &p) { p.hsl[5].lightness = 1; }) << " hsl 5";
        // A change in bw[3] is logged under the name hsl, so the trace alone cannot tell it from a
        // change in hsl[3].
        QTest::newRow("bw 3 reported as hsl") << PresetChange([](Preset &p) { p.bw[3].value = 20; }) << " hsl 3";
        QTest::newRow("contrast") << PresetChange([](Preset &p) { p.contrast.value = 0; }) << " contrast";
        QTest::newRow("contrast mean only") << PresetChange([](Preset &p) { p.contrast.mean = 12; }) << "";
        QTest::newRow("exposure") << PresetChange([](Preset &p) { p.exposure.value = 3; }) << " exposure";
        QTest::newRow("partExp 2") << PresetChange([](Preset &p) { p.partExp[2].value = 3; }) << " partExp 2";
        QTest::newRow("saturation") << PresetChange([](Preset &p) { p.saturation.value = 3; }) << " saturation";
        QTest::newRow("vibrance") << PresetChange([](Preset &p) { p.vibrance.value = 3; }) << " vibrance";
        QTest::newRow("clarity") << PresetChange([](Preset &p) { p.clarityPreset.value = 3; }) << " clarityPreset";
        QTest::newRow("temp") << PresetChange([](Preset &p) { p.temp.value = 3; }) << " temp";
        QTest::newRow("blur") << PresetChange([](Preset &p) { p.blur.blend = 3; }) << " blur";
        // amount is what changes, but the trace prints the radius of both sides, so 1.3 appears
        // twice.
        QTest::newRow("unsharp mask") << PresetChange([](Preset &p) { p.unsharpMask.amount = 3; }) << " unsharpMask, radius: 1.3 1.3";
        QTest::newRow("crop") << PresetChange([](Preset &p) { p.cropPreset.rect = QRectF(1, 1, 5, 5); }) << " cropPreset";
        QTest::newRow("geometry") << PresetChange([](Preset &p) { p.geometryPreset.vertical = 3; }) << " geometryPreset";
        QTest::newRow("vignetting") << PresetChange([](Preset &p) { p.vignettingPreset.amount = 3; }) << " vignettingPreset";
        QTest::newRow("spot removal count") << PresetChange([](Preset &p) { p.spotRemovalPreset.append(RegionPreset()); })
                                            << " spotRemovalPreset, size: 1 2";
        QTest::newRow("adjustment element 1") << PresetChange([](Preset &p) { p.spotAdjustmentPreset[1].feather = 3; })
                                              << " spotAdjustmentPreset 1";
        QTest::newRow("patch count") << PresetChange([](Preset &p) { p.patchPreset.clear(); }) << " patchPreset, size: 1 0";
        // isEqual() passes over the mask, which is derived from the other members of the region.
        QTest::newRow("radial mask only") << PresetChange([](Preset &p) { p.radialPreset[0].mask = QImage(); }) << "";
        QTest::newRow("tone") << PresetChange([](Preset &p) { p.tonePreset.opacity = 3; }) << " tonePreset";
        QTest::newRow("tint") << PresetChange([](Preset &p) { p.tintPreset.value = 3; }) << " tintPreset";
        QTest::newRow("label count") << PresetChange([](Preset &p) { p.labelPresets.clear(); }) << " labelPresets, size: 1 0";
        QTest::newRow("label element") << PresetChange([](Preset &p) { p.labelPresets[0].bold = true; }) << " labelPresets 0";
        QTest::newRow("clipart element") << PresetChange([](Preset &p) { p.clipartPresets[0].opacity = 3; }) << " clipartPresets 0";
        QTest::newRow("face retouch") << PresetChange([](Preset &p) { p.glamourPresets[0].lipsHue = 3; }) << " glamourPresets 0";
        // busy() has one untouched face, the change makes two. Lists of different length are equal
        // as long as no face in them was retouched; the next row sets one value in the second
        // face, and that is a difference.
        QTest::newRow("untouched faces vs none") << PresetChange([](Preset &p) { p.glamourPresets = {GlamourPreset(), GlamourPreset()}; })
                                                 << "";
        QTest::newRow("touched second face, counts differ") << PresetChange([](Preset &p) {
            p.glamourPresets = {GlamourPreset(), GlamourPreset()};
            p.glamourPresets[1].plasticChin = 5;
        }) << " glamourPresets != size 1";
        QTest::newRow("red eyes") << PresetChange([](Preset &p) { p.redEyesPreset.regions.clear(); }) << " redEyesPreset";
        QTest::newRow("extraction") << PresetChange([](Preset &p) { p.fgExtractPreset.s3Blur = 3; }) << " fgExtractPreset";
        QTest::newRow("extraction flag") << PresetChange([](Preset &p) { p.fgExtractUsed = true; }) << " fgExtractUsed";
        QTest::newRow("denoise") << PresetChange([](Preset &p) { p.denoisePreset.strength = 3; }) << " denoisePreset";
        QTest::newRow("denoise flag") << PresetChange([](Preset &p) { p.denoiseUsed = true; }) << " denoiseUsed";
        QTest::newRow("lut") << PresetChange([](Preset &p) { p.lutPreset.opacity = 3; }) << " lutPreset";
        QTest::newRow("sun rays") << PresetChange([](Preset &p) { p.sunraysPreset.look = 3; }) << " sunraysPreset";
        QTest::newRow("main image") << PresetChange([](Preset &p) { p.mainImg = QImage(); }) << " mainImg";
        QTest::newRow("colouring image") << PresetChange([](Preset &p) { p.coloringImg.fill(Qt::black); }) << " coloringImg";
        // All of these change at once and isEqual() still holds, even with images compared:
        // croppedFileImg and sourceImg are not among the images it looks at.
        QTest::newRow("ignored members") << PresetChange([](Preset &p) {
            p.histogram[2][7] = 5;
            p.histogramChannel = 3;
            p.gpuSharpness = 1;
            p.currentRegion.feather = 1;
            p.currentLabel.text = QStringLiteral("x");
            p.inpaintParams.radius = 5;
            p.rasterized = p.croped = true;
            p.croppedFileImg = QImage();
            p.sourceImg = QImage();
        }) << "";
    }

    void differences()
    {
        QFETCH(PresetChange, change);
        QFETCH(QString, trace);
        const Preset a = busy();
        Preset b = a;
        change(b);
        const bool equal = trace.isEmpty();
        // Compared once silently and once verbosely, since logging must not alter the answer. The
        // catcher is created in between, so its messages come from the verbose run.
        QCOMPARE(a.isEqual(b, true, true, false), equal);
        TestSupport::MessageCatcher catcher;
        QCOMPARE(a.isEqual(b, true, true, true), equal);
        if (!equal) {
            // The difference is the last message, in the comparison colour.
            const QString last = catcher.messages().last();
            // trace begins with a space of its own, so two spaces follow the colour code. As the
            // difference is the last message, no end line follows it.
            QCOMPARE(last, QStringLiteral("\033[38;5;14m ") + trace);
        }
    }

    void modeAndImagesOnRequest()
    {
        const Preset a = busy();
        Preset b = a;
        // busy() has mode 4. The second argument of isEqual() decides whether the 9 counts, and
        // the third whether the missing main image in c does.
        b.mode = 9;
        QVERIFY(a.isEqual(b, false, true));
        QVERIFY(!a.isEqual(b, true, true));
        Preset c = a;
        c.mainImg = QImage();
        QVERIFY(a.isEqual(c, true, false));
        QVERIFY(!a.isEqual(c, true, true));

        // Untouched faces equal an empty face list in both directions.
        Preset faces = a;
        faces.glamourPresets = {GlamourPreset(), GlamourPreset()};
        Preset none = a;
        none.glamourPresets.clear();
        QVERIFY(faces.isEqual(none));
        QVERIFY(none.isEqual(faces));
        // One retouched face is enough to end the equality with an empty list.
        faces.glamourPresets[0].skinTone = 4;
        QVERIFY(!none.isEqual(faces));

        // A longer list is a difference even when it only adds a default region.
        Preset more = a;
        more.graduatedPreset.append(RegionPreset());
        QVERIFY(!a.isEqual(more));
    }

    void prepare()
    {
        Preset p;
        // One factor for each 8-bit level. With 0.5 throughout, exposure +50 gives 63 in the table
        // and the regions' -50 gives -63, so the two directions mirror each other.
        const QVector<float> half(256, 0.5f);
        p.exposure.value = 50;
        p.exposure.up = half;
        p.exposure.down = half;
        p.temp.value = 0;
        // The channels start at 1, so the neutral 127, 127 and 128 expected for value 0 can come
        // only from prepare().
        p.temp.r = p.temp.g = p.temp.b = 1;
        p.colorBalancePreset.light = {200, 100, 50};
        p.colorBalancePreset.dark = {0, 100, 60};

        RegionPreset r;
        r.exposure.value = -50;
        r.exposure.up = half;
        r.exposure.down = half;
        r.temp.value = -100;
        p.spotAdjustmentPreset = {r};
        p.graduatedPreset = {r};
        p.radialPreset = {r};
        p.spotRemovalPreset = {r};
        p.currentRegion = r;

        p.prepare();
        QCOMPARE(p.exposure.lut[10], 63);
        QCOMPARE(int(p.temp.r), 127);
        QCOMPARE(int(p.temp.g), 127);
        QCOMPARE(int(p.temp.b), 128);
        // The range is light minus dark for each channel, in eight bits: 200 - 0 stays 200, 100 -
        // 100 = 0 is raised to 1, and 50 - 60 = -10 wraps to 246.
        QVERIFY(p.colorBalancePreset.range == (rgb8{200, 1, 246}));
        for (const QVector<RegionPreset> *l : {&p.spotAdjustmentPreset, &p.graduatedPreset, &p.radialPreset}) {
            QCOMPARE(l->at(0).exposure.lut[200], -63);
            // -100 moves red and blue apart, from the neutral 127 and 128 to 255 and 54.
            QCOMPARE(int(l->at(0).temp.r), 255);
            QCOMPARE(int(l->at(0).temp.b), 54);
        }
        // Other regions and the working region are left alone.
        QCOMPARE(p.spotRemovalPreset[0].exposure.lut[200], 0);
        QCOMPARE(p.currentRegion.exposure.lut[200], 0);
    }

    void normalViewBackupIsOneObject()
    {
        // The object behind the reference lives on between calls, so the state written here is
        // reset at the end; otherwise later users would meet it.
        Preset &a = normalViewBackup();
        a.state = 2;
        QCOMPARE(normalViewBackup().state, 2);
        QVERIFY(&a == &normalViewBackup());
        a = Preset();
    }

    void metaTypes()
    {
        registerPresetMetaTypes();
        // The second call checks that registering again does no harm.
        registerPresetMetaTypes();
        QVERIFY(QMetaType::type("Effect") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("EffectList") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("ClipartPreset") != QMetaType::UnknownType);

        Effect e;
        e.name = QStringLiteral("Warm");
        e.preset.state = 1;
        // A QVariant can be walked as a sequence once Qt knows the type of the list's elements.
        // The iterable must then report the two effects put in.
        const QVariant list = QVariant::fromValue(EffectList{e, e});
        QVERIFY(list.canConvert<QVariantList>());
        QCOMPARE(list.value<QSequentialIterable>().size(), 2);

        // Queued delivery from another thread, as the catalogue loaders do it.
        Sender sender;
        EffectList received;
        QString clipart;
        QObject receiver;
        // receiver is the context object and belongs to this thread, so the lambdas run here and
        // not in the worker. That is why they may write to local variables without a lock.
        connect(&sender, &Sender::effect, &receiver, [&](Effect x) { received.append(x); }, Qt::QueuedConnection);
        connect(&sender, &Sender::effects, &receiver, [&](EffectList x) { received += x; }, Qt::QueuedConnection);
        connect(&sender, &Sender::clipart, &receiver, [&](ClipartPreset c) { clipart = c.image; }, Qt::QueuedConnection);
        TestSupport::MessageCatcher catcher;
        QThread *worker = QThread::create([&] {
            emit sender.effect(e);
            emit sender.effects({e});
            ClipartPreset c;
            c.image = QStringLiteral("cliparts/a.png");
            emit sender.clipart(c);
        });
        worker->start();
        // wait() returns once all the signals are queued, so the worker can be deleted while the
        // locals it captured by reference still exist. Nothing is delivered yet: QTRY_COMPARE runs
        // the event loop in which the lambdas are called.
        worker->wait();
        delete worker;
        // One effect comes from the single signal and one from the list signal.
        QTRY_COMPARE(received.size(), 2);
        QTRY_COMPARE(clipart, QStringLiteral("cliparts/a.png"));
        QCOMPARE(received[1].name, QStringLiteral("Warm"));
        QCOMPARE(received[1].preset.state, 1);
        // Qt logs a warning with these words and drops the call when it does not know the type of
        // an argument.
        QVERIFY(!catcher.contains(QStringLiteral("Cannot queue")));
    }
};

// Both Sender and TestPreset carry Q_OBJECT in a .cpp file, so their generated code has to be
// pulled in by the .moc include below.
TESSARO_TEST_MAIN(TestPreset)
#include "tst_preset.moc"
