// Feeds arbitrary bytes to the GPU black list reader: the first byte gives the length of the
// renderer name that follows it, the rest is the content of "blgpu.csv" in the working folder.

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
        auto *d = new QTemporaryDir;
        QDir::setCurrent(d->path());
        return d;
    }();
    (void)dir;
    if (size < 1)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const QString renderer = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), int(nameLength));
    const QByteArray content(reinterpret_cast<const char *>(data + 1 + nameLength),
                             int(size - 1 - nameLength));
    {
        QFile file(QStringLiteral("blgpu.csv"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(content);
    }
    (void)GpuCheck::blackListed(renderer);
    return 0;
}
