// Tuning file reader: any input must be refused or read whole, and a file that is read must write
// back to a stream that reads as the same content.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "presets/preset.h"
#include "presets/tuningfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer in;
    in.setData(input);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    TuningFile content;
    if (TuningFile::read(in, content) != TuningFile::ReadResult::Ok) {
        if (content != TuningFile())
            __builtin_trap(); // a refused file must leave the target alone
        return 0;
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!content.write(out))
        __builtin_trap();
    // Only the bool bytes may differ (any non-zero byte reads as true and is written as 1).
    if (out.data().size() != input.size())
        __builtin_trap();
    out.close();
    out.open(QIODevice::ReadOnly);
    TuningFile again;
    if (TuningFile::read(out, again) != TuningFile::ReadResult::Ok || again != content)
        __builtin_trap();

    // Into an edit state and the process-wide values and back.
    Preset own;
    content.apply(own);
    if (TuningFile::capture(own) != content)
        __builtin_trap();
    return 0;
}
