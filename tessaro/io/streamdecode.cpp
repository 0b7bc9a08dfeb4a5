#include "io/streamdecode.h"

#include <QFile>
#include <QIODevice>
#include <QRect>
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <vector>

#include "io/areascaler.h"
#include "io/forwardread.h"

namespace StreamDecode {

namespace {

// ---------------------------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp: every setjmp sits in a small function whose frame holds
// nothing with a destructor, and the caller owns all resources.

struct PngFile {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngFile()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Text and profile chunks are inflated by libpng into one buffer each: a few MiB is plenty.
constexpr png_alloc_size_t MaxPngChunkBytes = png_alloc_size_t(8) << 20;

void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool pngReadInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

// Whatever the stored layout, rows come out as 8-bit grey or R, G, B: alpha is dropped as the
// opener drops it, 16-bit samples are rounded to 8 bits.
bool isGreyPng(png_structp png, png_infop info)
{
    const int colorType = png_get_color_type(png, info);
    return colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
}

bool pngTo8Bits(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (colorType & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_read_update_info(png, info);
    return true;
}

bool pngReadRows(png_structp png, png_bytep row, png_uint_32 height, AreaScaler *scaler)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        scaler->addRow(row);
    }
    return true;
}

bool openPng(QIODevice &device, PngFile &f)
{
    if (!device.seek(0))
        return false;
    png_byte signature[8];
    if (device.read(reinterpret_cast<char *>(signature), sizeof signature) != qint64(sizeof signature)
        || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return false;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!f.png)
        return false;
    f.info = png_create_info_struct(f.png);
    if (!f.info)
        return false;
    png_set_read_fn(f.png, &device, pngRead);
    png_set_chunk_malloc_max(f.png, MaxPngChunkBytes);
    // The rows need no text: it is skipped uninflated.
    static const png_byte text[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(f.png, PNG_HANDLE_CHUNK_NEVER, text, 3);
    png_set_sig_bytes(f.png, sizeof signature);
    return pngReadInfo(f.png, f.info);
}

// ---------------------------------------------------------------------------------------------
// TIFF: scanlines of strips, for the layouts scanners and editors write.

int quietTiff(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

tmsize_t tiffRead(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(static_cast<QIODevice *>(handle)->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t tiffWrite(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *device = static_cast<QIODevice *>(handle);
    qint64 at = qint64(offset);
    if (whence == SEEK_CUR)
        at += device->pos();
    else if (whence == SEEK_END)
        at += device->size();
    if (at < 0 || !device->seek(at))
        return toff_t(-1);
    return toff_t(at);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return toff_t(static_cast<QIODevice *>(handle)->size());
}

int tiffMap(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void tiffUnmap(thandle_t, tdata_t, toff_t) {}

TiffPtr openTiff(QIODevice &device, qint64 maxAlloc)
{
    if (!device.seek(0))
        return nullptr;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
    if (maxAlloc > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAlloc));
    // "m": no memory mapping, reads go through the device.
    TiffPtr tif(TIFFClientOpenExt("picture", "rm", &device, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options));
    TIFFOpenOptionsFree(options);
    return tif;
}

struct TiffLayout {
    quint32 width = 0, height = 0;
    quint16 bits = 0, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    quint16 orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;

    bool streamable() const
    {
        if (tiled || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || orientation != ORIENTATION_TOPLEFT)
            return false;
        if (samples > 1 && planar != PLANARCONFIG_CONTIG)
            return false;
        switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            return samples >= 1;
        case PHOTOMETRIC_RGB:
            return samples >= 3;
        case PHOTOMETRIC_PALETTE:
            return samples == 1 && bits == 8;
        default:
            return false;
        }
    }
};

bool readLayout(TIFF *tif, TiffLayout &l)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        return false;
    l.tiled = TIFFIsTiled(tif);
    return l.width > 0 && l.height > 0 && l.width <= quint32(INT_MAX) && l.height <= quint32(INT_MAX);
}

// The colour model's own samples per pixel (extra samples such as alpha come on top); a palette
// picture has exactly one. 0 for models the decoders do not read, which they refuse themselves.
int colourSamples(TIFF *tif, const TiffLayout &l)
{
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MASK:
    case PHOTOMETRIC_LOGL:
        return 1;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        // The lightness alone is a picture too.
        return l.samples < 3 ? 1 : 3;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_LOGLUV:
        return 3;
    case PHOTOMETRIC_SEPARATED: {
        quint16 inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
        return inkset == INKSET_CMYK ? 4 : 1;
    }
    default:
        return 0;
    }
}

const char *sampleFault(TIFF *tif, const TiffLayout &l)
{
    const int colour = colourSamples(tif, l);
    if (l.photometric == PHOTOMETRIC_PALETTE && l.samples != 1)
        return "a palette picture with more than one sample per pixel";
    if (colour > 0 && l.samples < colour)
        return "fewer samples per pixel than its colour model has";
    return nullptr;
}

// The decoded block a whole decode holds at once: a strip (or a tile) of every sample the
// layout stores per pixel; the separate-plane road of libtiff's RGBA reader holds up to four
// planes' blocks together. 0 when the sizes overflow (libtiff then refuses the file too).
qint64 blockBytes(TIFF *tif, const TiffLayout &l)
{
    const uint64_t block = l.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (block == 0 || block > uint64_t(LLONG_MAX / 4))
        return 0;
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? std::min<int>(l.samples, 4) : 1;
    return qint64(block) * planes;
}

// A 16-bit sample rounded to 8 bits.
inline uchar to8(quint16 v)
{
    return uchar((quint32(v) * 255 + 32767) / 65535);
}


// ---------------------------------------------------------------------------------------------
// JPEG: scaled in the DCT by libjpeg, the rows then averaged down to the target. Errors longjmp
// as with libpng; the source reports the end of the data instead of inventing more of it.

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void jpegMessage(j_common_ptr) {}

// Progressive files can hold any number of scans; real ones have about ten.
constexpr int MaxJpegScans = 1000;

void jpegProgress(j_common_ptr cinfo)
{
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxJpegScans)
        jpegErrorExit(cinfo);
}

struct JpegSource {
    jpeg_source_mgr pub;
    QIODevice *device = nullptr;
    bool ended = false; // the data ran out: what follows is libjpeg's filler
    JOCTET buffer[65536];
};

// The entropy decoder ran into a marker inside the scan: the data is cut or damaged, and libjpeg
// goes on with zeros for every block that follows.
void jpegEmit(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER && cinfo->is_decompressor) {
        auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
        reinterpret_cast<JpegSource *>(d->src)->ended = true;
    }
}

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<JpegSource *>(cinfo->src);
    const qint64 n = src->device->read(reinterpret_cast<char *>(src->buffer), sizeof src->buffer);
    if (n <= 0) {
        // As libjpeg's own sources do: an end-of-image marker, so the decoder stops asking.
        src->ended = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.bytes_in_buffer = 2;
    } else {
        src->pub.bytes_in_buffer = size_t(n);
    }
    src->pub.next_input_byte = src->buffer;
    return TRUE;
}

void jpegSkip(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<JpegSource *>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 beyond = qint64(count) - qint64(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    if (!src->device->seek(src->device->pos() + beyond))
        src->device->seek(src->device->size());
}

void jpegTerm(j_decompress_ptr) {}

struct JpegDecoder {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    jpeg_progress_mgr progress{};
    JpegSource source;
    bool created = false;

    ~JpegDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

bool jpegCreate(JpegDecoder &d, QIODevice &device, qint64 maxMemory)
{
    d.cinfo.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = jpegErrorExit;
    d.error.pub.output_message = jpegMessage;
    d.error.pub.emit_message = jpegEmit;
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // Whole-picture coefficient buffers beyond this fail instead of being allocated.
    d.cinfo.mem->max_memory_to_use = long(std::min<qint64>(maxMemory, LONG_MAX));
    d.progress.progress_monitor = jpegProgress;
    d.cinfo.progress = &d.progress;
    d.source.device = &device;
    d.source.pub.init_source = jpegInitSource;
    d.source.pub.fill_input_buffer = jpegFill;
    d.source.pub.skip_input_data = jpegSkip;
    d.source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.source.pub.term_source = jpegTerm;
    d.source.pub.bytes_in_buffer = 0;
    d.source.pub.next_input_byte = nullptr;
    d.cinfo.src = &d.source.pub;
    return true;
}

bool jpegHeader(JpegDecoder &d)
{
    if (setjmp(d.error.jump))
        return false;
    return jpeg_read_header(&d.cinfo, TRUE) == JPEG_HEADER_OK;
}

// Picks the scale and the output colours; false for layouts the rows cannot carry. An empty
// target: the full size.
bool jpegStart(JpegDecoder &d, const QSize &target)
{
    if (setjmp(d.error.jump))
        return false;
    jpeg_decompress_struct &c = d.cinfo;
    switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE:
        c.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        c.out_color_space = JCS_CMYK;
        break;
    default:
        c.out_color_space = JCS_RGB;
        break;
    }
    // The largest reduction (down to 1/8) whose output still covers the target.
    c.scale_num = 1;
    c.scale_denom = 1;
    for (unsigned denominator = 2; !target.isEmpty() && denominator <= 8; denominator *= 2) {
        const quint64 w = (quint64(c.image_width) + denominator - 1) / denominator;
        const quint64 h = (quint64(c.image_height) + denominator - 1) / denominator;
        if (w < quint64(target.width()) || h < quint64(target.height()))
            break;
        c.scale_denom = denominator;
    }
    c.dct_method = JDCT_ISLOW;
    c.do_fancy_upsampling = TRUE;
    return jpeg_start_decompress(&c) != 0;
}

bool jpegRow(JpegDecoder &d, JSAMPROW row)
{
    if (setjmp(d.error.jump))
        return false;
    return jpeg_read_scanlines(&d.cinfo, &row, 1) == 1;
}

// Counts the warnings (damaged data, a cut file) besides what jpegEmit notes.
void jpegEmitCounting(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
    jpegEmit(cinfo, level);
}

bool jpegKeepMarkers(JpegDecoder &d)
{
    if (setjmp(d.error.jump))
        return false;
    // Only whether they are there matters, and for APP2 whether it is a colour profile (a
    // limit of 0 would skip the marker without a trace).
    jpeg_save_markers(&d.cinfo, JPEG_COM, 1);
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 12);
    return true;
}

// Markers the toolkit's reader keeps with the picture (a comment as its text, a colour profile
// as its colour space): such files are left to it, so the picture carries them as before.
bool jpegHasKeptMarkers(const jpeg_decompress_struct &c)
{
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker == JPEG_COM)
            return true;
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 12
            && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0)
            return true;
    }
    return false;
}

bool jpegRows(JpegDecoder &d, JSAMPARRAY rows, JDIMENSION count, JDIMENSION &read)
{
    if (setjmp(d.error.jump))
        return false;
    read = jpeg_read_scanlines(&d.cinfo, rows, count);
    return true;
}


// ---------------------------------------------------------------------------------------------
// GIF: the first frame's LZW codes decoded straight into rows, painted on the logical screen as
// the toolkit's reader paints it: outside the frame the transparent colour when the frame has
// one, else the background colour; indices past the colour table white. Interlaced frames are
// gathered at a byte a pixel first.

struct GifFrame {
    QSize screen;
    QRect rect;     // the first frame as the file places it
    QRect visible;  // the part of it on the screen
    bool interlaced = false;
    int transparent = -1;
    uchar colours[256][3];
    uchar fill[3] = {0, 0, 0};
};

bool gifBlocksSkipped(ForwardRead &in)
{
    for (;;) {
        uchar length = 0;
        if (!in.byte(length))
            return false;
        if (length == 0)
            return true;
        if (!in.skip(length))
            return false;
    }
}

// Reads up to the first frame's LZW data; `in` is left at its minimum code size.
bool gifFrame(ForwardRead &in, GifFrame &f)
{
    uchar head[13];
    if (in.read(reinterpret_cast<char *>(head), 13) != 13
        || !(std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return false;
    f.screen = QSize(head[6] | (head[7] << 8), head[8] | (head[9] << 8));
    if (f.screen.isEmpty())
        return false;
    uchar global[256][3] = {};
    const bool hasGlobal = head[10] & 0x80;
    const int globalCount = 2 << (head[10] & 7);
    if (hasGlobal && in.read(reinterpret_cast<char *>(global), 3 * globalCount) != 3 * globalCount)
        return false;
    const int background = head[11];
    int transparent = -1;
    for (;;) {
        uchar kind = 0;
        if (!in.byte(kind))
            return false;
        if (kind == 0x21) {
            uchar label = 0;
            if (!in.byte(label))
                return false;
            uchar size = 0;
            if (label == 0xF9 && in.byte(size) && size >= 4) {
                uchar control[4];
                if (in.read(reinterpret_cast<char *>(control), 4) != 4 || !in.skip(size - 4))
                    return false;
                transparent = (control[0] & 1) ? control[3] : -1;
            } else if (label == 0xF9 && !in.skip(size)) {
                return false;
            }
            if (!gifBlocksSkipped(in))
                return false;
        } else if (kind == 0x2C) {
            uchar d[9];
            if (in.read(reinterpret_cast<char *>(d), 9) != 9)
                return false;
            f.rect = QRect(d[0] | (d[1] << 8), d[2] | (d[3] << 8), d[4] | (d[5] << 8), d[6] | (d[7] << 8));
            f.visible = f.rect.intersected(QRect(QPoint(0, 0), f.screen));
            f.interlaced = d[8] & 0x40;
            // Past the table, white; without any table, black.
            const bool hasLocal = d[8] & 0x80;
            std::memset(f.colours, hasLocal || hasGlobal ? 0xFF : 0, sizeof f.colours);
            if (hasLocal) {
                const int count = 2 << (d[8] & 7);
                if (in.read(reinterpret_cast<char *>(f.colours), 3 * count) != 3 * count)
                    return false;
            } else if (hasGlobal) {
                std::memcpy(f.colours, global, size_t(3 * globalCount));
            }
            f.transparent = transparent;
            if (transparent >= 0)
                std::memcpy(f.fill, f.colours[transparent], 3);
            else if (hasGlobal)
                std::memcpy(f.fill, background < globalCount ? global[background] : f.colours[255], 3);
            return !f.rect.isEmpty();
        } else {
            return false; // the trailer or damage before any frame
        }
    }
}

// The LZW data of a frame, from its sub-blocks, as indices.
class GifCodes {
public:
    explicit GifCodes(ForwardRead &in) : m_in(in) {}

    bool start()
    {
        uchar minimum = 0;
        if (!m_in.byte(minimum) || minimum < 1 || minimum > 8)
            return false;
        m_minimum = minimum;
        m_clear = 1 << minimum;
        for (int i = 0; i < m_clear; ++i) {
            m_suffix[i] = uchar(i);
            m_prefix[i] = -1;
        }
        reset();
        return true;
    }

    // Up to `count` indices into `out`; fewer only at the end of the data (or at damage).
    int take(uchar *out, int count)
    {
        int done = 0;
        while (done < count) {
            if (m_pending > 0) {
                const int n = std::min(m_pending, count - done);
                std::memcpy(out + done, m_stack + m_stackAt, size_t(n));
                m_stackAt += n;
                m_pending -= n;
                done += n;
                continue;
            }
            if (m_ended || !nextString())
                break;
        }
        return done;
    }

private:
    void reset()
    {
        m_size = m_minimum + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    bool nextByte(uchar &b)
    {
        while (m_blockLeft == 0) {
            uchar length = 0;
            if (!m_in.byte(length) || length == 0)
                return false;
            m_blockLeft = length;
        }
        --m_blockLeft;
        return m_in.byte(b);
    }

    // Decodes the next code's string onto the stack; false at the end of the data.
    bool nextString()
    {
        for (;;) {
            while (m_held < m_size) {
                uchar b = 0;
                if (!nextByte(b)) {
                    m_ended = true;
                    return false;
                }
                m_bits |= quint32(b) << m_held;
                m_held += 8;
            }
            const int code = int(m_bits & ((1u << m_size) - 1));
            m_bits >>= m_size;
            m_held -= m_size;
            if (code == m_clear) {
                reset();
                continue;
            }
            if (code == m_clear + 1 || code > m_next || (m_previous < 0 && code >= m_clear)) {
                m_ended = true; // the end code, or damage: what came so far stands
                return false;
            }
            // The string is laid out backwards from the stack's end. The code being defined
            // (the encoder ran ahead of the table) is the previous string and its first index.
            const bool ahead = code == m_next;
            int at = int(sizeof m_stack) - (ahead ? 1 : 0);
            int c = ahead ? m_previous : code;
            while (c >= m_clear) {
                m_stack[--at] = m_suffix[c];
                c = m_prefix[c];
            }
            m_stack[--at] = uchar(c);
            if (ahead)
                m_stack[sizeof m_stack - 1] = uchar(c);
            if (m_previous >= 0 && m_next < 4096) {
                m_prefix[m_next] = qint16(m_previous);
                m_suffix[m_next] = uchar(c);
                ++m_next;
                if (m_next == (1 << m_size) && m_size < 12)
                    ++m_size;
            }
            m_previous = code;
            m_stackAt = at;
            m_pending = int(sizeof m_stack) - at;
            return true;
        }
    }

    ForwardRead &m_in;
    int m_minimum = 2;
    int m_clear = 4;
    int m_size = 3;
    int m_next = 6;
    int m_previous = -1;
    quint32 m_bits = 0;
    int m_held = 0;
    int m_blockLeft = 0;
    bool m_ended = false;
    qint16 m_prefix[4096];
    uchar m_suffix[4096];
    uchar m_stack[4097];
    int m_stackAt = 0;
    int m_pending = 0;
};

} // namespace

Header pngHeader(QIODevice &device)
{
    Header h;
    PngFile f;
    if (!openPng(device, f))
        return h;
    const png_uint_32 w = png_get_image_width(f.png, f.info), ht = png_get_image_height(f.png, f.info);
    if (w == 0 || ht == 0 || w > png_uint_32(INT_MAX) || ht > png_uint_32(INT_MAX))
        return h;
    h.valid = true;
    h.size = QSize(int(w), int(ht));
    h.streamable = png_get_interlace_type(f.png, f.info) == PNG_INTERLACE_NONE;
    h.alpha = (png_get_color_type(f.png, f.info) & PNG_COLOR_MASK_ALPHA) != 0
        || png_get_valid(f.png, f.info, PNG_INFO_tRNS) != 0;
    return h;
}

Header tiffHeader(QIODevice &device, qint64 maxAlloc)
{
    Header h;
    TiffPtr tif = openTiff(device, maxAlloc);
    TiffLayout l;
    if (!tif || !readLayout(tif.get(), l))
        return h;
    h.valid = true;
    h.size = QSize(int(l.width), int(l.height));
    h.streamable = l.streamable();
    h.alpha = (l.photometric == PHOTOMETRIC_RGB && l.samples > 3)
        || ((l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) && l.samples > 1);
    h.fault = sampleFault(tif.get(), l);
    h.blockBytes = blockBytes(tif.get(), l);
    h.lineBytes = qint64(TIFFScanlineSize64(tif.get()));
    if (h.blockBytes <= 0 || h.lineBytes <= 0)
        h.fault = "strips or tiles whose size cannot be worked out";
    return h;
}

qint64 tiffThumbnailBytes(QIODevice &device, qint64 maxAlloc)
{
    TiffPtr tif = openTiff(device, maxAlloc);
    TiffLayout l;
    if (!tif || !readLayout(tif.get(), l))
        return -1;
    quint64 exif = 0;
    quint16 subCount = 0;
    quint64 *subOffsets = nullptr;
    bool found = false;
    if (TIFFGetField(tif.get(), TIFFTAG_EXIFIFD, &exif) && !TIFFLastDirectory(tif.get()))
        found = TIFFSetDirectory(tif.get(), 1) != 0;
    else if (TIFFGetField(tif.get(), TIFFTAG_SUBIFD, &subCount, &subOffsets) && subCount > 0 && subOffsets)
        found = TIFFSetSubDirectory(tif.get(), subOffsets[0]) != 0;
    else
        return 0;
    TiffLayout t;
    if (!found || !readLayout(tif.get(), t) || sampleFault(tif.get(), t))
        return -1;
    const qint64 block = blockBytes(tif.get(), t);
    if (block <= 0)
        return -1;
    // Sides below 2^31 keep the pixel count within range; eight bytes a pixel may not be.
    const qint64 pixels = qint64(t.width) * t.height;
    if (pixels > (std::numeric_limits<qint64>::max() - block) / 8)
        return std::numeric_limits<qint64>::max();
    return pixels * 8 + block;
}

QImage pngScaled(QIODevice &device, const QSize &target)
{
    PngFile f;
    if (!openPng(device, f) || png_get_interlace_type(f.png, f.info) != PNG_INTERLACE_NONE)
        return QImage();
    const png_uint_32 w = png_get_image_width(f.png, f.info), h = png_get_image_height(f.png, f.info);
    if (w == 0 || h == 0 || w > png_uint_32(INT_MAX) || h > png_uint_32(INT_MAX))
        return QImage();
    const int channels = isGreyPng(f.png, f.info) ? 1 : 3;
    if (!pngTo8Bits(f.png, f.info) || png_get_rowbytes(f.png, f.info) != png_size_t(w) * channels)
        return QImage();
    AreaScaler scaler(QSize(int(w), int(h)), target, channels);
    if (!scaler.isValid())
        return QImage();
    std::vector<png_byte> row(size_t(w) * channels);
    if (!pngReadRows(f.png, row.data(), h, &scaler))
        return QImage();
    return scaler.result();
}

QImage tiffScaled(QIODevice &device, const QSize &target, qint64 maxAlloc)
{
    TiffPtr tif = openTiff(device, maxAlloc);
    TiffLayout l;
    if (!tif || !readLayout(tif.get(), l) || !l.streamable() || sampleFault(tif.get(), l))
        return QImage();
    const tmsize_t lineBytes = TIFFScanlineSize(tif.get());
    const qint64 needed = qint64(l.width) * l.samples * (l.bits / 8);
    if (lineBytes <= 0 || lineBytes < needed)
        return QImage();

    uchar palette[256][3] = {};
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        quint16 *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return QImage();
        // Some writers store 8-bit entries; the others scale them to 16 bits.
        bool wide = false;
        for (int i = 0; i < 256 && !wide; ++i)
            wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
        for (int i = 0; i < 256; ++i) {
            palette[i][0] = uchar(wide ? red[i] >> 8 : red[i]);
            palette[i][1] = uchar(wide ? green[i] >> 8 : green[i]);
            palette[i][2] = uchar(wide ? blue[i] >> 8 : blue[i]);
        }
    }

    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const int channels = grey ? 1 : 3;
    AreaScaler scaler(QSize(int(l.width), int(l.height)), target, channels);
    if (!scaler.isValid())
        return QImage();
    std::vector<uchar> line(static_cast<size_t>(lineBytes));
    std::vector<uchar> pixels(size_t(l.width) * channels);
    const bool wide = l.bits == 16;
    const int stride = l.samples;
    // 8-bit grey and RGB rows go to the scaler as they are read.
    const bool direct = !wide && l.samples == channels
        && (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_RGB);
    for (quint32 y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tif.get(), line.data(), y, 0) < 0)
            return QImage();
        if (direct) {
            scaler.addRow(line.data());
            continue;
        }
        const uchar *p8 = line.data();
        const quint16 *p16 = reinterpret_cast<const quint16 *>(line.data());
        auto sample = [&](quint32 x, int c) -> uchar {
            const size_t i = size_t(x) * stride + c;
            return wide ? to8(p16[i]) : p8[i];
        };
        uchar *out = pixels.data();
        switch (l.photometric) {
        case PHOTOMETRIC_RGB:
            for (quint32 x = 0; x < l.width; ++x, out += 3) {
                out[0] = sample(x, 0);
                out[1] = sample(x, 1);
                out[2] = sample(x, 2);
            }
            break;
        case PHOTOMETRIC_PALETTE:
            for (quint32 x = 0; x < l.width; ++x, out += 3) {
                const uchar *c = palette[p8[x]];
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            }
            break;
        case PHOTOMETRIC_MINISWHITE:
            for (quint32 x = 0; x < l.width; ++x)
                out[x] = uchar(255 - sample(x, 0));
            break;
        default:
            for (quint32 x = 0; x < l.width; ++x)
                out[x] = sample(x, 0);
            break;
        }
        scaler.addRow(pixels.data());
    }
    return scaler.result();
}

QImage jpegScaled(QIODevice &device, const QSize &target, qint64 maxMemory)
{
    if (!device.seek(0) || target.isEmpty())
        return QImage();
    JpegDecoder d;
    if (!jpegCreate(d, device, maxMemory) || !jpegHeader(d))
        return QImage();
    if (d.cinfo.image_width == 0 || d.cinfo.image_height == 0
        || quint64(target.width()) > d.cinfo.image_width || quint64(target.height()) > d.cinfo.image_height)
        return QImage();
    if (!jpegStart(d, target))
        return QImage();
    const jpeg_decompress_struct &c = d.cinfo;
    const int components = c.output_components;
    if (c.output_width == 0 || c.output_height == 0 || c.output_width > quint32(INT_MAX)
        || c.output_height > quint32(INT_MAX) || (components != 1 && components != 3 && components != 4))
        return QImage();
    // The DCT's rounding may leave the output a pixel short of the target.
    const QSize output(int(c.output_width), int(c.output_height));
    AreaScaler scaler(output, target.boundedTo(output), components == 1 ? 1 : 3);
    if (!scaler.isValid())
        return QImage();
    std::vector<JSAMPLE> row(size_t(c.output_width) * size_t(components));
    std::vector<uchar> rgb(components == 4 ? size_t(c.output_width) * 3 : 0);
    // A progressive file is read whole by start; a sequential one row by row, so running out
    // of data shows here.
    const bool endedBefore = d.source.ended;
    for (quint32 y = 0; y < c.output_height; ++y) {
        if (!jpegRow(d, row.data()))
            return QImage();
        if (d.source.ended && !endedBefore) {
            // A cut file: nothing past the data is decoded. Without a single row there is no picture.
            if (scaler.rowsTaken() == 0)
                return QImage();
            scaler.fillRemaining(128);
            break;
        }
        if (components == 4) {
            // Adobe's inverted CMYK, as the toolkit's reader takes it.
            const uchar *p = row.data();
            uchar *out = rgb.data();
            for (quint32 x = 0; x < c.output_width; ++x, p += 4, out += 3) {
                out[0] = uchar(p[0] * p[3] / 255);
                out[1] = uchar(p[1] * p[3] / 255);
                out[2] = uchar(p[2] * p[3] / 255);
            }
            scaler.addRow(rgb.data());
        } else {
            scaler.addRow(row.data());
        }
    }
    // The rest of the file is not read: jpeg_finish_decompress would parse it for nothing.
    return scaler.result();
}

Header pngHeader(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pngHeader(file) : Header();
}

Header tiffHeader(const QString &path, qint64 maxAlloc)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? tiffHeader(file, maxAlloc) : Header();
}

QImage pngScaled(const QString &path, const QSize &target)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pngScaled(file, target) : QImage();
}

QImage tiffScaled(const QString &path, const QSize &target, qint64 maxAlloc)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? tiffScaled(file, target, maxAlloc) : QImage();
}

QImage jpegScaled(const QString &path, const QSize &target, qint64 maxMemory)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? jpegScaled(file, target, maxMemory) : QImage();
}

QImage jpegRgb888(QIODevice &device, qint64 maxMemory)
{
    if (!device.seek(0))
        return QImage();
    JpegDecoder d;
    if (!jpegCreate(d, device, maxMemory))
        return QImage();
    d.error.pub.emit_message = jpegEmitCounting;
    if (!jpegKeepMarkers(d) || !jpegHeader(d))
        return QImage();
    const jpeg_decompress_struct &c = d.cinfo;
    // Colour photos only: grey, CMYK and YCCK pictures keep the toolkit's own conversions.
    if (c.num_components != 3 || (c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_RGB)
        || jpegHasKeptMarkers(c) || d.error.pub.num_warnings != 0)
        return QImage();
    if (c.image_width == 0 || c.image_height == 0 || c.image_width > quint32(INT_MAX)
        || c.image_height > quint32(INT_MAX) || !jpegStart(d, QSize()))
        return QImage();
    if (c.output_components != 3 || c.output_width != c.image_width || c.output_height != c.image_height)
        return QImage();
    QImage image(int(c.output_width), int(c.output_height), QImage::Format_RGB888);
    if (image.isNull())
        return image;
    std::vector<JSAMPROW> rows(size_t(std::max(1, c.rec_outbuf_height)));
    while (c.output_scanline < c.output_height) {
        const JDIMENSION first = c.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(JDIMENSION(rows.size()), c.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = image.scanLine(int(first + i));
        JDIMENSION read = 0;
        if (!jpegRows(d, rows.data(), count, read) || read == 0)
            return QImage();
        // Damaged or cut data: the toolkit's reader decides what such a file shows.
        if (d.error.pub.num_warnings != 0 || d.source.ended)
            return QImage();
    }
    // The density as the toolkit's reader sets it.
    if (c.density_unit == 1) {
        image.setDotsPerMeterX(int(100. * c.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * c.Y_density / 2.54));
    } else if (c.density_unit == 2) {
        image.setDotsPerMeterX(int(100. * c.X_density));
        image.setDotsPerMeterY(int(100. * c.Y_density));
    }
    return image;
}

QImage jpegRgb888(const QString &path, qint64 maxMemory)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? jpegRgb888(file, maxMemory) : QImage();
}

Header gifHeader(QIODevice &device)
{
    Header h;
    if (!device.seek(0))
        return h;
    ForwardRead in(device);
    GifFrame f;
    if (!gifFrame(in, f))
        return h;
    h.valid = true;
    h.size = f.screen;
    h.streamable = true;
    h.alpha = f.transparent >= 0;
    h.blockBytes = f.interlaced ? qint64(f.visible.width()) * f.visible.height() : 0;
    h.lineBytes = qint64(f.screen.width()) * 3;
    return h;
}

QImage gifScaled(QIODevice &device, const QSize &target)
{
    if (!device.seek(0))
        return QImage();
    ForwardRead in(device);
    auto f = std::make_unique<GifFrame>();
    if (!gifFrame(in, *f))
        return QImage();
    auto codes = std::make_unique<GifCodes>(in);
    if (!codes->start())
        return QImage();
    AreaScaler scaler(f->screen, target, 3);
    if (!scaler.isValid())
        return QImage();
    const int width = f->screen.width();
    const QRect &v = f->visible;
    std::vector<uchar> background(size_t(width) * 3), rgb(size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        std::memcpy(&background[size_t(x) * 3], f->fill, 3);
    if (v.isEmpty()) {
        for (int y = 0; y < f->screen.height(); ++y)
            scaler.addRow(background.data());
        return scaler.result();
    }
    std::vector<uchar> indices(size_t(f->rect.width()));
    // A canvas row: the fill, and the first `count` visible pixels of a frame row over it (the
    // rest of a row the data stopped in keeps the fill).
    auto canvasRow = [&](const uchar *row, int count) -> const uchar * {
        std::memcpy(rgb.data(), background.data(), rgb.size());
        for (int x = 0; x < count; ++x)
            std::memcpy(&rgb[size_t(v.left() + x) * 3], f->colours[row[x]], 3);
        return rgb.data();
    };
    // The visible part of the frame row just taken, and how many of its pixels came.
    const int skipped = v.left() - f->rect.left();
    auto visibleCount = [&](int got) { return std::clamp(got - skipped, 0, v.width()); };
    bool ended = false;
    if (!f->interlaced) {
        for (int y = 0; y < f->screen.height(); ++y) {
            if (ended || y < v.top() || y > v.bottom()) {
                scaler.addRow(background.data());
                continue;
            }
            const int got = codes->take(indices.data(), f->rect.width());
            ended = got < f->rect.width();
            scaler.addRow(canvasRow(indices.data() + skipped, visibleCount(got)));
        }
        return scaler.result();
    }
    // Interlaced: the visible part gathered at a byte a pixel, then painted in order.
    std::vector<uchar> plane(size_t(v.width()) * size_t(v.height()));
    std::vector<int> counts(size_t(v.height()), 0);
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && !ended; ++pass)
        for (int r = starts[pass]; r < f->rect.height() && !ended; r += steps[pass]) {
            const int got = codes->take(indices.data(), f->rect.width());
            ended = got < f->rect.width();
            const int y = f->rect.top() + r;
            if (y < v.top() || y > v.bottom())
                continue;
            std::memcpy(&plane[size_t(y - v.top()) * size_t(v.width())], indices.data() + skipped, size_t(v.width()));
            counts[size_t(y - v.top())] = visibleCount(got);
        }
    for (int y = 0; y < f->screen.height(); ++y) {
        if (y < v.top() || y > v.bottom())
            scaler.addRow(background.data());
        else
            scaler.addRow(canvasRow(&plane[size_t(y - v.top()) * size_t(v.width())], counts[size_t(y - v.top())]));
    }
    return scaler.result();
}

} // namespace StreamDecode
