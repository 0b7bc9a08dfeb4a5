#pragma once
// A folder with only a few bytes left for writing, to see what a full disk does to a write.

#include <QTemporaryDir>
#include <sys/resource.h>

namespace TestSupport {

// Where the test may mount (the superuser), a tiny file system in memory of its own, filled but
// for `room` by begin(); elsewhere a limit on the size of the files this process writes, which
// fails the writes past it the same way from begin() to end(). `cause` is the error such writes
// get (ENOSPC on the file system, EFBIG under the limit).
class SmallDisk
{
public:
    QTemporaryDir dir;
    int cause = 0;

    explicit SmallDisk(qint64 room);
    ~SmallDisk();
    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // Takes all room but `room` (after the test's own files are in place).
    bool begin();
    // Ends the limit; the filled file system stays full.
    void end();
    // Ends the limit and gives the room back.
    void release();

private:
    qint64 m_room;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_limit {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace TestSupport
