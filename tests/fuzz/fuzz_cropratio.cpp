// Crop ratio list reader: any input must parse without faults, and every entry it keeps must
// have two positive sides.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "panels/cropratiofile.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    for (const CropRatioLine &line : parseCropRatios(text, QStringLiteral("fuzz.txt"))) {
        if (line.width <= 0 || line.height <= 0)
            __builtin_trap();
    }
    return 0;
}
