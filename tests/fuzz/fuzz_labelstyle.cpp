// Text styles from untrusted JSON: reading must not fault and a read style must write back to
// the same fields.
#include <QJsonDocument>
#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "presets/labelpreset.h"

// The readers log damaged input; printing every message would drown the fuzzer.
static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); that is not the code under test. Matching the library rather than a function
// works with the fast unwinder's short stacks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    LabelPreset style;
    LabelPreset::jsonToEffect(json, style);

    QJsonObject written;
    LabelPreset::effectToJson(written, style);
    LabelPreset back;
    LabelPreset::jsonToEffect(written, back);
    if (!back.isEqual(style) && std::isfinite(style.shadowAngle))
        __builtin_trap();
    return 0;
}
