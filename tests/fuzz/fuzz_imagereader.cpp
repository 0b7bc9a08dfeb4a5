// Feeds arbitrary bytes to the metadata reader. A first byte of 0 mod 4 wraps the rest as the EXIF
// segment of a small valid JPEG (so most inputs reach the tag readers), 2 mod 4 as its Photoshop
// (IPTC) segment; an odd one writes the rest as the file itself. Whatever is read must survive a
// save with that metadata, as JPEG and as TIFF.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>

#include "io/imagereader.h"

namespace {

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

QByteArray tinyJpeg()
{
    QImage image(8, 8, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return jpeg;
}

} // namespace

// Once in a long run glib's thread bookkeeping (the event dispatcher of a reader's worker thread)
// is reported as a 2 KB leak from g_malloc0 with no frame of ours; it is not the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_imagereader";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = (qInstallMessageHandler(silent), true);
    static QTemporaryDir dir;
    static const QByteArray jpeg = tinyJpeg();
    (void)quiet;
    if (size < 1 || size > 65000)
        return 0;

    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray file;
    if (data[0] % 2 == 0) {
        const bool exif = data[0] % 4 == 0;
        const QByteArray body = (exif ? QByteArray("Exif\0\0", 6) : QByteArray("Photoshop 3.0\0", 14)) + rest;
        QByteArray segment(exif ? "\xFF\xE1" : "\xFF\xED", 2);
        segment += char((body.size() + 2) >> 8);
        segment += char((body.size() + 2) & 0xFF);
        file = jpeg.left(2) + segment + body + jpeg.mid(2);
    } else {
        file = rest;
    }
    const QString path = dir.filePath("input.jpg");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return 0;
    out.close();

    ImageReader reader;
    reader.setPath(path);
    reader.start();
    const QMap<QString, QString> metadata = reader.metadata();
    (void)reader.author();
    (void)reader.comment();
    if (reader.hasMetadataCarrier()) {
        QImage image(6, 4, QImage::Format_RGB888);
        image.fill(Qt::gray);
        reader.save(&image, dir.filePath("output.jpg"), 80);
        reader.save(&image, dir.filePath("output.tif"), 0);
    }
    return 0;
}
