// The CPU colour pipeline beside a libvips chain of comparable work, in one run on one machine.
//
// 24 MP, every stage on: the project's whole render (blurred copies + bands + toning) and a vips
// chain on the same photo in memory with 8 threads: tone-curve LUT, linear contrast/exposure,
// local contrast by a σ 20 Gaussian blur subtracted and added back, LCh saturation and hue, a
// radial vignette and additive Gaussian grain, written to memory. Then the JPEG 90 save of the
// rendered picture with its metadata against vips jpegsave of the same picture. Best and median
// of several runs, their ratios and the load average. Built only when libvips is found.

// Before any Qt header: glib uses "signals" as a name, which Qt defines as a keyword.
#include <vips/vips.h>

#include "pipelinecase.h"

#include "io/imagereader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#ifdef TESSARO_HAVE_EXIV2
#include <exiv2/exiv2.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace PipelineCase;

namespace {

struct Timing {
    double best = 0, median = 0;
};

Timing measure(const std::function<void()> &fn, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Timing{ms.front(), ms[ms.size() / 2]};
}

void print(const char *name, const Timing &t)
{
    std::printf("%-52s best %8.1f ms   median %8.1f ms\n", name, t.best, t.median);
    std::fflush(stdout);
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

bool fail(const char *what)
{
    std::printf("vips: %s failed: %s\n", what, vips_error_buffer());
    vips_error_clear();
    return false;
}

// The reference chain on `in` (3-band uchar sRGB), evaluated into memory.
bool vipsChain(VipsImage *in, VipsImage *curve)
{
    const int w = in->Xsize, h = in->Ysize;
    std::vector<VipsImage *> refs;
    auto keep = [&refs]() -> VipsImage ** {
        refs.push_back(nullptr);
        return &refs.back();
    };
    refs.reserve(32);
    bool ok = true;
    VipsImage *x = nullptr;
    do {
        VipsImage **t = keep();
        if (vips_maplut(in, t, curve, nullptr)) { ok = fail("maplut"); break; }
        x = *t;
        t = keep();
        if (vips_linear1(x, t, 1.12, -8.0, "uchar", TRUE, nullptr)) { ok = fail("linear"); break; }
        x = *t;
        VipsImage **blurred = keep();
        if (vips_gaussblur(x, blurred, 20.0, nullptr)) { ok = fail("gaussblur"); break; }
        t = keep();
        if (vips_subtract(x, *blurred, t, nullptr)) { ok = fail("subtract"); break; }
        VipsImage **scaled = keep();
        if (vips_linear1(*t, scaled, 0.35, 0.0, nullptr)) { ok = fail("linear"); break; }
        t = keep();
        if (vips_add(x, *scaled, t, nullptr)) { ok = fail("add"); break; }
        VipsImage **u = keep();
        if (vips_cast_uchar(*t, u, nullptr)) { ok = fail("cast"); break; }
        t = keep();
        if (vips_copy(*u, t, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr)) { ok = fail("copy"); break; }
        x = *t;
        t = keep();
        if (vips_colourspace(x, t, VIPS_INTERPRETATION_LCH, nullptr)) { ok = fail("to LCh"); break; }
        x = *t;
        double a[3] = {1.0, 1.2, 1.0}, b[3] = {0.0, 0.0, 12.0};
        t = keep();
        if (vips_linear(x, t, a, b, 3, nullptr)) { ok = fail("LCh linear"); break; }
        x = *t;
        t = keep();
        if (vips_colourspace(x, t, VIPS_INTERPRETATION_sRGB, nullptr)) { ok = fail("to sRGB"); break; }
        VipsImage *colour = *t;

        VipsImage **xy = keep();
        if (vips_xyz(xy, w, h, nullptr)) { ok = fail("xyz"); break; }
        double ca[2] = {1.0, 1.0}, cb[2] = {-w / 2.0, -h / 2.0};
        t = keep();
        if (vips_linear(*xy, t, ca, cb, 2, nullptr)) { ok = fail("centre"); break; }
        x = *t;
        t = keep();
        if (vips_multiply(x, x, t, nullptr)) { ok = fail("square"); break; }
        x = *t;
        t = keep();
        if (vips_bandmean(x, t, nullptr)) { ok = fail("bandmean"); break; }
        x = *t;
        t = keep();
        if (vips_pow_const1(x, t, 0.5, nullptr)) { ok = fail("sqrt"); break; }
        x = *t;
        const double corner = std::sqrt((w * double(w) + h * double(h)) / 8.0);
        t = keep();
        if (vips_linear1(x, t, -0.45 / corner, 1.0, nullptr)) { ok = fail("mask"); break; }
        VipsImage *mask = *t;
        t = keep();
        if (vips_multiply(colour, mask, t, nullptr)) { ok = fail("vignette"); break; }
        x = *t;

        VipsImage **noise = keep();
        if (vips_gaussnoise(noise, w, h, "sigma", 8.0, "mean", 0.0, nullptr)) { ok = fail("gaussnoise"); break; }
        t = keep();
        if (vips_add(x, *noise, t, nullptr)) { ok = fail("grain"); break; }
        x = *t;
        t = keep();
        if (vips_cast_uchar(x, t, nullptr)) { ok = fail("cast"); break; }
        size_t size = 0;
        void *memory = vips_image_write_to_memory(*t, &size);
        if (!memory) { ok = fail("write to memory"); break; }
        g_free(memory);
    } while (false);
    for (VipsImage *i : refs)
        if (i)
            g_object_unref(i);
    return ok;
}

// A camera-like source file: JPEG with EXIF (orientation, maker, date) and a 160 × 120 thumbnail,
// so the save carries metadata and rebuilds the thumbnail as it does for camera photos.
bool writeSource(const QString &path, const QImage &photo)
{
    if (!photo.save(path, "JPG", 90))
        return false;
#ifdef TESSARO_HAVE_EXIV2
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Image.Make"] = std::string("Bench");
        exif["Exif.Image.Model"] = std::string("Camera 24");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:01 10:00:00");
        QByteArray thumb;
        {
            QBuffer buffer(&thumb);
            buffer.open(QIODevice::WriteOnly);
            photo.scaled(160, 120).save(&buffer, "JPG", 80);
        }
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumb.constData()),
                                                long(thumb.size()));
        image->writeMetadata();
    } catch (const std::exception &e) {
        std::printf("exiv2: %s\n", e.what());
        return false;
    }
#endif
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_concurrency_set(8);
    vips_cache_set_max(0);
    Bands bands;
    std::printf("load %s; %d band threads, vips concurrency %d, OMP_WAIT_POLICY=%s\n",
                loadAverage().constData(), bands.count(), vips_concurrency_get(),
                qEnvironmentVariableIsSet("OMP_WAIT_POLICY") ? qgetenv("OMP_WAIT_POLICY").constData()
                                                             : "(unset)");

    const int w = 6000, h = 4000;
    const QImage photo = makePhoto(w, h);
    QImage result(photo.size(), QImage::Format_RGB888);
    QImage blurred, sharp;
    const float baseRadius = (w + h) / 5000.0f * 40.0f;
    Preset all;
    everyStage(all, photo);
    setFrame(all, photo.size());
    all.grainPreset.prepare(1.0f, w, h);

    // The photo as one tight buffer for vips.
    std::vector<uchar> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(y) * w * 3], photo.constScanLine(y), size_t(w) * 3);
    VipsImage *in = vips_image_new_from_memory(pixels.data(), pixels.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    uchar curveBytes[256];
    for (int i = 0; i < 256; ++i)
        curveBytes[i] = uchar(std::min(255.0, 255.0 * std::pow(i / 255.0, 0.85)));
    VipsImage *curve = vips_image_new_from_memory(curveBytes, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
    if (!in || !curve)
        return fail("image from memory") ? 0 : 1;

    std::printf("\n6000 x 4000 (24 MP), every stage\n");
    const int runs = 5;
    Timing ours, theirs;
    // Alternated, so a burst of load on the shared machine falls on both.
    std::vector<double> oursMs, theirsMs;
    bool vipsOk = true;
    for (int i = 0; i < runs; ++i) {
        oursMs.push_back(measure([&] {
            blurImage(photo, blurred, baseRadius);
            blurImage(photo, sharp, 1.3f);
            bands.render(photo, result, all, &blurred, &sharp, nullptr);
            tone(result, all);
        }, 1).best);
        theirsMs.push_back(measure([&] { vipsOk = vipsChain(in, curve) && vipsOk; }, 1).best);
    }
    std::sort(oursMs.begin(), oursMs.end());
    std::sort(theirsMs.begin(), theirsMs.end());
    ours = Timing{oursMs.front(), oursMs[oursMs.size() / 2]};
    theirs = Timing{theirsMs.front(), theirsMs[theirsMs.size() / 2]};
    print("whole pipeline: blurred copies + bands + toning", ours);
    print("vips chain (maplut, linear, blur, LCh, vignette, noise)", theirs);
    if (!vipsOk)
        std::printf("the vips chain failed\n");
    std::printf("%-52s best %8.2f       median %8.2f\n", "ratio pipeline / vips", ours.best / theirs.best,
                ours.median / theirs.median);
    // The bands keep the grain noise and the vignette strength from render to render; a render
    // after an edit of either computes them again.
    int grainSize = 20;
    const Timing cold = measure([&] {
        all.grainPreset.size = grainSize++;
        all.grainPreset.prepare(1.0f, w, h);
        all.vignettingPreset.midpoint = 40 + grainSize % 20;
        blurImage(photo, blurred, baseRadius);
        blurImage(photo, sharp, 1.3f);
        bands.render(photo, result, all, &blurred, &sharp, nullptr);
        tone(result, all);
    }, runs);
    print("  the same, grain and vignette edited before each run", cold);
    std::printf("%-52s best %8.2f       median %8.2f\n", "  ratio to the vips chain", cold.best / theirs.best,
                cold.median / theirs.median);

    // JPEG 90 of the rendered picture: the editor's save (metadata, thumbnail, resolution) and
    // vips jpegsave of the same pixels.
    QTemporaryDir dir;
    const QString source = dir.filePath("camera.jpg");
    if (!writeSource(source, photo))
        return 1;
    ImageReader reader;
    reader.setPath(source);
    reader.start();
    reader.wait();
    reader.setAuthor(QStringLiteral("Bench"));
    reader.setComment(QStringLiteral("A saved picture"));
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(y) * w * 3], result.constScanLine(y), size_t(w) * 3);
    VipsImage *rendered = vips_image_new_from_memory(pixels.data(), pixels.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    const QByteArray vipsPath = QFile::encodeName(dir.filePath("vips.jpg"));
    const QString ourPath = dir.filePath("ours.jpg");
    std::vector<double> saveMs, vipsSaveMs, vipsFullMs;
    for (int i = 0; i < runs; ++i) {
        QImage copy = result;
        saveMs.push_back(measure([&] {
            if (!reader.save(&copy, ourPath, 90))
                std::printf("save failed\n");
        }, 1).best);
        vipsSaveMs.push_back(measure([&] {
            if (vips_jpegsave(rendered, vipsPath.constData(), "Q", 90, "subsample_mode",
                              VIPS_FOREIGN_SUBSAMPLE_ON, nullptr))
                fail("jpegsave");
        }, 1).best);
        // vips' own default keeps full chroma from quality 90 on: more to encode.
        vipsFullMs.push_back(measure([&] {
            if (vips_jpegsave(rendered, vipsPath.constData(), "Q", 90, nullptr))
                fail("jpegsave");
        }, 1).best);
    }
    std::sort(saveMs.begin(), saveMs.end());
    std::sort(vipsSaveMs.begin(), vipsSaveMs.end());
    const Timing save{saveMs.front(), saveMs[saveMs.size() / 2]};
    const Timing vipsSave{vipsSaveMs.front(), vipsSaveMs[vipsSaveMs.size() / 2]};
    std::sort(vipsFullMs.begin(), vipsFullMs.end());
    const Timing vipsFull{vipsFullMs.front(), vipsFullMs[vipsFullMs.size() / 2]};
    std::printf("\nJPEG quality 90 of the rendered 24 MP picture, 4:2:0 (%.1f MB)\n",
                QFile(ourPath).size() / 1048576.0);
    print("save with metadata and thumbnail (ImageReader)", save);
    print("vips jpegsave Q 90, 4:2:0 as ours", vipsSave);
    print("  vips jpegsave Q 90, its default 4:4:4", vipsFull);
    std::printf("%-52s best %8.2f       median %8.2f\n", "ratio save / vips jpegsave",
                save.best / vipsSave.best, save.median / vipsSave.median);

    g_object_unref(rendered);
    g_object_unref(curve);
    g_object_unref(in);
    std::printf("\nload %s\n", loadAverage().constData());
    vips_shutdown();
    return 0;
}
