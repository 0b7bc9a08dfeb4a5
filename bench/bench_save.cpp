// Saving a 24 MP photo at full resolution with a typical edit: the CPU render of the whole photo
// and the JPEG write (quality 90) with its metadata, through Engine::save; the render alone, a
// 50 % resized save and the PNG save for comparison. Prints the median and the fastest of several runs, then the
// save road's steps one by one (where a slow save spends its time).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/appconfig.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "io/imagereader.h"
#include "io/jpegwriter.h"
#include "io/saveresize.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr int Runs = 5;

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // The engine makes its application-data folder: keep it away from the real home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(quiet);

    const QString source = home.filePath("photo.png");
    if (!photoLike(6000, 4000).save(source, "PNG", 100))
        return 1;

    AppConfig::instance().useGpu = false;
    Engine *engine = Engine::instance();
    CpuRenderer renderer;
    CpuView view;
    view.setRenderer(&renderer);
    { EditViews views; views.renderer = &renderer; views.cpu = &view; engine->setViews(views); }
    if (engine->open(source) != Engine::OpenSuccess)
        return 1;
    Document *doc = engine->currentDocument();
    // A typical edit: tone, colour, vignette and grain.
    doc->preset.exposure.value = 25;
    doc->preset.contrast.value = 20;
    doc->preset.saturation.value = 10;
    doc->preset.vibrance.value = 15;
    doc->preset.temp.value = 8;
    doc->preset.vignettingPreset.amount = -25;
    doc->preset.grainPreset.value = 15;
    std::printf("6000 x 4000 photo, exposure, contrast, saturation, vibrance, temperature, "
                "vignette, grain; %d threads\n", QThread::idealThreadCount());

    Figure render{"full-resolution render (renderFinal)", {}};
    Figure save{"save JPEG 90: render + write", {}};
    Figure resized{"save JPEG 90 resized to 50 %, bicubic, sharpen", {}};
    QString target = home.filePath("out.jpg");
    for (int run = 0; run < Runs; ++run) {
        render.ms.push_back(timed([&] { engine->renderFinal(); }));
        renderer.releaseResultImage();
        engine->resizeUnit = -1;
        save.ms.push_back(timed([&] {
            if (!engine->save(target, 90))
                std::printf("save failed\n");
        }));
    }
    for (int run = 0; run < 3; ++run) {
        engine->resizeUnit = 4;
        engine->resizeDpi = 300;
        engine->resizeWidth = 50;
        engine->resizeHeight = 50;
        engine->resizeInterpolation = 5;
        engine->resizeSharpen = 50;
        resized.ms.push_back(timed([&] {
            if (!engine->save(target, 90))
                std::printf("resized save failed\n");
        }));
    }
    // PNG, as the save command writes it (flags 90): the render and the write.
    Figure savePng{"save PNG: render + write", {}};
    const QString pngTarget = home.filePath("out.png");
    engine->resizeUnit = -1;
    for (int run = 0; run < 3; ++run) {
        savePng.ms.push_back(timed([&] {
            QString path = pngTarget;
            if (!engine->save(path, 90))
                std::printf("PNG save failed\n");
        }));
    }
    print(render);
    print(save);
    print(resized);
    print(savePng);
    std::printf("JPEG size %.1f MB, PNG size %.1f MB\n", QFile(target).size() / 1048576.0,
                QFile(pngTarget).size() / 1048576.0);

    // The steps of the road, as the save dialog takes them: the render's start on the GUI thread,
    // the rest of the render, the 50 % reduction of the dialog's defaults (bicubic, no
    // sharpening), the JPEG frame alone and the whole write with metadata.
    Figure start{"  render start on the GUI thread", {}};
    Figure rest{"  render after its start", {}};
    Figure reduced{"  resize to 50 %, bicubic, no sharpening", {}};
    Figure frame{"  JPEG 90 frame of the render (libjpeg)", {}};
    Figure write{"  write JPEG 90 with metadata (ImageReader)", {}};
    Figure writeHalf{"  write the 50 % picture", {}};
    Figure writePng{"  write PNG with metadata (ImageReader)", {}};
    Figure writePngWhole{"  write PNG, FreeImage encoding the bitmap", {}};
    engine->resizeUnit = -1;
    for (int run = 0; run < Runs; ++run) {
        start.ms.push_back(timed([&] { engine->startRenderFinal(); }));
        rest.ms.push_back(timed([&] { renderer.waitForRender(); }));
        const QImage rendered = *renderer.resultImage();
        renderer.releaseResultImage();
        QImage half;
        const QSize halfSize(rendered.width() / 2, rendered.height() / 2);
        reduced.ms.push_back(timed([&] { half = SaveResize::resize(rendered, halfSize, 5, 0); }));
        frame.ms.push_back(timed([&] {
            if (JpegWriter::encodeFrame(rendered, 90).isEmpty())
                std::printf("encode failed\n");
        }));
        write.ms.push_back(timed([&] {
            QImage pixels = rendered;
            if (!engine->imageReader()->save(&pixels, target, 90))
                std::printf("write failed\n");
        }));
        writeHalf.ms.push_back(timed([&] {
            if (!engine->imageReader()->save(&half, target, 90))
                std::printf("write failed\n");
        }));
        if (run < 3) {
            for (const bool direct : {true, false}) {
                ImageReader::setDirectPng(direct);
                (direct ? writePng : writePngWhole).ms.push_back(timed([&] {
                    QImage pixels = rendered;
                    if (!engine->imageReader()->save(&pixels, pngTarget, 90))
                        std::printf("PNG write failed\n");
                }));
                ImageReader::setDirectPng(true);
            }
        }
    }
    for (const Figure *f : {&start, &rest, &reduced, &frame, &write, &writeHalf, &writePng, &writePngWhole})
        print(*f);
    std::printf("load %s\n", qPrintable(loadAverage()));

    engine->closeDocument();
    engine->setViews(EditViews());
    return 0;
}
