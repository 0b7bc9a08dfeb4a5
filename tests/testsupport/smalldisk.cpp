/*
 * Makes writes fail in one of two ways, chosen once by whether the constructor's mount succeeds;
 * begin() and end() then follow m_mounted. On the mounted file system begin() measures the free
 * space and fills it, so files the test needs must be there first. Under the size limit nothing is
 * filled, and end() restores both the limit and the signal handler.
 */
#include "smalldisk.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace TestSupport {

SmallDisk::SmallDisk(qint64 room)
    : m_room(room)
{
    const QByteArray path = QFile::encodeName(dir.path());
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
        cause = EFBIG;
        return;
    }
    m_mounted = true;
    cause = ENOSPC;
}

SmallDisk::~SmallDisk()
{
    end();
    // The mount must go first: the member dir removes its folder only after this body.
    if (m_mounted)
        ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::begin()
{
    if (!m_mounted) {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG
        // instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops, so end() can raise it again without privileges.
        const rlimit tight = {rlim_t(m_room), m_limit.rlim_max};
        m_limited = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
        return m_limited;
    }
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(dir.path()).constData(), &fs) != 0)
        return false;
    const qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - m_room;
    QFile filler(dir.filePath(QStringLiteral("filler")));
    return fill > 0 && filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(int(fill), 'f')) == fill
           && filler.flush();
}

void SmallDisk::end()
{
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_oldHandler);
        m_limited = false;
    }
}

void SmallDisk::release()
{
    end();
    QFile::remove(dir.filePath(QStringLiteral("filler")));
}

} // namespace TestSupport
