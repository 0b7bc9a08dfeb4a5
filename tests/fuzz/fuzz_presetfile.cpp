// Fuzzes the document state file reader: the input is the file content, read into an edit state
// and a document that hold images, regions and text layers, as when a photo is reopened.
//
// Seeds: the files tests/presets/tst_presetfile writes into <build>/fuzz-corpus/presetfile.

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "presets/document.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "presets/regionpreset.h"
#include "render/brushstamp.h"

// The reader logs damaged input; printing every message would drown the fuzzer.
static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plugins need an application object; no platform is needed to decode and paint into
    // images, and a GUI application's font set-up only feeds the leak checker. Kept alive to the
    // end for the same reason.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    qInstallMessageHandler(quiet);
    RegionPreset::setMaskStamp(&BrushStamp::stampRegionMask);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    Document document;
    document.viewScale = 0.5f;
    document.images[2] = QImage(4, 3, QImage::Format_RGB888);
    document.images[2].fill(Qt::red);
    Preset &preset = document.preset;
    // Large enough that the seeds' strokes get masks (a mask reaches at most twice the photo).
    preset.mainImg = QImage(256, 192, QImage::Format_RGB888);
    preset.mainImg.fill(Qt::blue);
    preset.originImg = preset.mainImg;
    preset.croppedFileImg = QImage(3, 2, QImage::Format_RGB32);
    preset.croppedFileImg.fill(Qt::green);
    RegionPreset region;
    region.path.moveTo(1, 1);
    region.path.lineTo(6, 4);
    region.updateStrokes();
    preset.patchPreset = {region, region};
    preset.labelPresets.resize(2);
    const Preset before = preset;

    const bool read = StateFile::read(bytes, preset, &document, QStringLiteral("fuzz"));
    if (!read
        && (!preset.isEqual(before, true, true) || document.viewScale != 0.5f
            || document.images[2].pixel(0, 0) != qRgb(255, 0, 0) || preset.croppedFileImg != before.croppedFileImg))
        std::abort();
    if (read) {
        // Whatever was read writes out and parses again.
        QVariantMap again;
        if (!StateFile::parse(StateFile::serialize(StateFile::toMap(preset, document.viewScale)), again))
            std::abort();
    }
    return 0;
}
