#pragma once
// The program deletes and writes only inside its own folders. A folder or file there that is a
// link to somewhere else is not one of them: following it would change the user's other files.

#include <QString>

namespace OwnFolder {

// True when `path` (existing or not) lies below the real location of `root` (which may itself be
// reached through links). A path through a link leading elsewhere, or a dangling link, is not.
bool isInside(const QString &root, const QString &path);

// Readies `path`, a file of the program's own in `root`, for writing: a link in its place is
// removed (not what it points to), so the write makes a real file there. False when the link
// cannot be removed or the path leads out of `root`: nothing may be written then.
bool claimFile(const QString &root, const QString &path);

} // namespace OwnFolder
