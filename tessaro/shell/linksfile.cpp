/*
 * Cuts the text at empty lines and sorts each piece by prefix and line count, carrying on past
 * malformed ones.
 */
#include "shell/linksfile.h"

#include <QStringList>

QVector<LinkEntry> parseLinksFile(const QString &text)
{
    QVector<LinkEntry> entries;
    // A file without any entry (the shipped list may be empty) is no malformed entry.
    if (text.trimmed().isEmpty())
        return entries;
    for (const QString &piece : text.split(QStringLiteral("\n\n"))) {
        LinkEntry entry;
        // Checked before the line count: a lone "---" is one line and would end as WrongFormat.
        if (piece.startsWith(QLatin1String("---"))) {
            entry.kind = LinkEntry::Separator;
            entries << entry;
            continue;
        }
        const QStringList lines = piece.split(QLatin1Char('\n'));
        if (lines.size() != 2 && lines.size() != 3) {
            entry.kind = LinkEntry::WrongFormat;
            entry.piece = piece;
            entries << entry;
            continue;
        }
        entry.title = lines.at(0);
        entry.address = lines.at(1);
        // "T\nA\n" also splits into three lines, the last empty, which means no icon.
        if (lines.size() == 3)
            entry.icon = lines.at(2);
        entries << entry;
    }
    return entries;
}
