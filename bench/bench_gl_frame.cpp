// The GPU preview on a 24 MP photo (6000 x 4000) in a 1920 x 1080 view with a typical edit
// (exposure, contrast, saturation, clarity, vignette, curves): tile upload, full frame and
// redisplay, and the CPU preview of the same edit in the same run. Prints best and median in
// milliseconds. A baseline only: on Mesa's software rasteriser (Xvfb) the GPU figures say little
// about a graphics card. Run under xvfb-run; the view needs the test override to start there.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLFramebufferObject>

#include <cstdio>

#include "app/globals.h"
#include "app/tuningfile.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "render/cpurenderer.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr int Runs = 9;

void applyTuning(Preset &preset)
{
    QFile file(QStringLiteral(BENCH_BIN_DIR "/settings.conf"));
    TuningFile tuning;
    if (file.open(QIODevice::ReadOnly) && TuningFile::read(file, tuning) == TuningFile::ReadResult::Ok)
        tuning.apply(preset);
    else
        std::printf("settings.conf not found: clarity and exposure use empty tuning\n");
}

void typicalEdit(Preset &p, int step)
{
    p.exposure.value = 20 + step;
    p.contrast.value = 25;
    p.saturation.value = 15;
    p.clarityPreset.value = 30;
    p.vignettingPreset.amount = -35;
    p.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {100, 90}, {255, 255}});
    p.prepare();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    const QImage photo = photoLike(6000, 4000);
    const QSize viewSize(1920, 1080);
    const float scale = float(viewSize.height()) / float(photo.height());

    Engine *engine = Engine::instance();
    auto *doc = new Document;
    engine->documents.append(doc);
    engine->currentIndex = 0;
    Preset &p = doc->preset;
    applyTuning(p);
    p.mainImg = photo;
    p.originImg = photo;
    p.contrast.computeMean(photo);
    VignettingPreset &frame = p.vignettingPreset;
    frame.left = frame.top = -1;
    frame.right = frame.bottom = 1;
    frame.imageAspect = 1.5f;
    doc->images[DocumentImage::Source] = photo;
    doc->initialPreset = p;
    doc->viewScale = scale;
    const double shownW = photo.width() * double(scale);
    doc->mainTransform = QTransform::fromScale(scale, scale);
    doc->mainVisibleRect = QRectF((viewSize.width() - shownW) / 2, 0, shownW, viewSize.height());
    typicalEdit(p, 0);

    GLWidget::setSoftwareRendererAllowed(true);
    GLWidget view;
    view.resize(viewSize);
    view.show();
    for (int i = 0; i < 200 && !view.context(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view.isInitialized()) {
        std::printf("the GPU view did not start (no OpenGL display?): run under xvfb-run\n");
        return 1;
    }

    Figure upload{"tile upload 6000x4000", {}};
    for (int i = 0; i < 3; ++i)
        upload.ms.push_back(timed([&] { view.setImage(photo); }));
    print(upload);

    Figure full{"full frame 1920x1080 (recompute)", {}};
    for (int i = 0; i < Runs; ++i) {
        typicalEdit(p, i);
        full.ms.push_back(timed([&] {
            view.recompute();
            view.grabFramebuffer();
        }));
    }
    print(full);

    Figure again{"redisplay (no recompute)", {}};
    for (int i = 0; i < Runs; ++i)
        again.ms.push_back(timed([&] { view.grabFramebuffer(); }));
    print(again);

    // The CPU preview of the same edit, the same view size.
    doc->images[DocumentImage::MainView] = photo.scaled(int(shownW), viewSize.height(),
                                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    CpuRenderer renderer;
    renderer.resize(viewSize);
    Figure cpu{"CPU preview, same edit", {}};
    for (int i = 0; i < Runs; ++i) {
        typicalEdit(p, i);
        cpu.ms.push_back(timed([&] {
            renderer.setParamAndRender(doc, false);
            while (!renderer.isIdle()) {
                renderer.waitForRender();
                QCoreApplication::processEvents();
            }
        }));
    }
    print(cpu);
    std::printf("GPU view framebuffer %dx%d\n", view.resultFbo ? view.resultFbo->width() : 0,
                view.resultFbo ? view.resultFbo->height() : 0);
    engine->documents.clear();
    engine->currentIndex = -1;
    delete doc;
    return 0;
}
