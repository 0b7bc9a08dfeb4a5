// Feeds arbitrary bytes to the open road's pixel decoding: the header decision, the whole and the
// reduced decodes (JPEG scaled in the DCT, PNG and TIFF row by row, the rest decoded and scaled by
// bands). The limits are small, so that small inputs reach every road. Whatever is decoded must
// meet them.
//
// Seeds: the files tests/io/tst_hostilefiles writes into <build>/fuzz-corpus/imageopen.

#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "io/imageopen.h"
#include "pictureinput.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    PictureInput::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = PictureInput::write(data, size, QStringLiteral("input"));
    if (path.isEmpty())
        return 0;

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
