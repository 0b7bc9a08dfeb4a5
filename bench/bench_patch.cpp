// The patch tool on a 12 MP photo: the commit of a 300 × 200 selection (two Telea inpaintings,
// the 11 × 11 blurs, the dominant colours and the blend) and one step of a drag (the working-image
// copy the view rebuild makes, the span copy, and the scale-down to a 1600 × 1200 view).
// Goals: the commit within 1 s, a drag step within 66 ms (15 frames a second). It runs with the
// editor's process settings (OpenMP threads wait passively).

#include "benchsupport.h"

#include <QGuiApplication>
#include <QPolygonF>

#include <cmath>

#include "algorithms/patchtool/patchtool.h"

namespace {

constexpr int kRuns = 5;

// A rough ellipse-like lasso of w × h around (cx, cy).
QPolygonF lasso(double cx, double cy, double w, double h)
{
    QPolygonF outline;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * M_PI * i / 64;
        outline << QPointF(cx + w / 2 * std::cos(a), cy + h / 2 * std::sin(a));
    }
    return outline;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    const QImage photo = Bench::photoLike(4000, 3000);
    const QPolygonF target = lasso(1500, 1200, 300, 200);
    const QPolygonF source = target.translated(700, 300);
    PatchTool tool;

    Bench::Figure select{"selection analysis (300 x 200 on 12 MP)", {}};
    for (int i = 0; i < kRuns; ++i)
        select.ms.push_back(Bench::timed([&] { tool.polygonSelected(&photo, target); }));
    Bench::print(select);

    Bench::Figure commit{"commit applyMy (300 x 200 on 12 MP)", {}};
    for (int i = 0; i < kRuns; ++i) {
        QImage image = photo.copy();
        commit.ms.push_back(Bench::timed([&] { tool.applyMy(&image, &image, target, source); }));
    }
    Bench::print(commit);

    Bench::Figure drag{"drag step (copy + copySpans + view scale)", {}};
    for (int i = 0; i < kRuns * 2; ++i) {
        const QPolygonF moved = target.translated(10 * i, 5 * i);
        drag.ms.push_back(Bench::timed([&] {
            QImage image = photo.copy();
            tool.copySpans(&image, &image, target, moved);
            const QImage view = image.scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            Q_UNUSED(view)
        }));
    }
    Bench::print(drag);
    std::vector<double> sorted = drag.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("drag steps per second (median)               %8.1f\n", 1000.0 / sorted[sorted.size() / 2]);
    return 0;
}
