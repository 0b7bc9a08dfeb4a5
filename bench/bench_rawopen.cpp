// Opening a 24 MP camera RAW file (a DNG of 6000 x 4000 16-bit RGGB samples, written here): the
// decode as the editor makes it now, LibRaw in the tessaro-raw helper process with the pixels
// coming back in a memory file, against LibRaw run in the editor's own process as before. Each
// side is timed alone and as the open road runs it, beside the metadata read (now the helper's
// "meta", before FreeImage's RAW plugin). Prints the median and the fastest of several runs and
// the helper's cost over the in-process road.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// FreeImage and LibRaw each declare INT64 and UINT64; only LibRaw's are used here.
#define INT64 FreeImageInt64
#define UINT64 FreeImageUint64
#include <FreeImage.h>
#undef INT64
#undef UINT64
#include <libraw.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

#include "io/imagereader.h"
#include "io/rawprocess.h"
#include "io/rawreader.h"

#include "benchsupport.h"
#include "iofixtures.h"

namespace {

using namespace Bench;

constexpr int Runs = 5;
constexpr int Width = 6000, Height = 4000;

// A camera-like DNG: smooth gradients with sensor-like texture in an RGGB mosaic.
bool writeDng(const QString &path)
{
    return IoFixtures::writeCfaDng(path, Width, Height, 64, [](int x, int y) {
        const int texture = ((x * 7919 + y * 104729) >> 3) & 255;
        return 2000 + x * 40000 / Width + y * 15000 / Height + texture * 8;
    });
}

// The decode as the editor made it in its own process before.
QImage inProcessDecode(const QString &path)
{
    std::unique_ptr<LibRaw> raw(new LibRaw(0));
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    if (raw->open_file(QFile::encodeName(path).constData(), 262144000) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return QImage();
    int code = 0;
    libraw_processed_image_t *mem = raw->dcraw_make_mem_image(&code);
    if (!mem)
        return QImage();
    const QImage image = LibRawImageToQImage(mem->data, mem->data_size, mem->width, mem->height, mem->colors,
                                             mem->bits);
    LibRaw::dcraw_clear_mem(mem);
    return image;
}

// The metadata read of the open road before: FreeImage's RAW plugin, header only.
void inProcessMetadata(const QString &path)
{
    if (FIBITMAP *dib = FreeImage_Load(FIF_RAW, QFile::encodeName(path).constData(), FIF_LOAD_NOPIXELS))
        FreeImage_Unload(dib);
}

QImage helperDecode(const QString &path)
{
    QImage image;
    RawReader().open(path, image);
    return image;
}

void helperMetadata(const QString &path)
{
    ImageReader reader;
    reader.setPath(path);
    reader.start();
    reader.wait();
}

// Processor time of this process and of its ended children, in ms: unlike wall time it hardly
// moves with the load other programs put on the machine.
double cpuMs()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
                 usage.ru_stime.tv_usec / 1e3;
    }
    return total;
}

// Times the work and adds its processor time to `cpu`.
double timedWithCpu(const std::function<void()> &work, std::vector<double> &cpu)
{
    const double before = cpuMs();
    const double ms = timed(work);
    cpu.push_back(cpuMs() - before);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    RawProcess::setHelperDirectory(QStringLiteral(BENCH_BIN_DIR));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.dng"));
    if (!writeDng(path)) {
        std::printf("cannot write the DNG\n");
        return 1;
    }
    std::printf("24 MP DNG (%d x %d, %lld MB), helper %s\n", Width, Height,
                QFile(path).size() / 1048576, qPrintable(RawProcess::helperPath()));

    // The same bytes both ways, or the comparison means nothing.
    const QImage reference = inProcessDecode(path);
    const QImage helper = helperDecode(path);
    if (reference.isNull() || reference != helper) {
        std::printf("the helper's decode differs from the in-process one\n");
        return 1;
    }

    Figure before{"decode in the editor's process", {}};
    Figure after{"decode in the helper process", {}};
    Figure roadBefore{"open road before (decode + FreeImage RAW meta)", {}};
    Figure roadAfter{"open road now (helper decode + helper meta)", {}};
    Figure cpuBefore{"  processor time, decode in process", {}};
    Figure cpuAfter{"  processor time, decode in the helper", {}};
    std::vector<double> ignored;
    for (int i = 0; i < Runs; ++i) {
        // Alternating, so a change in the machine's load touches both sides alike.
        before.ms.push_back(timedWithCpu([&] { inProcessDecode(path); }, cpuBefore.ms));
        after.ms.push_back(timedWithCpu([&] { helperDecode(path); }, cpuAfter.ms));
        roadBefore.ms.push_back(timedWithCpu(
            [&] {
                auto meta = std::async(std::launch::async, [&] { inProcessMetadata(path); });
                inProcessDecode(path);
                meta.get();
            },
            ignored));
        roadAfter.ms.push_back(timedWithCpu(
            [&] {
                auto meta = std::async(std::launch::async, [&] { helperMetadata(path); });
                helperDecode(path);
                meta.get();
            },
            ignored));
    }
    print(before, 50);
    print(after, 50);
    print(cpuBefore, 50);
    print(cpuAfter, 50);
    print(roadBefore, 50);
    print(roadAfter, 50);
    std::printf("helper cost: decode %+.1f %% wall, %+.1f %% processor; open road %+.1f %% wall\n",
                100.0 * (median(after.ms) / median(before.ms) - 1.0),
                100.0 * (median(cpuAfter.ms) / median(cpuBefore.ms) - 1.0),
                100.0 * (median(roadAfter.ms) / median(roadBefore.ms) - 1.0));
    return 0;
}
