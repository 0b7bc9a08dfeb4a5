// Restoration on real photos made grey, at the working size the editor hands the plugin (the long
// side scaled to 1024): per photo the PSNR of the clean photo restored against itself, the PSNR
// of the scratched photo before and after against the clean one, the residual error on the
// damage, the mean change of pixels more than 3 px from the damage, and the time of one
// restoration (median of 3). Then where the rest comes from: the drawn specks it missed (their
// size, contrast and whether they sit on texture), the residual on specks and on scratches, and
// how much of the clean photo it touched (false detections; the clean photo gets no smoothing).
// Last the spread over ten layouts of the damage: its mean and worst residual, least gain and
// largest far change.
// Goals: clean >= 40 dB, residual <= 25 %, far change <= 1.5 levels, >= 6 dB better, < 1.5 s.
// Reads the plugins and models beside the editor (<build>/bin) and the photos in .testdata.

#include "benchsupport.h"

#include <QApplication>
#include <QDir>

#include "algorithms/restorelib.h"
#include "../tests/algorithms/restorefigures.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qputenv("OPENCV_LOG_LEVEL", "SILENT");
    qInstallMessageHandler(Bench::quiet);
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    if (!QDir::setCurrent(bin) || !QFile::exists(QStringLiteral("models/restoreModel.dat"))) {
        std::printf("models not found in %s: build the editor first\n", qPrintable(bin));
        return 1;
    }
    setPluginsFolder(bin + QStringLiteral("/plugins"));

    auto restore = [](const QImage &grey) {
        return RestoreFigures::grey(RestoreLib::restore(grey.convertToFormat(QImage::Format_RGB888)));
    };
    int measured = 0;
    std::printf("machine load: %s\n", qPrintable(Bench::loadAverage()));
    for (const int longSide : {1024, 0}) {
        std::printf(longSide ? "scaled to the working size (long side 1024):\n" : "as stored:\n");
        for (const char *name : {"astronaut.png", "coffee.png", "camera.png", "chelsea.png"}) {
            const QImage clean =
                RestoreFigures::greyPhoto(QStringLiteral(BENCH_PHOTO_DIR "/") + QLatin1String(name), longSide);
            if (clean.isNull()) {
                std::printf("%-14s missing (scripts/install-deps.sh fetches it)\n", name);
                continue;
            }
            // Scratches and dust scaled with the photo: twice the specks on four times the area.
            const RestoreFigures::Damaged damaged =
                longSide ? RestoreFigures::damage(clean, 5, 8, 240) : RestoreFigures::damage(clean);
            QImage cleanRestored, damagedRestored;
            std::vector<double> ms;
            for (int i = 0; i < 3; ++i)
                ms.push_back(Bench::timed([&] { damagedRestored = restore(damaged.image); }));
            cleanRestored = restore(clean);
            if (cleanRestored.isNull() || damagedRestored.isNull()) {
                std::printf("%-14s restoration failed\n", name);
                continue;
            }
            std::sort(ms.begin(), ms.end());
            const RestoreFigures::Figures f =
                RestoreFigures::measure(clean, cleanRestored, damaged, damagedRestored);
            std::printf("%-14s %dx%d  %s; %.0f ms\n", name, clean.width(), clean.height(),
                        qPrintable(f.text()), ms[1]);
            std::printf("               %s\n",
                        qPrintable(RestoreFigures::diagnose(clean, cleanRestored, damaged, damagedRestored).text()));
            std::printf("               %s\n",
                        qPrintable(RestoreFigures::spread(clean, restore, 10, longSide ? 240 : 120).text()));
            ++measured;
        }
    }
    return measured ? 0 : 1;
}
