// Opening a 24 MP JPEG held upright: decoding, the metadata read running beside it, the size cap,
// the EXIF orientation and the conversion to 24-bit RGB; then writing it back with its metadata.
// Prints the median and the fastest of several runs for each step. Then the editor's whole open
// road (the main window's open command, no dialogs) on the same file, with its own timing lines;
// the goal is the first preview within 0.8 s.

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QElapsedTimer>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/appconfig.h"
#include "engine/engine.h"
#include "io/imageopen.h"
#include "io/imagereader.h"
#include "shell/mainwindow.h"

#include "benchsupport.h"

namespace {

using namespace Bench;

constexpr int Runs = 5;

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// An APP1 segment whose EXIF holds only Orientation = 6.
QByteArray orientationSegment()
{
    QByteArray tiff("II*\0", 4);
    tiff += le32(8) + le16(1) + le16(0x0112) + le16(3) + le32(1) + le16(6) + le16(0) + le32(0);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return segment + body;
}

// The open command's timing lines.
QStringList timingLines;
void keepTimings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("\033[38;5;11m")) && message.endsWith(QLatin1String(" ms")))
        timingLines << QString(message).remove(QStringLiteral("\033[38;5;11m")).trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    // The main window needs a screen of its own and must not touch the user's settings.
    QTemporaryDir home;
    isolateHome(home);
    QApplication app(argc, argv);
    nameApplication();
    qInstallMessageHandler(quiet);
    // The window reads its data folders from beside the executables.
    QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR));
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    {
        QByteArray jpeg;
        const QImage source = photoLike(6000, 4000);
        QFile out(path);
        if (!source.save(path, "JPG", 90) || !out.open(QIODevice::ReadOnly))
            return 1;
        jpeg = out.readAll();
        out.close();
        jpeg = jpeg.left(2) + orientationSegment() + jpeg.mid(2);
        if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size())
            return 1;
        std::printf("6000 x 4000 JPEG, orientation 6, %.1f MB\n", jpeg.size() / 1048576.0);
    }

    Figure decode{"decode (QImage::load)", {}};
    Figure openDecode{"decode for open (guarded, 24-bit RGB)", {}};
    Figure metadata{"metadata read alone (ImageReader)", {}};
    Figure limit{"size cap check", {}};
    Figure onePass{"orientation + conversion, one pass", {}};
    Figure total{"open: decode, cap, orientation, RGB888", {}};
    Figure orient{"  for comparison: QTransform quarter turn", {}};
    Figure convert{"  for comparison: then conversion", {}};
    Figure save{"save as JPEG 90 with metadata", {}};

    ImageReader reader;
    QImage opened;
    for (int run = 0; run < Runs; ++run) {
        metadata.ms.push_back(timed([&] {
            reader.setPath(path);
            reader.start();
            reader.wait();
        }));

        // The opener's road, with the metadata read running beside the decode.
        QImage image;
        total.ms.push_back(timed([&] {
            reader.clearMetadata();
            reader.setPath(path);
            reader.start();
            decode.ms.push_back(timed([&] { ImageOpen::decodeImage(path, false, image); }));
            limit.ms.push_back(timed([&] { ImageOpen::limitImage(image); }));
            const int orientation = ImageOpen::orientationValue(reader.metadata());
            onePass.ms.push_back(timed([&] { image = ImageOpen::orientedRgb888(image, orientation); }));
        }));
        opened = image;

        QImage guarded;
        openDecode.ms.push_back(timed([&] { ImageOpen::decodeForOpen(path, false, guarded); }));
        QImage twoSteps;
        ImageOpen::decodeImage(path, false, twoSteps);
        if (ImageOpen::toRgb888(guarded) != ImageOpen::toRgb888(twoSteps))
            std::printf("the open road's decode differs from the toolkit's\n");

        orient.ms.push_back(timed([&] { twoSteps = ImageOpen::applyOrientation(twoSteps, 6); }));
        convert.ms.push_back(timed([&] { twoSteps = ImageOpen::toRgb888(twoSteps); }));
        if (twoSteps != opened)
            std::printf("one-pass result differs\n");

        QImage toSave = opened;
        save.ms.push_back(timed([&] { reader.save(&toSave, dir.filePath("saved.jpg"), 90); }));
    }
    std::printf("opened as %d x %d, format %d\n", opened.width(), opened.height(), int(opened.format()));
    for (const Figure *f : {&decode, &openDecode, &metadata, &limit, &onePass, &total, &orient, &convert, &save})
        print(*f, 40);

    // A 48 MP photo goes through the smooth downscale once.
    QImage big = photoLike(8000, 6000);
    const double ms = timed([&] { ImageOpen::limitImage(big); });
    std::printf("%-40s %8.1f ms (to %d x %d)\n", "size cap, 8000 x 6000", ms, big.width(), big.height());

    // The editor's open road: the main window's open command on the CPU view.
    AppConfig::instance().useGpu = false;
    MainWindow window;
    // The start-up notices (start screen, tour) open modal dialogs nobody here would close.
    StrayDialogCloser closer;
    window.resize(1600, 1000);
    window.show();
    QCoreApplication::processEvents();
    Figure road{"open command to first preview", {}};
    for (int run = 0; run < 3; ++run) {
        timingLines.clear();
        qInstallMessageHandler(keepTimings);
        road.ms.push_back(timed([&] { window.openImageAction(path); }));
        qInstallMessageHandler(quiet);
    }
    for (const QString &line : qAsConst(timingLines))
        std::printf("  %s\n", qPrintable(line));
    print(road, 40);
    std::vector<double> sorted = road.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("goal: first preview within 800 ms: %s\n", sorted[sorted.size() / 2] <= 800 ? "met" : "missed");
    return Engine::instance()->currentDocument() ? 0 : 1;
}
