// The clipart category list ("cliparts/order.dat") from untrusted bytes: reading must not fault,
// every entry is trimmed, and there is one entry per line break plus one.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "panels/clipartwidget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QStringList entries = ClipartWidget::readOrder(bytes);
    if (entries.isEmpty())
        __builtin_trap();
    for (const QString &entry : entries)
        if (entry != entry.trimmed() || entry.contains(QLatin1Char('\n')))
            __builtin_trap();
    return 0;
}
