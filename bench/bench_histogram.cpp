// The histogram panel and the 1:1 mini view on a 24 MP photo (6000 x 4000): reducing the source
// (goal 150 ms), one request until its picture is shown (goal 100 ms), a burst of 20 requests
// while one computes (goal: at most 2 computations) and one mini-view render (goal 30 ms).

#include <QApplication>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdio>

#include "app/appconfig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "panels/miniview.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

// Judges the median, so one slow run can't fail the goal: with 9 times it is entry 4 of the sorted
// copy, with 7 entry 3. The list must hold at least one time, since front() and the index are read
// unchecked.
void verdict(const Figure &f, double goal)
{
    std::vector<double> v = f.ms;
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %8.1f ms   fastest %8.1f ms  %s\n", f.name, v[v.size() / 2],
                v.front(), v[v.size() / 2] <= goal ? "ok" : "OVER GOAL");
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads the platform name while the application object is built, so this has to come first.
    // A platform already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    AppConfig::instance().useGpu = false;
    CpuRenderer renderer;
    CpuView view;
    view.setRenderer(&renderer);
    view.resize(1600, 1000);
    Engine *engine = Engine::instance();
    { EditViews views; views.renderer = &renderer; views.cpu = &view; engine->setViews(views); }

    auto *doc = new Document;
    const QImage photo = photoLike(6000, 4000);
    doc->images[DocumentImage::Source] = photo;
    doc->preset.mainImg = photo;
    doc->preset.originImg = photo;
    engine->documents.append(doc);
    engine->currentIndex = 0;

    QFile load(QStringLiteral("/proc/loadavg"));
    // The line read keeps its own newline, so the format has none. Without /proc the load is left
    // out.
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());

    HistogramWidget histogram;
    histogram.resize(347, 179);
    histogram.show();
    // Handles the events queued by show() now, so they don't fall into the first timed run.
    QCoreApplication::processEvents();

    Figure source{"histogram setSourceImage (goal 150 ms)", {}};
    for (int i = 0; i < 7; ++i)
        source.ms.push_back(timed([&] { histogram.setSourceImage(photo, QImage()); }));
    verdict(source, 150);

    Preset preset = doc->preset;
    Figure request{"histogram request -> draw (goal 100 ms)", {}};
    for (int i = 0; i < 9; ++i) {
        // Runs from 0 to 40 in steps of 5, so each request differs from the one before.
        preset.exposure.value = i * 5;
        request.ms.push_back(timed([&] {
            histogram.compute(preset, false);
            // Waiting inside the timed call makes the figure cover the work itself, not just the
            // asking.
            histogram.waitForIdle();
        }));
    }
    verdict(request, 100);

    // The counter already holds the earlier requests, so only the difference belongs to the burst.
    const int before = histogram.computations;
    for (int i = 0; i < 20; ++i) {
        preset.contrast.value = i;
        histogram.compute(preset, false);
    }
    // The count is read only once the requests still pending have been dealt with.
    histogram.waitForIdle();
    const int burst = histogram.computations - before;
    std::printf("%-44s %d computations  %s\n", "histogram burst of 20 requests (goal <= 2)", burst,
                burst <= 2 ? "ok" : "OVER GOAL");

    MiniView mini;
    mini.resize(175, 175);
    mini.show();
    QCoreApplication::processEvents();
    Figure region{"mini view compute (goal 30 ms)", {}};
    for (int i = 0; i < 9; ++i)
        region.ms.push_back(timed([&] { mini.compute(); }));
    verdict(region, 30);

    // The engine was given the addresses of the local renderer and view, which are destroyed when
    // main returns, so they are replaced first.
    engine->setViews(EditViews());
    return 0;
}
