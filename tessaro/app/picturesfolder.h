#pragma once
// Where the file dialogs start before the user chose anything.

#include <QString>

namespace PicturesFolder {

// The first of the system's picture folders that exists, else the home folder. A picture folder
// that is not there (a fresh home) opened the dialogs in the program's own folder, and the open
// dialog took its name for a file name.
QString path();

} // namespace PicturesFolder
