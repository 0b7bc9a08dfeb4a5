#include "algorithms/restorelib.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/logcolors.h"
#include "app/tuning.h"
#include "render/viewscale.h"

namespace {

using ProgressCallback = void (*)(int);
using InitModule = int (*)(const char16_t *modelPath, int scratchesMaskSize, int maxImageSize);
using ExecuteImage = int (*)(unsigned char *source, int width, int height, int one,
                             unsigned char *destination, ProgressCallback progress);
using GetLastError = int (*)(char *buffer, int capacity);

QMutex folderLock;
QString folderOverride;

// Levels (in the channel that moved most) by which the repair changes a pixel of the reduced
// picture. A pixel that moved at least StrongChange seeds the damage; around a seed, neighbours
// that moved at least WeakChange belong to it too (the soft rim of a scratch or speck). The
// library's noise smoothing seldom moves a pixel that far, and alone it is not carried.
constexpr int StrongChange = 12;
constexpr int WeakChange = 5;
// How far, in reduced pixels, the damage reaches out from its seeds over weakly moved pixels.
constexpr int WeakReach = 3;

// How much of the repaired picture each pixel of the reduced one takes, 0..255; empty when the
// repair found nothing. Both pictures are RGBA8888 of the same size.
cv::Mat repairWeight(const QImage &handed, const QImage &repaired)
{
    const int w = handed.width(), h = handed.height();
    cv::Mat strong(h, w, CV_8U), weak(h, w, CV_8U);
    for (int y = 0; y < h; ++y) {
        const uchar *b = handed.constScanLine(y);
        const uchar *r = repaired.constScanLine(y);
        uchar *s = strong.ptr<uchar>(y);
        uchar *k = weak.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            int moved = 0;
            for (int c = 0; c < 3; ++c)
                moved = std::max(moved, std::abs(int(r[4 * x + c]) - int(b[4 * x + c])));
            s[x] = moved >= StrongChange ? 255 : 0;
            k[x] = moved >= WeakChange ? 255 : 0;
        }
    }
    if (cv::countNonZero(strong) == 0)
        return cv::Mat();
    // The seeds grown over weakly moved neighbours, a step at a time, so a rim joins but the
    // smoothing of a whole noisy area does not.
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat damage = strong;
    for (int i = 0; i < WeakReach; ++i) {
        cv::Mat grown;
        cv::dilate(damage, grown, square);
        damage = (grown & weak) | strong;
    }
    // One pixel more takes the part of the photo's damage the reduction spread below the
    // thresholds; the blur then fades the repair in over the next pixel, and keeps the weight
    // whole on the damage itself.
    cv::dilate(damage, damage, square);
    cv::Mat weight;
    cv::blur(damage, weight, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    return weight;
}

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

QImage RestoreLib::restore(QImage image, QImage *handed)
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
                     destinationBits, restoreProgress)) {
        if (handed)
            *handed = working;
        return destination;
    }
    logLibraryError(library);
    return QImage();
}

QImage RestoreLib::restoreFullSize(const QImage &image)
{
    QImage handed;
    const QImage repaired = restore(image, &handed);
    if (repaired.isNull() || repaired.size() == image.size())
        return repaired;
    return carryRepair(image, handed, repaired);
}

QImage RestoreLib::carryRepair(const QImage &full, const QImage &handed, const QImage &repaired)
{
    if (full.isNull() || handed.isNull() || repaired.size() != handed.size())
        return QImage();
    const bool alpha = full.hasAlphaChannel();
    const int channels = alpha ? 4 : 3;
    QImage out = full.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage small = handed.convertToFormat(QImage::Format_RGBA8888);
    const QImage fixed = repaired.convertToFormat(QImage::Format_RGBA8888);
    const cv::Mat weight = repairWeight(small, fixed);
    if (weight.empty() || out.isNull())
        return out;

    // Detached once here: the bands below only write through the pointer.
    uchar *bits = out.bits();
    if (!bits)
        return QImage();
    const qsizetype stride = out.bytesPerLine();
    const int W = out.width(), H = out.height(), w = small.width(), h = small.height();
    std::vector<char> rowUsed(static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        rowUsed[size_t(y)] = cv::countNonZero(weight.row(y)) > 0;

    // Pixel centres of the photo mapped onto the reduced picture (bilinear, as the reduction
    // placed them).
    struct Tap {
        int i0, i1;
        float f;
    };
    auto tap = [](int i, int full, int reduced) {
        const double at = (i + 0.5) * double(reduced) / double(full) - 0.5;
        const int i0 = std::clamp(int(std::floor(at)), 0, reduced - 1);
        const int i1 = std::min(i0 + 1, reduced - 1);
        return Tap{i0, i1, float(std::clamp(at - i0, 0.0, 1.0))};
    };
    std::vector<Tap> columns(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x)
        columns[size_t(x)] = tap(x, W, w);

    cv::parallel_for_(cv::Range(0, H), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const Tap row = tap(y, H, h);
            if (!rowUsed[size_t(row.i0)] && !rowUsed[size_t(row.i1)])
                continue;
            const uchar *a0 = weight.ptr<uchar>(row.i0), *a1 = weight.ptr<uchar>(row.i1);
            const uchar *r0 = fixed.constScanLine(row.i0), *r1 = fixed.constScanLine(row.i1);
            uchar *o = bits + stride * y;
            for (int x = 0; x < W; ++x) {
                const Tap &col = columns[size_t(x)];
                const int q00 = a0[col.i0], q01 = a0[col.i1], q10 = a1[col.i0], q11 = a1[col.i1];
                if (!(q00 | q01 | q10 | q11))
                    continue;
                const float w00 = (1 - col.f) * (1 - row.f), w01 = col.f * (1 - row.f);
                const float w10 = (1 - col.f) * row.f, w11 = col.f * row.f;
                const float share = (q00 * w00 + q01 * w01 + q10 * w10 + q11 * w11) / 255.0f;
                uchar *p = o + channels * x;
                for (int c = 0; c < 3; ++c) {
                    const float value = r0[4 * col.i0 + c] * w00 + r0[4 * col.i1 + c] * w01
                        + r1[4 * col.i0 + c] * w10 + r1[4 * col.i1 + c] * w11;
                    p[c] = uchar(std::clamp(std::lround(p[c] + (value - p[c]) * share), 0L, 255L));
                }
            }
        }
    });
    return out;
}

void RestoreLibThread::run()
{
    output = RestoreLib::restoreFullSize(input);
    // The window shows the result next: its reductions start from these halves.
    prepareHalves(output);
}
