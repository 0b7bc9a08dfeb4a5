#pragma once
// Set-up shared by the fuzz targets that decode pictures from files: an application object for
// the image plugins, every log line and libtiff message silenced (they would drown the fuzzer),
// and each input written to a file in a folder kept for the whole run.

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <tiffio.h>

namespace PictureInput {

// Inputs above this are skipped: the decoders' interesting states are reached by small files.
constexpr size_t MaxInputBytes = size_t(1) << 20;

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// For LLVMFuzzerInitialize.
inline void setUp(int *argc, char ***argv)
{
    // Image plugins need an application object; kept alive to the end.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    qInstallMessageHandler(quiet);
    // The toolkit's TIFF reader leaves libtiff's own messages on.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

// The input as the file `name` in the run's folder; empty when it is too large or cannot be written.
inline QString write(const uint8_t *data, size_t size, const QString &name)
{
    static QTemporaryDir *dir = new QTemporaryDir;
    if (size > MaxInputBytes)
        return QString();
    const QString path = dir->filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return QString();
    return path;
}

} // namespace PictureInput
