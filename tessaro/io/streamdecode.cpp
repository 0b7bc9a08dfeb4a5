#include "io/streamdecode.h"

#include <QFile>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <png.h>
#include <tiffio.h>
#include <vector>

#include "io/areascaler.h"

namespace StreamDecode {

namespace {

// ---------------------------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp: every setjmp sits in a small function whose frame holds
// nothing with a destructor, and the caller owns all resources.

struct PngFile {
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngFile()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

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

bool openPng(const QString &path, PngFile &f)
{
    f.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f.file)
        return false;
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, f.file) != sizeof signature
        || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return false;
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!f.png)
        return false;
    f.info = png_create_info_struct(f.png);
    if (!f.info)
        return false;
    png_init_io(f.png, f.file);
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

TiffPtr openTiff(const QString &path, qint64 maxAlloc)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
    if (maxAlloc > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAlloc));
    TiffPtr tif(TIFFOpenExt(QFile::encodeName(path).constData(), "r", options));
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

// A 16-bit sample rounded to 8 bits.
inline uchar to8(quint16 v)
{
    return uchar((quint32(v) * 255 + 32767) / 65535);
}

} // namespace

Header pngHeader(const QString &path)
{
    Header h;
    PngFile f;
    if (!openPng(path, f))
        return h;
    const png_uint_32 w = png_get_image_width(f.png, f.info), ht = png_get_image_height(f.png, f.info);
    if (w == 0 || ht == 0 || w > png_uint_32(INT_MAX) || ht > png_uint_32(INT_MAX))
        return h;
    h.valid = true;
    h.size = QSize(int(w), int(ht));
    h.streamable = png_get_interlace_type(f.png, f.info) == PNG_INTERLACE_NONE;
    return h;
}

Header tiffHeader(const QString &path, qint64 maxAlloc)
{
    Header h;
    TiffPtr tif = openTiff(path, maxAlloc);
    TiffLayout l;
    if (!tif || !readLayout(tif.get(), l))
        return h;
    h.valid = true;
    h.size = QSize(int(l.width), int(l.height));
    h.streamable = l.streamable();
    return h;
}

QImage pngScaled(const QString &path, const QSize &target)
{
    PngFile f;
    if (!openPng(path, f) || png_get_interlace_type(f.png, f.info) != PNG_INTERLACE_NONE)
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

QImage tiffScaled(const QString &path, const QSize &target, qint64 maxAlloc)
{
    TiffPtr tif = openTiff(path, maxAlloc);
    TiffLayout l;
    if (!tif || !readLayout(tif.get(), l) || !l.streamable())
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

} // namespace StreamDecode
