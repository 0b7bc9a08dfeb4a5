// Feeds arbitrary bytes to the folder strip's thumbnail reader (OpenImageFile::readScaled: the
// orientation from the header, then the guarded reader with a thumbnail to cover) and to the
// guarded reader on pasted bytes with transparency kept. The decode budget is small, so small
// inputs reach refusals as well as every decode road (JPEG in the DCT, PNG and TIFF row by row,
// the rest whole and scaled). A thumbnail is exactly the thumbnail size or null; nothing reduced
// is larger than what covers the asked size.
//
// Seeds: the files tests/io/tst_guardedimage and tst_hostilefiles write into
// <build>/fuzz-corpus/thumbnail and <build>/fuzz-corpus/imageopen.

#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "io/guardedimage.h"
#include "io/openimagefile.h"
#include "pictureinput.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    PictureInput::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = PictureInput::write(data, size, QStringLiteral("input.jpg"));
    if (path.isEmpty())
        return 0;

    constexpr int W = 80, H = 60;
    OpenImageFile worker({}, QString(), W, H, 0, 0, 0);
    worker.decodeBudget = 16 << 20;
    const QImage thumbnail = worker.readScaled(path);
    if (!thumbnail.isNull() && thumbnail.size() != QSize(W, H))
        std::abort();

    // Pasted bytes: transparency kept, a cover of another shape.
    const QSize cover(33, 47);
    GuardedImage::Options options = GuardedImage::thumbnail(cover, true);
    options.limits.maxDecodeBytes = 16 << 20;
    options.limits.maxPixels = 50000000;
    const GuardedImage::Result r = GuardedImage::readData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)), QStringLiteral("input"), options);
    const bool decoded = r.outcome == ImageOpen::DecodeResult::Full || r.outcome == ImageOpen::DecodeResult::Reduced;
    if (decoded != !r.image.isNull())
        std::abort(); // a refusal or failure hands out nothing, a decode always something
    // Reduced to cover: one side at most the cover's (the other follows the proportions).
    if (r.outcome == ImageOpen::DecodeResult::Reduced && r.image.width() > cover.width()
        && r.image.height() > cover.height())
        std::abort();
    if (r.workingBytes > options.limits.maxDecodeBytes && decoded)
        std::abort();
    if (GuardedImage::reservedBytes() != 0)
        std::abort();
    return 0;
}
