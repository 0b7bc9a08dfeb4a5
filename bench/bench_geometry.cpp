// Geometry correction and crop on a 24 MP photo (6000 x 4000):
// - the full-size correction (distortion 30, vertical 20, angle 3, constrain crop), as run when
//   the geometry tool closes; goal 2 s on 8 threads;
// - one slider step while the tool is open at view scale 0.33 (the reduced copy); goal 150 ms;
// - the crop tool's restore and apply at 10 degrees (full-size turn and cut).
// Prints the median and the fastest of a few runs in milliseconds.

#include <QApplication>

#include <cstdio>

#include "app/appconfig.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "tools/crop.h"
#include "tools/geometry.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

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

    Geometry geometry;
    Figure full{"computeOne, full size", {}};
    for (int i = 0; i < 3; ++i) {
        QImage out;
        full.ms.push_back(timed([&] { geometry.computeOne(photo, out, g); }));
    }
    print(full);
    verdict(full, 2000);

    Document doc;
    doc.viewScale = 0.33f;
    doc.preset.geometryPreset = g;
    doc.preset.mainImg = photo;
    geometry.setSource(&doc);
    Figure step{"compute, one slider step at scale 0.33", {}};
    for (int i = 0; i < 5; ++i) {
        doc.preset.geometryPreset.vertical = 20 + i;
        step.ms.push_back(timed([&] { geometry.compute(&doc); }));
    }
    print(step);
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
    for (int i = 0; i < 3; ++i) {
        cropped->preset.mainImg = photo;
        cropped->preset.cropPreset.rect = QRectF(600, 400, 4800, 3200);
        restore.ms.push_back(timed([&] { engine->cropTool()->restore(); }));
        apply.ms.push_back(timed([&] { engine->cropTool()->crop(true); }));
    }
    print(restore);
    print(apply);
    return 0;
}
