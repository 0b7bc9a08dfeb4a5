// Feeds arbitrary bytes to the open road's pixel decoding: the header decision, the whole and the
// reduced decodes (JPEG scaled in the DCT, PNG and TIFF row by row, the rest decoded and scaled by
// bands). The limits are small, so that small inputs reach every road. Whatever is decoded must
// meet them.
//
// Seeds: the files tests/io/tst_hostilefiles writes into <build>/fuzz-corpus/imageopen.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <tiffio.h>

#include "io/imageopen.h"

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plugins need an application object; kept alive to the end.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    qInstallMessageHandler(quiet);
    // The toolkit's TIFF reader leaves libtiff's own messages on; they would drown the fuzzer too.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *dir = new QTemporaryDir;
    if (size > (1u << 20))
        return 0;
    const QString path = dir->filePath(QStringLiteral("input"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)
            || out.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }

    ImageOpen::DecodeLimits limits;
    limits.maxBytes = 48 * 1024;   // 128 x 128 of 24-bit RGB
    limits.maxPixels = 4000000;
    limits.maxDecodeBytes = 16 << 20;

    QImage image;
    const ImageOpen::DecodeResult result = ImageOpen::decodeForOpen(path, false, image, limits);
    switch (result) {
    case ImageOpen::DecodeResult::Failed:
    case ImageOpen::DecodeResult::Refused:
        if (!image.isNull())
            std::abort(); // a failed open hands out nothing
        break;
    case ImageOpen::DecodeResult::Full:
    case ImageOpen::DecodeResult::Reduced:
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            std::abort();
        // Reduced sides are rounded to whole pixels, which may overshoot by a row and a column.
        if (qint64(image.width()) * image.height() * 3
            > limits.maxBytes
                + (result == ImageOpen::DecodeResult::Reduced ? 3 * (qint64(image.width()) + image.height() + 1) : 0))
            std::abort();
        // What the opener does next must work on it.
        if (ImageOpen::orientedRgb888(image, 6).isNull())
            std::abort();
        break;
    }
    return 0;
}
