// Restoration and colorization: a 2 MP photo through both colorization roads (the colorizer
// plugin at the render factors 23, 33 and 37, and the network road), a restoration of a 1024²
// photo through the restoration plugin, the colouring palette analysis of a 512² copy and one
// colouring dab on a 12 MP photo.
// Goals: each colorization within 1 s, the palette within 50 ms, a dab within 30 ms.
// Reads the plugins and models that the build puts beside the editor (<build>/bin).

#include "benchsupport.h"

#include <QApplication>
#include <QDir>

#include "algorithms/colorize.h"
#include "algorithms/restorelib.h"
#include "app/renderfactor.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/brushstamp.h"
#include "panels/coloringwidget.h"

namespace {

constexpr int kRuns = 5;

Bench::Figure run(const char *name, const std::function<void()> &work, int runs = kRuns)
{
    Bench::Figure f{name, {}};
    for (int i = 0; i < runs; ++i)
        f.ms.push_back(Bench::timed(work));
    Bench::print(f);
    return f;
}

QImage grey(const QImage &photo)
{
    return photo.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qputenv("OPENCV_LOG_LEVEL", "SILENT");
    qInstallMessageHandler(Bench::quiet);
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    if (!QDir::setCurrent(bin) || !QFile::exists(QStringLiteral("models/colorizeModel.dat"))) {
        std::printf("models not found in %s: build the editor first\n", qPrintable(bin));
        return 1;
    }
    setPluginsFolder(bin + QStringLiteral("/plugins"));

    const QImage photo2mp = grey(Bench::photoLike(1632, 1224));
    std::printf("2 MP black-and-white photo, %d runs each\n", kRuns);
    for (int factor : {23, 33, 37}) {
        renderFactor = factor;
        const QByteArray name = "colorizer plugin, factor " + QByteArray::number(factor);
        run(name.constData(), [&] {
            QImage image = photo2mp.convertToFormat(QImage::Format_RGBA8888);
            if (Colorize::colorizeNew(image).isNull())
                std::printf("  (failed)\n");
        });
    }
    run("network road (224 x 224)", [&] {
        QImage image = photo2mp;
        if (Colorize::colorize(image).isNull())
            std::printf("  (failed)\n");
    });

    const QImage photo1k = Bench::photoLike(1024, 1024);
    run("restoration plugin, 1024 x 1024", [&] {
        if (RestoreLib::restore(photo1k).isNull())
            std::printf("  (failed)\n");
    });

    ColoringWidget panel;
    const QImage palettePhoto = Bench::photoLike(512, 512);
    run("palette of a 512 x 512 photo", [&] { panel.fillPalette(palettePhoto); }, 15);

    // One dab of the default brush (size 50: a radius of 175 pixels) on 12 MP.
    Engine *engine = Engine::instance();
    auto *doc = new Document;
    doc->preset.mainImg = Bench::photoLike(4000, 3000);
    doc->preset.originImg = doc->preset.mainImg.copy();
    engine->documents.append(doc);
    engine->currentIndex = engine->documents.size() - 1;
    BrushStamp stamp(false);
    stamp.setup(175, 100, 100 * 0.5f * 0.5f * 0.5f * 0.5f, false);
    doc->preset.currentRegion.mask = stamp.renderMask();
    doc->preset.currentRegion.tonePreset.color = rgb8{200, 120, 60};
    int x = 500;
    run("colouring dab at 12 MP (radius 175)", [&] {
        engine->paintColoring(QPoint(x, 1500));
        x += 40;
    }, 15);
    return 0;
}
