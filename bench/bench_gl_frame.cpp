// The GPU preview on a 24 MP photo (6000 x 4000) in a 1920 x 1080 view with a typical edit
// (exposure, contrast, saturation, clarity, vignette, curves): tile upload, full frame and
// redisplay, and the CPU preview of the same edit in the same run; then an edit with every stage
// of the frame at once against the CPU preview of it. Prints best and median in
// milliseconds. A baseline only: on Mesa's software rasteriser (Xvfb) the GPU figures say little
// about a graphics card. Run under xvfb-run; the view needs the test override to start there.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLFramebufferObject>
#include <QPainterPath>

#include <cstdio>

#include "app/globals.h"
#include "presets/tuningfile.h"
#include "presets/document.h"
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

RegionPreset rectRegion(const QRect &rect)
{
    RegionPreset r;
    QPainterPath path;
    path.addRect(QRectF(rect));
    r.bound = path;
    r.mask = QImage(rect.size(), QImage::Format_Grayscale8);
    r.mask.fill(200);
    r.contrast.mean = 127;
    return r;
}

// Every stage of the frame at once, the retouch branch included: sun rays, red eye, a face's
// portrait values on synthetic masks, the three region kinds, healing, patch and spot regions,
// unsharp mask, sky, HDR and the blur effect over the typical edit.
void everyStageEdit(Preset &p, int step)
{
    typicalEdit(p, step);
    p.sunraysPreset.amount = 60;
    p.unsharpMask.amount = 60;
    p.unsharpMask.radius = 2;
    p.autoImprove.skySaturation = -40;
    p.autoImprove.skyLightness = 30;
    p.autoImprove.hdrValue = 60;
    p.blur.value = 30;
    p.blur.blend = 60;
    if (p.redEyesPreset.regions.isEmpty()) {
        RedEyesRegion eye;
        eye.mask.mask = QImage(80, 80, QImage::Format_Grayscale8);
        eye.mask.mask.fill(255);
        eye.mask.pos = QPointF(2000, 1500);
        p.redEyesPreset.regions.append(eye);

        GlamourPreset g;
        for (FaceMask &m : g.face.masks) {
            m.mask = QImage(1200, 1500, QImage::Format_Grayscale8);
            m.mask.fill(180);
            m.pos = QPointF(2400, 1000);
        }
        g.skinSmooth = 50;
        g.skinTone = 30;
        g.skinRedness = 30;
        g.skinGlare = 30;
        g.eyesContrast = 30;
        g.eyesSharpness = 30;
        g.eyesShadow = 30;
        g.browsContrast = 20;
        g.lipsHue = 10;
        g.lipsGlare = 30;
        g.teethWhiteness = 30;
        p.glamourPresets.append(g);

        RegionPreset brush = rectRegion(QRect(500, 500, 1500, 1000));
        brush.exposure.value = 30;
        brush.saturation.value = 20;
        p.spotAdjustmentPreset.append(brush);
        RegionPreset graduated;
        graduated.contrast.mean = 127;
        graduated.exposure.value = -30;
        graduated.startPoint = QPointF(3000, 0);
        graduated.finishPoint = QPointF(3000, 1500);
        p.graduatedPreset.append(graduated);
        RegionPreset radial;
        radial.contrast.mean = 127;
        radial.saturation.value = 30;
        radial.ellipse = QRectF(1000, 1000, 3000, 2000);
        p.radialPreset.append(radial);

        RegionPreset heal = rectRegion(QRect(4000, 3000, 300, 300));
        heal.heal = QImage(300, 300, QImage::Format_RGB888);
        heal.heal.fill(QColor(120, 110, 100));
        p.healingBrushPreset.append(heal);
        RegionPreset patch = rectRegion(QRect(4500, 3000, 300, 300));
        patch.heal = heal.heal;
        p.patchPreset.append(patch);
        RegionPreset spot = rectRegion(QRect(5000, 3000, 200, 200));
        QPainterPath source;
        source.addRect(QRectF(5300, 3000, 200, 200));
        spot.boundCopy = source;
        p.spotRemovalPreset.append(spot);
    }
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
    // Every stage at once, GPU then CPU.
    QImage rays(600, 400, QImage::Format_RGB888);
    rays.fill(QColor(90, 40, 0));
    view.setRaysTexture(rays);
    Figure everyGpu{"full frame, every stage (retouch branch included)", {}};
    for (int i = 0; i < Runs; ++i) {
        everyStageEdit(p, i);
        everyGpu.ms.push_back(timed([&] {
            view.recompute();
            view.grabFramebuffer();
        }));
    }
    print(everyGpu);
    Figure everyCpu{"CPU preview, every stage", {}};
    for (int i = 0; i < Runs; ++i) {
        everyStageEdit(p, i);
        everyCpu.ms.push_back(timed([&] {
            renderer.setParamAndRender(doc, false);
            while (!renderer.isIdle()) {
                renderer.waitForRender();
                QCoreApplication::processEvents();
            }
        }));
    }
    print(everyCpu);
    std::printf("GPU view framebuffer %dx%d\n", view.resultFbo ? view.resultFbo->width() : 0,
                view.resultFbo ? view.resultFbo->height() : 0);
    engine->documents.clear();
    engine->currentIndex = -1;
    delete doc;
    return 0;
}
