#pragma once
// File routines of the print program: natural name order, folder listing by kind, the private
// fonts of the program's folder, and level-by-level folder creation.

#include <QString>
#include <QStringList>

bool IsDigitChar(QChar c);
// Length of the run of decimal digits starting at `pos`.
int DigitRunLength(const QString &text, int pos);
// -1, 0 or 1: names compared without regard to case, "_" as a blank, digit runs by number.
int NaturalCompareText(const QString &a, const QString &b);
// Strict weak order over NaturalCompareText, for std::sort.
bool NaturalSortCompare(const QString &a, const QString &b);

bool IsImageFile(const QString &name);
bool IsVideoFile(const QString &name);

// Lists a folder (entry names, naturally sorted). Either list may be null; `fileLimit` -1 is no
// limit. False when the folder does not exist.
bool ListFolder(const QString &folder, QStringList *folders, QStringList *files, bool picturesOnly,
                bool videosOnly, int fileLimit);

// Adds (or with `remove` takes away) the ".ttf" and ".otf" files of a folder as application fonts.
void UpdatePrivateFonts(const QString &folder, bool remove);

// Creates a folder path level by level; false for an empty path or on any failure.
bool MakePath(const QString &path);
