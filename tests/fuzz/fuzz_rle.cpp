// Feeds arbitrary bytes to the mask decompressor. The first byte picks the pixel format and
// whether the rest is used as it is (exercising the zlib layer) or compressed first (so most
// inputs reach the size checks of the stored form). Any image that comes back must survive a
// second trip through the compression unchanged.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "presets/rle.h"

namespace {

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

const QImage::Format Formats[] = {QImage::Format_Grayscale8, QImage::Format_ARGB32, QImage::Format_RGB888,
                                  QImage::Format_Mono, QImage::Format_Invalid};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silent), true);
    (void)quiet;
    if (size < 1)
        return 0;

    const uint8_t selector = data[0];
    const QImage::Format format = Formats[(selector >> 1) % (sizeof(Formats) / sizeof(Formats[0]))];
    QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (selector & 1)
        input = qCompress(input, 1);

    const QImage image = Rle::decompress(input, format);
    if (image.isNull())
        return 0;
    if (image.format() != format)
        abort();
    const QImage again = Rle::decompress(Rle::compress32(image), format);
    if (again != image)
        abort();
    return 0;
}
