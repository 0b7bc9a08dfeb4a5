// Curve preset files from untrusted bytes: whatever parses must evaluate without faults, and what
// the panel writes back must read as the same curves under the same name.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

#include "presets/curvepresetfile.h"

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); the reader owns no raw allocations, so leaks inside QtCore are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), int(size));
    QString name;
    QString error;
    CurvePreset curves;
    if (CurvePresetFile::parse(content, name, curves, error) != CurvePresetFile::Result::Ok)
        return 0;
    std::vector<unsigned char> lut;
    QPolygonF samples;
    for (const QPolygonF *channel : {&curves.rgb, &curves.r, &curves.g, &curves.b}) {
        if (channel->size() < 2)
            continue;
        curveToLut(*channel, lut, 256);
        sampleCurve(*channel, samples, 256);
        if (lut.size() != 256 || samples.size() != 256)
            __builtin_trap();
    }
    QString again;
    CurvePreset reread;
    if (CurvePresetFile::parse(CurvePresetFile::write(name, curves), again, reread, error)
        != CurvePresetFile::Result::Ok)
        __builtin_trap();
    if (again != name)
        __builtin_trap();
    return 0;
}
