// tessaro-raw: runs LibRaw on one camera RAW file for the editor, in a process of its own. A
// decoding library may have bugs that a crafted file reaches (LibRaw 0.20 overflows a heap buffer
// unpacking some previews); here they end this process only, and the editor reports the file as
// unreadable. The process limits its own writable memory and processor time before it opens the
// file and dies with the editor. Usage and reply: io/rawprotocol.h.

#include <algorithm>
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
// A preview declaring more pixels than this is not decoded (the largest sensors have about 150
// million): a few kilobytes of JPEG can declare 65500 x 65500.
constexpr long long MaxPreviewPixels = 256LL << 20;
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

// The editor's memory file, when it gave one that can still be sealed.
bool sharedFileUsable()
{
    return fcntl(SharedFd, F_GETFD) >= 0 && fcntl(SharedFd, F_GET_SEALS) == 0;
}

// Once written, the memory file can no longer change: the editor maps only a sealed file, so no
// later change of its size can pull pages from under it.
bool sealShared()
{
    return fcntl(SharedFd, F_ADD_SEALS, SharedSeals) == 0;
}

// Pixels go into the editor's memory file when it gave one, else after the reply.
bool writeShared(const void *data, size_t size)
{
    if (!sharedFileUsable() || ftruncate(SharedFd, off_t(size)) != 0)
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
    return sealShared();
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
    if (size > 0 && sharedFileUsable() && ftruncate(SharedFd, off_t(size)) == 0) {
        void *target = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, SharedFd, 0);
        if (target != MAP_FAILED) {
            const int code = raw->copy_mem_image(target, int(stride), 0);
            munmap(target, size);
            if (code != LIBRAW_SUCCESS)
                return sendFailure(reply, MakeImage, code);
            if (!sealShared())
                return sendFailure(reply, MakeImage, LIBRAW_UNSPECIFIED_ERROR);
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

// Averages boxes of factor x factor pixels of 8-bit rows handed in one at a time, so a large
// preview is never held whole; boxes cut by the right or bottom edge average what they hold.
class BoxReducer {
public:
    BoxReducer(int width, int height, int channels, int factor)
        : m_width(width), m_height(height), m_channels(channels), m_factor(factor),
          m_outWidth((width + factor - 1) / factor), m_outHeight((height + factor - 1) / factor),
          m_sums(size_t(m_outWidth) * size_t(channels), 0),
          m_out(size_t(m_outWidth) * size_t(m_outHeight) * size_t(channels), 0)
    {
    }

    void addRow(const unsigned char *row)
    {
        if (m_rowsIn >= m_height)
            return;
        for (int x = 0, box = 0, left = m_factor; x < m_width; ++x) {
            for (int c = 0; c < m_channels; ++c)
                m_sums[size_t(box) * m_channels + c] += row[size_t(x) * m_channels + c];
            if (--left == 0) {
                left = m_factor;
                ++box;
            }
        }
        ++m_rowsIn;
        if (++m_rowsInBox == m_factor || m_rowsIn == m_height)
            flush();
    }

    int width() const { return m_outWidth; }
    int height() const { return m_outHeight; }
    int channels() const { return m_channels; }
    const std::vector<unsigned char> &pixels() const { return m_out; }

private:
    void flush()
    {
        unsigned char *out = m_out.data() + size_t(m_outRow) * m_outWidth * m_channels;
        for (int box = 0; box < m_outWidth; ++box) {
            const unsigned long long count =
                (unsigned long long)std::min(m_factor, m_width - box * m_factor) * (unsigned long long)m_rowsInBox;
            for (int c = 0; c < m_channels; ++c) {
                unsigned long long &sum = m_sums[size_t(box) * m_channels + c];
                out[size_t(box) * m_channels + c] = (unsigned char)((sum + count / 2) / count);
                sum = 0;
            }
        }
        ++m_outRow;
        m_rowsInBox = 0;
    }

    int m_width, m_height, m_channels, m_factor, m_outWidth, m_outHeight;
    int m_rowsIn = 0, m_rowsInBox = 0, m_outRow = 0;
    std::vector<unsigned long long> m_sums;
    std::vector<unsigned char> m_out;
};

// What the editor asked for: the picture must cover coverWidth x coverHeight once upright.
struct Cover {
    int width = 640;
    int height = 640;
};

// The box side that brings width x height down to the smallest size still covering `cover`, and
// further when a side would pass the reply's bound (ThumbnailCoverFactor x cover's longer side).
int boxFactor(long long width, long long height, const Cover &cover)
{
    long long factor = std::max(1LL, std::min(width / cover.width, height / cover.height));
    const long long limit = ThumbnailCoverFactor * std::max(cover.width, cover.height);
    factor = std::max(factor, (width + limit - 1) / limit);
    factor = std::max(factor, (height + limit - 1) / limit);
    return int(std::min<long long>(factor, MaxSide));
}

// LibRaw's flip turns the preview a quarter: the cover applies to its sides swapped.
Cover coverBeforeFlip(const Cover &cover, int flip)
{
    if (flip == 5 || flip == 6 || flip == 90 || flip == 270)
        return {cover.height, cover.width};
    return cover;
}

// One row of a LibRaw bitmap as 8-bit samples: three colours as they are (a fourth dropped),
// anything else as the grey of its first; 16-bit samples (host order) give their high byte.
void toRow8(const unsigned char *in, int width, int colors, int bits, unsigned char *out)
{
    const int channels = colors >= 3 ? 3 : 1;
    const int sampleBytes = bits / 8;
    for (int x = 0; x < width; ++x) {
        const unsigned char *pixel = in + size_t(x) * colors * sampleBytes;
        for (int c = 0; c < channels; ++c) {
            const unsigned char *sample = pixel + c * sampleBytes;
            if (sampleBytes == 1) {
                out[size_t(x) * channels + c] = sample[0];
            } else {
                uint16_t wide = 0;
                std::memcpy(&wide, sample, sizeof wide);
                out[size_t(x) * channels + c] = (unsigned char)(wide >> 8);
            }
        }
    }
}

// A LibRaw bitmap reduced to cover `cover`; null when its geometry does not hold together.
std::unique_ptr<BoxReducer> reduceBitmap(const unsigned char *data, size_t size, int width, int height, int colors,
                                         int bits, const Cover &cover)
{
    const int64_t bytes = bitmapBytes(width, height, colors, bits);
    if (bytes < 0 || size_t(bytes) > size || (bits != 8 && bits != 16))
        return nullptr;
    const int channels = colors >= 3 ? 3 : 1;
    std::unique_ptr<BoxReducer> reducer(
        new (std::nothrow) BoxReducer(width, height, channels, boxFactor(width, height, cover)));
    if (!reducer)
        return nullptr;
    std::vector<unsigned char> row(size_t(width) * channels);
    const size_t rowBytes = size_t(width) * colors * (bits / 8);
    for (int y = 0; y < height; ++y) {
        toRow8(data + rowBytes * y, width, colors, bits, row.data());
        reducer->addRow(row.data());
    }
    return reducer;
}

int sendReduced(RawReply &reply, const BoxReducer &reduced)
{
    reply.width = reduced.width();
    reply.height = reduced.height();
    reply.colors = reduced.channels();
    reply.bits = 8;
    return send(reply, reduced.pixels().data(), reduced.pixels().size(), true);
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

// What a JPEG decode leaves: held outside decodeJpeg, whose locals a longjmp may leave undefined.
struct JpegOut {
    std::vector<unsigned char> row;
    std::unique_ptr<BoxReducer> reduced;
};

// A JPEG preview as RGB, reduced in the DCT and then by boxes to cover `cover`, row by row. The
// declared size is checked before any pixel is decoded. False when libjpeg cannot read it or it
// declares more than a preview may hold.
bool decodeJpeg(const unsigned char *data, size_t size, const Cover &cover, long long budget, JpegOut &out)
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
    const long long declared = (long long)info.image_width * info.image_height;
    // A progressive file keeps every coefficient of the picture until its last scan.
    const long long coefficients = ((info.image_width + 7LL) / 8) * ((info.image_height + 7LL) / 8) * 64 * 2 *
                                   std::max(1, info.num_components);
    if (declared <= 0 || declared > MaxPreviewPixels || (info.progressive_mode && budget > 0 && coefficients > budget)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (budget > 0)
        info.mem->max_memory_to_use = long(std::min<long long>(budget, 0x7fffffffLL));
    info.out_color_space = JCS_RGB;
    unsigned denominator = 1;
    while (denominator < 8 && (info.image_width + 2 * denominator - 1) / (2 * denominator) >= unsigned(cover.width)
           && (info.image_height + 2 * denominator - 1) / (2 * denominator) >= unsigned(cover.height))
        denominator *= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.row.assign(size_t(info.output_width) * 3, 0);
    out.reduced.reset(new BoxReducer(int(info.output_width), int(info.output_height), 3,
                                     boxFactor(info.output_width, info.output_height, cover)));
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = out.row.data();
        if (jpeg_read_scanlines(&info, &line, 1) != 1)
            break;
        out.reduced->addRow(out.row.data());
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The file's embedded preview, or, when it has none LibRaw can unpack (or one declaring more than
// a preview may), the whole file developed with LibRaw's defaults (at half size for large
// sensors); either reduced here to cover what the editor asked for.
int thumbnail(const char *path, long long budget, const Cover &asked)
{
    RawReply reply = newReply();
    int exitCode = 0;
    std::unique_ptr<LibRaw> raw = openRaw(path, reply, exitCode);
    if (!raw)
        return exitCode;

    const libraw_thumbnail_t &declared = raw->imgdata.thumbnail;
    const bool previewFits = (long long)declared.twidth * declared.theight <= MaxPreviewPixels;
    const int thumb = previewFits ? raw->unpack_thumb() : int(LIBRAW_NO_THUMBNAIL);
    int error = LIBRAW_SUCCESS;
    if (thumb == LIBRAW_SUCCESS) {
        std::unique_ptr<libraw_processed_image_t, MemImageDeleter> mem(raw->dcraw_make_mem_thumb(&error));
        if (!mem || error != LIBRAW_SUCCESS)
            return sendFailure(reply, MakeImage, error != LIBRAW_SUCCESS ? error : int(LIBRAW_UNSPECIFIED_ERROR));
        reply.status = Done;
        reply.kind = Bitmap;
        reply.flip = raw->imgdata.sizes.flip;
        const Cover cover = coverBeforeFlip(asked, reply.flip);
        if (mem->type == LIBRAW_IMAGE_JPEG) {
            JpegOut out;
            if (decodeJpeg(mem->data, mem->data_size, cover, budget, out))
                return sendReduced(reply, *out.reduced);
        } else {
            const std::unique_ptr<BoxReducer> reduced =
                reduceBitmap(mem->data, mem->data_size, mem->width, mem->height, mem->colors, mem->bits, cover);
            if (reduced)
                return sendReduced(reply, *reduced);
        }
        // A preview that cannot be read, or declares too much: the sensor's picture instead.
        reply = newReply();
        reply.declaredWidth = raw->imgdata.sizes.width;
        reply.declaredHeight = raw->imgdata.sizes.height;
    } else if (thumb < -100000) {
        return sendFailure(reply, Unpack, thumb);
    }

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
    std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image(raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP)
        return sendFailure(reply, MakeImage, error != LIBRAW_SUCCESS ? error : int(LIBRAW_UNSPECIFIED_ERROR));
    raw->recycle();
    const std::unique_ptr<BoxReducer> reduced =
        reduceBitmap(image->data, image->data_size, image->width, image->height, image->colors, image->bits, asked);
    if (!reduced)
        return sendFailure(reply, MakeImage, LIBRAW_UNSPECIFIED_ERROR);
    reply.status = Done;
    reply.kind = Upright;
    return sendReduced(reply, *reduced);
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
    if (command == Thumb && argc == 7) {
        const long long budget = number(argv[4]), coverWidth = number(argv[5]), coverHeight = number(argv[6]);
        if (budget < 0 || coverWidth < 1 || coverWidth > MaxSide || coverHeight < 1 || coverHeight > MaxSide)
            return 2;
        return thumbnail(path, budget, Cover{int(coverWidth), int(coverHeight)});
    }
    if (command == Meta && argc == 4)
        return metadata(path);
    return 2;
}
