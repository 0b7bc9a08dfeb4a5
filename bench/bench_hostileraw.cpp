// Camera RAW files whose preview declares a huge picture, on the RAW roads: a 7 KB DNG whose JPEG
// preview declares 65500 x 65500 (the helper decoded it at an eighth, 201 MB, which the editor
// mapped, copied and scaled) read as a folder strip thumbnail and opened, each in a child process
// of its own: the time and the peak resident memory (VmHWM) of the child and of its helpers.
// Then a DNG with an honest 6000 x 4000 JPEG preview as a thumbnail, for the cost of a real one.
//
// bench/hostile_raw.sh measures the editor itself; it calls this program with --write (the files).

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "io/imageopen.h"
#include "io/rawprocess.h"
#include "io/rawthumbnailreader.h"

#include "../tests/io/iofixtures.h"

namespace {

long peakMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

bool writeFiles(const QString &folder)
{
    QDir().mkpath(folder);
    QImage photo(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        uchar *row = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            row[3 * x] = uchar(x * 255 / photo.width());
            row[3 * x + 1] = uchar(y * 255 / photo.height());
            row[3 * x + 2] = uchar((x ^ y) & 0xff);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 90);
    return IoFixtures::writeDngWithJpegPreview(folder + QStringLiteral("/preview65500.dng"),
                                               IoFixtures::jpegDeclaring(65500, 65500), 32, 32)
           && IoFixtures::writeDngWithJpegPreview(folder + QStringLiteral("/preview6000.dng"), jpeg, 6000, 4000);
}

// In a child: one road on one file, then its time and the peaks.
int runRoad(const QString &road, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QImage image;
    if (road == QLatin1String("thumbnail"))
        image = RawThumbnailReader::read(path, QSize(200, 150));
    else
        ImageOpen::decodeForOpen(path, true, image);
    std::printf("%-10s %-18s %6lld ms  image %5d x %-5d  peak %4ld MiB, its helpers' %4ld MiB\n", qPrintable(road),
                qPrintable(QFileInfo(path).fileName()), timer.elapsed(), image.width(), image.height(),
                peakMiB(RUSAGE_SELF), peakMiB(RUSAGE_CHILDREN));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RawProcess::setHelperDirectory(QStringLiteral(BENCH_BIN_DIR));
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--write"))
        return writeFiles(args.value(2)) ? 0 : 1;
    if (args.value(1) == QLatin1String("--road"))
        return runRoad(args.value(2), args.value(3));

    QTemporaryDir dir;
    if (!writeFiles(dir.path()))
        return 1;
    for (const char *file : {"preview65500.dng", "preview6000.dng"})
        for (const char *road : {"thumbnail", "open"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--road"), QLatin1String(road), dir.filePath(QLatin1String(file))});
            child.waitForFinished(-1);
        }
    return 0;
}
