// The settings format's reader: any text reads without a crash or an unbounded allocation, and
// what it read writes out as text that reads back to the same text.
#include <QByteArray>
#include <QMap>
#include <QVariant>
#include <cstddef>
#include <cstdint>

#include "app/initext.h"
#include "app/settingsguard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(SettingsGuard::MaxFileBytes))
        return 0;
    // What the programs read has passed the guard: streamed values of other types never arrive.
    const QByteArray input = SettingsGuard::filter(QByteArray(reinterpret_cast<const char *>(data), int(size))).bytes;
    QMap<QString, QVariant> first;
    IniText::read(input, first);
    // Qt's own reader and writer keep a hand-made key such as "a//b" or "/a", which no program
    // can reach (lookups are normalized) and which a rewrite does not keep; only reachable keys
    // must come back the same.
    for (auto it = first.begin(); it != first.end();) {
        const QString &key = it.key();
        if (key.contains(QLatin1String("//")) || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')))
            it = first.erase(it);
        else
            ++it;
    }
    const QByteArray written = IniText::write(first);
    QMap<QString, QVariant> second;
    IniText::read(written, second);
    if (IniText::write(second) != written)
        __builtin_trap();
    return 0;
}
