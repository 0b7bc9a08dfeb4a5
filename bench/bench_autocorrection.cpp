// The automatic improvement and the light autocorrection of a 24 MP photo: the scale-down to the
// 768 × 768 analysis image, the analysis steps on it, and the whole call as the Basic tab and the
// Colors tab's "Light" box make it.
// Goals: the 768 × 768 analysis within 150 ms, each whole call within 300 ms. It runs with the
// editor's process settings (OpenMP threads wait passively).

#include "benchsupport.h"

#include <QApplication>
#include <QFile>

#include "algorithms/autocorrection.h"
#include "presets/tuningfile.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/blur.h"

namespace {

constexpr int kRuns = 7;
const QSize kAnalysis(768, 768);

QImage scaledDown(const QImage &photo)
{
    return AutoCorrection::analysisImage(photo, kAnalysis);
}

// The shipped exposure tables and partial-exposure levels, when the tuning file was built.
void loadTuning(Preset &preset)
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/settings.conf"));
    TuningFile tuning;
    if (file.open(QIODevice::ReadOnly) && TuningFile::read(file, tuning) == TuningFile::ReadResult::Ok)
        tuning.apply(preset);
    else
        std::printf("(settings.conf not found: exposure tables empty)\n");
}

Bench::Figure run(const char *name, const std::function<void()> &work)
{
    Bench::Figure f{name, {}};
    for (int i = 0; i < kRuns; ++i)
        f.ms.push_back(Bench::timed(work));
    Bench::print(f);
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    const QImage photo = Bench::photoLike(6000, 4000);
    Preset preset;
    loadTuning(preset);
    preset.mainImg = photo;

    std::printf("24 MP photo, %d runs each\n", kRuns);
    run("scale-down to 768 x 768", [&] { scaledDown(photo); });
    run("  (Qt's smooth scale alone, for reference)", [&] {
        photo.scaled(kAnalysis, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });

    const QImage small = scaledDown(photo);
    run("improvement analysis on 768 x 768", [&] {
        QImage working = small;
        Preset copy = preset;
        CurvePreset curves;
        autoCurves(working, curves);
        blurImage(working, working, 20);
        autoDynamicRange(working, &copy);
        autoExposure(working, &copy);
        autoContrast(working, &copy);
        autoVibrance(working, &copy);
        autoSky(working, &copy);
    });
    run("computeAutoImprove, whole call", [&] {
        Preset target = preset;
        Engine::computeAutoImprove(&target, kAnalysis, nullptr);
    });

    run("light steps on 768 x 768", [&] {
        QImage working = small;
        Preset copy = preset;
        autoLightTones(working, &copy);
        autoLightExposure(working, &copy);
        autoLightContrast(working, &copy);
    });
    Engine *engine = Engine::instance();
    auto *doc = new Document;
    doc->preset = preset;
    doc->initialPreset = preset;
    doc->images[DocumentImage::Source] = photo;
    engine->documents.append(doc);
    engine->currentIndex = 0;
    run("autoCorrect (Light), whole call", [&] {
        engine->autoCorrect(false, true, true, true, false, nullptr, kAnalysis, nullptr);
    });
    engine->closeDocument();
    return 0;
}
