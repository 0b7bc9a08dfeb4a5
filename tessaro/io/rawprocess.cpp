#include "io/rawprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace RawProtocol;

// The memory the helper may write: LibRaw's buffers for the largest decode the budget below lets
// through and a stack for each of LibRaw's threads. What it holds resident stays below that (and
// its libraries), so the editor with its helper stays within a few hundred megabytes.
constexpr qint64 HelperMemory = qint64(640) << 20;
constexpr qint64 HelperMemoryPerThread = qint64(16) << 20;
// The working memory one decode may take, checked by the helper on the declared size before it
// unpacks anything: a 26-megapixel sensor developed whole takes about 340 MB (a 24 MP camera's
// file peaks at 310 MB), a 100-megapixel one at half size about 475 MB.
constexpr qint64 DecodeBudget = qint64(480) << 20;
// A thumbnail is never worth more than this.
constexpr qint64 ThumbnailBudget = qint64(256) << 20;
// The largest reply: a decode's 8-bit pixels stay within the open road's bounds (a half-size
// decode of the largest accepted sensor), with room for 16-bit or four-colour bitmaps.
constexpr qint64 MaxPixelData = qint64(1) << 30;
constexpr qint64 MaxMetadata = 64 * 1024;
// What is kept of the helper's error output for the log.
constexpr int MaxErrorText = 512;

QMutex settingsMutex;
QString &helperDirectory()
{
    static QString directory;
    return directory;
}
// Generous: a slow machine under load must not lose a good file.
constexpr int DecodeDeadline = 10 * 60 * 1000;
constexpr int ThumbnailDeadline = 60 * 1000;
constexpr int MetadataDeadline = 30 * 1000;
std::atomic<int> decodeDeadline{DecodeDeadline};
std::atomic<int> thumbnailDeadline{ThumbnailDeadline};
std::atomic<int> metadataDeadline{MetadataDeadline};

struct Pipe {
    int read = -1;
    int write = -1;
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
};

// Starts the helper with the arguments as they stand (no shell), its standard input empty, its
// output on the two pipes and the memory file (when there is one) as descriptor SharedFd. 0 when
// it could not be started.
pid_t spawn(const QByteArray &program, const QList<QByteArray> &arguments, Pipe &out, Pipe &err, int shared)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    if (shared >= 0)
        posix_spawn_file_actions_adddup2(&actions, shared, SharedFd);
    // The editor's signal handling is not the helper's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started == 0 ? pid : 0;
}

enum class Read { More, End, Excess };

// Reads what a non-blocking descriptor has, into `into` up to `capacity` bytes. Returns More when
// it has nothing more for now or the buffer just became full, End at the end of the stream, and
// Excess when bytes arrive for a full buffer (unless `discard`, which drops them).
Read drain(int fd, char *into, qint64 &filled, qint64 capacity, bool discard = false)
{
    for (;;) {
        char scratch[4096];
        const bool full = filled >= capacity;
        char *target = full ? scratch : into + filled;
        const size_t room = full ? sizeof scratch : size_t(std::min<qint64>(capacity - filled, qint64(1) << 20));
        const ssize_t n = ::read(fd, target, room);
        if (n > 0) {
            if (full) {
                if (!discard)
                    return Read::Excess;
                continue;
            }
            filled += n;
            if (filled >= capacity && !discard)
                return Read::More;
            continue;
        }
        if (n == 0)
            return Read::End;
        if (errno == EINTR)
            continue;
        return Read::More;
    }
}

// Maps the pixels the helper left in the memory file; the result's data point into the mapping,
// which lives as long as the result does.
bool mapShared(int fd, qint64 size, RawProcess::Result &result)
{
    struct stat file {};
    if (fd < 0 || ::fstat(fd, &file) != 0 || qint64(file.st_size) < size || size <= 0)
        return false;
    void *pixels = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return false;
    result.mapping.reset(pixels, [size](const void *p) { ::munmap(const_cast<void *>(p), size_t(size)); });
    result.data = QByteArray::fromRawData(static_cast<const char *>(pixels), int(size));
    return true;
}

} // namespace

QString RawProcess::Result::failure() const
{
    switch (outcome) {
    case Outcome::Replied:
        return QString::fromLatin1(reply.message, int(qstrnlen(reply.message, sizeof reply.message)));
    case Outcome::Crashed: {
        QString text = QStringLiteral("the RAW decoder stopped without an answer");
        if (signal)
            text += QStringLiteral(" (signal %1)").arg(signal);
        if (!errorText.isEmpty())
            text += QStringLiteral(": ") + errorText.section(QLatin1Char('\n'), 0, 0).left(160);
        return text;
    }
    case Outcome::TimedOut:
        return QStringLiteral("the RAW decoder took too long");
    case Outcome::NoHelper:
        return QStringLiteral("the RAW decoder could not be started");
    }
    return QString();
}

void RawProcess::setHelperDirectory(const QString &directory)
{
    QMutexLocker lock(&settingsMutex);
    helperDirectory() = directory;
}

QString RawProcess::helperPath()
{
    QString directory;
    {
        QMutexLocker lock(&settingsMutex);
        directory = helperDirectory();
    }
    if (directory.isEmpty())
        directory = QCoreApplication::applicationDirPath();
    return directory + QLatin1Char('/') + QLatin1String(HelperName);
}

void RawProcess::setDeadlines(int decodeMs, int thumbnailMs, int metadataMs)
{
    decodeDeadline = decodeMs > 0 ? decodeMs : DecodeDeadline;
    thumbnailDeadline = thumbnailMs > 0 ? thumbnailMs : ThumbnailDeadline;
    metadataDeadline = metadataMs > 0 ? metadataMs : MetadataDeadline;
}

namespace {

QString helperMemory()
{
    return QString::number(HelperMemory + HelperMemoryPerThread * std::max(1, QThread::idealThreadCount()));
}

} // namespace

RawProcess::Result RawProcess::decode(const QString &path, qint64 maxBytes, qint64 maxPixels)
{
    return run({QString::fromLatin1(Decode), path, helperMemory(), QString::number(maxBytes),
                QString::number(maxPixels), QString::number(DecodeBudget)},
               decodeDeadline, MaxPixelData, true);
}

RawProcess::Result RawProcess::thumbnail(const QString &path)
{
    return run({QString::fromLatin1(Thumb), path, helperMemory(), QString::number(ThumbnailBudget)},
               thumbnailDeadline, MaxPixelData, true);
}

RawProcess::Result RawProcess::metadata(const QString &path)
{
    return run({QString::fromLatin1(Meta), path, helperMemory()}, metadataDeadline, MaxMetadata, false);
}

RawProcess::Result RawProcess::run(const QStringList &arguments, int deadlineMs, qint64 maxData, bool pixels)
{
    Result result;
    const QByteArray program = QFile::encodeName(helperPath());
    QList<QByteArray> encoded;
    for (const QString &a : arguments)
        encoded.append(QFile::encodeName(a));

    Pipe out, err;
    if (!out.open() || !err.open())
        return result;
    // Pixels come back in a memory file: a pipe would hand them over in small pieces, each a
    // round trip through the scheduler, seconds on a busy machine.
    struct Descriptor {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } shared;
    if (pixels)
        shared.fd = ::memfd_create("tessaro-raw", MFD_CLOEXEC);
    const pid_t pid = spawn(program, encoded, out, err, shared.fd);
    out.closeWrite();
    err.closeWrite();
    if (pid <= 0)
        return result;
    ::fcntl(out.read, F_SETFL, ::fcntl(out.read, F_GETFL) | O_NONBLOCK);
    ::fcntl(err.read, F_SETFL, ::fcntl(err.read, F_GETFL) | O_NONBLOCK);

    // The reply first, then as many bytes as it announces, straight into their buffer.
    RawReply &reply = result.reply;
    qint64 headerFilled = 0, dataFilled = 0;
    QByteArray errorText(MaxErrorText, Qt::Uninitialized);
    qint64 errorFilled = 0;
    qint64 pipeBytes = 0;
    bool haveHeader = false, outOpen = true, errOpen = true, malformed = false;
    const QDeadlineTimer deadline(deadlineMs);

    while ((outOpen || errOpen) && !malformed) {
        pollfd fds[2];
        int count = 0;
        if (outOpen)
            fds[count++] = {out.read, POLLIN, 0};
        if (errOpen)
            fds[count++] = {err.read, POLLIN, 0};
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            break;
        const int ready = ::poll(fds, nfds_t(count), int(std::min<qint64>(remaining, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == err.read) {
                errOpen = drain(err.read, errorText.data(), errorFilled, MaxErrorText, true) != Read::End;
                continue;
            }
            Read state = Read::More;
            if (!haveHeader) {
                state = drain(out.read, reinterpret_cast<char *>(&reply), headerFilled, qint64(sizeof reply));
                if (headerFilled == qint64(sizeof reply)) {
                    haveHeader = true;
                    if (std::memcmp(reply.magic, Magic, sizeof reply.magic) != 0 || reply.dataSize < 0 ||
                        reply.dataSize > maxData) {
                        malformed = true;
                        break;
                    }
                    if (reply.shared && shared.fd < 0) {
                        malformed = true;
                        break;
                    }
                    pipeBytes = reply.shared ? 0 : reply.dataSize;
                    result.data = QByteArray(int(pipeBytes), Qt::Uninitialized);
                    if (state == Read::More)
                        state = drain(out.read, result.data.data(), dataFilled, pipeBytes);
                }
            } else {
                state = drain(out.read, result.data.data(), dataFilled, pipeBytes);
            }
            if (state == Read::Excess)
                malformed = true;
            if (state == Read::End)
                outOpen = false;
        }
    }

    bool finishedInTime = !outOpen && !errOpen;
    int status = 0;
    if (finishedInTime) {
        // Its output closed: the helper is ending. It still gets no more than the deadline.
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR))
                break;
            if (deadline.hasExpired()) {
                finishedInTime = false;
                break;
            }
            ::usleep(1000);
        }
    }
    if (!finishedInTime) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!finishedInTime && !malformed && deadline.hasExpired()) {
        result.outcome = Outcome::TimedOut;
    } else if (!exitedCleanly || malformed || !haveHeader || dataFilled != pipeBytes ||
               (reply.shared && !mapShared(shared.fd, reply.dataSize, result))) {
        result.outcome = Outcome::Crashed;
        result.errorText = QString::fromLocal8Bit(errorText.constData(), int(errorFilled)).trimmed();
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    } else {
        result.outcome = Outcome::Replied;
        return result;
    }
    result.data.clear();
    result.mapping.reset();
    return result;
}
