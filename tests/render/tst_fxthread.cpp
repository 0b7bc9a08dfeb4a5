/*
 * Checks FxThread, the worker that runs the per-pixel edit pipeline over one band of rows, mostly
 * by exact RGB bytes. The helper render() makes one worker per band, gives them the source,
 * destination, side images and edit state, runs them in a ThreadPool and returns the picture with
 * the number of done signals. Table rows pin down single stages and their order on flat colours.
 * Other tests compare band splits, reused workers and workers that share rows with a one-band run,
 * because the bytes must not depend on how the work is divided. The rest covers unusable input,
 * shared pixel data, the vignette frame and the single-pixel functions.
 */
#include "testsupport.h"

#include "render/blur.h"
#include "render/colorroutines.h"
#include "render/fxthread.h"
#include "render/presetpixel.h"
#include "presets/preset.h"
#include "render/threadpool.h"

#include <QAtomicInt>
#include <QRandomGenerator>

#include <cstring>
#include <functional>

using PresetSetup = std::function<void(Preset &)>;
// Test table columns are stored as QVariant, which needs the function type declared as a metatype.
// The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(PresetSetup)

namespace {

// A small photo-like picture: hue across, saturation and brightness down, plus some noise, so that
// every hue range and tone stage has something to act on. Odd sizes give uneven bands.
QImage photo(int width = 61, int height = 47)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The fixed seed gives the same picture on each call, so tests may call photo() again and
    // still compare results.
    QRandomGenerator rng(11);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Across 61 columns the hue runs from 0 to 359, and down 47 rows the saturation runs
            // from 40 to 255 and the brightness from 255 to 25. Both sizes have to be at least 2,
            // or the divisions are by zero.
            const QColor c = QColor::fromHsv(x * 359 / (width - 1), 40 + y * 215 / (height - 1),
                                             255 - y * 230 / (height - 1));
            // Noise from -10 to 10, added to red and blue but taken from green, so it shifts the
            // hue as well as the brightness. The bounds are applied before the cast to uchar,
            // which would wrap -3 round to 253.
            const int n = int(rng.bounded(21)) - 10;
            row[3 * x] = uchar(qBound(0, c.red() + n, 255));
            row[3 * x + 1] = uchar(qBound(0, c.green() - n, 255));
            row[3 * x + 2] = uchar(qBound(0, c.blue() + n, 255));
        }
    }
    return image;
}

// Reads three bytes per pixel straight from the row, so the image has to be RGB888.
QColor pixelAt(const QImage &image, int x, int y)
{
    const uchar *p = image.constScanLine(y) + 3 * x;
    return QColor(p[0], p[1], p[2]);
}

QImage solid(QColor c, int width = 1, int height = 1)
{
    return TestSupport::solidImage(width, height, c, QImage::Format_RGB888);
}

// The signal is expected once per run of all the bands together, not once per band.
struct RenderResult {
    QImage image;
    int doneSignals = 0;
};

// Renders `source` in `bands` consecutive bands the way the renderers split an image: each band
// height div bands rows, the last one up to the bottom.
RenderResult render(const QImage &source, const Preset &preset, int bands,
                    const QImage *blurred = nullptr, const QImage *sharp = nullptr,
                    const QImage *mask = nullptr, QImage destination = QImage())
{
    // The destination arrives by value and the workers write to this local copy, so a caller's
    // image keeps its content and the result is found only in the returned struct. The filler
    // makes unwritten rows visible.
    if (destination.isNull()) {
        destination = QImage(source.size(), QImage::Format_RGB888);
        destination.fill(QColor(1, 2, 3));
    }
    QAtomicInt done;
    QVector<FxThread *> workers;
    const int step = source.height() / bands;
    for (int i = 0; i < bands; ++i) {
        auto *w = new FxThread;
        // A direct connection calls the lambda in the thread that emits the signal, so no event
        // loop is needed; the counter is atomic for the same reason.
        QObject::connect(w, &FxThread::done, w, [&done] { done.fetchAndAddRelaxed(1); },
                         Qt::DirectConnection);
        // With 47 rows and 8 bands the step is 5, so seven bands have 5 rows and the last one runs
        // from 35 to 47.
        const int last = i == bands - 1 ? source.height() : (i + 1) * step;
        w->setParameters(&source, &destination, sharp, i * step, last, &preset, bands);
        workers.append(w);
    }
    for (FxThread *w : workers) {
        // Null pointers are passed on as they are: a stage whose side image is absent leaves the
        // pixels alone, as the rows for unsharp and clarity without a blurred copy show.
        w->setBlurredImage(blurred);
        w->setVibranceMask(mask);
    }
    ThreadPool pool;
    pool.setThreads(&workers);
    // Has to block until all the bands are finished, because the workers point at local variables
    // and are deleted on the next line.
    pool.startAndWait();
    qDeleteAll(workers);
    return {destination, done.loadRelaxed()};
}

// Eight RGB entries for the corners of the colour cube, with red changing fastest. The function is
// linear, so interpolating between the corners reproduces it for every input: 100 becomes 50 +
// 25.5 = 75.5, stored as 75.
std::shared_ptr<const LutTable> halfLut()
{
    // out = 0.5 × in + 0.1 in every channel.
    std::vector<float> values;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                values.push_back(0.5f * r + 0.1f);
                values.push_back(0.5f * g + 0.1f);
                values.push_back(0.5f * b + 0.1f);
            }
    return LutTable::create(2, values);
}

// The frame rectangle covers the whole picture and the transform is the identity, so the vignette
// treats the image as uncropped.
void wholeFrame(Preset &p, const QSize &size)
{
    p.vignettingPreset.setFrame(QRectF(QPointF(0, 0), QSizeF(size)), QTransform(), size);
}

// Every stage of the pipeline switched on.
void everything(Preset &p, const QImage &source)
{
    p.lutPreset.setTable(QStringLiteral("half.cube.bin"), halfLut());
    p.lutPreset.opacity = 60;
    p.clarityPreset.value = 40;
    p.unsharpMask.amount = 80.0f;
    p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.5, 0.6), QPointF(1, 1)});
    p.curvePreset.r = QPolygonF(QVector<QPointF>{QPointF(0, 0.05), QPointF(1, 1)});
    // An empty channel curve counts as the identity, so blue passes through the master curve only.
    p.curvePreset.b = QPolygonF();
    p.contrast.value = 30;
    p.contrast.computeMean(source);
    const int partExp[4] = {-40, 50, 20, -30};
    for (int i = 0; i < 4; ++i) {
        p.partExp[i].value = partExp[i];
        p.partExp[i].level = 30;
        p.partExp[i].saturation = 50;
        p.partExp[i].compression = 5;
    }
    p.temp.value = 40;
    p.tintPreset.value = 15;
    p.colorBalancePreset.dark = rgb8{5, 0, 10};
    p.colorBalancePreset.light = rgb8{250, 255, 240};
    p.vibrance.value = 35;
    // Eight hue centres 45 degrees apart. The cycles of 3, 2 and 4 give hue shifts of -12, 0 and
    // 12, saturations of -20 and 30, and lightness values of -10, -2, 6 and 14, so neighbouring
    // ranges pull in different directions.
    for (int i = 0; i < 8; ++i) {
        p.hsl[i].position = i * 45;
        p.hsl[i].range = 30;
        p.hsl[i].smooth = 10;
        p.hsl[i].hue = (i % 3 - 1) * 12;
        p.hsl[i].saturation = (i % 2 ? 30 : -20);
        p.hsl[i].lightness = (i % 4) * 8 - 10;
        p.bw[i].value = (i % 3) * 20 - 20;
    }
    p.saturation.value = 20;
    p.exposure.value = 30;
    p.vignettingPreset.amount = -40;
    p.vignettingPreset.roundness = 20;
    p.vignettingPreset.highlights = 30;
    p.vignettingPreset.h = 0.5f;
    p.vignettingPreset.s = 0.3183f;
    p.vignettingPreset.threshold = 0.5f;
    wholeFrame(p, source.size());
    p.grainPreset.value = 60;
    // Comes after the edits, since values derived from them have to match. The exposure table and
    // the grain follow it: the table is filled by hand, and the grain also needs the picture size.
    p.prepare();
    // Without a document the exposure response is empty; give it one.
    for (int i = 0; i < 256; ++i)
        p.exposure.lut[i] = (255 - i) / 10 - 5;
    p.grainPreset.prepare(1.0f, source.width(), source.height());
}

} // namespace

class TestFxThread : public QObject {
    Q_OBJECT
private slots:
    void defaultPresetKeepsEveryByte_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<bool>("withSideImages");
        QTest::newRow("photo") << photo() << false;
        QTest::newRow("photo with blurred copies and mask") << photo() << true;
        QTest::newRow("black") << solid(Qt::black, 9, 5) << true;
        QTest::newRow("white") << solid(Qt::white, 9, 5) << false;
    }
    void defaultPresetKeepsEveryByte()
    {
        QFETCH(QImage, source);
        QFETCH(bool, withSideImages);
        Preset preset;
        preset.prepare();
        QImage blurred;
        blurImage(source, blurred, 3.0f);
        // One blurred picture serves as blurred copy, sharpening copy and vibrance mask. With all
        // values at their defaults, none of the three may leave a trace.
        const QImage *side = withSideImages ? &blurred : nullptr;
        for (int bands : {1, 4}) {
            const RenderResult r = render(source, preset, bands, side, side, side);
            QCOMPARE(r.image, source);
            QCOMPARE(r.doneSignals, 1);
        }
    }

    // Single pixels through one stage or a pair of stages whose order shows in the result.
    void stages_data()
    {
        QTest::addColumn<QColor>("input");
        QTest::addColumn<QColor>("blurred"); // also the unsharp copy; invalid for none
        QTest::addColumn<int>("mask");       // vibrance mask byte, -1 for none
        QTest::addColumn<PresetSetup>("setup");
        QTest::addColumn<QColor>("expected");

        const QColor none;
        // At amount 100 twice the difference from the blurred copy is added: 100 + 2 * 10 = 120,
        // 50 - 2 * 40 is held at 0, and 200 + 2 * 110 is held at 255.
        QTest::newRow("unsharp, full strength")
            << QColor(100, 50, 200) << QColor(90, 90, 90) << -1
            << PresetSetup([](Preset &p) {
                   p.unsharpMask.amount = 100.0f;
                   p.unsharpMask.treshold = 0;
               })
            << QColor(120, 0, 255);
        // Without a threshold the difference of 10 would give 120. Here it adds 3, so a difference
        // below the threshold is weakened and not cut off.
        QTest::newRow("unsharp, soft threshold")
            << QColor(100, 100, 100) << QColor(90, 90, 90) << -1
            << PresetSetup([](Preset &p) {
                   p.unsharpMask.amount = 100.0f;
                   p.unsharpMask.treshold = 120;
               })
            << QColor(103, 103, 103);
        QTest::newRow("unsharp without a blurred copy")
            << QColor(100, 50, 200) << none << -1
            << PresetSetup([](Preset &p) { p.unsharpMask.amount = 100.0f; })
            << QColor(100, 50, 200);
        QTest::newRow("lut") << QColor(0, 100, 254) << none << -1
                             << PresetSetup([](Preset &p) { p.lutPreset.setTable("h", halfLut()); })
                             << QColor(25, 75, 152);
        // The middle between input and table value, cut to whole numbers: 0 and 25.5 give 12, 100
        // and 75.5 give 87, 254 and 152.5 give 203.
        QTest::newRow("lut at half opacity")
            << QColor(0, 100, 254) << none << -1 << PresetSetup([](Preset &p) {
                   p.lutPreset.setTable("h", halfLut());
                   p.lutPreset.opacity = 50;
               })
            << QColor(12, 87, 203);
        QTest::newRow("lut at opacity 0")
            << QColor(0, 100, 254) << none << -1 << PresetSetup([](Preset &p) {
                   p.lutPreset.setTable("h", halfLut());
                   p.lutPreset.opacity = 0;
               })
            << QColor(0, 100, 254);
        // At value 100 this grey moves away from its blurred copy by half the difference: (100 -
        // 80) / 2 = 10.
        QTest::newRow("clarity") << QColor(100, 100, 100) << QColor(80, 80, 80) << -1
                                 << PresetSetup([](Preset &p) { p.clarityPreset.value = 100; })
                                 << QColor(110, 110, 110);
        QTest::newRow("clarity without a blurred copy")
            << QColor(100, 100, 100) << none << -1
            << PresetSetup([](Preset &p) { p.clarityPreset.value = 100; }) << QColor(100, 100, 100);
        // The table takes 100 to 75, then clarity adds half of 75 - 80 and reaches 72. In the
        // other order clarity would give 110 and the table 80.
        QTest::newRow("lut before clarity")
            << QColor(100, 100, 100) << QColor(80, 80, 80) << -1 << PresetSetup([](Preset &p) {
                   p.lutPreset.setTable("h", halfLut());
                   p.clarityPreset.value = 100;
               })
            << QColor(72, 72, 72);
        // The curve is 51 + 0.8 * input: 128 becomes 153.4, stored as 153.
        QTest::newRow("master curve over identity channels")
            << QColor(0, 128, 255) << none << -1 << PresetSetup([](Preset &p) {
                   p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0.2), QPointF(1, 1)});
               })
            << QColor(51, 153, 255);
        // The red curve sends everything to 0 and the master curve lifts that to 51; with the
        // master curve first, red would end at 0. Green and blue pass the master curve alone: 101
        // becomes 131 and 51 becomes 91.
        QTest::newRow("channel curve, then master curve")
            << QColor(200, 101, 51) << none << -1 << PresetSetup([](Preset &p) {
                   p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0.2), QPointF(1, 1)});
                   p.curvePreset.r = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0)});
                   p.curvePreset.g = QPolygonF(QVector<QPointF>{QPointF(0.5, 0.5)}); // one point: identity
                   p.curvePreset.b = QPolygonF();
               })
            << QColor(51, 131, 91);
        // A single point makes no curve, so even one that sits at full output changes nothing.
        QTest::newRow("no curve channel with two points")
            << QColor(200, 101, 51) << none << -1 << PresetSetup([](Preset &p) {
                   p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 1)});
                   p.curvePreset.r = p.curvePreset.g = p.curvePreset.b = QPolygonF();
               })
            << QColor(200, 101, 51);
        QTest::newRow("contrast -200 gives the pivot")
            << QColor(10, 128, 250) << none << -1 << PresetSetup([](Preset &p) {
                   p.contrast.value = -200;
                   p.contrast.mean = 100;
               })
            << QColor(100, 100, 100);
        QTest::newRow("contrast +100")
            << QColor(0, 200, 127) << none << -1
            << PresetSetup([](Preset &p) { p.contrast.value = 100; }) << QColor(0, 236, 127);
        // The curve turns every channel to 255 and contrast then pulls it to the pivot 90. In the
        // other order the pixel would end up white.
        QTest::newRow("curves before contrast")
            << QColor(10, 128, 250) << none << -1 << PresetSetup([](Preset &p) {
                   p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 1), QPointF(1, 1)});
                   p.contrast.value = -200;
                   p.contrast.mean = 90;
               })
            << QColor(90, 90, 90);
        QTest::newRow("white balance leaves black")
            << QColor(0, 0, 0) << none << -1 << PresetSetup([](Preset &p) {
                   p.temp.value = 60;
                   p.temp.r = 255;
                   p.temp.g = 160;
                   p.temp.b = 80;
               })
            << QColor(0, 0, 0);
        QTest::newRow("white balance with a black reference is skipped")
            << QColor(90, 140, 200) << none << -1 << PresetSetup([](Preset &p) {
                   p.temp.value = 40;
                   p.temp.r = p.temp.g = p.temp.b = 0;
               })
            << QColor(90, 140, 200);
        // Tint lowers green by half its value in the mid-tones, 100 - 20 = 80. The next rows show
        // the same 40 fading to a step of 5 near white and to nothing at black.
        QTest::newRow("tint in the mid-tones") << QColor(100, 100, 100) << none << -1
                                               << PresetSetup([](Preset &p) { p.tintPreset.value = 40; })
                                               << QColor(100, 80, 100);
        QTest::newRow("negative tint") << QColor(100, 100, 100) << none << -1
                                       << PresetSetup([](Preset &p) { p.tintPreset.value = -40; })
                                       << QColor(100, 120, 100);
        QTest::newRow("tint near white") << QColor(250, 250, 250) << none << -1
                                         << PresetSetup([](Preset &p) { p.tintPreset.value = 40; })
                                         << QColor(250, 245, 250);
        QTest::newRow("tint leaves black") << QColor(0, 0, 0) << none << -1
                                           << PresetSetup([](Preset &p) { p.tintPreset.value = 40; })
                                           << QColor(0, 0, 0);
        // Levels stretch the range from dark to 255: green gives (120 - 20) * 255 / 235 = 108,
        // while red 10 and blue 20 do not exceed their dark points and become 0. stages() does not
        // call prepare(), so updateRange() has to be called here after dark changes.
        const PresetSetup darkLevels = [](Preset &p) {
            p.colorBalancePreset.dark = rgb8{10, 20, 30};
            p.colorBalancePreset.updateRange();
        };
        QTest::newRow("colour balance") << QColor(10, 120, 20) << none << -1 << darkLevels
                                        << QColor(0, 108, 0);
        // Tint takes green from 100 to 80, then the levels give (80 - 20) * 255 / 235 = 65. In the
        // other order the tint would start from 86.
        QTest::newRow("tint before colour balance")
            << QColor(100, 100, 100) << none << -1 << PresetSetup([](Preset &p) {
                   p.tintPreset.value = 40;
                   p.colorBalancePreset.dark = rgb8{0, 20, 0};
                   p.colorBalancePreset.updateRange();
               })
            << QColor(100, 65, 100);
        const PresetSetup vibrance50 = [](Preset &p) { p.vibrance.value = 50; };
        QTest::newRow("vibrance leaves grey") << QColor(120, 120, 120) << none << -1 << vibrance50
                                              << QColor(120, 120, 120);
        QTest::newRow("vibrance turns (1, 0, 0) black") << QColor(1, 0, 0) << none << -1
                                                        << vibrance50 << QColor(0, 0, 0);
        QTest::newRow("vibrance on blue") << QColor(50, 80, 200) << none << -1 << vibrance50
                                          << QColor(30, 69, 230);
        QTest::newRow("vibrance, mask 0") << QColor(50, 80, 200) << none << 0 << vibrance50
                                          << QColor(30, 69, 230);
        // A full mask brings back the pixel as it was just before vibrance. Green is therefore the
        // balanced 108 and not the 120 of the source.
        QTest::newRow("vibrance, mask 255 keeps the colour-balance result")
            << QColor(10, 120, 20) << none << 255 << PresetSetup([](Preset &p) {
                   p.vibrance.value = 50;
                   p.colorBalancePreset.dark = rgb8{10, 20, 30};
                   p.colorBalancePreset.updateRange();
               })
            << QColor(0, 108, 0);
        QTest::newRow("negative vibrance") << QColor(200, 100, 50) << none << -1
                                           << PresetSetup([](Preset &p) { p.vibrance.value = -50; })
                                           << QColor(158, 108, 83);
        // The same result as the row above without a mask: the mask holds back only positive
        // vibrance.
        QTest::newRow("negative vibrance ignores the mask")
            << QColor(200, 100, 50) << none << 255
            << PresetSetup([](Preset &p) { p.vibrance.value = -50; }) << QColor(158, 108, 83);

        // Lets the rows state their results in HSL; the rounding on the way back to RGB is then
        // part of the expected colour.
        auto hsl = [](int h, int s, int l) {
            uchar rgb[3];
            hslToRgb(h, s, l, rgb);
            return QColor(rgb[0], rgb[1], rgb[2]);
        };
        // Red converts to H 0, S 255, L 127.
        QTest::newRow("hue shift wraps below 0")
            << QColor(255, 0, 0) << none << -1 << PresetSetup([](Preset &p) {
                   p.hsl[0].range = 30;
                   p.hsl[0].hue = -10;
               })
            << hsl(350, 255, 127);
        // Range 1 sits at 40, just where range 0 moves the red. Its weight is taken from the
        // unshifted hue 0, so its 100 is not added; with the shifted hue the result would be 140.
        QTest::newRow("hue weights use the converted hue")
            << QColor(255, 0, 0) << none << -1 << PresetSetup([](Preset &p) {
                   p.hsl[0].range = 30;
                   p.hsl[0].hue = 40;
                   p.hsl[1].position = 40;
                   p.hsl[1].range = 10;
                   p.hsl[1].hue = 100;
               })
            << hsl(40, 255, 127);
        QTest::newRow("bw weight alone does nothing in colour")
            << QColor(255, 0, 0) << none << -1 << PresetSetup([](Preset &p) {
                   p.hsl[0].range = 30;
                   p.bw[0].value = 80;
               })
            << hsl(0, 255, 127);
        // Grey (100, 100, 100) converts to H 0, S 0, L 100.
        QTest::newRow("exposure moves lightness") << QColor(100, 100, 100) << none << -1
                                                  << PresetSetup([](Preset &p) {
                                                         p.exposure.value = 10;
                                                         p.exposure.lut[100] = 20;
                                                     })
                                                  << hsl(0, 0, 120);
        QTest::newRow("exposure value 0 ignores the table")
            << QColor(100, 100, 100) << none << -1
            << PresetSetup([](Preset &p) { p.exposure.lut[100] = 20; }) << QColor(100, 100, 100);
        {
            // The expected colours start from the pixel's own converted values, so only the
            // saturation is changed by hand: to 0 for -100 and to half for -50.
            const uchar px[3] = {200, 100, 50};
            int h, s, l;
            rgbToHsl(px, h, s, l);
            QTest::newRow("saturation -100 gives grey")
                << QColor(200, 100, 50) << none << -1
                << PresetSetup([](Preset &p) { p.saturation.value = -100; }) << hsl(h, 0, l);
            QTest::newRow("saturation -50") << QColor(200, 100, 50) << none << -1
                                            << PresetSetup([](Preset &p) { p.saturation.value = -50; })
                                            << hsl(h, s / 2, l);
        }
        // The expected grey is the channel mean, 350 / 3 cut to 116.
        QTest::newRow("black and white")
            << QColor(200, 100, 50) << none << -1 << PresetSetup([](Preset &p) { p.state = 1; })
            << QColor(116, 116, 116);
        QTest::newRow("saturation is skipped in black and white")
            << QColor(200, 100, 50) << none << -1 << PresetSetup([](Preset &p) {
                   p.state = 1;
                   p.saturation.value = 100;
               })
            << QColor(116, 116, 116);
        QTest::newRow("negative state changes nothing here")
            << QColor(200, 100, 50) << none << -1 << PresetSetup([](Preset &p) { p.state = 2; })
            << QColor(200, 100, 50);
    }
    void stages()
    {
        QFETCH(QColor, input);
        QFETCH(QColor, blurred);
        QFETCH(int, mask);
        QFETCH(PresetSetup, setup);
        QFETCH(QColor, expected);

        Preset preset;
        // The preset goes to the workers just as the row left it, without prepare(), so a row that
        // needs derived values has to set them itself.
        setup(preset);
        const QImage source = solid(input, 3, 2);
        // An invalid colour in the row means no side image at all, which is not the same as a
        // black one.
        const QImage blurredImage = blurred.isValid() ? solid(blurred, 3, 2) : QImage();
        const QImage maskImage = mask >= 0 ? solid(QColor(mask, 0, 0), 3, 2) : QImage();
        const RenderResult r = render(source, preset, 1, blurred.isValid() ? &blurredImage : nullptr,
                                      blurred.isValid() ? &blurredImage : nullptr,
                                      mask >= 0 ? &maskImage : nullptr);
        QCOMPARE(pixelAt(r.image, 0, 0), expected);
        // Opposite corners of the 3 x 2 picture: on flat input no stage used here may depend on
        // the position.
        QCOMPARE(pixelAt(r.image, 2, 1), expected);
    }

    void stateOneIsGrey()
    {
        const QImage source = photo();
        Preset colour;
        everything(colour, source);
        // Copied after everything() has prepared the state, so the two presets differ in nothing
        // but the state field.
        Preset mono = colour;
        mono.state = 1;
        const QImage grey = render(source, mono, 3).image;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) {
                const QColor c = pixelAt(grey, x, y);
                QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
        // The mix weights brighten their hues' lightness in black and white only.
        Preset plain;
        plain.state = 1;
        Preset weighted = plain;
        for (int i = 0; i < 8; ++i) {
            weighted.hsl[i].position = i * 45;
            weighted.hsl[i].range = 30;
            weighted.bw[i].value = 60;
        }
        const QImage a = render(source, plain, 1).image;
        const QImage b = render(source, weighted, 1).image;
        // (Converting to HSL and back may lose a level or two where a hue's weight is 0.)
        int brighter = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const int da = pixelAt(a, x, y).red();
                const int db = pixelAt(b, x, y).red();
                // Weights of 60 may only brighten; the 3 levels absorb rounding in the HSL
                // conversion. Comparing red is enough because both pictures are grey.
                QVERIFY(db >= da - 3);
                brighter += db > da + 3;
                QCOMPARE(pixelAt(b, x, y).red(), pixelAt(b, x, y).blue());
            }
        // Over a quarter of the pixels have to gain clearly, or weights that do nothing would pass
        // the loop above.
        QVERIFY(brighter > a.width() * a.height() / 4);
    }

    void bandSplitsGiveTheSameBytes_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("colour") << 0;
        QTest::newRow("black and white") << 1;
        QTest::newRow("negative") << 2;
    }
    void bandSplitsGiveTheSameBytes()
    {
        QFETCH(int, state);
        const QImage source = photo();
        Preset preset;
        everything(preset, source);
        preset.state = state;
        // Without a valid reference colour the white balance stage would be skipped and this
        // comparison would no longer cover it.
        QVERIFY(whiteBalanceAdaptation(preset.temp).valid); // the ramp gave a reference colour
        QImage blurred, sharp;
        blurImage(source, blurred, 4.0f);
        blurImage(source, sharp, 1.3f);
        QImage mask(source.size(), QImage::Format_RGB888);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                std::memset(mask.scanLine(y) + 3 * x, (x * 255) / (mask.width() - 1), 3);

        const RenderResult one = render(source, preset, 1, &blurred, &sharp, &mask);
        QCOMPARE(one.doneSignals, 1);
        // Guards against an empty success: splits would also agree if the pipeline did nothing.
        QVERIFY(TestSupport::maxChannelDifference(one.image, source) > 30);
        // 47 rows in 3 bands give 15, 15 and 17, and in 8 bands seven times 5 and then 12, so the
        // borders fall on different rows.
        for (int bands : {3, 8}) {
            const RenderResult split = render(source, preset, bands, &blurred, &sharp, &mask);
            QCOMPARE(split.doneSignals, 1);
            QCOMPARE(split.image, one.image);
        }
        // The counter is shared by all workers and has to be back at zero once the pools are done.
        QCOMPARE(FxThread::activeCount, 0);

        // The grain alone, too: it depends only on the frame position.
        Preset grainOnly;
        grainOnly.grainPreset.value = 80;
        grainOnly.grainPreset.prepare(1.0f, source.width(), source.height());
        wholeFrame(grainOnly, source.size());
        const QImage g1 = render(source, grainOnly, 1).image;
        QVERIFY(g1 != source);
        QCOMPARE(render(source, grainOnly, 8).image, g1);
    }

    // Workers keep tables and the preview's grain noise from run to run; each run must still give
    // what fresh workers give, whatever changed in between.
    void workersAreReusedAcrossRuns()
    {
        const QImage source = photo();
        Preset base;
        everything(base, source);
        // The runs in order: 0 and 1 are alike, 2 drops the exposure, 3 raises the grain, 4 and 5
        // move the left edge of the vignette, 6 changes the grain size. Kept tables are thus met
        // both by an unchanged state and by a changed one. Workers get pointers to the elements,
        // so the list has to be complete before the first run.
        QVector<Preset> runs;
        runs << base << base;
        Preset p = base;
        p.exposure.value = 0;
        runs << p;
        p.grainPreset.value = 90;
        p.grainPreset.prepare(1.0f, source.width(), source.height());
        runs << p;
        p.vignettingPreset.left = -0.5f;
        runs << p << p;
        p.grainPreset.size = 60;
        p.grainPreset.prepare(1.0f, source.width(), source.height());
        runs << p;

        QImage destination(source.size(), QImage::Format_RGB888);
        QAtomicInt done;
        QVector<FxThread *> workers;
        for (int i = 0; i < 3; ++i) {
            workers.append(new FxThread);
            // Connected once for all the runs, so the count is read and set back to 0 after each
            // run.
            connect(workers.last(), &FxThread::done, this, [&done] { done.fetchAndAddRelaxed(1); },
                    Qt::DirectConnection);
        }
        ThreadPool pool;
        pool.setThreads(&workers);
        const QImage mask = solid(Qt::white, source.width(), source.height());
        for (int run = 0; run < runs.size(); ++run) {
            destination.fill(Qt::black);
            // The band split changes once too.
            const int step = source.height() / (run == 5 ? 4 : 3);
            for (int i = 0; i < 3; ++i) {
                workers[i]->setParameters(&source, &destination, nullptr, i * step,
                                          i == 2 ? source.height() : (i + 1) * step, &runs[run], 3);
                // The mask lasts for one run only; set it on the first.
                if (run == 0)
                    workers[i]->setVibranceMask(&mask);
            }
            pool.startAndWait();
            QCOMPARE(done.fetchAndStoreRelaxed(0), 1);
            // The reference comes from a new worker in a single band, so it cannot contain
            // anything kept from an earlier run.
            const QImage fresh =
                render(source, runs[run], 1, nullptr, nullptr, run == 0 ? &mask : nullptr).image;
            QCOMPARE(destination, fresh);
        }
        // The mask of the first run undid the vibrance.
        QVERIFY(render(source, runs[0], 1, nullptr, nullptr, &mask).image
                != render(source, runs[1], 1).image);
        qDeleteAll(workers);
    }

    // Workers that finish their band take rows of the others: the same bytes, also from the
    // planes they fill for the next runs.
    void siblingsGiveTheSameBytes()
    {
        const QImage source = photo();
        Preset p;
        everything(p, source);
        const QImage expected = render(source, p, 1).image;
        QImage destination(source.size(), QImage::Format_RGB888);
        QVector<FxThread *> workers;
        for (int i = 0; i < 4; ++i)
            workers.append(new FxThread);
        // Done in a second loop so that the shared list already holds all the workers. They keep
        // its address, so it has to outlive the runs.
        for (FxThread *w : workers)
            w->setSiblings(&workers);
        ThreadPool pool;
        pool.setThreads(&workers);
        // One long band and three of one row, whose workers go on to the long one.
        const int h = source.height();
        // For 47 rows the bounds are 0, 44, 45, 46 and 47.
        const int bounds[5] = {0, h - 3, h - 2, h - 1, h};
        // Which worker takes which row depends on timing, so the run is repeated; the repeats also
        // use what earlier runs left in the workers.
        for (int run = 0; run < 20; ++run) {
            destination.fill(Qt::black);
            for (int i = 0; i < 4; ++i)
                workers[i]->setParameters(&source, &destination, nullptr, bounds[i], bounds[i + 1],
                                          &p, 4);
            pool.startAndWait();
            QCOMPARE(destination, expected);
        }
        qDeleteAll(workers);
    }

    void bandsWriteOnlyTheirRows_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("writtenFrom");
        QTest::addColumn<int>("writtenTo");
        QTest::newRow("middle") << 3 << 7 << 3 << 7;
        // A band covers its first row but not its last, so 5 to 5 is empty, and reversed bounds
        // count as empty too. The row from -4 to 40 is cut to the picture's 0 to 10.
        QTest::newRow("empty") << 5 << 5 << 0 << 0;
        QTest::newRow("reversed") << 7 << 3 << 0 << 0;
        QTest::newRow("beyond the image") << -4 << 40 << 0 << 10;
    }
    void bandsWriteOnlyTheirRows()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, writtenFrom);
        QFETCH(int, writtenTo);
        const QImage source = solid(QColor(200, 100, 50), 6, 10);
        // State 1 turns (200, 100, 50) into grey 116, so each row tells by its colour whether it
        // was written.
        Preset preset;
        preset.state = 1;
        QImage destination = solid(Qt::black, 6, 10);
        FxThread worker;
        QAtomicInt done;
        connect(&worker, &FxThread::done, this, [&done] { done.fetchAndAddRelaxed(1); },
                Qt::DirectConnection);
        worker.setParameters(&source, &destination, nullptr, first, last, &preset, 1);
        worker.start();
        // The time limit makes a worker that hangs fail the test.
        QVERIFY(worker.wait(10000));
        // The signal is due even when the band has no rows to write, since a caller may be waiting
        // for it.
        QCOMPARE(done.loadRelaxed(), 1);
        for (int y = 0; y < 10; ++y) {
            const QColor want = y >= writtenFrom && y < writtenTo ? QColor(116, 116, 116) : Qt::black;
            QCOMPARE(pixelAt(destination, 0, y), want);
            QCOMPARE(pixelAt(destination, 5, y), want);
        }
    }

    void unusableImagesWriteNothing()
    {
        const QImage source = photo(8, 6);
        Preset preset;
        preset.clarityPreset.value = 100;
        // Collects the logged messages from here on, so the warning about the blurred copy can be
        // checked by its text.
        TestSupport::MessageCatcher messages;

        // A blurred copy of another size switches clarity off instead of reading past its rows.
        QImage small;
        blurImage(photo(4, 3), small, 1.0f);
        QCOMPARE(render(source, preset, 2, &small).image, source);
        QVERIFY(messages.contains(QStringLiteral("blurred image does not match")));

        // A destination that is not RGB888 of the source's size is left alone.
        QImage wrong(source.size(), QImage::Format_ARGB32);
        wrong.fill(Qt::black);
        const RenderResult r = render(source, preset, 2, nullptr, nullptr, nullptr, wrong);
        // The wrong format is refused as a whole: no byte changes, yet the run still reports that
        // it is done.
        QCOMPARE(r.image, wrong);
        QCOMPARE(r.doneSignals, 1);

        // No source or no edit state: the band only counts down.
        QImage destination = solid(Qt::black, 8, 6);
        FxThread worker;
        worker.setParameters(nullptr, &destination, nullptr, 0, 6, &preset, 1);
        worker.start();
        QVERIFY(worker.wait(10000));
        // The same worker is used again, which is possible because wait() has seen the previous
        // run end.
        worker.setParameters(&source, &destination, nullptr, 0, 6, nullptr, 1);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(destination, solid(Qt::black, 8, 6));
        // Bands that give up early have to count down as well, or the counter would stay above
        // zero for later renders.
        QCOMPARE(FxThread::activeCount, 0);
    }

    // Shared images are read without detaching them; the destination detaches once, so a copy
    // taken before the render keeps its old content.
    void sharedImagesStayIntact()
    {
        const QImage original = photo();
        const QImage source = original; // shares the pixel data
        QImage blurred;
        blurImage(source, blurred, 3.0f);
        const QImage blurredShare = blurred;
        // constBits() does not detach, so finding the same address after the render proves that no
        // worker made its own copy of the pixels.
        const uchar *sourceBits = source.constBits();
        const uchar *blurredBits = blurred.constBits();

        Preset preset;
        everything(preset, source);
        QImage destination = solid(Qt::black, source.width(), source.height());
        const QImage before = destination;
        // Eight workers share one destination that also shares its pixels with `before`. The one
        // detach has to happen before they write, or some bands would land in a different buffer.
        const RenderResult r = render(source, preset, 8, &blurred, &blurred, nullptr, destination);
        QCOMPARE(source.constBits(), sourceBits);
        QCOMPARE(blurred.constBits(), blurredBits);
        QCOMPARE(before, solid(Qt::black, source.width(), source.height()));
        QCOMPARE(r.image, render(original, preset, 1, &blurredShare, &blurredShare).image);
        QVERIFY(r.image != before);
    }

    void vignetteFollowsTheFrame()
    {
        // In a whole-picture frame, columns x and width - x sit at mirrored frame positions.
        const int w = 40, h = 30;
        const QImage source = solid(QColor(180, 160, 140), w, h);
        Preset preset;
        preset.vignettingPreset.amount = -100;
        preset.vignettingPreset.h = 0.5f;
        preset.vignettingPreset.s = 0.3183f;
        wholeFrame(preset, source.size());
        const QImage out = render(source, preset, 4).image;
        // Column x sits at frame position -1 + 2x / 40, so columns 10 and 30 are at -0.5 and 0.5.
        // Row 0 and column 0 are left out because their mirror images, 30 and 40, lie outside the
        // picture.
        for (int y = 1; y < h; ++y)
            for (int x = 1; x < w; ++x)
                QCOMPARE(pixelAt(out, x, y), pixelAt(out, w - x, h - y));
        QVERIFY(pixelAt(out, 0, 0).red() < pixelAt(out, w / 2, h / 2).red());

        // The right half shown alone (frame 0..1 horizontally) matches the whole picture's right
        // half wherever both land on the same frame positions.
        Preset half = preset;
        // With the left edge at 0 and half the width, column 0 of the half picture lies at
        // position 0, the same as column 20 of the whole one.
        half.vignettingPreset.left = 0.0f;
        const QImage halfSource = solid(QColor(180, 160, 140), w / 2, h);
        const QImage halfOut = render(halfSource, half, 2).image;
        for (int y = 0; y < h; y += 7)
            QCOMPARE(pixelAt(halfOut, 0, y), pixelAt(out, w / 2, y));
    }

    void recordStages_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::newRow("mid grey") << QColor(128, 128, 128);
        QTest::newRow("dark colour") << QColor(40, 10, 70);
        QTest::newRow("black") << QColor(0, 0, 0);
    }
    void recordStages()
    {
        QFETCH(QColor, pixel);
        const uchar in[3] = {uchar(pixel.red()), uchar(pixel.green()), uchar(pixel.blue())};
        auto same = [&](const uchar *px) { return px[0] == in[0] && px[1] == in[1] && px[2] == in[2]; };

        VignettingPreset vignette;
        vignette.h = 0.5f;
        vignette.s = 0.3183f;
        vignette.imageAspect = 1.5f;
        uchar a[3] = {in[0], in[1], in[2]};
        // Amount 0 has to return the bytes unchanged, and the next call relies on that: `a` still
        // holds the input when it is compared with `b`.
        vignettePixel(vignette, a, 0.9f, -0.8f);
        QVERIFY(same(a)); // amount 0
        vignette.amount = 60;
        uchar b[3] = {in[0], in[1], in[2]};
        vignettePixel(vignette, a, 0.9f, -0.8f);
        // The same vignette passed as plain parameters has to give the same bytes as the preset
        // version.
        vignettePixel(vignetteParams(60, 50, 0, 50, 0, 0.5f, 0.3183f, 0.0f, 1.5f), b, 0.9f, -0.8f);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(a), 3), QByteArray(reinterpret_cast<char *>(b), 3));

        GrainPreset grain;
        grain.prepare(1.0f, 300, 200);
        uchar g[3] = {in[0], in[1], in[2]};
        grainPixel(grain, vignette, g, 0.3f, 0.2f);
        QVERIFY(same(g)); // value 0
        grain.value = 90;
        // Prepared again after the value changed, because the render fields read below are what
        // prepare() derives from it.
        grain.prepare(1.0f, 300, 200);
        uchar h[3] = {in[0], in[1], in[2]};
        grainPixel(grain, vignette, g, 0.3f, 0.2f);
        GrainParams params;
        params.amount = grain.renderValue;
        params.dark = grain.renderDark;
        params.gray = grain.renderGray;
        params.light = grain.renderLight;
        params.scale = grain.renderSize;
        params.seed = grain.seed;
        // Has to equal the vignette's imageAspect, which the preset version of grainPixel is given
        // instead.
        params.aspect = 1.5f;
        grainPixel(params, h, 0.3f, 0.2f);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(g), 3), QByteArray(reinterpret_cast<char *>(h), 3));

        TempPreset temp;
        temp.r = 255;
        temp.g = 170;
        temp.b = 90;
        uchar t[3] = {in[0], in[1], in[2]};
        adaptWhiteBalancePixel(temp, t);
        QVERIFY(same(t)); // value 0
        temp.value = 50;
        uchar u[3] = {in[0], in[1], in[2]};
        adaptWhiteBalancePixel(temp, t);
        const uchar reference[3] = {255, 170, 90};
        // The adaptation is built here from the bare reference colour, without the preset, and has
        // to match the preset version at value 50.
        adaptWhiteBalancePixel(whiteBalanceAdaptation(reference), u);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(t), 3), QByteArray(reinterpret_cast<char *>(u), 3));
        // Asked of the mid grey alone: black stays black whatever the reference colour is.
        if (pixel == QColor(128, 128, 128))
            QVERIFY(!same(t));
    }
};

TESSARO_TEST_MAIN(TestFxThread)
#include "tst_fxthread.moc"
