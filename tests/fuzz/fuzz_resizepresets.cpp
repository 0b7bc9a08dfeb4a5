// Resize presets reader: any input must parse without faults, and every preset it keeps must
// name a known unit.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "shell/resizedialog.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    for (const ResizePreset &preset : ResizeDialog::parsePresets(text)) {
        if (preset.unit < ResizeDialog::Pixels || preset.unit > ResizeDialog::Percent)
            __builtin_trap();
    }
    return 0;
}
