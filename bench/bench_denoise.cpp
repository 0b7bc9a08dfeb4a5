// The noise reduction: the full pass (the undecimated Haar denoise of the file image) at
// strengths 35 and 100 on 12 and 24 MP photos, with the peak resident memory after each; and
// the mini view's 175 × 175 pass.
// Goal: the mini view's pass within 100 ms. The full pass runs off the GUI thread once the
// control has settled; its figure is the time to the result.

#include "benchsupport.h"
#include "benchtools.h"

#include <QApplication>

#include <sys/resource.h>

#include "presets/document.h"
#include "engine/engine.h"
#include "io/gmicbridge.h"
#include "tools/denoise.h"

namespace {

long peakMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void openPhoto(const QImage &photo)
{
    Engine *engine = Engine::instance();
    qDeleteAll(engine->documents);
    engine->documents.clear();
    auto *doc = new Document;
    doc->preset.mainFileImg = photo;
    doc->preset.mainImg = photo;
    doc->preset.originImg = photo;
    engine->documents.append(doc);
    engine->currentIndex = 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler(Bench::quiet);
    decompressGmicStdlib();

    {
        const QImage region = Bench::photoLike(175, 175);
        Bench::Figure mini{"mini view pass 175 x 175 (strength 35)", {}};
        for (int i = 0; i < 7; ++i) {
            QImage image = region;
            mini.ms.push_back(Bench::timed([&] { Denoise::denoised(image, image.rect(), 35); }));
        }
        Bench::print(mini);
        // What any G'MIC call on the region costs, for comparison.
        Bench::Figure call{"G'MIC call on 175 x 175 (-blur 1)", {}};
        for (int i = 0; i < 7; ++i) {
            QImage image = region;
            call.ms.push_back(Bench::timed([&] { runGmic(QStringLiteral("-blur 1"), image); }));
        }
        Bench::print(call);
    }
    if (qEnvironmentVariableIsSet("BENCH_MINI_ONLY"))
        return 0;

    Engine *engine = Engine::instance();
    for (const QSize size : {QSize(4000, 3000), QSize(6000, 4000)}) {
        openPhoto(Bench::photoLike(size.width(), size.height()));
        for (int strength : {35, 100}) {
            engine->currentDocument()->preset.denoisePreset.strength = strength;
            const double ms = Bench::timed([&] { benchTools()->denoise()->denoiseScaled(); });
            std::printf("full pass %2d MP strength %3d              %8.1f ms   peak %5ld MiB\n",
                        size.width() * size.height() / 1000000, strength, ms, peakMiB());
        }
    }
    qDeleteAll(engine->documents);
    engine->documents.clear();
    engine->currentIndex = -1;
    return 0;
}
