// Hostile and huge pictures on the open road, and state files that ask for many large masks:
// the time each open or read takes and the peak resident memory after it (each figure is run in
// order of growing memory, so the peak is the largest so far). The goal for the hostile files is
// under 2 s and 600 MB each. Then a real 12000 x 9000 JPEG: decoded whole and scaled, as opening
// did before, against decoded reduced in the DCT.
//
// Last, every road that reads a picture, each hostile file read in a child process of its own
// beside a 24 MP photo: the time and the child's peak resident memory (VmHWM) per file and road,
// for the guarded reads and for the toolkit calls the roads made before (capped at 6 GB of
// address space, so a "before" figure at the cap means the decode needed more).
//
// bench/hostile_editor.sh measures the editor itself; it calls this program with --write (the
// hostile files) and --background (the extraction background road in the real main window).

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

#include "app/appconfig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/compositionwidget.h"
#include "panels/fgextractwidget.h"
#include "shell/mainwindow.h"
#include "io/guardedimage.h"
#include "io/imageopen.h"
#include "io/openimagefile.h"
#include "io/rawprocess.h"
#include "loaders/tonetexturesloader.h"
#include "presets/preset.h"
#include "presets/presetfile.h"

#include "../tests/io/hostilefiles.h"
#include "../tests/io/iofixtures.h"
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

qint64 statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// The roads, each as the editor takes it now and as it took it before.
const char *const Roads[] = {"open", "strip", "background", "catalogue", "sticker", "pasted"};

// One road over one folder (the photo and the hostile file), in this child process. Prints what
// the hostile file gave, the time of the whole road and the peak resident memory.
int runRoad(const QString &road, bool before, const QString &folder, const QString &hostile)
{
    if (before) {
        const rlimit cap{rlim_t(6) << 30, rlim_t(6) << 30};
        setrlimit(RLIMIT_AS, &cap);
    }
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QString outcome;
    QElapsedTimer timer;
    timer.start();
    if (road == QLatin1String("open") || road == QLatin1String("background")) {
        // The extraction background is read by the open road's guarded call.
        for (const QString &name : names) {
            QImage image;
            const auto r = ImageOpen::decodeForOpen(folder + name, false, image);
            if (name == hostile)
                outcome = QString::fromLatin1(resultName(r)) + QStringLiteral(" %1x%2").arg(image.width()).arg(image.height());
        }
    } else if (road == QLatin1String("strip")) {
        OpenImageFile worker(names, folder, 80, 60, names.size(), 0, 0);
        worker.readAhead = 3;
        QMap<int, QImage> icons;
        QObject::connect(&worker, &OpenImageFile::sendIcon, [&](const QImage &image, int item, int) {
            icons.insert(item, image);
            worker.setFlagLoading(item);
        });
        if (before) {
            // The strip's reader as it was: the toolkit's reader asked for the reduced size.
            for (const QString &name : names) {
                QImageReader reader(folder + name);
                const QSize s = reader.size();
                if (s.isValid() && !s.isEmpty())
                    reader.setScaledSize(s.width() < s.height() ? QSize(80, int(qint64(s.height()) * 80 / s.width()))
                                                                : QSize(int(qint64(s.width()) * 60 / s.height()), 60));
                icons.insert(names.indexOf(name), reader.read());
            }
        } else {
            worker.open();
        }
        const QImage icon = icons.value(names.indexOf(hostile));
        outcome = icon.isNull() ? QStringLiteral("null") : QStringLiteral("shown %1x%2").arg(icon.width()).arg(icon.height());
    } else if (road == QLatin1String("catalogue")) {
        if (before) {
            for (const QString &name : names)
                if (name == hostile)
                    outcome = QImage(folder + name).isNull() ? QStringLiteral("null") : QStringLiteral("read");
        } else {
            ToneTexturesLoader loader;
            // The catalogue's root holds the folder as its one category.
            QDir root(folder);
            root.cdUp();
            loader.folder = root.absolutePath() + QLatin1Char('/');
            loader.start();
            loader.wait();
            outcome = QStringLiteral("%1 of 2 items").arg(loader.items.size());
        }
    } else if (road == QLatin1String("sticker")) {
        const QImage image = before ? QImage(folder + hostile) : GuardedImage::load(folder + hostile);
        outcome = image.isNull() ? QStringLiteral("null") : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    } else if (road == QLatin1String("pasted")) {
        QFile file(folder + hostile);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = file.readAll();
        const QImage image = before ? QImage::fromData(bytes) : GuardedImage::loadData(bytes, QStringLiteral("clipboard"));
        outcome = image.isNull() ? QStringLiteral("null") : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    }
    std::printf("ROAD %lld ms, peak %lld MiB: %s\n", qint64(timer.elapsed()), statusMiB("VmHWM:"), qPrintable(outcome));
    std::fflush(stdout);
    return 0;
}

// The extraction background road in the real main window: `photo` opened, the extraction run to
// its background step on two painted strokes, then `picture` taken from the background list.
// Prints what became of it, then idles until killed (bench/hostile_editor.sh measures the process).
int editorBackground(QApplication &app, const QString &photo, const QString &picture)
{
    QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR));
    RawProcess::setHelperDirectory(QStringLiteral(BENCH_BIN_DIR));
    // The extraction's how-to dialog is not shown.
    QSettings().setValue(QStringLiteral("MediaInfoDialog/Foreground Extraction"), true);
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("the window was never exposed\n");
    // Start-up notices are closed; a warning is noted, then closed.
    QString warning;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&warning] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            warning = box->text();
            box->accept();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    });
    closer.start(50);

    Engine *engine = Engine::instance();
    window.openImageAction(photo);
    if (!QTest::qWaitFor([engine, &photo] { return engine->currentDocument() && engine->currentDocument()->path == photo; }, 20000)) {
        std::printf("OUTCOME the photo did not open\n");
        std::fflush(stdout);
        return app.exec();
    }
    auto *hub = window.findChild<CompositionWidget *>();
    auto *panel = window.findChild<FgExtractWidget *>();
    if (!hub || !panel)
        return 1;
    emit hub->fgExtractButtonClicked();
    QTest::qWait(300);
    Document *doc = engine->currentDocument();
    FgExtractPreset &fg = doc->preset.fgExtractPreset;
    if (fg.lines.isNull()) {
        std::printf("OUTCOME the extraction did not start\n");
        std::fflush(stdout);
        return app.exec();
    }
    {
        // An object stroke on the left, a background stroke on the right.
        QPainter painter(&fg.lines);
        const int w = fg.lines.width(), h = fg.lines.height();
        painter.fillRect(QRect(w / 4, h / 3, w / 20 + 1, h / 3), QColor(0, 255, 0));
        painter.fillRect(QRect(w * 9 / 10, h / 3, w / 20 + 1, h / 3), QColor(255, 0, 0));
    }
    fg.compressLines();
    panel->nextStep();
    QTest::qWait(300);
    FgExtractPreset &corrected = engine->currentDocument()->preset.fgExtractPreset;
    corrected.maskPainted.fill(0);
    const QSize size = corrected.maskPainted.size();
    QPainter(&corrected.maskPainted).fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), Qt::white);
    panel->nextStep();
    QTest::qWait(300);

    panel->on_imageButton_clicked();
    auto *tiles = panel->findChild<QListWidget *>(QStringLiteral("previewWidget"));
    Effect tile;
    tile.path = picture;
    tile.preview = QImage(60, 40, QImage::Format_RGB888);
    tile.preview.fill(Qt::gray);
    panel->addBackgroundItem(tile);
    if (!tiles || tiles->count() == 0)
        return 1;
    std::printf("START %lld\n", QDateTime::currentMSecsSinceEpoch());
    std::fflush(stdout);
    panel->on_previewWidget_itemClicked(tiles->item(tiles->count() - 1));
    QTest::qWait(200);
    doc = engine->currentDocument();
    const QSize shown = doc ? doc->preset.mainImg.size() : QSize();
    if (!warning.isEmpty())
        std::printf("OUTCOME refused (\"%s\"), the photo %dx%d stays\n", qPrintable(warning), shown.width(), shown.height());
    else
        std::printf("OUTCOME background %dx%d\n", shown.width(), shown.height());
    std::fflush(stdout);
    return app.exec();
}

void compareRoads(const QString &self, const QTemporaryDir &dir, const QByteArray &photo)
{
    struct Hostile {
        const char *label;
        const char *name;
        QByteArray bytes;
    };
    const Hostile files[] = {
        {"JPEG frame 60000 x 60000", "hostile.jpg", HostileFiles::jpegClaiming(60000, 60000)},
        {"TIFF 30000 x 30000, shared strips", "hostile.tif", HostileFiles::sharedStripTiff(30000, 30000, 1000)},
        {"PNG of one colour 20000 x 20000", "hostile.png", HostileFiles::pngBomb(20000, 20000, 200)},
        {"GIF screen 16000 x 16000", "hostile.gif", HostileFiles::gifScreen(16000, 16000)},
        {"TIFF palette of 5633 samples", "hostile-samples.tif", HostileFiles::samplesTiff(400, 300, 3, 5633, 300)},
    };
    std::printf("\nEvery road, one child per file (beside a 24 MP JPEG; peak of the whole child):\n");
    for (const Hostile &h : files) {
        // Catalogue folders hold categories: <root>/<category>/<pictures>.
        const QString folder = dir.filePath(QStringLiteral("roads/%1/pictures/").arg(QLatin1String(h.name)));
        QDir().mkpath(folder);
        if (!writeFile(folder + QLatin1String(h.name), h.bytes) || !writeFile(folder + QStringLiteral("a-photo.jpg"), photo))
            return;
        for (const char *road : Roads) {
            for (bool before : {true, false}) {
                // The open road (and the background, which takes it) was guarded before already.
                if (before && (qstrcmp(road, "open") == 0 || qstrcmp(road, "background") == 0))
                    continue;
                QProcess child;
                child.start(self, {QStringLiteral("--road"), QLatin1String(road), before ? QStringLiteral("before") : QStringLiteral("now"),
                                   folder, QLatin1String(h.name)});
                child.waitForFinished(600000);
                QString line = QString::fromUtf8(child.readAllStandardOutput()).section(QStringLiteral("ROAD "), 1).trimmed();
                if (line.isEmpty())
                    line = child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed (allocation at the cap)")
                                                                    : QStringLiteral("exit %1").arg(child.exitCode());
                std::printf("%-34s %-10s %-6s %s\n", h.label, road, before ? "before" : "now", qPrintable(line));
                std::fflush(stdout);
            }
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Reading a state file reaches the engine, which makes pixmaps; the background road builds
    // the main window.
    if (argc > 1 && qstrcmp(argv[1], "--background") == 0)
        QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    qInstallMessageHandler(quiet);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--background"))
        return editorBackground(app, args.value(2), args.value(3));
    if (args.value(1) == QLatin1String("--road"))
        return runRoad(args.value(2), args.value(3) == QLatin1String("before"), args.value(4), args.value(5));
    if (args.value(1) == QLatin1String("--write")) {
        // The hostile files (a RAW declaring a 20000 x 20000 sensor among them) and a 24 MP photo
        // for bench/hostile_editor.sh.
        const QString folder = args.value(2) + QLatin1Char('/');
        QDir().mkpath(folder);
        const bool ok = writeFile(folder + QStringLiteral("hostile.jpg"), HostileFiles::jpegClaiming(60000, 60000))
            && writeFile(folder + QStringLiteral("hostile.tif"), HostileFiles::sharedStripTiff(30000, 30000, 1000))
            && writeFile(folder + QStringLiteral("hostile.png"), HostileFiles::pngBomb(20000, 20000, 200))
            && writeFile(folder + QStringLiteral("hostile.gif"), HostileFiles::gifScreen(16000, 16000))
            && IoFixtures::writeHugeSensorDng(folder + QStringLiteral("hostile.dng"), 20000, 20000)
            && HostileFiles::photoLike(6000, 4000).save(folder + QStringLiteral("photo.jpg"), "JPG", 90);
        // Pictures in other formats named as photos, each hiding a 40000 x 40000 PNG; the last
        // names "huge.png", which lies beside it.
        const QByteArray huge = HostileFiles::pngBilevel(40000, 40000);
        const bool foreign = writeFile(folder + QStringLiteral("hostile-icon.png"), HostileFiles::icoHolding(huge))
            && writeFile(folder + QStringLiteral("hostile-vector.png"), HostileFiles::svgWithPng(huge))
            && writeFile(folder + QStringLiteral("hostile-tiny.jpg"), HostileFiles::svgImage("huge.png"))
            && writeFile(folder + QStringLiteral("huge.png"), huge);
        // TIFFs whose sample counts ask the decoder for more than their pixels: a palette picture
        // of 5633 samples a pixel (one strip of 676 MB, and 5.6 GB at 1000 x 1000), and grey
        // with 5632 extra samples in one strip; a small TIFF whose EXIF thumbnail declares 20000 x
        // 20000 (the metadata reader's library decodes it even for a header-only load).
        const bool samples =
            writeFile(folder + QStringLiteral("hostile-samples.tif"), HostileFiles::samplesTiff(400, 300, 3, 5633, 300))
            && writeFile(folder + QStringLiteral("hostile-samples1000.tif"),
                         HostileFiles::samplesTiff(1000, 1000, 3, 5633, 1000))
            && writeFile(folder + QStringLiteral("hostile-extras.tif"), HostileFiles::samplesTiff(1000, 1000, 1, 5633, 1000))
            && writeFile(folder + QStringLiteral("hostile-exifthumb.tif"), HostileFiles::exifThumbnailTiff(20000));
        // Files that cost time rather than size: a progressive JPEG of 60000 scans claiming 5000 x
        // 5000, a PNG of 900 compressed text chunks of 8 MB each, and a GIF of one colour 10000 x
        // 10000 in about 75 KB.
        const bool costly =
            writeFile(folder + QStringLiteral("hostile-scans.jpg"), HostileFiles::jpegScans(5000, 5000, 60000))
            && writeFile(folder + QStringLiteral("hostile-text.png"), HostileFiles::pngTextChunks(900, 8000000))
            && writeFile(folder + QStringLiteral("hostile-onecolour.gif"), HostileFiles::gifOneColour(10000, 10000));
        return ok && foreign && samples && costly ? 0 : 1;
    }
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
        Document document;
        const double ms = timed([&] { read = target.fromFile(dir.path() + QLatin1Char('/'), &document); });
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

    const QString photoPath = dir.filePath(QStringLiteral("photo24.jpg"));
    if (!HostileFiles::photoLike(6000, 4000).save(photoPath, "JPG", 90))
        return 1;
    QFile photo(photoPath);
    if (!photo.open(QIODevice::ReadOnly))
        return 1;
    compareRoads(app.applicationFilePath(), dir, photo.readAll());
    return 0;
}
