// tessaro-raw: runs LibRaw on one camera RAW file for the editor, in a process of its own. A
// decoding library may have bugs that a crafted file reaches (LibRaw 0.20 overflows a heap buffer
// unpacking some previews); here they end this process only, and the editor reports the file as
// unreadable. The process limits its own writable memory and processor time before it opens the
// file and dies with the editor. Usage and reply: io/rawprotocol.h.

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libraw.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "io/rawprotocol.h"

using namespace RawProtocol;

namespace {

// LibRaw's default for the largest file it buffers in memory (250 MiB).
constexpr INT64 MaxBufferedFile = 262144000;
// A whole decode for a thumbnail is made at half size above this many declared pixels.
constexpr long long ThumbnailFullDecodePixels = 4LL << 20;
// A JPEG preview is decoded reduced in the DCT while both sides stay at least this long.
constexpr int PreviewShortSide = 640;
// Processor seconds; the editor also stops the process after its own deadline.
constexpr rlim_t CpuSeconds = 600;

using Clock = std::chrono::steady_clock;

bool writeAll(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

RawReply newReply()
{
    RawReply reply;
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.magic, Magic, sizeof reply.magic);
    reply.failedStep = -1;
    for (int &ms : reply.stepMs)
        ms = -1;
    return reply;
}

void setMessage(RawReply &reply, const char *text)
{
    std::snprintf(reply.message, sizeof reply.message, "%s", text ? text : "");
}

// Pixels go into the editor's memory file when it gave one, else after the reply.
bool writeShared(const void *data, size_t size)
{
    if (fcntl(SharedFd, F_GETFD) < 0 || ftruncate(SharedFd, off_t(size)) != 0)
        return false;
    const char *p = static_cast<const char *>(data);
    off_t at = 0;
    while (size_t(at) < size) {
        const ssize_t n = pwrite(SharedFd, p + at, size - size_t(at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

int send(RawReply &reply, const void *data = nullptr, size_t size = 0, bool pixels = false)
{
    reply.dataSize = data ? int64_t(size) : 0;
    reply.shared = pixels && data && size > 0 && writeShared(data, size) ? 1 : 0;
    if (!writeAll(&reply, sizeof reply))
        return 1;
    if (!reply.shared && data && size > 0 && !writeAll(data, size))
        return 1;
    return 0;
}

int sendFailure(RawReply &reply, Step step, int code)
{
    reply.status = Failed;
    reply.failedStep = step;
    reply.code = code;
    setMessage(reply, libraw_strerror(code));
    return send(reply);
}

int sendRefusal(RawReply &reply, const char *why)
{
    reply.status = Refused;
    setMessage(reply, why);
    return send(reply);
}

struct MemImageDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

// What unpacking and developing the declared sensor takes: the raw samples (one 16-bit sample
// per photosite for colour-filter sensors, four otherwise), LibRaw's working image of four
// 16-bit samples per output pixel, and the 8-bit result.
long long decodeBytes(const LibRaw &raw, bool half)
{
    const libraw_image_sizes_t &s = raw.imgdata.sizes;
    const long long rawSamples = (long long)s.raw_width * s.raw_height * (raw.imgdata.idata.filters ? 1 : 4);
    const int shift = half ? 1 : 0;
    const long long pixels = (((long long)s.width + shift) >> shift) * (((long long)s.height + shift) >> shift);
    return rawSamples * 2 + pixels * 8 + pixels * 3;
}

bool overBudget(const LibRaw &raw, bool half, long long budget)
{
    return budget > 0 && decodeBytes(raw, half) > budget;
}

// Opens the file for one request, after `prepare` set LibRaw's parameters. Null when that failed;
// the failure has then been answered and `exitCode` holds the result.
std::unique_ptr<LibRaw> openRaw(const char *path, RawReply &reply, int &exitCode,
                                void (*prepare)(LibRaw &) = nullptr)
{
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(0));
    if (!raw) {
        exitCode = sendFailure(reply, OpenFile, LIBRAW_UNSUFFICIENT_MEMORY);
        return nullptr;
    }
    if (prepare)
        prepare(*raw);
    const int code = raw->open_file(path, MaxBufferedFile);
    if (code != LIBRAW_SUCCESS) {
        exitCode = sendFailure(reply, OpenFile, code);
        return nullptr;
    }
    reply.declaredWidth = raw->imgdata.sizes.width;
    reply.declaredHeight = raw->imgdata.sizes.height;
    return raw;
}

// Unpacks and develops the opened file, noting each step's time when `elapsed` is given. False
// when a step failed; the failure has then been answered and `exitCode` holds the result.
template <typename Elapsed>
bool develop(LibRaw &raw, RawReply &reply, int &exitCode, Elapsed elapsed)
{
    int code = raw.unpack();
    if (code != LIBRAW_SUCCESS) {
        exitCode = sendFailure(reply, Unpack, code);
        return false;
    }
    reply.stepMs[Unpack] = elapsed();
    code = raw.dcraw_process();
    if (code != LIBRAW_SUCCESS) {
        exitCode = sendFailure(reply, Process, code);
        return false;
    }
    reply.stepMs[Process] = elapsed();
    return true;
}

int32_t untimed()
{
    return -1;
}

// Sends the developed picture as LibRaw's memory image.
template <typename Elapsed>
int sendMemImage(LibRaw &raw, RawReply &reply, Elapsed elapsed)
{
    int code = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image(raw.dcraw_make_mem_image(&code));
    if (!image || code != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP)
        return sendFailure(reply, MakeImage, code != LIBRAW_SUCCESS ? code : int(LIBRAW_UNSPECIFIED_ERROR));
    reply.stepMs[MakeImage] = elapsed();
    // LibRaw has no more use for its working buffers while the pixels travel.
    raw.recycle();
    reply.status = Done;
    reply.kind = Upright;
    reply.width = image->width;
    reply.height = image->height;
    reply.colors = image->colors;
    reply.bits = image->bits;
    return send(reply, image->data, image->data_size, true);
}

// The editor's full decode: the camera's white balance, 8-bit samples, the camera's orientation.
int developFile(const char *path, long long maxBytes, long long maxPixels, long long budget)
{
    const Clock::time_point start = Clock::now();
    auto elapsed = [&start] {
        return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    RawReply reply = newReply();
    int exitCode = 0;
    std::unique_ptr<LibRaw> raw = openRaw(path, reply, exitCode, [](LibRaw &r) {
        r.imgdata.params.use_camera_wb = 1;
        r.imgdata.params.output_bps = 8;
    });
    if (!raw)
        return exitCode;
    reply.stepMs[OpenFile] = elapsed();

    // Decided on the declared size, before anything is unpacked.
    const long long width = raw->imgdata.sizes.width, height = raw->imgdata.sizes.height;
    if (maxPixels > 0 && width * height > maxPixels)
        return sendRefusal(reply, "more pixels than can be opened");
    if (maxBytes > 0 && width * height * 3 > maxBytes) {
        raw->imgdata.params.half_size = 1;
        reply.halfSize = 1;
    }
    if (overBudget(*raw, reply.halfSize, budget))
        return sendRefusal(reply, "decoding needs more memory than allowed");

    if (!develop(*raw, reply, exitCode, elapsed))
        return exitCode;

    // Straight into the editor's memory file when there is one: the same bytes LibRaw's memory
    // image would hold, without a copy of them in this process.
    int outWidth = 0, outHeight = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&outWidth, &outHeight, &colors, &bits);
    const size_t stride = size_t(outWidth) * size_t(colors) * size_t((bits + 7) / 8);
    const size_t size = stride * size_t(outHeight);
    if (size > 0 && fcntl(SharedFd, F_GETFD) >= 0 && ftruncate(SharedFd, off_t(size)) == 0) {
        void *target = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, SharedFd, 0);
        if (target != MAP_FAILED) {
            const int code = raw->copy_mem_image(target, int(stride), 0);
            munmap(target, size);
            if (code != LIBRAW_SUCCESS)
                return sendFailure(reply, MakeImage, code);
            reply.stepMs[MakeImage] = elapsed();
            reply.status = Done;
            reply.kind = Upright;
            reply.width = outWidth;
            reply.height = outHeight;
            reply.colors = colors;
            reply.bits = bits;
            reply.dataSize = int64_t(size);
            reply.shared = 1;
            return writeAll(&reply, sizeof reply) ? 0 : 1;
        }
    }

    return sendMemImage(*raw, reply, elapsed);
}

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegFailed(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// A JPEG preview as packed RGB rows, reduced in the DCT while both sides stay long enough for
// any thumbnail. False when libjpeg cannot read it.
bool decodeJpeg(const unsigned char *data, size_t size, std::vector<unsigned char> &out, int &width, int &height)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    unsigned denominator = 1;
    while (denominator < 8 && info.image_width / (2 * denominator) >= unsigned(PreviewShortSide)
           && info.image_height / (2 * denominator) >= unsigned(PreviewShortSide))
        denominator *= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    jpeg_start_decompress(&info);
    const size_t row = size_t(info.output_width) * 3;
    out.assign(row * info.output_height, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = out.data() + row * info.output_scanline;
        jpeg_read_scanlines(&info, &line, 1);
    }
    width = int(info.output_width);
    height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The file's embedded preview, or, when it has none LibRaw can unpack, the whole file developed
// with LibRaw's defaults (at half size for large sensors).
int thumbnail(const char *path, long long budget)
{
    RawReply reply = newReply();
    int exitCode = 0;
    std::unique_ptr<LibRaw> raw = openRaw(path, reply, exitCode);
    if (!raw)
        return exitCode;

    const int thumb = raw->unpack_thumb();
    int error = LIBRAW_SUCCESS;
    if (thumb == LIBRAW_SUCCESS) {
        std::unique_ptr<libraw_processed_image_t, MemImageDeleter> mem(raw->dcraw_make_mem_thumb(&error));
        if (!mem || error != LIBRAW_SUCCESS)
            return sendFailure(reply, MakeImage, error != LIBRAW_SUCCESS ? error : int(LIBRAW_UNSPECIFIED_ERROR));
        reply.status = Done;
        reply.kind = Bitmap;
        reply.flip = raw->imgdata.sizes.flip;
        if (mem->type == LIBRAW_IMAGE_JPEG) {
            std::vector<unsigned char> rgb;
            int width = 0, height = 0;
            if (!decodeJpeg(mem->data, mem->data_size, rgb, width, height))
                return sendFailure(reply, MakeImage, LIBRAW_UNSUPPORTED_THUMBNAIL);
            reply.width = width;
            reply.height = height;
            reply.colors = 3;
            reply.bits = 8;
            return send(reply, rgb.data(), rgb.size(), true);
        }
        reply.width = mem->width;
        reply.height = mem->height;
        reply.colors = mem->colors;
        reply.bits = mem->bits;
        return send(reply, mem->data, mem->data_size, true);
    }
    if (thumb < -100000)
        return sendFailure(reply, Unpack, thumb);

    // No usable preview.
    const long long pixels = (long long)raw->imgdata.sizes.width * raw->imgdata.sizes.height;
    if (pixels > ThumbnailFullDecodePixels) {
        raw->imgdata.params.half_size = 1;
        reply.halfSize = 1;
    }
    if (overBudget(*raw, reply.halfSize, budget))
        return sendRefusal(reply, "decoding needs more memory than allowed");
    if (!develop(*raw, reply, exitCode, untimed))
        return exitCode;
    return sendMemImage(*raw, reply, untimed);
}

// Printable text of a fixed LibRaw field: up to its first NUL, control characters dropped.
std::string text(const char *field, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && field[i]; ++i)
        if ((unsigned char)field[i] >= 0x20 && field[i] != 0x7F)
            out += field[i];
    return out;
}

long rounded(double v)
{
    return long(v + 0.5);
}

// The camera data the editor shows and keeps, from what LibRaw parsed when it opened the file;
// the preview is never unpacked for them.
int metadata(const char *path)
{
    RawReply reply = newReply();
    int exitCode = 0;
    std::unique_ptr<LibRaw> raw = openRaw(path, reply, exitCode);
    if (!raw)
        return exitCode;

    const libraw_iparams_t &id = raw->imgdata.idata;
    const libraw_imgother_t &other = raw->imgdata.other;
    std::string lines;
    auto add = [&lines](const char *key, const std::string &value) {
        if (!value.empty())
            lines += std::string(key) + '=' + value + '\n';
    };
    add("Make", text(id.make, sizeof id.make));
    add("Model", text(id.model, sizeof id.model));
    if (other.iso_speed >= 1 && other.iso_speed <= 65535)
        add("ISOSpeedRatings", std::to_string(rounded(other.iso_speed)));
    if (other.shutter > 0 && other.shutter < 100000) {
        if (other.shutter < 1)
            add("ExposureTime", "1/" + std::to_string(rounded(1.0 / other.shutter)));
        else
            add("ExposureTime", std::to_string(rounded(other.shutter * 10)) + "/10");
    }
    if (other.aperture > 0 && other.aperture < 1000)
        add("FNumber", std::to_string(rounded(other.aperture * 10)) + "/10");
    if (other.focal_len > 0 && other.focal_len < 100000)
        add("FocalLength", std::to_string(rounded(other.focal_len * 10)) + "/10");
    if (other.timestamp > 0) {
        // LibRaw turned the camera's local date into a time with mktime; localtime turns it back.
        std::tm local;
        const time_t when = other.timestamp;
        char date[32];
        if (localtime_r(&when, &local) && std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &local))
            add("DateTime", date);
    }
    if (raw->imgdata.thumbnail.twidth > 0)
        add("ThumbnailWidth", std::to_string(raw->imgdata.thumbnail.twidth));

    reply.status = Done;
    return send(reply, lines.data(), lines.size());
}

long long number(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value >= 0 ? value : -1;
}

void limit(int resource, rlim_t value)
{
    const rlimit bound = {value, value};
    setrlimit(resource, &bound);
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the editor; never leaves a core file of a crafted input behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, CpuSeconds);

    if (argc < 4) {
        std::fprintf(stderr, "usage: %s decode|thumb|meta <file> <memory bytes> [bounds]\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    const char *path = argv[2];
    const long long memory = number(argv[3]);
    if (memory < 0)
        return 2;
    // The limit counts the memory the process can write (heap, anonymous mappings, thread
    // stacks), not the address space malloc reserves for its per-thread arenas.
    if (memory > 0)
        limit(RLIMIT_DATA, rlim_t(memory));

    if (command == Decode && argc == 7) {
        const long long maxBytes = number(argv[4]), maxPixels = number(argv[5]), budget = number(argv[6]);
        if (maxBytes < 0 || maxPixels < 0 || budget < 0)
            return 2;
        return developFile(path, maxBytes, maxPixels, budget);
    }
    if (command == Thumb && argc == 5) {
        const long long budget = number(argv[4]);
        if (budget < 0)
            return 2;
        return thumbnail(path, budget);
    }
    if (command == Meta && argc == 4)
        return metadata(path);
    return 2;
}
