// The colour pipeline on a generated 6000 × 4000 photo (every stage on, and a default edit state)
// and on a 1920 × 1080 preview, split into one band per core as the renderers do. Prints the best
// of a few runs in milliseconds and megapixels per second, the CPU time of that run and the peak
// memory of each case. Like the editor it runs with OMP_WAIT_POLICY=passive unless the caller sets
// one; compare with OMP_WAIT_POLICY=active: the blurs are OpenMP loops whose idle threads then
// spin and compete with the band threads.

#include "pipelinecase.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace PipelineCase;

namespace {

// Resets the peak resident size, so each case reports its own peak.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

long peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// Best and median wall time of a few runs, with the CPU time of the best run (all threads): on a
// busy machine the CPU time shows the work when the wall time shows the waiting.
void measure(const char *name, double megapixels, const std::function<void()> &fn, int runs)
{
    // BENCH_ONLY=text runs only the cases whose name holds the text (for profiling one case).
    const QByteArray only = qgetenv("BENCH_ONLY");
    if (!only.isEmpty() && !QByteArray(name).contains(only))
        return;
    resetPeak();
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
    std::printf("%-46s %8.1f ms (median %7.1f) %8.1f MP/s %9.1f cpu ms  peak %ld MB\n", name, best,
                walls[walls.size() / 2], megapixels / (best / 1000.0), bestCpu, peakMemoryMb());
    std::fflush(stdout);
}

// Every stage alone over a default edit state, the stage's values taken from `all`.
void eachStage(Bands &bands, const QImage &photo, QImage &result, const Preset &all,
               const Preset &plain, const QImage *blurred, const QImage *sharp, double mp, int runs)
{
    struct Stage {
        const char *name;
        std::function<void(Preset &)> set;
    };
    const std::vector<Stage> stages = {
        {"  unsharp mask", [](Preset &p) { p.unsharpMask.amount = 60.0f; }},
        {"  LUT", [&](Preset &p) { p.lutPreset = all.lutPreset; }},
        {"  clarity", [](Preset &p) { p.clarityPreset.value = 35; }},
        {"  curves + contrast", [&](Preset &p) {
             p.curvePreset = all.curvePreset;
             p.contrast = all.contrast;
         }},
        {"  partial exposure", [&](Preset &p) {
             for (int i = 0; i < 4; ++i)
                 p.partExp[i] = all.partExp[i];
         }},
        {"  white balance", [&](Preset &p) { p.temp = all.temp; }},
        {"  tint", [](Preset &p) { p.tintPreset.value = 10; }},
        {"  colour balance", [&](Preset &p) { p.colorBalancePreset = all.colorBalancePreset; }},
        {"  vibrance", [](Preset &p) { p.vibrance.value = 30; }},
        {"  hue ranges", [&](Preset &p) {
             for (int i = 0; i < 8; ++i)
                 p.hsl[i] = all.hsl[i];
         }},
        {"  saturation", [](Preset &p) { p.saturation.value = 15; }},
        {"  exposure", [&](Preset &p) { p.exposure = all.exposure; }},
        {"  black and white", [](Preset &p) { p.state = 1; }},
        {"  vignette", [&](Preset &p) { p.vignettingPreset = all.vignettingPreset; }},
        {"  grain", [&](Preset &p) {
             p.vignettingPreset = all.vignettingPreset;
             p.vignettingPreset.amount = 0;
             p.grainPreset = all.grainPreset;
         }},
    };
    for (const Stage &s : stages) {
        Preset p = plain;
        s.set(p);
        measure(s.name, mp, [&] { bands.render(photo, result, p, blurred, sharp, nullptr); }, runs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Bands bands;
    std::printf("OMP_WAIT_POLICY=%s, %d OpenMP threads, %d band threads, load %s\n",
                qEnvironmentVariableIsSet("OMP_WAIT_POLICY") ? qgetenv("OMP_WAIT_POLICY").constData()
                                                             : "(unset)",
                omp_get_max_threads(), bands.count(), loadAverage().constData());

    {
        const int w = 6000, h = 4000;
        const double mp = w * double(h) / 1e6;
        const QImage photo = makePhoto(w, h);
        QImage result(photo.size(), QImage::Format_RGB888);
        QImage blurred, sharp;
        // Radii of a full render: the partial-exposure base at a tuning factor of 40, the unsharp
        // mask at its default radius.
        const float baseRadius = (w + h) / 5000.0f * 40.0f;
        const float sharpRadius = 1.3f;

        Preset all;
        everyStage(all, photo);
        setFrame(all, photo.size());
        all.grainPreset.prepare(1.0f, w, h);
        Preset plain;
        plain.prepare();

        std::printf("\n6000 x 4000 (24 MP)\n");
        measure("blurred copies (base r 80, unsharp r 1.3)", mp, [&] {
            blurImage(photo, blurred, baseRadius);
            blurImage(photo, sharp, sharpRadius);
        }, 3);
        measure("bands, every stage", mp,
                [&] { bands.render(photo, result, all, &blurred, &sharp, nullptr); }, 5);
        measure("toning over the result", mp, [&] { tone(result, all); }, 3);
        measure("whole: blurred copies + bands + toning", mp, [&] {
            blurImage(photo, blurred, baseRadius);
            blurImage(photo, sharp, sharpRadius);
            bands.render(photo, result, all, &blurred, &sharp, nullptr);
            tone(result, all);
        }, 5);
        measure("default Preset", mp, [&] { bands.render(photo, result, plain, nullptr, nullptr, nullptr); }, 7);

        // Each stage alone, to see where the time goes.
        std::printf("\n  each stage alone (bands only)\n");
        blurImage(photo, blurred, baseRadius);
        blurImage(photo, sharp, sharpRadius);
        eachStage(bands, photo, result, all, plain, &blurred, &sharp, mp, 3);
    }

    {
        const int w = 1920, h = 1080;
        const double mp = w * double(h) / 1e6;
        const QImage preview = makePhoto(w, h);
        QImage result(preview.size(), QImage::Format_RGB888);
        QImage blurred, sharp;
        // A 24 MP photo fitted into 1920 × 1080 is shown at a scale of 0.27.
        const float viewScale = 0.27f;
        const float baseRadius = (6000 + 4000) / 5000.0f * viewScale * 40.0f;

        Preset typical;
        typical.exposure.value = 25;
        typical.contrast.value = 20;
        typical.contrast.computeMean(preview);
        typical.clarityPreset.value = 30;
        typical.vibrance.value = 20;
        typical.saturation.value = 10;
        typical.partExp[1].value = 30;
        typical.vignettingPreset.amount = -25;
        typical.vignettingPreset.h = 0.5f;
        typical.vignettingPreset.s = 0.3183f;
        setFrame(typical, preview.size());
        typical.prepare();
        for (int i = 0; i < 256; ++i)
            typical.exposure.lut[i] = (255 - i) / 12;

        Preset all;
        everyStage(all, preview);
        setFrame(all, preview.size());
        all.grainPreset.prepare(viewScale, 6000, 4000);
        Preset plain;
        plain.prepare();

        std::printf("\n1920 x 1080 preview\n");
        measure("blurred base (r 21.6)", mp, [&] { blurImage(preview, blurred, baseRadius); }, 15);
        measure("blurred unsharp copy", mp, [&] { blurImage(preview, sharp, 1.3f * viewScale); }, 15);
        measure("toning", mp, [&] { tone(result, all); }, 15);
        measure("typical edit: blurred base + bands", mp, [&] {
            blurImage(preview, blurred, baseRadius);
            bands.render(preview, result, typical, &blurred, nullptr, nullptr);
        }, 15);
        measure("every stage: blurred copies + bands + toning", mp, [&] {
            blurImage(preview, blurred, baseRadius);
            blurImage(preview, sharp, 1.3f * viewScale);
            bands.render(preview, result, all, &blurred, &sharp, nullptr);
            tone(result, all);
        }, 15);
        // The bands keep the grain noise between renders; an edit of the grain itself pays for it.
        int grainSize = 20;
        measure("every stage, grain changed each run", mp, [&] {
            all.grainPreset.size = grainSize++;
            all.grainPreset.prepare(viewScale, 6000, 4000);
            blurImage(preview, blurred, baseRadius);
            blurImage(preview, sharp, 1.3f * viewScale);
            bands.render(preview, result, all, &blurred, &sharp, nullptr);
            tone(result, all);
        }, 15);
        // The same for the vignette strength, as when its midpoint is dragged.
        const int midpoint = all.vignettingPreset.midpoint;
        int step = 0;
        measure("every stage, vignette changed each run", mp, [&] {
            all.vignettingPreset.midpoint = 30 + step++ % 40;
            blurImage(preview, blurred, baseRadius);
            blurImage(preview, sharp, 1.3f * viewScale);
            bands.render(preview, result, all, &blurred, &sharp, nullptr);
            tone(result, all);
        }, 15);
        all.vignettingPreset.midpoint = midpoint;
        Preset light = plain;
        light.exposure = typical.exposure;
        light.contrast = typical.contrast;
        light.saturation.value = 10;
        light.vibrance.value = 20;
        measure("light edit: exposure, contrast, colour", mp,
                [&] { bands.render(preview, result, light, nullptr, nullptr, nullptr); }, 15);
        measure("default Preset", mp, [&] { bands.render(preview, result, plain, nullptr, nullptr, nullptr); }, 15);
        {
            // One row per band: what starting and joining the band threads costs a render.
            const QImage strip = preview.copy(0, 0, w, bands.count());
            QImage stripResult(strip.size(), QImage::Format_RGB888);
            measure("band threads alone (one row each)", w * double(strip.height()) / 1e6, [&] {
                bands.render(strip, stripResult, plain, nullptr, nullptr, nullptr);
            }, 50);
        }
        std::printf("\n  each stage alone (bands only)\n");
        blurImage(preview, blurred, baseRadius);
        blurImage(preview, sharp, 1.3f * viewScale);
        eachStage(bands, preview, result, all, plain, &blurred, &sharp, mp, 15);
    }
    std::printf("\nload %s\n", loadAverage().constData());
    return 0;
}
