// What the C library's memory settings cost and give, under each policy in a process of its own
// (BENCH_POLICY, see processsettings.cpp): "none" (the library's defaults), "map1mb" (every block of
// 1 MB and more a mapping of its own) and the editor's.
// Cost: a block allocated, each of its 4 KB pages written once, and freed, again and again, at the
// sizes the editor's pictures have (tiles, a view buffer, a 24 MP mask), on one thread and on eight
// at once. Gain: four threads allocate 4 x 180 MB of such blocks, each pinned by a small block
// allocated after it, and free the large ones; the resident memory before, after that free and
// after the editor's release (and how long that took).
// Run without arguments: each policy runs in a child process ("--one", the policy in BENCH_POLICY).

#include "app/memorypolicy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "benchsupport.h"

namespace {

constexpr size_t Page = 4096;
constexpr size_t MB = size_t(1) << 20;

// Allocates `bytes`, writes one byte per page and frees the block.
void allocateAndTouch(size_t bytes)
{
    auto *block = static_cast<volatile char *>(std::malloc(bytes));
    if (!block)
        std::abort();
    for (size_t at = 0; at < bytes; at += Page)
        block[at] = char(at);
    std::free(const_cast<char *>(block));
}

// Milliseconds of each of `runs` allocate-touch-free rounds of `bytes`, on each of `threads`
// threads at once (every thread's rounds), after two rounds per thread that warm the heaps up.
std::vector<double> roundTimes(size_t bytes, int runs, int threads)
{
    std::vector<std::vector<double>> perThread(static_cast<size_t>(threads));
    const auto rounds = [bytes, runs](std::vector<double> *times) {
        for (int run = -2; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            allocateAndTouch(bytes);
            if (run >= 0)
                times->push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(rounds, &perThread[size_t(t)]);
    rounds(&perThread[0]);
    for (std::thread &worker : workers)
        worker.join();
    std::vector<double> times;
    for (const auto &list : perThread)
        times.insert(times.end(), list.begin(), list.end());
    std::sort(times.begin(), times.end());
    return times;
}

// One round of the gain case: four threads each allocate 16 touched blocks of 2 to 24 MB, each
// followed by a kept 64 KB block, and free the large ones. Returns the small blocks to free later.
std::vector<void *> churn()
{
    static const size_t sizes[] = {2 * MB, 6 * MB, 12 * MB, 24 * MB};
    std::vector<std::vector<void *>> kept(4);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t, &kept] {
            std::vector<void *> large;
            for (int i = 0; i < 16; ++i) {
                const size_t bytes = sizes[(i + t) % 4];
                auto *block = static_cast<char *>(std::malloc(bytes));
                for (size_t at = 0; at < bytes; at += Page)
                    block[at] = 1;
                large.push_back(block);
                auto *small = static_cast<char *>(std::malloc(64 * 1024));
                small[0] = 1;
                kept[size_t(t)].push_back(small);
            }
            for (void *block : large)
                std::free(block);
        });
    for (std::thread &worker : workers)
        worker.join();
    std::vector<void *> all;
    for (const auto &list : kept)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

int runPolicy(const char *policy)
{
    std::printf("-- %s (load %s)\n", policy, qPrintable(Bench::loadAverage()));
    struct Case {
        const char *name;
        size_t bytes;
        int threads;
        int runs;
    };
    const Case cases[] = {
        {"256 KB", 256 * 1024, 1, 200}, {"512 KB", 512 * 1024, 1, 200}, {"2 MB", 2 * MB, 1, 100},
        {"6 MB", 6 * MB, 1, 50},         {"30 MB", 30 * MB, 1, 20},      {"6 MB x 8 threads", 6 * MB, 8, 20},
        {"30 MB x 8 threads", 30 * MB, 8, 10},
    };
    for (const Case &c : cases) {
        const std::vector<double> times = roundTimes(c.bytes, c.runs, c.threads);
        std::printf("allocate, touch, free %-18s median %7.3f ms  (%.3f-%.3f)\n", c.name,
                    times[times.size() / 2], times.front(), times[times.size() * 9 / 10]);
    }

    const double before = Bench::memoryMb("VmRSS");
    const std::vector<void *> small = churn();
    const double afterFree = Bench::memoryMb("VmRSS");
    std::printf("4 x 180 MB allocated and freed: resident %.0f MB before, %.0f MB after", before, afterFree);
    // Only the editor's policy has a release.
    if (std::strcmp(policy, "editor") == 0) {
        QElapsedTimer clock;
        clock.start();
        MemoryPolicy::release();
        std::printf(", %.0f MB after the release (%.1f ms)", Bench::memoryMb("VmRSS"),
                    double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("\n");
    for (void *block : small)
        std::free(block);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--one") == 0) {
        const char *policy = std::getenv("BENCH_POLICY");
        return runPolicy(policy && *policy ? policy : "editor");
    }
    // The policy is set before main: each runs in a fresh process.
    QCoreApplication app(argc, argv);
    for (const char *policy : {"none", "map1mb", "editor"}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BENCH_POLICY"), QLatin1String(policy));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one")});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
