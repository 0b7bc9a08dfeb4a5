// GUI-thread time of the three catalogue preparations on a 24 MP photo: stopping the loader,
// handing it the edit states and the preview-size source picture, and starting it. The loaders'
// own runs are not part of it. Goal: at most 150 ms each.

#include <QApplication>

#include <cstdio>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "loaders/effectsloader.h"
#include "loaders/lutloader.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr int Runs = 7;
constexpr double GoalMs = 150.0;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    dpiFactor = 1.0f;
    AppConfig::instance().useGpu = false;

    const QImage photo = photoLike(6000, 4000);
    Engine *engine = Engine::instance();
    auto *doc = new Document;
    doc->images[DocumentImage::Source] = photo;
    for (Preset *preset : {&doc->preset, &doc->initialPreset}) {
        preset->originImg = photo;
        preset->mainFileImg = photo;
        preset->croppedFileImg = photo;
        preset->mainImg = photo;
    }
    engine->documents.append(doc);
    engine->currentIndex = 0;
    std::printf("6000 x 4000 photo, dpiFactor 1\n");

    Figure effects{"effects preparation (prepareEffectPreviews)", {}};
    Figure luts{"LUT preparation (prepareLutPreviews)", {}};
    Figure raw{"RAW-preset preparation (loadRawPresets)", {}};
    for (int run = 0; run < Runs; ++run) {
        effects.ms.push_back(timed([&] { engine->prepareEffectPreviews(); }));
        luts.ms.push_back(timed([&] { engine->prepareLutPreviews(); }));
        raw.ms.push_back(timed([&] { engine->loadRawPresets(); }));
        engine->waitAllProcess(false);
        QCoreApplication::processEvents();
    }
    int over = 0;
    for (const Figure *f : {&effects, &luts, &raw}) {
        print(*f, 46);
        std::vector<double> sorted = f->ms;
        std::sort(sorted.begin(), sorted.end());
        over += sorted[sorted.size() / 2] > GoalMs ? 1 : 0;
    }
    std::printf("goal: median <= %.0f ms each: %s\n", GoalMs, over ? "MISSED" : "met");
    return 0;
}
