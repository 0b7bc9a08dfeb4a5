// Folder listing and thumbnail loading of the folder strip: ordering, reduced reads, orientation,
// RAW previews, and the loading loop under window moves, removals and stop.
#include "testsupport.h"

#include "iofixtures.h"

#include "io/listofnamefiles.h"
#include "io/openimagefile.h"
#include "io/rawthumbnailreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

// Makes a one-byte file with the given modification time. A failed QVERIFY in here only leaves
// this helper; the calling test is marked failed but runs on.
void touch(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Written out first: closing with unwritten bytes would stamp the time again.
    QVERIFY(file.flush());
    // Set through the open file after the flush, so the close that follows has nothing left to
    // write and the time stays.
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Runs the listing on the calling thread and returns the list its signal carried. With any other
// number of signals it returns a marker text, which matches no expected list and shows the count
// in the failure message.
QStringList listed(const QString &folder)
{
    ListOfNameFiles worker{QDir(folder), {"*.jpg", "*.png"}, 1};
    // Connected before the listing starts, because the signal is sent while getListOfFiles runs.
    QSignalSpy spy(&worker, &ListOfNameFiles::returnNameFiles);
    worker.getListOfFiles();
    if (spy.count() != 1)
        return {QStringLiteral("<%1 results>").arg(spy.count())};
    return spy.at(0).at(0).toStringList();
}

QColor colorAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// JPEG compression and scaling shift colours a little, so each channel may differ by the
// tolerance. The pure colours used here differ by 255 in at least one channel and cannot be
// confused.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Four quadrants: red, green / blue, yellow.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The right and bottom halves start at the middle index: in a 64 x 48 picture, at
            // column 32 and row 24.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixelColor(x, y, !bottom ? (right ? Qt::green : Qt::red) : (right ? Qt::yellow : Qt::blue));
        }
    return image;
}

// A worker whose reads are scripted: every path is recorded, and one read can be held until
// the test has done what it wants to do meanwhile.
class ScriptedWorker : public OpenImageFile {
public:
    using OpenImageFile::OpenImageFile;
    // Replaces the file read, so the loop can be tested with names that do not exist on disk. A
    // read of holdName signals reached, then sleeps until the test releases it.
    QImage readThumbnail(const QString &path) override
    {
        {
            // Reads ahead run on several threads, so the list needs the lock. It is let go before
            // the wait below; otherwise readNames would block for as long as a read is held.
            QMutexLocker locker(&mutex);
            reads.append(QFileInfo(path).fileName());
        }
        // Only the first read of holdName waits. The "shift 2" row reads f3 twice, and the second
        // read must pass, as the test releases just once.
        if (!holdName.isEmpty() && path.endsWith(holdName) && !held) {
            held = true;
            reached.release();
            release.acquire();
        }
        // The pixels are left unset, since the loop tests look at names and order and never at
        // colours.
        return QImage(4, 3, QImage::Format_RGB888);
    }
    // Returns a copy made under the lock, so the caller can use it while reads go on.
    QStringList readNames()
    {
        QMutexLocker locker(&mutex);
        return reads;
    }
    // Compared with the end of the path; while empty, no read is held.
    QString holdName;
    bool held = false;
    // Both start at zero. The worker raises reached when the held read has begun, and the test
    // raises release when that read may go on.
    QSemaphore reached, release;
    QMutex mutex;
    // File names in the order their reads began, including reads whose image is later dropped.
    // Guarded by mutex.
    QStringList reads;
};

} // namespace

// The listing and thumbnail tests work on real files in one temporary directory, while the loop
// tests use ScriptedWorker and invented names. Most loop tests connect sendIcon directly and
// confirm entries with setFlagLoading, taking the part of the strip.
class TestThumbnails : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    // Creates the folder if needed and returns its path, so a test can keep its files away from
    // those of the others.
    QString sub(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    // Qt Test skips the remaining tests when this one fails, so none of them builds paths on a
    // directory that was never made.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // --- listing ---

    void listingOrder()
    {
        const QString folder = sub(QStringLiteral("order"));
        // Lies in the past so that the later offsets, up to 50 seconds, do not reach into the
        // future.
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
        touch(folder + "/new.jpg", t0.addSecs(50));
        // Has the same time as B.jpg, so the name has to decide between the two.
        touch(folder + "/a.jpg", t0);
        touch(folder + "/B.jpg", t0);
        touch(folder + "/IMG.JPG", t0.addSecs(10));
        touch(folder + "/.hidden.jpg", t0);
        touch(folder + "/notes.txt", t0);
        // A directory with an image's name must not be listed as a picture.
        QDir().mkpath(folder + "/x.jpg");
        // Oldest first, then by name with capitals before small letters, which puts B before a.
        // IMG.JPG shows that the filter ignores case; the hidden file and the text file are left
        // out.
        QCOMPARE(listed(folder), QStringList({"B.jpg", "a.jpg", "IMG.JPG", "new.jpg"}));
    }

    void listingOfNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("imagelessFile");
        QTest::newRow("empty") << "empty" << true << false;
        QTest::newRow("no images") << "textonly" << true << true;
        // This folder is never created. The listing must still send one result, an empty one, or
        // listed() returns its marker text.
        QTest::newRow("vanished") << "gone" << false << false;
    }

    void listingOfNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(bool, imagelessFile);
        const QString folder = dir.filePath(name);
        if (create)
            QDir().mkpath(folder);
        if (imagelessFile)
            touch(folder + "/readme.txt", QDateTime::currentDateTime());
        QCOMPARE(listed(folder), QStringList());
    }

    // --- thumbnails ---

    void portraitJpegKeepsTheMiddleRows()
    {
        // Three bands: rows 0-22, 23-82 and 83-105 of the 80 x 106 read.
        QImage source(3000, 4000, QImage::Format_RGB888);
        // Scaled to 106 rows, the borders at 868 and 3132 fall on rows 23 and 83. The green band
        // is then exactly the 60 middle rows, (106 - 60) / 2 = 23 from the top.
        for (int y = 0; y < 4000; ++y) {
            const QColor color = y < 868 ? Qt::red : y < 3132 ? Qt::green : Qt::blue;
            for (int x = 0; x < 3000; ++x)
                source.setPixelColor(x, y, color);
        }
        const QString path = dir.filePath("portrait.jpg");
        QVERIFY(source.save(path, "JPEG", 80));
        // The file list is empty because only readThumbnail is called, never the loop.
        OpenImageFile worker({}, QString(), 80, 60, 0, 0, 0);
        const QImage thumb = worker.readThumbnail(path);
        QCOMPARE(thumb.size(), QSize(80, 60));
        // Rows 1 and 58 lie next to the edges, so a cut that is off by a few rows would show red
        // or blue there.
        for (int y : {1, 30, 58})
            QVERIFY2(near(colorAt(thumb, 40, y), Qt::green), qPrintable(QString::number(y)));

        // A landscape photo is read at the thumbnail size and shown whole.
        const QString landscape = dir.filePath("landscape.jpg");
        // 4000 x 3000 has the same proportions as 80 x 60, so nothing is cut and opposite corners
        // keep their colours.
        QVERIFY(quadrants(4000, 3000).save(landscape, "JPEG", 80));
        const QImage whole = worker.readThumbnail(landscape);
        QCOMPARE(whole.size(), QSize(80, 60));
        QVERIFY(near(colorAt(whole, 2, 2), Qt::red));
        QVERIFY(near(colorAt(whole, 77, 57), Qt::yellow));
    }

    // A sliver is cut to the thumbnail's proportions before it is scaled: scaled whole to cover
    // the thumbnail first, a 60000 x 2 strip would be 1.8 million pixels wide (430 MB).
    void sliverIsCutBeforeScaling()
    {
        QImage strip(60000, 2, QImage::Format_RGB888);
        strip.fill(Qt::red);
        // Columns 29000 to 30999 surround the centre. A cut to 80:60 from two rows is under three
        // columns wide, so taken from the middle it is all green and taken elsewhere it is red.
        for (int y = 0; y < 2; ++y)
            for (int x = 29000; x < 31000; ++x)
                strip.setPixelColor(x, y, Qt::green);
        const QString path = dir.filePath("sliver.png");
        QVERIFY(strip.save(path));
        // On Linux ru_maxrss is given in KiB, hence the division.
        auto peakMiB = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return usage.ru_maxrss / 1024;
        };
        // Taken after the strip is built and saved, so that work is not counted. The peak never
        // falls, so the difference below is what the read added to it.
        const long before = peakMiB();
        OpenImageFile worker({}, QString(), 80, 60, 0, 0, 0);
        const QImage thumb = worker.readThumbnail(path);
        QCOMPARE(thumb.size(), QSize(80, 60));
        QVERIFY(near(colorAt(thumb, 40, 30), Qt::green));
        QVERIFY2(peakMiB() - before < 64, qPrintable(QString::number(peakMiB() - before)));
    }

    void orientation_data()
    {
        QTest::addColumn<int>("exif");
        QTest::addColumn<QList<QColor>>("corners"); // top-left, top-right, bottom-left, bottom-right
        // A clockwise turn brings the stored bottom-left corner, blue, to the top left, and the
        // stored top-left corner, red, to the top right.
        QTest::newRow("transformation 4: turned clockwise")
            << 6 << QList<QColor>{Qt::blue, Qt::red, Qt::yellow, Qt::green};
        // Mirrored top to bottom, the rows are blue, yellow / red, green. The clockwise turn then
        // gives red, blue / green, yellow: red and yellow stay, green and blue change places.
        QTest::newRow("transformation 6: mirrored top to bottom, then turned")
            << 5 << QList<QColor>{Qt::red, Qt::blue, Qt::green, Qt::yellow};
        QTest::newRow("none") << 1 << QList<QColor>{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    }

    void orientation()
    {
        QFETCH(int, exif);
        QFETCH(QList<QColor>, corners);
        IoFixtures::ExifBlock block;
        // 0x0112 is the Exif orientation tag.
        block.shortValue(IoFixtures::ExifBlock::Ifd0, 0x0112, quint16(exif));
        const QString path = dir.filePath(QStringLiteral("oriented%1.jpg").arg(exif));
        QVERIFY(IoFixtures::writeFile(path, IoFixtures::jpegWithSegment(quadrants(64, 48), block.app1())));
        // Values 5 and 6 swap width and height. The worker is given exactly the turned size, so
        // neither a cut nor scaling can hide a wrong corner.
        const QSize size = exif == 1 ? QSize(64, 48) : QSize(48, 64);
        OpenImageFile worker({}, QString(), size.width(), size.height(), 0, 0, 0);
        const QImage thumb = worker.readThumbnail(path);
        QCOMPARE(thumb.size(), size);
        const int w = size.width() - 1, h = size.height() - 1;
        // Same order as corners. w and h are the last valid indices, and the points keep four
        // pixels away from the edges.
        const QPoint points[] = {{4, 4}, {w - 4, 4}, {4, h - 4}, {w - 4, h - 4}};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(colorAt(thumb, points[i].x(), points[i].y()), corners.at(i)), qPrintable(QString::number(i)));
    }

    void rawRoad()
    {
        const QString withPreview = dir.filePath("preview.dng");
        const QString without = dir.filePath("bare.dng");
        const QString fake = dir.filePath("photo.nef");
        QVERIFY(IoFixtures::writeDng(withPreview, 6, true));
        QVERIFY(IoFixtures::writeDng(without, 6, false));
        // A valid PNG under a RAW suffix. Both readers must return null for it, which shows that
        // the suffix picks the RAW road and that a failure there does not fall back to the raster
        // reader.
        QVERIFY(quadrants(32, 24).save(fake, "PNG"));

        // The embedded 32 x 24 preview, turned by the file's orientation.
        const QImage preview = RawThumbnailReader::read(withPreview);
        // Orientation 6 is a quarter turn, so 32 x 24 becomes 24 x 32.
        QCOMPARE(preview.size(), QSize(24, 32));
        // No preview: the whole file is decoded, turned upright once.
        const QImage decoded = RawThumbnailReader::read(without);
        QVERIFY(!decoded.isNull());
        // The samples lie flat, so one quarter turn makes the picture upright; a second one would
        // lay it down again.
        QVERIFY(decoded.height() > decoded.width());
        QVERIFY(RawThumbnailReader::read(fake).isNull());
        QVERIFY(RawThumbnailReader::read(dir.filePath("missing.cr2")).isNull());

        OpenImageFile worker({}, QString(), 80, 60, 0, 0, 0);
        // Both pictures are upright and the thumbnail is wide, so they are cut as well as scaled.
        // The 24 x 32 preview is also enlarged to fill it.
        QCOMPARE(worker.readThumbnail(without).size(), QSize(80, 60));
        QCOMPARE(worker.readThumbnail(withPreview).size(), QSize(80, 60));
        QVERIFY(worker.readThumbnail(fake).isNull());
        // Upper-case raster suffixes take the raster road.
        const QString upper = dir.filePath("PHOTO.JPG");
        QVERIFY(quadrants(64, 48).save(upper, "JPEG"));
        QCOMPARE(worker.readThumbnail(upper).size(), QSize(80, 60));
        // A file no reader can size gives a null thumbnail.
        const QString empty = dir.filePath("empty.png");
        QVERIFY(IoFixtures::writeFile(empty, QByteArray()));
        QVERIFY(worker.readThumbnail(empty).isNull());
    }

    void memoryImage_data()
    {
        QTest::addColumn<int>("colors");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("format");
        QTest::newRow("rgb 8") << 3 << 8 << int(QImage::Format_RGB888);
        // A single channel stays a grey image and is not widened to RGB.
        QTest::newRow("grey 8") << 1 << 8 << int(QImage::Format_Grayscale8);
        QTest::newRow("rgb 16") << 3 << 16 << int(QImage::Format_RGB888);
        // Here the first three of the four samples are taken as colour, so red is 10 and blue is
        // 30. LibRawImageToQImage, tested in tst_rawreader.cpp, turns four colours into grey
        // instead.
        QTest::newRow("four colours") << 4 << 8 << int(QImage::Format_RGB888);
    }

    void memoryImage()
    {
        QFETCH(int, colors);
        QFETCH(int, bits);
        QFETCH(int, format);
        const int w = 3, h = 2, bytes = bits / 8;
        // Pixel (1, 1) has index 1 * 3 + 1 = 4. With three 16-bit samples its blue starts at byte
        // (4 * 3 + 2) * 2 = 28, and byte 29, the high one in little-endian order, receives 30.
        QByteArray data(w * h * colors * bytes, '\0');
        // Pixel (1, 1): sample c is 10 * (c + 1) (high byte for 16 bits).
        for (int c = 0; c < colors; ++c)
            data[((1 * w + 1) * colors + c) * bytes + bytes - 1] = char(10 * (c + 1));
        const QImage image = RawThumbnailReader::toImage(reinterpret_cast<const uchar *>(data.constData()),
                                                         data.size(), w, h, colors, bits);
        QCOMPARE(int(image.format()), format);
        QCOMPARE(image.size(), QSize(w, h));
        QCOMPARE(image.pixelColor(1, 1).red(), 10);
        if (colors >= 3)
            QCOMPARE(image.pixelColor(1, 1).blue(), 30);
        // Too short a buffer is refused.
        QVERIFY(RawThumbnailReader::toImage(reinterpret_cast<const uchar *>(data.constData()), data.size() - 1, w, h,
                                            colors, bits)
                    .isNull());
    }

    // --- the loading loop ---

    void runStart_data()
    {
        QTest::addColumn<int>("files");
        // start and count give the window after the move, and shift tells how far it has moved.
        // Entries that were already in the window before are not read again.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QStringList>("reads");
        QTest::newRow("fresh window") << 4 << 0 << 4 << 0 << QStringList{"f0", "f1", "f2", "f3"};
        // The window now holds entries 2 to 7 and held 0 to 5 before, so only 6 and 7 are new.
        QTest::newRow("moved forward: only the entries that entered")
            << 10 << 2 << 6 << 2 << QStringList{"f6", "f7"};
        // Before the move back by three the window began at entry 5, so 2, 3 and 4 are new.
        QTest::newRow("moved back: only the entries that entered")
            << 10 << 2 << 6 << -3 << QStringList{"f2", "f3", "f4"};
        QTest::newRow("window past the list: cut to it") << 3 << 0 << 10 << 0 << QStringList{"f0", "f1", "f2"};
    }

    void runStart()
    {
        QFETCH(int, files);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, shift);
        QFETCH(QStringList, reads);
        QStringList names;
        for (int i = 0; i < files; ++i)
            names << QStringLiteral("f%1").arg(i);
        ScriptedWorker worker(names, QStringLiteral("/nowhere/"), 4, 3, count, start, shift);
        // numItem counts from the window's start, so adding startPos gives the index in the whole
        // list. The direct connection confirms each entry before sendIcon returns.
        connect(&worker, &OpenImageFile::sendIcon, &worker,
                [&](const QImage &, int numItem, int startPos) { worker.setFlagLoading(numItem + startPos); },
                Qt::DirectConnection);
        QSignalSpy finished(&worker, &OpenImageFile::finished);
        // Runs the whole loop on this thread and returns when it has ended, so the results can be
        // checked without waiting.
        worker.open();
        QCOMPARE(worker.readNames(), reads);
        QCOMPARE(finished.count(), 1);
    }

    // The strip's thread may be busy for seconds (a face search blocks it): what was sent is not
    // read again while it waits to be confirmed.
    void eachEntryReadOnce_data()
    {
        // When false, setFlagLoading is never called, as if the strip's thread were blocked for
        // the whole run.
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<int>("readAhead");
        QTest::newRow("strip confirms") << true << 0;
        QTest::newRow("strip busy") << false << 0;
        QTest::newRow("strip busy, reads ahead") << false << 2;
    }

    void eachEntryReadOnce()
    {
        QFETCH(bool, confirms);
        QFETCH(int, readAhead);
        const QStringList names{"f0", "f1", "f2"};
        ScriptedWorker worker(names, QStringLiteral("/nowhere/"), 4, 3, 3, 0, 0);
        // Set before open, since the loop runs to its end inside that call.
        worker.readAhead = readAhead;
        QStringList arrived;
        connect(&worker, &OpenImageFile::sendIcon, &worker,
                [&](const QImage &, int numItem, int startPos) {
                    arrived << names.value(numItem + startPos);
                    if (confirms)
                        worker.setFlagLoading(numItem + startPos);
                },
                Qt::DirectConnection);
        QSignalSpy finished(&worker, &OpenImageFile::finished);
        worker.open();
        // Reads ahead run side by side, in any order; the strip still gets them in order.
        QStringList reads = worker.readNames();
        // Sorted because parallel reads may begin in any order. arrived is compared unsorted,
        // since the order of sending is fixed.
        reads.sort();
        QCOMPARE(reads, names);
        QCOMPARE(arrived, names);
        QCOMPARE(finished.count(), 1);
    }

    // The strip calls the worker directly from the GUI thread until the worker is gone, also after
    // its loop has ended: the worker must be deleted on the GUI thread, never on its own.
    void workerDeletedOnTheGuiThread()
    {
        const QStringList names{"f0", "f1"};
        auto *thread = new QThread;
        // Has no parent, because moveToThread refuses objects that have one.
        auto *worker = new ScriptedWorker(names, QStringLiteral("/nowhere/"), 4, 3, 2, 0, 0);
        worker->moveToThread(thread);
        connect(thread, &QThread::started, worker, &OpenImageFile::open);
        // The QThread object belongs to the GUI thread. The direct connection calls quit from the
        // worker's thread, so the thread can end without waiting for the GUI event loop.
        connect(worker, &OpenImageFile::finished, thread, &QThread::quit, Qt::DirectConnection);
        // deleteLater destroys an object on the thread it belongs to when the deletion is carried
        // out. The worker must therefore belong to the GUI thread again by then for this test to
        // pass.
        connect(worker, &OpenImageFile::finished, worker, &QObject::deleteLater);
        QThread *deletedOn = nullptr;
        bool deleted = false;
        // The direct connection runs this on the thread that destroys the worker, so currentThread
        // names that thread and not the receiver's.
        connect(worker, &QObject::destroyed, this, [&] {
            deletedOn = QThread::currentThread();
            deleted = true;
        }, Qt::DirectConnection);
        thread->start();
        // Keeps the event loop running while it waits; a deletion due on this thread could not
        // happen otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
        QCOMPARE(deletedOn, QThread::currentThread());
        // A QThread must have ended before it is deleted; destroying a running one aborts the
        // program.
        QVERIFY(thread->wait(30000));
        delete thread;
    }

    void loopUnderInterruptions_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("sent");
        // Entry 3 ("f3") is being read when the strip acts.
        QTest::newRow("shift 5: continue at the window start")
            << "shift5" << QStringList{"f0", "f1", "f2", "f3", "f5", "f6", "f7", "f8", "f9"}
            << QStringList{"f0", "f1", "f2", "f5", "f6", "f7", "f8", "f9"};
        // The window goes from entries 0 to 7 to entries 2 to 9. f3 lies in both, yet the move
        // during its read makes the loop read it again: two reads, one image sent.
        QTest::newRow("shift 2: entry 3 again")
            << "shift2" << QStringList{"f0", "f1", "f2", "f3", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}
            << QStringList{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
        // Once f3 is removed, f4 takes index 3. The loop goes back to that index and reads f4, and
        // the image of f3 is never sent.
        QTest::newRow("removal: one step back, image dropped")
            << "remove" << QStringList{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}
            << QStringList{"f0", "f1", "f2", "f4", "f5", "f6", "f7", "f8", "f9"};
        // The read of f3 had already begun, so it is recorded, but its image is not sent.
        QTest::newRow("stop: nothing more") << "stop" << QStringList{"f0", "f1", "f2", "f3"}
                                            << QStringList{"f0", "f1", "f2"};
    }

    void loopUnderInterruptions()
    {
        QFETCH(QString, event);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, sent);
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names << QStringLiteral("f%1").arg(i);
        // Eight leaves room to move the window by two within the ten names. In the "shift 5" row
        // the window of ten runs past the list and ends at f9.
        const int count = event == "shift2" ? 8 : 10;
        ScriptedWorker worker(names, QStringLiteral("/nowhere/"), 4, 3, count, 0, 0);
        worker.holdName = QStringLiteral("f3");
        QStringList arrived;
        // The handler below runs outside the test's own thread, so arrived is guarded.
        QMutex arrivedLock;
        // The strip's side: note the entry and confirm it, as updateWidget does.
        connect(&worker, &OpenImageFile::sendIcon, &worker,
                [&](const QImage &, int numItem, int startPos) {
                    QMutexLocker locker(&arrivedLock);
                    const int index = numItem + startPos;
                    // The worker's list has lost f3 but names still holds all ten, so after the
                    // removal index 3 means names[4], which is f4.
                    arrived << names.value(index + (event == "remove" && index >= 3 ? 1 : 0));
                    worker.setFlagLoading(index);
                },
                Qt::DirectConnection);
        QSignalSpy finished(&worker, &OpenImageFile::finished);
        // The loop gets its own thread, so that this one can act as the strip while the read of f3
        // is held.
        std::thread loop([&] { worker.open(); });
        // Waits until the read of f3 has really begun. Acting earlier would test a different
        // moment and give other reads.
        QVERIFY(worker.reached.tryAcquire(1, 10000));
        if (event == "shift5")
            worker.addFiles(5, 5);
        else if (event == "shift2")
            worker.addFiles(2, 2);
        else if (event == "remove")
            worker.removeItem(3, 0, -1);
        else
            worker.deleteOIF();
        // Let go only after the strip has acted, so the change always falls in the middle of the
        // read.
        worker.release.release();
        // After the join nothing writes to arrived any more, so it can be read without the lock.
        loop.join();
        QCOMPARE(worker.readNames(), reads);
        QCOMPARE(arrived, sent);
        QVERIFY(finished.count() >= 1);
    }
};

TESSARO_TEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
