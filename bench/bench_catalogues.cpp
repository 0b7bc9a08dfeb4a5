// Background work of the effects and LUT catalogues: previews (135 x 90, four colour workers at
// most) of the shipped effects catalogue and of 200 generated effects, measured to the first tile
// and to the last; the LUT catalogue's previews; the converter on 33^3 and 64^3 Cube files.
// Goals: first tile at most 200 ms, 200 effects at most 10 s. Run from the build's bin folder
// (the shipped catalogues lie there).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "loaders/effectsloader.h"
#include "loaders/lutloader.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

// Times are in milliseconds. `first` stays at -1 when the loader delivers nothing, so the goal
// check at the end can tell an empty catalogue from a fast one.
struct Run {
    double first = -1;
    double total = 0;
    int items = 0;
};

// Works with either loader, since both have the same preview fields and a signal that a `const
// Effect &` slot can take. The loader is configured before `start()`, and `wait()` blocks until it
// has finished, so `total` covers the whole run.
template <class Loader, class Signal>
Run measure(Loader &loader, Signal signal)
{
    loader.previewWidth = 135;
    loader.previewHeight = 90;
    // 135 / 3000 = 0.045 matches the height as well: 2000 * 0.045 = 90.
    loader.previewScale = 135.0f / 3000.0f;
    loader.sourceSize = QSize(3000, 2000);
    loader.images = DocumentImages();
    loader.images[2] = photoLike(135, 90);
    Run run;
    QElapsedTimer timer;
    // The connection has to be direct: this thread sits in `wait()` and runs no event loop, so
    // queued calls would not arrive and the count would stay at 0.
    auto c = QObject::connect(&loader, signal, &loader, [&](const Effect &) {
        if (run.first < 0)
            run.first = double(timer.nsecsElapsed()) / 1e6;
        ++run.items;
    }, Qt::DirectConnection);
    timer.start();
    loader.start();
    loader.wait();
    run.total = double(timer.nsecsElapsed()) / 1e6;
    // The lambda holds references to the locals `run` and `timer`, so it must not outlive this
    // call.
    QObject::disconnect(c);
    return run;
}

void report(const char *name, const Run &r)
{
    std::printf("%-40s %4d items   first %8.1f ms   total %9.1f ms\n", name, r.items, r.first, r.total);
}

QByteArray cubeText(int n)
{
    QByteArray text = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += QByteArray::number(double(r) / (n - 1), 'f', 6) + ' '
                    + QByteArray::number(double(g) / (n - 1), 'f', 6) + ' '
                    + QByteArray::number(double(b) / (n - 1) * 0.9, 'f', 6) + '\n';
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    registerPresetMetaTypes();
    dpiFactor = 1.0f;
    AppConfig::instance().useGpu = false;
    Engine::instance();
    const QString home = QDir::currentPath();

    EffectsLoader shipped;
    const Run ship = measure(shipped, &EffectsLoader::effectLoaded);
    report("shipped effects catalogue", ship);

    QTemporaryDir dir;
    // The loaders are given no path, so the working directory decides which catalogue they read.
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("effects/Generated"));
    // The four remainders repeat together only after 600 effects, so no two of the 200 have the
    // same settings. Effect 45, for example, gets contrast -15, saturation 0, grain 45 and clarity
    // 20.
    for (int i = 0; i < 200; ++i) {
        QJsonObject json{{"name", QStringLiteral("Look %1").arg(i)},
                         {"contrast", (i % 40) - 20},
                         {"saturation", (i % 30) - 15},
                         {"grainPreset.value", i % 50},
                         {"clarity", i % 25}};
        QFile file(QStringLiteral("effects/Generated/%1.json").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(json).toJson());
    }
    EffectsLoader generated;
    const Run gen = measure(generated, &EffectsLoader::effectLoaded);
    report("200 generated effects", gen);

    QDir::setCurrent(home);
    LutLoader luts;
    report("shipped LUT catalogue", measure(luts, &LutLoader::lutLoaded));

    QDir::setCurrent(dir.path());
    for (int n : {33, 64}) {
        // Emptied for each size, so the 64^3 round does not find the 33^3 round's files.
        QDir(QStringLiteral("lut")).removeRecursively();
        QDir().mkpath(QStringLiteral("lut"));
        QFile file(QStringLiteral("lut/t.cube"));
        file.open(QIODevice::WriteOnly);
        file.write(cubeText(n));
        // Closing flushes the buffered text to disk before `convert()` reads it.
        file.close();
        Figure f{n == 33 ? "convert 33^3 Cube" : "convert 64^3 Cube", {}};
        for (int i = 0; i < 3; ++i)
            f.ms.push_back(timed([] { LutLoader::convert(); }));
        print(f, 40);
    }
    QDir::setCurrent(home);

    // A missed goal is only printed; the exit code stays 0.
    const bool firstOk = ship.first >= 0 && ship.first <= 200 && gen.first >= 0 && gen.first <= 200;
    const bool totalOk = gen.total <= 10000;
    std::printf("goal: first tile <= 200 ms: %s; 200 effects <= 10 s: %s\n", firstOk ? "met" : "MISSED",
                totalOk ? "met" : "MISSED");
    return 0;
}
