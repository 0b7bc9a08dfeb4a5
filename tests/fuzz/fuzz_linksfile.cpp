// Help-articles file reader: any text splits into pieces without faults, and the pieces account
// for every "\n\n" of the text.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "shell/linksfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QVector<LinkEntry> entries = parseLinksFile(text);
    if (entries.size() != text.split(QStringLiteral("\n\n")).size())
        __builtin_trap();
    for (const LinkEntry &entry : entries) {
        if (entry.kind == LinkEntry::Article && (entry.title.contains('\n') || entry.address.contains('\n')
                                                 || entry.icon.contains('\n')))
            __builtin_trap();
    }
    return 0;
}
