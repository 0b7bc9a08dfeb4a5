/*
 * Walks the subfolders of one picture folder, treating each as a category, and appends an item
 * with a thumbnail for each picture that loads. Categories come in case-insensitive name order,
 * their files in natural order. The run fills the list without a lock, so readers have to wait
 * until the thread has finished.
 */
#include "loaders/tonetexturesloader.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPainter>

#include <algorithm>

#include "app/globals.h"
#include "app/logcolors.h"
#include "loaders/naturalorder.h"
#include "io/guardedimage.h"

ToneTexturesLoader::~ToneTexturesLoader()
{
    // Set before waiting; otherwise the wait would last until the whole catalogue is loaded.
    stopRequested = true;
    wait();
}

QImage ToneTexturesLoader::thumbnail(const QImage &picture, int width, int height, bool fit)
{
    if (width < 1 || height < 1 || picture.isNull())
        return QImage();
    if (!fit)
        return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage tile(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the margins around the picture need this fill.
    tile.fill(Qt::transparent);
    const QImage scaled = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&tile);
    // Centres the picture: a 300 x 300 source in a 120 x 80 tile becomes 80 x 80 at left 20, top
    // 0.
    painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    return tile;
}

void ToneTexturesLoader::run()
{
    QElapsedTimer timer;
    timer.start();
    const int width = int(float(thumbnailSize) * dpiFactor);
    // Keeps a 3:2 shape, rounded down: width 122 gives height 81.
    const int height = 2 * width / 3;
    items.clear();

    const QDir root(folder);
    const QStringList categories =
        root.entryList(QStringList{QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                       QDir::Name | QDir::IgnoreCase);
    const QStringList patterns{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                               QStringLiteral("*.png"), QStringLiteral("*.gif")};
    for (const QString &category : categories) {
        // Plain concatenation, so the folder must end with "/".
        QDir dir(folder + category + QLatin1Char('/'));
        dir.setNameFilters(patterns);
        dir.setFilter(QDir::Files);
        QStringList names = dir.entryList();
        NaturalOrder::sort(names, QLocale::system());
        for (const QString &name : qAsConst(names)) {
            Effect item;
            item.category = category;
            item.path = folder + category + QLatin1Char('/') + name;
            item.name = name.section(QLatin1Char('.'), 0, 0);
            // Only as large as the preview needs; a picture beyond reason is left out.
            const QImage picture = GuardedImage::load(item.path, QSize(width, height));
            // An unreadable picture is logged and gets no item, so list positions need not match
            // file positions.
            if (picture.isNull()) {
                qDebug() << LogColor::Warning << "cant open img" << item.path;
            } else {
                item.preview = thumbnail(picture, width, height, fitInTile);
                items.append(item);
            }
            if (stopRequested)
                break;
        }
        // The inner break leaves only the current category, so the flag is tested again here to
        // end the whole walk.
        if (stopRequested)
            break;
    }
    qDebug() << LogColor::Timing << folder << "loaded" << timer.elapsed() << "ms";
}
