#include "shell/imagesizecalculator.h"

#include "app/ownfolder.h"
#include "io/imagereader.h"

#include <QFile>
#include <QFileInfo>

QString ImageSizeCalculator::sizeText(qint64 bytes)
{
    if (bytes > 1048575)
        return QString::number(double(bytes / 1024) / 1024.0, 'g', 3) + tr(" MB");
    return QString::number(double(bytes) / 1024.0, 'g', 3) + tr(" KB");
}

void ImageSizeCalculator::run()
{
    const int runQuality = quality.load();
    const QString path = folder + QStringLiteral("tmp.jpg");
    qint64 bytes = 0;
    if (writer && !image.isNull()) {
        // The writer may turn its image back into the source's stored layout: it then replaces
        // this shared copy with a new image and the dialog's picture stays as it is.
        QImage copy = image;
        if (OwnFolder::claimFile(folder, path) && writer->save(&copy, path, runQuality))
            bytes = QFileInfo(path).size();
        QFile::remove(path);
    }
    result = sizeText(bytes);
}
