// Binary ".cube.bin" table reader: any input must be refused or read cleanly, and a table that
// is read must write back to exactly the same bytes.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "presets/lutpreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer in;
    in.setData(input);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    QString error;
    const auto table = LutTable::readBinary(in, &error);
    if (!table) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!table->writeBinary(out) || out.data() != input)
        __builtin_trap();

    // Every pixel lookup stays inside the table, whatever the values.
    LutPreset lut;
    lut.setTable(QStringLiteral("fuzz.cube.bin"), table);
    uchar pixel[3] = {0, 128, 255};
    applyLutToPixel(lut, pixel);
    return 0;
}
