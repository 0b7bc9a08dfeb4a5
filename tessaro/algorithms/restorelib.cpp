#include "algorithms/restorelib.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <vector>

#include "app/logcolors.h"
#include "app/tuning.h"

namespace {

using ProgressCallback = void (*)(int);
using InitModule = int (*)(const char16_t *modelPath, int scratchesMaskSize, int maxImageSize);
using ExecuteImage = int (*)(unsigned char *source, int width, int height, int one,
                             unsigned char *destination, ProgressCallback progress);
using GetLastError = int (*)(char *buffer, int capacity);

QMutex folderLock;
QString folderOverride;

} // namespace

QString pluginsFolder()
{
    {
        QMutexLocker locker(&folderLock);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
}

void setPluginsFolder(const QString &folder)
{
    QMutexLocker locker(&folderLock);
    folderOverride = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

QString pluginPath(const QString &name)
{
    return pluginsFolder() + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

QString modelsPath(const QString &fileName)
{
    const QString folder =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
        QStringLiteral("/models/");
    QDir().mkpath(folder);
    if (QFileInfo::exists(folder + fileName))
        return folder + fileName;
    return QStringLiteral("models/") + fileName;
}

std::u16string modelPathArgument(const QString &path)
{
    return std::u16string(reinterpret_cast<const char16_t *>(path.utf16()), size_t(path.size()));
}

void logLibraryError(QLibrary &library)
{
    auto getLastError = reinterpret_cast<GetLastError>(library.resolve("getLastError"));
    if (!getLastError) {
        qDebug().noquote() << LogColor::Warning << "Error getLastError";
        qDebug().noquote() << LogColor::Warning << "Error in executeImage";
        return;
    }
    // The library may write up to the capacity; the rest of the buffer keeps the text ended.
    std::vector<char> buffer(4096, 0);
    getLastError(buffer.data(), 1024);
    qDebug().noquote() << LogColor::Warning << "Error in executeImage"
                       << QString::fromUtf8(buffer.data());
}

void restoreProgress(int value)
{
    Q_UNUSED(value)
}

QImage RestoreLib::restore(QImage image)
{
    if (image.isNull())
        return QImage();

    // Never unloaded: the library stays in the process once the first restoration loaded it.
    QLibrary library(pluginPath(QStringLiteral("restore")));
    if (!library.load()) {
        qDebug().noquote() << LogColor::Warning << "Error" << library.errorString();
        return QImage();
    }
    auto initModule = reinterpret_cast<InitModule>(library.resolve("initModule"));
    if (!initModule) {
        qDebug().noquote() << LogColor::Warning << "Error initModule";
        return QImage();
    }
    const int maxSize = Tuning::restoreMaxImageSize.load();
    const std::u16string model = modelPathArgument(modelsPath(QStringLiteral("restoreModel.dat")));
    initModule(model.c_str(), Tuning::restoreScratchesMask.load(), maxSize);

    auto executeImage = reinterpret_cast<ExecuteImage>(library.resolve("executeImage"));
    if (!executeImage) {
        qDebug().noquote() << LogColor::Warning << "Error executeImage";
        return QImage();
    }

    QImage working = image;
    if (working.width() > maxSize || working.height() > maxSize)
        working = image.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    working = working.convertToFormat(QImage::Format_RGBA8888);
    // The library reads rows of exactly 4 × width bytes, which RGBA8888 always has.
    QImage destination = working;
    uchar *destinationBits = destination.bits();
    if (!destinationBits || working.isNull())
        return QImage();

    if (executeImage(const_cast<uchar *>(working.constBits()), working.width(), working.height(), 1,
                     destinationBits, restoreProgress))
        return destination;
    logLibraryError(library);
    return QImage();
}

void RestoreLibThread::run()
{
    output = RestoreLib::restore(input.copy());
}
