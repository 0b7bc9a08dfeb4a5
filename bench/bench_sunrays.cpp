// Sun-rays timings on a 24 MP photo: the rays at drag, normal and final quality, the blend on a
// 1920 x 1080 preview and at full size, and the brightest-point search.
// Goals: drag <= 50 ms, normal <= 150 ms, final <= 3 s.

#include "benchsupport.h"

#include "presets/document.h"
#include "presets/sunrayspreset.h"
#include "render/rays.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QImage photo = Bench::photoLike(6000, 4000);
    Document doc;
    doc.preset.mainImg = photo;
    doc.images[DocumentImage::Source] = photo;
    doc.images[DocumentImage::MainView] = QImage(1920, 1080, QImage::Format_RGB888);
    doc.mainTransform = QTransform::fromScale(0.32, 0.32);
    doc.mainVisibleRect = QRectF(0, 0, 1920, 1080);

    SunraysPreset preset;
    preset.amount = 60;
    preset.pos = QPointF(0.3, 0.25);
    RaysGenerator tool;
    const int runs = 5;

    const auto level = [&](const char *name, bool drag, bool final) {
        Bench::Figure f{name, {}};
        for (int i = 0; i < runs; ++i) {
            tool.setImage(photo);
            tool.setLowQuality(drag);
            f.ms.push_back(Bench::timed([&] { tool.computeRays(photo, preset, &doc, final); }));
        }
        tool.setLowQuality(false);
        Bench::print(f);
    };
    // The work copy is made when the tool opens; a drag and a slider change only compute.
    level("computeRays drag (goal 50 ms)", true, false);
    level("computeRays normal (goal 150 ms)", false, false);
    level("computeRays final, 24 MP (goal 3000 ms)", false, true);

    const QImage full = doc.images[DocumentImage::Rays];
    {
        Bench::Figure f{"blendRays 1920 x 1080", {}};
        QImage rays = full.scaled(1920, 1080);
        for (int i = 0; i < runs; ++i) {
            QImage preview = photo.scaled(1920, 1080);
            f.ms.push_back(Bench::timed([&] { RaysGenerator::blendRays(preview, rays, preset); }));
        }
        Bench::print(f);
    }
    {
        Bench::Figure f{"blendRays 24 MP", {}};
        QImage rays = full;
        for (int i = 0; i < 3; ++i) {
            QImage image = photo.copy();
            f.ms.push_back(Bench::timed([&] { RaysGenerator::blendRays(image, rays, preset); }));
        }
        Bench::print(f);
    }
    {
        Bench::Figure f{"findSunPosition 24 MP", {}};
        for (int i = 0; i < 3; ++i)
            f.ms.push_back(Bench::timed([&] { RaysGenerator::findSunPosition(photo, preset); }));
        Bench::print(f);
    }
    return 0;
}
