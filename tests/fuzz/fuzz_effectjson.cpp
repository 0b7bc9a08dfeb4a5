// Feeds arbitrary effect JSON to the whole edit state's effect reader, then writes what was read
// and lays it over a second state at another image size.
#include <QJsonDocument>
#include <QtGlobal>

#include "presets/preset.h"

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); the records own no raw allocations, so leaks inside QtCore are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

// Process-wide lazily built state (the message handler, the temperature ramp, Qt's image
// readers) is set up once here so that it does not count as a leak of the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    Preset warmUp;
    warmUp.prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size))).object();

    Preset p;
    p.jsonToEffect(json, QSize(640, 480));
    p.prepare();

    QJsonObject out;
    p.effectToJson(out, QSize(640, 480));
    Preset q;
    q.glamourPresets.resize(2);
    q.jsonToEffect(out, QSize(1000, 500));
    q.prepare();
    p.isEqual(q, true, true, true);

    // A state without an image size must not produce non-numbers either.
    QJsonObject empty;
    q.effectToJson(empty, QSize());
    Preset r;
    r.jsonToEffect(empty, QSize());
    return 0;
}
