// Text layers at full resolution: the CPU painting of one text layer (size 400, outline 20,
// shadow 100, softness 30) onto a 6000 x 4000 photo, as a save renders it; goal below 1 s per
// layer. Then three such layers, with the peak memory of the process.

#include "benchsupport.h"

#include "presets/preset.h"
#include "render/labelpainter.h"

#include <QApplication>
#include <QPainter>

#include <sys/resource.h>

namespace {

long peakMemoryMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

LabelPreset heavyText(QPointF pos)
{
    LabelPreset layer;
    layer.text = QStringLiteral("Summer 1968\nat the lake");
    layer.font = QStringLiteral("DejaVu Sans");
    layer.size = 400;
    layer.outline = 20;
    layer.outlineColor = rgb8{20, 20, 20};
    layer.shadowOpacity = 100;
    layer.shadowSoftness = 30;
    layer.pos = pos;
    return layer;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    const QImage photo = Bench::photoLike(6000, 4000);
    std::printf("6000 x 4000 photo, peak memory before layers: %ld MB\n", peakMemoryMb());

    for (const int layers : {1, 3}) {
        Preset preset;
        for (int i = 0; i < layers; ++i)
            preset.labelPresets.append(heavyText(QPointF(3000, 1000 + 1000 * i)));
        LabelPainter label;
        Bench::Figure figure{layers == 1 ? "one text layer" : "three text layers", {}};
        for (int run = 0; run < 3; ++run) {
            QImage image = photo.copy();
            figure.ms.push_back(Bench::timed([&] {
                QPainter painter(&image);
                label.draw(painter, &preset, QTransform(), QPointF(), QRectF(), false);
            }));
        }
        Bench::print(figure);
        std::vector<double> sorted = figure.ms;
        std::sort(sorted.begin(), sorted.end());
        const double perLayer = sorted[sorted.size() / 2] / layers;
        std::printf("%-44s %8.1f ms per layer (goal < 1000 ms: %s)\n", "", perLayer,
                    perLayer < 1000 ? "met" : "missed");
        std::printf("%-44s peak memory %ld MB\n", "", peakMemoryMb());
    }
    return 0;
}
