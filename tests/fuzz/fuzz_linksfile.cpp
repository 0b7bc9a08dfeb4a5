// Help-articles file reader: any text splits into pieces without faults, and the pieces account
// for every "\n\n" of the text; a text of blanks alone (the empty input too) has none.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "shell/linksfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QVector<LinkEntry> entries = parseLinksFile(text);
    const int pieces = text.trimmed().isEmpty() ? 0 : text.split(QStringLiteral("\n\n")).size();
    if (entries.size() != pieces)
        __builtin_trap();
    for (const LinkEntry &entry : entries) {
        if (entry.kind == LinkEntry::Article && (entry.title.contains('\n') || entry.address.contains('\n')
                                                 || entry.icon.contains('\n')))
            __builtin_trap();
    }
    return 0;
}
