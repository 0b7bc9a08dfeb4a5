/*
 * Checks a tuning panel from three sides: the settings file it loads and saves, the process-wide
 * Tuning values, and the Preset that applyToPreset fills. A test usually writes a settings file
 * through makePanel, moves controls found by object name, and then compares Tuning, the preset,
 * the emitted signals and the calls recorded in the log. The links are replaced by recorders, so
 * what the panel asks for ends up as numbers and sizes and no real work is started. Tuning values
 * and links outlive a single panel, so both are put back around each test, and the working
 * directory is a temporary folder for the whole run.
 */
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <memory>

#include "panels/debugwidget.h"
#include "gui/slider.h"
#include "app/tuning.h"
#include "presets/tuningfile.h"

namespace {

// What the panel asked of the engine and the tools.
struct LinkLog {
    // Sum over the calls: a call with true adds 1 and a call with false adds 100. A total of 2
    // therefore means two calls with true, while one of each would give 101.
    int moved = 0;
    // Encoded like `moved`, with the `read` argument deciding between 1 and 100.
    int precompute = 0;
    // One entry for each request to build masks, holding the size of the image that was passed.
    QVector<QSize> maskImages;
    // The line setting as the integer of its enumerator, with its value, in the order of the
    // calls.
    QVector<QPair<int, double>> guideLines;
};

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the rows of the one
// with the same name plus `_data`. init and cleanup run around every row, not just around every
// function.
class TestDebugWidget : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Restored at the end, because the working directory belongs to the process and not to this
    // object.
    QString previousFolder;
    LinkLog log;
    // Not owned. The link reads it at each call, so a test can open a photo after the panel has
    // been built; null stands for no open photo.
    Preset *openPreset = nullptr;

    // A panel loaded from a file with `content`.
    std::unique_ptr<DebugWidget> makePanel(const TuningFile &content = TuningFile())
    {
        // The relative name lands in the temporary folder made current by initTestCase. It must be
        // written before the panel is constructed, because the panel reads its starting values
        // from it.
        if (!content.save(QStringLiteral("settings.conf")))
            return nullptr;
        auto panel = std::make_unique<DebugWidget>();
        // Cleared after construction, so a test counts only the calls caused by its own steps.
        log = LinkLog();
        return panel;
    }

    // Finds a control by both class and object name, so a spin box asked for as a slider counts as
    // missing. A missing control aborts the whole run with its name, which is why callers use the
    // result without a null test.
    template <typename T> static T *control(DebugWidget &panel, const char *name)
    {
        T *c = panel.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

private slots:
    void initTestCase()
    {
        // On failure QVERIFY leaves the function here, before the working directory is changed.
        QVERIFY(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void cleanupTestCase() { QDir::setCurrent(previousFolder); }

    void init()
    {
        Tuning::restoreInitialValues();
        openPreset = nullptr;
        DebugWidgetLinks &links = debugWidgetLinks();
        // Captures `this` rather than the pointer's present value, so later changes to openPreset
        // are seen.
        links.currentPreset = [this] { return openPreset; };
        links.moved = [this](bool update) { log.moved += update ? 1 : 100; };
        links.precompute = [this](bool read) { log.precompute += read ? 1 : 100; };
        // The face itself is ignored; the number of entries is enough to count how many faces were
        // handled.
        links.createMasks = [this](Face &, const QImage &image) { log.maskImages << image.size(); };
        links.setGuideLine = [this](DebugWidgetLinks::GuideLine which, double value) {
            log.guideLines << qMakePair(int(which), value);
        };
    }
    // Runs after a failed test too. The recorders hold a pointer to this object, so they must not
    // stay installed once it is gone.
    void cleanup()
    {
        resetDebugWidgetLinks();
        Tuning::restoreInitialValues();
    }

    void controlsHaveTheirRanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        // The control name serves twice: as the row title in the test output and as the key for
        // the lookup.
        const auto row = [](const char *name, double min, double max, double step) {
            QTest::newRow(name) << QString::fromLatin1(name) << min << max << step;
        };
        row("hueSliderPos", 0, 359, 1);
        row("hueSpinBoxRange", 0, 179, 1);
        row("hueSliderSmooth", 0, 179, 1);
        row("expSatDbgSlider", -100, 100, 1);
        row("blacksSpinBox_4", 0, 20, 1);
        row("expRadDbgSlider", 0, 200, 1);
        row("gpuSharpnessSpinBox", 0, 100, 1);
        row("thresholdSpinBox", 0.1, 2.0, 0.01);
        row("lookupFactorSpinBox", 0, 100, 0.1);
        row("blendThresholdSpinBox", 0, 1, 0.1);
        row("blendDecaySpinBox", 0, 100, 0.05);
        row("radiusSpinBox", 1, 99999, 1);
        row("blendSizeSpinBox", 0, 9999, 1);
        row("hPower", 0.01, 10, 0.1);
        row("wbRange", 0.01, 1, 0.1);
        row("eShift", 0, 255, 5);
        row("cShift", 0, 250, 5);
        row("eShift_2", 10, 200, 1);
        row("orderWb", 1, 4, 1);
        row("aHdrBlurSlider", 0, 500, 1);
        row("spinBox_21", 0, 100, 1);
        row("hFaceMaskSpinBox", 1, 255, 5);
        row("hpRadiusSpinBox", 1, 100, 1);
        row("scaleEyesMaskSlider", 50, 300, 1);
        row("spinBox_10", 1, 50, 1);
        row("facePlasticK_6", 0.01, 0.90, 0.05);
        row("plasticWrinklesMaskContrastPointSlider", 1, 254, 1);
        row("plasticWrinklesStrengeSB", 0.5, 10, 0.1);
        row("underLineO", 0, 255, 5);
        row("overLineW", 0.05, 5, 0.05);
        row("hLimitSpinBox", 0, 2000, 50);
        row("doubleSpinBox", 0, 1, 0.0001);
        row("spinBox_32", 128, 4096, 8);
    }
    void controlsHaveTheirRanges()
    {
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        auto panel = makePanel();
        QWidget *w = panel->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *s = qobject_cast<QSlider *>(w)) {
            // The panel has to use the program's own Slider class, not a plain QSlider. The row's
            // step is compared for the two spin box kinds only.
            QVERIFY(qobject_cast<Slider *>(s));
            QCOMPARE(s->orientation(), Qt::Horizontal);
            QCOMPARE(double(s->minimum()), minimum);
            QCOMPARE(double(s->maximum()), maximum);
        } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
            QCOMPARE(double(s->minimum()), minimum);
            QCOMPARE(double(s->maximum()), maximum);
            QCOMPARE(double(s->singleStep()), step);
        } else if (auto *s = qobject_cast<QDoubleSpinBox *>(w)) {
            // QDoubleSpinBox rounds its limits to its number of decimals, so a row such as
            // overLineW with a minimum of 0.05 also requires at least two decimals.
            QCOMPARE(s->minimum(), minimum);
            QCOMPARE(s->maximum(), maximum);
            QCOMPARE(s->singleStep(), step);
        } else {
            QFAIL("unexpected control kind");
        }
        // Building the panel must not show it, and it has to be a top-level window of its own.
        QVERIFY(!panel->isVisible());
        QVERIFY(panel->isWindow());
    }

    void seedingDefaults()
    {
        // Before any file: the initial process values.
        QCOMPARE(Tuning::partExpRadius.load(), 0.0f);
        for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
            QCOMPARE(Tuning::autoCorrectOrder[k].load(), k);

        // A file that holds the defaults seeds the defaults.
        auto panel = makePanel(TuningFile::capture(Preset()));
        Preset target;
        // Starts away from the default, so the 30 expected below can only have been written by
        // applyToPreset.
        target.gpuSharpness = 5;
        target.inpaintParams = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
        panel->applyToPreset(target);
        for (const HslPreset &h : target.hsl)
            QVERIFY(h.position == 0 && h.range == 0 && h.smooth == 0);
        for (const PartExpPreset &p : target.partExp)
            QVERIFY(p.level == 0 && p.saturation == 0 && p.compression == 0);
        QVERIFY(target.exposure.upCurve.isEmpty() && target.exposure.up.isEmpty());
        QVERIFY(target.exposure.downCurve.isEmpty() && target.exposure.down.isEmpty());
        QCOMPARE(target.gpuSharpness, 30);
        const InpaintParams &p = target.inpaintParams;
        QCOMPARE(p.patchSize, 12);
        QCOMPARE(p.lookupSize, 16);
        QCOMPARE(p.lookupFactor, 1.9f);
        QCOMPARE(p.lookupIncrement, 1);
        QCOMPARE(p.blendSize, 12);
        QCOMPARE(p.blendThreshold, 0.0f);
        QCOMPARE(p.blendDecay, 0.05f);
        QCOMPARE(p.blendScales, 10);
        QCOMPARE(p.isBlendOuter, 1);
        QCOMPARE(p.radius, 99999);
        QCOMPARE(Tuning::partExpRadius.load(), 0.0f);
        QCOMPARE(Tuning::autoHdrBlur.load(), 30); // the slider shows the value, not its 375
        QCOMPARE(Tuning::skinBlurRadius.load(), 17);
    }

    void seedingKeepsTheUsersValues()
    {
        TuningFile content;
        // Each index gets its own numbers, so a mix-up of ranges or fields shows. Index 3, for
        // example, holds position 120, range 23 and smooth 13.
        for (int i = 0; i < HslPreset::Count; ++i)
            content.hue[i] = {i * 40, 20 + i, 10 + i};
        // The order is level, saturation, compression: index 2 holds 52, -12 and 5. The negative
        // saturation also proves that the sign survives.
        for (int j = 0; j < PartExpPreset::Count; ++j)
            content.partExp[j] = {50 + j, -10 - j, 3 + j};
        content.upCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0)});
        content.up = QVector<float>(256, 0.25f);
        content.downCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0.5), QPointF(1, 0)});
        content.down = QVector<float>(256, 0.5f);
        content.gpuSharpness = 64;
        content.vignettingS = 0.4f;
        content.vignettingH = 0.6f;
        content.vignettingThreshold = 0.5f;
        auto panel = makePanel(content);

        Preset target;
        // Hue, saturation and lightness belong to the user and must come through untouched.
        // Position belongs to the panel: 999 lies outside the slider's 0 to 359 and has to be
        // replaced.
        for (int i = 0; i < HslPreset::Count; ++i) {
            target.hsl[i].hue = i - 4;
            target.hsl[i].saturation = 2 * i;
            target.hsl[i].lightness = -3 * i;
            target.hsl[i].position = 999;
        }
        for (int j = 0; j < PartExpPreset::Count; ++j) {
            // Gives -15, -5, 5 and so on, while the region below holds 7 throughout, so copying
            // values between the picture and its region would be noticed.
            target.partExp[j].value = 10 * j - 15;
            target.currentRegion.partExp[j].value = 7;
        }
        target.exposure.value = 42;
        target.currentRegion.exposure.value = -8;
        target.saturation.value = 12;
        target.mainImg = QImage(4, 4, QImage::Format_RGB888);
        // QImage changes this key when its pixels are modified, so an equal key afterwards shows
        // that the picture was neither replaced nor written to.
        const qint64 imageKey = target.mainImg.cacheKey();

        panel->applyToPreset(target);
        for (int i = 0; i < HslPreset::Count; ++i) {
            QCOMPARE(target.hsl[i].hue, i - 4);
            QCOMPARE(target.hsl[i].saturation, 2 * i);
            QCOMPARE(target.hsl[i].lightness, -3 * i);
            QCOMPARE(target.hsl[i].position, i * 40);
            QCOMPARE(target.hsl[i].range, 20 + i);
            QCOMPARE(target.hsl[i].smooth, 10 + i);
        }
        // The panel's ranges go to the whole picture and to the current region alike.
        for (const PartExpPreset *parts : {target.partExp, target.currentRegion.partExp}) {
            for (int j = 0; j < PartExpPreset::Count; ++j) {
                QCOMPARE(parts[j].level, 50 + j);
                QCOMPARE(parts[j].saturation, -10 - j);
                QCOMPARE(parts[j].compression, 3 + j);
            }
        }
        for (int j = 0; j < PartExpPreset::Count; ++j) {
            QCOMPARE(target.partExp[j].value, 10 * j - 15);
            QCOMPARE(target.currentRegion.partExp[j].value, 7);
        }
        // Curve points and their 256-entry tables are both copied, again to the picture and to the
        // region.
        for (const ExposurePreset *e : {&target.exposure, &target.currentRegion.exposure}) {
            QCOMPARE(e->up, content.up);
            QCOMPARE(e->down, content.down);
            QCOMPARE(e->upCurve, content.upCurve);
            QCOMPARE(e->downCurve, content.downCurve);
        }
        QCOMPARE(target.exposure.value, 42);
        QCOMPARE(target.currentRegion.exposure.value, -8);
        QCOMPARE(target.saturation.value, 12);
        QCOMPARE(target.gpuSharpness, 64);
        QCOMPARE(target.vignettingPreset.threshold, 0.5f);
        QCOMPARE(target.mainImg.cacheKey(), imageKey);
    }

    void firstSeedingTakesThePageBoundValues()
    {
        auto panel = makePanel();
        // Loading the file leaves these at their initial process values, although the controls
        // already hold others. The first applyToPreset is what carries them over.
        QCOMPARE(Tuning::autoSkyColorBlur.load(), 0);
        QCOMPARE(Tuning::autoSkyMaskBlur.load(), 0);
        QCOMPARE(Tuning::facePlasticK[4].load(), 0.0f);
        QCOMPARE(Tuning::eyePlasticK[1].load(), 0.0f);
        Preset target;
        panel->applyToPreset(target);
        QCOMPARE(Tuning::autoSkyColorBlur.load(), 10);
        QCOMPARE(Tuning::autoSkyMaskBlur.load(), 20);
        QCOMPARE(Tuning::facePlasticK[4].load(), 0.13f);
        QCOMPARE(Tuning::facePlasticK[6].load(), 0.02f);
        QCOMPARE(Tuning::eyePlasticK[1].load(), 0.25f);
        QCOMPARE(Tuning::autoHdrCoefficient.load(), 20);
        QCOMPARE(Tuning::autoVibranceCoefficient.load(), 25);
        QCOMPARE(Tuning::showEyesShadowMask.load(), false);

        control<QCheckBox>(*panel, "gShowEyesMask_2")->setChecked(true);
        control<QSlider>(*panel, "aSkyMaskSlider")->setValue(33);
        QCOMPARE(Tuning::autoSkyMaskBlur.load(), 20); // only a seeding takes them
        // The second seeding picks up both edits made above, so the copy happens at every call and
        // not just at the first.
        panel->applyToPreset(target);
        QCOMPARE(Tuning::showEyesShadowMask.load(), true);
        QCOMPARE(Tuning::autoSkyMaskBlur.load(), 33);
    }

    void orderSpinBoxesStoreOneLess_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("slot");
        QTest::newRow("tones") << "orderPartExp" << 0;
        QTest::newRow("exposure") << "orderExposure" << 1;
        QTest::newRow("contrast") << "orderContrast" << 2;
        QTest::newRow("white balance") << "orderWb" << 3;
    }
    void orderSpinBoxesStoreOneLess()
    {
        QFETCH(QString, name);
        QFETCH(int, slot);
        auto panel = makePanel();
        auto *spin = panel->findChild<QSpinBox *>(name);
        QVERIFY(spin);
        // The boxes count from 1 and the stored order from 0, so slot 0 shows 1 and slot 3 shows
        // 4.
        QCOMPARE(spin->value(), slot + 1);
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        // The contrast box already shows 3, and setting the same value again would emit no signal.
        // It therefore goes to 1 and stores 0, while the other boxes go to 3 and store 2.
        spin->setValue(slot == 2 ? 1 : 3);
        QCOMPARE(Tuning::autoCorrectOrder[slot].load(), slot == 2 ? 0 : 2);
    }

    void orderFromTheFileIsShownAndKept()
    {
        TuningFile content;
        // The first slot shows 3 + 1 = 4 and the last 0 + 1 = 1. Filling the boxes must not
        // disturb the stored order, which the loop below reads back as 3, 2, 1, 0.
        const qint32 reversed[4] = {3, 2, 1, 0};
        std::copy(reversed, reversed + 4, content.autoCorrectOrder);
        auto panel = makePanel(content);
        QCOMPARE(control<QSpinBox>(*panel, "orderPartExp")->value(), 4);
        QCOMPARE(control<QSpinBox>(*panel, "orderWb")->value(), 1);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(Tuning::autoCorrectOrder[k].load(), 3 - k);
    }

    void libValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        // The mask size is stored as a multiple of 8, rounded down: 517 / 8 gives 64 whole blocks,
        // and 64 * 8 = 512. In the same way 135 becomes 16 * 8 = 128, while 520 is already 65 * 8.
        QTest::newRow("scratches mask rounds down") << "spinBox_32" << 517 << 512;
        QTest::newRow("scratches mask on a block") << "spinBox_32" << 520 << 520;
        QTest::newRow("scratches mask one below") << "spinBox_32" << 135 << 128;
        QTest::newRow("maximum image size") << "spinBox_33" << 777 << 777;
    }
    void libValues()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(int, stored);
        auto panel = makePanel();
        auto *spin = panel->findChild<QSpinBox *>(name);
        QVERIFY(spin);
        // Disabling a control only blocks user input. setValue from code still changes it and
        // signals, so the connection can be tested.
        QVERIFY(!spin->isEnabled());
        spin->setValue(value);
        QCOMPARE(name == "spinBox_32" ? Tuning::restoreScratchesMask.load() : Tuning::restoreMaxImageSize.load(),
                 stored);
        control<QDoubleSpinBox>(*panel, "doubleSpinBox")->setValue(0.0123);
        QCOMPARE(Tuning::busyProgressRate.load(), 0.0123);
        // The render factor goes nowhere.
        control<QSpinBox>(*panel, "spinBox_31")->setValue(40);
        // Only the spinBox_33 row has moved this value. In the other rows it must still be 1024,
        // so a render factor of 40 written here would be caught.
        QCOMPARE(Tuning::restoreMaxImageSize.load(), name == "spinBox_33" ? 777 : 1024);
    }

    void radiusFromTheFileIsTruncated()
    {
        TuningFile content;
        content.partExpRadius = 12.9f;
        auto panel = makePanel(content);
        // Loading keeps the fraction in Tuning, but the slider holds whole numbers and shows 12.
        // The next applyToPreset writes the slider's number back, and 12.9 becomes 12.0.
        QCOMPARE(Tuning::partExpRadius.load(), 12.9f);
        QCOMPARE(control<QSlider>(*panel, "expRadDbgSlider")->value(), 12);
        Preset target;
        panel->applyToPreset(target);
        QCOMPARE(Tuning::partExpRadius.load(), 12.0f);
    }

    void blendModes_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("normal") << 0 << "Normal";
        QTest::newRow("multiply") << 13 << "Multiply";
        QTest::newRow("soft light") << 21 << "Soft light";
        QTest::newRow("exclusion") << 23 << "Exclusion";
        // Mode 5 is not among the panel's modes, so the box falls back to its first entry and the
        // next seeding stores 0 in place of 5.
        QTest::newRow("not a listed mode") << 5 << "Normal";
    }
    void blendModes()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        TuningFile content;
        content.skinToneBlendMode = stored;
        auto panel = makePanel(content);
        // The numbers have a gap after 0, so a box index is not a mode. Multiply sits at index 1
        // but stands for 13, and this list translates between the two; its order must match the
        // box entries.
        QCOMPARE(panel->compositionModes,
                 (QVector<qint32>{0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
        auto *tone = control<QComboBox>(*panel, "skinToneBlendModeComboBox");
        auto *blur = control<QComboBox>(*panel, "skinBlurBlendModeComboBox");
        QCOMPARE(tone->currentText(), shown);
        QCOMPARE(blur->count(), 12);

        QSignalSpy changed(panel.get(), &DebugWidget::valueChanged);
        blur->setCurrentIndex(blur->findText(QStringLiteral("Multiply")));
        QCOMPARE(changed.count(), 1);
        Preset target;
        panel->applyToPreset(target);
        QCOMPARE(Tuning::skinBlurBlendMode.load(), 13);
        QCOMPARE(Tuning::skinToneBlendMode.load(), shown == "Normal" ? 0 : stored);
    }

    void wrinkleValuesWaitForTheirControls()
    {
        auto panel = makePanel();
        // The controls and Tuning differ after loading, 2.0 against 3.0 and 18 against 19. That
        // gap is what makes it visible when the controls are copied.
        QCOMPARE(control<QDoubleSpinBox>(*panel, "plasticWrinklesStrengeSB")->value(), 2.0);
        QCOMPARE(control<QSlider>(*panel, "plasticWrinklesImageBlurRadiusSlider")->value(), 18);
        QCOMPARE(Tuning::wrinklesStrength.load(), 3.0f);
        QCOMPARE(Tuning::wrinklesImageBlurRadius.load(), 19);

        // The image blur alone changes nothing.
        control<QSlider>(*panel, "plasticWrinklesImageBlurRadiusSlider")->setValue(30);
        Preset target;
        panel->applyToPreset(target);
        QCOMPARE(Tuning::wrinklesImageBlurRadius.load(), 19);
        QCOMPARE(log.moved, 0);

        // Moving this one slider copies the whole group: the strength drops to the box's 2.0 and
        // the blur takes the 30 set earlier. The log then holds a single call with true.
        control<QSlider>(*panel, "plasticWrinklesMaskRangeSlider")->setValue(40);
        QCOMPARE(Tuning::wrinklesMaskRange.load(), 40);
        QCOMPARE(Tuning::wrinklesStrength.load(), 2.0f);
        QCOMPARE(Tuning::wrinklesImageBlurRadius.load(), 30);
        QCOMPARE(Tuning::wrinklesMaskPower.load(), 7);
        QCOMPARE(log.moved, 1);

        control<QCheckBox>(*panel, "wrinklesShowMaskCB")->setChecked(true);
        QCOMPARE(Tuning::wrinklesShowMask.load(), true);
        QCOMPARE(log.moved, 2);
    }

    void updateControlsSignalsNothingButPrecompute()
    {
        auto panel = makePanel();
        QSignalSpy changed(panel.get(), &DebugWidget::valueChanged);
        openPreset = new Preset;
        openPreset->glamourPresets.resize(1);
        // Takes ownership of the preset, so it is freed however the test ends; openPreset merely
        // points to it.
        std::unique_ptr<Preset> owner(openPreset);

        // Values that every control shows differently from now.
        Tuning::partExpRadius = 33.0f;
        Tuning::blurEyesMask = 5;
        Tuning::faceMaskH = 100;
        Tuning::skinBlurRadius = 3;
        Tuning::showFrame = true;
        Tuning::tonesWhitesPower = 20.0f; // beyond the box's 10
        Tuning::exposureShift = 40;
        Preset source;
        source.gpuSharpness = 70;
        source.hsl[0].range = 90;
        source.autoImprove.hdrValue = 55;
        panel->updateControls(source);

        QCOMPARE(changed.count(), 0);
        // A value of 1 here and on the next line means exactly one call each, both made with true.
        QCOMPARE(log.precompute, 1);
        QCOMPARE(log.moved, 1);
        // Controls for the face masks were set by updateControls, yet that must not start a
        // rebuild as a change by hand does.
        QVERIFY(log.maskImages.isEmpty());
        QCOMPARE(control<QSlider>(*panel, "blurEyesMaskSlider")->value(), 5);
        QCOMPARE(control<QSpinBox>(*panel, "spinBox")->value(), 5);
        QCOMPARE(control<QSlider>(*panel, "hueSliderRange")->value(), 90);
        QCOMPARE(control<QSlider>(*panel, "aHdrSlider")->value(), 55);
        QCOMPARE(control<QDoubleSpinBox>(*panel, "wPower")->value(), 10.0);
        // updateAuto did not run: the clamped control has not been copied back.
        QCOMPARE(Tuning::tonesWhitesPower.load(), 20.0f);
        QCOMPARE(Tuning::exposureShift.load(), 40);

        // Afterwards the panel signals again.
        control<QSlider>(*panel, "gpuSharpnessDbgSlider")->setValue(71);
        QCOMPARE(changed.count(), 1);
        // Editing one box on this page copies all of it, so the clamped 10 of the untouched wPower
        // box now replaces the 20 in Tuning.
        control<QSpinBox>(*panel, "eShift")->setValue(45);
        QCOMPARE(Tuning::exposureShift.load(), 45);
        QCOMPARE(Tuning::tonesWhitesPower.load(), 10.0f);
    }

    void updateAutoCopiesThePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tuning");
        QTest::newRow("whites power") << "wPower" << 2.5 << "tonesWhitesPower";
        QTest::newRow("blacks shift") << "bShift" << 35.0 << "tonesBlacksShift";
        QTest::newRow("highlights shift") << "hShift" << 65.0 << "tonesHighlightsShift";
        QTest::newRow("shadows power") << "sPower" << 0.25 << "tonesShadowsPower";
        QTest::newRow("tint power") << "tintPower" << 1.5 << "wbTintPower";
        QTest::newRow("temp power") << "tempPower" << 3.0 << "wbTempPower";
        QTest::newRow("white balance range") << "wbRange" << 0.75 << "whiteBalanceRange";
        // This row and the next reach the same stored value, once through the slider and once
        // through its spin box.
        QTest::newRow("colour balance range") << "cbRangeSlider" << 120.0 << "colorBalanceRange";
        QTest::newRow("colour balance box") << "eShift_2" << 150.0 << "colorBalanceRange";
        QTest::newRow("exposure power") << "ePower" << 0.5 << "exposurePower";
        QTest::newRow("exposure shift") << "eShift" << 200.0 << "exposureShift";
        QTest::newRow("contrast power") << "cPower" << 4.0 << "contrastPower";
        QTest::newRow("contrast shift") << "cShift" << 100.0 << "contrastShift";
    }
    void updateAutoCopiesThePage()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(QString, tuning);
        auto panel = makePanel();
        QWidget *w = panel->findChild<QWidget *>(name);
        QVERIFY(w);
        if (auto *s = qobject_cast<QDoubleSpinBox *>(w))
            s->setValue(value);
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            s->setValue(int(value));
        else if (auto *s = qobject_cast<QSlider *>(w))
            s->setValue(int(value));
        // Must be built after the control was moved, since it takes a snapshot of the values.
        const QMap<QString, double> values = {
            {"tonesWhitesPower", Tuning::tonesWhitesPower},   {"tonesBlacksShift", Tuning::tonesBlacksShift},
            {"tonesHighlightsShift", Tuning::tonesHighlightsShift},
            {"tonesShadowsPower", Tuning::tonesShadowsPower}, {"wbTintPower", Tuning::wbTintPower},
            {"wbTempPower", Tuning::wbTempPower},             {"whiteBalanceRange", Tuning::whiteBalanceRange},
            {"colorBalanceRange", Tuning::colorBalanceRange}, {"exposurePower", Tuning::exposurePower},
            {"exposureShift", Tuning::exposureShift},         {"contrastPower", Tuning::contrastPower},
            {"contrastShift", Tuning::contrastShift}};
        // The expectation passes through float, the precision of the stored powers. A key absent
        // from the map would yield 0, which no row expects, so a misspelt name fails.
        QCOMPARE(values.value(tuning), double(float(value)));
    }

    void faceMasksNeedAnOpenPhoto()
    {
        auto panel = makePanel();
        QSignalSpy changed(panel.get(), &DebugWidget::valueChanged);
        auto *eyes = control<QSlider>(*panel, "blurEyesMaskSlider");
        auto *light = control<QSpinBox>(*panel, "lFaceMaskSpinBox");

        // No photo: nothing copied, nothing rebuilt.
        eyes->setValue(40);
        light->setValue(80);
        QCOMPARE(Tuning::blurEyesMask.load(), 18);
        QCOMPARE(Tuning::faceMaskL.load(), 30);
        QCOMPARE(changed.count(), 0);

        Preset current;
        current.mainImg = QImage(40, 30, QImage::Format_RGB888);
        // Two faces, hence the two entries of 40 by 30 expected in the log.
        current.glamourPresets.resize(2);
        openPreset = &current;
        // One move copies the whole group: the earlier 40 and 80 arrive together with the 150,
        // while the H value keeps its 30. The panel signals once for the move, not once per face.
        control<QSlider>(*panel, "scaleUnderNoseMaskSlider")->setValue(150);
        QCOMPARE(Tuning::blurEyesMask.load(), 40);
        QCOMPARE(Tuning::scaleUnderNoseMask.load(), 150);
        QCOMPARE(Tuning::faceMaskL.load(), 80);
        QCOMPARE(Tuning::faceMaskH.load(), 30);
        QCOMPARE(log.maskImages, (QVector<QSize>{QSize(40, 30), QSize(40, 30)}));
        QCOMPARE(changed.count(), 1);
    }

    void hueAndPartChoices()
    {
        TuningFile content;
        // Position, range and smooth, in that order. Only this range is filled, so seeing 120 and
        // 30 proves that the box index selects the matching entry.
        content.hue[3] = {120, 45, 30};
        content.partExp[2] = {60, -40, 8};
        auto panel = makePanel(content);
        auto *hueBox = control<QComboBox>(*panel, "hueComboBox");
        auto *pos = control<QSlider>(*panel, "hueSliderPos");
        QCOMPARE(hueBox->count(), 8);
        QCOMPARE(hueBox->itemText(6), QStringLiteral("purpules"));
        QCOMPARE(hueBox->currentIndex(), 0);

        // An edit that no seeding took is dropped when another range is chosen.
        pos->setValue(200);
        hueBox->setCurrentIndex(3);
        QCOMPARE(pos->value(), 120);
        QCOMPARE(control<QSlider>(*panel, "hueSliderSmooth")->value(), 30);
        hueBox->setCurrentIndex(0);
        QCOMPARE(pos->value(), 0);

        // Seeded edits stay with their range.
        hueBox->setCurrentIndex(3);
        pos->setValue(130);
        Preset target;
        // This call commits the 130 to range 3. Without it the switch below would discard the
        // edit, as it did with the 200 above.
        panel->applyToPreset(target);
        hueBox->setCurrentIndex(1);
        QCOMPARE(pos->value(), 0);
        hueBox->setCurrentIndex(3);
        QCOMPARE(pos->value(), 130);

        auto *partBox = control<QComboBox>(*panel, "partExpComboBox");
        QCOMPARE(partBox->itemText(3), QStringLiteral("Blacks"));
        partBox->setCurrentIndex(2);
        QCOMPARE(control<QSlider>(*panel, "expLevelDbgSlider")->value(), 60);
        QCOMPARE(control<QSlider>(*panel, "expSatDbgSlider")->value(), -40);
        QCOMPARE(control<QSpinBox>(*panel, "blacksSpinBox_4")->value(), 8);
    }

    void allHueRangesAreSaved()
    {
        TuningFile content;
        // With eight ranges the positions run from 0 to 315, inside the slider's limit of 359, so
        // no value is clamped on loading.
        for (int i = 0; i < HslPreset::Count; ++i)
            content.hue[i] = {i * 45, i + 1, i};
        auto panel = makePanel(content);
        control<QComboBox>(*panel, "hueComboBox")->setCurrentIndex(5);
        control<QSlider>(*panel, "hueSliderRange")->setValue(99);
        // No applyToPreset came before, so save itself has to collect the 99 from the visible
        // range. The other ranges are not on show and must be written from what was loaded.
        panel->save();
        QFile file(QStringLiteral("settings.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TuningFile back;
        QCOMPARE(TuningFile::read(file, back), TuningFile::ReadResult::Ok);
        for (int i = 0; i < HslPreset::Count; ++i) {
            QCOMPARE(back.hue[i].position, i * 45);
            // Only range 5 was edited; its 99 replaces the loaded 6, and the rest keep i + 1.
            QCOMPARE(back.hue[i].range, i == 5 ? 99 : i + 1);
        }
    }

    void historyAndHdr()
    {
        auto panel = makePanel();
        QCOMPARE(panel->historyLimit(), 800);
        // The limit follows the box at once, with no seeding or saving in between.
        control<QSpinBox>(*panel, "hLimitSpinBox")->setValue(1250);
        QCOMPARE(panel->historyLimit(), 1250);
        QCOMPARE(control<QSpinBox>(*panel, "hLimitSpinBox")->suffix(), QStringLiteral(" mb"));
        panel->setHistoryUsage(437);
        panel->setHistoryComputeTime(12);
        QCOMPARE(control<QLabel>(*panel, "hUsageLabel")->text(), QStringLiteral("437 mb"));
        QCOMPARE(control<QLabel>(*panel, "hComputeHistoryTimeLabel")->text(), QStringLiteral("12 ms"));

        QSignalSpy changed(panel.get(), &DebugWidget::valueChanged);
        auto *hdr = control<QSlider>(*panel, "aHdrSlider");
        hdr->setValue(40);
        QCOMPARE(changed.count(), 1);
        // Resetting acts like an edit by hand: going from 40 to 0 emits valueChanged once more.
        panel->resetHdrSlider();
        QCOMPARE(hdr->value(), 0);
        QCOMPARE(changed.count(), 2);
        panel->resetHdrSlider(); // already 0: no change to report
        QCOMPARE(changed.count(), 2);
    }

    void guideLinesGoToTheFilterTools()
    {
        auto panel = makePanel();
        control<QDoubleSpinBox>(*panel, "underLineW")->setValue(3.1);
        control<QSpinBox>(*panel, "overLineO")->setValue(100);
        QCOMPARE(log.guideLines.size(), 2);
        QCOMPARE(log.guideLines[0].first, int(DebugWidgetLinks::GuideLine::UnderWidth));
        // The value passes through a float on its way, and 3.1f widened to double is about
        // 3.0999999. Comparing with plain 3.1 would fail, since QCOMPARE tolerates far smaller
        // differences for doubles.
        QCOMPARE(log.guideLines[0].second, double(3.1f));
        QCOMPARE(log.guideLines[1].first, int(DebugWidgetLinks::GuideLine::OverOpacity));
        QCOMPARE(log.guideLines[1].second, 100.0);
        // Each of the two line edits also asks for one update with true.
        QCOMPARE(log.moved, 2);
    }
};

TESSARO_TEST_MAIN(TestDebugWidget)
#include "tst_debugwidget.moc"
