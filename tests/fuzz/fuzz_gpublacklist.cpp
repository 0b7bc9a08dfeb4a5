// Feeds arbitrary bytes to the GPU black list reader: the first byte gives the length of the
// renderer name that follows it, the rest is the content of "blgpu.csv" in the working folder.
// The reader looks in the working folder, so it is the run's own folder during each call and the
// folder the fuzzer was started in otherwise (its corpus and crash paths may be relative).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gpu/openglfunc.h"

namespace {
void silent(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *dir = [] {
        qInstallMessageHandler(silent);
        return new QTemporaryDir;
    }();
    if (size < 1)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const QString renderer = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), int(nameLength));
    const QByteArray content(reinterpret_cast<const char *>(data + 1 + nameLength),
                             int(size - 1 - nameLength));
    {
        QFile file(dir->filePath(QStringLiteral("blgpu.csv")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(content);
    }
    const QString started = QDir::currentPath();
    if (!QDir::setCurrent(dir->path()))
        abort();
    (void)GpuCheck::blackListed(renderer);
    if (!QDir::setCurrent(started))
        abort();
    return 0;
}
