// View rebuild on a 24 MP photo (6000 x 4000) in a 1600 x 1000 CPU view, no regions: fitting,
// every zoom step from the smallest scale to the largest and back, and panning at a pre-scaled and
// at a transformed scale, alone and with the before view beside it.
// Prints the median and the slowest rebuild of each kind in milliseconds.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/appconfig.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "presets/document.h"
#include "engine/engine.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr double GoalMs = 100.0;

struct Figures {
    std::vector<double> ms;
    double slowest = -1;
    float slowestScale = 0;
    void add(double value, float scale = 0)
    {
        ms.push_back(value);
        if (value > slowest) {
            slowest = value;
            slowestScale = scale;
        }
    }
};

void report(const char *name, Figures figures)
{
    if (figures.ms.empty())
        return;
    std::sort(figures.ms.begin(), figures.ms.end());
    const double median = figures.ms[figures.ms.size() / 2];
    const double worst = figures.ms.back();
    std::printf("%-46s runs %3zu  median %7.2f ms  slowest %7.2f ms", name, figures.ms.size(),
                median, worst);
    if (figures.slowestScale > 0)
        std::printf(" (to scale %.4f)", double(figures.slowestScale));
    std::printf("  %s\n", worst < GoalMs ? "ok" : "OVER GOAL");
}

void runSet(Engine *engine, Document *doc, bool split)
{
    engine->splitView = split;
    const char *suffix = split ? " + before view" : "";
    char name[96];

    // The first fit on a photo also makes its halved copies.
    Figures first;
    first.add(timed([&] { engine->fitInView(); }));
    std::snprintf(name, sizeof name, "first fit (scale %.3f)%s", doc->viewScale, suffix);
    report(name, first);
    Figures fit;
    for (int i = 0; i < 5; ++i) {
        engine->setScale(1.0f);
        fit.add(timed([&] { engine->fitInView(); }));
    }
    std::snprintf(name, sizeof name, "fit from 1:1%s", suffix);
    report(name, fit);

    // Zoom in from the smallest scale to the largest, then back out.
    engine->setScale(0.005f);
    Figures zoomSmall, zoomLarge;
    for (int dir = 0; dir < 2; ++dir) {
        for (int i = 0; i < 80; ++i) {
            const float before = doc->viewScale;
            const double ms = timed([&] { dir == 0 ? engine->zoomIn() : engine->zoomOut(); });
            (doc->viewScale < 0.5f ? zoomSmall : zoomLarge).add(ms, doc->viewScale);
            if (doc->viewScale == before)
                break;
        }
    }
    std::snprintf(name, sizeof name, "zoom step below 0.5%s", suffix);
    report(name, zoomSmall);
    std::snprintf(name, sizeof name, "zoom step at 0.5 and above%s", suffix);
    report(name, zoomLarge);

    for (float scale : {0.3f, 0.8f, 4.0f}) {
        engine->setScale(scale);
        Figures pan;
        for (int i = 0; i < 30; ++i)
            pan.add(timed([&] { engine->addPos(QPointF((i % 2) ? 40 : -40, 15)); }));
        std::snprintf(name, sizeof name, "pan at scale %.1f%s", scale, suffix);
        report(name, pan);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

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

    std::printf("View rebuild, 6000 x 4000 photo, 1600 x 1000 view, CPU path (goal: under %.0f ms)\n",
                GoalMs);
    // Other work on the machine slows every figure: print the load beside them.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    runSet(engine, doc, false);
    runSet(engine, doc, true);

    engine->setViews(EditViews());
    return 0;
}
