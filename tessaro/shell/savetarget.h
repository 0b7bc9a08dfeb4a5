#pragma once
// A save to a name that is a link writes the file the link points to (the writer follows links,
// as a text editor does): the file dialog asked about the link's name, so the user is told
// which file will be replaced before it is.

#include <QString>

class QWidget;

namespace SaveTarget {

// The file a save to `path` replaces when `path` is a link (followed to its end, whether or not
// that file exists); empty when `path` is no link or its links run in a loop.
QString linkedFile(const QString &path);

// True when the save may go on: `path` is no link, or the user agreed to replace the file it
// points to.
bool confirmLinked(QWidget *parent, const QString &path);

} // namespace SaveTarget
