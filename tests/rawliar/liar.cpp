// A RAW helper that lies. The first word of the file "mode" beside the path it was started by
// says how:
//   honest        16 x 16 RGB in a sealed memory file (what the real helper does)
//   pipe          the same after the reply, on standard output
//   large         2000 x 2000 RGB, sealed: a decode's size, far past any thumbnail's
//   colours       16 x 16 pixels of 2^29 colours of 2^30 bits, over 768 bytes
//   short         64 x 48 RGB announced with 100 bytes
//   pastmax       30000 x 30000 RGB (2.7 GB) in a sealed, sparse memory file
//   pastmaxpipe   2 GiB announced on standard output, none sent
//   unsealed      16 x 16 RGB in a memory file left unsealed
//   shrunk        16 x 16 RGB, the memory file emptied after the reply, unsealed
//   shortfile     16 x 16 RGB announced, a sealed memory file of 100 bytes
//   hang          never answers
//   hangdecode    never answers "decode" and "meta"; "thumb" as honest
// "meta" is answered honestly (no camera data) unless the mode says otherwise. When a folder
// "started" lies beside it, each start leaves a file "<command>-<pid>" there.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "io/rawprotocol.h"

using namespace RawProtocol;

namespace {

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string folderOf(const char *program)
{
    const std::string path = program;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void noteStart(const char *program, const char *command)
{
    const std::string name = folderOf(program) + "/started/" + command + "-" + std::to_string(getpid());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

std::string modeBeside(const char *program)
{
    const std::string path = folderOf(program) + "/mode";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return "honest";
    char word[64] = {};
    const int read = std::fscanf(file, "%63s", word);
    std::fclose(file);
    return read == 1 ? word : "honest";
}

RawReply reply(int width, int height, int colors, int bits, int64_t dataSize, bool shared)
{
    RawReply r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.magic, Magic, sizeof r.magic);
    r.status = Done;
    r.failedStep = -1;
    for (int &ms : r.stepMs)
        ms = -1;
    r.declaredWidth = width;
    r.declaredHeight = height;
    r.width = width;
    r.height = height;
    r.colors = colors;
    r.bits = bits;
    r.kind = Upright;
    r.shared = shared ? 1 : 0;
    r.dataSize = dataSize;
    return r;
}

// Fills the memory file with `size` bytes of 0x80 (only `written` of them really written).
bool fillShared(off_t size, size_t written, bool seal)
{
    if (ftruncate(SharedFd, size) != 0)
        return false;
    const std::vector<unsigned char> bytes(written, 0x80);
    if (written > 0 && pwrite(SharedFd, bytes.data(), written, 0) != ssize_t(written))
        return false;
    return !seal || fcntl(SharedFd, F_ADD_SEALS, SharedSeals) == 0;
}

int answer(const RawReply &r)
{
    return writeAll(STDOUT_FILENO, &r, sizeof r) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = modeBeside(argv[0]);
    const char *command = argc > 1 ? argv[1] : "";
    noteStart(argv[0], command);
    const bool answering = std::strcmp(command, Thumb) == 0;
    if (mode == "hang" || (mode == "hangdecode" && !answering)) {
        for (;;)
            pause();
    }
    if (std::strcmp(command, Meta) == 0) {
        RawReply r = reply(0, 0, 0, 0, 0, false);
        return answer(r);
    }
    const int64_t small = 16 * 16 * 3;
    if (mode == "pipe") {
        const std::vector<unsigned char> pixels(small, 0x80);
        return answer(reply(16, 16, 3, 8, small, false)) || !writeAll(STDOUT_FILENO, pixels.data(), pixels.size());
    }
    if (mode == "large") {
        const int64_t size = 2000LL * 2000 * 3;
        return fillShared(size, size_t(size), true) ? answer(reply(2000, 2000, 3, 8, size, true)) : 1;
    }
    if (mode == "colours")
        return fillShared(small, small, true) ? answer(reply(16, 16, 1 << 29, 1 << 30, small, true)) : 1;
    if (mode == "short")
        return fillShared(100, 100, true) ? answer(reply(64, 48, 3, 8, 100, true)) : 1;
    if (mode == "pastmax") {
        const int64_t size = 30000LL * 30000 * 3;
        return fillShared(off_t(size), 0, true) ? answer(reply(30000, 30000, 3, 8, size, true)) : 1;
    }
    if (mode == "pastmaxpipe")
        return answer(reply(16, 16, 3, 8, int64_t(1) << 31, false));
    if (mode == "unsealed")
        return fillShared(small, small, false) ? answer(reply(16, 16, 3, 8, small, true)) : 1;
    if (mode == "shrunk") {
        if (!fillShared(small, small, false) || answer(reply(16, 16, 3, 8, small, true)) != 0)
            return 1;
        return ftruncate(SharedFd, 0) == 0 ? 0 : 1;
    }
    if (mode == "shortfile")
        return fillShared(100, 100, true) ? answer(reply(16, 16, 3, 8, small, true)) : 1;
    return fillShared(small, small, true) ? answer(reply(16, 16, 3, 8, small, true)) : 1;
}
