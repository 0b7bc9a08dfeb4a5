// Geometry correction and crop on a 24 MP photo (6000 x 4000):
// - the full-size correction (distortion 30, vertical 20, angle 3, constrain crop), as run when
//   the geometry tool closes; goal 2 s on 8 threads;
// - one slider step while the tool is open at view scale 0.33 (the reduced copy); goal 150 ms;
// - the crop tool's restore and apply at 10 degrees (full-size turn and cut).
// Prints the median and the fastest of a few runs in milliseconds, and the median processor
// time of all threads (on a busy machine the wall time says little; processor time / threads
// is what an idle machine would take at best).

#include <QApplication>

#include <cstdio>
#include <ctime>

#include "app/appconfig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "tools/crop.h"
#include "render/geometrycorrection.h"

#include "benchsupport.h"
#include "benchtools.h"

namespace {

using namespace Bench;

double processMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `work` and records its wall time in `figure` and its processor time in `cpu`.
void measure(Figure &figure, std::vector<double> &cpu, const std::function<void()> &work)
{
    const double before = processMs();
    figure.ms.push_back(timed(work));
    cpu.push_back(processMs() - before);
}

void printCpu(std::vector<double> cpu)
{
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-44s processor time %8.1f ms (all threads)\n", "", cpu[cpu.size() / 2]);
}

void verdict(const Figure &figure, double goal)
{
    std::vector<double> v = figure.ms;
    std::sort(v.begin(), v.end());
    std::printf("%-44s goal %6.0f ms: %s\n", "", goal, v[v.size() / 2] <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    AppConfig::instance().useGpu = false;
    const QImage photo = photoLike(6000, 4000);

    GeometryPreset g;
    g.distortion = 30;
    g.vertical = 20;
    g.angle = 3;
    g.constrainCrop = true;

    GeometryCorrection geometry;
    Figure full{"computeOne, full size", {}};
    std::vector<double> cpu;
    for (int i = 0; i < 3; ++i) {
        QImage out;
        measure(full, cpu, [&] { geometry.computeOne(photo, out, g); });
    }
    print(full);
    printCpu(cpu);
    verdict(full, 2000);

    Document doc;
    doc.viewScale = 0.33f;
    doc.preset.geometryPreset = g;
    doc.preset.mainImg = photo;
    geometry.setSource(&doc);
    Figure step{"compute, one slider step at scale 0.33", {}};
    cpu.clear();
    for (int i = 0; i < 5; ++i) {
        doc.preset.geometryPreset.vertical = 20 + i;
        measure(step, cpu, [&] { geometry.compute(&doc); });
    }
    print(step);
    printCpu(cpu);
    verdict(step, 150);

    // The crop tool works on the engine's current document.
    Engine *engine = Engine::instance();
    auto *cropped = new Document;
    cropped->preset.originImg = photo;
    cropped->preset.mainImg = photo;
    cropped->preset.cropPreset.rect = QRectF(600, 400, 4800, 3200);
    cropped->preset.cropPreset.angle = 10;
    engine->documents.append(cropped);
    engine->currentIndex = 0;
    Figure restore{"crop restore at 10 degrees", {}};
    Figure apply{"crop apply at 10 degrees", {}};
    std::vector<double> restoreCpu;
    std::vector<double> applyCpu;
    for (int i = 0; i < 3; ++i) {
        cropped->preset.mainImg = photo;
        cropped->preset.cropPreset.rect = QRectF(600, 400, 4800, 3200);
        measure(restore, restoreCpu, [&] { benchTools()->cropTool()->restore(); });
        measure(apply, applyCpu, [&] { benchTools()->cropTool()->crop(true); });
    }
    print(restore);
    printCpu(restoreCpu);
    print(apply);
    printCpu(applyCpu);
    return 0;
}
