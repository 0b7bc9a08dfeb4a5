#include "algorithms/batchcolorize.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include "algorithms/colorize.h"
#include "app/logcolors.h"
#include "app/wholefile.h"
#include "io/guardedimage.h"

QString BatchColorize::safeSuffix()
{
    QString suffix = QCoreApplication::translate("BatchColorize", "_colorized");
    suffix.remove(QLatin1Char('/'));
    suffix.remove(QLatin1Char('\\'));
    while (suffix.contains(QLatin1String("..")))
        suffix.replace(QLatin1String(".."), QLatin1String("."));
    return suffix;
}

QString BatchColorize::outputName(const QString &folder, const QString &input)
{
    return folder + QLatin1Char('/') + QFileInfo(input).baseName() + safeSuffix() +
           QStringLiteral(".jpg");
}

namespace {

// Photos are colorized at their own size as long as decoding them fits the budget; larger ones
// are decoded reduced, and pictures beyond reason are skipped.
GuardedImage::Options batchOptions()
{
    GuardedImage::Options options;
    options.limits.maxBytes = ImageOpen::MaxDecodeBytes / 4 * 3;
    return options;
}

// The first of name, "name (2)", "name (3)", … that this batch has not written yet, so x.jpg and
// x.png of one batch do not overwrite each other. A file from before the batch is replaced.
QString freeName(const QString &wanted, const QSet<QString> &written)
{
    if (!written.contains(wanted))
        return wanted;
    const QString stem = wanted.left(wanted.size() - 4); // ".jpg"
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1).jpg").arg(n);
        if (!written.contains(candidate))
            return candidate;
    }
}

bool saveJpeg(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    // The earlier file of that name (if any) stays until the new one is complete.
    return WholeFile::writeImage(path, image, "jpg", 90);
}

} // namespace

void BatchColorize::run()
{
    QElapsedTimer clock;
    clock.start();
    m_failedSaves = 0;
    QSet<QString> written;
    const int count = files.size();
    for (int i = 0; i < count && !cancel.load(); ++i) {
        QImage image = GuardedImage::read(files.at(i), batchOptions()).image;
        if (image.isNull())
            continue;
        if (useNew) {
            image = image.convertToFormat(QImage::Format_RGBA8888);
            image = Colorize::colorizeNew(image);
        } else {
            image = image.convertToFormat(QImage::Format_RGB888);
            image = Colorize::colorize(image);
        }
        // A failed colorization was logged by its road; nothing is written for it.
        if (!image.isNull()) {
            const QString path = freeName(outputName(outDir, files.at(i)), written);
            // JPEG has no alpha: flatten the library road's RGBA result first.
            if (saveJpeg(image.convertToFormat(QImage::Format_RGB888), path)) {
                written.insert(path);
            } else {
                ++m_failedSaves;
                qDebug().noquote() << LogColor::Warning << "can't save" << path;
            }
        }
        emit setValueProgressBar(i, count);
    }
    qDebug().noquote() << LogColor::Value << "end process:" << clock.elapsed();
}
