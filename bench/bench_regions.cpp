// Local adjustments on a generated 6000 × 4000 photo: two graduated filters, one radial filter
// and one adjustment-brush stroke through the CPU render. Prints the best and median of a few
// runs: the region stages alone (null destination, as when they are baked) and the whole render
// with the colour bands, plus the mask painters on their own.

#include "render/blur.h"
#include "render/cpurendererthread.h"
#include "render/fxthread.h"
#include "presets/preset.h"
#include "render/regionmasks.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times local adjustments at several levels: single mask painters, the region stages together and
// one kind at a time, the blurs and the copy they may involve, and last the full render with and
// without regions. One preset object is shared by all renderer threads and colour bands, which
// keep its address, so it is changed only between runs. Each render run first puts the photo back
// as the preset's source picture, then starts the thread and waits for it to end.
QImage makePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Noise runs from -12 to 11 and is clamped when added below, so dark and bright pixels
            // don't wrap round.
            const int n = int(rng.bounded(24)) - 12;
            // Hue crosses the full circle over the width and shifts one degree every 50 rows;
            // saturation grows downwards from 60 to 239, and value swings between 40 and about 220
            // along x.
            const QColor c = QColor::fromHsv((x * 360 / w + y / 50) % 360, 60 + (y * 180 / h),
                                             40 + int(90 * (1 + std::sin(x * 0.003))));
            line[3 * x] = uchar(qBound(0, c.red() + n, 255));
            line[3 * x + 1] = uchar(qBound(0, c.green() + n, 255));
            line[3 * x + 2] = uchar(qBound(0, c.blue() + n, 255));
        }
    }
    return img;
}

// Gives both tables their full LutSize entries with a flat 0.4, so each region that sets an
// exposure value also carries complete curves.
void giveCurves(ExposurePreset &e)
{
    e.up = QVector<float>(ExposurePreset::LutSize, 0.4f);
    e.down = QVector<float>(ExposurePreset::LutSize, 0.4f);
}

// Places the regions in photo pixels, as fractions of its size. At 6000 x 4000 the sky filter runs
// from (3000, 0) to (3000, 1800) and the ground filter from (3000, 4000) up to (3000, 2400). The
// regions are assigned to the preset's lists at the end, once they are fully set up.
void addRegions(Preset &p, const QSize &size)
{
    const qreal w = size.width(), h = size.height();
    RegionPreset sky;
    sky.startPoint = QPointF(w / 2, 0);
    sky.finishPoint = QPointF(w / 2, h * 0.45);
    sky.exposure.value = -30;
    sky.saturation.value = 20;
    sky.temp.value = -15;
    sky.contrast.value = 15;
    giveCurves(sky.exposure);

    RegionPreset ground;
    ground.startPoint = QPointF(w / 2, h);
    ground.finishPoint = QPointF(w / 2, h * 0.6);
    ground.exposure.value = 25;
    // This is the only region here that sets partial exposure, so it alone brings in the wide blur
    // timed separately in main.
    ground.partExp[1].value = 30;
    ground.partExp[1].level = 30;
    ground.partExp[1].saturation = 40;
    ground.partExp[1].compression = 5;
    ground.tintPreset.value = 10;
    giveCurves(ground.exposure);

    RegionPreset vignette;
    vignette.ellipse = QRectF(w * 0.2, h * 0.15, w * 0.6, h * 0.7);
    vignette.rotate = 12;
    vignette.feather = 60;
    vignette.exposure.value = -20;
    vignette.hue.value = 8;
    vignette.unsharpMask.amount = 40;
    vignette.unsharpMask.radius = 1.3f;
    giveCurves(vignette.exposure);

    RegionPreset stroke;
    stroke.brushPreset.size = 120;
    stroke.path.moveTo(w * 0.3, h * 0.5);
    stroke.path.cubicTo(w * 0.4, h * 0.3, w * 0.55, h * 0.7, w * 0.65, h * 0.45);
    // Strokes and mask are made after the brush size and path are set, because both describe the
    // shape to be drawn.
    stroke.updateStrokes();
    stroke.renderMask();
    stroke.saturation.value = -40;
    stroke.exposure.value = 15;
    stroke.blur.value = 30;
    giveCurves(stroke.exposure);

    p.graduatedPreset = {sky, ground};
    p.radialPreset = {vignette};
    p.spotAdjustmentPreset = {stroke};
}

// Every run counts, including the first, as there is no warm-up. The throughput uses the fastest
// run: 24 MP in 480 ms prints 50 MP/s. The run count must be at least 1, since the sorted list is
// read at its front.
void measure(const char *name, double megapixels, const std::function<void()> &fn, int runs)
{
    std::vector<double> walls;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        walls.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(walls.begin(), walls.end());
    std::printf("%-52s %8.1f ms (median %7.1f) %7.1f MP/s\n", name, walls.front(),
                walls[walls.size() / 2], megapixels / (walls.front() / 1000.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so the variable
    // must be set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int w = 6000, h = 4000;
    const double mp = w * double(h) / 1e6;
    const QImage photo = makePhoto(w, h);

    DocumentImages images;
    images[DocumentImage::Source] = photo;
    Preset preset;
    addRegions(preset, photo.size());
    preset.prepare();
    std::printf("6000 x 4000 (24 MP), %d threads; 2 graduated, 1 radial, 1 brush (%d x %d)\n",
                QThread::idealThreadCount(), preset.spotAdjustmentPreset[0].mask.width(),
                preset.spotAdjustmentPreset[0].mask.height());

    QImage mask(photo.size(), QImage::Format_Grayscale8);
    measure("graduated mask painter", mp, [&] {
        paintGraduatedMask(mask, preset.graduatedPreset[0], QTransform(), QPointF());
    }, 5);
    measure("radial mask painter", mp, [&] {
        paintRadialMask(mask, preset.radialPreset[0], QTransform(), QPointF());
    }, 5);

    CpuRendererThread regionsOnly;
    regionsOnly.setParameters(&images, &preset, QTransform(), nullptr, w, h, true, QRectF());
    regionsOnly.setStages(true, true, true, true, true, false, false, false, false, false, false);
    measure("region stages (null destination)", mp, [&] {
        // The assignment only shares the photo's pixels; a first write to the source picture then
        // makes a full copy, which falls inside the timed run.
        preset.sourceImg = photo;
        regionsOnly.start();
        regionsOnly.wait();
    }, 5);

    // Each stage alone; the partial-exposure base is made whenever a region in any list uses it.
    struct Only {
        // The three flags go to the third, fourth and fifth arguments of setStages; the first two
        // stay on and the last six stay off in every case.
        const char *name;
        bool brush, graduated, radial;
    };
    for (const Only &o : {Only{"  brush stroke alone", true, false, false},
                          Only{"  two graduated filters alone", false, true, false},
                          Only{"  radial filter alone", false, false, true}}) {
        regionsOnly.setStages(true, true, o.brush, o.graduated, o.radial, false, false, false,
                              false, false, false);
        measure(o.name, mp, [&] {
            preset.sourceImg = photo;
            regionsOnly.start();
            regionsOnly.wait();
        }, 3);
    }
    {
        QImage base;
        // The radius works out as (6000 + 4000) / 5000 * 40 = 80, as the label says.
        measure("  partial-exposure base (blur r 80)", mp,
                [&] { blurImage(photo, base, (w + h) / 5000.0f * 40.0f); }, 3);
        measure("  sharpening copy (blur r 1.3)", mp, [&] { blurImage(photo, base, 1.3f); }, 3);
        measure("  copy of the photo (first write detaches)", mp, [&] {
            QImage copy = photo;
            // Non-const access forces the shared image to detach, copying all 72,000,000 bytes.
            copy.bits();
        }, 3);
    }

    QImage destination(photo.size(), QImage::Format_RGB888);
    QVector<FxThread *> bands;
    const int n = QThread::idealThreadCount();
    for (int i = 0; i < n; ++i) {
        auto *fx = new FxThread;
        // Each band takes h / n rows and the last one also takes the remainder: with 12 threads,
        // eleven bands get 333 rows and the last gets 337, ending at row 4000.
        fx->setParameters(&preset.sourceImg, &destination, &images[3], i * (h / n),
                          i == n - 1 ? h : (i + 1) * (h / n), &preset, n);
        bands.append(fx);
    }
    CpuRendererThread whole;
    whole.setParameters(&images, &preset, QTransform(), &destination, w, h, true, QRectF());
    whole.setThreads(bands);
    measure("whole render: regions + colour bands", mp, [&] {
        preset.sourceImg = photo;
        whole.start();
        whole.wait();
    }, 5);
    Preset plain;
    plain.prepare();
    Preset withRegions = preset;
    // The contents are replaced rather than another object passed, because the renderer and the
    // bands hold the address of this preset. The regions are kept in a copy meanwhile.
    preset = plain;
    measure("whole render without regions", mp, [&] {
        preset.sourceImg = photo;
        whole.start();
        whole.wait();
    }, 5);
    preset = withRegions;
    qDeleteAll(bands);
    return 0;
}
