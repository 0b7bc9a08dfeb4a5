// Feeds arbitrary bytes to the reader of the stored custom palette. Whatever it reads must survive
// a trip through the writer unchanged, and writing must keep any bytes past the stored block.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "gui/colordialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const CustomColors colors = CustomColors::fromBytes(input);
    if (colors.next < 0 || colors.next >= CustomColors::Count)
        abort();

    QByteArray written = input;
    colors.writeTo(written);
    if (written.size() != std::max(input.size(), CustomColors::StoredSize))
        abort();
    if (input.size() > CustomColors::StoredSize && written.mid(CustomColors::StoredSize) != input.mid(CustomColors::StoredSize))
        abort();

    const CustomColors back = CustomColors::fromBytes(written);
    if (back.next != colors.next || !(back.colors == colors.colors))
        abort();
    return 0;
}
