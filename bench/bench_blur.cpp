// Blur and downscale timings on a generated 6000 × 4000 photo and a 1920 × 1080 preview.
// Prints the best of a few runs in milliseconds and megapixels per second, and the peak memory.

#include "render/blur.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Smooth gradients, hard edges and sensor-like noise, so every code path does real work.
QImage makePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24)) - 12;
            const bool block = ((x / 97) + (y / 61)) % 5 == 0;
            line[3 * x] = uchar(qBound(0, x * 255 / w + n, 255));
            line[3 * x + 1] = uchar(qBound(0, y * 255 / h + n, 255));
            line[3 * x + 2] = uchar(block ? 230 : qBound(0, 128 + int(60 * std::sin(x * 0.01)) + n, 255));
        }
    }
    return img;
}

long peakMemoryMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Best and median wall time of a few runs, with the CPU time of the best run (all threads): on a
// busy machine the CPU time shows the work when the wall time shows the waiting.
void measure(const char *name, double megapixels, const std::function<void()> &fn, int runs = 3)
{
    std::vector<double> walls;
    double best = 1e30;
    double bestCpu = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        fn();
        const double wall = t.nsecsElapsed() / 1e6;
        walls.push_back(wall);
        if (wall < best) {
            best = wall;
            bestCpu = cpuMs() - c0;
        }
    }
    std::sort(walls.begin(), walls.end());
    std::printf("%-44s %8.1f ms (median %7.1f) %8.1f MP/s %9.1f cpu ms   peak %ld MB\n", name, best,
                walls[walls.size() / 2], megapixels / (best / 1000.0), bestCpu, peakMemoryMb());
    std::fflush(stdout);
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QImage photo = makePhoto(6000, 4000);
    const QImage preview = makePhoto(1920, 1080);
    const QImage photoRgba = photo.convertToFormat(QImage::Format_RGBA8888);
    const double mp = 24.0;
    const double mpPreview = 1920.0 * 1080.0 / 1e6;
    QImage out;

    // OpenMP threads spin after each parallel region unless told otherwise, and the spinning
    // competes with Qt's own scaling threads; the figures depend on it.
    std::printf("OMP_WAIT_POLICY=%s, %d OpenMP threads\n",
                qEnvironmentVariableIsSet("OMP_WAIT_POLICY")
                    ? qgetenv("OMP_WAIT_POLICY").constData()
                    : "(unset)",
                omp_get_max_threads());
    std::printf("load %s\n", loadAverage().constData());
    std::printf("6000 x 4000 (24 MP)\n");
    // The radii of a full render: the partial-exposure base and the unsharp mask.
    measure("blurImage radius 80 (render base)", mp, [&] { blurImage(photo, out, 80.0f); }, 7);
    measure("blurImage radius 1.3 (render unsharp)", mp, [&] { blurImage(photo, out, 1.3f); }, 7);
    for (float r : {0.0f, 2.0f, 8.0f, 8.5f, 20.0f, 40.0f, 150.0f}) {
        const QByteArray name = "blurImage radius " + QByteArray::number(double(r));
        measure(name.constData(), mp, [&] { blurImage(photo, out, r); });
    }
    measure("blurImageRgba radius 8", mp, [&] { blurImageRgba(photo, out, 8.0f); });
    measure("blurImageRgba radius 20", mp, [&] { blurImageRgba(photo, out, 20.0f); });
    measure("blurRowsRgb radius 8 (one pass)", mp, [&] { blurRowsRgb(photoRgba, out, 8.0f); });
    measure("blurRowsSerial radius 8 (one pass, 1 thread)", mp,
            [&] { blurRowsSerial(photoRgba, out, 8.0f, false); }, 1);
    measure("downscaleHalf", mp, [&] { out = downscaleHalf(photoRgba); });
    measure("smoothImage strength 1", mp, [&] { smoothImage(photo, out, 1.0f); });
    measure("Qt smooth halving (for comparison)", mp, [&] {
        out = photoRgba.scaled(3000, 2000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });

    std::printf("\n1920 x 1080 preview\n");
    // The preview's radii: the partial-exposure base and the unsharp mask at a view scale of 0.27.
    measure("blurImage radius 21.6 (preview base)", mpPreview, [&] { blurImage(preview, out, 21.6f); }, 15);
    measure("blurImage radius 0.351 (preview unsharp)", mpPreview,
            [&] { blurImage(preview, out, 0.351f); }, 15);
    for (float r : {2.0f, 8.0f, 20.0f}) {
        const QByteArray name = "blurImage radius " + QByteArray::number(double(r));
        measure(name.constData(), mpPreview, [&] { blurImage(preview, out, r); }, 5);
    }
    return 0;
}
