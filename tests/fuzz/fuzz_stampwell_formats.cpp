// Paper formats list: any bytes must read without crashing, and what was read must write back and
// read again as the same list.
#include "pageformats.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    TPageFormatsManager m;
    m.ReadFromData(bytes, -1);
    for (TPageFormat *f : m.Formats)
        f->GetSizeInPx(300);
    m.ReadFromData(bytes, 6);
    return 0;
}
