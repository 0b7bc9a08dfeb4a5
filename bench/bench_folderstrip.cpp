// The folder strip on a folder of 200 camera-sized photos (4000 × 3000 JPEGs, a few portrait,
// and 2 DNGs with embedded previews): from loadFolder to the last thumbnail in the strip, and the
// longest stall of the GUI thread meanwhile.
// Goals: all thumbnails within 6 s (30 ms per JPEG), no GUI-thread stall over 50 ms.

#include "benchsupport.h"

#include "../tests/io/iofixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "io/openimagefile.h"
#include "io/rawprocess.h"
#include "shell/preview.h"

namespace {

// JPEGs and DNGs together: 198 + 2. allLoaded() waits for exactly this many strip items, so
// makeFolder() has to write as many files.
constexpr int kPhotos = 200;
constexpr int kPortraits = 6;
constexpr int kRaws = 2;

// Encodes in memory, so makeFolder() compresses each picture once and then writes the same bytes
// under many names.
QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

bool makeFolder(const QString &path)
{
    const QByteArray landscape = jpegBytes(Bench::photoLike(4000, 3000));
    const QByteArray portrait = jpegBytes(Bench::photoLike(3000, 4000));
    for (int i = 0; i < kPhotos - kRaws; ++i) {
        QFile file(path + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // 200 / 6 is 33 in whole numbers, so i = 0, 33, 66, 99, 132 and 165 are portraits: six of
        // the 198.
        file.write(i % (kPhotos / kPortraits) == 0 ? portrait : landscape);
    }
    for (int i = 0; i < kRaws; ++i)
        if (!IoFixtures::writeDng(path + QStringLiteral("/RAW_%1.dng").arg(i), 6, true))
            return false;
    return true;
}

// The count is tested first because the loop alone would call an empty strip loaded. An item
// counts once its flags equal kThumbnailFlags exactly, not merely contain them.
bool allLoaded(QListWidget *list)
{
    if (list->count() != kPhotos)
        return false;
    for (int i = 0; i < list->count(); ++i)
        if (int(list->item(i)->flags()) != Preview::kThumbnailFlags)
            return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin in the QApplication constructor, so this has to be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    // The RAW thumbnails come from the helper process in the build's bin folder.
    RawProcess::setHelperDirectory(QStringLiteral(BENCH_BIN_DIR));
    QTemporaryDir dir;
    std::printf("writing %d photos...\n", kPhotos);
    if (!dir.isValid() || !makeFolder(dir.path())) {
        std::printf("cannot write the test folder\n");
        return 1;
    }

    {
        // One read alone, for the per-photo share of the total.
        OpenImageFile reader({}, QString(), 80, 60, 0, 0, 0);
        Bench::Figure one{"one 4000 x 3000 JPEG thumbnail", {}};
        for (int i = 0; i < 20; ++i)
            one.ms.push_back(Bench::timed([&] {
                // i + 1 skips IMG_0000, a portrait; IMG_0001 to IMG_0020 end before the next one
                // at 33, so only landscape photos are timed.
                reader.readThumbnail(dir.path() + QStringLiteral("/IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
            }));
        Bench::print(one);
    }

    constexpr int kRuns = 3;
    Bench::Figure total{"loadFolder to last thumbnail (200 photos)", {}};
    Bench::Figure stall{"longest GUI-thread stall", {}};
    for (int run = 0; run < kRuns; ++run) {
        Preview strip;
        strip.connectControls(QStringLiteral("://resources/dummyPreview.png"),
                              QStringLiteral("://resources/editedPreview.png"), 80, 60, 2000, 1);
        strip.resize(1200, 92);
        strip.show();

        QElapsedTimer tick;
        qint64 longest = 0, longestAt = 0;
        QElapsedTimer timer;
        QTimer monitor;
        // The timer fires on the GUI thread, so a busy thread delays it and the gap between two
        // ticks shows the stall. The gap includes the 5 ms interval itself: an idle thread gives
        // about 5, not 0.
        QObject::connect(&monitor, &QTimer::timeout, [&] {
            const qint64 gap = tick.restart();
            if (gap > longest) {
                longest = gap;
                longestAt = timer.elapsed();
            }
        });
        timer.start();
        tick.start();
        monitor.start(5);
        // The clocks and the monitor are started before this call, so time that loadFolder()
        // itself blocks counts in the total and in the first gap.
        strip.loadFolder(dir.path());
        // Processing events here is what lets the monitor tick. After 60 s the loop gives up, and
        // the run still enters the total, at about 60000 ms.
        while (!allLoaded(strip.carousel()) && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        total.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        monitor.stop();
        stall.ms.push_back(double(longest));
        std::printf("run %d: longest stall %lld ms, ending %lld ms after loadFolder\n", run, longest, longestAt);
        if (!allLoaded(strip.carousel()))
            std::printf("run %d: not every thumbnail arrived within 60 s\n", run);
    }
    Bench::print(total);
    Bench::print(stall);
    std::printf("goals: 6000 ms in all (30 ms per JPEG), stalls under 50 ms\n");
    return 0;
}
