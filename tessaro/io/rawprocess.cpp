#include "io/rawprocess.h"

#include "app/spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QFile>
#include <QMutex>
#include <QList>
#include <QWaitCondition>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
// The largest decode the helper makes: its 8-bit output counts 11 bytes a pixel in the budget
// (LibRaw's working image and the result), so no reply holds more pixels than this.
constexpr qint64 MaxDecodePixels = DecodeBudget / 11;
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

// The process ids of the helpers running, for the termination handler: lock-free atomics, read
// in a signal handler. An id leaves its slot before the helper is reaped, so a listed id is
// always still one of ours.
constexpr int HelperSlots = 64;
std::atomic<pid_t> helperIds[HelperSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

struct ListedHelper {
    int slot = -1;
    explicit ListedHelper(pid_t pid)
    {
        for (int i = 0; i < HelperSlots && slot < 0; ++i) {
            pid_t free = 0;
            if (helperIds[i].compare_exchange_strong(free, pid))
                slot = i;
        }
    }
    void release()
    {
        if (slot >= 0)
            helperIds[slot].store(0);
        slot = -1;
    }
    ~ListedHelper() { release(); }
};

// Runs once per signal (SA_RESETHAND): the disposition is the default again, so the signal
// raised here ends the process as soon as the handler returns.
void killHelpersAndEnd(int signal)
{
    for (std::atomic<pid_t> &id : helperIds) {
        const pid_t pid = id.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
    ::raise(signal);
}

// The cancels of the runs going on, for cancelAll.
QMutex runningLock;
QWaitCondition runEnded;
QList<std::shared_ptr<RawCancel::State>> runningStates;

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
// which lives as long as the result does. Only a file sealed against shrinking, growing and
// writing is mapped: no process holding it can then take pages from under the mapping (SIGBUS)
// or change the pixels once checked. The size is read after the seals, so it stays.
bool mapShared(int fd, qint64 size, RawProcess::Result &result)
{
    struct stat file {};
    const int seals = fd >= 0 ? ::fcntl(fd, F_GET_SEALS) : -1;
    if (seals < 0 || (seals & SharedSeals) != SharedSeals) {
        result.errorText = QStringLiteral("its memory file is not sealed");
        return false;
    }
    if (::fstat(fd, &file) != 0 || qint64(file.st_size) < size || size <= 0) {
        result.errorText = QStringLiteral("its memory file holds %1 bytes of the %2 announced")
                               .arg(qint64(file.st_size))
                               .arg(size);
        return false;
    }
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
    case Outcome::BadReply:
        return QStringLiteral("the RAW decoder's answer does not hold together: ") + errorText;
    case Outcome::Cancelled:
        return QStringLiteral("the RAW decoder was stopped");
    case Outcome::NoHelper:
        return QStringLiteral("the RAW decoder could not be started");
    }
    return QString();
}

struct RawCancel::State {
    std::atomic<bool> raised{false};
    int fds[2] = {-1, -1};
    State()
    {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
    ~State()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    void raise()
    {
        // The byte is never read: the pipe stays readable for every poll that waits on it.
        if (!raised.exchange(true) && fds[1] >= 0) {
            const char byte = 1;
            while (::write(fds[1], &byte, 1) < 0 && errno == EINTR) {
            }
        }
    }
};

RawCancel::RawCancel() : d(std::make_shared<State>()) {}

void RawCancel::cancel() const
{
    d->raise();
}

bool RawCancel::isCancelled() const
{
    return d->raised;
}

int RawCancel::descriptor() const
{
    return d->fds[0];
}

void RawProcess::cancelAll()
{
    QMutexLocker lock(&runningLock);
    const QList<std::shared_ptr<RawCancel::State>> raised = runningStates;
    for (const std::shared_ptr<RawCancel::State> &state : raised)
        state->raise();
    // Each run kills and reaps its helper as soon as it sees its cancel: a moment. Waited for, so
    // that no helper outlives the call; bounded all the same.
    QDeadlineTimer deadline(10000);
    auto anyLeft = [&raised] {
        for (const std::shared_ptr<RawCancel::State> &state : raised)
            if (runningStates.contains(state))
                return true;
        return false;
    };
    while (anyLeft() && runEnded.wait(&runningLock, deadline)) {
    }
}

void RawProcess::endHelpersOnTermination()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0)
            continue;
        // A signal the user set aside (nohup, a background job) stays set aside.
        if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = killHelpersAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

QList<qint64> RawProcess::helperProcesses()
{
    QList<qint64> ids;
    for (const std::atomic<pid_t> &id : helperIds) {
        const pid_t pid = id.load();
        if (pid > 0)
            ids.append(pid);
    }
    return ids;
}

int RawProcess::running()
{
    QMutexLocker lock(&runningLock);
    return runningStates.size();
}

RawProcess::Bounds RawProcess::decodeBounds()
{
    Bounds bounds;
    bounds.pixels = true;
    bounds.maxWidth = bounds.maxHeight = MaxSide;
    bounds.maxPixels = MaxDecodePixels;
    bounds.maxData = MaxDecodePixels * 4; // 8-bit samples, at most four colours
    return bounds;
}

RawProcess::Bounds RawProcess::thumbnailBounds(const QSize &cover)
{
    const qint64 side = std::clamp<qint64>(ThumbnailCoverFactor * std::max(cover.width(), cover.height()), 1, MaxSide);
    Bounds bounds;
    bounds.pixels = true;
    bounds.maxWidth = bounds.maxHeight = side;
    bounds.maxPixels = side * side;
    bounds.maxData = side * side * 3; // the helper sends 8-bit grey or RGB
    return bounds;
}

RawProcess::Bounds RawProcess::metadataBounds()
{
    Bounds bounds;
    bounds.maxData = MaxMetadata;
    return bounds;
}

QString RawProcess::replyProblem(const RawReply &reply, const Bounds &bounds)
{
    if (std::memcmp(reply.magic, Magic, sizeof reply.magic) != 0)
        return QStringLiteral("no reply");
    if (reply.dataSize < 0 || reply.dataSize > bounds.maxData)
        return QStringLiteral("%1 bytes announced, at most %2 can come").arg(reply.dataSize).arg(bounds.maxData);
    if (reply.status != Done)
        return reply.dataSize == 0 ? QString() : QStringLiteral("data after a failure");
    if (!bounds.pixels)
        return reply.shared ? QStringLiteral("text in the memory file") : QString();
    const qint64 bytes = bitmapBytes(reply.width, reply.height, reply.colors, reply.bits);
    if (bytes < 0)
        return QStringLiteral("a picture of %1 x %2 pixels of %3 colours of %4 bits")
            .arg(reply.width)
            .arg(reply.height)
            .arg(reply.colors)
            .arg(reply.bits);
    if (reply.width > bounds.maxWidth || reply.height > bounds.maxHeight ||
        qint64(reply.width) * reply.height > bounds.maxPixels)
        return QStringLiteral("a picture of %1 x %2 where at most %3 pixels, %4 x %5, can come")
            .arg(reply.width)
            .arg(reply.height)
            .arg(bounds.maxPixels)
            .arg(bounds.maxWidth)
            .arg(bounds.maxHeight);
    if (bytes != reply.dataSize)
        return QStringLiteral("%1 bytes for a picture of %2").arg(reply.dataSize).arg(bytes);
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

RawProcess::Result RawProcess::decode(const QString &path, qint64 maxBytes, qint64 maxPixels, const RawCancel &cancel)
{
    return run({QString::fromLatin1(Decode), path, helperMemory(), QString::number(maxBytes),
                QString::number(maxPixels), QString::number(DecodeBudget)},
               decodeDeadline, decodeBounds(), cancel);
}

RawProcess::Result RawProcess::thumbnail(const QString &path, const QSize &cover, const RawCancel &cancel)
{
    const QSize asked = cover.isValid() && !cover.isEmpty() ? cover.boundedTo(QSize(int(MaxSide), int(MaxSide)))
                                                           : DefaultCover;
    return run({QString::fromLatin1(Thumb), path, helperMemory(), QString::number(ThumbnailBudget),
                QString::number(asked.width()), QString::number(asked.height())},
               thumbnailDeadline, thumbnailBounds(asked), cancel);
}

RawProcess::Result RawProcess::metadata(const QString &path, const RawCancel &cancel)
{
    return run({QString::fromLatin1(Meta), path, helperMemory()}, metadataDeadline, metadataBounds(), cancel);
}

RawProcess::Result RawProcess::run(const QStringList &arguments, int deadlineMs, const Bounds &bounds,
                                   const RawCancel &cancel)
{
    Result result;
    if (cancel.isCancelled()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    // Listed while it runs, so that closing the editor can stop it.
    struct Listed {
        std::shared_ptr<RawCancel::State> state;
        explicit Listed(const std::shared_ptr<RawCancel::State> &s) : state(s)
        {
            QMutexLocker lock(&runningLock);
            runningStates.append(state);
        }
        ~Listed()
        {
            QMutexLocker lock(&runningLock);
            runningStates.removeOne(state);
            runEnded.wakeAll();
        }
    } listed(cancel.d);
    const bool pixels = bounds.pixels;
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
        shared.fd = ::memfd_create("tessaro-raw", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Its output on the two pipes and the memory file (when there is one) as descriptor SharedFd.
    Spawn::Options options;
    options.descriptors = {{out.write, STDOUT_FILENO}, {err.write, STDERR_FILENO}};
    if (shared.fd >= 0)
        options.descriptors.append({shared.fd, SharedFd});
    const pid_t pid = Spawn::start(program, encoded, options);
    out.closeWrite();
    err.closeWrite();
    if (pid <= 0)
        return result;
    ListedHelper listedHelper(pid);
    ::fcntl(out.read, F_SETFL, ::fcntl(out.read, F_GETFL) | O_NONBLOCK);
    ::fcntl(err.read, F_SETFL, ::fcntl(err.read, F_GETFL) | O_NONBLOCK);

    // The reply first, then as many bytes as it announces, straight into their buffer.
    RawReply &reply = result.reply;
    qint64 headerFilled = 0, dataFilled = 0;
    QByteArray errorText(MaxErrorText, Qt::Uninitialized);
    qint64 errorFilled = 0;
    qint64 pipeBytes = 0;
    bool haveHeader = false, outOpen = true, errOpen = true, malformed = false, badReply = false;
    bool cancelled = false;
    const QDeadlineTimer deadline(deadlineMs);

    while ((outOpen || errOpen) && !malformed && !cancelled) {
        pollfd fds[3];
        int count = 0;
        if (outOpen)
            fds[count++] = {out.read, POLLIN, 0};
        if (errOpen)
            fds[count++] = {err.read, POLLIN, 0};
        fds[count++] = {cancel.descriptor(), POLLIN, 0};
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            break;
        const int ready = ::poll(fds, nfds_t(count), int(std::min<qint64>(remaining, 250)));
        if (cancel.isCancelled()) {
            cancelled = true;
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents || fds[i].fd == cancel.descriptor())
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
                    // Checked before anything is allocated for the data or mapped.
                    QString problem = replyProblem(reply, bounds);
                    if (problem.isEmpty() && reply.shared && shared.fd < 0)
                        problem = QStringLiteral("pixels in a memory file it was not given");
                    if (!problem.isEmpty()) {
                        malformed = badReply = true;
                        result.errorText = problem;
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
        // Its end is seen without reaping it (WNOWAIT): its id stays ours while it is listed.
        for (;;) {
            siginfo_t ended {};
            const int waited = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
            if ((waited == 0 && ended.si_pid == pid) || (waited < 0 && errno != EINTR))
                break;
            if (deadline.hasExpired() || cancel.isCancelled()) {
                cancelled = cancel.isCancelled();
                finishedInTime = false;
                break;
            }
            ::usleep(1000);
        }
    }
    if (!finishedInTime)
        ::kill(pid, SIGKILL);
    listedHelper.release();
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (cancelled) {
        result.outcome = Outcome::Cancelled;
    } else if (!finishedInTime && !malformed && deadline.hasExpired()) {
        result.outcome = Outcome::TimedOut;
    } else if (badReply) {
        result.outcome = Outcome::BadReply;
    } else if (!exitedCleanly || malformed || !haveHeader || dataFilled != pipeBytes) {
        result.outcome = Outcome::Crashed;
        result.errorText = QString::fromLocal8Bit(errorText.constData(), int(errorFilled)).trimmed();
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    } else if (reply.shared && !mapShared(shared.fd, reply.dataSize, result)) {
        result.outcome = Outcome::BadReply;
    } else {
        result.outcome = Outcome::Replied;
        return result;
    }
    result.data.clear();
    result.mapping.reset();
    return result;
}
