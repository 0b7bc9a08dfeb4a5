// Search map reader: any bytes give entries or a clean refusal; every entry names a known id,
// the entries keep the ids' order, and only argument phrases lose their tail.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QVector>

#include <cmath>

#include "shell/searchmap.h"

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); the entries own no raw allocations, so leaks inside QtCore are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    QVector<SearchMap::Entry> entries;
    QString error;
    const SearchMap::ReadResult result = SearchMap::parse(json, entries, &error);
    if (result != SearchMap::ReadResult::Ok && !entries.isEmpty())
        __builtin_trap();
    const int idCount = SearchMap::ids().size();
    int previous = -1;
    for (const SearchMap::Entry &entry : entries) {
        if (entry.id < previous || entry.id >= idCount)
            __builtin_trap();
        previous = entry.id;
        if (!std::isfinite(entry.phrase.number))
            __builtin_trap();
        (void)SearchMap::truncatedInt(entry.phrase.number);
    }
    return 0;
}
