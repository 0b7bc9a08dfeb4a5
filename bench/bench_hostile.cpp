// Hostile and huge pictures on the open road, and state files that ask for many large masks:
// the time each open or read takes and the peak resident memory after it (each figure is run in
// order of growing memory, so the peak is the largest so far). The goal for the hostile files is
// under 2 s and 600 MB each. Then a real 12000 x 9000 JPEG: decoded whole and scaled, as opening
// did before, against decoded reduced in the DCT.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "io/imageopen.h"
#include "presets/preset.h"
#include "presets/presetfile.h"

#include "../tests/io/hostilefiles.h"
#include "benchsupport.h"

namespace {

using namespace Bench;

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray stateFile(int count, float brush, const QString &healSideKey)
{
    Preset written;
    RegionPreset region;
    region.brushPreset.size = brush;
    region.path.moveTo(100, 100);
    region.path.lineTo(160, 140);
    written.patchPreset = QVector<RegionPreset>(count, region);
    QVariantMap map = StateFile::toMap(written, 1.0f);
    if (!healSideKey.isEmpty()) {
        const QByteArray heal = HostileFiles::jpegClaiming(4000, 4000);
        for (int i = 0; i < count; ++i)
            map.insert(QStringLiteral("patchPreset[%1].heal").arg(i), heal);
    }
    return StateFile::serialize(map);
}

const char *resultName(ImageOpen::DecodeResult r)
{
    switch (r) {
    case ImageOpen::DecodeResult::Failed: return "failed";
    case ImageOpen::DecodeResult::Full: return "full";
    case ImageOpen::DecodeResult::Reduced: return "reduced";
    case ImageOpen::DecodeResult::Refused: return "refused";
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    QTemporaryDir dir;

    struct Picture {
        const char *name;
        QByteArray bytes;
    };
    const Picture pictures[] = {
        {"JPEG header patched to 60000 x 60000", HostileFiles::jpegClaiming(60000, 60000)},
        {"GIF, logical screen 16000 x 16000", HostileFiles::gifScreen(16000, 16000)},
        {"TIFF 30000 x 30000, shared strips", HostileFiles::sharedStripTiff(30000, 30000, 1000)},
        {"TIFF 12000 x 12000, shared strips", HostileFiles::sharedStripTiff(12000, 12000, 500)},
        {"PNG bomb 20000 x 20000", HostileFiles::pngBomb(20000, 20000, 200)},
    };
    for (const Picture &p : pictures) {
        const QString path = dir.filePath(QStringLiteral("picture"));
        if (!writeFile(path, p.bytes))
            return 1;
        QImage image;
        ImageOpen::DecodeResult result = ImageOpen::DecodeResult::Failed;
        const double ms = timed([&] { result = ImageOpen::decodeForOpen(path, false, image); });
        std::printf("%-40s %7d bytes %8.1f ms  %-8s %5d x %-5d peak %4ld MiB\n", p.name, int(p.bytes.size()), ms,
                    resultName(result), image.width(), image.height(), peakMiB());
    }

    struct State {
        const char *name;
        QByteArray bytes;
        QSize photo;
    };
    const State states[] = {
        {"state: 40 brushes of 5000, 640 x 480 photo", stateFile(40, 5000, QString()), QSize(640, 480)},
        {"state: 40 brushes of 1500, 3000 x 2000 photo", stateFile(40, 1500, QString()), QSize(3000, 2000)},
        {"state: 40 heal pictures of 4000 x 4000", stateFile(40, 20, QStringLiteral("heal")), QSize(640, 480)},
    };
    for (const State &s : states) {
        if (!writeFile(dir.filePath(StateFile::FileName), s.bytes))
            return 1;
        Preset target;
        target.mainImg = QImage(s.photo, QImage::Format_RGB888);
        target.mainImg.fill(Qt::gray);
        target.originImg = target.mainImg;
        bool read = false;
        const double ms = timed([&] { read = target.fromFile(dir.path() + QLatin1Char('/'), nullptr); });
        std::printf("%-40s %7d bytes %8.1f ms  %-8s peak %4ld MiB\n", s.name, int(s.bytes.size()), ms,
                    read ? "read" : "refused", peakMiB());
    }

    // A real large photo, reduced to the limit both ways.
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    if (!HostileFiles::photoLike(12000, 9000).save(large, "JPG", 90))
        return 1;
    Figure dct{"12000 x 9000 JPEG, reduced in the DCT", {}};
    Figure whole{"12000 x 9000 JPEG, decoded whole + scaled", {}};
    for (int run = 0; run < 3; ++run) {
        QImage image;
        dct.ms.push_back(timed([&] { ImageOpen::decodeForOpen(large, false, image); }));
        whole.ms.push_back(timed([&] {
            QImage old;
            ImageOpen::decodeImage(large, false, old);
            ImageOpen::limitImage(old);
        }));
    }
    print(dct, 44);
    print(whole, 44);
    return 0;
}
