/*
 * Decodes thumbnails for a window of a file list on a worker thread while another thread may move
 * that window. open runs loop, which takes the next entry with mark 0, decodes it with the lock
 * released, then checks what changed meanwhile before it marks and sends the result. pendingShift
 * and removed tell the loop that the image in hand must be dropped. Raster and RAW files take
 * separate decoders, but both end in coverAndCrop.
 */
#include "io/openimagefile.h"

#include "io/guardedimage.h"
#include "io/imageopen.h"
#include "io/rawthumbnailreader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

OpenImageFile::OpenImageFile(const QStringList &fileNames, const QString &folder, int thumbnailWidth,
                             int thumbnailHeight, int windowCount, int windowStart, int shift)
    : QObject(nullptr), fileNames(fileNames), folder(folder), thumbnailWidth(thumbnailWidth),
      thumbnailHeight(thumbnailHeight), windowCount(windowCount), windowStart(windowStart),
      marks(fileNames.size(), '\0')
{
    // The range is what the old window also covered. With 10 entries from 20, a shift of 3 marks
    // 20 to 26 and leaves 27 to 29 to read; a shift of -3 marks 23 to 29.
    int from = 0, to = 0;
    if (shift > 0) {
        from = windowStart;
        to = windowStart + windowCount - shift;
    } else if (shift < 0) {
        from = windowStart - shift;
        to = windowStart + windowCount;
    }
    for (int i = std::max(0, from); i < std::min(to, int(marks.size())); ++i)
        marks[i] = 1;
}

OpenImageFile::~OpenImageFile()
{
    dropReadAhead();
    delete readers;
}

void OpenImageFile::startReadAhead(int from)
{
    if (readAhead <= 0)
        return;
    if (!readers) {
        readers = new QThreadPool;
        readers->setMaxThreadCount(readAhead);
    }
    QStringList paths;
    {
        QMutexLocker locker(&lock);
        const int end = std::min(windowStart + windowCount, int(fileNames.size()));
        // Paths already in flight are skipped, or the insert below would replace a future that
        // nobody then waits for.
        for (int j = std::max(from, 0); j < end && paths.size() < readAhead; ++j) {
            if (marks.at(j) != 0)
                continue;
            const QString path = folder + fileNames.at(j);
            if (!readsAhead.contains(path))
                paths.append(path);
        }
    }
    for (const QString &path : qAsConst(paths))
        readsAhead.insert(path, QtConcurrent::run(readers, [this, path] { return readThumbnail(path); }));
}

QImage OpenImageFile::takeOrRead(const QString &path)
{
    auto it = readsAhead.find(path);
    if (it == readsAhead.end())
        return readThumbnail(path);
    QFuture<QImage> future = it.value();
    readsAhead.erase(it);
    return future.result();
}

void OpenImageFile::dropReadAhead()
{
    for (QFuture<QImage> &future : readsAhead)
        future.waitForFinished();
    readsAhead.clear();
}

bool OpenImageFile::isRasterSuffix(const QString &suffix)
{
    static const char *const raster[] = {"jpg", "tif", "jpeg", "png", "bmp", "tiff", "gif"};
    for (const char *name : raster)
        if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QImage OpenImageFile::readThumbnail(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? name.mid(dot + 1) : QString();
    return isRasterSuffix(suffix) ? readScaled(path) : readRaw(path);
}

QImage OpenImageFile::applyTransformation(const QImage &image, int transformation)
{
    return ImageOpen::applyOrientation(image, ImageOpen::orientationOfTransformation(transformation));
}

QImage OpenImageFile::coverAndCrop(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return QImage();
    // The centred part with the thumbnail's proportions is cut out first, then scaled: scaling
    // the whole picture to cover first makes a sliver (a 60000 x 2 strip) gigabytes wide.
    const qint64 w = image.width(), h = image.height();
    QRect part;
    // 4000 x 3000 into 100 x 100 is too wide (400000 > 300000), so partWidth is 3000, cut from x =
    // 500. The clamp keeps one pixel where the rounding gives 0.
    if (w * height > h * width) {
        const qint64 partWidth = std::clamp<qint64>((h * width + height / 2) / height, 1, w);
        part = QRect(int((w - partWidth) / 2), 0, int(partWidth), int(h));
    } else {
        const qint64 partHeight = std::clamp<qint64>((w * height + width / 2) / width, 1, h);
        part = QRect(0, int((h - partHeight) / 2), int(w), int(partHeight));
    }
    return image.copy(part).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage OpenImageFile::readScaled(const QString &path)
{
    const int W = thumbnailWidth;
    const int H = thumbnailHeight;
    if (W <= 0 || H <= 0)
        return QImage();
    // Decoded straight to the size that covers the thumbnail (the shorter side brought to the
    // thumbnail's), or refused from the header when even that would take too much.
    GuardedImage::Options options = GuardedImage::thumbnail(QSize(W, H));
    options.limits.maxDecodeBytes = decodeBudget;
    const GuardedImage::Result read = GuardedImage::read(path, options);
    QImage image = read.image.convertToFormat(QImage::Format_RGB888);
    const int transformation = read.declared.transformation;
    // Turned before the crop, since a quarter turn swaps the sides that the crop measures.
    if (!image.isNull() && transformation != 0)
        image = applyTransformation(image, transformation);
    return coverAndCrop(image, W, H);
}

QImage OpenImageFile::readRaw(const QString &path)
{
    return coverAndCrop(RawThumbnailReader::read(path, QSize(thumbnailWidth, thumbnailHeight), rawCancel),
                        thumbnailWidth, thumbnailHeight);
}

QByteArray OpenImageFile::shownMarks() const
{
    QMutexLocker locker(&lock);
    return marks;
}

int OpenImageFile::windowStartValue() const
{
    QMutexLocker locker(&lock);
    return windowStart;
}

int OpenImageFile::windowCountValue() const
{
    QMutexLocker locker(&lock);
    return windowCount;
}

void OpenImageFile::loop()
{
    int i;
    {
        QMutexLocker locker(&lock);
        i = windowStart;
    }
    for (;;) {
        QString path;
        {
            QMutexLocker locker(&lock);
            // A window that reaches past the list (files vanished) is cut to it.
            const int end = std::min(windowStart + windowCount, int(fileNames.size()));
            if (i < 0)
                i = 0;
            if (i >= end || stop)
                return;
            if (marks.at(i) != 0) {
                ++i;
                continue;
            }
            path = folder + fileNames.at(i);
        }
        // Started before the wait below, so that following entries decode while this one is being
        // finished.
        startReadAhead(i + 1);
        const QImage image = takeOrRead(path);
        QMutexLocker locker(&lock);
        // The window moved during the read, so the image is dropped with its mark unchanged. i is
        // an index into the list, not the window: at 20, after a move back by 5, it goes on from
        // 20, and unread entries before it are left to the repeat passes in open.
        if (pendingShift != 0) {
            const int magnitude = std::abs(pendingShift);
            pendingShift = 0;
            if (i < magnitude)
                i = windowStart;
            continue;
        }
        // One step back fits both cases. If an earlier entry went, the file read at 5 is now at 4;
        // if a later one went, 4 is normally marked already and the loop walks on to 5.
        if (removed) {
            removed = false;
            --i;
            continue;
        }
        if (stop)
            return;
        const int start = windowStart;
        // Sent: not read again while the strip has yet to confirm it (its thread may be busy).
        if (marks.at(i) == 0)
            marks[i] = Sent;
        // The mutex is not recursive: a directly connected slot that calls setFlagLoading would
        // deadlock if it were still held.
        locker.unlock();
        emit sendIcon(image, i - start, start);
        ++i;
    }
}

bool OpenImageFile::windowRead() const
{
    QMutexLocker locker(&lock);
    const int end = std::min(windowStart + windowCount, int(marks.size()));
    for (int i = std::max(0, windowStart); i < end; ++i)
        if (marks.at(i) == 0)
            return false;
    return true;
}

void OpenImageFile::open()
{
    loop();
    dropReadAhead();
    // Entries skipped by a window move or a removal during a read are read again; what was sent
    // stays sent, however long the strip takes to confirm it.
    for (int pass = 0; pass < kMaxRepeatPasses && !stop && !windowRead(); ++pass) {
        loop();
        dropReadAhead();
    }
    // The strip calls setFlagLoading and the others directly from the GUI thread, also after
    // this loop has ended: the worker must be deleted there, between those calls, not here.
    QCoreApplication *app = QCoreApplication::instance();
    // Qt lets an object be moved away only by the thread it lives in. finished is emitted after
    // the move, so its receivers find the object already handed over.
    if (app && thread() == QThread::currentThread())
        moveToThread(app->thread());
    emit finished();
}

// Handles a forward move: going from 20 to 23 clears 20 to 22, which left the front, so they are
// read again if the window returns. Shifts add up until the loop sees them, so opposite moves of
// equal size cancel and the image in hand is kept.
void OpenImageFile::addFiles(int shift, int startPos)
{
    QMutexLocker locker(&lock);
    pendingShift += shift;
    windowStart = startPos;
    for (int i = std::max(0, startPos - shift); i < std::min(startPos, int(marks.size())); ++i)
        marks[i] = 0;
}

void OpenImageFile::addBackFiles(int shift, int startPos)
{
    QMutexLocker locker(&lock);
    pendingShift += shift;
    windowStart = startPos;
    // shift is negative here. With 10 entries, a move from 20 to 17 clears 27 to 29, which fell
    // off the back.
    const int from = std::max(0, startPos + windowCount);
    const int to = std::min(startPos + windowCount - shift, int(marks.size()));
    for (int i = from; i < to; ++i)
        marks[i] = 0;
}

void OpenImageFile::setFlagLoading(int number)
{
    QMutexLocker locker(&lock);
    // A late confirmation for an entry outside the window is ignored; otherwise the entry would
    // count as shown and be skipped on return.
    const int distance = number - windowStart;
    if (distance >= 0 && distance < windowCount && number < marks.size())
        marks[number] = 1;
}

void OpenImageFile::removeItem(int numItem, int startPos, int maxCountImages)
{
    QMutexLocker locker(&lock);
    removed = true;
    if (maxCountImages != -1)
        windowCount = maxCountImages;
    if (numItem >= 0 && numItem < fileNames.size()) {
        // Names and marks shrink together, so that an index means the same file in both.
        fileNames.removeAt(numItem);
        marks.remove(numItem, 1);
    }
    windowStart = startPos;
}

void OpenImageFile::deleteOIF()
{
    // Set before the cancel, so a loop woken by an aborted RAW read already sees stop and does not
    // send its image.
    stop = true;
    rawCancel.cancel();
}
