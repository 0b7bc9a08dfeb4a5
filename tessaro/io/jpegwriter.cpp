/*
 * Encodes RGB pixels into a JPEG frame without its SOI, and measures the run of marker segments
 * that opens an existing JPEG stream. encodeFrame checks its input and hands the pixels to encode,
 * where a libjpeg error comes back as false through a longjmp.
 */
#include "io/jpegwriter.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace {

struct ErrorManager {
    // Must stay the first member: errorExit casts the address of this field back to the whole
    // ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default one ends the process, so control
// jumps back into encode instead.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

// Everything between setjmp and the end lives in plain C objects: a longjmp must not skip a
// destructor.
bool encode(const QImage &rgb, int quality, unsigned char **out, unsigned long *size)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.output_message = noMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    // Reads in_color_space, so that is set above; the marker flags and the quality come after
    // because this call resets them.
    jpeg_set_defaults(&cinfo);
    // The caller writes SOI and the marker segments itself.
    cinfo.write_JFIF_header = FALSE;
    cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const int height = rgb.height();
    while (int(cinfo.next_scanline) < height) {
        JSAMPROW rows[16];
        int n = 0;
        // A height of 20 goes out as 16 rows and then 4, so no row pointer passes the end of the
        // image.
        while (n < 16 && int(cinfo.next_scanline) + n < height) {
            rows[n] = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline) + n));
            ++n;
        }
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

namespace JpegWriter {

QByteArray encodeFrame(const QImage &rgb888, int quality)
{
    if (rgb888.isNull() || rgb888.format() != QImage::Format_RGB888 || quality < 1 || quality > 100)
        return QByteArray();
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode(rgb888, quality, &buffer, &size);
    QByteArray frame;
    // The encoder writes SOI (FF D8) and then the quantisation tables (FF DB) of the frame.
    if (ok && buffer && size > 4 && buffer[0] == 0xFF && buffer[1] == 0xD8 && buffer[2] == 0xFF
        && buffer[3] == 0xDB)
        frame = QByteArray(reinterpret_cast<const char *>(buffer) + 2, int(size - 2));
    std::free(buffer);
    return frame;
}

// Each step adds the 2 marker bytes and the stored length: an APP0 of length 16 right after SOI
// moves pos from 2 to 20, and a DQT found there returns 20.
int headerLength(const QByteArray &jpeg)
{
    const int n = jpeg.size();
    const auto byte = [&jpeg](int i) { return uchar(jpeg.at(i)); };
    if (n < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return 0;
    int pos = 2;
    while (pos + 4 <= n) {
        if (byte(pos) != 0xFF)
            return 0;
        const int marker = byte(pos + 1);
        const bool segment = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!segment)
            return pos;
        const int length = (byte(pos + 2) << 8) | byte(pos + 3);
        // The length counts its own two bytes, so less than 2 is malformed.
        if (length < 2 || pos + 2 + length > n)
            return 0;
        pos += 2 + length;
    }
    return 0;
}

} // namespace JpegWriter
