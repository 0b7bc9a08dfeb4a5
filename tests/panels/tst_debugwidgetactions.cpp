/*
 * Drives a real DebugWidget by moving its sliders and clicking its buttons, then checks the open
 * document's preset, the Tuning values and the number of signals sent. init() builds a fresh panel
 * for each test, links it to the shared Engine and puts recorders into debugWidgetLinks();
 * cleanup() disconnects the counters and closes the documents. Several tests click a button and
 * then repeat its steps by hand on a copy of the source image, so the expected numbers come from
 * the analysis functions themselves. openScene() has to precede a click that should analyse
 * something, and resetSpies() belongs after the setup, so that the counts cover the click alone.
 */
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include <memory>

#include "shell/enginelinks.h"
#include "../engine/enginefixture.h"
#include "algorithms/autocorrection.h"
#include "app/tuning.h"
#include "presets/tuningfile.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/splineviewer.h"
#include "panels/debugwidget.h"
#include "render/blur.h"

using EngineFixture::closeAllDocuments;

namespace {

// A blue sky over a warm, darker ground with some texture, so every analysis has work to do.
QImage scene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // RGB888 holds three bytes per pixel, red first, so column x starts at byte 3 * x of
            // its row. scanLine() takes care of the padding at the row ends.
            uchar *p = image.scanLine(y) + 3 * x;
            // Blocks of 7 by 5 pixels cycle through 0, 12 and 24: at x = 7, y = 5 the sum is 1 + 1
            // = 2, which gives 24.
            const int ripple = ((x / 7 + y / 5) % 3) * 12;
            if (y < height / 2) {
                p[0] = uchar(140 + ripple);
                p[1] = uchar(165 + ripple);
                // Blue stays at 210 while red reaches at most 164 and green 189, so the upper half
                // remains blue under the ripple.
                p[2] = uchar(210);
            } else {
                // The sums fit a byte without clamping: red reaches at most 90 + 79 + 24 = 193,
                // and blue in the last row of a 120-line image is 40 + 29 = 69.
                p[0] = uchar(90 + (x * 80) / width + ripple);
                p[1] = uchar(60 + ripple);
                p[2] = uchar(40 + (y * 30) / height);
            }
        }
    return image;
}

// The values the analyses write, to compare edit states.
QVector<int> analysed(const Preset &p)
{
    // One flat list lets a single QCOMPARE cover these eight values and one more per partExp
    // entry. The order is fixed, so two lists match only if the presets agree value by value,
    // including values that the tested step should have left alone.
    QVector<int> values{p.exposure.value, p.contrast.value, p.vibrance.value, p.temp.value, p.tintPreset.value,
                        p.autoImprove.hdrValue, p.autoImprove.skySaturation, p.autoImprove.skyLightness};
    for (const PartExpPreset &part : p.partExp)
        values << part.value;
    return values;
}

// Repeats the panel's own preparation of the source. The aspect ratio is ignored on purpose: a 160
// x 120 scene is stretched to a 768 x 768 square, and a copy that kept its shape would give the
// analyses other pixels and other results.
QImage copyOf(const QImage &source)
{
    // Smooth scaling may hand back a 32-bit image, so the result is converted to the three-byte
    // layout again.
    return source.scaled(768, 768, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// A click on the box's indicator, where the style puts it: the middle of the widget can lie
// beyond its text, outside the part that takes clicks, depending on the platform's fonts.
void clickBox(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    // initFrom() fills in only what any widget has, such as rectangle and state. The text belongs
    // to the button and is added by hand.
    option.text = box->text();
    // The rectangle comes back in the box's own coordinates, which is what mouseClick() expects,
    // so no mapping is needed.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Finds the windows a click has opened without a pointer from the panel: visible labels that have
// no parent. The order of topLevelWidgets() is unspecified, so callers with several windows must
// not rely on positions in the list.
QList<QLabel *> previewWindows()
{
    QList<QLabel *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *label = qobject_cast<QLabel *>(w))
            if (!label->parent() && label->isVisible())
                found << label;
    return found;
}

} // namespace

// The engine and the Tuning values outlive a single test, while the panel, the spies and the
// counters are made anew in init(). Anything a test leaves in the shared part has to be undone in
// cleanup() or at the start of init().
class TestDebugWidgetActions : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Kept so that the working directory can leave the temporary folder before that folder is
    // removed; some platforms refuse to delete the current directory.
    QString previousFolder;
    std::unique_ptr<DebugWidget> panel;
    // Watches the panel's own valueChanged, and is replaced together with the panel it listens to.
    std::unique_ptr<QSignalSpy> changed;
    // Emissions of the engine's setPreset and readPreset (one per compute).
    struct Counter {
        // count() and clear() carry the names QSignalSpy uses, so tests and resetSpies() treat the
        // counters and the spy alike.
        int n = 0;
        int count() const { return n; }
        void clear() { n = 0; }
    };
    std::unique_ptr<Counter> presets;
    std::unique_ptr<Counter> computes;
    // Receiver of the counting lambdas. Naming it in one disconnect() call removes them together,
    // without touching the engine's other connections.
    QObject context;
    // One size per createMasks call, in call order.
    QVector<QSize> maskImages;
    // Log of precompute calls, written as text so that a test can record the circumstances of a
    // call along with the call.
    QStringList order;

    Engine *engine() const { return Engine::instance(); }

    // findChild() matches both type and object name, so a renamed control and one of another class
    // both end here. qFatal() aborts the run, which means callers get a valid pointer and need no
    // check.
    template <typename T = QWidget> T *control(const char *name)
    {
        T *c = panel->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }

    // The initial exposure of 7 is a marker: a run that starts again from initialPreset carries
    // the 7, while one that starts from some other preset would not. The source and the preset's
    // main image share one scene.
    Document *openScene(QSize size = QSize(160, 120))
    {
        Document *doc = EngineFixture::openDocument();
        doc->images[DocumentImage::Source] = scene(size.width(), size.height());
        doc->preset.mainImg = doc->images[DocumentImage::Source];
        doc->initialPreset.exposure.value = 7;
        return doc;
    }

    // Call this after the sliders and boxes are in place, because moving them may emit signals of
    // its own that would be added to those of the click.
    void resetSpies()
    {
        changed->clear();
        presets->clear();
        computes->clear();
    }

private slots:
    // The settings file is named by a relative path, so entering the temporary folder first makes
    // the tests read and write a private copy. The engine is created here, ahead of init(),
    // because its links would otherwise replace the recorders that init() installs.
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        QVERIFY(QFile::copy(QStringLiteral(TEST_BIN_DIR "/settings.conf"), QStringLiteral("settings.conf")));
        engine(); // installs its links to the panel first
    }
    void cleanupTestCase() { QDir::setCurrent(previousFolder); }

    void init()
    {
        // Tuning values are global, so a value stored by one test would reach the next panel
        // unless they are put back before it is built.
        Tuning::restoreInitialValues();
        debugWidgetLinks().precompute = [this](bool) { order << QStringLiteral("precompute"); };
        panel.reset(new DebugWidget);
        EngineLinks::tuning(engine(), panel.get());
        changed.reset(new QSignalSpy(panel.get(), &DebugWidget::valueChanged));
        presets.reset(new Counter);
        computes.reset(new Counter);
        // The lambda reaches the counter through this->presets at the time of the signal, so the
        // counter must exist for as long as the connection does; cleanup() disconnects first and
        // frees afterwards.
        connect(engine(), &Engine::setPreset, &context, [this](Preset) { ++presets->n; });
        connect(engine(), &Engine::readPreset, &context, [this](Preset &) { ++computes->n; });
        maskImages.clear();
        // Drops what building and linking the panel may have logged, so each test starts with an
        // empty log.
        order.clear();
        // Records the size and does no work on the face, so the mask test sees how often and with
        // which image the link is called.
        debugWidgetLinks().createMasks = [this](Face &, const QImage &image) { maskImages << image.size(); };
    }
    void cleanup()
    {
        // The list is complete before the first window closes, so closing cannot disturb the loop.
        for (QLabel *label : previewWindows())
            label->close();
        closeAllDocuments();
        // Has to come before the counters are reset: the engine lives on, and a later emission
        // would go through an empty pointer.
        engine()->disconnect(&context);
        changed.reset();
        presets.reset();
        computes.reset();
        panel.reset();
        // A function that does nothing takes the recorder's place, so a call between tests stays
        // valid but leaves maskImages alone.
        debugWidgetLinks().createMasks = [](Face &, const QImage &) {};
        Tuning::restoreInitialValues();
    }

    void windowAndPages()
    {
        QCOMPARE(panel->windowTitle(), QStringLiteral("Debug"));
        QCOMPARE(panel->size(), QSize(735, 727));
        QVERIFY(panel->isWindow());
        QVERIFY(!panel->isVisible());
        // Fourteen pages make 13 the last index, so the panel opens on its last page. Object names
        // count from one where indexes count from zero, which is why index 1 is tab_2.
        auto *tabs = control<QTabWidget>("debugSettingsTabWidget");
        QCOMPARE(tabs->count(), 14);
        QCOMPARE(tabs->currentIndex(), 13);
        QCOMPARE(tabs->tabText(13), QStringLiteral("Lib"));
        QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_2"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Exp"));
        QVERIFY(tabs->widget(1)->findChild<SplineViewer *>(QStringLiteral("splineViewer")));
        QCOMPARE(control<QComboBox>("ExpComboBox")->count(), 2);
        for (const char *name : {"hueSpinBoxPos", "hueSpinBoxSmooth", "orderWb"})
            QCOMPARE(control<QSpinBox>(name)->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(button("aFullAutoButton")->text(), QStringLiteral("F U L L    A U T O"));
        QCOMPARE(button("createWrinklesMaskButton")->text(), QStringLiteral("Построить маску"));
        QCOMPARE(button("resetButton")->text(), QStringLiteral("Reset to last state"));
        for (const char *name : {"aPortraitCheckBox", "aCurvesCheckBox", "aHdrCheckBox", "aExposureCheckBox",
                                 "aContrastCheckBox", "aVibranceCheckBox", "aSkyCheckBox"})
            QVERIFY2(control<QCheckBox>(name)->isChecked(), name);
    }

    void noDocumentChangesNothing()
    {
        // The sliders are moved away first, and the tuning values are read afterwards. A button
        // that copied its slider into Tuning before looking for a document would therefore show up
        // as a difference below.
        control<QSlider>("aCoefficientSlider")->setValue(77);
        control<QSlider>("aSkyColorSlider")->setValue(55);
        control<QSlider>("aExpCoefficientSlider")->setValue(66);
        const int hdrCoefficient = Tuning::autoHdrCoefficient;
        const int skyBlur = Tuning::autoSkyColorBlur;
        const int expCoefficient = Tuning::autoExposureCoefficient;
        resetSpies();
        for (const char *name : {"toneButton", "exposureButton", "contrastButton", "wbButton", "aHdrButton",
                                 "aContrastButton", "aVibranceButton", "aVibranceButton_2", "aSkyButton",
                                 "aSkyButton_2", "aExpButton", "aFullAutoButton", "createWrinklesMaskButton"})
            QTest::mouseClick(button(name), Qt::LeftButton);
        // load() yields a plain int, so both sides of the comparison have the same type.
        QCOMPARE(Tuning::autoHdrCoefficient.load(), hdrCoefficient);
        QCOMPARE(Tuning::autoSkyColorBlur.load(), skyBlur);
        QCOMPARE(Tuning::autoExposureCoefficient.load(), expCoefficient);
        QCOMPARE(changed->count(), 0);
        QCOMPARE(presets->count(), 0);
        QCOMPARE(computes->count(), 0);
        QVERIFY(previewWindows().isEmpty());
        QVERIFY(maskImages.isEmpty());
    }

    void hdrAutoSetsTheSliderSilently()
    {
        Document *doc = openScene();
        control<QSlider>("aCoefficientSlider")->setValue(80);
        control<QSlider>("aShiftSlider")->setValue(30);
        resetSpies();
        QTest::mouseClick(button("aHdrButton"), Qt::LeftButton);

        QImage copy = copyOf(doc->images[DocumentImage::Source]);
        // Source and target are the same image: the blur works in place. The radius of 20 has to
        // match the one the button uses.
        blurImage(copy, copy, 20);
        Preset expected;
        // Computed after the click, when Tuning already holds 80 and 30, so both runs work under
        // the same tuning.
        autoDynamicRange(copy, &expected);
        QCOMPARE(doc->preset.autoImprove.hdrValue, expected.autoImprove.hdrValue);
        QCOMPARE(control<QSlider>("aHdrSlider")->value(), expected.autoImprove.hdrValue);
        QCOMPARE(Tuning::autoHdrCoefficient.load(), 80);
        QCOMPARE(Tuning::autoHdrShift.load(), 30);
        // Exactly one of each is the point of the test: if moving aHdrSlider to the result were
        // treated like a move by the user, a second signal would follow.
        QCOMPARE(changed->count(), 1);
        QCOMPARE(presets->count(), 1);
    }

    void singleAnalysisButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blurred");
        QTest::addColumn<int>("step"); // 0 contrast, 1 vibrance, 2 exposure
        QTest::newRow("contrast") << "aContrastButton" << true << 0;
        QTest::newRow("vibrance") << "aVibranceButton" << true << 1;
        // Exposure is analysed on the copy without the blur, unlike the two rows above.
        QTest::newRow("exposure") << "aExpButton" << false << 2;
    }
    void singleAnalysisButtons()
    {
        QFETCH(QString, name);
        QFETCH(bool, blurred);
        QFETCH(int, step);
        Document *doc = openScene();
        resetSpies();
        QTest::mouseClick(panel->findChild<QPushButton *>(name), Qt::LeftButton);
        QImage copy = copyOf(doc->images[DocumentImage::Source]);
        if (blurred)
            blurImage(copy, copy, 20);
        Preset expected;
        if (step == 0)
            autoContrast(copy, &expected);
        else if (step == 1)
            autoVibrance(copy, &expected);
        else
            autoExposure(copy, &expected);
        // The whole list is compared, so a button that also ran one of the other analyses would
        // fail here too.
        QCOMPARE(analysed(doc->preset), analysed(expected));
        QCOMPARE(presets->count(), 1);
        QCOMPARE(changed->count(), 1);
    }

    void fullAutoWithEveryBoxCleared()
    {
        Document *doc = openScene();
        // Values that no run should keep. With the steps switched off, what remains is the
        // starting point: 55 returns to the marker 7 and -20 returns to 0.
        doc->preset.exposure.value = 55;
        doc->preset.contrast.value = -20;
        control<QSlider>("aHdrSlider")->setValue(40);
        for (const char *name : {"aPortraitCheckBox", "aCurvesCheckBox", "aHdrCheckBox", "aExposureCheckBox",
                                 "aContrastCheckBox", "aVibranceCheckBox", "aSkyCheckBox"})
            control<QCheckBox>(name)->setChecked(false);
        resetSpies();
        QTest::mouseClick(button("aFullAutoButton"), Qt::LeftButton);
        QCOMPARE(doc->preset.exposure.value, 7);
        QCOMPARE(doc->preset.contrast.value, 0);
        QCOMPARE(control<QSlider>("aHdrSlider")->value(), 0);
        QCOMPARE(control<QSlider>("aPortraitSlider")->value(), 0);
        // The engine sends its preset twice in a full run even with no step enabled, yet the panel
        // reports a single change.
        QCOMPARE(presets->count(), 2);
        QCOMPARE(changed->count(), 1);
    }

    void clearingTheSkyBoxRunsAgainWithoutSky()
    {
        Document *doc = openScene();
        // Without the curves, which would make the sky too bright and saturated to correct.
        control<QCheckBox>("aCurvesCheckBox")->setChecked(false);
        QTest::mouseClick(button("aFullAutoButton"), Qt::LeftButton);
        QCOMPARE(control<QSlider>("aPortraitSlider")->value(), 70);
        // Taken by value now, because the second run below overwrites the preset.
        const QVector<int> withSky = analysed(doc->preset);

        // The same steps by hand, without the sky.
        Preset expected = doc->initialPreset;
        QImage copy = copyOf(doc->images[DocumentImage::Source]);
        // The steps share one blurred copy and one preset, in this order. Exposure gets the
        // blurred copy here as well, while aExpButton alone uses the unblurred one.
        blurImage(copy, copy, 20);
        autoDynamicRange(copy, &expected);
        autoExposure(copy, &expected);
        autoContrast(copy, &expected);
        autoVibrance(copy, &expected);
        QVERIFY2(analysed(expected) != withSky, "the scene must have a sky");

        // A value from neither run. If the second run built on the current preset instead of
        // initialPreset, the 99 could find its way into the comparison.
        doc->preset.exposure.value = 99;
        resetSpies();
        // A real click is needed, since setChecked() changes the box without emitting clicked().
        clickBox(control<QCheckBox>("aSkyCheckBox"));
        QVERIFY(!control<QCheckBox>("aSkyCheckBox")->isChecked());
        QCOMPARE(analysed(doc->preset), analysed(expected));
        QCOMPARE(presets->count(), 2);
        QCOMPARE(changed->count(), 1);
    }

    void skyAutoBlursWithThePreviousRadius()
    {
        Document *doc = openScene();
        // Stored radius 0 and slider 40 disagree, which makes the order visible: the first click
        // analyses with 0 and then stores 40, and the second click is the first to use 40.
        Tuning::autoSkyColorBlur = 0;
        control<QSlider>("aSkyColorSlider")->setValue(40);
        const auto skyWith = [doc](int radius) {
            QImage copy = copyOf(doc->images[DocumentImage::Source]);
            blurImage(copy, copy, float(radius));
            Preset p;
            autoSky(copy, &p);
            return analysed(p);
        };
        // Without this check the test would prove nothing, as equal results for both radii would
        // hide which one was used.
        QVERIFY(skyWith(0) != skyWith(40));
        QTest::mouseClick(button("aSkyButton"), Qt::LeftButton);
        QCOMPARE(analysed(doc->preset), skyWith(0));
        QCOMPARE(Tuning::autoSkyColorBlur.load(), 40);
        // Clears the first result, so the second comparison sees only what the second click wrote.
        doc->preset = Preset();
        QTest::mouseClick(button("aSkyButton"), Qt::LeftButton);
        QCOMPARE(analysed(doc->preset), skyWith(40));
    }

    void skyMaskOpensAWindow()
    {
        openScene();
        QTest::mouseClick(button("aSkyButton_2"), Qt::LeftButton);
        const QList<QLabel *> windows = previewWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first()->pixmap(Qt::ReturnByValue).size(), QSize(768, 768));
        // The label has no parent to delete it, so closing it, as cleanup() does, has to free it.
        QVERIFY(windows.first()->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(changed->count(), 1);
    }

    void saturationHistogramWindows()
    {
        // Large and 4:3, so the map has to be scaled down with its shape kept: 768 * 3000 / 4000 =
        // 576. The other window is the 256 x 256 histogram, found by size because the window order
        // is unspecified.
        openScene(QSize(4000, 3000));
        QTest::mouseClick(button("aVibranceButton_2"), Qt::LeftButton);
        QList<QSize> sizes;
        for (QLabel *label : previewWindows())
            sizes << label->pixmap(Qt::ReturnByValue).size();
        QCOMPARE(sizes.size(), 2);
        QVERIFY(sizes.contains(QSize(256, 256)));
        QVERIFY(sizes.contains(QSize(768, 576)));
        QCOMPARE(changed->count(), 0);
    }

    void saturationHistogramAndMap()
    {
        // (200, 0, 0): lightness 100, saturation just below 1 (the guard term), so every pixel
        // counts in bin 254.
        QImage red(8, 6, QImage::Format_RGB888);
        red.fill(QColor(200, 0, 0));
        const QImage histogram = DebugWidget::saturationHistogram(red);
        QCOMPARE(histogram.size(), QSize(256, 256));
        // Row 0 is the top. The only filled bin is also the tallest, so its column is white from
        // the bottom row to the top, while its neighbours stay black.
        QCOMPARE(histogram.pixelColor(254, 0), QColor(Qt::white));
        QCOMPARE(histogram.pixelColor(254, 255), QColor(Qt::white));
        QCOMPARE(histogram.pixelColor(255, 255), QColor(Qt::black));
        QCOMPARE(histogram.pixelColor(0, 255), QColor(Qt::black));
        const QImage map = DebugWidget::saturationMap(red);
        QCOMPARE(map.size(), QSize(768, 576));
        // The map shows a pixel's bin as a grey level, here 254.
        QCOMPARE(map.pixelColor(10, 10), QColor(254, 254, 254));

        // Nothing in the counted band (pure white and black): an empty histogram, not a fault.
        QImage white(4, 4, QImage::Format_RGB888);
        white.fill(Qt::white);
        const QImage empty = DebugWidget::saturationHistogram(white);
        QCOMPARE(empty.size(), QSize(256, 256));
        QCOMPARE(empty.pixelColor(0, 255), QColor(Qt::black));
        // White pixels lie outside the counted band and appear as middle grey in the map.
        QCOMPARE(DebugWidget::saturationMap(white).pixelColor(0, 0), QColor(127, 127, 127));
    }

    void lightButtonsRunOneStepEach_data()
    {
        // The code is the index into AutoCorrection::lightSteps, so these rows must follow the
        // order of that table.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("tone") << "toneButton" << 0;
        QTest::newRow("exposure") << "exposureButton" << 1;
        QTest::newRow("contrast") << "contrastButton" << 2;
        QTest::newRow("white balance") << "wbButton" << 3;
    }
    void lightButtonsRunOneStepEach()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        Document *doc = openScene();
        // The order table holds the step in another slot: it still runs, once.
        control<QSpinBox>("orderPartExp")->setValue(4);
        control<QSpinBox>("orderWb")->setValue(1);
        resetSpies();
        QTest::mouseClick(panel->findChild<QPushButton *>(name), Qt::LeftButton);
        QImage copy = AutoCorrection::analysisImage(doc->images[DocumentImage::Source], QSize(768, 768));
        Preset expected;
        AutoCorrection::lightSteps[code](copy, &expected);
        QCOMPARE(analysed(doc->preset), analysed(expected));
        // The preset is read once per compute, so a count of 1 shows that the click did not run
        // the remaining slots as well.
        QCOMPARE(computes->count(), 1);
    }

    void resetLoadsThenPrecomputes()
    {
        auto *pos = control<QSlider>("gpuSharpnessDbgSlider");
        const int stored = pos->value();
        // Picks a value that surely differs from the stored one: 6 if that is 5, otherwise 5.
        pos->setValue(stored == 5 ? 6 : 5);
        order.clear();
        debugWidgetLinks().precompute = [this, pos, stored](bool read) {
            // Logs the argument and whether the slider is already back. Loading first gives
            // "precompute 1 1"; precomputing before the load would give "precompute 1 0".
            order << QStringLiteral("precompute %1 %2").arg(read).arg(pos->value() == stored);
        };
        QTest::mouseClick(button("resetButton"), Qt::LeftButton);
        QCOMPARE(pos->value(), stored);
        QCOMPARE(order, QStringList{QStringLiteral("precompute 1 1")});
    }

    void saveWritesTheFile()
    {
        // The entry is selected before its slider moves, and the 77 is then expected under the
        // same index, hue[2].
        control<QComboBox>("hueComboBox")->setCurrentIndex(2);
        control<QSlider>("hueSliderRange")->setValue(77);
        QTest::mouseClick(button("saveButton"), Qt::LeftButton);
        QFile file(QStringLiteral("settings.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TuningFile back;
        QCOMPARE(TuningFile::read(file, back), TuningFile::ReadResult::Ok);
        QCOMPARE(back.hue[2].range, 77);
        // Closed before the removal below, since an open file cannot be deleted on some platforms.
        file.close();
        // Put the shipped file back for the other tests.
        QVERIFY(QFile::remove(QStringLiteral("settings.conf")));
        // QFile::copy() does not overwrite, so it works only because the saved file has just been
        // removed.
        QVERIFY(QFile::copy(QStringLiteral(TEST_BIN_DIR "/settings.conf"), QStringLiteral("settings.conf")));
    }

    void portraitButtonSetsSeventy()
    {
        // Counts from here on and must stay empty: the button moves the slider and its spin box
        // without reporting a change, and needs no document.
        QSignalSpy none(panel.get(), &DebugWidget::valueChanged);
        QTest::mouseClick(button("aPortraitButton"), Qt::LeftButton);
        QCOMPARE(control<QSlider>("aPortraitSlider")->value(), 70);
        QCOMPARE(control<QSpinBox>("spinBox_16")->value(), 70);
        QCOMPARE(none.count(), 0);
    }

    void wrinkleMasksAreRebuilt()
    {
        Document *doc = openScene();
        // Two entries should lead to two createMasks calls, each with an image of the scene's full
        // 160 x 120 size.
        doc->preset.glamourPresets.resize(2);
        control<QSlider>("plasticWrinklesMaskPowerSlider")->setValue(12);
        QCOMPARE(Tuning::wrinklesMaskPower.load(), 7); // only its own controls write it
        QTest::mouseClick(button("createWrinklesMaskButton"), Qt::LeftButton);
        QCOMPARE(Tuning::wrinklesMaskPower.load(), 12);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(maskImages, (QVector<QSize>{QSize(160, 120), QSize(160, 120)}));
    }

    void historyUsageIsMeasured()
    {
        Document *doc = openScene();
        doc->history = {doc->preset, doc->preset};
        doc->historyPos = 1;
        auto *usage = control<QLabel>("hUsageLabel");
        auto *time = control<QLabel>("hComputeHistoryTimeLabel");
        // Placeholder texts without the units, so the endings checked below can only come from the
        // click.
        usage->setText(QStringLiteral("x"));
        time->setText(QStringLiteral("y"));
        QTest::mouseClick(button("hUpdateHistoryUsageButton"), Qt::LeftButton);
        QVERIFY(usage->text().endsWith(QStringLiteral(" mb")));
        QVERIFY(time->text().endsWith(QStringLiteral(" ms")));
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class definition,
// as on the next line.
TESSARO_TEST_MAIN(TestDebugWidgetActions)
#include "tst_debugwidgetactions.moc"
