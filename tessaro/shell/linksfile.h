#pragma once
// The help-articles file: entries separated by one empty line, each a title line, an address line
// and an optional icon-name line; a piece starting with "---" is a separator.

#include <QString>
#include <QVector>

struct LinkEntry {
    enum Kind { Article, Separator, WrongFormat };
    Kind kind = Article;
    QString title;
    QString address;
    QString icon; // empty: none
    QString piece; // the text of a wrong-format piece
};

// Splits the file's text (line ends already "\n") into its pieces, in file order. Empty pieces
// are kept and come back as WrongFormat; a text of blanks alone has no pieces.
QVector<LinkEntry> parseLinksFile(const QString &text);
